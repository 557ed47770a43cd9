#pragma once

namespace velumo {

/** Gives the application its look: the Fusion style with a fixed dark palette in the application's
 *  colours (the system's light or dark setting cannot be read with this toolkit), the text font, and
 *  the style of tooltips and scroll bars. Applying it again does nothing. */
void applyAppTheme();

} // namespace velumo
