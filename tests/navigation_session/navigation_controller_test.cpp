#include "navigation_session/navigation_controller.h"

#include "backend/api_keys.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "model/map_form.h"
#include "backend/notification_operations.h"
#include "obd/obd_ble_manager.h"
#include "platform/audio.h"
#include "platform/fake_guidance.h"
#include "social/voice_messages.h"
#include "speech/scripted_speech.h"
#include "speech/speech_command_controller.h"
#include "platform/location_service.h"
#include "platform/unawaited_tasks.h"
#include "routing/route_utilities.h"
#include "routing/routing_calculations_backend_google.h"
#include "poi/poi_clients.h"
#include "poi/route_charging_station_details.h"
#include "poi/speed_camera_poi_backend.h"
#include "standin/backend_standin.h"
#include "standin/enbw_standin.h"
#include "standin/goingelectric_standin.h"
#include "standin/google_standin.h"
#include "standin/http_server.h"
#include "standin/speedcamera_standin.h"

#include "backend/routing_session.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "support/fake_ble.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QtTest>

#include <cmath>
#include <numbers>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

// Prefix of the report that withoutGuidanceTheSessionFailsAndTheEndStillLeaves counts; it demands
// none of these in the log after the whole life of a screen without guidance.
const QString kZoneError = u"Exception Zone Error: instance has not been set for the platform."_s;

// Three points far enough apart that one cannot pass for another in a comparison. None equals the
// 48.15, 11.6 that init() hands to resetGlobals, so a test can tell a route that still begins at
// kStart from one whose first point was replaced by the current position.
const LatLng kStart{48.13743, 11.57549};
const LatLng kStop{48.0, 11.4};
const LatLng kDestination{47.42, 10.98};

/** Degrees of latitude for a distance along a meridian, on the sphere the route utilities use. */
double latitudeDegreesFor(double metres)
{
    // One degree comes to 6371000 * pi / 180, about 111194.93 m, so 1000.1 m gives about 0.0089941
    // degrees. The radius has to match the one the controller's distances are computed with,
    // because the rows lie as close as 0.1 m to a limit and another radius would move them across
    // it.
    return metres / (6371000.0 * std::numbers::pi / 180.0);
}

GeoPosition northOf(const LatLng &from, double metres)
{
    // Keeps the longitude, so the way from `from` is an arc of a meridian and its length is
    // exactly the metres asked for. A step east or west would need a correction for the latitude.
    return {from.latitude + latitudeDegreesFor(metres), from.longitude};
}

/** A route of found points: the first of `firstType`, stop-overs, a destination. */
std::shared_ptr<RouteData> routeThrough(const QList<LatLng> &positions,
                                        RoutePointType firstType = RoutePointType::start)
{
    // The caller's positions become the points in the same order, marked as filled. An empty list
    // gives a route without points, and a single position gives one point of `firstType` and no
    // destination, so callers pass at least two.
    auto route = std::make_shared<RouteData>();
    route->modelState = ModelState::filled;
    route->routeName = u"Ride to the lake"_s;
    // Drops whatever points a new RouteData may bring along, so that the indexes in the tests
    // match the indexes in `positions`.
    route->routePoints.clear();
    for (qsizetype i = 0; i < positions.size(); ++i) {
        RoutePoint point;
        point.modelState = ModelState::filled;
        // Name and address carry the index, which lets a test recognise a point after it has moved
        // in the list or been copied into a trip log: "Point 1" with "Street 1" is the second
        // position given.
        point.routePointName = u"Point %1"_s.arg(i);
        point.routePointFormattedAddress = u"Street %1"_s.arg(i);
        point.routePointCoordinates = positions[i];
        // The first index is tested before the last one, so the first point takes `firstType` even
        // when it is also the last. For three positions the types are `firstType`, stopover,
        // destination.
        point.routePointType = i == 0                      ? firstType
                               : i == positions.size() - 1 ? RoutePointType::destination
                                                           : RoutePointType::stopover;
        route->routePoints.append(point);
    }
    return route;
}

/** A marker image that names its asset, so that a test sees which image a marker got. */
QCoro::Task<QByteArray> assetNameAsImage(QString assetPath, int)
{
    // The path is taken by value, so it lives in the coroutine's own frame and not in the
    // caller's. The second argument is ignored: the bytes depend on the path alone, and
    // refreshTickSetsTheLayersItShows compares them with the expected asset path.
    co_return assetPath.toUtf8();
}

/** A GoingElectric station of two charge points of `kw` at `at`. */
standin::StandinStation stationOf(qint64 id, const LatLng &at, double kw)
{
    // The id is written into name, street and network, so an expected marker text can be traced to
    // its station: id 2 yields the title "Netz 2 - 2" and the address "Ladeweg 2, Augsburg".
    standin::StandinStation station;
    station.goingElectricId = id;
    station.latitude = at.latitude;
    station.longitude = at.longitude;
    station.name = u"Station %1"_s.arg(id);
    station.street = u"Ladeweg %1"_s.arg(id);
    station.city = u"Augsburg"_s;
    station.network = u"Netz %1"_s.arg(id);
    // One entry that stands for two equal points, which is why the tests expect a total of 2 for
    // each such station, as in the marker text "?/2".
    station.chargePoints = {standin::StandinChargePoint{2, kw, u"CCS"_s}};
    return station;
}

/** The stations of a service that answers only when `answer` fires. */
QCoro::Task<QList<ChargingStation>> stationsAfter(std::shared_ptr<OneShot> answer)
{
    // The shared pointer is a by-value parameter, so the coroutine frame keeps the OneShot alive
    // for as long as it is suspended here, even when the caller has dropped its own reference.
    co_await answer->wait();
    co_return QList<ChargingStation>();
}

/** One station at the start, or the failure of a service that cannot be reached. */
QCoro::Task<QList<ChargingStation>> stationsOrFailure(bool fail)
{
    // Thrown inside a coroutine, the exception is held in the task and comes out where the task is
    // awaited, not at the call. That is how a real service's failure reaches the controller. Its
    // text reappears in the report the failing-step test looks for.
    if (fail)
        throw std::runtime_error("no stations today");
    // Exactly one station, so the failing-step test can take a marker count of 1 as proof that the
    // step worked again.
    ChargingStation station = ChargingStation::init();
    station.stationId = u"9"_s;
    station.position = kStart;
    station.maxPowerInKw = 50.0;
    co_return QList<ChargingStation>{station};
}

/** GoingElectric and EnBW stand-ins serving `stations` and a speed-camera stand-in, the application's
 *  services for as long as this lives. */
struct ServedStations {
    standin::GoingElectricStandin goingElectric;
    standin::EnbwStandin enbw;
    standin::SpeedCameraStandin speedCameras;

    // Both charging services get the same station list, so a station that carries an EnBW id can
    // be found through either of them. The empty string lists are passed on as they are.
    explicit ServedStations(const QList<standin::StandinStation> &stations)
        : goingElectric(QStringList(), stations), enbw(QStringList(), stations)
    {
        // The order matters: the servers are started, their URLs are put into the environment, and
        // the clients are reset last. A client made between the reset and the variables could
        // still have picked up the previous address.
        goingElectric.start();
        enbw.start();
        speedCameras.start();
        qputenv("VELUMO_GOINGELECTRIC_URL", goingElectric.url().toString().toUtf8());
        qputenv("VELUMO_ENBW_URL", enbw.url().toString().toUtf8());
        qputenv("VELUMO_SPEEDCAMERA_URL", speedCameras.url().toString().toUtf8());
        resetPoiClientsForTests();
    }
    ~ServedStations()
    {
        // A destructor's body runs before the members are destroyed, so the variables are removed
        // and the clients are reset while the three servers still exist.
        qunsetenv("VELUMO_GOINGELECTRIC_URL");
        qunsetenv("VELUMO_ENBW_URL");
        qunsetenv("VELUMO_SPEEDCAMERA_URL");
        resetPoiClientsForTests();
    }
    // A copy would take the variables away in its destructor while the original still relies on
    // them.
    ServedStations(const ServedStations &) = delete;
    ServedStations &operator=(const ServedStations &) = delete;
};

/** The navigation screen as the controller sees it: answers as scripted, records what it was asked. */
class FakeNavigationView final : public NavigationView {
public:
    // Starts as shown and turns false in leave(), so the controller sees a screen that has gone
    // once it has asked for that.
    bool shown = true;
    QList<bool> yesNoAnswers;                      ///< taken in order; none left: no
    QList<std::optional<bool>> yesNoCloseAnswers;  ///< taken in order; none left: closed
    QStringList asked;                             ///< the titles of the questions
    std::function<void()> whileSocDialogIsOpen;    ///< what the driver does in the dialog
    // The counters run for the whole life of the view, which is one test row. Tests that care
    // about a single step remember the value before it and compare afterwards.
    int socDialogs = 0;
    int redraws = 0;
    std::function<void()> whileRedrawing; ///< what the screen reads when it draws itself anew
    bool overlay = false;
    int overlaysShown = 0;
    int leaves = 0;

    bool isShown() const override { return shown; }
    void redraw() override
    {
        ++redraws;
        // Calling an empty std::function throws, so the hook runs only when a test has set one.
        // The count goes up first, so a hook that reads `redraws` sees the current redraw
        // included.
        if (whileRedrawing)
            whileRedrawing();
    }
    void showOverlay() override
    {
        // The flag tells whether the overlay is up now, the count whether it ever was. A test
        // needs both to show that it went up once and came down again.
        overlay = true;
        ++overlaysShown;
    }
    void hideOverlay() override { overlay = false; }
    QCoro::Task<bool> askYesNo(QString title, QString, QString, QString) override
    {
        // Records the title before the answer is taken, so a question is logged even when no
        // answer is left. Each answer is used once: with {true, false} the first question gets
        // yes, the second no, and a third would get no by default.
        asked.append(title);
        co_return yesNoAnswers.isEmpty() ? false : yesNoAnswers.takeFirst();
    }
    QCoro::Task<std::optional<bool>> askYesNoClose(QString title, QString, QString, QString) override
    {
        asked.append(title);
        // An entry in the list may itself be an empty optional, which also means the dialog was
        // closed. That lets a data row script "closed" in the same way as yes or no, instead of
        // relying on the list being empty.
        co_return yesNoCloseAnswers.isEmpty() ? std::nullopt : yesNoCloseAnswers.takeFirst();
    }
    QCoro::Task<> showSocAtNextStopDialog(std::shared_ptr<RouteData>) override
    {
        ++socDialogs;
        // The hook runs before the coroutine returns, so whatever it changes is in place when the
        // controller goes on after the dialog. The destination test uses this to raise the state
        // of charge from 62 to 72 between reaching and leaving.
        if (whileSocDialogIsOpen)
            whileSocDialogIsOpen();
        co_return;
    }
    void leave() override
    {
        // Counts each call, so a test can demand that a navigation's end leaves the screen exactly
        // once.
        ++leaves;
        shown = false;
    }

    std::optional<UserData> pickedUser;       ///< what the trusted-user picker answers
    std::function<void()> whileCarListIsOpen; ///< what the driver does in the car list
    int carLists = 0;
    int logViewers = 0;
    int plannings = 0;
    bool planningHandsBackARoute = false;

    QStringList presentedTexts;                   ///< the text messages presented, in order
    std::function<void()> whilePresentingText;    ///< what happens while a text message is presented
    QCoro::Task<> presentTextMessage(NotificationData message) override
    {
        // The text is listed before the hook runs, so the hook can look at the controller and the
        // backend in the middle of the presentation, when earlier messages should already be dealt
        // with.
        presentedTexts.append(message.messageText);
        if (whilePresentingText)
            whilePresentingText();
        co_return;
    }

    // Answers with a copy and keeps `pickedUser`, so picking again yields the same user until a
    // test changes or resets it. Unset means nobody was picked.
    QCoro::Task<std::optional<UserData>> pickShareUser() override { co_return std::optional<UserData>(pickedUser); }
    QCoro::Task<> openCarList() override
    {
        ++carLists;
        if (whileCarListIsOpen)
            whileCarListIsOpen();
        co_return;
    }
    void openLogViewer() override { ++logViewers; }
    QCoro::Task<> openRoutePlanning(std::shared_ptr<RouteData>, std::function<void()> routeChanged) override
    {
        ++plannings;
        // Calls `routeChanged` while the planning is still open, before the controller resumes,
        // and only on request. Without the flag the planning ends as if the driver had changed
        // nothing.
        if (planningHandsBackARoute)
            routeChanged();
        co_return;
    }
};

} // namespace

/** The navigation controller against a scripted guidance and screen, the backend stand-in and the
 *  Google stand-ins: the trip log kept while driving, the reached stops with their recalculation, the
 *  end of a navigation, the navigation-info events with the measurements, the state of charge read
 *  over OBD, and the failures where the platform has no guidance. */
class NavigationControllerTest : public QObject {
    Q_OBJECT
private:
    // Members are destroyed in reverse order of declaration, so the controller goes before the
    // view, the location service and the session it works with. Keep `m_controller` below them
    // when adding fields.
    std::unique_ptr<Test::RoutingSession> m_session;
    std::shared_ptr<FakeGuidanceService> m_guidance;
    std::unique_ptr<FakeLocationService> m_location;
    std::unique_ptr<FakeNavigationView> m_view;
    std::unique_ptr<NavigationController> m_controller;
    // Not owned: the object belongs to the audio facility set in initTestCase(), and this pointer
    // lets the tests look at the players made there.
    FakeAudioDevices *m_audio = nullptr;
    // The controllers' clock. Their `now` function reads this field through the fixture on each
    // call, so changing it moves a running controller's time at once, without any waiting.
    QDateTime m_now;

