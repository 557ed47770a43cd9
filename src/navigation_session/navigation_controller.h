#pragma once

#include "model/charging_station.h"
#include "model/global_parameter.h"
#include "model/lat_lng_bounds.h"
#include "model/route_configuration.h"
#include "navigation_session/navigation_state.h"
#include "navigation_session/navigation_view.h"
#include "platform/guidance.h"
#include "platform/location_service.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace velumo {

class AudioPlayer;
class OneShot;
class SpeechCommandController;
struct PositionFix;

/** What a navigation screen works with besides the global state. */
struct NavigationServices {
    /** The turn-by-turn guidance; null: the platform's (`makePlatformGuidanceService`). */
    std::shared_ptr<GuidanceService> guidance;
    /** The position facility the screen follows while it is open; null: none. */
    LocationService *location = nullptr;
    /** The clock of every "now"; null: the system's local time. */
    std::function<QDateTime()> now;
    /** An asset image decoded at a width, as PNG bytes (the station marker images); null or empty
     *  bytes: the guidance's default marker image. Must call a free or member coroutine. */
    std::function<QCoro::Task<QByteArray>(QString assetPath, int width)> markerImageBytes;
    /** The charging stations of an area; null: GoingElectric's (`getChargingStationsWithLatLngBounds`). */
    std::function<QCoro::Task<QList<ChargingStation>>(LatLngBounds bounds, RouteConfiguration configuration)>
        stationsInBounds;
    /** Fills `speedCameraList` with the cameras of an area; null: the speed-camera service's. */
    std::function<QCoro::Task<>(LatLngBounds bounds)> loadSpeedCameras;
    /** How long a voice message may play beyond its length before the wait for its end gives up. */
    std::chrono::milliseconds playbackMargin{5000};
    /** The longest a step of the refresh tick is waited for (the state of charge over OBD, a service, the
     *  message-received sound); the tick goes on after it, so one stuck step stops no later tick. */
    std::chrono::milliseconds tickStepLimit{30000};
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

/** The text of a station marker on the guidance view: "⚡ 3/8 Max: 50.0 kW - <short address> " (the
 *  free charge points "?" while not known). */
[[nodiscard]] QString stationMarkerInfoText(const ChargingStation &station);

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
     *  starts the trip log, stores a copy of the route as a last route, predicts the energy to each
     *  stop, and starts following the own position and the state of charge read over OBD. */
    void _navigationInit();
    /** The guidance view was created: starts the session, keeps the view's controller, then one
     *  further guidance call (which fails on this platform and ends here). */
    QCoro::Task<> _onViewCreated(std::shared_ptr<GuidanceViewController> viewController);
    /** Shows the terms unless accepted; once per screen loads the route's station details and starts
     *  the session with the spoken guidance as set. Any failure is logged ("NavigationScreen -
     *  _initNavigationSession: Unknown error during navigation init: …") and leaves the session off.
     *  A platform without guidance is not an error: it is said once (a warning, later info), and the
     *  station details are loaded all the same, so the stop cards show the free charge points at once. */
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
     *  log (after the final save of the reached destination is done); then the clean-up, then leaves. */
    QCoro::Task<> _navigationEnd();
    /** Ends the guidance (not awaited), resets the controls, withdraws the own shared position, stores
     *  the car and cleans the guidance up. Where the platform has no guidance, ending and cleaning it up
     *  are skipped (no failure), so the end leaves the screen. */
    QCoro::Task<> _navigationCleanup();
    /** The screen goes: when only the last point is left to reach (and the route data was not
     *  deleted), the trip is finished; a screen that goes without its end withdraws the own shared
     *  position and stores the car as the clean-up does; a car whose mileage the finish changed is
     *  stored after it; the own position is no longer followed. Runs once. */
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

