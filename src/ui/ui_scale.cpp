/*
 * Keeps one map of scale factors for the whole process and announces its changes.
 * updateUiScaleFactors() derives the values from the window size and passes them to
 * setUiScaleFactors(), which stores them before it emits, so callbacks hooked up through
 * followUiScale() already read the new ones.
 */
#include "ui/ui_scale.h"

#include <algorithm>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {
UiScaleFactors &factors()
{
    static UiScaleFactors map{{u"font"_s, 1.0}, {u"icon"_s, 1.0}, {u"sizedboxwidth"_s, 1.0}, {u"sizedboxheight"_s, 1.0}};
    return map;
}

double factor(const QString &key)
{
    return factors().value(key, 1.0);
}
} // namespace

const UiScaleFactors &uiScaleFactors()
{
    return factors();
}

void setUiScaleFactors(UiScaleFactors map)
{
    if (map == factors())
        return;
    factors() = std::move(map);
    Q_EMIT UiScaleNotifier::instance().changed();
}

void updateUiScaleFactors(double height, double width)
{
    // A window 820 wide and 900 high averages 2.0 and 1.0 to 1.5, which is capped at 1.3 for font
    // and icon, while the box factors stay 2.0 and 1.0.
    const double e = (width / 410.0 + height / 900.0) / 2.0;
    const double fontFactor = std::clamp(e, 0.1, 1.3);
    setUiScaleFactors(UiScaleFactors{{u"font"_s, fontFactor},
                                     {u"icon"_s, fontFactor},
                                     {u"sizedboxwidth"_s, std::clamp(width / 410.0, 0.1, 3.0)},
                                     {u"sizedboxheight"_s, std::clamp(height / 900.0, 0.1, 3.0)}});
}

double scaleFont()
{
    return factor(u"font"_s);
}

double scaleIcon()
{
    return factor(u"icon"_s);
}

double scaleSizedBoxWidth()
{
    return factor(u"sizedboxwidth"_s);
}

double scaleSizedBoxHeight()
{
    return factor(u"sizedboxheight"_s);
}

UiScaleNotifier &UiScaleNotifier::instance()
{
    static UiScaleNotifier notifier;
    return notifier;
}

void followUiScale(QObject *owner, std::function<void()> apply)
{
    if (!apply)
        return;
    // Must run before the connect, which moves `apply` away.
    apply();
    QObject::connect(&UiScaleNotifier::instance(), &UiScaleNotifier::changed, owner, std::move(apply));
}

} // namespace velumo
