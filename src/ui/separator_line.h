#pragma once

#include <QColor>

class QWidget;

namespace velumo {

/** A horizontal line of one colour and `thickness` pixels between the parts of a screen or dialog. */
[[nodiscard]] QWidget *separatorLine(const QColor &color, int thickness);
/** The faint white line of one pixel under a dialog's title and between the parts of its content. */
[[nodiscard]] QWidget *dialogDivider();

} // namespace velumo
