/*
 * Builds a configuration from an argument struct whose Required fields have no default, so every
 * option reaches the result by an explicit choice of the caller.
 */
#include "model/route_configuration.h"

namespace velumo {

RouteConfiguration RouteConfiguration::create(CreateArgs args)
{
    // The QString and the QStringList are moved out, and take() can only be called on an rvalue,
    // hence the std::move. The flags, the distance and the enum are cheap copies through get().
    return RouteConfiguration{
        .id = std::move(args.id).take(),
        .avoidFerries = args.avoidFerries.get(),
        .avoidTolls = args.avoidTolls.get(),
        .avoidCountryBorders = args.avoidCountryBorders.get(),
        .avoidUnpaved = args.avoidUnpaved.get(),
        .avoidHighways = args.avoidHighways.get(),
        .moreThanOneRoute = args.moreThanOneRoute.get(),
        .showTrafficMarker = args.showTrafficMarker.get(),
        .showSpeedCameraMarker = args.showSpeedCameraMarker.get(),
        .showSpeedCameraMarkerNavigation = args.showSpeedCameraMarkerNavigation.get(),
        .chargingProvider = std::move(args.chargingProvider).take(),
        .showChargingAC = args.showChargingAC.get(),
        .showChargingDC = args.showChargingDC.get(),
        .showChargingHPC = args.showChargingHPC.get(),
        .distanceSearchChargingStationsinKm = args.distanceSearchChargingStationsinKm.get(),
        .routeCalculationForVehicle = args.routeCalculationForVehicle.get(),
    };
}

} // namespace velumo
