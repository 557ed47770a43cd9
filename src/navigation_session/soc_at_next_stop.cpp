/*
 * Picks the route stop that a prediction applies to, turns the current and the predicted charge
 * into display text, and records the charge when the last trip station is left.
 * socAtNextStopTexts() takes its stop from socNextStopIndex(). No state is kept between calls.
 */
#include "navigation_session/soc_at_next_stop.h"

#include "navigation_session/navigation_trip.h"

#include <algorithm>
#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** Shown where no prediction can be made. */
const QString kNoFigure = u"–"_s;

QString percentText(double value, int decimals)
{
    if (!std::isfinite(value))
        return kNoFigure;
    return QString::number(value, 'f', std::clamp(decimals, 0, 20)) + u" %"_s;
}

} // namespace

int socNextStopIndex(const RouteData &route)
{
    const QList<RoutePoint> &points = route.routePoints;
    // A route with one point skips the loop and gives index 0; an empty one gives 0 - 1 = -1.
    for (qsizetype i = 1; i < points.size(); ++i) {
        if (!points[i].visited)
            return int(i);
    }
    return int(points.size()) - 1;
}

SocAtNextStopTexts socAtNextStopTexts(const CarData &car, const RouteData &route, int countDigitsSoc)
{
    SocAtNextStopTexts texts;
    texts.soc = percentText(car.actualSOC, 0);
    const int next = socNextStopIndex(route);
    if (next < 0) {
        texts.predicted = kNoFigure;
        return texts;
    }
    const RoutePoint &stop = route.routePoints[next];
    texts.nextStopName = stop.routePointName;
    texts.distance = u"->"_s + QString::number(stop.distancePreviousPoint) + u" km"_s;
    // With 80 % now, 15 kWh to the stop and a 60 kWh battery: 80 - 15 / 60 * 100 = 55 %.
    if (car.batteryNettoSizekWh > 0.0)
        texts.predicted = percentText(
            car.actualSOC - stop.consumptionToReachInKwH / car.batteryNettoSizekWh * 100.0, countDigitsSoc);
    else
        texts.predicted = kNoFigure;
    return texts;
}

bool stampSocDialogClose(Triplog &triplog, const CarData &car, const QDateTime &now)
{
    // last() needs a non-empty list, so a false result must return before it.
    if (!stampLastStationLeave(triplog, now))
        return false;
    triplog.triplogStations.last().socLeaved = car.actualSOC;
    return true;
}

} // namespace velumo
