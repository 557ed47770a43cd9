/*
 * Drives the navigation screen through real widgets: a test puts a route and a car into the global
 * data, shows the root with the map page, opens the screen on its stack and then clicks, holds or
 * emits position fixes. Results are read from the widgets, from the controller's state, from the
 * captured log and from the database. Much of the work runs in tasks and animations, so many
 * checks poll until the expected state is reached. init() and cleanup() rebuild the globals, the
 * position facility and the window around every test, while the backend session is shared by all
 * of them.
 */
#include "screens/navigation/navigation_screen.h"

#include "backend/api_keys.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "map/map_view.h"
#include "navigation/map_screen.h"
#include "platform/log.h"
#include "platform/unawaited_tasks.h"
#include "routing/route_utilities.h"
#include "routing/routing_calculations_backend_google.h"
#include "navigation_session/navigation_panels.h"
#include "platform/audio.h"
#include "screens/navigation/guidance_placeholder_view.h"
#include "screens/navigation/speech_command_help_dialog.h"
#include "screens/route/route_planning_screen.h"
#include "screens/route/route_stop_overview.h"
#include "speech/scripted_speech.h"
#include "speech/speech_facility.h"
#include "speech/typed_command_backend.h"
#include "screens/navigation/typed_command_popup.h"
#include "screens/navigation/soc_at_next_stop_dialog.h"
#include "standin/google_standin.h"
#include "ui/app_dialog.h"
#include "ui/application_root.h"
#include "ui/app_colors.h"
#include "ui/icon_button.h"
#include "ui/scrolling_text.h"
#include "ui/press_and_hold.h"
#include "ui/scale_transition.h"
#include "ui/screen_stack.h"
#include "ui/ui_scale.h"

#include "backend/routing_session.h"
#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

// Used as a prefix to count the errors in the captured log that come from calls the missing
// guidance refused.
const QString kZoneError = u"Exception Zone Error: instance has not been set for the platform."_s;

const LatLng kStart{48.13743, 11.57549};
const LatLng kStop{48.0, 11.4};
const LatLng kDestination{47.42, 10.98};

// Builds a filled route in the order given: the first position is the start, the last the
// destination, those between are stop-overs. Three positions give "Point 0", "Point 1" and "Point
// 2". A single position becomes a start without a destination.
std::shared_ptr<RouteData> routeThrough(const QList<LatLng> &positions)
{
    auto route = std::make_shared<RouteData>();
    route->modelState = ModelState::filled;
    route->routePoints.clear();
    for (qsizetype i = 0; i < positions.size(); ++i) {
        RoutePoint point;
        point.modelState = ModelState::filled;
        point.routePointName = u"Point %1"_s.arg(i);
        point.routePointCoordinates = positions[i];
        point.routePointType = i == 0                      ? RoutePointType::start
                               : i == positions.size() - 1 ? RoutePointType::destination
                                                           : RoutePointType::stopover;
        route->routePoints.append(point);
    }
    // Comes last, because the markers are made from the points filled in above.
    routeSetMarkers(*route);
    return route;
}

/** Spoken commands typed into the popup, as on a desktop without a recogniser. */
class TypedSpeechFacility final : public SpeechFacility {
public:
    // The asker is looked up when a backend is made, so it has to be installed before the first
    // command is listened for.
    std::unique_ptr<SpeechBackend> makeBackend(const QString &locale) override
    {
        return std::make_unique<TypedCommandBackend>(locale, typedCommandAsker());
    }
};

/** A stand-in of the stop overview: only its long press. */
class LongPressPanel : public QWidget {
    Q_OBJECT
Q_SIGNALS:
    // Emitted by the test itself, so no hold has to be simulated on the panel.
    void longPressed();
};

} // namespace

/** The navigation screen on a real window offscreen, with the platform's guidance (which has none):
 *  opened by the map page's navigate button, its failures shown as alerts, the stand-ins for the
 *  platform's gestures, the state-of-charge dialog, the position that follows the position facility
 *  and the scale factors. The backend and Google stand-ins answer the saves and the calculation. */
class NavigationScreenTest : public QObject {
    Q_OBJECT
private:
    // Made once in initTestCase() and kept for all tests, so rows a test writes to the backend are
    // still there for the next one.
    std::unique_ptr<Test::RoutingSession> m_session;
    // Made anew for each test. The global data holds a plain pointer to it, which cleanup() clears
    // before the object is freed.
    std::unique_ptr<FakeLocationService> m_location;
    std::unique_ptr<ApplicationRoot> m_root;

    // A failed QVERIFY in a helper returns from the helper and not from the test. That is why the
    // tests check the screen pointer again after opening.
    void showRoot()
    {
        m_root = std::make_unique<ApplicationRoot>([] { return new MapScreen(nullptr); });
        m_root->resize(410, 900);
        m_root->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
    }

    // The page made by the root's factory lies at the bottom of the stack, whatever screens are
    // opened above it.
    MapScreen *mapPage() const { return qobject_cast<MapScreen *>(m_root->screens()->widget(0)); }
    // Null while something else is on top, so it serves both to wait for the opening and to see
    // whether another screen covers it.
    NavigationScreen *navigationScreen() const { return qobject_cast<NavigationScreen *>(m_root->screens()->top()); }

