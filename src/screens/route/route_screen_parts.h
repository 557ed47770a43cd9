#pragma once

#include <QColor>

class QWidget;

namespace velumo {

/** A horizontal line of one colour and `thickness` pixels, the separators of the route screens. */
[[nodiscard]] QWidget *separatorLine(const QColor &color, int thickness);

} // namespace velumo
