#include "ui/first_frame.h"

#include "platform/async.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace velumo {

namespace {

/** Fires its OneShot after the first paint of the widget it watches, or when the widget goes. */
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget *widget, OneShot *drawn) : m_drawn(drawn)
    {
        widget->installEventFilter(this);
        connect(widget, &QObject::destroyed, drawn, &OneShot::fire);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint) {
            m_seen = true;
            // The rest of the frame (the widget's children, the flush to the screen) comes after this
            // event; the OneShot resumes its waiter one turn of the event loop later still.
            QTimer::singleShot(0, m_drawn, &OneShot::fire);
        }
        return false;
    }

private:
    OneShot *m_drawn;
    bool m_seen = false;
};

} // namespace

QCoro::Task<> firstFrameDrawn(QWidget *widget, std::chrono::milliseconds bound)
{
    if (widget == nullptr || !widget->window()->isVisible())
        co_return;
    OneShot drawn;
    FirstPaintWatch watch(widget, &drawn);
    QTimer::singleShot(bound, &drawn, &OneShot::fire);
    co_await drawn.wait();
}

} // namespace velumo