    /** Opens the screen for the current route on the root's stack; navigationScreen() gives it. */
    void openScreen()
    {
        openNavigationScreen(mapPage());
        QTRY_VERIFY_WITH_TIMEOUT(navigationScreen() != nullptr, 5000);
        // While the opening is animated the geometry is still changing; positions and clicks are
        // meaningful once it has ended.
        QTRY_VERIFY(!ScaleTransitionLayer::of(m_root->screens())->isRunning());
        // Shortens the hold, so that holdOn() gets its signal well within its limit.
        navigationScreen()->guidanceView()->map()->setLongPressTime(std::chrono::milliseconds(100));
    }

    // The dialog opened last, or null without one. When one dialog follows another this can still
    // be the earlier one, so tests in such a sequence compare the title as well.
    AppDialog *topDialog() const
    {
        const auto dialogs = openDialogs(m_root.get());
        return dialogs.isEmpty() ? nullptr : dialogs.last();
    }

    // Collects the texts of the alert labels by their object name; an empty list means that no
    // alert is shown.
    QStringList alerts() const
    {
        QStringList texts;
        for (const QLabel *label : m_root->findChildren<QLabel *>(u"errorAlert"_s))
            texts.append(label->text());
        return texts;
    }

    // Finds the button by its object name, which does not depend on the language of the texts.
    void clickButton(AppDialog *dialog, const QString &name)
    {
        auto *button = dialog->findChild<QPushButton *>(name);
        QVERIFY(button);
        button->click();
    }

    /** The leave button, answered "No, saved this route."; returns once the screen is gone. */
    void leaveKeepingTheRoute(NavigationScreen *screen)
    {
        // The guard turns null when the screen is deleted. After this helper the caller's own
        // pointer to the screen dangles and must not be used.
        const QPointer<NavigationScreen> guard(screen);
        screen->guidanceView()->leaveButton()->click();
        QTRY_VERIFY(topDialog());
        QCOMPARE(topDialog()->titleLabel()->text(), u"Delete temporary route data?"_s);
        clickButton(topDialog(), u"noButton"_s);
        QTRY_VERIFY(guard.isNull());
    }

    // Presses, keeps the button down until the signal arrives and only then releases. The spy's
    // wait counts emissions from its call on, so the hold time must be longer than zero. Sender
    // and signal are passed apart from the widget, because the signal may come from a helper
    // object, as with the minus button of the charging dialog.
    void holdOn(QWidget *widget, const QPoint &at, QObject *sender, const char *signal)
    {
        QSignalSpy held(sender, signal);
        QTest::mousePress(widget, Qt::LeftButton, {}, at);
        QVERIFY(held.wait(3000));
        QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        setAudioDevices(std::make_unique<FakeAudioDevices>()); // no sound device in a test
        // The scripted facility is the default of all tests. init() does not set it again, so a
        // test that replaces it has to put it back.
        setSpeechFacility(std::make_unique<ScriptedSpeechFacility>());
        m_session = std::make_unique<Test::RoutingSession>(u"navscreen"_s);
    }

    void cleanupTestCase()
    {
        // The screens go before the session that answers their requests.
        m_root.reset();
        m_session.reset();
    }

    // Gives every test the same start: a car of 50 kWh at 70 %, owned by the session's user and
    // current, and a fresh position facility. Tests that need other figures change them before
    // they open the screen, since the screen computes with them while opening.
    void init()
    {
        m_session->resetGlobals({48.15, 11.6});
        m_location = std::make_unique<FakeLocationService>();
        globalData().locationService = m_location.get();
        auto car = std::make_shared<CarData>();
        car->modelState = ModelState::filled;
        car->userId = m_session->user.userId;
        car->batteryNettoSizekWh = 50.0;
        car->actualSOC = 70.0;
        // The first three values are the factors of the speed squared, the speed and the constant
        // part: at 100 km/h 4 + 2 + 11 = 17 kWh per 100 km.
        car->consumptionConstants.insert(u"0"_s, QList<double>{0.0004, 0.02, 11.0, 1.0});
        globalLists().carList = {car};
        globalLists().currentCar = car;
        // Height first, then width; the same size as the window in showRoot().
        updateUiScaleFactors(900, 410);
    }

    // QtTest runs this after a failed test too, so it cannot rely on the screen having been left.
    // The order matters: the window goes first, then the tasks started for it are waited for, and
    // only then is the position facility taken away from under them.
    void cleanup()
    {
        LogAlertHub::instance().setEnabled(false);
        m_root.reset();
        // What waited for the screens ends with them, before the next test (or the program's end).
        QTRY_COMPARE_WITH_TIMEOUT(unawaitedTasksRunning(), 0, 20000);
        // Cleared before the object is freed, so the global pointer does not outlive it.
        globalData().locationService = nullptr;
        m_location.reset();
        // The hook is global. A test that uses the map page's navigate button installs it again
        // itself.
        mapPageHooks().openNavigationScreen = nullptr;
    }

