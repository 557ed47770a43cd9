#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QAbstractButton;

namespace velumo {

/** Gives a button a long press: holding the mouse button down on it for the hold time emits
 *  `longPressed`, and the release that follows does not click the button. A shorter press clicks as
 *  before. It belongs to the button and ends with it. */
class PressAndHold : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultHoldTime{500};

    /** Attaches a long press to `button`; gives the helper (owned by the button). */
    static PressAndHold *attach(QAbstractButton *button, std::chrono::milliseconds holdTime = kDefaultHoldTime);
    void setHoldTime(std::chrono::milliseconds holdTime);

Q_SIGNALS:
    void longPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit PressAndHold(QAbstractButton *button, std::chrono::milliseconds holdTime);

    QPointer<QAbstractButton> m_button;
    const QObject *m_watched; ///< the button as the object whose events arrive; only compared
    QTimer m_hold;
    bool m_held = false; ///< the running press became a long press: its moves and release are swallowed
};

} // namespace velumo
