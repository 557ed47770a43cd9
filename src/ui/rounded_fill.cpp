#include "ui/rounded_fill.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velumo {

namespace {
// Between the rounded ends each line is one span; along a curved edge a line holds up to a dozen.
constexpr int kPlainStrip = 64;
constexpr int kCurvedStrip = 4;
} // namespace

void fillRoundedRect(QPainter &painter, const QRect &rect, qreal radius, const QColor &color)
{
    if (rect.isEmpty())
        return;
    const QRectF shape(rect);
    const int end = rect.top() + rect.height(); // one past the last line
    // The lines the rounding reaches; a radius beyond half the height rounds every line.
    const int curved = std::min(int(std::ceil(std::max<qreal>(radius, 0))), (rect.height() + 1) / 2);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.setRenderHint(QPainter::Antialiasing);
    // The rounded ends come from a rectangle just high enough for both of its roundings, lying on the
    // end it draws: the same edges on those lines, and far fewer lines to rasterise than the whole.
    const qreal endHeight = std::min<qreal>(shape.height(), 2 * curved + 2);
    const auto curvedLines = [&](int from, int to, const QRectF &end) {
        for (int y = from; y < to; y += kCurvedStrip) {
            painter.save();
            painter.setClipRect(QRect(rect.left(), y, rect.width(), std::min(kCurvedStrip, to - y)), Qt::IntersectClip);
            painter.drawRoundedRect(end, radius, radius);
            painter.restore();
        }
    };
    curvedLines(rect.top(), rect.top() + curved, QRectF(shape.left(), shape.top(), shape.width(), endHeight));
    for (int y = rect.top() + curved; y < end - curved; y += kPlainStrip)
        painter.fillRect(QRect(rect.left(), y, rect.width(), std::min(kPlainStrip, end - curved - y)), color);
    curvedLines(std::max(rect.top() + curved, end - curved), end,
                QRectF(shape.left(), shape.bottom() - endHeight, shape.width(), endHeight));
    painter.restore();
}

} // namespace velumo
