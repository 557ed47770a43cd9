/*
 * Makes a widget without a parent, of fixed height and one colour, for the caller to own.
 */
#include "screens/route/route_screen_parts.h"

#include "ui/app_theme.h"

#include <QWidget>

namespace velumo {

QWidget *separatorLine(const QColor &color, int thickness)
{
    auto *line = new QWidget();
    line->setFixedHeight(thickness);
    fillBackground(line, color);
    return line;
}

} // namespace velumo
