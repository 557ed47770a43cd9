#pragma once

#include <QRect>
#include <QSize>

class QSettings;
class QWidget;

namespace velumo {

/** The window's size and position: the design size shrunk to the screen's available area at the
 *  first start, the last size and position (kept in QSettings) at every later one. */

/** The design size, no larger than `available` in either direction. */
[[nodiscard]] QSize firstWindowSize(QSize design, QSize available);

/** Gives `window` the geometry saved in `settings` when there is one (moved onto a screen when its
 *  screen is gone), else `design` shrunk to the available area of the primary screen, centred. */
void restoreWindowGeometry(QWidget *window, QSettings &settings, QSize design);

/** Keeps the window's size and position in `settings` for the next start. */
void saveWindowGeometry(const QWidget *window, QSettings &settings);

/** Shrinks and moves a shown window whose frame (the title bar the window manager added) reaches past
 *  the available area of its screen, so that the whole window is visible. */
void keepFrameOnScreen(QWidget *window);

/** Calls keepFrameOnScreen once the window manager has framed the shown window (its frame is known
 *  only then), or after a few seconds without a frame. */
void keepFrameOnScreenWhenFramed(QWidget *window);

} // namespace velumo
