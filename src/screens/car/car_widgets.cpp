/*
 * Paints two buttons by hand: a square tile with a picture and a check box with a coloured box.
 * Clicks and the checked state stay with the Qt base classes; only the drawing, the size and the
 * clickable area are replaced. The image and colour setters store their value and request a
 * repaint, and `paintEvent` reads everything from the members.
 */
#include "screens/car/car_widgets.h"

#include "ui/app_colors.h"

#include <QPainter>
#include <QPainterPath>

namespace velumo {

using namespace Qt::StringLiterals;

PictureTile::PictureTile(int side, QWidget *parent)
    : QAbstractButton(parent), m_color(AppColors::background), m_side(side)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(side, side);
}

void PictureTile::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void PictureTile::setColor(const QColor &color)
{
    m_color = color;
    update();
}

// The fixed size keeps layouts from stretching the tile, while `m_side` feeds `sizeHint`; both
// have to change together.
void PictureTile::setSide(int side)
{
    m_side = side;
    setFixedSize(side, side);
    updateGeometry();
}

// The coloured card is painted first, so it stays visible beside a picture that is not square and
// behind transparent pixels. Without a picture the card alone is drawn.
void PictureTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, m_color);
    if (m_image.isNull())
        return;
    painter.setClipPath(shape);
    // Scales the picture up or down to the largest size that fits, then centres it: 400 x 200 in a
    // tile of 100 becomes 100 x 50, drawn 25 pixels from the top.
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), m_image);
}

FilledCheckBox::FilledCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent), m_ticked(AppColors::amber), m_unticked(AppColors::panel)
{
    setCursor(Qt::PointingHandCursor);
}

void FilledCheckBox::setFillColors(const QColor &ticked, const QColor &unticked)
{
    m_ticked = ticked;
    m_unticked = unticked;
    update();
}

// Has to agree with the geometry in `paintEvent`. With a font height of 16 and a text 60 wide the
// box is 20 and the hint 94 x 24; the text then starts at 32 and has 62 pixels.
QSize FilledCheckBox::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int box = metrics.height() + 4;
    return {box + 10 + metrics.horizontalAdvance(text()) + 4, box + 4};
}

// The whole widget reacts, label and gaps included, because the style's own click area knows
// nothing of the box painted here.
bool FilledCheckBox::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void FilledCheckBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    const int side = metrics.height() + 4;
    // The 2 pixel pen reaches one pixel beyond the box on each side, so the box starts at 2 to
    // keep its left edge from being cut off.
    const QRectF box(2, (height() - side) / 2.0, side, side);
    painter.setPen(QPen(AppColors::white, 2));
    painter.setBrush(fillColor());
    painter.drawRoundedRect(box, 3, 3);
    if (isChecked()) {
        QPainterPath tick;
        // The corners are fractions of the side, so the tick grows with the font: for a side of 20
        // they lie at (4.4, 10.4), (8.4, 14.4) and (15.6, 6) within the box.
        tick.moveTo(box.left() + side * 0.22, box.top() + side * 0.52);
        tick.lineTo(box.left() + side * 0.42, box.top() + side * 0.72);
        tick.lineTo(box.left() + side * 0.78, box.top() + side * 0.30);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(AppColors::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(tick);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRectF(box.right() + 10, 0, width() - box.right() - 10, height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

} // namespace velumo