    // -- controls ------------------------------------------------------------------------------------------------
    /** Spoken guidance on or off: redraws, then tells the guidance. */
    QCoro::Task<> _toggleSpeechOutput();
    /** The instruction panel shown or hidden. */
    void _toggleInstructions();
    /** The station markers on or off: redraws, then tells the guidance view; the markers follow at the
     *  next refresh tick. */
    QCoro::Task<> _toggleChargingStations();
    /** The camera follows the own position or stops following it. */
    QCoro::Task<> _toggleFollowMyLocation();
    /** Asks for a trusted user. None: the own position is no longer shared (withdrawn from everybody
     *  it was shared with). A user: sharing is on, and a user who does not receive it yet gets the
     *  offer (never a second one). */
    QCoro::Task<> _togglePositionSharing();
    /** The car list; afterwards the trip log names the car that is active then. The screen's own car
     *  stays the one it was opened with. */
    QCoro::Task<> _changeCar();
    void _openLogViewer();
    /** A tap on a marker of the guidance view: asks whether the station becomes a stop-over. */
    QCoro::Task<> _onMarkerTapped(QString markerId);
    /** The route planning over the screen's route; its new route arrives through `_routeChanged`. */
    QCoro::Task<> _openRoutePlanning();
    /** With waypoints handed over: the guidance's route overview. */
    QCoro::Task<> _onTitleDoubleTap();
    // -- spoken commands and messages ------------------------------------------------------------------------
    /** A double tap on the guidance view: listen for a spoken command. */
    QCoro::Task<> _listenForCommand();
    /** Forgets the text heard so far and listens for a spoken command. */
    void startSpeechListening();
    /** The speech controller's text as it is heard. */
    void _onSpeechResult(const QString &text);
    /** The speech controller's status: a pause stops it; a stop runs the words heard as commands
     *  (not when the stop is the reset's own). */
    void _onSpeechStatus(SpeechStatus status);
    /** Stops a running recognition and forgets its words; with `clearMessage` also the playing message. */
    void _speechReset(bool clearMessage = true);
    /** Whether every word of the set is in one of the phrase's words. */
    [[nodiscard]] static bool _speechCommandMatch(const QStringList &words, const QString &text);
    /** Runs every command whose words the text holds, in a fixed order, then resets and redraws. A
     *  failing step (a playback that fails, a backend call) ends it there, with the speech state and
     *  the message panel reset; the message being played is not marked read. */
    QCoro::Task<> _speechCommandExecute(QString text);
    /** The message button's tap: "yes" over the messages unread now (plays them and marks them read). */
    QCoro::Task<> playUnreadMessages();
    /** The message button's long press: "last message" (plays the last message already heard). */
    QCoro::Task<> playLastMessage();
    /** A tap on the title: the help of the spoken commands. */
    QCoro::Task<> _showSpeechCommandHelp();
    /** The speech controller (made by `_navigationInit`; null before). */
    [[nodiscard]] SpeechCommandController *speechController() const { return m_speech; }
    /** The player of the voice messages. */
    [[nodiscard]] AudioPlayer *audioPlayer() const { return m_audioPlayer.get(); }
    /** The microphone button: starts a voice message, or stops and sends it. */
    QCoro::Task<> toggleVoiceMessageRecording();

    // -- the refresh tick --------------------------------------------------------------------------------------
    /** Starts the refresh timer once (later calls do nothing); its period is
     *  `navigationRefreshPeriod`. The screen calls it when it is first built. */
    void startRefreshTimer();
    /** Stops the refresh timer for good (the screen goes). */
    void cancelRefreshTimer();
    [[nodiscard]] bool isRefreshTimerActive() const;
    /** One tick: the state of charge over OBD, the route's station details, the station and speed-camera
     *  markers, the predicted consumption (`predictConsumption`), the shared position, the announcement
     *  of unread messages and a redraw. A tick that comes while the one before still waits is skipped.
     *  A failing step does not end the tick (see `tickStep`). */
    QCoro::Task<> _navigationRefresh();
    /** The station markers of the square around the own position. */
    QCoro::Task<> _chargingStationMarkersUpdate();
    /** The speed cameras of the square around the own position, as markers. */
    QCoro::Task<> _speedCameraMarkersUpdate();
    /** The unread text and voice messages of `notificationList`, in list order. */
    [[nodiscard]] static QList<std::shared_ptr<NotificationData>> _unreadMessages();
    /** A fix of the position facility while the screen is open: it becomes the current position. */
    void onPositionFix(const PositionFix &fix);
    /** A state of charge read over OBD: while the screen's OBD switch (`GlobalData::obdActive`) is on,
     *  it becomes the active car's `actualSOC`. */
    void onObdSoc(double socPercent);