    // The cast is valid because initTestCase() installs a ScriptedSpeechFacility and no test
    // replaces it.
    ScriptedSpeechFacility &speech() { return static_cast<ScriptedSpeechFacility &>(speechFacility()); }

    /** A message to the signed-in user from the user itself, named "Berta" (the backend takes the
     *  sender's name from the sender's row), stored in the backend. */
    std::shared_ptr<NotificationData> storeMessage(const QString &id, NotificationClass notificationClass,
                                                   const QString &content, bool read)
    {
        // Sender and receiver are the same signed-in user, so no second account is needed. The ids
        // are fixed texts chosen by the caller and differ between the tests, which delete the
        // user's notifications when they are done.
        auto message = std::make_shared<NotificationData>();
        message->id = id;
        message->userId = m_session->user.userId;
        message->sharedUserId = m_session->user.userId;
        message->sharedUserName = u"Berta"_s;
        message->notificationClass = notificationClass;
        message->messageTitle = u"Message"_s;
        // A voice message carries its bytes as base64 in `messageAudio`, any other class carries
        // plain text in `messageText`. Callers pass the raw content, so the bytes the player
        // receives can be compared with what was passed here.
        if (notificationClass == NotificationClass::audioMessage)
            message->messageAudio = QString::fromLatin1(content.toUtf8().toBase64());
        else
            message->messageText = content;
        message->read = read;
        message->notificationDateTime = m_now;
        // Inserts the user's row or renames the one that is there, so the helper may be called any
        // number of times. It has to come before the save, since the sender's name is taken from
        // this row.
        fixture().sqlExec(u"INSERT INTO public.\"userData\" (id, name) VALUES ($1, 'Berta') "
                          "ON CONFLICT (id) DO UPDATE SET name = 'Berta'"_s,
                          {m_session->user.userId});
        // Waits for the save, so that a reloadNotifications() straight after finds the message.
        Test::await(databaseBackend().notificationSave(*message));
        return message;
    }

    bool storedAsRead(const QString &id)
    {
        // Needs exactly one row. A message missing from the table therefore reads as false, just
        // like an unread one.
        const auto rows = fixture().sqlRows(u"SELECT read FROM public.notifications WHERE id = $1"_s, {id});
        return rows.size() == 1 && rows.at(0).at("read").get<bool>();
    }

    Test::BackendFixture &fixture() { return m_session->fixture(); }

    NavigationController &open(const std::shared_ptr<RouteData> &route,
                               std::shared_ptr<GuidanceService> guidance = nullptr)
    {
        // Comes before the controller is made and initialised, because the controller takes its
        // route from the global lists: afterwards its state and `currentRoute` share one object. A
        // test that changes the route later has to do it through the controller's state or the
        // global list, not through the route passed in.
        routeSetAsCurrent(*route);
        NavigationServices services;
        // A null guidance means the fixture's fake. Tests for a platform without guidance pass
        // their own service and must then also use that service's view controller in
        // _onViewCreated().
        services.guidance = guidance ? std::move(guidance) : m_guidance;
        services.location = m_location.get();
        services.now = [this] { return m_now; };
        // The new controller is built before the assignment destroys the old one. A test that
        // opens the screen a second time therefore resets `m_controller` first, or two controllers
        // would exist for a moment.
        m_controller = std::make_unique<NavigationController>(std::move(services), *m_view);
        m_controller->_navigationInit();
        return *m_controller;
    }

    /** Opens the screen with the fake guidance and starts it: session, destinations, events. */
    NavigationController &openAndStartGuidance(const std::shared_ptr<RouteData> &route)
    {
        // The view has to exist before the guidance is started, so both steps are awaited in this
        // order. It works with the fixture's fake alone, as it takes the view controller from
        // `m_guidance`.
        NavigationController &controller = open(route);
        Test::await(controller._onViewCreated(m_guidance->viewController()));
        Test::await(controller._guidanceStart());
        return controller;
    }

    nlohmann::json triplogRows(const QString &id)
    {
        // Returns an array that is empty when there is no such trip log. Callers check the size
        // before they take element 0, since the save may still be on its way.
        return fixture().sqlRows(u"SELECT * FROM public.triplogs WHERE id = $1"_s, {id});
    }

    nlohmann::json stationRows(const QString &id)
    {
        // Sorted by `index`, so element 1 is the second station of the trip whatever order the
        // rows were written in.
        return fixture().sqlRows(u"SELECT * FROM public.\"triplogsStations\" WHERE id = $1 ORDER BY index"_s, {id});
    }

    nlohmann::json measurements(const QString &carId)
    {
        // The names are quoted because PostgreSQL folds unquoted ones to lower case and would not
        // find names with capitals.
        return fixture().sqlRows(u"SELECT * FROM public.\"carConsumptionMeasurement\" WHERE \"carId\" = $1"_s,
                                 {carId});
    }

    /** Deletes of `table` the backend stand-in has answered since its log was last cleared. */
    int answeredDeletes(const QString &table)
    {
        // A status of 0 marks a request without an answer yet, which is not counted. The slash in
        // front of the table name keeps a longer name with the same ending from matching. The
        // comparison adds 0 or 1.
        int count = 0;
        for (const standin::LoggedRequest &request : fixture().requestLog())
            count += request.method == "DELETE" && request.status != 0 && request.path.endsWith(u"/"_s + table);
        return count;
    }

    std::optional<double> storedSoc(const QString &carId)
    {
        // No single row and a null value both give an empty optional. A polled comparison with an
        // expected number therefore goes on waiting in either case instead of failing on a missing
        // field.
        const auto rows = fixture().sqlRows(u"SELECT \"actualSOC\" FROM public.\"carData\" WHERE id = $1"_s, {carId});
        if (rows.size() != 1 || rows.at(0).at("actualSOC").is_null())
            return std::nullopt;
        return rows.at(0).at("actualSOC").get<double>();
    }

    std::optional<double> storedMileage(const QString &carId)
    {
        const auto rows = fixture().sqlRows(u"SELECT mileage FROM public.\"carData\" WHERE id = $1"_s, {carId});
        if (rows.size() != 1 || rows.at(0).at("mileage").is_null())
            return std::nullopt;
        return rows.at(0).at("mileage").get<double>();
    }

    int googleRequests(const char *path) const
    {
        // Counts from the last clearing of the log, which init() does for each test row, so an
        // expected number covers one row's own requests.
        int count = 0;
        for (const auto &request : m_session->google->server().requestLog())
            count += request.path == QString::fromLatin1(path) ? 1 : 0;
        return count;
    }

    QString routeData() const
    {
        // An absent key gets a text of its own, so it cannot be mistaken for a stored value in a
        // comparison.
        return globalData().preferences()->getString(u"routeData"_s).value_or(u"(missing)"_s);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Qt Test runs this once before the first test, and init() and cleanup() around each data
        // row. The environment is prepared first, and the audio and speech fakes are in place
        // before any controller exists, since a controller gets its player from them.
        Test::initTestEnvironment();
        auto audio = std::make_unique<FakeAudioDevices>();
        // The raw pointer is taken before the move. Moving a unique_ptr hands over the same
        // object, so the pointer stays good afterwards.
        m_audio = audio.get();
        setAudioDevices(std::move(audio));
        setSpeechFacility(std::make_unique<ScriptedSpeechFacility>());
        m_session = std::make_unique<Test::RoutingSession>(u"navigation"_s);
    }

    void cleanupTestCase()
    {
        // A controller left over from a test still uses the session's servers, so it goes first.
        m_controller.reset();
        m_session.reset();
    }

    void init()
    {
        // Comes first: the reset would wipe the car and the lists filled below.
        m_session->resetGlobals({48.15, 11.6});

        auto car = std::make_shared<CarData>();
        car->modelState = ModelState::filled;
        car->userId = m_session->user.userId;
        car->name = u"Blue"_s;
        car->description = u"Model B"_s;
        car->plateNumber = u"M-EV 1"_s;
        car->make = u"BMW"_s;
        // The mileage of 1000 km and the charge of 80 % are the starting values behind the tests'
        // sums: 12500 m driven make 1012.5 km, and reaching the destination with 62 % makes a
        // consumption of 18.
        car->mileage = 1000.0;
        car->batteryNettoSizekWh = 60.0;
        car->actualSOC = 80.0;
        // The key "0" is also the car configuration that measuresAlongAMeridian expects in the
        // stored measurement.
        car->consumptionConstants.insert(u"0"_s, QList<double>{0.0004, 0.02, 11.0, 1.0});
        globalLists().carList = {car};
        globalLists().currentCar = car;
        Test::await(databaseBackend().carSaveAndChange(*car)); // its measurements need it stored

        // A fixed time, so expected time stamps can be compared exactly. Tests move it on with
        // addSecs().
        m_now = QDateTime(QDate(2024, 5, 1), QTime(9, 0));
        m_guidance = std::make_shared<FakeGuidanceService>();
        m_location = std::make_unique<FakeLocationService>();
        m_view = std::make_unique<FakeNavigationView>();
        // Clears what the preparation may have asked for, so that the request counts of a test
        // start at zero.
        m_session->google->server().clearRequestLog();
    }

    void cleanup()
    {
        // A save still running would land in the next test's lists.
        if (m_controller)
            Test::await(m_controller->triplogChangesDone());
        // The controller goes before the view and the location service, which it refers to without
        // owning them. The other way round it could still reach for objects that are gone.
        m_controller.reset();
        m_view.reset();
        m_location.reset();
        // What the screen started without waiting (the last route's save, the stop of the sharing)
        // ends before the next test, or before the program ends with it suspended.
        QTRY_COMPARE_WITH_TIMEOUT(unawaitedTasksRunning(), 0, 20000);
    }

    // -- the trip log at the start -------------------------------------------------------------------------------

    void startSavesATemporaryTripLog_data()
    {
        // The second row covers both fallbacks at once. Its route name is blank, so the trip log
        // is named after the last point, "Point 2", and its first point is the current position,
        // so the start station takes that name instead of "Point 0".
        QTest::addColumn<RoutePointType>("firstType");
        QTest::addColumn<QString>("routeName");
        QTest::addColumn<QString>("startName");
        QTest::addColumn<QString>("triplogName");
        QTest::newRow("from-a-start-point") << RoutePointType::start << u"Ride to the lake"_s << u"Point 0"_s
                                            << u"Ride to the lake"_s;
        QTest::newRow("from-the-current-position-unnamed") << RoutePointType::currentLocation << u"  "_s
                                                           << u"Current position"_s << u"Point 2"_s;
    }
    // Covers the opening alone: no view is created and no guidance is started, so the trip log and
    // its start station have to come from _navigationInit().
    void startSavesATemporaryTripLog()
    {
        QFETCH(RoutePointType, firstType);
        QFETCH(QString, routeName);
        QFETCH(QString, startName);
        QFETCH(QString, triplogName);
        auto route = routeThrough({kStart, kStop, kDestination}, firstType);
        route->routeName = routeName;
        NavigationController &controller = open(route);

        // Held as a shared pointer, because the comparisons ask for the same object in the
        // controller and in the global list, not for an equal copy. The same pointer later shows
        // that a second opening continues this trip.
        const std::shared_ptr<Triplog> triplog = globalLists().currentTriplog;
        QCOMPARE(controller.state().triplog, triplog);
        QCOMPARE(controller.state().route, globalLists().currentRoute);
        QCOMPARE(triplog->triplogState, TriplogState::active);
        QCOMPARE(triplog->name, triplogName);
        QCOMPARE(triplog->startKmMileage, 1000.0);
        QCOMPARE(triplog->carName, u"Blue"_s);
        QCOMPARE(triplog->carPlateNumber, u"M-EV 1"_s);
        QCOMPARE(triplog->driverUserId, m_session->user.userId);
        QCOMPARE(triplog->triplogStations.size(), 1);
        const TriplogStation &start = triplog->triplogStations.first();
        // The station is a start in both rows, also when the route begins with the current
        // position.
        QCOMPARE(start.triplogStationType, RoutePointType::start);
        QCOMPARE(start.name, startName);
        QCOMPARE(start.address, u"Street 0"_s);
        QCOMPARE(start.socReached, 80.0);
        QCOMPARE(start.distanceToTriplogStation, 0.0);
        QCOMPARE(controller.state().route->lastDriven, std::optional<QDateTime>(m_now));
        QCOMPARE(controller.state().route->batterySoc, 80.0);

        // Temporary: in the backend, never in the trip-log list.
        QTRY_VERIFY_WITH_TIMEOUT(triplogRows(triplog->id).size() == 1 && stationRows(triplog->id).size() == 1, 10000);
        // Read once after the polling above has seen the rows. The flag keeps an unfinished trip
        // apart from a finished one, which is stored with false.
        QCOMPARE(triplogRows(triplog->id).at(0).at("tempTriplog").get<bool>(), true);
        QVERIFY(globalLists().triplogList.isEmpty());

        // Opening again while it is active adds no second start station.
        m_controller.reset();
        // The car and the trip log are still in the global lists, so this is the case of a driver
        // who leaves the screen and comes back during a trip. A second start station would falsify
        // the trip.
        open(route);
        QCOMPARE(globalLists().currentTriplog, triplog);
        QCOMPARE(triplog->triplogStations.size(), 1);
    }

    // -- reached stops -------------------------------------------------------------------------------------------

