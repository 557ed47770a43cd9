#pragma once

#include "model/car_data.h"
#include "model/charging_station.h"
#include "model/enums.h"
#include "model/global_parameter.h"
#include "model/route_data.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace velumo {

struct LanguageTexts;

// The figures of the route stop overview, without its widgets: what each card of the stops still
// ahead shows, the state-of-charge label and the four buttons that correct the state of charge.

/** How a station's free charge points are coloured: not known white, none red, one amber, more green. */
enum class ChargePointsState { unknown, none, one, several };

/** The free and total charge points of a station: the free number ("?" when negative), " / ", the
 *  total. */
[[nodiscard]] QString chargePointsText(int available, int total);
[[nodiscard]] ChargePointsState chargePointsState(int available);

/** The type of a route point as a card names it; `position` numbers stop-overs and charging stops
 *  ("3. Stop over"). */
[[nodiscard]] QString routePointTypeLabel(RoutePointType type, int position, const LanguageTexts &texts);

/** The energy since the last charging stop at every point: 0 at the first, then a running sum of
 *  `consumptionToReachInKwH` that starts again from 0 after each `chargingStation` point (its own value
 *  still holds the leg that reaches it). A destination with a charging station does not restart it. */
[[nodiscard]] QList<double> energySinceLastCharge(const QList<RoutePoint> &points);

/** The state of charge cut (not rounded) to `decimals` decimals and written as a decimal number with at
 *  least one decimal: 81.57 with 1 gives "81.5", 70.1 with 2 "70.1", 81.57 with 0 "81.0". Cut in the
 *  shortest decimal text of the number, since cutting the binary value gives 70.09 for 70.1. */
[[nodiscard]] QString cutSocText(double socPercent, int decimals);

/** The label under the cards: "SOC: " + `cutSocText` of the active car's state of charge + " %". */
[[nodiscard]] QString socLabelText(double socPercent, int countDigitsSoc);

/** What one card shows of the stop at `position`. */
struct StopCardFigures {
    int position = 0;        ///< index of the point in the route
    QString routePointId;    ///< the point's own id, to find the card again after a rebuild
    QString name;            ///< `routePointName`
    QString legLine;         ///< leg km, arrival at the stop, driving time from the start to the stop
    QString destinationLine; ///< total km, arrival at the destination, driving time to the destination
    QString typeLabel;       ///< `routePointTypeLabel`
    bool showsChargePoints = false; ///< a charging stop: the station's free and total charge points
    QString chargePoints;
    ChargePointsState chargePointsState = ChargePointsState::none;
    /** " with 70.5 %" (predicted state of charge on arrival) for a stop not visited, else
     *  "0 kWh (" + position + ")". The prediction is "–" without a battery size. Behind a charging
     *  stop the car is taken to be charged to the route's start level (`batterySoc`, when the route
     *  has one): " with 52.3 % (after charging to 64.0 %)". */
    QString socText;

    bool operator==(const StopCardFigures &) const = default;
};

/** The whole overview at one moment. */
struct StopOverviewFigures {
    int firstOpenStopIndex = -1; ///< the first point not visited; -1 when every point is visited
    /** One per point not visited, card k showing the point at `firstOpenStopIndex` + k; empty when the
     *  destination is reached. */
    QList<StopCardFigures> cards;
    QString socLabel;

    [[nodiscard]] bool destinationReached() const { return cards.isEmpty(); }
    bool operator==(const StopOverviewFigures &) const = default;
};

/** The figures of the overview of `route` for `car` at the local time `now`; the stations of the
 *  charging stops are those of `stations` (the route's loaded station details). Driving times count
 *  from the route's first point, not from the present position. */
[[nodiscard]] StopOverviewFigures stopOverviewFigures(const RouteData &route, const CarData &car,
                                                      const GlobalParameter &parameters,
                                                      const QList<ChargingStation> &stations, const QDateTime &now,
                                                      const LanguageTexts &texts);

/** The four buttons beside the state-of-charge label. */
enum class SocButton { minus10, minus1, plus1, plus10 };

/** A press of a state-of-charge button on the car, in memory: with w the whole part of `actualSOC` (cut
 *  towards zero), "-10" gives w − 9.5, "-1" w − 0.5, "1+" w + 1.5 and "10+" w + 10.5, unlimited. "-1"
 *  raises k3 of the constants of the car's current configuration by `additionManualConsumption` (the car
 *  used more than predicted), "1+" lowers it. A configuration without constants first gets the default
 *  ones, as the car editor gives it; a list of fewer than four constants is left as it is. */
void applySocButton(CarData &car, SocButton button, double additionManualConsumption);

} // namespace velumo
