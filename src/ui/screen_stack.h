#pragma once

#include <QStackedWidget>
#include <QVariant>

#include <vector>

namespace velumo {

/** The navigation stack of the window: the top screen is shown, the screens beneath are kept alive
 *  with their state. A closed screen can hand a value back to whoever opened it (screenClosed). */
class ScreenStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit ScreenStack(QWidget *parent = nullptr);

    /** Puts the screen on top and shows it; the stack owns it. */
    void push(QWidget *screen);
    /** Removes the screen wherever it lies, emits screenClosed with the value and deletes it later. */
    void close(QWidget *screen, const QVariant &result = {});
    /** Closes the top screen. */
    void pop(const QVariant &result = {});
    /** Closes `current` and pushes `next` in its place. */
    void replace(QWidget *current, QWidget *next);
    [[nodiscard]] QWidget *top() const;
    [[nodiscard]] int depth() const { return count(); }
    /** The stack the widget is shown in, or null. */
    [[nodiscard]] static ScreenStack *of(QWidget *widget);

Q_SIGNALS:
    void screenClosed(QWidget *screen, const QVariant &result);
};

} // namespace velumo