    void reachedStopOverLeavesTheRouteWhichIsRecalculated()
    {
        NavigationController &controller = open(routeThrough({kStart, kStop, kDestination}));
        const std::shared_ptr<Triplog> triplog = controller.state().triplog;
        // Remembered now, because the recalculation takes the point out of the route and its id
        // could no longer be read from there afterwards.
        const QString stopId = controller.state().route->routePoints[1].routePointId;

        // Without a guidance session nothing marked the start visited: the first press reaches it.
        m_view->yesNoAnswers = {true, false};
        Test::await(controller._askPointReached());
        QCOMPARE(m_view->asked, (QStringList{u"Stop over or destination reached?"_s, u"Chargingstation?"_s}));
        QVERIFY(controller.state().route->routePoints[0].visited);
        // Reaching the start marks it and changes nothing else: all three points stay and the trip
        // log gets no further station, as the start was entered at the opening.
        QCOMPARE(controller.state().route->routePoints.size(), 3);
        QCOMPARE(triplog->triplogStations.size(), 1);

        // Cleared so that the two titles of the second press can be counted on their own.
        m_view->asked.clear();
        m_view->yesNoAnswers = {true, false};
        Test::await(controller._askPointReached());
        QTRY_VERIFY_WITH_TIMEOUT(m_view->asked.size() == 2, 20000);
        // Read again after the press instead of being kept from before it, so the checks hold even
        // if the recalculation put a new route object in place.
        const std::shared_ptr<RouteData> route = controller.state().route;
        QCOMPARE(route, globalLists().currentRoute);
        // Three points become two: the reached stop has left the route and the destination has
        // moved from index 2 to index 1.
        QCOMPARE(route->routePoints.size(), 2);
        QCOMPARE(route->routePoints[1].routePointCoordinates, kDestination);
        QVERIFY(route->routePolyline && !route->routePolyline->points.isEmpty());
        // One press may cost one route calculation. The elevation has just a lower bound, so the
        // test does not depend on how many requests a profile is split into.
        QCOMPARE(googleRequests(standin::GoogleStandin::kRoutesPath), 1);
        QVERIFY(googleRequests(standin::GoogleStandin::kElevationPath) >= 1);
        QVERIFY(!m_view->overlay);
        // Once up and, by the line before, down again: the driver is not left with a blocked
        // screen after the recalculation.
        QCOMPARE(m_view->overlaysShown, 1);
        QCOMPARE(m_guidance->callCount(u"continueToNextDestination"_s), 1);
        // The position of the stop is kept after the point has left the route. The leave time in
        // leaveTimeOfTheLastStopAtAKilometre is measured from it.
        QCOMPARE(controller.state().lastStopPosition, toGeoPosition(kStop));

        QCOMPARE(triplog->triplogStations.size(), 2);
        const TriplogStation &stop = triplog->triplogStations[1];
        QCOMPARE(stop.triplogStationType, RoutePointType::stopover);
        QCOMPARE(stop.name, u"Point 1"_s);
        QCOMPARE(stop.index, 1);
        QCOMPARE(stop.distanceToTriplogStation, 0.0);

        // The stored copy has to follow the recalculation. Otherwise a navigation resumed from it
        // would lead back to the stop that was already reached.
        const RouteData stored = RouteData::fromMap(parseJsonText(routeData().toUtf8(), "RouteData"));
        QCOMPARE(stored.routePoints.size(), 2);
        QCOMPARE(stored.id, route->id);
        for (const RoutePoint &point : stored.routePoints)
            QVERIFY(point.routePointId != stopId);

        // The stop is added to the stored trip, which stays temporary, because a stop-over does
        // not finish it.
        QTRY_VERIFY_WITH_TIMEOUT(stationRows(triplog->id).size() == 2, 10000);
        QCOMPARE(triplogRows(triplog->id).at(0).at("tempTriplog").get<bool>(), true);
    }

    // Follows a trip to its regular end: the last point is reached with charging, the trip log
    // becomes final, and the later end of the navigation stores the car without a question and
    // without a second finish.
    void reachedDestinationFinishesTheTripAndTheCarIsStoredAfter()
    {
        auto route = routeThrough({kStart, kDestination});
        route->routePoints[0].visited = true; // as the hand-over of the destinations marks it
        NavigationController &controller = open(route);
        const std::shared_ptr<Triplog> triplog = controller.state().triplog;
        const std::shared_ptr<CarData> car = controller.state().car;
        QTRY_VERIFY_WITH_TIMEOUT(triplogRows(triplog->id).size() == 1, 10000);
        // 12500 m are 12.5 km, so the mileage has to go from 1000.0 to 1012.5 in the trip log and
        // in the car.
        controller.state().route->distanceTravelledInMeters = 12500.0;
        car->actualSOC = 62.0;

        // Charging at the destination: the dialog puts the state of charge up by ten.
        m_view->yesNoAnswers = {true, true};
        // Captures the shared pointer by value, so the hook stays valid for as long as the view
        // keeps it.
        m_view->whileSocDialogIsOpen = [car] { car->actualSOC += 10.0; };
        Test::await(controller._askPointReached());
        QCOMPARE(m_view->asked, (QStringList{u"Stop over or destination reached?"_s, u"Chargingstation?"_s}));
        QCOMPARE(m_view->socDialogs, 1);

        QCOMPARE(triplog->triplogStations.size(), 2);
        const TriplogStation &destination = triplog->triplogStations[1];
        QCOMPARE(destination.triplogStationType, RoutePointType::destination);
        // The value from before the dialog, while the next line has the one from after it: 62 on
        // arrival and 62 + 10 = 72 on leaving.
        QCOMPARE(destination.socReached, 62.0);
        QCOMPARE(destination.socLeaved, 72.0);
        QCOMPARE(destination.leaveTripStationDateTime, m_now);
        // 80 at the start less 62 on arrival. The ten points charged at the destination do not
        // count, or the result would be 8.
        QCOMPARE(triplog->consumptionSOC, 18.0);
        QCOMPARE(triplog->endKmMileage, 1012.5);
        QCOMPARE(triplog->endTripDateTime, m_now);
        QCOMPARE(car->mileage, 1012.5);
        // A finished trip makes room for an empty trip log. The finished one moves to the list,
        // which the polled comparison below waits for.
        QVERIFY(globalLists().currentTriplog != triplog);
        QCOMPARE(globalLists().currentTriplog->triplogState, TriplogState::empty);
        QTRY_COMPARE_WITH_TIMEOUT(globalLists().triplogList, (QList<std::shared_ptr<Triplog>>{triplog}), 10000);

        // Every point reached: the end asks nothing, keeps the final trip log and stores the car.
        globalData().preferences()->setString(u"routeData"_s, u"{\"stored\":true}"_s);
        Test::await(controller._navigationEnd());
        // Still the two questions from the arrival, so the end asked about nothing.
        QVERIFY(m_view->asked.size() == 2);
        QCOMPARE(routeData(), QString());
        QCOMPARE(m_view->leaves, 1);
        QCOMPARE(m_guidance->callCount(u"cleanup"_s), 1);
        // The car's new mileage reaches the backend through the clean-up at the end, so it is
        // waited for here and not at the arrival.
        QTRY_COMPARE_WITH_TIMEOUT(storedMileage(car->id), std::optional<double>(1012.5), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(stationRows(triplog->id).size() == 2 &&
                                     stationRows(triplog->id).at(1).at("socLeaved").get<double>() == 72.0,
                                 10000);
        // Exactly one row: the final save has replaced the temporary trip log under the same id
        // instead of adding a second one.
        const auto rows = triplogRows(triplog->id);
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows.at(0).at("tempTriplog").get<bool>(), false);
        QCOMPARE(rows.at(0).at("endKmMileage").get<double>(), 1012.5);
        QCOMPARE(rows.at(0).at("consumptionSOC").get<double>(), 18.0);

        // The screen goes: nothing is finished twice.
        controller._navigationFinished();
        QCOMPARE(triplog->triplogStations.size(), 2);
    }

    // -- the end of a navigation ---------------------------------------------------------------------------------

    void endOfANavigationWithPointsLeft_data()
    {
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::addColumn<bool>("kept");
        QTest::newRow("yes-delete-the-route-data") << std::optional<bool>(true) << false;
        QTest::newRow("no-keep-the-route") << std::optional<bool>(false) << true;
        QTest::newRow("closed-keeps-the-route") << std::optional<bool>() << true;
    }
    // Ends a navigation with the destination still ahead, where the answer to one question decides
    // the fate of route and trip. Closing the question counts as keeping, so nothing is lost by
    // dismissing it.
    void endOfANavigationWithPointsLeft()
    {
        QFETCH(std::optional<bool>, answer);
        QFETCH(bool, kept);
        auto route = routeThrough({kStart, kDestination});
        route->routePoints[0].visited = true;
        NavigationController &controller = open(route);
        const std::shared_ptr<Triplog> triplog = controller.state().triplog;
        const std::shared_ptr<CarData> car = controller.state().car;
        // Waits until the temporary trip log is stored, so that the check for its deletion further
        // down cannot pass merely because the row had not been written yet.
        QTRY_VERIFY_WITH_TIMEOUT(triplogRows(triplog->id).size() == 1, 10000);
        globalData().preferences()->setString(u"routeData"_s, u"{\"stored\":true}"_s);
        // The id is kept rather than the pointer, because deleting may put another route into the
        // global list.
        const QString routeId = globalLists().currentRoute->id;

        // One entry in every row. For the closed question that entry is an empty optional.
        m_view->yesNoCloseAnswers = {answer};
        Test::await(controller._navigationEnd());
        QCOMPARE(m_view->asked, QStringList{u"Delete temporary route data?"_s});
        QCOMPARE(m_view->leaves, 1);
        QCOMPARE(routeData(), kept ? u"{\"stored\":true}"_s : QString());
        // Both comparisons give a bool that has to equal `kept`: the same route and trip stay when
        // the answer was not yes, and others take their place when it was.
        QCOMPARE(globalLists().currentRoute->id == routeId, kept);
        QCOMPARE(globalLists().currentTriplog == triplog, kept);

        // The screen goes with only the destination left: the trip is finished unless it was deleted.
        controller._navigationFinished();
        // Kept, the disposal of the screen adds the destination as the second station. Deleted,
        // the trip keeps just its start, since it is no longer the current one.
        QCOMPARE(triplog->triplogStations.size(), kept ? 2 : 1);
        QTRY_COMPARE_WITH_TIMEOUT(globalLists().triplogList.size(), kept ? 1 : 0, 10000);
        if (kept) {
            QTRY_VERIFY_WITH_TIMEOUT(triplogRows(triplog->id).size() == 1 &&
                                         !triplogRows(triplog->id).at(0).at("tempTriplog").get<bool>(),
                                     10000);
            // Nothing was driven in this test, so the stored mileage stays at 1000.
            QTRY_COMPARE_WITH_TIMEOUT(storedMileage(car->id), std::optional<double>(1000.0), 10000);
        } else {
            // A deleted trip also has to go from the backend, where the opening had put it.
            QTRY_VERIFY_WITH_TIMEOUT(triplogRows(triplog->id).empty(), 10000);
        }
    }

    // -- navigation-info events ----------------------------------------------------------------------------------

    void handsTheDestinationsToTheGuidance_data()
    {
        QTest::addColumn<RoutePointType>("firstType");
        QTest::addColumn<int>("routesRequests");
        QTest::newRow("start-point-becomes-the-current-position") << RoutePointType::start << 1;
        QTest::newRow("current-position-stays") << RoutePointType::currentLocation << 0;
    }
    // Checks what reaches the guidance and in which order. A route that begins with a fixed start
    // point has that point replaced by the current position, which costs one route calculation; a
    // route that already begins at the current position is handed over as it is.
    void handsTheDestinationsToTheGuidance()
    {
        QFETCH(RoutePointType, firstType);
        QFETCH(int, routesRequests);
        NavigationController &controller = openAndStartGuidance(routeThrough({kStart, kStop, kDestination}, firstType));
        const NavigationState &state = controller.state();
        QVERIFY(state.sessionInitialised);
        QVERIFY(state.destinationsSet);
        QVERIFY(state.guidanceRunning);
        QCOMPARE(googleRequests(standin::GoogleStandin::kRoutesPath), routesRequests);
        const RoutePoint &first = state.route->routePoints.first();
        QCOMPARE(first.routePointType, RoutePointType::currentLocation);
        // Marked as visited at the hand-over, so the first press on "reached" concerns the next
        // point and not the place the car stands at.
        QVERIFY(first.visited);
        if (routesRequests > 0) {
            QCOMPARE(first.routePointName, u"Current position"_s);
            QCOMPARE(first.routePointCoordinates, toLatLng(globalData().currentPosition));
        }
        QVERIFY(m_guidance->destinations.has_value());
        // Three route points give two waypoints, as the current position is no place to drive to.
        // The titles and positions begin with the second route point.
        QCOMPARE(m_guidance->destinations->waypoints.size(), 2);
        QCOMPARE(m_guidance->destinations->waypoints[0].title, u"Point 1"_s);
        QCOMPARE(m_guidance->destinations->waypoints[1].position, toGeoPosition(kDestination));
        QCOMPARE(m_guidance->subscriberCount(), 1);
        const QStringList calls = m_guidance->calls();
        // The +1 asks for direct succession, with no other guidance call between the subscription
        // and the step that follows it.
        QVERIFY(calls.indexOf(u"afterNavInfoSubscribed"_s) == calls.indexOf(u"onNavInfo"_s) + 1);
        QVERIFY(calls.indexOf(u"afterViewCreated"_s) > calls.indexOf(u"setAudioGuidance"_s));
        // The guidance needs somewhere to go before it can be started.
        QVERIFY(calls.indexOf(u"startGuidance"_s) > calls.indexOf(u"setDestinations"_s));
        QCOMPARE(RouteData::fromMap(parseJsonText(routeData().toUtf8(), "RouteData")).routePoints.size(), 3);
        // The use of the navigation is counted in the backend by a task of its own, hence the
        // polling. At least one row is asked for, since the same user serves all tests of the run.
        QTRY_VERIFY_WITH_TIMEOUT(
            fixture()
                    .sqlRows(u"SELECT count FROM public.\"googleApiCounter\" WHERE \"userId\" = $1 AND "
                             "\"googleApiName\" = 'navigation'"_s,
                             {m_session->user.userId})
                    .size() >= 1,
            10000);
    }

