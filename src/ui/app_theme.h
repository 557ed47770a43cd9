#pragma once

class QColor;
class QWidget;

namespace velumo {

/** Gives the application its look: the Fusion style with a fixed dark palette in the application's
 *  colours (the system's light or dark setting cannot be read with this toolkit), the text font, and
 *  the style of tooltips and scroll bars. Applying it again does nothing. */
void applyAppTheme();

/** Fills the widget's background with a colour (bars, panels, a screen's own background). */
void fillBackground(QWidget *widget, const QColor &color);

} // namespace velumo
