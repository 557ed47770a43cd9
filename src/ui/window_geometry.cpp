/*
 * Restores and saves a window's geometry in the settings and keeps the window, frame included,
 * inside the available screen area. Without usable saved geometry the window gets its design size,
 * cut to the screen and centred. The frame's size is known only once the window manager has added
 * it, so FrameWatcher waits for that and then calls keepFrameOnScreen() a single time or more
 * before it deletes itself.
 */
#include "ui/window_geometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWidget>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {
const QString kGeometryKey = u"window/geometry"_s;

QRect availableArea(const QWidget *window)
{
    const QScreen *screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}
/** Waits on the window's events for the frame the window manager puts around it. */
class FrameWatcher final : public QObject {
public:
    explicit FrameWatcher(QWidget *window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
        // Gives up waiting after three seconds, since a window without a frame would never pass
        // the test in check().
        QTimer::singleShot(3000, this, [this] { done(); });
        // Covers a window that already has its frame, for which no further event may come.
        check();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                    event->type() == QEvent::Show))
            QTimer::singleShot(0, this, [this] { check(); }); // after Qt has taken in the new frame
        return false;
    }

private:
    void check()
    {
        // The two rectangles differ once a title bar or border is known.
        if (m_window->isVisible() && m_window->frameGeometry() != m_window->geometry())
            done();
    }
    void done()
    {
        m_window->removeEventFilter(this);
        keepFrameOnScreen(m_window);
        deleteLater();
    }

    QWidget *m_window;
};

} // namespace

QSize firstWindowSize(QSize design, QSize available)
{
    if (!available.isValid() || available.isEmpty())
        return design;
    return design.boundedTo(available);
}

void restoreWindowGeometry(QWidget *window, QSettings &settings, QSize design)
{
    const QByteArray saved = settings.value(kGeometryKey).toByteArray();
    if (!saved.isEmpty() && window->restoreGeometry(saved))
        return;
    const QRect area = availableArea(window);
    const QSize size = firstWindowSize(design, area.size());
    window->resize(size);
    // In an area of 1920 by 1040 at the origin, a window of 410 by 900 lands at 755, 70.
    if (area.isValid())
        window->move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
}

void saveWindowGeometry(const QWidget *window, QSettings &settings)
{
    settings.setValue(kGeometryKey, window->saveGeometry());
    settings.sync();
}

void keepFrameOnScreen(QWidget *window)
{
    const QRect area = availableArea(window);
    const QRect frame = window->frameGeometry();
    if (!area.isValid() || area.contains(frame))
        return;
    const QSize chrome = frame.size() - window->size(); // title bar and borders
    const QSize room = area.size() - chrome;
    // resize() sets the size without the frame, so the frame's share is taken off first. The lower
    // bound of 1 by 1 guards against a frame larger than the area.
    window->resize(window->size().boundedTo(room.expandedTo(QSize(1, 1))));
    QRect moved = window->frameGeometry();
    // QRect::right() is left plus width minus 1, hence the added 1: an area from 0 to 999 and a
    // frame 400 wide allow a left edge up to 600. The inner max keeps the upper bound from falling
    // below the lower one, as std::clamp requires, and pins an oversized frame to the left edge.
    moved.moveLeft(std::clamp(moved.left(), area.left(), std::max(area.left(), area.right() - moved.width() + 1)));
    moved.moveTop(std::clamp(moved.top(), area.top(), std::max(area.top(), area.bottom() - moved.height() + 1)));
    window->move(moved.topLeft());
}

void keepFrameOnScreenWhenFramed(QWidget *window)
{
    // The window owns the watcher as its parent, so it goes with the window if that closes first.
    new FrameWatcher(window);
}

} // namespace velumo