    void navigateButtonOpensTheScreenWhoseGuidanceFailsAndItCanBeLeft()
    {
        // Capturing begins before the screen is opened, because the messages checked below are
        // written while it opens.
        Test::LogCapture log;
        installNavigationScreen();
        routeSetAsCurrent(*routeThrough({kStart, kDestination}));
        showRoot();
        // Alerts are off in the other tests; here they are switched on before the click, so that
        // the error raised during the opening becomes visible.
        LogAlertHub::instance().setEnabled(true);

        mapPage()->navigationButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(navigationScreen() != nullptr, 20000);
        NavigationScreen *screen = navigationScreen();
        QCOMPARE(screen->guidanceView()->noticeLabel()->text(),
                 u"Turn-by-turn guidance is not available on this platform."_s);
        QVERIFY(!screen->guidanceView()->routeLineLayer()->lines().isEmpty());
        QCOMPARE(screen->controller().state().route, globalLists().currentRoute);

        // The session cannot start, which is said as a warning, not shown; the call after it fails to
        // the zone handler, shown as a red alert.
        QTRY_VERIFY_WITH_TIMEOUT(log.errorsStartingWith(kZoneError) >= 1, 5000);
        // Exactly one alert: the warning about the session stays in the log, the refused call is
        // shown.
        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, 5000);
        QVERIFY(alerts()[0].endsWith(u"Exception Zone Error: instance has not been set for the platform."_s));
        QVERIFY(log.contains(u"NavigationScreen - turn-by-turn guidance is not available on this platform"_s));
        // The failed start of the session must not be logged as an error of the screen's own
        // initialisation.
        QCOMPARE(log.errorsStartingWith(u"NavigationScreen - _initNavigationSession"_s), 0);
        QVERIFY(!screen->controller().state().sessionInitialised);

