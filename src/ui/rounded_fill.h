#pragma once

#include <QtGlobal>

class QColor;
class QPainter;
class QRect;

namespace velumo {

/** Fills a rounded rectangle, antialiased, with a colour that may be translucent: the same pixels as
 *  one `drawRoundedRect`, drawn in strips. Qt hands a fill of 96 spans or more (lines, and pieces of
 *  lines along antialiased edges) to its GUI thread pool and starts the pool's threads at the first
 *  such fill, about a millisecond each; the cards of the first screen paid that before its first
 *  frame. */
void fillRoundedRect(QPainter &painter, const QRect &rect, qreal radius, const QColor &color);

} // namespace velumo
