#pragma once

namespace velumo {

// The shared enums. The numeric values are the indices that map forms and most backend columns
// store, so their order and gaps are part of the stored format: never renumber.

/** Whether a record holds data. `unkown` (sic) is only a value records start with before their
 *  constructor sets `empty`. */
enum class ModelState { empty = 0, filled = 1, unkown = 2 };

enum class RouteState { calculated = 0, notCalculated = 1, activeNavigation = 2, empty = 3 };

enum class RoutePointType {
    destination = 0,
    chargingStation = 1,
    start = 2,
    empty = 3,
    stopover = 4,
    currentLocation = 5,
    destinationWithChargingStation = 6
};

enum class PlaceType { home = 0, work = 1, preferredChargingStation = 2, preferredLocation = 3, empty = 4, restaurant = 5 };

/** Stored by value name. */
enum class NotificationClass {
    placeShare = 0,
    carShare = 1,
    routeShare = 2,
    actualPositionShare = 3,
    audioMessage = 4,
    textMessage = 5,
    trustedUserAdded = 6,
    stopActualPositionShare = 7,
    unknown = 8
};

/** Stored by value name in the backend, by index in map forms. */
enum class TriplogType { privat = 0, office = 1, empty = 2 };

/** No value has index 1. */
enum class TriplogState { active = 0, empty = 2 };

enum class CarConsumptionTyreType { empty = 0, winter = 1, summer = 2, allSeason = 3 };

enum class CarConsumptionRoofType { empty = 0, none = 1, roofBox = 2, roofCase = 3, bicycleRack = 4 };

enum class CarConsumptionTrailerType { empty = 0, none = 1, caravan = 2, trailer = 3, bicycleRack = 4 };

enum class RouteCalculationForVehicle { electricCar = 0, refuelCar = 1, electricBike = 2, bike = 3, walking = 4 };

/** Kept and stored by value name (";"-joined in the backend). */
enum class ChargingProvider {
    all = 0,
    enbw = 1,
    ionity = 2,
    aralpulse = 3,
    fastned = 4,
    shellrecharge = 5,
    tesla = 6,
    allego = 7,
    eon = 8,
    bppulse = 9,
    mer = 10,
    recharge = 11,
    aldi = 12,
    lidl = 13,
    kaufland = 14,
    ewego = 15
};

/** The services an API key belongs to; stored by value name. */
enum class Interfaces { google = 0, enbw = 1, goingelectric = 2, blitzer = 3, mapbox = 4, unknown = 5 };

/** Stored by value name. */
enum class GoogleApiNames { navigation = 0, routes = 1 };

/** The interface languages; stored as "de" or "en". Every index above 0 reads as English. */
enum class AppLanguages { de = 0, en = 1 };

/** Kind of a speed-camera or traffic point; not stored. No value has index 2. */
enum class CameraAndMessageType {
    cameraFixed = 0,
    cameraMobile = 1,
    trafficLightsControl = 3,
    policeMessage = 4,
    notKnown = 5,
    constructionSite = 6,
    longConstructionSite = 7,
    dangerousPlace = 8
};

/** Who opened the map page; not stored. No values have the indices 0 to 3. */
enum class RouteCallbackScreen { unknown = 4 };

/** Who opened the route-planning screen and where it returns; not stored. */
enum class RoutingConfigurationCallbackScreen { routingOverviewScreenCalculation = 0, navigationScreen = 1 };

} // namespace velumo