    void measuresAlongAMeridian_data()
    {
        // The rows lie on both sides of one kilometre, 0.1 m away from it. The expected speed is
        // distance over time: 1.0001 km in 60 s are 1.0001 * 3600 / 60 = 60.006 km/h, and in 30 s
        // twice that, 120.012. With no time elapsed there is no speed to compute, so no
        // measurement is expected.
        QTest::addColumn<bool>("measuring");
        QTest::addColumn<double>("travelledM");
        QTest::addColumn<int>("elapsedS");
        QTest::addColumn<double>("speedKmh"); ///< 0: no measurement
        QTest::newRow("just-below-a-kilometre") << true << 999.9 << 60 << 0.0;
        QTest::newRow("a-kilometre-in-a-minute") << true << 1000.1 << 60 << 60.006;
        QTest::newRow("a-kilometre-in-half-a-minute") << true << 1000.1 << 30 << 120.012;
        QTest::newRow("no-time-elapsed") << true << 1000.1 << 0 << 0.0;
        QTest::newRow("measuring-off") << false << 1000.1 << 60 << 0.0;
    }
    void measuresAlongAMeridian()
    {
        QFETCH(bool, measuring);
        QFETCH(double, travelledM);
        QFETCH(int, elapsedS);
        QFETCH(double, speedKmh);
        // Set before the screen is opened, so the controller works with this value from the start.
        globalLists().globalParameters.automaticMeasurement = measuring;
        auto route = routeThrough({kStart, kDestination}, RoutePointType::currentLocation);
        NavigationController &controller = openAndStartGuidance(route);
        const QString carId = controller.state().car->id;
        const GeoPosition reached = northOf(kStart, travelledM);
        // The drive supplies the two positions, and the view's location is set to the end point as
        // well, so both sources agree on where the car is.
        m_guidance->drive = {toGeoPosition(kStart), reached};
        m_guidance->view()->location = reached;
        // Changed after the guidance has started, so the measurement begins at 80 and ends at 79.
        controller.state().car->actualSOC = 79.0;

        // The clock moves before the positions are played, so that the update that completes the
        // distance sees the full elapsed time.
        m_now = m_now.addSecs(elapsedS);
        m_guidance->driveTo(2);
        // The distance is added up from computed positions, so it is compared within a centimetre.
        // The polling allows for updates that are still being handled.
        QTRY_VERIFY(qAbs(controller.state().route->distanceTravelledInMeters - travelledM) < 0.01);
        QCOMPARE(globalData().currentPosition, reached);
        if (speedKmh == 0.0) {
            QCOMPARE(controller.state().measurementDistanceKm, 0.0); // the measurement point stays
            QCOMPARE(controller.state().measurementSoc, 80.0);
            return;
        }
        QVERIFY(qAbs(controller.state().measurementDistanceKm - travelledM / 1000.0) < 1e-6);
        // After a measurement its end is the beginning of the next one: distance, charge and time
        // all move on to the present values. The rows without a measurement check the opposite
        // above, where the point stays at 0 km and 80 %.
        QCOMPARE(controller.state().measurementSoc, 79.0);
        QCOMPARE(controller.state().measurementTime, m_now);
        // Exactly one row, although two positions were played: the first one, at the start itself,
        // completes no distance.
        QTRY_COMPARE_WITH_TIMEOUT(measurements(carId).size(), std::size_t(1), 10000);
        const auto row = measurements(carId).at(0);
        QVERIFY(qAbs(row.at("speed").get<double>() - speedKmh) < 0.01);
        QVERIFY(qAbs(row.at("distance").get<double>() - travelledM / 1000.0) < 1e-6);
        QCOMPARE(row.at("socStart").get<double>(), 80.0);
        QCOMPARE(row.at("socEnd").get<double>(), 79.0);
        QCOMPARE(row.at("carConfiguration").get<std::string>(), std::string("0"));
    }

    void leaveTimeOfTheLastStopAtAKilometre_data()
    {
        // The leave time is set in a narrow band behind the stop. 1000.1 m and 1049.9 m are
        // inside; 999.9 m and 1050.1 m are outside. The upper end keeps the stamp from moving
        // along with each later position of the drive.
        QTest::addColumn<double>("fromStopM");
        QTest::addColumn<bool>("stamped");
        QTest::newRow("999.9-m") << 999.9 << false;
        QTest::newRow("1000.1-m") << 1000.1 << true;
        QTest::newRow("1049.9-m") << 1049.9 << true;
        QTest::newRow("1050.1-m") << 1050.1 << false;
    }
    void leaveTimeOfTheLastStopAtAKilometre()
    {
        QFETCH(double, fromStopM);
        QFETCH(bool, stamped);
        NavigationController &controller =
            openAndStartGuidance(routeThrough({kStart, kDestination}, RoutePointType::currentLocation));
        // Taken as the value to compare with, since an update outside the band has to leave the
        // station as it was.
        const QDateTime leftBefore = controller.state().triplog->triplogStations.last().leaveTripStationDateTime;

        // Before a stop was reached nothing is stamped, however far the car is from (0, 0).
        m_guidance->view()->location = northOf(kStop, fromStopM);
        m_now = m_now.addSecs(300);
        m_guidance->emitNavInfo();
        QCOMPARE(controller.state().triplog->triplogStations.last().leaveTripStationDateTime, leftBefore);

        // Put in by hand, in place of reaching a stop. The same position update as before now has
        // a stop to be measured from, so any difference comes from this line alone.
        controller.state().lastStopPosition = toGeoPosition(kStop);
        m_guidance->emitNavInfo();
        QCOMPARE(controller.state().triplog->triplogStations.last().leaveTripStationDateTime,
                 stamped ? m_now : leftBefore);
    }

    void obdStateOfChargeBecomesTheCarsWhileTheSwitchIsOn_data()
    {
        QTest::addColumn<bool>("obdSwitch");
        QTest::newRow("switch-on") << true;
        QTest::newRow("switch-off") << false;
    }
    // Checks that a charge read over OBD takes the whole way: from the adapter through the
    // manager's signal into the current car, onto the screen and into the next measurement. With
    // the switch off the value is still published but changes nothing.
    void obdStateOfChargeBecomesTheCarsWhileTheSwitchIsOn()
    {
        QFETCH(bool, obdSwitch);
        Test::FakeClock clock;
        auto scanner = std::make_shared<Test::FakeBleScanner>();
        globalData().obdBleManager = std::make_shared<ObdBleManager>(scanner, clock.delay());
        auto adapter = std::make_shared<Test::FakeElm327>(u"OBDII"_s, u"AA:BB:CC:DD:EE:FF"_s,
                                                          Test::FakeElm327::singleCharacteristicLayout(), &clock);
        // Connected before the screen is opened, so the controller finds a manager that is ready
        // to be asked.
        Test::await(globalData().obdBleManager->connect(adapter));
        globalLists().globalParameters.automaticMeasurement = true;
        globalData().obdActive = obdSwitch;
        NavigationController &controller =
            openAndStartGuidance(routeThrough({kStart, kDestination}, RoutePointType::currentLocation));
        const int redrawsBefore = m_view->redraws;

        adapter->bmwSocByte = 0x80; // 50.196…%
        // The spy is attached before the request. A signal sent before it existed would be lost
        // and the comparison below would time out.
        QSignalSpy published(globalData().obdBleManager.get(), &ObdBleManager::socStream);
        Test::await(globalData().obdBleManager->requestSoc(u"BMW"_s));
        QTRY_COMPARE(published.size(), 1);
        // The byte 0x80 is 128, and 128 * 100 / 255 is about 50.196. With the switch off the car
        // keeps the 80 from init().
        const double expected = obdSwitch ? 128.0 * 100.0 / 255.0 : 80.0;
        QCOMPARE(globalLists().currentCar->actualSOC, expected);
        // Compares two bools: a redraw has to follow the new value when the switch is on, and none
        // may happen when it is off.
        QCOMPARE(m_view->redraws > redrawsBefore, obdSwitch);

        // The next measurement runs to the state of charge read over OBD.
        const GeoPosition reached = northOf(kStart, 1500.0);
        m_guidance->drive = {toGeoPosition(kStart), reached};
        m_guidance->view()->location = reached;
        // 1500 m in 90 s are 60 km/h: far enough and long enough for a measurement to be taken.
        m_now = m_now.addSecs(90);
        m_guidance->driveTo(2);
        const QString carId = controller.state().car->id;
        QTRY_COMPARE_WITH_TIMEOUT(measurements(carId).size(), std::size_t(1), 10000);
        QCOMPARE(measurements(carId).at(0).at("socEnd").get<double>(), expected);
    }

    // -- without guidance ----------------------------------------------------------------------------------------

    void withoutGuidanceTheSessionFailsAndTheEndStillLeaves()
    {
        Test::LogCapture log;
        auto unavailable = std::make_shared<UnavailableGuidanceService>();
        auto route = routeThrough({kStart, kStop, kDestination});
        NavigationController &controller = open(route, unavailable);
        const std::shared_ptr<CarData> car = controller.state().car;
        // Differs from the stored 80, so finding 66 in the backend later proves that the end of
        // the navigation saved the car.
        car->actualSOC = 66.0;
        // A recognisable text in place of real route data, so any overwriting or deleting shows up
        // in a comparison.
        globalData().preferences()->setString(u"routeData"_s, u"{\"stored\":true}"_s);

        QVERIFY_THROWS_EXCEPTION(GuidanceUnavailableError,
                                 Test::await(controller._onViewCreated(unavailable->viewController())));
        // The missing guidance is said, not raised as an error of the initialisation.
        QVERIFY(log.contains(u"NavigationScreen - turn-by-turn guidance is not available on this platform"_s));
        QCOMPARE(log.errorsStartingWith(u"NavigationScreen - _initNavigationSession"_s), 0);
        QVERIFY(!controller.state().sessionInitialised);
        // The view controller is kept although the session failed, so the rest of the screen can
        // go on working with it.
        QVERIFY(controller.viewController());

        QVERIFY_THROWS_EXCEPTION(GuidanceUnavailableError, Test::await(controller._guidanceStart()));
        // Set although the start threw, while `guidanceRunning` stays false. The end of the
        // navigation therefore finds destinations to clear, which is checked after it.
        QVERIFY(controller.state().destinationsSet);
        QVERIFY(!controller.state().guidanceRunning);
        QCOMPARE(routeData(), u"{\"stored\":true}"_s);

        // The end skips the guidance's own steps, which have nothing to end here, without an error, runs
        // the rest of the clean-up (the car is stored) and leaves the screen.
        m_view->yesNoCloseAnswers = {false};
        Test::await(controller._navigationEnd());
        QCOMPARE(m_view->leaves, 1);
        QVERIFY(!controller.state().destinationsSet);
        QTRY_COMPARE_WITH_TIMEOUT(storedSoc(car->id), std::optional<double>(66.0), 10000);
        QCOMPARE(log.errorsStartingWith(kZoneError), 0);
    }

