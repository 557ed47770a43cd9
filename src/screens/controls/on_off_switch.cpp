/*
 * Draws a checkable button as a sliding switch with its text beside the knob. A toggle starts an
 * animation that moves `m_position` between 0 (off) and 1 (on), and each step requests a repaint,
 * in which the knob's place and the track's colour follow from that position. The text's side and
 * colour follow the checked state instead, so they change at once while the knob is still moving.
 */
#include "screens/controls/on_off_switch.h"

#include "ui/app_colors.h"
#include "ui/app_text_styles.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace velumo {

namespace {
constexpr int kHeight = 35;
constexpr int kKnob = 25;
constexpr int kAnimationMs = 200;
} // namespace

OnOffSwitch::OnOffSwitch(QString onText, QString offText, QWidget *parent)
    : QAbstractButton(parent), m_onText(std::move(onText)), m_offText(std::move(offText)),
      m_slide(new QVariantAnimation(this))
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont font = AppTextStyles::body().font();
    font.setPixelSize(14);
    setFont(font);
    m_slide->setDuration(kAnimationMs);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_position = value.toDouble();
        update();
    });
    // Runs for a click and for a change made in code alike. The slide starts from the present
    // position, so a switch turned off again at 0.4 moves from 0.4 back to 0 without a jump.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        m_slide->stop();
        m_slide->setStartValue(m_position);
        m_slide->setEndValue(on ? 1.0 : 0.0);
        m_slide->start();
        setAccessibleName(shownText());
    });
    // No toggle has happened yet, so the first accessible name is set by hand.
    setAccessibleName(shownText());
}

// Takes the longer of the two texts so that the width stays the same when toggled: 60 pixels of
// text give 60 + 50 + 24 = 134.
QSize OnOffSwitch::sizeHint() const
{
    const int text = std::max(fontMetrics().horizontalAdvance(m_onText), fontMetrics().horizontalAdvance(m_offText));
    return {text + 2 * kKnob + 24, kHeight};
}

QSize OnOffSwitch::minimumSizeHint() const
{
    return {2 * kKnob + 40, kHeight};
}

void OnOffSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0.5, 0.5, width() - 1.0, kHeight - 1.0);
    const double radius = track.height() / 2;
    const QColor on = AppColors::amber;
    const QColor off = AppColors::grey;
    const double t = m_position;
    // Each colour channel is mixed in proportion to the position, from grey at 0 to amber at 1;
    // the opacity stays at 0.85.
    const QColor fill = QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * t,
                                         off.greenF() + (on.greenF() - off.greenF()) * t,
                                         off.blueF() + (on.blueF() - off.blueF()) * t, 0.85);
    QPainterPath path;
    path.addRoundedRect(track, radius, radius);
    painter.fillPath(path, fill);

    const double margin = (kHeight - kKnob) / 2.0;
    // The margin is 5 on both ends: at a width of 134 the knob's left edge travels from 5 to 104,
    // where its right edge is at 129.
    const double knobLeft = margin + (width() - 2 * margin - kKnob) * t;
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::white);
    painter.drawEllipse(QRectF(knobLeft, margin, kKnob, kKnob));

    // The text fills the side the knob has left.
    const QRectF textArea = isChecked() ? QRectF(margin + 8, 0, width() - kKnob - 2 * margin - 16, kHeight)
                                        : QRectF(kKnob + 2 * margin + 8, 0, width() - kKnob - 2 * margin - 16, kHeight);
    painter.setPen(isChecked() ? AppColors::black : AppColors::white);
    painter.setFont(font());
    // Wrapping lets a text of several words break into lines when the switch is narrower than its
    // size hint.
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextWordWrap, shownText());
}

} // namespace velumo
