/*
 * Treats the index order of the stacked widget as the navigation order, so the last index is the
 * top. pop() and replace() both end in close(), which does the removal.
 */
#include "ui/screen_stack.h"

namespace velumo {

ScreenStack::ScreenStack(QWidget *parent) : QStackedWidget(parent) {}

void ScreenStack::push(QWidget *screen)
{
    addWidget(screen);
    setCurrentWidget(screen);
}

void ScreenStack::close(QWidget *screen, const QVariant &result)
{
    if (screen == nullptr || indexOf(screen) < 0)
        return;
    removeWidget(screen);
    screen->hide();
    if (count() > 0)
        setCurrentIndex(count() - 1);
    Q_EMIT screenClosed(screen, result);
    // Deletion waits for the event loop, so slots of screenClosed still get a live pointer.
    screen->deleteLater();
}

void ScreenStack::pop(const QVariant &result)
{
    close(top(), result);
}

void ScreenStack::replace(QWidget *current, QWidget *next)
{
    // Pushing first means close() finds `next` at the last index and keeps it shown.
    push(next);
    close(current);
}

QWidget *ScreenStack::top() const
{
    return count() > 0 ? widget(count() - 1) : nullptr;
}

ScreenStack *ScreenStack::of(QWidget *widget)
{
    for (QWidget *w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<ScreenStack *>(w))
            return stack;
    }
    return nullptr;
}

} // namespace velumo