    /** How the own position stops being shared. */
    enum class SharingStop {
        everything,     ///< every share and every sent offer of the user (`stopPositionSharing`)
        usersAndOffers, ///< each given user's share switched off, then the sent offers dropped
    };

Q_SIGNALS:
    void stateChanged();

private:
    /** Starts a stop of the position sharing, not awaited; it runs after the stops started before it,
     *  and sharing switched on later waits for it. */
    void stopSharing(SharingStop stop, QList<UserData> users = {});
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
    [[nodiscard]] bool isSpeechListening() const;
    /** The view's controller, or an error when the guidance view was not created yet. */
    [[nodiscard]] std::shared_ptr<GuidanceViewController> requireViewController() const;
    /** Plays one message: a voice message from its recording, a text message through the view.
     *  Answers false for a voice message that can never be played (its content is no recording),
     *  which is skipped and told once; throws when the playback fails. */
    QCoro::Task<bool> playMessage(std::shared_ptr<NotificationData> message, bool withSender);
    /** The commands of `_speechCommandExecute`, which resets the state when one fails. */
    QCoro::Task<> runSpeechCommands(QString text);
    /** `messages` without those found unplayable on this screen. */
    [[nodiscard]] QList<std::shared_ptr<NotificationData>>
    withoutUnplayable(QList<std::shared_ptr<NotificationData>> messages) const;
    /** The energy still to drive to each stop: the leg being driven from the own position on, the legs
     *  after it whole, with or without elevation as set (`remainingConsumptionCalculation`). */
    void predictConsumption();
    /** The PNG bytes of a marker asset, read once per screen. */
    QCoro::Task<QByteArray> markerImage(QString assetPath);
    /** Loads the station details of the route's charging stops and redraws the screen with them. */
    QCoro::Task<> loadStopStations();
    /** Runs one step of the refresh tick; answers whether it succeeded. A failing step does not end the
     *  tick: its error goes to the zone handler when the step starts failing, not again at every tick
     *  while it keeps failing (after a success a new failure is reported anew). It is waited for at
     *  most `longest` (`NavigationServices::tickStepLimit` when not given); a step that takes longer
     *  is said once as a warning and left to run on. */
    QCoro::Task<bool> tickStep(QString step, QCoro::Task<> task,
                               std::optional<std::chrono::milliseconds> longest = std::nullopt);
    /** Reports `error` of `step` once while the step keeps failing (see tickStep). */
    void reportFailureOnce(const QString &step, std::exception_ptr error);
    /** A guidance call of the refresh tick failed. Where the platform has no guidance this was said at
     *  the opening: from now on the markers are the screen's own map's, and the guidance is not asked
     *  again. Any other failure is reported once. */
    void guidanceCallFailed(const QString &call, std::exception_ptr error);
    /** Hands `markers` to the guidance's map and reports the call's failure once (see above). */
    QCoro::Task<> setGuidanceMarkers(QList<GuidanceMarker> markers);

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
    /** Fired when the last stop of the position sharing started so far is done; null before one. */
    std::shared_ptr<OneShot> m_lastSharingStop;
    bool m_tripFinished = false;     ///< the screen's trip log was saved as final
    bool m_carNeedsStore = false;    ///< a finish changed the car's mileage after it was last stored
    bool m_routeDataDeleted = false; ///< the driver had the route data deleted at the end
    bool m_finished = false;         ///< `_navigationFinished` ran
    bool m_cleanedUp = false;        ///< `_navigationCleanup` ran (or the disposal did its steps)
    QString m_userId;                ///< the signed-in user when the screen opened
    bool m_followingPosition = false;
    QTimer *m_refreshTimer = nullptr;
    bool m_refreshRunning = false; ///< a tick has started and not ended
    QHash<QString, QByteArray> m_markerImages;
    /** The platform has no guidance (found at the session's start or at a call): the tick's markers go
     *  to the screen's own map only. */
    bool m_guidanceMissing = false;
    QSet<QString> m_failingSteps; ///< the tick's steps whose failure was reported and has not ended
    SpeechCommandController *m_speech = nullptr;
    std::unique_ptr<AudioPlayer> m_audioPlayer;
    bool m_resettingSpeech = false; ///< the reset is stopping the recognition
    QSet<QString> m_unplayableMessages; ///< ids of voice messages whose content is no recording
};

} // namespace velumo
