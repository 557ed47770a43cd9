#pragma once

#include "model/car_data.h"
#include "model/charging_station.h"
#include "model/global_parameter.h"
#include "model/notification_data.h"
#include "model/place_data.h"
#include "model/route_configuration.h"
#include "model/route_data.h"
#include "model/share_selection.h"
#include "model/speed_camera.h"
#include "model/triplog.h"

#include <QList>

#include <memory>

namespace velumo {

/** The global lists and "current" records: everything loaded from the backend that the screens show
 *  and change. One instance per process (`globalLists()`), touched only from the UI thread.
 *
 *  Records with identity are held as `std::shared_ptr`, so a screen and a list see the same record.
 *  A reload assigns a whole new list in one step (a screen that holds the old list keeps seeing it).
 *  The current records are never null: they start as new default records.
 *
 *  Add a list here as a plain member with its initial value; `resetGlobalLists()` rebuilds the whole
 *  struct, so a new member needs nothing else. */
struct GlobalLists {
    /** The alternatives of the last route calculation, deep copies (replaced by `setCalculatedRoutes`). */
    QList<std::shared_ptr<RouteData>> calculatedRouteList;
    /** The personal routes or the last routes, whichever the routes tab shows. */
    QList<std::shared_ptr<RouteData>> personalRouteList;
    /** True while the routes tab shows the last routes (its load sets it); false before it first loads. */
    bool lastRoutesShown = false;
    /** The application's current route; set only through `routeSetAsCurrent`, which stores a copy. */
    std::shared_ptr<RouteData> currentRoute = std::make_shared<RouteData>();

    /** The signed-in user's notifications (replaced by `reloadNotifications`). */
    QList<std::shared_ptr<NotificationData>> notificationList;
    /** The user's route-calculation options; the map page and the properties dialog share this object. */
    std::shared_ptr<RouteConfiguration> currentRouteConfiguration = std::make_shared<RouteConfiguration>();
    /** The user's cars (replaced by `reloadCars`, entries changed by `storeCar`). */
    QList<std::shared_ptr<CarData>> carList;
    /** The active car, whose figures the energy model uses; a new default car until one is active. */
    std::shared_ptr<CarData> currentCar = std::make_shared<CarData>();
    /** The user's navigation and display parameters (replaced by `reloadGlobalParameters`). */
    GlobalParameter globalParameters;
    /** The user's final trip logs; temporary ones never enter it. */
    QList<std::shared_ptr<Triplog>> triplogList;
    std::shared_ptr<Triplog> currentTriplog = std::make_shared<Triplog>();
    /** The user's places. */
    QList<std::shared_ptr<PlaceData>> placeList;
    /** The places published by all users. */
    QList<std::shared_ptr<PlaceData>> sharedPlaceList;
    /** The share last accepted or stopped in the notifications dialog. */
    ShareSelection shareSelection;
    /** The stations of the current route's charging stops, in route order (replaced by
     *  `loadRouteChargingStationDetails`); the empty station for a stop that could not be loaded. */
    QList<ChargingStation> routeChargingStationDetails;
    /** The speed cameras of the last query (`speedCamerasLoadForBounds`). */
    QList<SpeedCamera> speedCameraList;
    /** The cameras of `speedCameraList` near the position of the last `speedCamerasNear`. */
    QList<SpeedCamera> nearbySpeedCameraList;
};

/** The single GlobalLists, created on first use. */
[[nodiscard]] GlobalLists &globalLists();

/** Replaces the lists by new empty ones and the current records by new defaults. `resetGlobalData()`
 *  calls it, so tests that reset the state start with empty lists too. */
void resetGlobalLists();

} // namespace velumo