        // The back arrow asks, then cleans up without the guidance it does not have and leaves: no
        // further alert.
        const QPointer<NavigationScreen> guard(screen);
        screen->backButton()->click();
        QTRY_VERIFY(topDialog());
        QCOMPARE(topDialog()->titleLabel()->text(), u"Delete temporary route data?"_s);
        clickButton(topDialog(), u"noButton"_s);
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(m_root->screens()->depth(), 1);
        // Still the single error from the opening. A second one would mean that the clean-up had
        // called the guidance although no session was initialised.
        QCOMPARE(log.errorsStartingWith(kZoneError), 1);
        QCOMPARE(alerts().size(), 1);
    }

    // Each row runs the test below once, with init() and cleanup() around it.
    void leavingEndsTheNavigationWhicheverWayItIsAsked_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addRow("back arrow") << u"back"_s;
        QTest::addRow("leave button") << u"leave"_s;
    }

    // Leaving asks about the route data and runs the clean-up: the own position is no longer shared
    // and the car is stored with what changed during the drive.
    void leavingEndsTheNavigationWhicheverWayItIsAsked()
    {
        QFETCH(QString, control);
        // A second account, so that the position is shared with a user the backend knows.
        const Test::UserSession friendSession = m_session->fixture().newUser(u"navscreenleave"_s);
        UserData friendUser;
        friendUser.id = friendSession.userId;
        friendUser.name = u"Friend"_s;
        // Counts the rows of the signed-in user's shared positions in the database: one while
        // sharing, none after the clean-up.
        const auto shares = [this] {
            return m_session->fixture()
                .sqlRows(u"SELECT * FROM public.\"userDataSocial\" WHERE \"userId\" = $1"_s, {m_session->user.userId})
                .size();
        };
        // Gives −1 when the car has no row or no level stored, a value that cannot be mistaken for
        // the expected 44.5, so the polling simply goes on.
        const auto storedSoc = [this] {
            const auto rows = m_session->fixture().sqlRows(
                u"SELECT \"actualSOC\" FROM public.\"carData\" WHERE id = $1"_s, {globalLists().currentCar->id});
            return rows.size() == 1 && !rows.at(0).at("actualSOC").is_null() ? rows.at(0).at("actualSOC").get<double>()
                                                                                : -1.0;
        };
        routeSetAsCurrent(*routeThrough({kStart, kStop, kDestination}));
        showRoot();
        openScreen();
        NavigationScreen *screen = navigationScreen();
        QVERIFY(screen);
        NavigationState &state = screen->controller().state();
        state.positionSharing = true; // as a pick of the side button leaves it
        state.shareUsers = {friendUser};
        // One refresh run by hand writes the share, without waiting for the timer.
        Test::await(screen->controller()._navigationRefresh());
        QTRY_COMPARE_WITH_TIMEOUT(shares(), std::size_t(1), 30000);
        // Changed in memory only, after the refresh. The database can show 44.5 only if leaving
        // stores the car.
        globalLists().currentCar->actualSOC = 44.5;

        const QPointer<NavigationScreen> guard(screen);
        // The row's text chooses the control; both ways must lead to the same question and the
        // same clean-up.
        if (control == u"back"_s)
            screen->backButton()->click();
        else
            screen->guidanceView()->leaveButton()->click();
        QTRY_VERIFY(topDialog());
        QCOMPARE(topDialog()->titleLabel()->text(), u"Delete temporary route data?"_s);
        clickButton(topDialog(), u"noButton"_s);
        QTRY_VERIFY(guard.isNull());
        // Both checks poll, since the screen may be gone before the backend has written the
        // results.
        QTRY_COMPARE_WITH_TIMEOUT(shares(), std::size_t(0), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(storedSoc(), 44.5, 30000);
    }

    // On a desktop the spoken commands are typed: the line opens over the navigation screen beside its
    // side buttons, is hidden under a screen opened over it and goes with the screen.
    void typedCommandLineBelongsToTheScreen()
    {
        // Replaces the scripted facility and installs the popup as the asker before the screen
        // listens for the first time.
        setSpeechFacility(std::make_unique<TypedSpeechFacility>());
        installTypedCommandPopup();
        routeSetAsCurrent(*routeThrough({kStart, kDestination}));
        showRoot();
        openScreen();
        NavigationScreen *screen = navigationScreen();
        QVERIFY(screen);
        Test::await(screen->controller()._listenForCommand());
        QTRY_COMPARE(screen->findChildren<TypedCommandPopup *>().size(), 1);
        TypedCommandPopup *popup = screen->findChildren<TypedCommandPopup *>().first();
        QVERIFY(popup->isVisible());
        // Buttons know their position relative to their own parent, so each is mapped into the
        // screen before it is compared with the popup.
        for (int i = 0; i < NavigationScreen::kSideButtonCount; ++i) {
            QWidget *button = screen->sideButton(NavigationScreen::SideButton(i));
            const QRect buttonBox(button->mapTo(screen, QPoint(0, 0)), button->size());
            QVERIFY2(!buttonBox.intersects(popup->geometry()), qPrintable(QString::number(i)));
        }

        // A screen over it (the log viewer) hides the line with the navigation screen.
        screen->controller()._openLogViewer();
        QTRY_VERIFY(m_root->screens()->top() != screen);
        QTRY_VERIFY(!ScaleTransitionLayer::of(m_root->screens())->isRunning());
        // The popup still exists here, but a child of a hidden widget is not visible.
        QVERIFY(!popup->isVisible());
        m_root->screens()->pop();
        QTRY_COMPARE(navigationScreen(), screen);

        // Leaving takes the line with it.
        const QPointer<TypedCommandPopup> line(popup);
        leaveKeepingTheRoute(screen);
        // Checked without waiting: the line must already be gone when the screen is deleted, not
        // some time later.
        QVERIFY(line.isNull());
        QVERIFY(m_root->findChildren<TypedCommandPopup *>().isEmpty());
        // Both settings are global and init() does not restore them, so the tests that follow
        // would otherwise get the typed line.
        setTypedCommandAsker(nullptr);
        setSpeechFacility(std::make_unique<ScriptedSpeechFacility>());
    }

    void pressAndHoldAsksWhetherTheNextPointIsReached()
    {
        routeSetAsCurrent(*routeThrough({kStart, kStop, kDestination}));
        showRoot();
        openScreen();
        NavigationScreen *screen = navigationScreen();
        QVERIFY(screen);
        MapView *map = screen->guidanceView()->map();
        const QPoint at(map->width() / 2, map->height() / 2);

        // The signature is matched as text, so the type has to be written with its namespace as
        // the signal declares it.
        holdOn(map, at, map, SIGNAL(longPressed(velumo::GeoPosition, QPointF)));
        QTRY_VERIFY(topDialog());
        QCOMPARE(topDialog()->titleLabel()->text(), u"Stop over or destination reached?"_s);
        clickButton(topDialog(), u"yesButton"_s);
        // The title is compared because for a moment the dialog on top can still be the one just
        // answered.
        QTRY_VERIFY(topDialog() && topDialog()->titleLabel()->text() == u"Chargingstation?"_s);
        // The start counts as the first point to be reached, so the first confirmation marks index
        // 0.
        QVERIFY(screen->controller().state().route->routePoints[0].visited);
        clickButton(topDialog(), u"noButton"_s);
        QTRY_VERIFY(!topDialog());
        // Reaching the start only marks it; no point is removed from the route.
        QCOMPARE(screen->controller().state().route->routePoints.size(), 3);
    }

    // A stop-over reached during the drive is gone from the map page once the screen is left.
    void leavingRedrawsTheMapPageWithTheRouteAsTheDriveLeftIt()
    {
        installNavigationScreen();
        routeSetAsCurrent(*routeThrough({kStart, kStop, kDestination}));
        showRoot();
        // Counts the markers on the map page under the navigation screen, not those on the
        // screen's own map.
        const auto markersAtTheStop = [this] {
            int count = 0;
            for (const MapMarker &marker : mapPage()->markerLayer()->markers())
                count += marker.position == toGeoPosition(kStop) ? 1 : 0;
            return count;
        };
        mapPage()->navigationButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(navigationScreen() != nullptr, 20000);
        QTRY_VERIFY(!ScaleTransitionLayer::of(m_root->screens())->isRunning());
        QCOMPARE(markersAtTheStop(), 1);
        NavigationScreen *screen = navigationScreen();
        MapView *map = screen->guidanceView()->map();
        // The screen was opened by the button and not by openScreen(), so the hold time has to be
        // shortened here.
        map->setLongPressTime(std::chrono::milliseconds(100));
        const QPoint at(map->width() / 2, map->height() / 2);
        // Two rounds are needed: the first confirms the start and keeps all three points, the
        // second confirms the stop-over and removes it, which leaves two.
        for (int press = 0; press < 2; ++press) { // the start, then the stop-over
            holdOn(map, at, map, SIGNAL(longPressed(velumo::GeoPosition, QPointF)));
            QTRY_VERIFY(topDialog() && topDialog()->titleLabel()->text() == u"Stop over or destination reached?"_s);
            clickButton(topDialog(), u"yesButton"_s);
            QTRY_VERIFY_WITH_TIMEOUT(topDialog() && topDialog()->titleLabel()->text() == u"Chargingstation?"_s, 20000);
            clickButton(topDialog(), u"noButton"_s);
            QTRY_VERIFY(!topDialog());
        }
        QCOMPARE(screen->controller().state().route->routePoints.size(), 2);

        leaveKeepingTheRoute(screen);
        // The marker was there before the drive, so its absence shows that leaving redrew the page
        // with the shortened route.
        QTRY_COMPARE(markersAtTheStop(), 0);
    }

    void microphoneAndDoubleClickShowTheirMessageOverTheMap()
    {
        routeSetAsCurrent(*routeThrough({kStart, kDestination}));
        showRoot();
        openScreen();
        NavigationScreen *screen = navigationScreen();
        QVERIFY(screen);
        QVERIFY(!screen->messagePanel()->isVisible());
        // The side buttons stand over the map from the first drawing on, not at the foot of the screen.
        QWidget *follow = screen->sideButton(NavigationScreen::SideButton::followMyLocation)->parentWidget();
        MapView *map = screen->guidanceView()->map();
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1. With the map
        // ending at y = 800 and the buttons' last row at 769 the gap is 800 − 769 − 1 = 30, before
        // scaling.
        QCOMPARE(map->mapTo(follow->parentWidget(), QPoint(0, map->height())).y() - follow->geometry().bottom() - 1,
                 int(std::lround(30 * scaleSizedBoxHeight())));

        screen->guidanceView()->microphoneButton()->click();
        QTRY_VERIFY(screen->controller().state().recordingMessage);
        QVERIFY(screen->messagePanel()->isVisible());
        QCOMPARE(screen->messageText()->text(), u"Message recording is active!"_s);

        // The double click comes while the recording message is still shown, so the new text has
        // to replace it in the same panel.
        QTest::mouseDClick(map, Qt::LeftButton, {}, QPoint(map->width() / 2, map->height() / 2));
        QTRY_VERIFY(screen->controller().state().waitingForCommand);
        QCOMPARE(screen->messageText()->text(), u"Waiting for a speech command"_s);
        // The panel lies over the map, under the stop overview's place.
        QCOMPARE(screen->messagePanel()->y(), navigationStopOverviewHeight(scaleFont()));
        QCOMPARE(screen->messagePanel()->width(), screen->guidanceView()->width());
        // The placeholder's notice moves below the panel instead of lying under it.
        const QWidget *card = screen->guidanceView()->noticeLabel()->parentWidget();
        // The card's top has to be the first row below the panel. It is polled because the card
        // moves with a later layout.
        QTRY_COMPARE(card->mapTo(screen->messagePanel()->parentWidget(), QPoint(0, 0)).y(),
                     screen->messagePanel()->geometry().bottom() + 1);
    }

    void switchesTurnGreenAndTheRefreshRunsFromTheFirstDrawing()
    {
        Test::LogCapture log;
        routeSetAsCurrent(*routeThrough({kStart, kDestination}));
        showRoot();
        openScreen();
        NavigationScreen *screen = navigationScreen();
        QVERIFY(screen);
        QVERIFY(screen->controller().isRefreshTimerActive());
        // White stands for off and green for on: the spoken output starts off, the instructions
        // start on.
        QCOMPARE(screen->speechOutputButton()->currentColor(), AppColors::white);
        QCOMPARE(screen->instructionsButton()->currentColor(), AppColors::green);
        QCOMPARE(screen->sideButton(NavigationScreen::SideButton::followMyLocation)->glyph(), Icon::crosshairsGps);

        // The guidance refuses the calls after them here, but the switches show their new state.
        screen->speechOutputButton()->click();
        screen->instructionsButton()->click();
        screen->stationsButton()->click();
        screen->sideButton(NavigationScreen::SideButton::followMyLocation)->click();
        QCOMPARE(screen->speechOutputButton()->currentColor(), AppColors::green);
        QCOMPARE(screen->instructionsButton()->currentColor(), AppColors::white);
        QCOMPARE(screen->stationsButton()->currentColor(), AppColors::green);
        IconButton *follow = screen->sideButton(NavigationScreen::SideButton::followMyLocation);
        // Following was on when the screen opened, so the click turns it off and changes both the
        // symbol and the colour.
        QCOMPARE(follow->glyph(), Icon::crosshairs);
        QCOMPARE(follow->currentColor(), AppColors::white);
        // A lower bound, because opening the screen logs such an error as well.
        QTRY_VERIFY(log.errorsStartingWith(kZoneError) >= 3);

        leaveKeepingTheRoute(screen);
    }

    void stopOverviewSlotOpensTheRoutePlanningOnALongPress()
    {
        routeSetAsCurrent(*routeThrough({kStart, kDestination}));
        showRoot();
        openScreen();
        NavigationScreen *screen = navigationScreen();
        QVERIFY(screen);
        QVERIFY(screen->stopOverviewSlot()->findChild<RouteStopOverview *>());
        auto *overview = new LongPressPanel;
        int rebuilds = 0;
        // The callback is how the screen tells a foreign overview to rebuild itself.
        screen->setStopOverview(overview, [&rebuilds] { ++rebuilds; });
        QVERIFY(screen->stopOverviewSlot()->isVisible());
        QCOMPARE(screen->stopOverviewSlot()->geometry(),
                 QRect(0, 0, screen->guidanceView()->width(), navigationStopOverviewHeight(scaleFont())));
        // Setting the overview has to rebuild it at least once; from then on the test counts from
        // the number reached here.
        QVERIFY(rebuilds >= 1);
        const int before = rebuilds;
        screen->controller().redraw();
        // One redraw means exactly one rebuild.
        QCOMPARE(rebuilds, before + 1);

        Q_EMIT overview->longPressed();
        QTRY_VERIFY(qobject_cast<RoutePlanningScreen *>(m_root->screens()->top()) != nullptr);
    }

    void stopOverviewShowsTheRouteAndFollowsTheScreensState()
    {
        routeSetAsCurrent(*routeThrough({kStart, kDestination}));
        showRoot();
        openScreen();
        NavigationScreen *screen = navigationScreen();
        QVERIFY(screen);
        auto *overview = screen->stopOverviewSlot()->findChild<RouteStopOverview *>();
        QVERIFY(overview);
        QVERIFY(overview->isVisible());
        NavigationState &state = screen->controller().state();
        // The level set in init(), shown with one decimal.
        QCOMPARE(overview->figures().socLabel, u"SOC: 70.0 %"_s);
        // One card for each point not yet visited, counted from the route itself instead of a
        // fixed number.
        QCOMPARE(overview->figures().cards.size(),
                 std::count_if(state.route->routePoints.cbegin(), state.route->routePoints.cend(),
                               [](const RoutePoint &p) { return !p.visited; }));
        QVERIFY(!overview->speedCameraWarning()->isVisible());

        // A redraw of the screen (as the refresh tick and the position events make) carries the flags.
        state.speedCameraAhead = true;
        // Setting the flag alone shows nothing; the overview takes it over on the redraw.
        screen->controller().redraw();
        QVERIFY(overview->speedCameraWarning()->isVisible());
        state.speedCameraAhead = false;
        screen->controller().redraw();
        QVERIFY(!overview->speedCameraWarning()->isVisible());

        // Its long press opens the route planning.
        overview->setHoldTime(std::chrono::milliseconds(0));
        // The press lands on a label inside the card, which checks that the overview notices a
        // hold that begins on one of its children.
        auto *line = overview->currentCard()->findChild<QLabel *>();
        QVERIFY(line);
        QTest::mousePress(line, Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<RoutePlanningScreen *>(m_root->screens()->top()) != nullptr);
        QTest::mouseRelease(line, Qt::LeftButton);
    }

    // Home → Ulm → charging at Augsburg → Munich in a car of 75 kWh at 64 %, every leg at 100 km/h
    // (17 kWh per 100 km with the default constants): Home–Ulm 73 km = 12.41 kWh, Ulm–Augsburg 80 km =
    // 13.6 kWh, Augsburg–Munich 60 km = 10.2 kWh. The energy of the route was never computed.
    void stopCardsPredictTheLevelFromTheOpeningAndAfterATick()
    {
        const GeoPosition home{48.0, 10.0};
        // Moves a position along its meridian. One degree of latitude is 6371000 × π / 180, about
        // 111195 m, so 73000 m add about 0.6565 degrees and the longitude stays the same.
        const auto north = [](const GeoPosition &from, double metres) {
            return GeoPosition{from.latitude + metres / (6371000.0 * 3.14159265358979323846 / 180.0), from.longitude};
        };
        const GeoPosition ulm = north(home, 73000.0);
        const GeoPosition augsburg = north(ulm, 80000.0);
        const GeoPosition munich = north(augsburg, 60000.0);
        auto route = routeThrough({toLatLng(home), toLatLng(ulm), toLatLng(augsburg), toLatLng(munich)});
        // routeThrough() makes every inner point a stop-over. The third one must be a charging
        // station, so that the prediction restarts there.
        route->routePoints[2].routePointType = RoutePointType::chargingStation;
        const QList<std::pair<GeoPosition, int>> legs{{ulm, 73000}, {augsburg, 80000}, {munich, 60000}};
        GeoPosition from = home;
        // A leg's step is stored at the point where it begins, the energy needed for it at the
        // point where it ends. Leg 0 therefore fills the steps of point 0 and the consumption of
        // point 1.
        for (int leg = 0; leg < 3; ++leg) {
            RouteStep step;
            step.distance = legs[leg].second;
            // Seconds at 100 km/h, which is about 27.78 m/s: 73000 m take 2628 s.
            step.duration = legs[leg].second / (100.0 / 3.6);
            step.stepPolyline.points = {from, legs[leg].first};
            route->routePoints[leg].routeSteps = {step};
            // Zero stands for energy not computed yet; the screen has to work it out from the
            // steps.
            route->routePoints[leg + 1].consumptionToReachInKwH = 0.0;
            from = legs[leg].first;
        }
        // Replaces the 50 kWh and 70 % from init() before the opening, since the first predictions
        // are made then.
        globalLists().currentCar->batteryNettoSizekWh = 75.0;
        globalLists().currentCar->actualSOC = 64.0;
        globalData().currentPosition = home;
        routeSetAsCurrent(*route);
        showRoot();
        openScreen();
        NavigationScreen *screen = navigationScreen();
        QVERIFY(screen);
        auto *overview = screen->stopOverviewSlot()->findChild<RouteStopOverview *>();
        QVERIFY(overview);
        const auto predictions = [overview] {
            QStringList texts;
            for (const StopCardFigures &card : overview->figures().cards)
                texts.append(card.socText);
            return texts;
        };
        // At the opening: 64 − 12.41 / 75 × 100; 64 − 26.01 / 75 × 100; charged at Augsburg to the start
        // level, 64 − 10.2 / 75 × 100.
        QCOMPARE(predictions().mid(1), (QStringList{u" with 47.5 %"_s, u" with 29.3 %"_s,
                                                    u" with 50.4 % (after charging to 64.0 %)"_s}));

        // Half way to Ulm at 58 %: the leg being driven costs its half ahead, 6.205 kWh; after the
        // charge at Augsburg the prediction starts again from the route's start level.
        m_location->emitFix(PositionFix{north(home, 36500.0)});
        globalLists().currentCar->actualSOC = 58.0;
        Test::await(screen->controller()._navigationRefresh());
        // Ulm: 6.205 / 75 is 8.27 %, so 58 becomes 49.73. Augsburg: 19.805 / 75 is 26.41 %, so 58
        // becomes 31.59. Munich does not change, because its prediction starts from the 64 % after
        // charging.
        QCOMPARE(predictions().mid(1), (QStringList{u" with 49.7 %"_s, u" with 31.6 %"_s,
                                                    u" with 50.4 % (after charging to 64.0 %)"_s}));
        leaveKeepingTheRoute(screen);
    }

    void socDialogStepsTheStateOfChargeAndStampsTheStationOnClosing()
    {
        globalLists().globalParameters.countDigitsSoc = 1;
        auto route = routeThrough({kStart, kStop, kDestination});
        // 50 km at 10 kWh per 100 km: 5 kWh to the next stop, as the screen computes it when it opens.
        globalLists().currentCar->consumptionConstants[u"0"_s] = QList<double>{0.0, 0.0, 10.0, 1.0};
        RouteStep leg;
        leg.distance = 50000;
        leg.duration = 1800.0;
        route->routePoints[0].routeSteps = {leg};
        // Differs from the 50 km of the step on purpose: the label shows this distance, while the
        // energy comes from the step.
        route->routePoints[1].distancePreviousPoint = 31;
        routeSetAsCurrent(*route);
        showRoot();
        openScreen();
        NavigationScreen *screen = navigationScreen();
        QVERIFY(screen);
        // Held by a shared pointer of its own, so the stations can be read after the dialog has
        // closed.
        const std::shared_ptr<Triplog> triplog = screen->controller().state().triplog;

        // Not awaited, because the test has to operate the dialog while the task that shows it is
        // still running.
        fireAndForget(screen->controller().showSocAtNextStopDialog());
        QTRY_VERIFY(qobject_cast<SocAtNextStopDialog *>(topDialog()));
        auto *dialog = qobject_cast<SocAtNextStopDialog *>(topDialog());
        QCOMPARE(dialog->titleLabel()->text(), u"Charging dialog"_s);
        QCOMPARE(dialog->socLabel()->text(), u"70 %"_s);
        QCOMPARE(dialog->nextStopLabel()->text(), u"Point 1"_s);
        // 5 kWh of 50 kWh are 10 %, so 70 becomes 60.
        QCOMPARE(dialog->predictedLabel()->text(), u"60.0 %"_s);
        QCOMPARE(dialog->distanceLabel()->text(), u"->31 km"_s);

        dialog->plusButton()->click();
        QCOMPARE(globalLists().currentCar->actualSOC, 71.0);
        // A click adds one percent, and the prediction follows at once: 71 − 10 = 61.
        QCOMPARE(dialog->predictedLabel()->text(), u"61.0 %"_s);
        auto *hold = dialog->minusButton()->findChild<PressAndHold *>();
        QVERIFY(hold);
        // Short, but above zero, as holdOn() requires.
        hold->setHoldTime(std::chrono::milliseconds(50));
        holdOn(dialog->minusButton(), dialog->minusButton()->rect().center(), hold, SIGNAL(longPressed()));
        // The hold takes ten percent off, 71 to 61. A click counted on the release as well would
        // give 60.
        QCOMPARE(globalLists().currentCar->actualSOC, 61.0); // the long press only, no click after it
        QCOMPARE(dialog->socLabel()->text(), u"61 %"_s);

        dialog->findChild<IconButton *>(u"socDialogClose"_s)->click();
        QTRY_VERIFY(!topDialog());
        // The level at which the car leaves is written to the last station when the dialog closes,
        // so it carries the corrected value.
        QTRY_COMPARE(triplog->triplogStations.last().socLeaved, 61.0);
    }

    void followsThePositionFacilityWhileOpen()
    {
        routeSetAsCurrent(*routeThrough({kStart, kDestination}));
        showRoot();
        openScreen();
        NavigationScreen *screen = navigationScreen();
        QVERIFY(screen);
        const GeoPosition fix{48.2, 11.7};
        m_location->emitFix(PositionFix{fix});
        // Read directly after the fix: the position is taken over within the emission itself.
        QCOMPARE(globalData().currentPosition, fix);
        const QList<MapMarker> markers = screen->guidanceView()->markerLayer()->markers();
        // The own position is the last marker of the layer, after those of the route.
        QCOMPARE(markers.last().position, fix);

        leaveKeepingTheRoute(screen);
        // The facility is still alive and reports a fix, but with the screen gone nobody passes it
        // on, so the position stays at the earlier one.
        m_location->emitFix(PositionFix{GeoPosition{47.0, 10.0}});
        QCOMPARE(globalData().currentPosition, fix);
    }

    void relaysOutWhenTheScaleFactorsChange()
    {
        routeSetAsCurrent(*routeThrough({kStart, kDestination}));
        showRoot();
        openScreen();
        NavigationScreen *screen = navigationScreen();
        QVERIFY(screen);
        // A plain widget is enough here, since the test looks only at the height of the slot.
        screen->setStopOverview(new QWidget);
        // These sizes are taken at the window's first size, to compare with after the resize.
        const int before = screen->backButton()->glyphSize();
        const QSizeF markerBefore = screen->guidanceView()->markerLayer()->markers().last().size;
        const int sideBefore = screen->sideButton(NavigationScreen::SideButton::obd)->glyphSize();
        const int slotBefore = screen->stopOverviewSlot()->height();
        // Twice the width and height of showRoot().
        m_root->resize(820, 1800); // icon factor 1.3
        // Only this check polls for the new scale; the marker and the side button must have been
        // rescaled in the same pass.
        QTRY_VERIFY(screen->backButton()->glyphSize() > before);
        QVERIFY(screen->guidanceView()->markerLayer()->markers().last().size.width() > markerBefore.width());
        QVERIFY(screen->sideButton(NavigationScreen::SideButton::obd)->glyphSize() > sideBefore);
        // The slot's height is set by the layout, which may run later than the change of the
        // sizes.
        QTRY_COMPARE(screen->stopOverviewSlot()->height(), navigationStopOverviewHeight(scaleFont()));
        QVERIFY(screen->stopOverviewSlot()->height() > slotBefore);
        // The lowest side button keeps its place above the bottom of the map, scaled with it.
        QWidget *follow = screen->sideButton(NavigationScreen::SideButton::followMyLocation)->parentWidget();
        MapView *map = screen->guidanceView()->map();
        const int mapBottom = map->mapTo(follow->parentWidget(), QPoint(0, map->height())).y();
        // The same gap as in microphoneAndDoubleClickShowTheirMessageOverTheMap, now with the
        // larger factor.
        QTRY_COMPARE(mapBottom - follow->geometry().bottom() - 1, int(std::lround(30 * scaleSizedBoxHeight())));
    }
    void titleTapShowsTheSpeechCommandsUntilClosed()
    {
        routeSetAsCurrent(*routeThrough({kStart, kDestination}));
        showRoot();
        openScreen();
        NavigationScreen *screen = navigationScreen();
        QVERIFY(screen);
        QTest::mouseClick(screen->titleLabel(), Qt::LeftButton);
        QTRY_VERIFY(topDialog());
        auto *help = qobject_cast<SpeechCommandHelpDialog *>(topDialog());
        QVERIFY(help);
        QCOMPARE(help->titleLabel()->text(), u"Speech commands"_s);
        const QList<QLabel *> commands = help->findChildren<QLabel *>(u"speechCommand"_s);
        // A fixed number: a command added to or taken out of the help needs this and perhaps the
        // first and last text changed.
        QCOMPARE(commands.size(), 12);
        QCOMPARE(commands.first()->text(), u"Play last message"_s);
        QCOMPARE(commands.last()->text(), u"Navigation instructions off"_s);
        // A click beside it does not close it; its power button does.
        QTest::mouseClick(m_root.get(), Qt::LeftButton, {}, QPoint(3, 3));
        // Escape closes a QDialog by default, so the help has to hold it off as it does the click
        // beside it.
        QTest::keyClick(help, Qt::Key_Escape);
        QCOMPARE(topDialog(), help);
        help->findChild<IconButton *>(u"closeButton"_s)->click();
        QTRY_VERIFY(!topDialog());
    }

    void messageButtonShowsAnUnreadTextWhereNothingReadsItAloud()
    {
        // Set before the screen opens, so the button is amber from its first drawing.
        globalData().hasUnreadNotifications = true;
        routeSetAsCurrent(*routeThrough({kStart, kDestination}));
        showRoot();
        openScreen();
        NavigationScreen *screen = navigationScreen();
        QVERIFY(screen);
        IconButton *messages = screen->sideButton(NavigationScreen::SideButton::messages);
        QCOMPARE(messages->currentColor(), AppColors::amber);
        // Unread in the list as the poll left it; no tick has announced it yet.
        auto message = std::make_shared<NotificationData>();
        message->id = u"22222222-0000-4000-8000-000000000001"_s;
        message->notificationClass = NotificationClass::textMessage;
        // The name contains markup on purpose: title and message line must show it as typed and
        // not as bold text.
        message->sharedUserName = u"<b>Berta</b>"_s;
        message->messageText = u"Running late"_s;
        message->read = false;
        // Put in after the opening, so the click is what finds the message, not the opening of the
        // screen.
        globalLists().notificationList = {message};

        messages->click();
        QTRY_VERIFY(topDialog());
        QCOMPARE(topDialog()->titleLabel()->text(), u"<b>Berta</b>"_s);
        QCOMPARE(topDialog()->titleLabel()->textFormat(), Qt::PlainText);
        // An open text counts as a message being played, although nothing is read aloud; this
        // turns the button green.
        QVERIFY(screen->controller().state().playingMessage);
        QCOMPARE(messages->currentColor(), AppColors::green);
        QCOMPARE(screen->messageText()->text(), u"Audio message shared from <b>Berta</b>"_s);
        // Closing the dialog ends that state and hides the panel again, as the end of a played
        // message would.
        topDialog()->dismiss();
        QTRY_VERIFY(!screen->controller().state().playingMessage);
        QVERIFY(!screen->messagePanel()->isVisible());
    }
};

// Supplies the program's main with the application object the widgets need. The include below it
// compiles the moc output of the Q_OBJECT classes, which are defined in this source and not in a
// header.
QTEST_MAIN(NavigationScreenTest)
#include "navigation_screen_test.moc"
