#pragma once

#include <QAbstractButton>
#include <QString>

class QVariantAnimation;

namespace velumo {

/** An on/off switch as wide as its place: a rounded track that shows one text when on and another
 *  when off, with a round knob that slides to the on side (amber) or the off side (grey). A click
 *  toggles it; `toggled` tells the new state. */
class OnOffSwitch : public QAbstractButton {
    Q_OBJECT
public:
    OnOffSwitch(QString onText, QString offText, QWidget *parent = nullptr);

    /** The text shown for the current state. */
    [[nodiscard]] QString shownText() const { return isChecked() ? m_onText : m_offText; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_onText;
    QString m_offText;
    QVariantAnimation *m_slide;
    double m_position = 0.0; ///< 0 = off, 1 = on; moves with the animation
};

} // namespace velumo
