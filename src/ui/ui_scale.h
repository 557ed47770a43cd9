#pragma once

#include <QHash>
#include <QString>

namespace velumo {

/** The UI scale factors under the keys "font", "icon", "sizedboxwidth" and "sizedboxheight".
 *  The layout is designed for a window of 410 × 900 logical pixels; every size is multiplied by the
 *  matching factor. The map is replaced as a whole by updateUiScaleFactors. */
using UiScaleFactors = QHash<QString, double>;

[[nodiscard]] const UiScaleFactors &uiScaleFactors();
/** Replaces the map as a whole (tests use it to remove keys). */
void setUiScaleFactors(UiScaleFactors factors);

/** Recomputes the factors for a window of the given height and width (note the order). */
void updateUiScaleFactors(double height, double width);

/** The factor under its key, 1.0 when the key is missing. */
[[nodiscard]] double scaleFont();
[[nodiscard]] double scaleIcon();
[[nodiscard]] double scaleSizedBoxWidth();
[[nodiscard]] double scaleSizedBoxHeight();

} // namespace velumo
