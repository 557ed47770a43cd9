/*
 * Runs one drive from the opening of the navigation screen to its end. `_navigationInit()` fills
 * the shared state `m_state`, `_guidanceStart()` hands the route to the platform's guidance, and
 * navigation events, position fixes, speech and a refresh timer then update that state and redraw
 * the view. `_navigationEnd()` closes the drive on request, `_navigationFinished()` when the
 * screen goes. The waiting work runs in coroutines; where one uses members after a wait, it first
 * tests its `Alive`. Trip-log changes and sharing stops each form a queue linked by `OneShot`s, so
 * that they keep their order.
 */
#include "navigation_session/navigation_controller.h"

#include "backend/car_operations.h"
#include "backend/database_backend_supabase.h"
#include "backend/notification_operations.h"
#include "backend/triplogs.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "model/map_form.h"
#include "navigation_session/consumption_measurement.h"
#include "navigation_session/navigation_trip.h"
#include "navigation_session/soc_at_next_stop.h"
#include "obd/obd_ble_manager.h"
#include "platform/async.h"
#include "platform/location_service.h"
#include "platform/log.h"
#include "core/notification_queries.h"
#include "model/stored_forms.h"
#include "poi/charging_stations.h"
#include "poi/going_electric.h"
#include "poi/poi_clients.h"
#include "poi/poi_geometry.h"
#include "poi/route_charging_station_details.h"
#include "social/notification_composition.h"
#include "social/voice_messages.h"
#include "speech/speech_command_controller.h"
#include "platform/audio.h"
#include "l10n/speech_command_words.h"
#include <QFileInfo>
#include "poi/speed_camera_poi_backend.h"
#include "routing/calculated_routes.h"
#include "routing/energy_model.h"
#include "routing/personal_routes.h"
#include "routing/route_utilities.h"
#include "routing/routing_calculations_backend_google.h"

#include <QTimer>

#include <array>
#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// `storeRouteData()` and `forgetRouteData()` share this key, so the second clears what the first
// wrote.
const QString kRouteDataKey = u"routeData"_s;

/** The longest refresh period: a QTimer counts milliseconds in an int. */
constexpr double kLongestRefreshPeriodS = 24.0 * 3600.0;

/** Fires the OneShot when it goes, on every path out of a coroutine. */
struct FireWhenDone {
    // Must not be null: the destructor fires it without a test.
    std::shared_ptr<OneShot> shot;
    ~FireWhenDone() { shot->fire(); }
};

/** Runs one save or delete of the screen's trip log once the one before it (if any) is done, and fires
 *  `done` at the end, whatever happens: two saves of one trip log that overlap insert its row twice
 *  or mix their stations, and a delete that overtakes a save is undone by it. */
QCoro::Task<> changeTriplogInTurn(std::shared_ptr<Triplog> triplog, TriplogChange change,
                                  std::shared_ptr<OneShot> previous, std::shared_ptr<OneShot> done)
{
    // Created before the first wait. If this change throws, the next one in the queue is still
    // released and runs.
    const FireWhenDone fire{std::move(done)};
    // Null for the first change of a screen, which then starts at once.
    if (previous)
        co_await previous->wait();
    switch (change) {
    case TriplogChange::storeTemporary:
        co_await storeTriplog(std::move(triplog), true);
        break;
    case TriplogChange::saveTemporary:
        co_await databaseBackend().tripLogSaveAndChange(true, *triplog);
        break;
    case TriplogChange::storeFinal:
        co_await storeTriplog(std::move(triplog), false);
        break;
    case TriplogChange::deleteIfTemporary:
        co_await databaseBackend().triplogDelete(*triplog, true);
        break;
    case TriplogChange::deleteAllTemporary:
        // Takes no trip log, unlike the other cases: the delete is not limited to the one handed
        // in.
        co_await deleteTempTriplogs();
        break;
    }
}

/** Stops sharing the own position once the stop started before it (if any) is done, and fires `done` at
 *  the end, whatever happens. A share switched on waits for the last stop: the stop's deletes would
 *  otherwise remove the offer and the position sent after them. */
QCoro::Task<> stopPositionSharingInTurn(NavigationController::SharingStop stop, LatLng here,
                                        QList<UserData> users, std::shared_ptr<OneShot> previous,
                                        std::shared_ptr<OneShot> done)
{
    const FireWhenDone fire{std::move(done)};
    if (previous)
        co_await previous->wait();
    // Here neither the position nor the user list is used; both matter only for the other kind of
    // stop.
    if (stop == NavigationController::SharingStop::everything) {
        co_await stopPositionSharing();
        co_return;
    }
    // The list is this coroutine's own copy: `_togglePositionSharing()` clears the original right
    // after it has started the stop.
    for (const UserData &user : users)
        co_await sharePosition(here, false, user);
    co_await dropPositionShareNotifications();
}

/** Removes the reached point: at its index while it is still there, else wherever its id is first. */
void removeReachedPoint(RouteData &route, int index, const QString &routePointId)
{
    QList<RoutePoint> &points = route.routePoints;
    // The index counts only if the id agrees, so a list that has shifted does not lose the wrong
    // point. With points A, B, C, index 1 and the id of C, place 1 holds B, and the loop below
    // removes C at 2.
    if (index >= 0 && index < points.size() && points[index].routePointId == routePointId) {
        points.removeAt(index);
        return;
    }
    // Only the first match goes, and an id that is not found leaves the route as it is.
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (points[i].routePointId == routePointId) {
            points.removeAt(i);
            return;
        }
    }
}

// A destination with a charging station does not count here: reaching it ends the trip, while
// reaching one of these two removes the point and leads on to the next.
bool isStopOver(RoutePointType type)
{
    return type == RoutePointType::chargingStation || type == RoutePointType::stopover;
}

bool isDestination(RoutePointType type)
{
    return type == RoutePointType::destination || type == RoutePointType::destinationWithChargingStation;
}

/** The width of the station marker images on the guidance view. */
constexpr int kStationMarkerWidth = 30;

/** Clears a flag on every path out of a coroutine, while its owner still exists. */
struct ClearWhenDone {
    QPointer<QObject> owner;
    // A member of `owner`. The reference is dead once the owner is gone, which is why the
    // destructor looks at the pointer first.
    bool &flag;
    ~ClearWhenDone()
    {
        if (owner)
            flag = false;
    }
};

/** The recorder's bit rate: the length of a recording reckoned from its size. */
constexpr qint64 kRecordingKbitPerSecond = 128;

/** True once the player has ended (a task with a value, for `withTimeout`). */
QCoro::Task<bool> playedToEnd(AudioPlayer *player)
{
    co_await waitUntilPlayed(player);
    co_return true;
}

// The stand-by for `stationsInBounds` when the services bring none. Both parameters are values, so
// the coroutine keeps its own copies while it waits.
QCoro::Task<QList<ChargingStation>> goingElectricStationsInBounds(LatLngBounds bounds,
                                                                  RouteConfiguration configuration)
{
    co_return co_await goingElectric().getChargingStationsWithLatLngBounds(bounds, std::move(configuration));
}

// The stand-by for `loadSpeedCameras`, likewise put in by the constructor.
QCoro::Task<> serviceSpeedCameras(LatLngBounds bounds)
{
    co_await speedCameraPoiBackend().speedCamerasLoadForBounds(bounds);
}

