#pragma once

#include "model/global_parameter.h"
#include "navigation_session/navigation_state.h"
#include "navigation_session/navigation_view.h"
#include "platform/guidance.h"
#include "platform/location_service.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace velumo {

class OneShot;
struct PositionFix;

/** What a navigation screen works with besides the global state. */
struct NavigationServices {
    /** The turn-by-turn guidance; null: the platform's (`makePlatformGuidanceService`). */
    std::shared_ptr<GuidanceService> guidance;
    /** The position facility the screen follows while it is open; null: none. */
    LocationService *location = nullptr;
    /** The clock of every "now"; null: the system's local time. */
    std::function<QDateTime()> now;
};

/** The services of the run: the platform's guidance, `GlobalData::locationService`, the system clock. */
[[nodiscard]] NavigationServices defaultNavigationServices();

class NavigationController;

/** The changes of the screen's trip log in the backend, in the order they are started. */
enum class TriplogChange {
    storeTemporary,     ///< `storeTriplog` as temporary
    saveTemporary,      ///< `tripLogSaveAndChange` as temporary
    storeFinal,         ///< `storeTriplog` as final (enters the trip-log list)
    deleteIfTemporary,  ///< `triplogDelete` of the row while it is temporary
    deleteAllTemporary, ///< `deleteTempTriplogs` of the user
};

/** What the navigation screen calls of areas built elsewhere; an entry left empty does nothing. A hook
 *  that returns a task must call a member or free coroutine, never be a capturing lambda coroutine. */
struct NavigationHooks {
    /** A double tap on the guidance view: listen for a spoken command. */
    std::function<QCoro::Task<>(NavigationController &controller)> listenForCommand;
    /** The guidance view's voice-message event (the microphone button): start or stop recording. */
    std::function<QCoro::Task<>(NavigationController &controller)> toggleVoiceMessageRecording;
};

/** The hooks of the run. */
[[nodiscard]] NavigationHooks &navigationHooks();

/** The period of the navigation screen's refresh: `speedCameraAndTrafficReportTimerSeconds` cut to
 *  whole seconds, at least one second (a period of 0 would fire on every pass of the event loop). */
[[nodiscard]] std::chrono::seconds navigationRefreshPeriod(const GlobalParameter &parameters);

/** The navigation screen without its widgets: the screen's state, the guidance session and its
 *  lifecycle, the trip log kept while driving, the state-of-charge dialog's bookkeeping, the
 *  navigation-info events with the automatic consumption measurement, the own position while the
 *  screen is open and the state of charge read over OBD.
 *
 *  Lifecycle: the screen makes the controller, calls `_navigationInit` once, hands the guidance view's
 *  controller to `_onViewCreated` when the view reports it, runs `_guidanceStart`/`_guidanceStop`,
 *  `_askPointReached` and `_navigationEnd` from its controls, and `_navigationFinished` when it goes.
 *  A failing guidance call ends the action it is made in; the caller (a control, through
 *  `fireAndForget`) hands the error to the zone handler. `_initNavigationSession` logs its own.
 *
 *  Every action checks after each wait that the controller still exists, and asks the view whether
 *  the screen is still shown where the screen matters. Records are found again by id after a wait.
 *  Actions are not serialised: events, ticks and controls interleave at every wait. */
class NavigationController : public QObject {
    Q_OBJECT
public:
    NavigationController(NavigationServices services, NavigationView &view, QObject *parent = nullptr);
    ~NavigationController() override;

    [[nodiscard]] const NavigationState &state() const { return m_state; }
    /** The state for the view's own controls (their flags); call redraw() after a change. */
    [[nodiscard]] NavigationState &state() { return m_state; }
    [[nodiscard]] NavigationView &view() const { return m_view; }
    [[nodiscard]] GuidanceService &guidance() const { return *m_guidance; }
    /** The guidance view's controller; null until the view was created. */
    [[nodiscard]] const std::shared_ptr<GuidanceViewController> &viewController() const { return m_viewController; }
    [[nodiscard]] QDateTime now() const;

    /** Tells the view to draw the state again and emits stateChanged. */
    void redraw();
    /** Completes when every save or delete of the screen's trip log started so far is done (they run
     *  in the background, one after the other). */
    [[nodiscard]] QCoro::Task<> triplogChangesDone() const;

