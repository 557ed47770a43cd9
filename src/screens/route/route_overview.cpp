/*
 * Turns calculated routes into the finished texts of a route summary and carries out the choice of
 * one of them. alternatives() takes the time and the car once, then passes them with the language
 * texts to routeAlternativeOverview(), which does the sums and the formatting. tick() goes the
 * other way: it replaces the calculated and the current route, then signals so that a listener can
 * ask for alternatives() again. The route objects stay shared with whoever handed them in.
 */
#include "screens/route/route_overview.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "model/number_text.h"
#include "platform/log.h"
#include "routing/calculated_routes.h"
#include "routing/route_utilities.h"
#include "screens/route/minutes_hour_conversion.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

// Shows the time of day without a date: 90 minutes from 23:00 give "00:30".
QString arrivalAt(const QDateTime &now, qint64 minutes, const LanguageTexts &texts)
{
    return now.addSecs(minutes * 60).toString(u"HH:mm"_s) + u"  "_s + texts.oClock;
}

} // namespace

QString batteryShareText(double energyKwh, double batteryKwh)
{
    // 15 kWh of a 60 kWh battery give 25 with one decimal. A figure that is itself not finite also
    // ends in the dash, through the isfinite test.
    const double share = energyKwh / batteryKwh * 100.0;
    if (batteryKwh == 0.0 || !std::isfinite(share))
        return u"– %"_s;
    return fixedText(share, 1) + u" %"_s;
}

RouteAlternativeOverview routeAlternativeOverview(const RouteData &route, int index, const CarData &car,
                                                  const QDateTime &now, const LanguageTexts &texts)
{
    RouteAlternativeOverview overview;
    overview.title = texts.mapRoute + u' ' + QString::number(index + 1);
    overview.routeColor = QColor::fromRgba(route.routeLineColor.argb);
    overview.routeName = route.routeName;

    double energyKwh = 0.0; // the start point's own figure is not part of the route
    for (qsizetype k = 1; k < route.routePoints.size(); ++k)
        energyKwh += route.routePoints[k].consumptionToReachInKwH;
    overview.arrivalText = arrivalAt(now, route.durationInMinutes, texts);
    overview.drivingTimeText = getTimeString(route.durationInMinutes) + u" h"_s;
    overview.distanceText = fixedText(route.distanceComplete, 0) + u" km"_s;
    overview.energyText = fixedText(energyKwh, 2) + u" kWh"_s;
    overview.shareText = batteryShareText(energyKwh, car.batteryNettoSizekWh);

    overview.noRouteCalculated = !route.routePolyline || route.routePolyline->points.isEmpty();
    // The totals above are filled in for such a route too; just the stop rows are left out.
    overview.placeholders = route.modelState == ModelState::empty;
    overview.pointCount = int(route.routePoints.size());
    if (overview.placeholders)
        return overview;

    qint64 minutes = 0; // the start's own minutes count as well
    for (const RoutePoint &point : route.routePoints) {
        // Running sum, so a row shows the arrival at its own point: 0, 30 and 45 minutes from
        // 10:00 give 10:00, 10:30 and 11:15. The total above uses the route's own duration instead
        // of this sum.
        minutes += point.durationPreviousPoint;
        RouteStopRow row;
        row.icon = point.routePointIcon;
        row.nameLine = point.routePointName + u':';
        row.figuresLine = arrivalAt(now, minutes, texts) + u" - "_s + QString::number(point.distancePreviousPoint) +
                          u" km - "_s + fixedText(point.consumptionToReachInKwH, 2) + u" kWh - "_s +
                          batteryShareText(point.consumptionToReachInKwH, car.batteryNettoSizekWh);
        row.addressLine = point.routePointFormattedAddress;
        overview.stops.append(row);
    }
    return overview;
}

// m_selected is sized from the member m_routes, which is declared before it and so already holds
// the moved list.
RouteOverviewController::RouteOverviewController(QList<std::shared_ptr<RouteData>> routes, QObject *parent)
    : QObject(parent), m_routes(std::move(routes)), m_selected(m_routes.size(), false),
      m_clock([] { return QDateTime::currentDateTime(); })
{
}

QList<RouteAlternativeOverview> RouteOverviewController::alternatives() const
{
    // Read once, so that the arrival times of the alternatives count from the same moment and can
    // be compared.
    const QDateTime now = m_clock();
    const CarData car = globalLists().currentCar ? *globalLists().currentCar : CarData{};
    QList<RouteAlternativeOverview> result;
    result.reserve(m_routes.size());
    for (qsizetype i = 0; i < m_routes.size(); ++i) {
        if (!m_routes[i])
            continue;
        routeSetMarkers(*m_routes[i]);
        result.append(routeAlternativeOverview(*m_routes[i], int(i), car, now, globalData().languageTexts));
    }
    return result;
}

void RouteOverviewController::tick(int index)
{
    if (index < 0 || index >= m_routes.size() || !m_routes[index])
        return;
    for (qsizetype i = 0; i < m_selected.size(); ++i)
        m_selected[i] = i == index;
    const std::shared_ptr<RouteData> chosen = m_routes[index];
    setCalculatedRoutes(QList<std::shared_ptr<RouteData>>{chosen});
    const std::shared_ptr<RouteData> current = routeSetAsCurrent(*chosen);
    appLogger()->debug("route Token: {}", current->routeTokenGoogle);
    // Comes last because a directly connected slot runs inside this call and must find the new
    // selection.
    Q_EMIT stateChanged();
}

} // namespace velumo