/** True once `task` is done (a task with a value, for `withTimeout`). */
QCoro::Task<bool> completion(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

/** What a task that was awaited with `failureOf` ended with. */
struct Outcome {
    std::exception_ptr error; ///< null when it succeeded
};

/** Awaits `task` and hands back its error instead of throwing it. */
QCoro::Task<Outcome> failureOf(QCoro::Task<> task)
{
    Outcome outcome;
    try {
        co_await std::move(task);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

/** The station details of the route's charging stops loaded (the route's points as they are now). */
QCoro::Task<> stopStationDetailsLoaded(QList<RoutePoint> points)
{
    // The list lives in this coroutine until the loading ends, so the route may change or be
    // replaced meanwhile.
    co_await loadRouteChargingStationDetails(points);
}

/** Awaits `task` and hands back its value, or its error instead of throwing it. */
QCoro::Task<std::pair<QString, Outcome>> valueOrFailure(QCoro::Task<QString> task)
{
    std::pair<QString, Outcome> outcome;
    try {
        outcome.first = co_await std::move(task);
    } catch (...) {
        outcome.second.error = std::current_exception();
    }
    co_return outcome;
}

/** Awaits a guidance call of the clean-up: where the platform has no guidance there is nothing to
 *  end or clean up, which is no failure; any other error is raised. */
QCoro::Task<> unlessGuidanceMissing(QCoro::Task<> call)
{
    try {
        co_await std::move(call);
    } catch (const GuidanceUnavailableError &) {
    }
}

/** The clean-up's withdrawal of the own position when the screen goes without its end: each user's
 *  share switched off in turn, then every share and offer of the user deleted. */
QCoro::Task<> withdrawSharedPosition(LatLng here, QList<UserData> users)
{
    for (const UserData &user : users)
        co_await sharePosition(here, false, user);
    co_await stopPositionSharing();
}

// The type of a stored exception can only be seen by throwing it again. `error` must not be null,
// as rethrowing a null pointer is undefined.
bool isGuidanceUnavailable(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const GuidanceUnavailableError &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// A negative number of free charge points stands for an unknown one and is shown as a question
// mark: 2 free of 4 gives `2/4`, an unknown number gives `?/4`.
QString stationMarkerInfoText(const ChargingStation &station)
{
    const QString free =
        station.availableChargePoints < 0 ? u"?"_s : QString::number(station.availableChargePoints);
    return u"\u26A1 "_s + free + u"/"_s + QString::number(station.numberOfChargePoints) + u" Max: "_s +
           doubleText(station.maxPowerInKw) + u" kW - "_s + station.shortAddress + u" "_s;
}

// Leaves the loaders for stations and speed cameras empty; the constructor fills them.
// `markerImageBytes` stays empty too, and `markerImage()` then yields no bytes.
NavigationServices defaultNavigationServices()
{
    NavigationServices services;
    services.guidance = makePlatformGuidanceService();
    services.location = globalData().locationService;
    services.now = [] { return QDateTime::currentDateTime(); };
    return services;
}

std::chrono::seconds navigationRefreshPeriod(const GlobalParameter &parameters)
{
    const double seconds = parameters.speedCameraAndTrafficReportTimerSeconds;
    // Not a number, infinite or below one second all become one second, so the timer never runs
    // with a period of zero.
    if (!std::isfinite(seconds) || seconds < 1.0)
        return std::chrono::seconds(1);
    // The cap is applied before the conversion, so a huge value cannot overflow. Fractions are
    // cut: 12.9 becomes 12 seconds. The cap of 86,400 seconds is 86,400,000 ms, which fits an int.
    return std::chrono::seconds(qint64(std::min(seconds, kLongestRefreshPeriodS)));
}

NavigationController::NavigationController(NavigationServices services, NavigationView &view, QObject *parent)
    : QObject(parent), m_services(std::move(services)),
      m_guidance(m_services.guidance ? m_services.guidance : makePlatformGuidanceService()), m_view(view),
      m_location(m_services.location), m_audioPlayer(audioDevices().makePlayer())
{
    // Gaps in the services are closed here once, so the clock and both loaders can be called later
    // without a test.
    if (!m_services.now)
        m_services.now = [] { return QDateTime::currentDateTime(); };
    if (!m_services.stationsInBounds)
        m_services.stationsInBounds = &goingElectricStationsInBounds;
    if (!m_services.loadSpeedCameras)
        m_services.loadSpeedCameras = &serviceSpeedCameras;
    // Comes after the clock has been settled, because `now()` calls it. It is the start time of
    // the first consumption measurement.
    m_state.measurementTime = now();
}

// Stops the timer, the event subscription and the position updates, each of which may already have
// ended. Finishing the trip and storing the car belong to `_navigationFinished()` and do not
// happen here.
NavigationController::~NavigationController()
{
    cancelRefreshTimer();
    _stopNavInfoUpdates();
    stopFollowingPosition();
}

QDateTime NavigationController::now() const
{
    return m_services.now();
}

void NavigationController::redraw()
{
    m_view.redraw();
    Q_EMIT stateChanged();
}

QCoro::Task<> NavigationController::triplogChangesDone() const
{
    // Each change waits for the one before it, so waiting for the last covers them all. Changes
    // queued after this line are not waited for.
    const std::shared_ptr<OneShot> last = m_lastTriplogChange;
    if (last)
        co_await last->wait();
}

// -- lifecycle -------------------------------------------------------------------------------------------------

void NavigationController::_navigationInit()
{
    // Queued before the driver can share anything from this screen; `_togglePositionSharing()`
    // waits for it.
    stopSharing(SharingStop::everything);
    GlobalLists &lists = globalLists();
    // Car and route are the very objects of the global lists, not copies: a state of charge
    // written to the current car is seen here as well.
    m_state.car = lists.currentCar;
    m_state.route = lists.currentRoute;
    // Kept so that `_navigationFinished()` can tell whether the same user is still signed in.
    m_userId = globalData().currentUser->id;
    m_state.route->lastDriven = now();
    m_state.route->batterySoc = m_state.car->actualSOC;
    _triplogStart();
    // Stores a copy, because the drive goes on changing the route while the store runs. The drive
    // time and the state of charge are set above, so the copy holds them.
    fireAndForget(saveAsLastRoute(std::make_shared<RouteData>(routeCopy(*m_state.route))));
    m_state.routeConfiguration = lists.currentRouteConfiguration;
    m_state.automaticMeasurement = lists.globalParameters.automaticMeasurement;
    // Together with the time set by the constructor, this is where the first consumption
    // measurement begins.
    m_state.measurementSoc = m_state.car->actualSOC;
    // The stop cards predict from the first drawing on, also for a route whose energy was never
    // computed; a car without constants is reported by the first refresh.
    try {
        predictConsumption();
    } catch (const MissingConsumptionConstants &error) {
        appLogger()->warn("NavigationScreen - no prediction of the stops: {}", error.what());
    }
    const std::chrono::seconds pause = speechPauseFromSeconds(lists.globalParameters.speechCommandMuteTime);
    m_speech = new SpeechCommandController(globalData().languageTexts.speechLocale, pause, this);
    connect(m_speech, &SpeechCommandController::statusChanged, this, &NavigationController::_onSpeechStatus);
    connect(m_speech, &SpeechCommandController::textRecognised, this, &NavigationController::_onSpeechResult);

    // There may be no OBD manager. The connection is kept so that `_navigationFinished()` can cut
    // it while this object still exists.
    if (const std::shared_ptr<ObdBleManager> &obd = globalData().obdBleManager)
        m_obdConnection = connect(obd.get(), &ObdBleManager::socStream, this, &NavigationController::onObdSoc);
    startFollowingPosition();
}

QCoro::Task<> NavigationController::_onViewCreated(std::shared_ptr<GuidanceViewController> viewController)
{
    const Alive alive(this);
    // A pointer of its own keeps the service alive through the waits, even if the controller goes
    // meanwhile. The other coroutines that call the guidance do the same.
    const std::shared_ptr<GuidanceService> guidance = m_guidance;
    co_await _initNavigationSession();
    if (!alive)
        co_return;
    // Kept only once the session start has ended; until then `requireViewController()` throws.
    m_viewController = std::move(viewController);
    co_await guidance->afterViewCreated();
}

// Goes through the terms, the station details, the session and the spoken guidance in this order.
// An error in these steps is logged and not passed on, and a platform without guidance takes its
// own path at the end.
QCoro::Task<> NavigationController::_initNavigationSession()
{
    const Alive alive(this);
    const std::shared_ptr<GuidanceService> guidance = m_guidance;
    bool withoutGuidance = false;
    // Tells the path without guidance whether the details are already there. If the terms query
    // reports the missing guidance, they are still to be loaded; if only `initializeSession()`
    // does, they have been loaded and are not asked for twice.
    bool stationsLoaded = false;
    try {
        const bool termsAccepted = co_await guidance->termsAccepted();
        if (!termsAccepted) {
            const LanguageTexts &texts = globalData().languageTexts;
            co_await guidance->showTermsDialog(texts.disclaimer, texts.companyName);
        }
        // Tested after the waits, since another run may have set up the session in the meantime.
        if (!alive || m_state.sessionInitialised)
            co_return;
        co_await loadStopStations();
        stationsLoaded = true;
        if (!alive)
            co_return;
        co_await guidance->initializeSession();
        if (!alive)
            co_return;
        co_await guidance->setAudioGuidance(m_state.speechOutput);
        if (!alive)
            co_return;
        // Set last, after each step has succeeded: `_setDestinations()` does nothing while it is
        // false.
        m_state.sessionInitialised = true;
    } catch (const GuidanceUnavailableError &) {
        withoutGuidance = true;
    } catch (...) {
        appLogger()->error("NavigationScreen - _initNavigationSession: Unknown error during navigation init: {}",
                           errorText(std::current_exception()));
    }
    if (!withoutGuidance || !alive)
        co_return;
    // From here on the marker updates and the station switch leave the guidance out and serve only
    // the screen's own map.
    m_guidanceMissing = true;
    // A platform without guidance is no fault of this run: said once, not raised as an error at every
    // opening. The stop cards still need their stations' free charge points, which would otherwise
    // wait for the first refresh tick.
    static bool told = false;
    // `told` lasts as long as the program runs: the first opening logs a warning, later ones only
    // an information.
    const auto level = std::exchange(told, true) ? spdlog::level::info : spdlog::level::warn;
    appLogger()->log(level, "NavigationScreen - turn-by-turn guidance is not available on this platform; the "
                            "screen shows the route, its stops and the spoken commands without it");
    if (!stationsLoaded)
        co_await loadStopStations();
}

QCoro::Task<> NavigationController::loadStopStations()
{
    const Alive alive(this);
    co_await loadRouteChargingStationDetails(m_state.route->routePoints);
    // The stop cards show what was loaded at once, not at the next tick.
    if (alive && m_view.isShown())
        redraw();
}

// Makes the route start where the car is. If the first point is of another type, a point at the
// present position takes its place, and the route is calculated again because its first leg now
// begins elsewhere.
QCoro::Task<> NavigationController::makeFirstPointCurrentLocation()
{
    const Alive alive(this);
    QList<RoutePoint> &points = m_state.route->routePoints;
    if (!points.isEmpty() && points.first().routePointType != RoutePointType::currentLocation) {
        RoutePointShortOptions options;
        options.modelState = ModelState::filled; // a found place: a later calculation from the map takes it
        RoutePoint current = RoutePoint::createShort(
            globalData().languageTexts.routePointTypeCurrentLocation, toLatLng(globalData().currentPosition),
            QString(), RoutePointType::currentLocation, QList<RouteStep>{RouteStep{}}, Polyline{}, options);
        points.removeFirst();
        points.insert(0, std::move(current));
        co_await _routeRecalculate();
        if (!alive)
            co_return;
    }
    // Looked up again through `m_state` and not through the reference above, as the recalculation
    // has waited in between. The start counts as visited, so that it is never offered as the next
    // point to reach.
    if (!m_state.route->routePoints.isEmpty())
        m_state.route->routePoints.first().visited = true;
}

// Appends without clearing, so a caller that replaces the waypoints has to empty them first. The
// loop begins at 1 because point 0 is the start: start, stop and destination give two waypoints.
void NavigationController::appendWaypoints()
{
    const QList<RoutePoint> &points = m_state.route->routePoints;
    for (qsizetype i = 1; i < points.size(); ++i) {
        m_state.waypoints.append(GuidanceWaypoint{points[i].routePointName,
                                                  toGeoPosition(points[i].routePointCoordinates),
                                                  points[i].routePointId});
    }
}

QCoro::Task<> NavigationController::_setDestinations()
{
    if (!m_state.sessionInitialised)
        co_return;
    const Alive alive(this);
    const std::shared_ptr<GuidanceService> guidance = m_guidance;
    // Before the waypoints are collected, since it can replace the first point and calculate the
    // route again.
    co_await makeFirstPointCurrentLocation();
    if (!alive)
        co_return;
    appendWaypoints();
    m_state.destinations = GuidanceDestinations{m_state.waypoints, {}};
    co_await guidance->setDestinations(m_state.destinations);
    if (!alive)
        co_return;
    const GoogleApiCounter counter(now(), int(m_state.waypoints.size()), GoogleApiNames::navigation,
                                   globalData().currentUser->id);
    fireAndForget(databaseBackend().googleApiCounterAdd(counter));
    // Subscribed only after the guidance has accepted the destinations; a failure above therefore
    // leaves no subscription behind.
    co_await _startNavInfoUpdates();
    if (!alive)
        co_return;
    storeRouteData();
    storeTemporaryTriplog();
}

QCoro::Task<> NavigationController::_routeChanged()
{
    // Cleared even when nothing has been sent yet, so that a later `_setDestinations()` does not
    // append to waypoints of the old route.
    m_state.waypoints.clear();
    // Before the first start the guidance knows no destinations, so there is nothing to replace;
    // `_setDestinations()` will send the changed route.
    if (!m_state.destinationsSet)
        co_return;
    const Alive alive(this);
    const std::shared_ptr<GuidanceService> guidance = m_guidance;
    co_await makeFirstPointCurrentLocation();
    if (!alive)
        co_return;
    appendWaypoints();
    co_await _routeRecalculate();
    if (!alive)
        co_return;
    m_state.destinations = GuidanceDestinations{m_state.waypoints, {}};
    co_await guidance->setDestinations(m_state.destinations);
}

QCoro::Task<> NavigationController::_routeRecalculate()
{
    // Without a visible screen nothing is calculated, and the route stays as it is.
    if (!m_view.isShown())
        co_return;
    const Alive alive(this);
    m_view.showOverlay();
    redraw();
    // Hidden on every path out, errors included, while the screen is still there to hide it on.
    struct OverlayRelease {
        // The good path hides the overlay itself before its redraw, and this guard then hides it
        // once more: `hideOverlay()` has to bear a second call.
        QPointer<NavigationController> controller;
        ~OverlayRelease()
        {
            if (controller && controller->m_view.isShown())
                controller->m_view.hideOverlay();
        }
    } const release{this};

    // Route and configuration are fixed for the whole calculation: the route is held by its own
    // pointer, and the configuration is copied, so changes made during the waits do not mix in.
    const std::shared_ptr<RouteData> route = m_state.route;
    const RouteConfiguration configuration = *m_state.routeConfiguration;
    co_await routingCalculationsBackendGoogle().routingCalculation(route, configuration);
    // Needs the result of the calculation above, and the consumption with elevation below needs
    // its profile in turn.
    co_await routingCalculationsBackendGoogle().getElevationProfilForRoute(route);
    if (!alive)
        co_return;
    route->modelState = ModelState::filled;
    routeSetMarkers(*route);
    routeSetIcons(*route);
    // Hands the result to the global lists, from which `_markPointReached()` takes the route back
    // after a stop.
    routeSetAsCurrent(*route);
    if (globalLists().globalParameters.calculationWithElevation)
        consumptionCalculationWithElevation(*m_state.car, *route);
    else
        consumptionCalculation(*m_state.car, *route);
    if (m_view.isShown()) {
        m_view.hideOverlay();
        redraw();
    }
}

QCoro::Task<> NavigationController::_guidanceStart()
{
    const Alive alive(this);
    const std::shared_ptr<GuidanceService> guidance = m_guidance;
    // The destinations are sent on the first start only. After `_guidanceStop()` the flag is still
    // set, and a new start goes on with the same ones.
    if (!m_state.destinationsSet) {
        co_await _setDestinations();
        if (!alive)
            co_return;
        m_state.destinationsSet = true;
    }
    co_await guidance->startGuidance();
    if (!alive)
        co_return;
    m_state.guidanceRunning = true;
    // The route and the trip log are stored at each start, also at one that sends no destinations.
    storeRouteData();
    storeTemporaryTriplog();
    redraw();
}

QCoro::Task<> NavigationController::_guidanceStop()
{
    const Alive alive(this);
    const std::shared_ptr<GuidanceService> guidance = m_guidance;
    co_await guidance->stopGuidance();
    if (!alive)
        co_return;
    // The destinations and the event subscription stay as they are; only the running state ends.
    m_state.guidanceRunning = false;
    redraw();
}

// Ends the drive on request, in one of two ways. With points still unvisited the driver is asked
// whether to delete the data; with none left, the stored route is dropped and a trip log that is
// still temporary is deleted. Both then clean up and leave the screen.
QCoro::Task<> NavigationController::_navigationEnd()
{
    const Alive alive(this);
    if (routeCountUnvisitedPoints(*m_state.route) != 0) {
        const LanguageTexts &texts = globalData().languageTexts;
        const std::optional<bool> answer = co_await m_view.askYesNoClose(
            texts.deleteRouteDataTitle, texts.deleteRouteDataQuestion, texts.deleteRouteDataYes, texts.deleteRouteDataNo);
        if (!alive)
            co_return;
        // Only a clear yes deletes. A no and a closed question, which gives no value, both keep
        // the stored route and the trip log, and the screen is left all the same.
        if (answer == true) {
            forgetRouteData();
            changeTriplog(TriplogChange::deleteAllTemporary);
            // Comes after the delete has been queued. The queue works on `m_state.triplog`, so the
            // new empty log in the global lists is not affected.
            globalLists().currentTriplog = std::make_shared<Triplog>();
            routeSetAsCurrent(RouteData{});
            setCalculatedRoutes(QList<RouteData>{});
            // The driver asked for the trip to be dropped: it is not finished when the screen goes.
            m_routeDataDeleted = true;
        }
    } else {
        forgetRouteData();
        // The delete removes the row only while it is temporary: it runs after the final save of the
        // reached destination, which makes it final, or it would delete the finished trip log.
        changeTriplog(TriplogChange::deleteIfTemporary);
        globalLists().currentTriplog = std::make_shared<Triplog>();
    }
    co_await _navigationCleanup();
    if (!alive)
        co_return;
    if (m_view.isShown())
        m_view.leave();
}

QCoro::Task<> NavigationController::_navigationCleanup()
{
    const Alive alive(this);
    const std::shared_ptr<GuidanceService> guidance = m_guidance;
    // Set before the first wait, so that `_navigationFinished()` does not withdraw the position a
    // second time if the screen goes during the clean-up.
    m_cleanedUp = true;
    // Where the platform has no guidance its two steps are skipped: the rest of the clean-up (the
    // shared position withdrawn, the car stored) and the leaving do not depend on them.
    fireAndForget(unlessGuidanceMissing(guidance->endGuidance()));
    m_state.speechOutput = false;
    m_state.destinationsSet = false;
    m_state.guidanceRunning = false;
    // Off before the withdrawal starts, or a refresh tick in between would send the position
    // again.
    m_state.positionSharing = false;
    m_state.chargingStationsShown = false;
    m_state.mapStations.clear();
    m_state.instructionsShown = true;
    m_state.followMyLocation = true;
    // A copy, since the loop waits between the users and the list in `m_state` can change
    // meanwhile.
    const QList<UserData> users = m_state.shareUsers;
    for (const UserData &user : users) {
        const LatLng position = toLatLng(globalData().currentPosition);
        co_await sharePosition(position, false, user);
        if (!alive)
            co_return;
    }
    // Queued after each user's share has been switched off, and then removes what is left of
    // shares and offers.
    stopSharing(SharingStop::everything);
    fireAndForget(storeCar(globalLists().currentCar));
    // The car has just been handed to the store. A trip finished later sets the flag again.
    m_carNeedsStore = false;
    QCoro::Task<> cleaning = guidance->cleanup();
    co_await unlessGuidanceMissing(std::move(cleaning));
}

// Runs when the screen goes, after a regular end as well as without one. The flags tell what is
// still to do: finish the trip, withdraw the position, store the car. A second call does nothing.
void NavigationController::_navigationFinished()
{
    if (m_finished)
        return;
    m_finished = true;
    cancelRefreshTimer();
    _stopNavInfoUpdates();
    stopFollowingPosition();
    disconnect(m_obdConnection);

    const RouteData &route = *m_state.route;
    const int last = int(route.routePoints.size()) - 1;
    // The trip is finished here only when the destination is the one point left. With three
    // points, the first two visited, the first unvisited index is 2 and equals `last`. A drive
    // broken off earlier keeps its temporary trip log.
    if (!m_routeDataDeleted && !m_tripFinished && last >= 0 && firstUnvisitedPointFromStart(route) == last)
        finishTrip(route.routePoints[last]);
    // Gone without its end (the window closed, the screen replaced): the clean-up's steps that need
    // neither the guidance nor the screen still run, so that the own position is not left shared and
    // the car keeps what changed during the drive; not for a user who has signed out since.
    if (!m_cleanedUp && globalData().currentUser->id == m_userId && !m_userId.isEmpty()) {
        m_cleanedUp = true;
        // A share older than the screen was stopped when it opened: only one of its own is withdrawn.
        if (m_state.positionSharing)
            fireAndForget(withdrawSharedPosition(toLatLng(globalData().currentPosition), m_state.shareUsers));
        // Left to the block below, so the car is stored once, even if the finish above has asked
        // for it too.
        m_carNeedsStore = true;
    }
    // The finish sets the car's mileage: the car is stored after it, so that the mileage is kept.
    if (m_carNeedsStore) {
        fireAndForget(storeCar(globalLists().currentCar));
        m_carNeedsStore = false;
    }
    if (m_audioPlayer)
        m_audioPlayer->stop();
    if (m_speech)
        m_speech->stop();
}

// -- trip log --------------------------------------------------------------------------------------------------

void NavigationController::_triplogStart()
{
    const std::shared_ptr<Triplog> triplog = globalLists().currentTriplog;
    m_state.triplog = triplog;
    // A trip log that is already active is continued: its start, its stations and its mileage
    // stay. Only a new one is filled in here.
    if (triplog->triplogState != TriplogState::active) {
        const QDateTime at = now();
        const RouteData &route = *m_state.route;
        const CarData &car = *m_state.car;
        // An empty route gives a default point, so the start station is written in that case too.
        const RoutePoint first = route.routePoints.isEmpty() ? RoutePoint{} : route.routePoints.first();
        const QString startName = first.routePointType == RoutePointType::currentLocation
                                      ? globalData().languageTexts.routePointTypeCurrentLocation
                                      : first.routePointName;
        triplog->modelState = ModelState::filled;
        triplog->triplogState = TriplogState::active;
        triplog->startTripDateTime = at;
        triplog->triplogStations.append(
            triplogStationAt(*triplog, first, RoutePointType::start, startName, car.actualSOC, 0.0, at));
        triplog->startKmMileage = car.mileage;
        triplog->carDescription = car.description;
        triplog->carPlateNumber = car.plateNumber;
        triplog->carName = car.name;
        triplog->driverUserId = globalData().currentUser->id;
        triplog->triplogColor = route.routeCardColor;
        // A blank route name counts as none, and the name of the last point is used. With neither,
        // the trip log keeps the name it has.
        if (!route.routeName.trimmed().isEmpty())
            triplog->name = route.routeName;
        else if (!route.routePoints.isEmpty())
            triplog->name = route.routePoints.last().routePointName;
    }
    globalLists().currentTriplog = triplog;
    changeTriplog(TriplogChange::storeTemporary);
}

QCoro::Task<> NavigationController::_askPointReached()
{
    const Alive alive(this);
    const LanguageTexts &texts = globalData().languageTexts;
    const bool reached = co_await m_view.askYesNo(texts.stopReachedTitle, texts.stopReachedQuestion,
                                                  texts.stopReachedYes, texts.stopReachedNo);
    if (!alive)
        co_return;
    if (reached) {
        // Looked up after the answer, because the route may have changed while the question was
        // open. A negative index means that no point is left.
        const int index = firstUnvisitedPointFromStart(*m_state.route);
        // Started, not awaited: it marks the point visited before it first waits, so a second press
        // picks the next point.
        if (index >= 0)
            fireAndForget(_markPointReached(index, m_state.route->routePoints[index]));
    }
    if (alive)
        redraw();
}

// Records a reached point. A stop is added to the trip log, removed from the route and followed by
// a recalculation; a destination finishes the trip. The driver is then asked about charging.
// `point` is a copy, since the original is removed from the list on the way.
QCoro::Task<> NavigationController::_markPointReached(int index, RoutePoint point)
{
    const Alive alive(this);
    const std::shared_ptr<GuidanceService> guidance = m_guidance;
    const std::shared_ptr<RouteData> route = m_state.route;
    routeMarkPointVisited(*route, point.routePointId);
    const RoutePointType type = point.routePointType;
    if (isStopOver(type)) {
        // `_onNavInfoEvent()` measures from here to find the moment at which the car leaves the
        // stop.
        m_state.lastStopPosition = toGeoPosition(point.routePointCoordinates);
        Triplog &triplog = *m_state.triplog;
        // The station is written before the route is calculated again, so it holds the state of
        // charge, distance and time of the arrival and not those after the wait.
        triplog.triplogStations.append(triplogStationAt(triplog, point, type, point.routePointName,
                                                        m_state.car->actualSOC,
                                                        route->distanceTravelledInMeters / 1000.0, now()));
        changeTriplog(TriplogChange::storeTemporary);
        removeReachedPoint(*route, index, point.routePointId);
        co_await _routeRecalculate();
        // `_routeRecalculate()` returns at once when the screen is hidden, so the route would not
        // be ready for the steps below.
        if (!alive || !m_view.isShown())
            co_return;
        // The recalculation has made its route the current one in the global lists; the drive goes
        // on with that object.
        m_state.route = globalLists().currentRoute;
        fireAndForget(guidance->continueToNextDestination());
        storeRouteData();
        redraw();
    } else if (isDestination(type)) {
        finishTrip(point);
    }

    const LanguageTexts &texts = globalData().languageTexts;
    const bool charge = co_await m_view.askYesNo(texts.chargeAtStopTitle, texts.chargeAtStopQuestion,
                                                 texts.chargeAtStopYes, texts.chargeAtStopNo);
    if (!alive || !charge)
        co_return;
    co_await showSocAtNextStopDialog();
}

// The order matters: the last station has to be in the log before the consumption is worked out
// from it, and all fields have to be set before the final save is queued. A start at 10,000 km and
// 150,000 m travelled give an end at 10,150 km, which also becomes the mileage of the car.
void NavigationController::finishTrip(const RoutePoint &point)
{
    Triplog &triplog = *m_state.triplog;
    const QDateTime at = now();
    const double travelledKm = m_state.route->distanceTravelledInMeters / 1000.0;
    triplog.triplogStations.append(triplogStationAt(triplog, point, point.routePointType, point.routePointName,
                                                    m_state.car->actualSOC, travelledKm, at));
    triplog.consumptionSOC = triplogSocConsumption(triplog);
    triplog.endKmMileage = triplog.startKmMileage + travelledKm;
    triplog.endTripDateTime = at;
    m_state.car->mileage = triplog.endKmMileage;
    // Not stored here: `_navigationCleanup()` or `_navigationFinished()` stores the car with the
    // new mileage.
    m_carNeedsStore = true;
    m_tripFinished = true;
    changeTriplog(TriplogChange::storeFinal);
    // Only the global lists get an empty log for the next trip. `m_state.triplog` still points to
    // the finished one, so a late charging stamp can reach it.
    globalLists().currentTriplog = std::make_shared<Triplog>();
    fireAndForget(updateLastDriven(at, m_state.route->copyFromId));
}

// Adds a change to the end of the queue. The new change gets the signal of the last one to wait
// for and its own signal to fire, which then becomes the last. If A is running, B waits for A, and
// a C queued meanwhile waits for B.
void NavigationController::changeTriplog(TriplogChange change)
{
    auto done = std::make_shared<OneShot>();
    fireAndForget(changeTriplogInTurn(m_state.triplog, change, m_lastTriplogChange, done));
    m_lastTriplogChange = std::move(done);
}

// The same kind of queue as for the trip log, but separate from it. The position is read now, not
// when the stop's turn comes.
void NavigationController::stopSharing(SharingStop stop, QList<UserData> users)
{
    auto done = std::make_shared<OneShot>();
    fireAndForget(stopPositionSharingInTurn(stop, toLatLng(globalData().currentPosition), std::move(users),
                                            m_lastSharingStop, done));
    m_lastSharingStop = std::move(done);
}

void NavigationController::storeTemporaryTriplog()
{
    // A finished trip log stays final: saved as temporary it would be deleted with the temporary ones.
    if (!m_tripFinished)
        changeTriplog(TriplogChange::saveTemporary);
}

QCoro::Task<> NavigationController::showSocAtNextStopDialog()
{
    const Alive alive(this);
    // Held from before the dialog opens, so the stamp goes to the trip log and the car for which
    // it was opened.
    const std::shared_ptr<Triplog> triplog = m_state.triplog;
    const std::shared_ptr<CarData> car = globalLists().currentCar;
    co_await m_view.showSocAtNextStopDialog(m_state.route);
    if (!alive)
        co_return;
    if (!stampSocDialogClose(*triplog, *car, now())) {
        appLogger()->warn("NavigationScreen - showSocAtNextStopDialog: the trip log has no station to stamp");
    } else if (m_tripFinished && triplog == m_state.triplog) {
        // Closed after the trip was saved as final: the stamp of the destination station is saved too.
        changeTriplog(TriplogChange::storeFinal);
    }
    redraw();
}

// -- navigation-info events ------------------------------------------------------------------------------------

QCoro::Task<> NavigationController::_startNavInfoUpdates()
{
    // Ends an earlier subscription first, or each event would be handled twice.
    _stopNavInfoUpdates();
    const Alive alive(this);
    const std::shared_ptr<GuidanceService> guidance = m_guidance;
    // The service may call the handler after this controller is gone, so it holds only a weak
    // pointer.
    const QPointer<NavigationController> self(this);
    std::function<void(GuidanceNavInfo)> handler = [self](GuidanceNavInfo event) {
        if (self)
            fireAndForget(self->_onNavInfoEvent(event));
    };
    std::shared_ptr<GuidanceSubscription> subscription = co_await guidance->onNavInfo(std::move(handler));
    // Gone while the service was subscribing: this is the only place that still holds the
    // subscription, so it is cancelled here.
    if (!alive) {
        if (subscription)
            subscription->cancel();
        co_return;
    }
    m_navInfoSubscription = std::move(subscription);
    co_await guidance->afterNavInfoSubscribed();
}

void NavigationController::_stopNavInfoUpdates()
{
    // The member is emptied before the cancel, so a call that comes back in during it finds
    // nothing left to cancel.
    if (const std::shared_ptr<GuidanceSubscription> subscription = std::exchange(m_navInfoSubscription, nullptr))
        subscription->cancel();
}

// The content of the event is not used: it is the occasion to update the distance, the position,
// the measurement and the camera warning. Position errors are logged, and the steps after them go
// on with the last known position.
QCoro::Task<> NavigationController::_onNavInfoEvent(GuidanceNavInfo)
{
    const Alive alive(this);
    const std::shared_ptr<GuidanceService> guidance = m_guidance;
    const QList<GeoPosition> travelled = co_await guidance->travelledRoute();
    if (!alive)
        co_return;
    const double travelledKm = polylineLength(travelled);
    // Point and time are taken before the position is asked for, so these waits do not lengthen
    // the measured time.
    const MeasurementPoint point{m_state.measurementDistanceKm, m_state.measurementSoc, m_state.measurementTime};
    const QDateTime eventTime = now();
    const std::shared_ptr<RouteData> route = m_state.route;
    route->distanceTravelledInMeters = travelledKm * 1000.0;

    // The platform's position is asked for, but the own position is the view's: a failure is logged
    // and the event goes on.
    try {
        co_await _determinePosition();
    } catch (...) {
        appLogger()->error("_onNavInfoEvent: {}", errorText(std::current_exception()));
    }
    if (!alive)
        co_return;
    try {
        const std::shared_ptr<GuidanceViewController> viewController = m_viewController;
        if (!viewController)
            throw std::runtime_error("the guidance view has not been created");
        const std::optional<GeoPosition> forLatitude = co_await viewController->myLocation();
        const std::optional<GeoPosition> forLongitude = co_await viewController->myLocation();
        if (!forLatitude || !forLongitude)
            throw std::runtime_error("the guidance view knows no own position");
        const GeoPosition position{forLatitude->latitude, forLongitude->longitude};
        if (!isValidPosition(position))
            throw std::runtime_error("the guidance view gave a position out of range");
        // Reached only when the view gave a valid position; each failure above leaves the earlier
        // one in place.
        globalData().currentPosition = position;
    } catch (...) {
        appLogger()->error("_onNavInfoEvent: {}", errorText(std::current_exception()));
    }
    if (!alive)
        co_return;

    const GeoPosition here = globalData().currentPosition;
    // A position still at its default means that no stop has been reached yet, so there is none to
    // leave.
    if (m_state.lastStopPosition != GeoPosition{} &&
        isLeavingLastStop(distanceInMeters(here, m_state.lastStopPosition)))
        stampLastStationLeave(*m_state.triplog, now());

    const GlobalParameter &parameters = globalLists().globalParameters;
    if (m_state.automaticMeasurement) {
        // With a range of 10 km and the last point at 40 km, an event at 50.2 km gives a
        // measurement over 10.2 km.
        if (const auto measurement = consumptionMeasurementDue(*m_state.car, point, travelledKm, eventTime,
                                                               parameters.distanceRangeForMeasurementPoint)) {
            fireAndForget(storeCarMeasurement(*measurement));
            // The next measurement starts at this event and not at a multiple of the range; at
            // 50.2 km in the example it is due again from 60.2 km on.
            m_state.measurementDistanceKm = travelledKm;
            m_state.measurementSoc = m_state.car->actualSOC;
            m_state.measurementTime = eventTime;
        }
    }

    // The test against the path is made only when a camera is near. A route without positions
    // counts as an empty path.
    if (speedCamerasNear(here, parameters.distanceSpeedCameraWarningInMeter))
        m_state.speedCameraAhead = speedCamerasOnPath(route->routePositions.value_or(QList<GeoPosition>{}));
    else
        m_state.speedCameraAhead = false;

    if (m_view.isShown())
        redraw();
}

QCoro::Task<GeoPosition> NavigationController::_determinePosition()
{
    const QPointer<LocationService> location = m_location;
    if (!location)
        throw PositionError(kServiceOffText);
    co_return co_await determinePosition(*location, PositionCheckOrder::serviceFirst);
}

// -- controls ----------------------------------------------------------------------------------------------------

std::shared_ptr<GuidanceViewController> NavigationController::requireViewController() const
{
    // Null until `_onViewCreated()` has got through the session start.
    if (!m_viewController)
        throw std::runtime_error("the guidance view has not been created");
    return m_viewController;
}

QCoro::Task<> NavigationController::_toggleSpeechOutput()
{
    const std::shared_ptr<GuidanceService> guidance = m_guidance;
    m_state.speechOutput = !m_state.speechOutput;
    // Kept for the call below: another press during the wait may flip the state again.
    const bool spoken = m_state.speechOutput;
    redraw();
    co_await guidance->setAudioGuidance(spoken);
}

void NavigationController::_toggleInstructions()
{
    m_state.instructionsShown = !m_state.instructionsShown;
    redraw();
}

QCoro::Task<> NavigationController::_toggleChargingStations()
{
    m_state.chargingStationsShown = !m_state.chargingStationsShown;
    const bool shown = m_state.chargingStationsShown;
    // Hiding empties the map at once. After switching on, the stations appear with the next
    // refresh tick, as nothing is loaded here.
    if (!shown)
        m_state.mapStations.clear();
    // The button shows the new state even where the guidance view refuses the call below.
    redraw();
    // Without guidance the stations are drawn on the screen's own map: there is no guidance layer to
    // switch, and the switch has worked.
    if (m_guidanceMissing)
        co_return;
    const std::shared_ptr<GuidanceViewController> viewController = requireViewController();
    co_await viewController->showStationLayer(shown);
}

QCoro::Task<> NavigationController::_toggleFollowMyLocation()
{
    m_state.followMyLocation = !m_state.followMyLocation;
    const bool follow = m_state.followMyLocation;
    redraw();
    const std::shared_ptr<GuidanceViewController> viewController = requireViewController();
    if (follow)
        fireAndForget(viewController->followMyLocation());
    else
        co_await viewController->stopFollowing();
}

// Closing the choice without a user turns sharing off, and choosing one turns it on. The positions
// themselves are sent by `_navigationRefresh()`; only the offer goes out here.
QCoro::Task<> NavigationController::_togglePositionSharing()
{
    const Alive alive(this);
    const std::optional<UserData> picked = co_await m_view.pickShareUser();
    if (!alive)
        co_return;
    if (!picked) {
        // Handed over before the list is cleared below, as each of these users still has to be
        // told that the share has ended.
        if (m_state.positionSharing)
            stopSharing(SharingStop::usersAndOffers, m_state.shareUsers);
        m_state.positionSharing = false;
        m_state.shareUsers.clear();
    } else {
        // The stop started before (the screen's opening, the switch turned off) ends before sharing
        // starts: its deletes would remove the offer sent now and the positions shared after it.
        if (const std::shared_ptr<OneShot> stop = m_lastSharingStop) {
            co_await stop->wait();
            if (!alive)
                co_return;
        }
        m_state.positionSharing = true;
        // Compared by id: choosing a user who already receives the position sends no second offer.
        const bool alreadyReceives = std::any_of(m_state.shareUsers.cbegin(), m_state.shareUsers.cend(),
                                                 [&](const UserData &user) { return user.id == picked->id; });
        if (!alreadyReceives) {
            m_state.shareUsers.append(*picked);
            NotificationData offer = composeNotification(NotificationClass::actualPositionShare, *picked);
            offer.notificationDateTime = now();
            fireAndForget(sendNotification(std::move(offer)));
        }
    }
    redraw();
}

QCoro::Task<> NavigationController::_changeCar()
{
    const Alive alive(this);
    co_await m_view.openCarList();
    if (!alive)
        co_return;
    // Read after the wait, since the list may have set another current car.
    const CarData &car = *globalLists().currentCar;
    Triplog &triplog = *m_state.triplog;
    triplog.carDescription = car.description;
    triplog.carPlateNumber = car.plateNumber;
    triplog.carName = car.name;
    redraw();
}

void NavigationController::_openLogViewer()
{
    m_view.openLogViewer();
}

QCoro::Task<> NavigationController::_onMarkerTapped(QString markerId)
{
    const Alive alive(this);
    const LanguageTexts &texts = globalData().languageTexts;
    const bool add =
        co_await m_view.askYesNo(texts.addChargingStopTitle, texts.addChargingStopQuestion, texts.yes, texts.cancel);
    if (!alive)
        co_return;
    if (add) {
        const std::shared_ptr<GuidanceViewController> viewController = requireViewController();
        co_await viewController->addStopOverFromMarker(markerId);
    } else {
        redraw();
    }
}

QCoro::Task<> NavigationController::_openRoutePlanning()
{
    const Alive alive(this);
    const QPointer<NavigationController> self(this);
    // The planning page may keep this callback longer than the controller lives, so it holds a
    // weak pointer and then does nothing.
    std::function<void()> routeChanged = [self] {
        if (self)
            fireAndForget(self->_routeChanged());
    };
    co_await m_view.openRoutePlanning(m_state.route, std::move(routeChanged));
    if (!alive)
        co_return;
    // Once destinations are set, `_routeChanged()` is what passes a changed route on to the
    // guidance.
    if (!m_state.destinationsSet) {
        const std::shared_ptr<GuidanceViewController> viewController = requireViewController();
        co_await viewController->afterRoutePlanning();
    }
}

QCoro::Task<> NavigationController::_onTitleDoubleTap()
{
    const std::shared_ptr<GuidanceService> guidance = m_guidance;
    if (!m_state.waypoints.isEmpty())
        co_await guidance->showRouteOverview();
}

QCoro::Task<> NavigationController::_listenForCommand()
{
    startSpeechListening();
    m_state.waitingForCommand = true;
    redraw();
    co_return;
}

QCoro::Task<> NavigationController::toggleVoiceMessageRecording()
{
    const Alive alive(this);
    const bool recording = co_await m_view.toggleVoiceMessageRecording();
    if (!alive)
        co_return;
    // While this is true, the refresh tick announces no messages, so no sound gets into the
    // recording.
    m_state.recordingMessage = recording;
    redraw();
}

void NavigationController::startSpeechListening()
{
    if (m_speech)
        m_speech->listen();
}

bool NavigationController::isSpeechListening() const
{
    return m_state.speechStatus == SpeechStatus::listening;
}

void NavigationController::_onSpeechResult(const QString &text)
{
    // Each result replaces the one before; the text that stands when listening stops is the one
    // carried out.
    m_state.recognisedText = text;
}

// A pause in speaking stops the listening, and the status `stopped` that follows carries out the
// text heard. `_speechReset()` suppresses this second step, since it stops in order to drop the
// text.
void NavigationController::_onSpeechStatus(SpeechStatus status)
{
    m_state.speechStatus = status;
    if (status == SpeechStatus::paused) {
        m_speech->stop();
    } else if (status == SpeechStatus::stopped && !m_resettingSpeech) {
        fireAndForget(_speechCommandExecute(m_state.recognisedText));
    }
}

// Ends listening and forgets the words. With `clearMessage` false, the playing state and the
// sender's name stay, for commands that go on to play messages.
void NavigationController::_speechReset(bool clearMessage)
{
    if (m_state.speechStatus != SpeechStatus::stopped && m_speech) {
        // The stop is reported at once; the words heard so far are dropped, not run as commands.
        m_resettingSpeech = true;
        m_speech->stop();
        m_resettingSpeech = false;
    }
    m_state.recognisedText.clear();
    m_state.waitingForCommand = false;
    if (clearMessage) {
        m_state.playingMessage = false;
        m_state.messageSenderName.clear();
    }
}

bool NavigationController::_speechCommandMatch(const QStringList &words, const QString &text)
{
    return speechCommandMatches(words, text);
}

QCoro::Task<> NavigationController::playUnreadMessages()
{
    // The button turns amber as soon as a message is unread, before any tick has announced it (a tick
    // that ends early never does), so the tap takes the unread messages as they are now.
    if (!m_state.playingMessage)
        m_state.unreadMessages = withoutUnplayable(_unreadMessages());
    // The button acts as if the first word for yes had been spoken, so button and voice share one
    // path, its clean-up after errors included.
    const QStringList yes = globalData().languageTexts.speechCommandWords.yes;
    const QString command = yes.value(0);
    co_await _speechCommandExecute(command);
}

QCoro::Task<> NavigationController::playLastMessage()
{
    // Takes the spoken path as well, with the first two words of the command joined by a space.
    const QStringList last = globalData().languageTexts.speechCommandWords.lastMessage;
    const QString command = last.mid(0, 2).join(u' ');
    co_await _speechCommandExecute(command);
}

QCoro::Task<> NavigationController::_showSpeechCommandHelp()
{
    co_await m_view.showSpeechCommandHelp();
}

// Plays one message to its end or shows a text. True means it was presented and may be marked as
// read; false means it was skipped or the controller is gone. A playback that fails throws.
QCoro::Task<bool> NavigationController::playMessage(std::shared_ptr<NotificationData> message, bool withSender)
{
    const Alive alive(this);
    if (message->notificationClass == NotificationClass::audioMessage &&
        m_unplayableMessages.contains(message->id))
        co_return false;
    if (m_view.isShown()) {
        m_state.playingMessage = true;
        if (withSender)
            m_state.messageSenderName = message->sharedUserName;
        redraw();
    }
    if (message->notificationClass == NotificationClass::audioMessage) {
        const QString path = voiceMessagePlaybackPath();
        // Stays null as long as the recording could be written; an error puts its text here, and
        // the test below goes by that.
        QString invalid;
        try {
            co_await writeBase64ToFile(message->messageAudio, path);
        } catch (const InvalidVoiceMessage &error) {
            invalid = QString::fromUtf8(error.what());
        }
        if (!alive)
            co_return false;
        if (!invalid.isNull()) {
            // No recording: it can never be played. Skipped, so that it blocks none of the others, and
            // told once; it stays unread, as it was never heard.
            m_unplayableMessages.insert(message->id);
            appLogger()->error("NavigationScreen - the voice message from {} cannot be played and is skipped: {}",
                               message->sharedUserName, invalid);
            co_return false;
        }
        AudioPlayer *player = m_audioPlayer.get();
        co_await player->play(path);
        if (!alive)
            co_return false;
        // A playback that failed (no sound device, a file the player refuses) was not heard: the
        // command ends here and the message stays unread.
        if (player->state() == PlayerState::released)
            throw std::runtime_error("the voice message from " + message->sharedUserName.toStdString() +
                                     " could not be played");
        // A player that never reports the end (a decoder that stalls, no sound device) must not keep
        // the messages playing for ever: the wait ends after the recording's length and a margin.
        // Before the player knows the length, it is reckoned from the file at the recorder's rate.
        using std::chrono::milliseconds;
        // Kilobits per second are the same as bits per millisecond, so size times 8 over 128 is
        // the length in milliseconds: 160,000 bytes give 10,000 ms.
        const milliseconds length =
            player->duration().value_or(milliseconds(QFileInfo(path).size() * 8 / kRecordingKbitPerSecond));
        const milliseconds limit = length + m_services.playbackMargin;
        QCoro::Task<bool> played = playedToEnd(player);
        const std::optional<bool> ended = co_await withTimeout(std::move(played), limit);
        if (!alive)
            co_return false;
        // No value means that the time ran out. The message still counts as played, so the caller
        // marks it as read.
        if (!ended) {
            appLogger()->warn("NavigationScreen - a voice message did not end within its length; stopped");
            player->stop();
        }
    } else {
        co_await m_view.presentTextMessage(*message);
    }
    co_return true;
}

QList<std::shared_ptr<NotificationData>>
NavigationController::withoutUnplayable(QList<std::shared_ptr<NotificationData>> messages) const
{
    // Works on the list passed by value, so the caller's list keeps its entries.
    messages.removeIf([this](const std::shared_ptr<NotificationData> &message) {
        return message->notificationClass == NotificationClass::audioMessage &&
               m_unplayableMessages.contains(message->id);
    });
    return messages;
}

// The common entry for spoken commands and buttons. On success `runSpeechCommands()` has reset the
// speech state itself; the reset here is for a failure.
QCoro::Task<> NavigationController::_speechCommandExecute(QString text)
{
    const Alive alive(this);
    QCoro::Task<> commands = runSpeechCommands(std::move(text));
    const Outcome outcome = co_await failureOf(std::move(commands));
    const std::exception_ptr failure = outcome.error;
    if (!failure)
        co_return;
    // The failing step ends the command; what it started (a message shown as playing, the words
    // heard) does not outlive it.
    if (alive) {
        _speechReset();
        redraw();
    }
    // Passed on after the reset, so that the error still reaches whoever started the command.
    std::rethrow_exception(failure);
}

// Tests each set of words in turn and not as alternatives, so one text can carry out several
// commands in this order. `text` is this coroutine's own copy and outlasts the reset, which clears
// the recognised text.
QCoro::Task<> NavigationController::runSpeechCommands(QString text)
{
    appLogger()->info("NavigationScreen - _speechCommandExecute: {}", text);
    const Alive alive(this);
    const std::shared_ptr<GuidanceService> guidance = m_guidance;
    const SpeechCommandWords words = globalData().languageTexts.speechCommandWords;
    const auto matches = [&text](const QStringList &set) { return _speechCommandMatch(set, text); };

    if (matches(words.yes)) {
        // Stops listening before the first message plays, but keeps the playing state, which holds
        // back new announcements.
        _speechReset(false);
        // A copy, because the list in `m_state` can be replaced while a message plays.
        const QList<std::shared_ptr<NotificationData>> messages = m_state.unreadMessages;
        for (const std::shared_ptr<NotificationData> &message : messages) {
            const bool played = co_await playMessage(message, true);
            if (!alive)
                co_return;
            // A skipped message is not marked as read, and the loop goes on to the next.
            if (!played)
                continue;
            co_await markNotificationRead(message->id, true);
            if (!alive)
                co_return;
        }
        m_state.playingMessage = false;
        m_state.messageSenderName.clear();
    }
    if (matches(words.no)) {
        _speechReset();
        // Declining marks the announced messages as read, so that the next tick does not announce
        // them again. None of the calls is waited for.
        for (const std::shared_ptr<NotificationData> &message : std::as_const(m_state.unreadMessages))
            fireAndForget(markNotificationRead(message->id, true));
    }
    if (matches(words.allMessages)) {
        // Loaded again first, so that the list below includes what has arrived since the last
        // load.
        co_await reloadNotifications();
        if (!alive)
            co_return;
        const QList<std::shared_ptr<NotificationData>> messages = readMessageNotifications();
        _speechReset(false);
        for (const std::shared_ptr<NotificationData> &message : messages) {
            co_await playMessage(message, true);
            if (!alive)
                co_return;
        }
        m_state.playingMessage = false;
        m_state.messageSenderName.clear();
    }
    if (matches(words.lastMessage)) {
        co_await reloadNotifications();
        if (!alive)
            co_return;
        const QList<std::shared_ptr<NotificationData>> messages = readMessageNotifications();
        if (!messages.isEmpty()) {
            _speechReset(false);
            m_state.playingMessage = true;
            // Played without the sender's name, unlike the commands above; the playing state is
            // cleared once it has ended.
            co_await playMessage(messages.last(), false);
            if (!alive)
                co_return;
            m_state.playingMessage = false;
            m_state.messageSenderName.clear();
        }
    }
    // Both sets of words lead to the same switch, which flips the present state. The pairs for
    // starting, speech output and instructions further down work the same way.
    if (matches(words.showChargingStations) || matches(words.hideChargingStations)) {
        _speechReset();
        co_await _toggleChargingStations();
        if (!alive)
            co_return;
    }
    if (matches(words.closeNavigation)) {
        _speechReset();
        fireAndForget(_navigationEnd());
    }
    if (matches(words.startNavigation) || matches(words.stopNavigation)) {
        _speechReset();
        if (!m_state.guidanceRunning)
            fireAndForget(_guidanceStart());
        else
            fireAndForget(_guidanceStop());
    }
    if (matches(words.speechOutputOn) || matches(words.speechOutputOff)) {
        _speechReset();
        co_await _toggleSpeechOutput();
        if (!alive)
            co_return;
    }
    if (matches(words.instructionsOn) || matches(words.instructionsOff)) {
        _speechReset();
        _toggleInstructions();
    }
    // Reached for each text, also for one that matched nothing: the words are dropped and the
    // waiting for a command ends.
    _speechReset();
    redraw();
}

// -- the refresh tick --------------------------------------------------------------------------------------------

void NavigationController::startRefreshTimer()
{
    // The flag is not taken back when the timer is cancelled, so a stopped refresh does not start
    // again on this controller.
    if (m_state.refreshTimerStarted)
        return;
    m_state.refreshTimerStarted = true;
    m_refreshTimer = new QTimer(this);
    // The period is read once, here; a parameter changed later does not affect a running timer.
    m_refreshTimer->setInterval(navigationRefreshPeriod(globalLists().globalParameters));
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { fireAndForget(_navigationRefresh()); });
    m_refreshTimer->start();
}

void NavigationController::cancelRefreshTimer()
{
    if (m_refreshTimer)
        m_refreshTimer->stop();
}

bool NavigationController::isRefreshTimerActive() const
{
    return m_refreshTimer && m_refreshTimer->isActive();
}

// One tick: it asks for the state of charge, loads station details and markers, predicts the
// consumption, sends the shared position and announces unread messages. The loading comes before
// the prediction, so that the stops are reckoned with what has just arrived.
QCoro::Task<> NavigationController::_navigationRefresh()
{
    // Ticks that overlap would ask every service again while the answers of the last tick are still
    // on their way, and could announce the same messages twice.
    if (m_refreshRunning)
        co_return;
    m_refreshRunning = true;
    const ClearWhenDone running{this, m_refreshRunning};
    const Alive alive(this);

    // A failing step does not end the tick: the steps after it (the energy, the shared position, the
    // announcement, the redraw) are what the driver relies on.
    if (globalData().obdActive) {
        // Held by its own pointer, so the manager outlasts the request even if it is replaced
        // meanwhile. The answer arrives separately in `onObdSoc()`.
        const std::shared_ptr<ObdBleManager> obd = globalData().obdBleManager;
        if (obd) {
            const QString step = u"requestSoc"_s;
            QCoro::Task<> request = obd->requestSoc(m_state.car->make);
            co_await tickStep(step, std::move(request));
            if (!alive)
                co_return;
        }
    }
    {
        const QString step = u"loadRouteChargingStationDetails"_s;
        QCoro::Task<> loading = stopStationDetailsLoaded(m_state.route->routePoints);
        co_await tickStep(step, std::move(loading));
    }
    if (!alive)
        co_return;
    if (m_state.chargingStationsShown) {
        const QString step = u"chargingStationMarkers"_s;
        QCoro::Task<> update = _chargingStationMarkersUpdate();
        co_await tickStep(step, std::move(update));
        if (!alive)
            co_return;
    }
    if (m_state.routeConfiguration->showSpeedCameraMarkerNavigation) {
        const QString step = u"speedCameraMarkers"_s;
        QCoro::Task<> update = _speedCameraMarkersUpdate();
        co_await tickStep(step, std::move(update));
        if (!alive)
            co_return;
    } else {
        // With the option off, cameras from earlier ticks vanish from the screen's own map.
        m_state.mapSpeedCameras.clear();
    }
    try {
        predictConsumption();
        // A success takes the step off the list, so that its next failure is reported in full
        // again.
        m_failingSteps.remove(u"consumption"_s);
    } catch (...) {
        reportFailureOnce(u"consumption"_s, std::current_exception());
    }
    if (m_state.positionSharing) {
        const LatLng here = toLatLng(globalData().currentPosition);
        for (const UserData &user : std::as_const(m_state.shareUsers))
            fireAndForget(sharePosition(here, true, user));
    }
    // Nothing is announced while a message is recorded or played or a command is awaited: the
    // sound would disturb these, and the new listening would cut in.
    if (globalData().hasUnreadNotifications && !m_state.recordingMessage && !m_state.playingMessage &&
        !isSpeechListening()) {
        m_state.unreadMessages = withoutUnplayable(_unreadMessages());
        // Empty also when each unread message is one that cannot be played; those alone raise no
        // sound.
        if (!m_state.unreadMessages.isEmpty()) {
            // A sound that cannot be played does not keep the messages from being announced.
            // The sound stops itself at the step's limit; the step's own limit is only the last resort.
            const QString step = u"messageReceivedSound"_s;
            QCoro::Task<> sound = playMessageReceivedSound(m_services.tickStepLimit);
            const std::optional<std::chrono::milliseconds> lastResort = 2 * m_services.tickStepLimit;
            co_await tickStep(step, std::move(sound), lastResort);
            if (!alive)
                co_return;
            // Listening starts after the sound has ended, so that it is not taken for speech. A
            // yes then plays the messages collected above.
            startSpeechListening();
        }
    }
    if (m_view.isShown())
        redraw();
}

// Awaits one step of the tick with a time limit and turns errors and delays into reports, so the
// caller can go on. True only if the step ended without an error in time. Since it also returns
// when the controller is gone, the caller has to test its own `Alive`.
QCoro::Task<bool> NavigationController::tickStep(QString step, QCoro::Task<> task,
                                                std::optional<std::chrono::milliseconds> longest)
{
    const Alive alive(this);
    const std::chrono::milliseconds limit = longest.value_or(m_services.tickStepLimit);
    std::optional<bool> ended;
    std::exception_ptr error;
    try {
        QCoro::Task<bool> completing = completion(std::move(task));
        ended = co_await withTimeout(std::move(completing), limit);
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive)
        co_return false;
    if (error) {
        reportFailureOnce(step, error);
        co_return false;
    }
    if (!ended) {
        // It may still end; the tick does not wait for it, so the next tick is not skipped for it.
        const QString key = step + u" (time limit)"_s;
        if (!m_failingSteps.contains(key)) {
            m_failingSteps.insert(key);
            appLogger()->warn("NavigationScreen - the refresh step {} did not end within {} ms; the refresh went on",
                              step, limit.count());
        }
        co_return false;
    }
    // Both keys go, so that a new error or a new delay after this success is reported again.
    m_failingSteps.remove(step);
    m_failingSteps.remove(step + u" (time limit)"_s);
    co_return true;
}

// The first failure of a step goes to the general error handling, repeats only to the debug log,
// until a success takes the step out of the set. Otherwise a lasting fault would be reported at
// each tick.
void NavigationController::reportFailureOnce(const QString &step, std::exception_ptr error)
{
    if (m_failingSteps.contains(step)) {
        appLogger()->debug("NavigationScreen - {} fails again: {}", step, errorText(error));
        return;
    }
    m_failingSteps.insert(step);
    onZoneError(error);
}

// Tells two cases apart: a platform without guidance switches the guidance markers off for good
// and is logged once, while any other error counts as a failure of this call.
void NavigationController::guidanceCallFailed(const QString &call, std::exception_ptr error)
{
    if (isGuidanceUnavailable(error)) {
        if (!std::exchange(m_guidanceMissing, true))
            appLogger()->info("NavigationScreen - {}: no guidance on this platform; the markers are drawn on the "
                              "screen's own map",
                              call);
        return;
    }
    // The callers remove exactly this key, `guidance ` and the name of the call, after a success.
    // A change of the wording here has to be made there too.
    reportFailureOnce(u"guidance "_s + call, error);
}

// An error of the call itself is reported and not thrown. A view that does not exist yet still
// throws, and in a tick `tickStep()` reports that.
QCoro::Task<> NavigationController::setGuidanceMarkers(QList<GuidanceMarker> markers)
{
    const Alive alive(this);
    const std::shared_ptr<GuidanceViewController> viewController = requireViewController();
    QCoro::Task<> setting = viewController->setMarkers(std::move(markers));
    const Outcome outcome = co_await failureOf(std::move(setting));
    const std::exception_ptr error = outcome.error;
    if (!alive)
        co_return;
    if (error)
        guidanceCallFailed(u"setMarkers"_s, error);
    else
        m_failingSteps.remove(u"guidance setMarkers"_s);
}

// Predicts the charge at the stops still ahead from the way already driven on the first leg; a
// route without points counts as 0 m. It can throw when the car lacks its constants, so both
// callers catch.
void NavigationController::predictConsumption()
{
    RouteData &route = *m_state.route;
    const double drivenM =
        route.routePoints.isEmpty() ? 0.0 : distanceAlongLeg(route.routePoints.first(), globalData().currentPosition);
    remainingConsumptionCalculation(*m_state.car, route, drivenM);
}

// Only voice and text messages are taken; other notifications, such as position shares, are never
// announced. The entries are shared with the global list, not copied.
QList<std::shared_ptr<NotificationData>> NavigationController::_unreadMessages()
{
    QList<std::shared_ptr<NotificationData>> unread;
    for (const std::shared_ptr<NotificationData> &notification : std::as_const(globalLists().notificationList)) {
        if (notification && !notification->read &&
            (notification->notificationClass == NotificationClass::audioMessage ||
             notification->notificationClass == NotificationClass::textMessage))
            unread.append(notification);
    }
    return unread;
}

// Fetches each image once and keeps it by its path. An empty result is kept too, so a path without
// an image is not asked for again.
QCoro::Task<QByteArray> NavigationController::markerImage(QString assetPath)
{
    const auto known = m_markerImages.constFind(assetPath);
    if (known != m_markerImages.cend())
        co_return QByteArray(*known);
    QByteArray bytes;
    if (m_services.markerImageBytes) {
        const Alive alive(this);
        bytes = co_await m_services.markerImageBytes(assetPath, kStationMarkerWidth);
        if (!alive)
            co_return bytes;
    }
    m_markerImages.insert(assetPath, bytes);
    co_return bytes;
}

// Serves two places: `m_state.mapStations` for the screen's own map and the markers of the
// guidance view. When an image cannot be registered, only the second is given up; the stations are
// loaded all the same.
QCoro::Task<> NavigationController::_chargingStationMarkersUpdate()
{
    const Alive alive(this);
    const std::shared_ptr<GuidanceService> guidance = m_guidance;
    QHash<PowerClass, QString> imageIds;
    bool toGuidance = !m_guidanceMissing;
    const std::array<PowerClass, 3> powerClasses{PowerClass::ac, PowerClass::dc, PowerClass::hpc};
    // The images are registered before the stations are asked for, as each marker below needs the
    // id for its power class.
    for (const PowerClass powerClass : powerClasses) {
        if (!toGuidance)
            break;
        const QString assetPath = chargingStationMarkerAsset(powerClass);
        const QByteArray png = co_await markerImage(assetPath);
        if (!alive)
            co_return;
        QCoro::Task<QString> registering = guidance->registerMarkerImage(png);
        const auto [id, outcome] = co_await valueOrFailure(std::move(registering));
        if (!alive)
            co_return;
        if (outcome.error) {
            guidanceCallFailed(u"registerMarkerImage"_s, outcome.error);
            toGuidance = false;
        } else {
            m_failingSteps.remove(u"guidance registerMarkerImage"_s);
            imageIds.insert(powerClass, id);
        }
    }
    const double halfSide = globalLists().globalParameters.distanceMarkerForChargingStations;
    const LatLngBounds bounds = boundsAroundPoint(toLatLng(globalData().currentPosition), halfSide);
    const QList<ChargingStation> stations =
        co_await m_services.stationsInBounds(bounds, *m_state.routeConfiguration);
    if (!alive)
        co_return;
    if (m_state.chargingStationsShown) // not switched off while the stations were asked for
        m_state.mapStations = stations;
    if (!toGuidance)
        co_return;
    QList<GuidanceMarker> markers;
    markers.reserve(stations.size());
    for (const ChargingStation &station : stations) {
        GuidanceMarker marker;
        marker.id = station.stationId;
        marker.position = toGeoPosition(station.position);
        // A station whose power is unknown gets a marker without an image of ours, as no class can
        // be derived from it.
        if (!std::isnan(station.maxPowerInKw))
            marker.imageId = imageIds.value(powerClassOf(station.maxPowerInKw));
        marker.title = station.operatorName + u" - "_s + station.stationId;
        marker.infoText = stationMarkerInfoText(station);
        markers.append(std::move(marker));
    }
    QCoro::Task<> setting = setGuidanceMarkers(std::move(markers));
    co_await std::move(setting);
}

QCoro::Task<> NavigationController::_speedCameraMarkersUpdate()
{
    const Alive alive(this);
    const std::shared_ptr<GuidanceService> guidance = m_guidance;
    // The same parameter as for the charging stations sets the area for the cameras.
    const double halfSide = globalLists().globalParameters.distanceMarkerForChargingStations;
    const LatLngBounds bounds = boundsAroundPoint(toLatLng(globalData().currentPosition), halfSide);
    co_await m_services.loadSpeedCameras(bounds);
    if (!alive)
        co_return;
    const QList<MarkerSpec> specs = speedCameraNavigationMarkers();
    // Set before the guidance is involved, so a failure below leaves the cameras on the screen's
    // own map.
    m_state.mapSpeedCameras = specs;
    if (m_guidanceMissing)
        co_return;
    // Every camera shows the same picture: it is registered once per update.
    QHash<QString, QString> imageIds;
    QList<GuidanceMarker> markers;
    markers.reserve(specs.size());
    for (qsizetype i = 0; i < specs.size(); ++i) {
        const MarkerSpec &spec = specs[i];
        GuidanceMarker marker;
        // The number is the place in this update's list: unique within it, but the same id can
        // mean another camera next time.
        marker.id = u"speedCamera-%1"_s.arg(i);
        marker.position = toGeoPosition(spec.position);
        if (const auto *image = std::get_if<MarkerImage>(&spec.content)) {
            auto known = imageIds.constFind(image->assetPath);
            if (known == imageIds.cend()) {
                const QString asset = image->assetPath;
                const QByteArray png = co_await markerImage(asset);
                if (!alive)
                    co_return;
                QCoro::Task<QString> registering = guidance->registerMarkerImage(png);
                const auto [id, outcome] = co_await valueOrFailure(std::move(registering));
                if (!alive)
                    co_return;
                if (outcome.error) {
                    guidanceCallFailed(u"registerMarkerImage"_s, outcome.error);
                    // Ends the whole update. The guidance view then keeps the markers it had,
                    // since `setGuidanceMarkers()` is not reached.
                    co_return;
                }
                m_failingSteps.remove(u"guidance registerMarkerImage"_s);
                // `insert()` returns the new entry, so both paths leave `known` pointing to a
                // valid id for the line below.
                known = imageIds.insert(asset, id);
            }
            marker.imageId = *known;
        }
        markers.append(std::move(marker));
    }
    QCoro::Task<> setting = setGuidanceMarkers(std::move(markers));
    co_await std::move(setting);
}

void NavigationController::startFollowingPosition()
{
    // The flag keeps start and stop paired: updates are started once, and a second call does not
    // connect the signal twice.
    if (!m_location || m_followingPosition)
        return;
    m_followingPosition = true;
    connect(m_location.data(), &LocationService::positionChanged, this, &NavigationController::onPositionFix);
    m_location->startUpdates();
}

void NavigationController::stopFollowingPosition()
{
    if (!m_followingPosition)
        return;
    m_followingPosition = false;
    // The service is held weakly and may have gone before the controller; then there is nothing to
    // disconnect.
    if (m_location) {
        disconnect(m_location.data(), &LocationService::positionChanged, this, &NavigationController::onPositionFix);
        m_location->stopUpdates();
    }
}

void NavigationController::onPositionFix(const PositionFix &fix)
{
    // A fix out of range is dropped, and the last good position stays in use.
    if (!isValidPosition(fix.position))
        return;
    globalData().currentPosition = fix.position;
    // Sent after the global position is set, so that listeners who read it there find the new one.
    Q_EMIT PositionFixes::instance().arrived(fix.position);
    redraw();
}

void NavigationController::onObdSoc(double socPercent)
{
    // A value that arrives after OBD has been switched off, or that is not finite, does not
    // overwrite the state of charge.
    if (!globalData().obdActive || !std::isfinite(socPercent))
        return;
    globalLists().currentCar->actualSOC = socPercent;
    redraw();
}

// -- the stored route ----------------------------------------------------------------------------------------

void NavigationController::storeRouteData()
{
    Preferences *preferences = globalData().preferences();
    if (!preferences)
        return;
    // A store that fails is only logged, because the callers are in the middle of starting the
    // guidance or moving on to the next stop and should finish that.
    try {
        preferences->setString(kRouteDataKey, QString::fromUtf8(toJsonText(m_state.route->toMap())));
    } catch (const std::exception &error) {
        appLogger()->error("NavigationScreen - routeData: {}", error.what());
    }
}

void NavigationController::forgetRouteData()
{
    if (Preferences *preferences = globalData().preferences())
        preferences->setString(kRouteDataKey, QString());
}

} // namespace velumo
