#include "ui/screen_builders.h"

#include "platform/async.h"
#include "ui/scale_transition.h"
#include "ui/screen_stack.h"

namespace velumo {

ScreenBuilders &screenBuilders()
{
    static ScreenBuilders builders;
    return builders;
}

namespace {

/** Replaces the screen of the stack that holds `context` by the one `builder` makes. */
void replaceHoldingScreen(QWidget *context, const std::function<QWidget *()> &builder)
{
    ScreenStack *stack = context != nullptr ? ScreenStack::of(context) : nullptr;
    if (stack == nullptr || !builder)
        return;
    // The screen of the stack is the ancestor of `context` that the stack holds directly.
    QWidget *screen = context;
    while (screen != nullptr && stack->indexOf(screen) < 0)
        screen = screen->parentWidget();
    if (screen == nullptr)
        return;
    QWidget *next = builder();
    if (next == nullptr)
        return;
    stack->close(screen);
    fireAndForget(navigateWithScaleTransition(stack, next));
}

} // namespace

void openNewHomeScreen(QWidget *context)
{
    replaceHoldingScreen(context, screenBuilders().homeScreen);
}

void openLoginScreen(QWidget *context)
{
    replaceHoldingScreen(context, screenBuilders().loginScreen);
}

} // namespace velumo