    void everyWayOfLeavingWithdrawsTheSharedPositionAndStoresTheCar_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<std::optional<bool>>("answer"); ///< to the route-data question
        QTest::addRow("end keeping the route") << u"end"_s << std::optional<bool>(false);
        QTest::addRow("end deleting the route") << u"end"_s << std::optional<bool>(true);
        QTest::addRow("end with the question closed") << u"end"_s << std::optional<bool>();
        QTest::addRow("screen gone without its end") << u"disposal"_s << std::optional<bool>();
    }

    // The shared position and the offer must not outlive the screen, whichever way it goes. The
    // test shares with a friend, leaves in the way the row names and waits until both rows have
    // gone and the car's charge is stored.
    void everyWayOfLeavingWithdrawsTheSharedPositionAndStoresTheCar()
    {
        QFETCH(QString, way);
        QFETCH(std::optional<bool>, answer);
        const Test::UserSession friendSession = fixture().newUser(u"navleave"_s);
        UserData friendUser;
        friendUser.id = friendSession.userId;
        friendUser.name = u"Friend"_s;
        // Finds the offers by their sender, the signed-in user.
        const auto offers = [&] {
            return fixture()
                .sqlRows(u"SELECT * FROM public.notifications WHERE \"sharedUserId\" = $1 AND "
                         "\"notificationClass\" = 'actualPositionShare'"_s,
                         {m_session->user.userId})
                .size();
        };
        // Adds up the receiver's row for the position and the offer. It is therefore 2 while
        // sharing and has to come down to 0; either of them left behind would keep the sum above
        // that.
        const auto shares = [&] {
            return fixture()
                       .sqlRows(u"SELECT * FROM public.\"userDataSocial\" WHERE \"userId\" = $1"_s,
                                {m_session->user.userId})
                       .size() +
                   offers();
        };
        auto unavailable = std::make_shared<UnavailableGuidanceService>();
        // Cleared right before the opening, so that the first answered delete seen below belongs
        // to the stop which the opening itself starts.
        fixture().clearRequestLog();
        NavigationController &controller = open(routeThrough({kStart, kStop, kDestination}), unavailable);
        QVERIFY_THROWS_EXCEPTION(GuidanceUnavailableError,
                                 Test::await(controller._onViewCreated(unavailable->viewController())));
        // The opening stops any earlier share without waiting; a share started before that stop is done
        // would be deleted by it.
        QTRY_VERIFY_WITH_TIMEOUT(answeredDeletes(u"notifications"_s) >= 1, 30000);
        m_view->pickedUser = friendUser;
        Test::await(controller._togglePositionSharing());
        QTRY_COMPARE_WITH_TIMEOUT(offers(), std::size_t(1), 30000); // sent before the position is shared
        Test::await(controller._navigationRefresh());
        QTRY_COMPARE_WITH_TIMEOUT(shares(), std::size_t(2), 30000); // the receiver's row and the offer
        const std::shared_ptr<CarData> car = controller.state().car;
        // Neither the 80 from init() nor a value of another test, so it can reach the backend only
        // through the save at the leaving.
        car->actualSOC = 55.5;
        Test::LogCapture log;

        if (way == u"end"_s) {
            m_view->yesNoCloseAnswers = {answer};
            Test::await(controller._navigationEnd());
            QCOMPARE(m_view->leaves, 1);
        } else {
            // The screen is disposed of without _navigationEnd(), as when it is removed from
            // outside. No question is asked on this way, yet the same clean-up has to happen.
            controller._navigationFinished();
        }
        QTRY_COMPARE_WITH_TIMEOUT(shares(), std::size_t(0), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(storedSoc(car->id), std::optional<double>(55.5), 10000);
        QCOMPARE(log.errorsStartingWith(u"Exception Zone Error"_s), 0);
    }
    void theStopsStationsAreShownFromTheOpening_data()
    {
        QTest::addColumn<bool>("withGuidance");
        QTest::addRow("with guidance") << true;
        QTest::addRow("without guidance") << false;
    }

    // The driver should see the charging stop's details as soon as the screen appears. The hook
    // reads them at each redraw, just as the screen would, so `drawn` holds what the last redraw
    // of the opening had to show.
    void theStopsStationsAreShownFromTheOpening()
    {
        QFETCH(bool, withGuidance);
        standin::StandinStation station = stationOf(7, kStop, 50.0);
        station.enbwId = u"190007"_s;
        // About 11 m north of the other service's position, so the two entries for one station do
        // not coincide exactly.
        station.enbwLatitude = kStop.latitude + 0.0001;
        station.enbwLongitude = kStop.longitude;
        ServedStations standins({station});
        auto route = routeThrough({kStart, kStop, kDestination});
        RoutePoint &stop = route->routePoints[1];
        // Only now does the second point count as a charging stop. Both ids are given: one for the
        // station's details and one for its state at the other service.
        stop.routePointType = RoutePointType::chargingStation;
        stop.chargingStationId = u"7"_s;
        stop.chargingStationEnbwId = station.enbwId;
        auto unavailable = std::make_shared<UnavailableGuidanceService>();
        // The second branch converts the pointer to the interface type that open() expects. In the
        // first branch the fixture's fake is used.
        NavigationController &controller =
            withGuidance ? open(route) : open(route, std::shared_ptr<GuidanceService>(unavailable));
        ChargingStation drawn = ChargingStation::init();
        m_view->whileRedrawing = [&drawn] { drawn = routeChargingStationDetail(u"7"_s); };

        // The task is kept in a variable, so that one opening can be awaited in two ways below:
        // plainly with guidance, and with the expected exception without it.
        auto opened = controller._onViewCreated(withGuidance ? m_guidance->viewController()
                                                             : unavailable->viewController());
        if (withGuidance)
            Test::await(std::move(opened));
        else
            QVERIFY_THROWS_EXCEPTION(GuidanceUnavailableError, Test::await(std::move(opened)));
        // Drawn with the station's free charge points before any refresh tick.
        QVERIFY(!controller.isRefreshTimerActive());
        QCOMPARE(drawn.stationId, u"7"_s);
        QCOMPARE(drawn.numberOfChargePoints, 2);
        QVERIFY2(drawn.availableChargePoints >= 0 && drawn.availableChargePoints <= 2,
                 qPrintable(QString::number(drawn.availableChargePoints)));
        QVERIFY(!standins.enbw.server().requestLog().isEmpty());
        // The hook refers to the local `drawn`, while the view lives on until cleanup(). A redraw
        // after the end of this function would write to a variable that is gone.
        m_view->whileRedrawing = nullptr;
        controller._navigationFinished();
    }

    // -- the controls --------------------------------------------------------------------------------------------

    void switchesOfTheBarAndTheSideButtons_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("initially");
        QTest::addColumn<QStringList>("callsOn");  ///< the guidance calls of the first press
        QTest::addColumn<QStringList>("callsOff"); ///< those of the second
        QTest::addRow("speech output") << u"speechOutput"_s << false << QStringList{u"setAudioGuidance"_s}
                                       << QStringList{u"setAudioGuidance"_s};
        QTest::addRow("instructions") << u"instructions"_s << true << QStringList() << QStringList();
        QTest::addRow("stations") << u"stations"_s << false << QStringList{u"view.showStationLayer"_s}
                                  << QStringList{u"view.showStationLayer"_s};
        QTest::addRow("follow") << u"follow"_s << true << QStringList{u"view.stopFollowing"_s}
                                << QStringList{u"view.followMyLocation"_s};
    }

    // Presses each control twice. Every press has to flip its flag, redraw the screen and make
    // exactly the listed guidance calls, so after the second press the flag is back where it
    // began.
    void switchesOfTheBarAndTheSideButtons()
    {
        QFETCH(QString, control);
        QFETCH(bool, initially);
        QFETCH(QStringList, callsOn);
        QFETCH(QStringList, callsOff);
        NavigationController &controller = open(routeThrough({kStart, kDestination}));
        Test::await(controller._onViewCreated(m_guidance->viewController()));
        // Reads the state anew at each call and picks the field the row is about. Any name not
        // listed falls through to `followMyLocation`, and the presses below are arranged in the
        // same way.
        const auto flag = [&] {
            const NavigationState &state = controller.state();
            return control == u"speechOutput"_s ? state.speechOutput
                   : control == u"instructions"_s ? state.instructionsShown
                   : control == u"stations"_s     ? state.chargingStationsShown
                                                  : state.followMyLocation;
        };
        const auto press = [&] {
            if (control == u"speechOutput"_s)
                Test::await(controller._toggleSpeechOutput());
            else if (control == u"instructions"_s)
                controller._toggleInstructions();
            else if (control == u"stations"_s)
                Test::await(controller._toggleChargingStations());
            else
                Test::await(controller._toggleFollowMyLocation());
        };
        QCOMPARE(flag(), initially);
        for (const QStringList &expected : {callsOn, callsOff}) {
            // Cleared for each press, as the expected list is compared whole and the calls of the
            // opening or of the first press would spoil it.
            m_guidance->clearCalls();
            const int redraws = m_view->redraws;
            const bool before = flag();
            press();
            QCOMPARE(flag(), !before);
            QCOMPARE(m_guidance->calls(), expected);
            QVERIFY(m_view->redraws > redraws);
        }
        // The first press turned the voice on and the second off, so the last value the guidance
        // was given has to be false. The call names alone would not show which way it was
        // switched.
        if (control == u"speechOutput"_s)
            QCOMPARE(m_guidance->audioGuidance, std::optional<bool>(false));
    }

    void positionSharingOffersOnceAndIsWithdrawnWhenNobodyIsPicked()
    {
        const Test::UserSession friendSession = fixture().newUser(u"navfriend"_s);
        UserData friendUser;
        friendUser.id = friendSession.userId;
        friendUser.name = u"Friend"_s;
        // Looks for offers by their receiver, so it counts what the friend would get to see.
        const auto offers = [&] {
            return fixture().sqlRows(u"SELECT * FROM public.notifications WHERE \"userId\" = $1 AND "
                                     "\"notificationClass\" = 'actualPositionShare'"_s,
                                     {friendUser.id});
        };
        NavigationController &controller = open(routeThrough({kStart, kDestination}));
        m_view->pickedUser = friendUser;
        Test::await(controller._togglePositionSharing());
        QVERIFY(controller.state().positionSharing);
        QTRY_COMPARE_WITH_TIMEOUT(offers().size(), std::size_t(1), 30000);
        const nlohmann::json offer = offers().at(0);
        QCOMPARE(offer.at("messageTitle").get<std::string>(), "Actual position");
        QCOMPARE(offer.at("messageText").get<std::string>(), "Actual position shared");
        QCOMPARE(QString::fromStdString(offer.at("sharedUserId").get<std::string>()), m_session->user.userId);

        // Picked again: no second offer to a user who already receives the position.
        Test::await(controller._togglePositionSharing());
        QCOMPARE(controller.state().shareUsers.size(), 1);
        Test::await(reloadNotifications()); // a second offer, had it been sent, would be in by now
        QCOMPARE(offers().size(), std::size_t(1));

        // The tick shares the position with the user.
        const auto shares = [&] {
            return fixture().sqlRows(
                u"SELECT * FROM public.\"userDataSocial\" WHERE \"userId\" = $1 AND \"sharedToUser\" = $2"_s,
                {m_session->user.userId, friendUser.id});
        };
        // The toggle alone sends the offer. The position itself goes out with the refresh tick, so
        // a tick is run before its row is looked for.
        Test::await(controller._navigationRefresh());
        QTRY_COMPARE_WITH_TIMEOUT(shares().size(), std::size_t(1), 10000);

        // Opening the picker again and choosing nobody is how the driver ends the sharing.
        m_view->pickedUser.reset();
        Test::await(controller._togglePositionSharing());
        // The state changes at once, while the backend rows follow later and are polled below.
        QVERIFY(!controller.state().positionSharing);
        QVERIFY(controller.state().shareUsers.isEmpty());
        // Withdrawn in the backend too: the shared position and the offer go.
        QTRY_COMPARE_WITH_TIMEOUT(shares().size(), std::size_t(0), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(offers().size(), std::size_t(0), 10000);
    }

    void sharingSwitchedOnWhileAStopIsUnderWayKeepsItsOffer_data()
    {
        QTest::addColumn<bool>("switchedOffFirst");
        QTest::addRow("the stop of the screen's opening") << false;
        QTest::addRow("switched off and on again") << true;
    }

    // A stop of the sharing deletes the user's offers in the background. If a new offer went out
    // while that delete was pending, the delete would take it away. The test slows the delete down
    // by a second, switches the sharing on meanwhile and demands that the offer is sent after the
    // delete and survives.
    void sharingSwitchedOnWhileAStopIsUnderWayKeepsItsOffer()
    {
        QFETCH(bool, switchedOffFirst);
        const Test::UserSession friendSession = fixture().newUser(u"navlate"_s);
        UserData friendUser;
        friendUser.id = friendSession.userId;
        friendUser.name = u"Friend"_s;
        const QString notifications = u"/rest/v1/notifications"_s;
        const auto offers = [&] {
            return fixture().sqlRows(u"SELECT * FROM public.notifications WHERE \"userId\" = $1 AND "
                                     "\"notificationClass\" = 'actualPositionShare'"_s,
                                     {friendUser.id});
        };
        // Counts answered requests with this method on the notifications path. Requests still
        // under way have the status 0 and are left out, so a slowed delete counts only once it is
        // done.
        const auto answered = [&](QByteArrayView method) {
            int count = 0;
            for (const standin::LoggedRequest &request : fixture().requestLog())
                count += request.method == method && request.path == notifications && request.status != 0 ? 1 : 0;
            return count;
        };
        // The stop's last delete, that of the sent offers, is slow to be done.
        standin::HttpServer &server = fixture().backend().server();
        const auto slowDelete = [&] {
            server.addFault(standin::Fault::delayed("DELETE", notifications, std::chrono::milliseconds(1000)));
        };
        // In this row the stop comes from the opening itself, so the delay has to be in place
        // before open().
        if (!switchedOffFirst)
            slowDelete();
        // Starting values taken before the opening, so the checks at the end speak of requests
        // made from here on.
        int deletes = answered("DELETE");
        int posts = answered("POST");
        NavigationController &controller = open(routeThrough({kStart, kDestination}));
        m_view->pickedUser = friendUser;
        if (switchedOffFirst) {
            Test::await(controller._togglePositionSharing());
            // The first sharing has to be complete, with its offer stored and its request
            // answered, before the counts are taken again. Otherwise a late request of the first
            // round could pass for one of the second.
            QTRY_COMPARE_WITH_TIMEOUT(offers().size(), std::size_t(1), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(answered("POST") > posts, 30000);
            deletes = answered("DELETE");
            posts = answered("POST");
            slowDelete();
            m_view->pickedUser.reset();
            Test::await(controller._togglePositionSharing()); // starts the stop, nobody waits for it
            QVERIFY(!controller.state().positionSharing);
            m_view->pickedUser = friendUser;
        }
        Test::await(controller._togglePositionSharing());
        QVERIFY(controller.state().positionSharing);
        QCOMPARE(controller.state().shareUsers.size(), 1);
        // The offer went out once the stop's delete was done, not before it: the offer stays.
        QTRY_VERIFY_WITH_TIMEOUT(answered("DELETE") > deletes && answered("POST") > posts, 30000);
        // Checked after both the delete and the new offer were answered, so the one remaining
        // offer is the new one and no pending delete can still remove it.
        QCOMPARE(offers().size(), std::size_t(1));
    }

    void markerTapAddsTheStationOnlyOnYes_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("calls");
        QTest::addRow("yes") << true << QStringList{u"view.addStopOverFromMarker"_s};
        QTest::addRow("cancel") << false << QStringList();
    }

    // A tap on a marker asks first, and the stop is handed to the guidance's view only on yes. The
    // list of calls is compared whole, so after a cancel not a single guidance call may have been
    // made.
    void markerTapAddsTheStationOnlyOnYes()
    {
        QFETCH(bool, answer);
        QFETCH(QStringList, calls);
        NavigationController &controller = open(routeThrough({kStart, kDestination}));
        Test::await(controller._onViewCreated(m_guidance->viewController()));
        // Leaves out the calls of the opening, so that the comparison covers the tap alone.
        m_guidance->clearCalls();
        m_view->yesNoAnswers = {answer};
        Test::await(controller._onMarkerTapped(u"4711"_s));
        QCOMPARE(m_view->asked, QStringList{u"Add charging station as stop over destination!"_s});
        QCOMPARE(m_guidance->calls(), calls);
    }

    // What these two controls do depends on how far the navigation has got. Before the
    // destinations are handed over, the double tap does nothing and a new route goes to the view;
    // afterwards the double tap shows the overview and a new route is handed over as new
    // destinations.
    void titleDoubleTapAndRoutePlanningCallTheGuidanceByProgress()
    {
        NavigationController &controller = open(routeThrough({kStart, kStop, kDestination}));
        Test::await(controller._onViewCreated(m_guidance->viewController()));
        m_guidance->clearCalls();
        Test::await(controller._onTitleDoubleTap()); // no waypoints yet
        m_view->planningHandsBackARoute = true;
        Test::await(controller._openRoutePlanning()); // no destinations handed over yet
        QCOMPARE(m_guidance->calls(), QStringList{u"view.afterRoutePlanning"_s});
        QCOMPARE(m_view->plannings, 1);

        Test::await(controller._guidanceStart());
        m_guidance->clearCalls();
        Test::await(controller._onTitleDoubleTap());
        QCOMPARE(m_guidance->calls(), QStringList{u"showRouteOverview"_s});
        // With destinations handed over, the planning's new route is handed over anew.
        m_guidance->clearCalls();
        Test::await(controller._openRoutePlanning());
        // Polled, because the planning's callback starts the hand-over and the awaited call does
        // not have to cover its end. The next line makes sure that the earlier way was not taken
        // as well.
        QTRY_COMPARE_WITH_TIMEOUT(m_guidance->callCount(u"setDestinations"_s), 1, 20000);
        QCOMPARE(m_guidance->callCount(u"view.afterRoutePlanning"_s), 0);
    }

    // A change of car during a trip corrects the names in the trip log, while the controller goes
    // on with the car it was opened with. Charge and mileage therefore stay with the car whose
    // values the trip began with.
    void changeOfCarNamesTheNewCarInTheTripLogOnly()
    {
        NavigationController &controller = open(routeThrough({kStart, kDestination}));
        const std::shared_ptr<CarData> opened = controller.state().car;
        auto other = std::make_shared<CarData>();
        other->name = u"Red"_s;
        other->description = u"Model R"_s;
        other->plateNumber = u"A-EV 2"_s;
        // Stands for the driver choosing another car: the list changes the global current car, and
        // the controller has to look there after the list is closed.
        m_view->whileCarListIsOpen = [other] { globalLists().currentCar = other; };
        Test::await(controller._changeCar());
        QCOMPARE(m_view->carLists, 1);
        const Triplog &triplog = *controller.state().triplog;
        QCOMPARE(triplog.carName, u"Red"_s);
        QCOMPARE(triplog.carDescription, u"Model R"_s);
        QCOMPARE(triplog.carPlateNumber, u"A-EV 2"_s);
        QCOMPARE(controller.state().car, opened);
        controller._openLogViewer();
        QCOMPARE(m_view->logViewers, 1);
    }

    // -- the refresh tick ----------------------------------------------------------------------------------------

    void stationMarkerText_data()
    {
        // A free count of -1 stands for "not known" and is written as a question mark. The power
        // has one decimal even when it is whole, and the text ends with a space, which is part of
        // the comparison.
        QTest::addColumn<int>("free");
        QTest::addColumn<double>("kw");
        QTest::addColumn<QString>("text");
        QTest::addRow("whole power") << 3 << 50.0 << u"\u26A1 3/8 Max: 50.0 kW - Ladeweg 1, Augsburg "_s;
        QTest::addRow("half") << 0 << 22.5 << u"\u26A1 0/8 Max: 22.5 kW - Ladeweg 1, Augsburg "_s;
        QTest::addRow("not known") << -1 << 150.0 << u"\u26A1 ?/8 Max: 150.0 kW - Ladeweg 1, Augsburg "_s;
    }

    void stationMarkerText()
    {
        QFETCH(int, free);
        QFETCH(double, kw);
        QFETCH(QString, text);
        // The text comes from a free function of the station alone, so no controller is opened for
        // it.
        ChargingStation station;
        station.availableChargePoints = free;
        station.numberOfChargePoints = 8;
        station.maxPowerInKw = kw;
        station.shortAddress = u"Ladeweg 1, Augsburg"_s;
        QCOMPARE(stationMarkerInfoText(station), text);
    }

    // The timer may be asked for again at each build of the screen, so a second start must not add
    // a second timer, and a start after the screen has gone must not bring it back to life.
    void refreshTimerStartsOnceAndStopsWithTheScreen()
    {
        // The fraction is cut off, not rounded: 30.9 s give 30000 ms, where rounding would give
        // 31000.
        globalLists().globalParameters.speedCameraAndTrafficReportTimerSeconds = 30.9;
        NavigationController &controller = open(routeThrough({kStart, kDestination}));
        QVERIFY(!controller.isRefreshTimerActive());
        controller.startRefreshTimer();
        controller.startRefreshTimer();
        // Counts the timers below the controller, which shows more than isRefreshTimerActive()
        // could: a second running timer would double the ticks unnoticed.
        const QList<QTimer *> timers = controller.findChildren<QTimer *>();
        QCOMPARE(timers.size(), 1);
        QCOMPARE(timers.first()->interval(), 30000);
        QVERIFY(controller.isRefreshTimerActive());
        QVERIFY(controller.state().refreshTimerStarted);
        controller._navigationFinished();
        QVERIFY(!controller.isRefreshTimerActive());
        controller.startRefreshTimer(); // a later build starts none
        QVERIFY(!controller.isRefreshTimerActive());
    }

    void refreshTickSetsTheLayersItShows_data()
    {
        QTest::addColumn<bool>("stations");
        QTest::addColumn<bool>("cameras");
        QTest::addRow("both off") << false << false;
        QTest::addRow("stations") << true << false;
        QTest::addRow("cameras") << false << true;
        QTest::addRow("both") << true << true;
    }

    // Runs a single tick for each combination of the two layers and checks that a layer switched
    // off is neither fetched nor set, and that a layer switched on brings its markers with the
    // right pictures and texts.
    void refreshTickSetsTheLayersItShows()
    {
        QFETCH(bool, stations);
        QFETCH(bool, cameras);
        const LatLng here{48.37, 10.89};
        // All three lie within a few hundredths of a degree of `here`. Their powers of 22, 50 and
        // 150 kW are chosen to give three different marker pictures.
        const QList<standin::StandinStation> served{stationOf(1, {48.371, 10.891}, 22.0),
                                                    stationOf(2, {48.372, 10.892}, 50.0),
                                                    stationOf(3, {48.373, 10.893}, 150.0)};
        // Declared before the controller, so it is destroyed after it and the services outlast
        // anything the controller may still ask for.
        ServedStations standins(served);
        standin::GoingElectricStandin &goingElectric = standins.goingElectric;
        standin::SpeedCameraStandin &speedCameras = standins.speedCameras;
        standin::RecordedAnswer answer;
        answer.path = QString::fromLatin1(standin::SpeedCameraStandin::kPoisPath);
        answer.body = Test::readData(u"speed-cameras/pois.in.json"_s);
        speedCameras.serve(answer);

        globalData().currentPosition = toGeoPosition(here);
        globalLists().currentRouteConfiguration->showSpeedCameraMarkerNavigation = cameras;
        // Built by hand instead of through open(), because the marker picture function has to be
        // replaced and that is not offered there.
        NavigationServices services;
        services.guidance = m_guidance;
        services.now = [this] { return m_now; };
        services.markerImageBytes = &assetNameAsImage;
        routeSetAsCurrent(*routeThrough({kStart, kDestination}));
        NavigationController controller(std::move(services), *m_view);
        controller._navigationInit();
        Test::await(controller._onViewCreated(m_guidance->viewController()));
        if (stations)
            Test::await(controller._toggleChargingStations());
        // Switching the stations on may have set markers already. Clearing the calls leaves those
        // of the tick.
        m_guidance->clearCalls();
        const int redraws = m_view->redraws;

        Test::await(controller._navigationRefresh());
        // One call for each layer shown: 0 with both off, 1 with one on, 2 with both on.
        QCOMPARE(m_guidance->callCount(u"view.setMarkers"_s), int(stations) + int(cameras));
        QCOMPARE(goingElectric.server().requestLog().isEmpty(), !stations);
        QCOMPARE(speedCameras.server().requestLog().isEmpty(), !cameras);
        QVERIFY(m_view->redraws > redraws); // the last step redraws the screen
        // Holds the markers of the last call. With both layers on these are the cameras, which is
        // why that case is tested first below and expects camera markers alone.
        const QList<GuidanceMarker> markers = m_guidance->view()->markers;
        if (cameras) {
            QVERIFY(!markers.isEmpty());
            QCOMPARE(markers.size(), globalLists().speedCameraList.size());
            for (const GuidanceMarker &marker : markers) {
                QVERIFY(marker.id.startsWith(u"speedCamera-"_s));
                QCOMPARE(m_guidance->markerImages.value(marker.imageId.toInt()),
                         QByteArray("assets/images/markerSpeedCamera.png"));
            }
        } else if (stations) {
            QCOMPARE(markers.size(), 3);
            QStringList images;
            // The picture is found by the id under which the guidance registered it, and its bytes
            // are the asset's path. The order of the list is that of the stations served.
            for (const GuidanceMarker &marker : markers)
                images.append(QString::fromUtf8(m_guidance->markerImages.value(marker.imageId.toInt())));
            QCOMPARE(images, (QStringList{u"assets/images/charging-station-location-ac.png"_s,
                                          u"assets/images/charging-station-location-dc.png"_s,
                                          u"assets/images/charging-station-location-hpc.png"_s}));
            QCOMPARE(markers[1].title, u"Netz 2 - 2"_s);
            // The tick shows two points in all but a question mark for the free ones, as these
            // stations have no EnBW id to learn their state from.
            QCOMPARE(markers[1].infoText, u"\u26A1 ?/2 Max: 50.0 kW - Ladeweg 2, Augsburg "_s);
            QCOMPARE(markers[1].position, (GeoPosition{48.372, 10.892}));
        } else {
            QVERIFY(markers.isEmpty());
        }
        controller._navigationFinished();
    }

    // Without guidance the screen draws on its own map, for which the controller keeps the
    // stations and cameras in its state. Each tick still has to run to its last step, with no step
    // reporting the missing guidance as an error.
    void withoutGuidanceTheLayersAreDrawnOnTheOwnMapAndEveryTickRunsToItsEnd()
    {
        Test::LogCapture log;
        const LatLng here{48.37, 10.89};
        ServedStations standins({stationOf(1, {48.371, 10.891}, 22.0), stationOf(2, {48.372, 10.892}, 150.0)});
        standin::RecordedAnswer answer;
        answer.path = QString::fromLatin1(standin::SpeedCameraStandin::kPoisPath);
        answer.body = Test::readData(u"speed-cameras/pois.in.json"_s);
        standins.speedCameras.serve(answer);
        globalData().currentPosition = toGeoPosition(here);
        globalLists().currentRouteConfiguration->showSpeedCameraMarkerNavigation = true;
        auto unavailable = std::make_shared<UnavailableGuidanceService>();
        NavigationServices services;
        services.guidance = unavailable;
        services.now = [this] { return m_now; };
        routeSetAsCurrent(*routeThrough({kStart, kStop, kDestination}));
        NavigationController controller(std::move(services), *m_view);
        controller._navigationInit();
        QVERIFY_THROWS_EXCEPTION(GuidanceUnavailableError,
                                 Test::await(controller._onViewCreated(unavailable->viewController())));
        // The switch works: the stations are the screen's own map's, no guidance layer is asked for.
        Test::await(controller._toggleChargingStations());
        QVERIFY(controller.state().chargingStationsShown);
        // An impossible consumption as a marker. The tick's energy step has to replace it with a
        // value of 0 or more, which proves that the step ran.
        controller.state().route->routePoints[2].consumptionToReachInKwH = -1.0;

        for (int tick = 0; tick < 3; ++tick) {
            // Remembered anew for each tick, so that every single one has to reach the redraw at
            // its end, not just the first.
            const int redraws = m_view->redraws;
            Test::await(controller._navigationRefresh());
            QVERIFY(m_view->redraws > redraws); // ran to its last step
        }
        QStringList stationIds;
        for (const ChargingStation &station : controller.state().mapStations)
            stationIds.append(station.stationId);
        QCOMPARE(stationIds, (QStringList{u"1"_s, u"2"_s}));
        QVERIFY(!controller.state().mapSpeedCameras.isEmpty());
        // The cameras on the own map have to be the same markers as the ones built for the
        // guidance, so the two ways of drawing cannot drift apart.
        QCOMPARE(controller.state().mapSpeedCameras, speedCameraNavigationMarkers());
        QVERIFY(controller.state().route->routePoints[2].consumptionToReachInKwH >= 0.0); // the energy step ran
        QCOMPARE(log.errorsStartingWith(u"Exception Zone Error"_s), 0);

        // Switched off, the own map's stations go at once; the cameras stay while the route shows them.
        Test::await(controller._toggleChargingStations());
        QVERIFY(controller.state().mapStations.isEmpty());
        QVERIFY(!controller.state().mapSpeedCameras.isEmpty());
        controller._navigationFinished();
    }

    void aFailingStepOfTheTickIsReportedOnceAndTheTickGoesOn_data()
    {
        QTest::addColumn<QString>("failing"); ///< the service or guidance call that fails
        QTest::addColumn<QString>("error");
        QTest::addRow("stations service") << u"stations"_s << u"Exception Zone Error: no stations today"_s;
        QTest::addRow("guidance markers") << u"setMarkers"_s << u"Exception Zone Error: setMarkers failed"_s;
        QTest::addRow("guidance marker images")
            << u"registerMarkerImage"_s << u"Exception Zone Error: registerMarkerImage failed"_s;
    }

    // One broken step must neither stop the steps after it nor fill the log at each tick. Three
    // failing ticks give one report; after a tick that works, a new failure is reported again,
    // which makes two.
    void aFailingStepOfTheTickIsReportedOnceAndTheTickGoesOn()
    {
        QFETCH(QString, failing);
        QFETCH(QString, error);
        bool stationsFail = failing == u"stations"_s;
        NavigationServices services;
        services.guidance = m_guidance;
        services.now = [this] { return m_now; };
        // Takes the flag by reference, so the test can switch the failure off and on while the
        // controller lives. The flag is declared before the controller and therefore outlasts it.
        services.stationsInBounds = [&stationsFail](LatLngBounds, RouteConfiguration) {
            return stationsOrFailure(stationsFail);
        };
        // Each failure is set where its call is made: the markers belong to the view, the pictures
        // to the guidance itself. The failing station service is already covered by the flag.
        if (failing == u"setMarkers"_s)
            m_guidance->view()->failing.insert(failing);
        else if (failing != u"stations"_s)
            m_guidance->failing.insert(failing);
        routeSetAsCurrent(*routeThrough({kStart, kDestination}));
        NavigationController controller(std::move(services), *m_view);
        controller._navigationInit();
        Test::await(controller._onViewCreated(m_guidance->viewController()));
        Test::await(controller._toggleChargingStations());
        // Started after the layer was switched on, so the count below covers the ticks and nothing
        // that was logged before.
        Test::LogCapture log;

        for (int tick = 0; tick < 3; ++tick) {
            const int redraws = m_view->redraws;
            Test::await(controller._navigationRefresh());
            QVERIFY(m_view->redraws > redraws);
        }
        QCOMPARE(log.errorsStartingWith(error), 1);

        // Once the step works again, a new failure is reported anew.
        stationsFail = false;
        m_guidance->view()->failing.clear();
        m_guidance->failing.clear();
        Test::await(controller._navigationRefresh());
        // The single station is on the map, so this tick really got through the step that had
        // failed. Without such a success in between, the next failure would count as the old one
        // going on.
        QCOMPARE(m_guidance->view()->markers.size(), 1);
        stationsFail = failing == u"stations"_s;
        if (failing == u"setMarkers"_s)
            m_guidance->view()->failing.insert(failing);
        else if (failing != u"stations"_s)
            m_guidance->failing.insert(failing);
        Test::await(controller._navigationRefresh());
        QCOMPARE(log.errorsStartingWith(error), 2);
        controller._navigationFinished();
    }

    void unreadMessagesAreAnnouncedOnceWhileATickWaits_data()
    {
        QTest::addColumn<NotificationClass>("notificationClass");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("announced");
        QTest::addRow("unread text") << NotificationClass::textMessage << false << true;
        QTest::addRow("unread voice") << NotificationClass::audioMessage << false << true;
        QTest::addRow("read voice") << NotificationClass::audioMessage << true << false;
        QTest::addRow("unread car share") << NotificationClass::carShare << false << false;
    }

    // An unread text or voice message is announced by a sound, after which the controller listens
    // for the driver's answer. Messages already read and other classes stay silent. A tick that
    // comes while another still waits for the sound has to pass without doing anything.
    void unreadMessagesAreAnnouncedOnceWhileATickWaits()
    {
        QFETCH(NotificationClass, notificationClass);
        QFETCH(bool, read);
        QFETCH(bool, announced);
        FakeAudioDevices *audio = m_audio;
        auto message = std::make_shared<NotificationData>();
        message->id = u"message-1"_s;
        message->notificationClass = notificationClass;
        message->read = read;
        // Put straight into the global list, without the backend, since the tick decides by this
        // list and the flag below.
        globalLists().notificationList = {message};
        globalData().hasUnreadNotifications = true;

        NavigationController &controller = open(routeThrough({kStart, kDestination}));
        Test::await(controller._onViewCreated(m_guidance->viewController()));
        const int redraws = m_view->redraws;
        const qsizetype players = audio->players.size(); // the screen's own player is one
        // Kept and not awaited yet, because this tick waits for the sound, which ends only when
        // the test says so further down.
        auto first = controller._navigationRefresh();
        if (announced) {
            QTRY_VERIFY_WITH_TIMEOUT(audio->lastPlayer() && audio->lastPlayer()->state() == PlayerState::playing, 10000);
            QCOMPARE(controller.state().unreadMessages.size(), 1);
            // A tick while this one waits for the sound is skipped: no second announcement.
            Test::await(controller._navigationRefresh());
            QCOMPARE(audio->players.size(), players + 1);
            // No redraw so far, although two ticks were called: the first is still waiting and the
            // second was skipped before its last step.
            QCOMPARE(m_view->redraws, redraws);
            // Ends the sound, which lets the first tick go on to listening and to its redraw.
            audio->lastPlayer()->finish();
        }
        Test::await(std::move(first));
        QCOMPARE(audio->players.size(), players + (announced ? 1 : 0));
        QVERIFY(m_view->redraws > redraws);
        // After the sound it listens for the answer.
        QCOMPARE(controller.state().speechStatus, announced ? SpeechStatus::listening : SpeechStatus::stopped);
    }
    // -- spoken commands -----------------------------------------------------------------------------------------

    void spokenCommands_data()
    {
        QTest::addColumn<AppLanguages>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("guidanceRunning");
        QTest::addColumn<bool>("speechOutput");
        QTest::addColumn<QStringList>("calls");     ///< guidance calls made, in this order (others between)
        QTest::addColumn<QStringList>("questions"); ///< titles of the questions asked
        QTest::addColumn<bool>("speechOutputAfter");
        QTest::addColumn<bool>("instructionsAfter");
        QTest::addColumn<bool>("stationsAfter");
        const QString end = u"Delete temporary route data?"_s;
        QTest::addRow("yes with nothing unread") << AppLanguages::en << u"yes"_s << false << false << QStringList()
                                                 << QStringList() << false << true << false;
        // The words name the subject and the command switches it over from its present state, so
        // the expected call depends on the `guidanceRunning` column and not on "stop" or "start".
        QTest::addRow("navigation stop starts a stopped guidance")
            << AppLanguages::en << u"Navigation stop"_s << false << false << QStringList{u"startGuidance"_s}
            << QStringList() << false << true << false;
        QTest::addRow("navigation start stops a running guidance")
            << AppLanguages::en << u"navigation start"_s << true << false << QStringList{u"stopGuidance"_s}
            << QStringList() << false << true << false;
        QTest::addRow("speech off turns it on") << AppLanguages::en << u"speech off"_s << false << false
                                                << QStringList{u"setAudioGuidance"_s} << QStringList() << true
                                                << true << false;
        QTest::addRow("show charging") << AppLanguages::en << u"show charging stations"_s << false << false
                                       << QStringList{u"view.showStationLayer"_s} << QStringList() << false << true
                                       << true;
        // Matches two commands, and both are expected to run. The end's question gets no scripted
        // answer, so it counts as closed, and the start comes after the end in the list of calls.
        QTest::addRow("close and start run both") << AppLanguages::en << u"navigation close start"_s << false << false
                                                  << QStringList{u"endGuidance"_s, u"startGuidance"_s}
                                                  << QStringList{end} << false << true << false;
        QTest::addRow("navi instructions off") << AppLanguages::en << u"navigation instructions off"_s << false
                                               << false << QStringList() << QStringList() << false << false << false;
        QTest::addRow("German instructions off") << AppLanguages::de << u"Navigationsanweisungen aus"_s << false
                                                 << false << QStringList() << QStringList() << false << false << false;
        // A second toggle by the same words would bring the speech output back to false, so the
        // expected true shows that it ran once.
        QTest::addRow("German speech on toggles once")
            << AppLanguages::de << u"Sprachausgabe ein"_s << false << false << QStringList{u"setAudioGuidance"_s}
            << QStringList() << true << true << false;
        QTest::addRow("German close") << AppLanguages::de << u"Navigation beenden"_s << false << false
                                      << QStringList{u"endGuidance"_s} << QStringList{u"Löschen temporäre Routen Daten"_s}
                                      << false << true << false;
        QTest::addRow("no match") << AppLanguages::en << u"hello there"_s << false << false << QStringList()
                                  << QStringList() << false << true << false;
    }

    // Feeds a spoken sentence through the scripted recogniser and checks which guidance calls,
    // questions and switches follow. The state is set by hand before listening, so a row can begin
    // with a running guidance without starting one.
    void spokenCommands()
    {
        QFETCH(AppLanguages, language);
        QFETCH(QString, text);
        QFETCH(bool, guidanceRunning);
        QFETCH(bool, speechOutput);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, questions);
        QFETCH(bool, speechOutputAfter);
        QFETCH(bool, instructionsAfter);
        QFETCH(bool, stationsAfter);
        // Comes before the opening, since both the matching of the words and the titles of the
        // questions depend on the language. It is set back to English at the end for the tests
        // that follow.
        setLanguageTexts(globalData().languageTexts, language, nullptr);
        NavigationController &controller =
            open(routeThrough({kStart, kDestination}, RoutePointType::currentLocation));
        Test::await(controller._onViewCreated(m_guidance->viewController()));
        controller.state().guidanceRunning = guidanceRunning;
        controller.state().speechOutput = speechOutput;
        Test::await(controller._listenForCommand());
        QVERIFY(controller.state().waitingForCommand);
        ScriptedSpeechBackend *recogniser = speech().lastBackend();
        QVERIFY(recogniser && recogniser->isRunning());
        m_guidance->clearCalls();
        Test::LogCapture log;

        // The words come, then a pause of silence ends the utterance, which runs them.
        recogniser->hear(text);
        // Moves the scripted timer three seconds on, so the pause that ends an utterance needs no
        // real waiting.
        speech().lastTimer()->advance(std::chrono::seconds(3));
        QCOMPARE(controller.state().speechStatus, SpeechStatus::stopped);
        // The command runs on its own after the utterance, with nothing for the test to await.
        // This log line shows that it was started with exactly the words heard.
        QTRY_VERIFY(log.contains(u"NavigationScreen - _speechCommandExecute: "_s + text));
        QTRY_COMPARE(m_view->asked, questions);
        // The position after the last match. Each call is searched from there on, so other calls
        // may lie between the expected ones but their order has to hold: after a match at index 3
        // the next one has to be at 4 or later. A missing call gives -1 and keeps the check
        // waiting.
        qsizetype at = 0;
        for (const QString &call : calls) {
            QTRY_VERIFY(m_guidance->calls().indexOf(call, at) >= at);
            at = m_guidance->calls().indexOf(call, at) + 1;
        }
        const NavigationState &state = controller.state();
        QCOMPARE(state.speechOutput, speechOutputAfter);
        QCOMPARE(state.instructionsShown, instructionsAfter);
        QCOMPARE(state.chargingStationsShown, stationsAfter);
        QVERIFY(!state.waitingForCommand);
        QVERIFY(state.recognisedText.isEmpty());
        QVERIFY(!state.playingMessage);
        QVERIFY(!recogniser->isRunning());
        if (!questions.isEmpty()) // the end left the screen
            QCOMPARE(m_view->leaves, 1);
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
    }

    // Plays a voice message and then a text, and checks at two moments in between that a message
    // is marked as read once it is over and before the next begins. A crash in the middle would
    // thus leave the rest unread.
    void yesPlaysTheUnreadMessagesAndMarksEachReadInTurn()
    {
        const QByteArray recording("a voice from Berta");
        const auto voice = storeMessage(u"11111111-0000-4000-8000-000000000001"_s, NotificationClass::audioMessage,
                                        QString::fromLatin1(recording), false);
        const auto text = storeMessage(u"11111111-0000-4000-8000-000000000002"_s, NotificationClass::textMessage,
                                       u"Running late"_s, false);
        Test::await(reloadNotifications());
        NavigationController &controller = open(routeThrough({kStart, kDestination}));
        // Collected by hand, in place of a tick that announces the messages.
        controller.state().unreadMessages = NavigationController::_unreadMessages();
        QCOMPARE(controller.state().unreadMessages.size(), 2);
        auto *player = static_cast<FakeAudioPlayer *>(controller.audioPlayer());
        bool voiceReadBeforeText = false;
        QString senderWhileText;
        // Runs in the middle of the text's presentation, the one moment at which it can be seen
        // that the voice message before it is already stored as read and whose name is on the
        // panel.
        m_view->whilePresentingText = [&] {
            voiceReadBeforeText = storedAsRead(voice->id);
            senderWhileText = controller.state().messageSenderName;
        };

        auto running = controller.playUnreadMessages(); // the message button's tap: "yes"
        QTRY_COMPARE(player->state(), PlayerState::playing);
        QVERIFY(controller.state().playingMessage);
        QCOMPARE(controller.state().messageSenderName, u"Berta"_s);
        QCOMPARE(player->playedPaths, QStringList{voiceMessagePlaybackPath()});
        QCOMPARE(player->playedBytes, QList<QByteArray>{recording});
        // Still unread while it plays, as a message that is cut off has not been heard.
        QVERIFY(!storedAsRead(voice->id));
        // Lets the playback end; without it the command would go on waiting.
        player->finish();
        Test::await(std::move(running));
        QCOMPARE(m_view->presentedTexts, QStringList{u"Running late"_s});
        QVERIFY(voiceReadBeforeText);
        QCOMPARE(senderWhileText, u"Berta"_s);
        QVERIFY(storedAsRead(text->id));
        QVERIFY(!controller.state().playingMessage);
        QVERIFY(controller.state().messageSenderName.isEmpty());

        // The long press: the last message heard, again, without its sender's name.
        senderWhileText = u"(none)"_s;
        Test::await(controller.playLastMessage());
        QCOMPARE(m_view->presentedTexts, (QStringList{u"Running late"_s, u"Running late"_s}));
        QCOMPARE(senderWhileText, QString());
        // The repeated message is the text, so the player has not been used a second time.
        QCOMPARE(player->playedPaths.size(), 1);
        // The backend keeps its rows between the tests. Left there, these messages would turn up
        // in the next test that reloads the notifications.
        fixture().sqlExec(u"DELETE FROM public.notifications WHERE \"userId\" = $1"_s, {m_session->user.userId});
    }

    // The button may be pressed before any tick has collected the unread messages into the state.
    // It then has to gather them itself instead of finding an empty list and doing nothing.
    void theMessageButtonPlaysWhatIsUnreadBeforeAnyAnnouncement()
    {
        // The button is amber from the poll that found the message; no tick has announced it yet.
        const auto voice = storeMessage(u"11111111-0000-4000-8000-000000000005"_s, NotificationClass::audioMessage,
                                        u"before the first tick"_s, false);
        Test::await(reloadNotifications());
        globalData().hasUnreadNotifications = true;
        NavigationController &controller = open(routeThrough({kStart, kDestination}));
        // The precondition of this case: the state is still empty although the flag says there is
        // something unread.
        QVERIFY(controller.state().unreadMessages.isEmpty());
        auto *player = static_cast<FakeAudioPlayer *>(controller.audioPlayer());

        auto running = controller.playUnreadMessages();
        QTRY_COMPARE(player->state(), PlayerState::playing);
        QCOMPARE(controller.state().messageSenderName, u"Berta"_s);
        player->finish();
        Test::await(std::move(running));
        QVERIFY(storedAsRead(voice->id));
        QVERIFY(!controller.state().playingMessage);
        fixture().sqlExec(u"DELETE FROM public.notifications WHERE \"userId\" = $1"_s, {m_session->user.userId});
    }

    // A playback that never reports its end must not block the command. Its length plus a margin
    // is the limit, after which the player is released and the message counts as read. finish() is
    // not called here at all.
    void aVoiceMessageThatNeverEndsStopsAfterItsLength()
    {
        const auto voice = storeMessage(u"11111111-0000-4000-8000-000000000003"_s, NotificationClass::audioMessage,
                                        u"a stalled decoder"_s, false);
        Test::await(reloadNotifications());
        NavigationServices services;
        services.guidance = m_guidance;
        services.now = [this] { return m_now; };
        services.playbackMargin = std::chrono::milliseconds(0);
        routeSetAsCurrent(*routeThrough({kStart, kDestination}));
        NavigationController controller(std::move(services), *m_view);
        auto *player = static_cast<FakeAudioPlayer *>(controller.audioPlayer());
        // Together with the margin of 0 this makes a limit of 0 ms, so the awaited command returns
        // at once instead of after a real length.
        player->mediaDuration = std::chrono::milliseconds(0);
        controller.state().unreadMessages = NavigationController::_unreadMessages();
        Test::LogCapture log;
        Test::await(controller._speechCommandExecute(u"yes"_s));
        QCOMPARE(player->state(), PlayerState::released);
        QVERIFY(!controller.state().playingMessage);
        QVERIFY(storedAsRead(voice->id));
        fixture().sqlExec(u"DELETE FROM public.notifications WHERE \"userId\" = $1"_s, {m_session->user.userId});
    }

    // A failure of the player itself ends the whole command with an exception, unlike a message
    // with unusable content, which is skipped. Nothing is marked as read, so that the driver can
    // hear everything once the sound works.
    void aVoiceMessageThatCannotBePlayedStaysUnreadAndEndsTheCommand()
    {
        const auto voice = storeMessage(u"11111111-0000-4000-8000-000000000006"_s, NotificationClass::audioMessage,
                                        u"no sound here"_s, false);
        const auto text = storeMessage(u"11111111-0000-4000-8000-000000000007"_s, NotificationClass::textMessage,
                                       u"after the voice"_s, false);
        Test::await(reloadNotifications());
        NavigationController &controller = open(routeThrough({kStart, kDestination}));
        auto *player = static_cast<FakeAudioPlayer *>(controller.audioPlayer());
        player->failPlay = true; // as a machine without a sound device
        controller.state().unreadMessages = NavigationController::_unreadMessages();
        const int redraws = m_view->redraws;

        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Test::await(controller.playUnreadMessages()));
        // Never heard: unread, the panel and the button no longer show a playing message, and the
        // command went no further.
        Test::await(reloadNotifications());
        QVERIFY(!storedAsRead(voice->id));
        // The text comes after the failed voice message and was not reached, so it stays unread
        // too.
        QVERIFY(!storedAsRead(text->id));
        QVERIFY(m_view->presentedTexts.isEmpty());
        QVERIFY(!controller.state().playingMessage);
        QVERIFY(controller.state().messageSenderName.isEmpty());
        QVERIFY(m_view->redraws > redraws);

        // With sound, the same messages play and are marked read.
        player->failPlay = false;
        // The same controller has to recover: the failed command may leave nothing behind that
        // blocks a second one.
        auto running = controller.playUnreadMessages();
        QTRY_COMPARE(player->state(), PlayerState::playing);
        player->finish();
        Test::await(std::move(running));
        QVERIFY(storedAsRead(voice->id));
        QVERIFY(storedAsRead(text->id));
        fixture().sqlExec(u"DELETE FROM public.notifications WHERE \"userId\" = $1"_s, {m_session->user.userId});
    }

    void aVoiceMessageThatIsNoRecordingIsSkippedAndTheOthersPlay_data()
    {
        QTest::addColumn<QString>("messageAudio"); ///< as the notification holds it
        // The blanks and the exclamation mark are no base64 characters.
        QTest::addRow("not base64") << u"this is not base64!"_s;
        // Three of four characters, "YWJ". A complete base64 text has a length that is a multiple
        // of four.
        QTest::addRow("base64 without its padding") << u"YWJj"_s.left(3);
        // Valid base64 that is too long. Four characters decode to three bytes, so the division by
        // 3 loses at most 2 bytes of the limit and the 8 extra characters add 6, which puts the
        // result at least 4 bytes above it.
        QTest::addRow("too large") << QString(int(kMaxVoiceMessageBytes / 3 * 4 + 8), u'A');
    }

    // One unusable voice message must not keep the others from being played. It is skipped with
    // one report and stays unread, and on this screen it is not brought up again, neither by a
    // tick nor by the button.
    void aVoiceMessageThatIsNoRecordingIsSkippedAndTheOthersPlay()
    {
        QFETCH(QString, messageAudio);
        // Built by hand, because storeMessage() would encode the content and so turn it into a
        // proper recording.
        auto bad = std::make_shared<NotificationData>();
        bad->id = u"11111111-0000-4000-8000-000000000008"_s;
        bad->userId = m_session->user.userId;
        bad->sharedUserId = m_session->user.userId;
        bad->notificationClass = NotificationClass::audioMessage;
        bad->messageTitle = u"Message"_s;
        bad->messageAudio = messageAudio;
        // A minute older than the good message, so the two have different times.
        bad->notificationDateTime = m_now.addSecs(-60);
        Test::await(databaseBackend().notificationSave(*bad));
        const auto good = storeMessage(u"11111111-0000-4000-8000-000000000009"_s, NotificationClass::audioMessage,
                                       u"a good one"_s, false);
        Test::await(reloadNotifications());
        globalData().hasUnreadNotifications = true;
        NavigationController &controller = open(routeThrough({kStart, kDestination}));
        Test::await(controller._onViewCreated(m_guidance->viewController()));
        auto *player = static_cast<FakeAudioPlayer *>(controller.audioPlayer());
        Test::LogCapture log;

        auto running = controller.playUnreadMessages();
        QTRY_COMPARE(player->state(), PlayerState::playing);
        // Just the good recording has reached the player; the unusable one was sorted out before.
        QCOMPARE(player->playedBytes, QList<QByteArray>{QByteArray("a good one")});
        player->finish();
        Test::await(std::move(running));
        QVERIFY(storedAsRead(good->id));
        QVERIFY(!storedAsRead(bad->id)); // never heard
        QVERIFY(!controller.state().playingMessage);
        QCOMPARE(log.errorsStartingWith(u"NavigationScreen - the voice message from Berta cannot be played"_s), 1);

        // Told once: it is neither announced nor played again on this screen.
        Test::await(reloadNotifications());
        const qsizetype players = m_audio->players.size();
        Test::await(controller._navigationRefresh());
        QCOMPARE(m_audio->players.size(), players); // no message-received sound
        QCOMPARE(controller.state().speechStatus, SpeechStatus::stopped);
        Test::await(controller.playUnreadMessages());
        // Still the one playback and, by the next line, the one report, after a tick and a further
        // press of the button.
        QCOMPARE(player->playedBytes.size(), 1);
        QCOMPARE(log.errorsStartingWith(u"NavigationScreen - the voice message"_s), 1);
        fixture().sqlExec(u"DELETE FROM public.notifications WHERE \"userId\" = $1"_s, {m_session->user.userId});
    }

    void aStepThatNeverEndsHoldsUpNoTick_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addRow("message-received sound") << u"sound"_s;
        QTest::addRow("stations service") << u"stations"_s;
    }

    // Gives a tick a step that does not come to an end, once the sound and once the station
    // service. Each step has a time limit, so the tick goes on without it and the following ticks
    // are not skipped as if one were still running.
    void aStepThatNeverEndsHoldsUpNoTick()
    {
        QFETCH(QString, step);
        auto message = std::make_shared<NotificationData>();
        message->id = u"message-stuck"_s;
        message->notificationClass = NotificationClass::textMessage;
        globalLists().notificationList = {message};
        // Set for the sound's row alone. In the other row the message is there but no announcement
        // is made, so the service is the one step that hangs.
        globalData().hasUnreadNotifications = step == u"sound"_s;
        auto never = std::make_shared<OneShot>(); // fired by nobody
        NavigationServices services;
        services.guidance = m_guidance;
        services.now = [this] { return m_now; };
        // Short enough for a quick test. The same number appears in the warning that is looked for
        // below.
        services.tickStepLimit = std::chrono::milliseconds(50);
        // Holds its own reference to the OneShot, so each tick's call waits for the same event,
        // which no one fires before the end of the test.
        services.stationsInBounds = [never](LatLngBounds, RouteConfiguration) { return stationsAfter(never); };
        routeSetAsCurrent(*routeThrough({kStart, kDestination}));
        NavigationController controller(std::move(services), *m_view);
        controller._navigationInit();
        Test::await(controller._onViewCreated(m_guidance->viewController()));
        if (step == u"stations"_s)
            Test::await(controller._toggleChargingStations());
        Test::LogCapture log;
        const qsizetype players = m_audio->players.size();

        for (int tick = 0; tick < 2; ++tick) {
            const int redraws = m_view->redraws;
            Test::await(controller._navigationRefresh()); // ends although the step does not
            QVERIFY(m_view->redraws > redraws);
        }
        if (step == u"sound"_s) {
            // The sound was given up and its player released; the answer is listened for (so the
            // second tick announces nothing again).
            QCOMPARE(m_audio->players.size(), players + 1);
            // The list keeps an entry for each player ever made, so its size still grows by one,
            // while the entry itself turns null when the player is destroyed. That shows the
            // unfinished sound was released.
            QVERIFY(m_audio->players.last().isNull());
            QCOMPARE(controller.state().speechStatus, SpeechStatus::listening);
        } else {
            // Said once as a warning, not at every tick.
            const QStringList said = log.lines().filter(u"did not end within 50 ms"_s);
            QCOMPARE(said.size(), 1);
            QVERIFY2(said.first().startsWith(u"warning: "_s), qPrintable(said.first()));
        }
        // A step that takes too long is a warning and not an error, so the error list has to stay
        // empty in both rows.
        QVERIFY(log.errors().isEmpty());
        controller._navigationFinished();
        never->fire(); // the service answers at last; nobody waits for it any more
    }

    // Saying no to the announcement marks the messages as read without playing them. It also ends
    // the listening, and what had been recognised up to then must not be run as a command.
    void noMarksTheUnreadReadAndAResetDropsTheWordsHeard()
    {
        const auto voice = storeMessage(u"11111111-0000-4000-8000-000000000004"_s, NotificationClass::audioMessage,
                                        u"later"_s, false);
        Test::await(reloadNotifications());
        NavigationController &controller = open(routeThrough({kStart, kDestination}));
        controller.state().unreadMessages = NavigationController::_unreadMessages();
        Test::await(controller._listenForCommand());
        // Words without the pause that would end the utterance, so they are pending when the reset
        // comes. Had they been run, the charging stations would be shown.
        speech().lastBackend()->hear(u"show charging"_s);
        // A reset while listening (here the message button's "no") stops the recognition; the words heard
        // so far are not run as a command.
        Test::await(controller._speechCommandExecute(u"no"_s));
        QVERIFY(!controller.state().chargingStationsShown);
        QCOMPARE(controller.state().speechStatus, SpeechStatus::stopped);
        // Polled, because the command may return before the backend has stored the mark.
        QTRY_VERIFY_WITH_TIMEOUT(storedAsRead(voice->id), 10000);
        fixture().sqlExec(u"DELETE FROM public.notifications WHERE \"userId\" = $1"_s, {m_session->user.userId});
    }
};

// Supplies main() with a Qt application and runs the private slots in the order of their
// declaration. The moc output has to be included after the class, because a Q_OBJECT class
// declared in a .cpp file has no header from which it would be built.
QTEST_MAIN(NavigationControllerTest)
#include "navigation_controller_test.moc"
