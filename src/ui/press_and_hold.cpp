#include "ui/press_and_hold.h"

#include <QAbstractButton>
#include <QMouseEvent>

namespace velumo {

PressAndHold *PressAndHold::attach(QAbstractButton *button, std::chrono::milliseconds holdTime)
{
    return new PressAndHold(button, holdTime);
}

PressAndHold::PressAndHold(QAbstractButton *button, std::chrono::milliseconds holdTime)
    : QObject(button), m_button(button), m_watched(button)
{
    m_hold.setSingleShot(true);
    m_hold.setInterval(holdTime);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        if (!m_button || !m_button->isDown())
            return;
        m_held = true;
        // A button that is not down does not click when it is released.
        m_button->setDown(false);
        Q_EMIT longPressed();
    });
    button->installEventFilter(this);
}

void PressAndHold::setHoldTime(std::chrono::milliseconds holdTime)
{
    m_hold.setInterval(holdTime);
}

bool PressAndHold::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as objects: the button's own events reach here while it is destroyed, when it is no
    // longer a button and reading the typed pointer would be undefined.
    if (watched != m_watched)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_held = false;
            m_hold.start();
        }
        return false;
    case QEvent::MouseMove:
        // Moving back over a held button would make it down again, and its release would click.
        return m_held;
    case QEvent::MouseButtonRelease:
        m_hold.stop();
        if (m_held) {
            m_held = false;
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace velumo
