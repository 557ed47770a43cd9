#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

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

/** Tells when the scale factors change: `changed` is emitted after updateUiScaleFactors or
 *  setUiScaleFactors replaced the map with other values (not when a resize gives the same ones). */
class UiScaleNotifier : public QObject {
    Q_OBJECT
public:
    static UiScaleNotifier &instance();

Q_SIGNALS:
    void changed();

private:
    UiScaleNotifier() = default;
};

/** The one way a widget follows the scale factors: runs `apply` at once and again after each change
 *  of the factors, for as long as `owner` lives. `apply` sets every size the widget computes from
 *  the factors (icon sizes, box sizes, spacings); the layouts then re-lay themselves out. Text styles
 *  keep the size of their first use and are not re-applied. */
void followUiScale(QObject *owner, std::function<void()> apply);

} // namespace velumo
