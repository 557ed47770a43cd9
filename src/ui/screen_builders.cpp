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

void openNewHomeScreen(QWidget *context)
{
    ScreenStack *stack = context != nullptr ? ScreenStack::of(context) : nullptr;
    if (stack == nullptr || !screenBuilders().homeScreen)
        return;
    // The screen of the stack is the ancestor of `context` that the stack holds directly.
    QWidget *screen = context;
    while (screen != nullptr && stack->indexOf(screen) < 0)
        screen = screen->parentWidget();
    if (screen == nullptr)
        return;
    QWidget *next = screenBuilders().homeScreen();
    if (next == nullptr)
        return;
    stack->close(screen);
    fireAndForget(navigateWithScaleTransition(stack, next));
}

} // namespace velumo
