#pragma once

#include "model/car_data.h"
#include "model/route_data.h"
#include "model/triplog.h"

#include <QDateTime>
#include <QString>

namespace velumo {

// The figures of the state-of-charge dialog of the navigation screen, without its widgets.

/** The stop the dialog predicts for: the first point from the second on that is not visited, else the
 *  route's last point; -1 for a route without points. */
[[nodiscard]] int socNextStopIndex(const RouteData &route);

/** The texts the dialog shows. */
struct SocAtNextStopTexts {
    QString soc;          ///< the car's state of charge, no decimals, + " %"
    QString nextStopName; ///< the next stop's name
    QString predicted;    ///< predicted state of charge at the next stop + " %"; "–" without a battery size
    QString distance;     ///< "->" + the next stop's distance from the previous point + " km"

    bool operator==(const SocAtNextStopTexts &) const = default;
};

/** The dialog's texts for the car and route. The prediction is the car's `actualSOC` less the next
 *  stop's `consumptionToReachInKwH` as a share of `batteryNettoSizekWh`, rounded to `countDigitsSoc`
 *  decimals (clamped to 0..20); a battery size of 0 or less, which would divide by zero, shows "–". */
[[nodiscard]] SocAtNextStopTexts socAtNextStopTexts(const CarData &car, const RouteData &route, int countDigitsSoc);

/** A step of the dialog's buttons: a tap changes the state of charge by 1, a long press by 10. */
inline constexpr double kSocStep = 1.0;
inline constexpr double kSocLongStep = 10.0;

/** What closing the dialog records: the trip log's last station left now with the car's state of
 *  charge. False (nothing changed) for a trip log without stations. */
bool stampSocDialogClose(Triplog &triplog, const CarData &car, const QDateTime &now);

} // namespace velumo
