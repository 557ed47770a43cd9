#pragma once

#include <QString>

class QScrollArea;
class QWidget;

namespace velumo {

/** A frameless area that scrolls `content` up and down (never sideways) and lets the card or page
 *  behind it show through: the content's background filling, which QScrollArea turns on, is off. */
[[nodiscard]] QScrollArea *transparentScrollArea(QWidget *content, const QString &objectName);

} // namespace velumo