    // -- lifecycle ---------------------------------------------------------------------------------------------
    /** Once, when the screen is created: stops a running position share, takes the current route, car,
     *  trip log and route configuration, stamps the route (last driven now, the car's state of charge),
     *  starts the trip log, stores a copy of the route as a last route, and starts following the own
     *  position and the state of charge read over OBD. */
    void _navigationInit();
    /** The guidance view was created: starts the session, keeps the view's controller, then one
     *  further guidance call (which fails on this platform and ends here). */
    QCoro::Task<> _onViewCreated(std::shared_ptr<GuidanceViewController> viewController);
    /** Shows the terms unless accepted; once per screen loads the route's station details and starts
     *  the session with the spoken guidance as set. Any failure is logged ("NavigationScreen -
     *  _initNavigationSession: Unknown error during navigation init: …") and leaves the session off. */
    QCoro::Task<> _initNavigationSession();
    /** With a session: makes the first point the current position (recalculating the route when it was
     *  not already), hands every point from the second on to the guidance, counts the call, starts the
     *  navigation-info updates, stores the route under "routeData" and the trip log as temporary. */
    QCoro::Task<> _setDestinations();
    /** The route planning returned: with destinations handed over, they are handed over anew for the
     *  recalculated route; otherwise only the waypoints are emptied. */
    QCoro::Task<> _routeChanged();
    /** While the screen is shown, under the loading overlay (hidden on every path): calculates the
     *  route and its height profile, sets its markers and icons, makes a copy current and computes the
     *  energy of its legs. The screen keeps its own route object. */
    QCoro::Task<> _routeRecalculate();
    /** Hands over the destinations at the first start, starts the guidance, stores the route and the
     *  temporary trip log. */
    QCoro::Task<> _guidanceStart();
    QCoro::Task<> _guidanceStop();
    /** The back arrow and the spoken "close navigation": with points not reached asks whether the
     *  route data is deleted; with every point reached forgets the route and deletes the temporary trip
     *  log (after the final save of the reached destination is done); then the clean-up, then leaves.
     *  On this platform the clean-up fails at its last guidance call, so the screen stays open. */
    QCoro::Task<> _navigationEnd();
    /** Ends the guidance (not awaited), resets the controls, withdraws the own shared position, stores
     *  the car and cleans the guidance up. */
    QCoro::Task<> _navigationCleanup();
    /** The screen goes: when only the last point is left to reach (and the route data was not
     *  deleted), the trip is finished; a car whose mileage the finish changed is stored after it; the
     *  own position is no longer followed. Runs once. */
    void _navigationFinished();

    // -- trip log ----------------------------------------------------------------------------------------------
    /** Makes `currentTriplog` the screen's trip log; an inactive one becomes active with a start station,
     *  the car's mileage and figures, the driver, the route's colour and name. Stored as temporary. */
    void _triplogStart();
    /** Press and hold on the guidance view: asks whether the next point is reached; on yes marks the
     *  first point not visited (from the first on) reached, without waiting. Redraws. */
    QCoro::Task<> _askPointReached();
    /** Marks the point reached. A stop-over or charging stop gets a station, leaves the route, and the
     *  route is recalculated and stored under "routeData"; a destination finishes the trip. Then, for
     *  every point, asks whether the car is charged here and opens the state-of-charge dialog on yes. */
    QCoro::Task<> _markPointReached(int index, RoutePoint point);
    /** Opens the state-of-charge dialog over the screen's route; when it closes, the trip log's last
     *  station is left now with the car's state of charge (and a trip log already saved as final is
     *  saved again, so that this reaches the backend). */
    QCoro::Task<> showSocAtNextStopDialog();

    // -- navigation-info events ----------------------------------------------------------------------------------
    QCoro::Task<> _startNavInfoUpdates();
    void _stopNavInfoUpdates();
    /** One navigation-info event: the distance travelled, the own position from the view, the leave
     *  time of the last stop, a consumption measurement when one is due, the speed-camera flag. */
    QCoro::Task<> _onNavInfoEvent(GuidanceNavInfo event);
    /** The platform's current position, service checked first; fails with the facility's texts. */
    QCoro::Task<GeoPosition> _determinePosition();

    // -- stand-ins and hooks -----------------------------------------------------------------------------------
    /** A double tap on the guidance view: the hook of the spoken commands. */
    QCoro::Task<> _listenForCommand();
    /** The guidance view's voice-message event: the hook of the voice messages. */
    QCoro::Task<> toggleVoiceMessageRecording();
    /** A fix of the position facility while the screen is open: it becomes the current position. */
    void onPositionFix(const PositionFix &fix);
    /** A state of charge read over OBD: while the screen's OBD switch (`GlobalData::obdActive`) is on,
     *  it becomes the active car's `actualSOC`. */
    void onObdSoc(double socPercent);

Q_SIGNALS:
    void stateChanged();

private:
    /** Appends the destination station for `point`, closes the figures, sets the car's mileage, saves
     *  the trip log as final and starts a new current trip log. */
    void finishTrip(const RoutePoint &point);
    /** Starts a save or delete of the screen's trip log, not awaited; it runs after the ones started
     *  before it. */
    void changeTriplog(TriplogChange change);
    /** Saves the screen's trip log as temporary (`tripLogSaveAndChange`); never one that was saved as
     *  final. */
    void storeTemporaryTriplog();
    /** Stores the route's map form under "routeData" (nothing when it cannot be written). */
    void storeRouteData();
    void forgetRouteData();
    /** Appends a waypoint for every point from the second on. */
    void appendWaypoints();
    /** A first point at the current position (recalculated when it was not one), marked visited. */
    QCoro::Task<> makeFirstPointCurrentLocation();
    void startFollowingPosition();
    void stopFollowingPosition();

    NavigationServices m_services;
    std::shared_ptr<GuidanceService> m_guidance;
    NavigationView &m_view;
    QPointer<LocationService> m_location;
    QMetaObject::Connection m_obdConnection;
    NavigationState m_state;
    std::shared_ptr<GuidanceViewController> m_viewController;
    std::shared_ptr<GuidanceSubscription> m_navInfoSubscription;
    /** Fired when the last save or delete of the trip log started so far is done; null before one. */
    std::shared_ptr<OneShot> m_lastTriplogChange;
    bool m_tripFinished = false;     ///< the screen's trip log was saved as final
    bool m_carNeedsStore = false;    ///< a finish changed the car's mileage after it was last stored
    bool m_routeDataDeleted = false; ///< the driver had the route data deleted at the end
    bool m_finished = false;         ///< `_navigationFinished` ran
    bool m_followingPosition = false;
};

} // namespace velumo
