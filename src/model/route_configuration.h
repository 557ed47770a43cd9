#pragma once

#include "model/enums.h"
#include "model/required.h"
#include "model/uuid.h"

#include <QString>
#include <QStringList>

namespace velumo {

/** The user's options for route calculation and the charging-station search; one per user. The
 *  networks are kept as texts: `ChargingProvider` value names, and free network names as well. */
struct RouteConfiguration {
    QString id = newUuid();
    bool avoidFerries = false;        ///< sent as a route modifier
    bool avoidTolls = false;          ///< sent as a route modifier
    bool avoidCountryBorders = false; ///< stored only
    bool avoidUnpaved = false;        ///< stored only
    bool avoidHighways = false;       ///< sent as a route modifier
    bool moreThanOneRoute = false;    ///< ask for alternative routes
    bool showTrafficMarker = false;
    bool showSpeedCameraMarker = false;                  ///< on the map page
    bool showSpeedCameraMarkerNavigation = false;        ///< during navigation
    QStringList chargingProvider{QStringLiteral("all")}; ///< "all" means no network filter
    bool showChargingAC = true;                          ///< stations below 50 kW
    bool showChargingDC = true;                          ///< stations from 50 to below 100 kW
    bool showChargingHPC = true;                         ///< stations of 100 kW and more
    double distanceSearchChargingStationsinKm = 100.0;
    RouteCalculationForVehicle routeCalculationForVehicle = RouteCalculationForVehicle::electricCar;

    /** The defaults: a new UUID, every network, all three power classes, one route, electric car. */
    [[nodiscard]] static RouteConfiguration init() { return RouteConfiguration{}; }

    struct CreateArgs;
    /** A loaded configuration: all sixteen fields are required. */
    [[nodiscard]] static RouteConfiguration create(CreateArgs args);

    bool operator==(const RouteConfiguration &) const = default;
};

struct RouteConfiguration::CreateArgs {
    Required<QString> id;
    Required<bool> avoidFerries;
    Required<bool> avoidTolls;
    Required<bool> avoidCountryBorders;
    Required<bool> avoidUnpaved;
    Required<bool> avoidHighways;
    Required<bool> moreThanOneRoute;
    Required<bool> showTrafficMarker;
    Required<bool> showSpeedCameraMarker;
    Required<bool> showSpeedCameraMarkerNavigation;
    Required<QStringList> chargingProvider;
    Required<bool> showChargingAC;
    Required<bool> showChargingDC;
    Required<bool> showChargingHPC;
    Required<double> distanceSearchChargingStationsinKm;
    Required<RouteCalculationForVehicle> routeCalculationForVehicle;
};

} // namespace velumo
