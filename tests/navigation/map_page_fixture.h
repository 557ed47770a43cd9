#pragma once

#include "model/car_data.h"
#include "model/route_data.h"
#include "ui/app_dialog.h"

#include <QLabel>
#include <QList>
#include <QString>

#include <memory>

namespace velumo::Test {

inline const LatLng kMapStart{48.13743, 11.57549};
inline const LatLng kMapDestination{47.42, 10.98};

/** A route of found points at the given positions: start, stop-overs, destination. */
inline std::shared_ptr<RouteData> routeThrough(const QList<LatLng> &positions)
{
    auto route = std::make_shared<RouteData>();
    route->modelState = ModelState::filled;
    route->routePoints.clear();
    for (qsizetype i = 0; i < positions.size(); ++i) {
        RoutePoint point;
        point.modelState = ModelState::filled;
        point.routePointName = QStringLiteral("Point %1").arg(i);
        point.routePointCoordinates = positions[i];
        point.routePointType = i == 0                      ? RoutePointType::start
                               : i == positions.size() - 1 ? RoutePointType::destination
                                                           : RoutePointType::stopover;
        route->routePoints.append(point);
    }
    return route;
}

/** A car with consumption constants for its configuration. */
inline CarData carWithConstants()
{
    CarData car;
    car.modelState = ModelState::filled;
    car.actualCarConfiguration = 0;
    car.consumptionConstants.insert(QStringLiteral("0"), QList<double>{0.0004, 0.02, 11.0, 1.0});
    car.completeWeight = 1900.0;
    car.completeWeightPassengers = 100.0;
    return car;
}

inline QString dialogTitle(AppDialog *dialog)
{
    return dialog ? dialog->titleLabel()->text() : QString();
}

/** The text of a shared message dialog, or of the label `name` inside any dialog. */
inline QString dialogText(AppDialog *dialog, const QString &name = QStringLiteral("dialogText"))
{
    const auto *label = dialog ? dialog->findChild<QLabel *>(name) : nullptr;
    return label ? label->text() : QString();
}

} // namespace velumo::Test
