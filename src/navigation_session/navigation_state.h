#pragma once

#include "model/car_data.h"
#include "model/charging_station.h"
#include "model/geo_position.h"
#include "model/icon_ref.h"
#include "model/map_shapes.h"
#include "model/notification_data.h"
#include "model/route_configuration.h"
#include "model/route_data.h"
#include "model/triplog.h"
#include "model/user_data.h"
#include "platform/guidance.h"
#include "speech/speech_backend.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

namespace velumo {

/** What the navigation screen holds while it is open, as plain data. The records are the global ones
 *  themselves (shared pointers), taken when the screen initialises: `route` is `currentRoute` (not a
 *  copy), `car` is `currentCar`, `triplog` is `currentTriplog`, `routeConfiguration` is
 *  `currentRouteConfiguration`. They are never null. */
struct NavigationState {
    // -- records -------------------------------------------------------------------------------------------------
    std::shared_ptr<RouteData> route = std::make_shared<RouteData>();
    std::shared_ptr<CarData> car = std::make_shared<CarData>();
    std::shared_ptr<Triplog> triplog = std::make_shared<Triplog>();
    std::shared_ptr<RouteConfiguration> routeConfiguration = std::make_shared<RouteConfiguration>();

    // -- guidance progress ---------------------------------------------------------------------------------------
    bool sessionInitialised = false; ///< set by a successful session start, never reset
    bool guidanceRunning = false;
    bool destinationsSet = false; ///< set by the first guidance start, cleared by the clean-up
    QList<GuidanceWaypoint> waypoints;
    GuidanceDestinations destinations; ///< the last destinations handed over

    // -- measurement and reached stops ---------------------------------------------------------------------------
    bool automaticMeasurement = false;  ///< `automaticMeasurement` of the global parameters, at initialisation
    double measurementDistanceKm = 0.0; ///< km travelled at the last measurement point
    double measurementSoc = 0.0;        ///< the car's state of charge at that point, per cent
    QDateTime measurementTime;          ///< its time; the screen's creation at first
    GeoPosition lastStopPosition;       ///< the last stop-over or charging stop reached; (0, 0) before
    bool speedCameraAhead = false;      ///< a speed camera near the position lies on the route

    // -- controls and panels (drawn by the view) -----------------------------------------------------------------
    bool followMyLocation = true;
    bool positionSharing = false;
    QList<UserData> shareUsers; ///< the users the own position is shared with
    bool speechOutput = false;  ///< spoken guidance on
    bool instructionsShown = true;
    bool chargingStationsShown = false;
    int maneuverDistance = 0;
    QString maneuverUnit = QStringLiteral("m");
    IconRef maneuverIcon = IconRef::material(0xE30B);
    SpeechStatus speechStatus = SpeechStatus::stopped; ///< as the speech controller last reported it
    QString recognisedText;
    bool waitingForCommand = false;
    bool playingMessage = false;
    QString messageSenderName;
    QList<std::shared_ptr<NotificationData>> unreadMessages;
    bool recordingMessage = false;
    bool refreshTimerStarted = false;

    // -- the screen's own map (drawn where the platform has no guidance view to take the markers) -----------
    QList<ChargingStation> mapStations; ///< the stations around the own position while the layer is on
    QList<MarkerSpec> mapSpeedCameras;  ///< the speed cameras around the own position while they are shown
};

} // namespace velumo
