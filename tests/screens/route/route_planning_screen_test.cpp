#include "screens/route/route_planning_screen.h"

#include "backend/api_keys.h"
#include "backend/table_test_support.h"
#include "l10n/language_texts.h"
#include "platform/preferences.h"
#include "routing/personal_routes.h"
#include "routing/routing_calculations_backend_google.h"
#include "screens/route/personal_route_edit_screen.h"
#include "screens/route/route_point_list_view.h"
#include "standin/google_standin.h"
#include "support/log_capture.h"
#include "support/test_data.h"
#include "ui/app_dialog.h"
#include "ui/app_text_field.h"
#include "ui/application_root.h"
#include "ui/icon_button.h"
#include "ui/loading_overlay.h"
#include "ui/route_point_input_row.h"
#include "ui/scale_transition.h"
#include "ui/screen_frame.h"
#include "ui/screen_stack.h"
#include "ui/ui_scale.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace velumo {

namespace {

/** Stuttgart to Augsburg, both found; with `stopOver` a found stop-over in Ulm between them. */
RouteData plannedRoute(bool stopOver)
{
    // A new route already has two points, start and destination, so inserting at index 1 puts the
    // stop-over between them. The loop below fills points by index, which is why `places` has to
    // list the towns in the same order and number.
    RouteData route;
    route.modelState = ModelState::filled;
    route.routeName = u"Planned"_s;
    if (stopOver) {
        RoutePoint ulm;
        ulm.routePointType = RoutePointType::stopover;
        route.routePoints.insert(1, ulm);
    }
    QList<std::pair<QString, LatLng>> places{{u"Stuttgart"_s, {48.7758, 9.1829}}};
    if (stopOver)
        places.append({u"Ulm"_s, {48.4011, 9.9876}});
    places.append({u"Augsburg"_s, {48.3705, 10.8978}});
    for (int i = 0; i < places.size(); ++i) {
        RoutePoint &point = route.routePoints[i];
        point.modelState = ModelState::filled;
        point.routePointName = places[i].first;
        point.routePointCoordinates = places[i].second;
    }
    return route;
}

// The constants are stored under "0", the text form of `actualCarConfiguration`. The calculation
// tests rely on them: a car without constants ends in an error dialog.
std::shared_ptr<CarData> activeCar()
{
    auto car = std::make_shared<CarData>();
    car->modelState = ModelState::filled;
    car->name = u"ID.3 Pro"_s;
    car->actualSOC = 80.0;
    car->actualCarConfiguration = 0;
    car->consumptionConstants.insert(u"0"_s, QList<double>{0.0004, 0.02, 11.0, 1.0});
    return car;
}

// Gives an empty text both for no dialog and for a dialog without that label, so callers can
// compare without a null check.
QString dialogText(AppDialog *dialog)
{
    const auto *label = dialog ? dialog->findChild<QLabel *>(u"dialogText"_s) : nullptr;
    return label ? label->text() : QString();
}

} // namespace

/** The route planning on real widgets offscreen, opened over a stand-in of the map page, against the
 *  backend and Google stand-ins. */
class RoutePlanningScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Test::TableSession> m_session;
    // Started from the session's fixture and declared after it, so it is also destroyed first.
    std::unique_ptr<standin::GoogleStandin> m_google;
    std::unique_ptr<ApplicationRoot> m_root;
    // The widget tree owns the map and the screen. These pointers turn null when the widgets are
    // deleted, so a closed screen can't leave a dangling one behind.
    QPointer<QWidget> m_map;
    QPointer<RoutePlanningScreen> m_screen;
    Test::UserSession m_anna;
    int m_onCloseCalls = 0;
    // Records whether the planning was still the top screen at the moment `onClose` ran, which
    // can't be found out afterwards.
    bool m_screenOpenAtOnClose = false;

    /** The planning of `route` in `mode`, opened over the map page's stand-in; `onClose` is counted. */
    void openPlanning(RoutingConfigurationCallbackScreen mode, std::shared_ptr<RouteData> route)
    {
        // The root calls this to build its first page; the label is kept in `m_map` because the
        // transition starts from it and tests recognise the return to the map by it.
        m_root = std::make_unique<ApplicationRoot>([this] {
            auto *map = new QLabel(u"map"_s);
            m_map = map;
            return map;
        });
        m_root->resize(410, 900);
        m_root->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
        m_onCloseCalls = 0;
        auto *screen = new RoutePlanningScreen(mode, std::move(route), [this] {
            ++m_onCloseCalls;
            m_screenOpenAtOnClose = m_screen && m_root->screens()->top() == m_screen;
        });
        // Set before navigating, since the `onClose` callback compares the top screen with this
        // member.
        m_screen = screen;
        fireAndForget(navigateWithScaleTransition(m_map, screen));
        // The transition runs on the event loop, so a test may touch the screen only once it has
        // arrived on top.
        QTRY_COMPARE(m_root->screens()->top(), static_cast<QWidget *>(screen));
    }

    LoadingOverlayHost *host() const { return m_screen->overlayHost(); }

    // Null when none is open, which lets tests wait with `QTRY_VERIFY(openDialog())`.
    AppDialog *openDialog() const
    {
        const auto dialogs = openDialogs(m_root.get());
        return dialogs.isEmpty() ? nullptr : dialogs.first();
    }

    int routesRequests() const
    {
        int count = 0;
        for (const auto &request : m_google->server().requestLog())
            count += request.path == QString::fromLatin1(standin::GoogleStandin::kRoutesPath) ? 1 : 0;
        return count;
    }

    // Reads the database directly, so a test sees what was really stored and not what the app
    // holds in memory. The parameters fill `$1` and onwards.
    Json rows(const QString &query, const QStringList &parameters)
    {
        return m_session->fixture.sqlRows(query, parameters);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_session = std::make_unique<Test::TableSession>();
        m_google = m_session->fixture.startGoogleStandin();
        resetRoutingCalculationsBackendGoogleForTests();
    }

    void init()
    {
        resetGlobalData();
        setUiScaleFactors({});
        globalData().setPreferences(std::make_unique<MemoryPreferences>());
        // A stored route is planted so that tests can see it being emptied. They expect an empty
        // string, not a missing key, which would be `std::nullopt`.
        globalData().preferences()->setString(u"routeData"_s, u"{\"stored\":true}"_s);
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
        m_anna = m_session->newAccount(u"anna"_s, u"Anna Demo"_s);
        m_session->signInAs(m_anna, u"Anna Demo"_s);
        (void)Test::await(reloadApiKeys());
        globalData().currentPosition = {48.7758, 9.1829};
        const std::shared_ptr<CarData> car = activeCar();
        // The same object is put in the list and made current. Being in the list is what makes the
        // car count as active: tests that clear the list find the SOC field disabled although
        // `currentCar` is still set.
        globalLists().carList = {car};
        globalLists().currentCar = car;
        // Lets the calculation ask for alternatives; the test that expects three of them depends
        // on it.
        globalLists().currentRouteConfiguration->moreThanOneRoute = true;
        // Comes last so that requests made during setup are not counted by the tests.
        m_google->server().clearRequestLog();
    }

    // Takes the window and its screens down before the next `init` resets the global data they
    // use.
    void cleanup() { m_root.reset(); }

    void cleanupTestCase()
    {
        resetRoutingCalculationsBackendGoogleForTests();
        apiKeyList().clear();
        m_google.reset();
        m_session.reset();
    }

    // ---- what each mode offers ----

    void modeDecidesTheControls_data()
    {
        QTest::addColumn<bool>("overview");
        QTest::newRow("overview") << true;
        QTest::newRow("navigation") << false;
    }
    // Controls that a mode does not offer are null, not hidden, so code using them has to check
    // first, as this test does before reading the car row. The route has a stop-over to show the
    // numbered label as well.
    void modeDecidesTheControls()
    {
        QFETCH(bool, overview);
        openPlanning(overview ? RoutingConfigurationCallbackScreen::routingOverviewScreenCalculation
                              : RoutingConfigurationCallbackScreen::navigationScreen,
                     std::make_shared<RouteData>(plannedRoute(true)));
        QCOMPARE(m_screen->appBar()->titleLabel()->text(), u"Route put together"_s);
        QCOMPARE(m_screen->carRow() != nullptr, overview);
        QCOMPARE(m_screen->startSocField() != nullptr, overview);
        QCOMPARE(m_screen->newRouteButton() != nullptr, overview);
        QCOMPARE(m_screen->saveButton() != nullptr, overview);
        QCOMPARE(m_screen->calculateButton() != nullptr, overview);
        QVERIFY(m_screen->addButton() && m_screen->navigateButton());
        if (overview) {
            QCOMPARE(m_screen->carName()->text(), u"ID.3 Pro"_s);
            QCOMPARE(m_screen->startSocField()->label(), u"Start SOC - 80 %"_s);
        }
        // The fields start empty; the labels name the points of a route that holds data.
        const QList<RoutePointInputRow *> &rows = m_screen->pointList()->rows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0]->field()->text(), QString());
        QCOMPARE(rows[0]->field()->label(), u"Start - Stuttgart"_s);
        QCOMPARE(rows[1]->field()->label(), u"1. Stop over - Ulm"_s);

        // Navigation mode hands the route back at once; overview mode refuses the navigation.
        m_screen->navigateButton()->click();
        if (overview) {
            QTRY_VERIFY(openDialog());
            QCOMPARE(openDialog()->titleLabel()->text(), u"Wrong Platform"_s);
            QCOMPARE(dialogText(openDialog()), u"Navigation can only be started under Android!"_s);
            QCOMPARE(m_onCloseCalls, 0);
            QCOMPARE(routesRequests(), 0);
            // The stored route is emptied even though the navigation was refused.
            QCOMPARE(globalData().preferences()->getString(u"routeData"_s), std::optional<QString>(QString()));
        } else {
            QTRY_COMPARE(m_root->screens()->top(), static_cast<QWidget *>(m_map));
            QCOMPARE(m_onCloseCalls, 1);
        }
    }

    // ---- the route being edited ----

    void newRouteEditsTheCurrentRouteAndBackKeepsIt()
    {
        // The screen gets the very object the global list holds, and the assignment changes its
        // content, not the pointer. Only so can the test tell below that "new route" puts another
        // object in both places.
        const std::shared_ptr<RouteData> shown = globalLists().currentRoute;
        *shown = plannedRoute(true);
        openPlanning(RoutingConfigurationCallbackScreen::routingOverviewScreenCalculation, shown);
        m_screen->newRouteButton()->click();
        QCOMPARE(m_screen->controller().route(), globalLists().currentRoute);
        QVERIFY(m_screen->controller().route() != shown);
        // Back to the two default points, whose labels carry no place name because the new route
        // holds no data.
        QTRY_COMPARE(m_screen->pointList()->rows().size(), 2);
        QCOMPARE(m_screen->pointList()->rows()[0]->field()->label(), u"Start"_s);
        QCOMPARE(m_screen->pointList()->rows()[1]->field()->label(), u"Destination"_s);

        m_screen->addButton()->click();
        QTRY_COMPARE(m_screen->pointList()->rows().size(), 3);
        QCOMPARE(m_screen->pointList()->rows()[1]->field()->label(), u"1. Stop over"_s);
        m_screen->appBar()->backButton()->click();
        QTRY_COMPARE(m_root->screens()->top(), static_cast<QWidget *>(m_map));
        // Going back also reports to the map once, the same as finishing does.
        QCOMPARE(m_onCloseCalls, 1);
        // What the map takes on back is what was edited.
        QCOMPARE(globalLists().currentRoute->routePoints.size(), 3);
    }

    // " 72.5 " shows that blanks around the number are ignored. "nan" can be parsed as a number
    // but is refused as not finite, and a decimal comma is refused instead of being read as 72.
    void startSocIsTakenOnlyForAnActiveCarAndAFiniteNumber_data()
    {
        QTest::addColumn<bool>("carActive");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("socAfter");
        QTest::addColumn<bool>("stored");
        QTest::newRow("taken") << true << u" 72.5 "_s << 72.5 << true;
        QTest::newRow("not-finite") << true << u"nan"_s << 80.0 << false;
        QTest::newRow("comma") << true << u"72,5"_s << 80.0 << false;
        QTest::newRow("no-active-car") << false << u"72.5"_s << 80.0 << false;
    }
    void startSocIsTakenOnlyForAnActiveCarAndAFiniteNumber()
    {
        QFETCH(bool, carActive);
        QFETCH(QString, typed);
        QFETCH(double, socAfter);
        QFETCH(bool, stored);
        if (!carActive)
            globalLists().carList.clear(); // the default car of an account without cars
        openPlanning(RoutingConfigurationCallbackScreen::routingOverviewScreenCalculation,
                     std::make_shared<RouteData>(plannedRoute(false)));
        QCOMPARE(m_screen->startSocField()->isEnabled(), carActive);
        Test::LogCapture log;
        // Cleared after the screen has opened, so the check for no requests covers the submission
        // alone.
        m_session->clearRequests();
        QCOMPARE(m_screen->controller().submitStartSoc(typed), stored);
        QCOMPARE(globalLists().currentCar->actualSOC, socAfter);
        const QString carRows = u"SELECT id FROM \"carData\" WHERE id = $1"_s;
        const QString carId = globalLists().currentCar->id;
        if (stored) {
            // The submission returns before the car has reached the database, hence the wait. The
            // car was built locally in `init`, so the single row can only come from this save; the
            // refused cases find none.
            QTRY_COMPARE_WITH_TIMEOUT(rows(carRows, {carId}).size(), std::size_t(1), 10000);
            // The label rounds to whole percent, 72.5 to 73, while the car keeps the exact value.
            QCOMPARE(m_screen->startSocField()->label(), u"Start SOC - 73 %"_s);
        } else {
            // A refusal has to leave a log entry, send nothing and store nothing.
            QVERIFY(!log.errors().isEmpty());
            QCOMPARE(m_session->requestLines(), QStringList());
            QCOMPARE(rows(carRows, {carId}).size(), std::size_t(0));
        }
    }

    // ---- calculating ----

    void calculateGivesThreeAlternativesWithEnergyPerLeg()
    {
        // Needed for the elevation heights checked on each alternative below.
        globalLists().globalParameters.calculationWithElevation = true;
        openPlanning(RoutingConfigurationCallbackScreen::routingOverviewScreenCalculation,
                     std::make_shared<RouteData>(plannedRoute(false)));
        // The task starts running at once and is held here unfinished, so the overlay can be seen
        // while the calculation is still going. Awaiting it straight away would only show the
        // state after the end.
        QCoro::Task<> task = m_screen->controller().calculate();
        QVERIFY(host()->isOverlayShown());
        Test::await(std::move(task));

        // One request returns all three alternatives.
        QCOMPARE(routesRequests(), 1);
        const auto &alternatives = globalLists().calculatedRouteList;
        QCOMPARE(alternatives.size(), 3);
        for (const auto &alternative : alternatives) {
            // The energy is checked on the last point because that is where the final leg's
            // consumption is stored; the start has no leg before it.
            QVERIFY(alternative->routePoints.last().consumptionToReachInKwH > 0.0);
            QVERIFY(!alternative->elevationProfileHeights.isEmpty());
        }
        // The map is told while the planning is still open, then the planning closes.
        QCOMPARE(m_onCloseCalls, 1);
        QVERIFY(m_screenOpenAtOnClose);
        QTRY_COMPARE(m_root->screens()->top(), static_cast<QWidget *>(m_map));
        // The current route stays the planned one. The alternatives are kept apart in
        // `calculatedRouteList` until one is chosen.
        QCOMPARE(globalLists().currentRoute->routeName, u"Planned"_s);
        QCOMPARE(globalLists().currentRoute->routePoints.last().routePointName, u"Augsburg"_s);
        QCOMPARE(globalData().preferences()->getString(u"routeData"_s), std::optional<QString>(QString()));
    }

    void carWithoutConstantsShowsTheErrorAndTheScreenStays()
    {
        // Both are replaced: without the empty list the car from `init` would still be there to
        // choose.
        globalLists().carList.clear();
        globalLists().currentCar = std::make_shared<CarData>(); // a new account: no car, no constants
        openPlanning(RoutingConfigurationCallbackScreen::routingOverviewScreenCalculation,
                     std::make_shared<RouteData>(plannedRoute(true)));
        Test::LogCapture log;
        m_screen->calculateButton()->click();
        QTRY_VERIFY(openDialog());
        // The overlay has to be gone by the time the dialog shows, or it would cover the screen
        // and block the work that follows.
        QVERIFY(!host()->isOverlayShown());
        QCOMPARE(openDialog()->titleLabel()->text(), u"Unfortunately an error has occurred:"_s);
        QVERIFY(!dialogText(openDialog()).isEmpty());
        QVERIFY(log.contains(u"RoutePlanningScreen - calculatePlannedRoute: "_s));
        QCOMPARE(m_root->screens()->top(), static_cast<QWidget *>(m_screen));
        QCOMPARE(m_onCloseCalls, 0);
        // Still usable: a point can be added.
        m_screen->addButton()->click();
        // Three points from the planned route plus the added one.
        QTRY_COMPARE(m_screen->pointList()->rows().size(), 4);
    }

    void pointNotFoundStopsBothButtons_data()
    {
        QTest::addColumn<bool>("navigate");
        QTest::newRow("calculate") << false;
        QTest::newRow("navigate") << true;
    }
    void pointNotFoundStopsBothButtons()
    {
        QFETCH(bool, navigate);
        auto route = std::make_shared<RouteData>(plannedRoute(true));
        // The stop-over keeps its name and coordinates, so it is the model state alone that makes
        // it count as not found.
        route->routePoints[1].modelState = ModelState::empty;
        openPlanning(RoutingConfigurationCallbackScreen::routingOverviewScreenCalculation, route);
        (navigate ? m_screen->navigateButton() : m_screen->calculateButton())->click();
        QTRY_VERIFY(openDialog());
        // In this mode navigation is refused anyway, so this title also shows that the missing
        // stop is checked before the platform.
        QCOMPARE(openDialog()->titleLabel()->text(), u"Missing route stop"_s);
        QCOMPARE(routesRequests(), 0);
        QCOMPARE(globalData().preferences()->getString(u"routeData"_s), std::optional<QString>(QString()));
    }

    void visitedPointsAreDroppedBeforeTheRequest()
    {
        auto route = std::make_shared<RouteData>(plannedRoute(true));
        // Marks the stop-over Ulm, leaving the start and the destination for the request.
        route->routePoints[1].visited = true;
        openPlanning(RoutingConfigurationCallbackScreen::routingOverviewScreenCalculation, route);
        Test::await(m_screen->controller().calculate());
        QCOMPARE(routesRequests(), 1);
        for (const auto &request : m_google->server().requestLog()) {
            // The log may hold other calls, whose bodies are not route requests.
            if (request.path != QString::fromLatin1(standin::GoogleStandin::kRoutesPath))
                continue;
            const Json body = Json::parse(request.body.constData(), request.body.constData() + request.body.size());
            // Leaving the field out and sending an empty list mean the same here, so both are
            // accepted.
            QVERIFY(!body.contains("intermediates") || body["intermediates"].empty());
        }
        // The point is also gone from the current route, not just from the request.
        QCOMPARE(globalLists().currentRoute->routePoints.size(), 2);
    }

    // ---- saving as a personal route ----

    void savedRouteIsACopyWithTheSameIdAndReloadsTheSame()
    {
        const std::shared_ptr<RouteData> shown = globalLists().currentRoute;
        *shown = plannedRoute(true);
        shown->modelState = ModelState::filled;
        openPlanning(RoutingConfigurationCallbackScreen::routingOverviewScreenCalculation, shown);
        m_screen->saveButton()->click();
        PersonalRouteEditScreen *editor = nullptr;
        // The assignment sits inside the condition so that each retry looks at the top screen
        // again; the cast gives null until the editor is there.
        QTRY_VERIFY((editor = qobject_cast<PersonalRouteEditScreen *>(m_root->screens()->top())));
        // Map and editor; saving or going back from the editor therefore leads straight to the
        // map.
        QCOMPARE(m_root->screens()->depth(), 2); // the planning made room for the editor
        // Held as a shared pointer because the editor closes on saving and the id is still needed
        // for the queries below.
        const std::shared_ptr<RouteData> stored = editor->controller().route();
        QVERIFY(stored != shown);
        // A separate object with an unchanged id, unlike the ticked alternatives of the overview,
        // which get new ids.
        QCOMPARE(stored->id, shown->id);

        editor->nameField()->setText(u"Stuttgart to Augsburg"_s);
        editor->saveButton()->click();
        QTRY_COMPARE(m_root->screens()->top(), static_cast<QWidget *>(m_map));
        QCOMPARE(m_onCloseCalls, 1);
        // A later change of the map's route does not reach the stored one.
        shown->routePoints.removeAt(1);
        QCOMPARE(globalLists().personalRouteList.first()->routePoints.size(), 3);

        // Points are written one row each under the route's id. Reloading before all three have
        // arrived could return an incomplete route.
        QTRY_COMPARE_WITH_TIMEOUT(rows(u"SELECT \"routePointId\" FROM \"personalRoutesPoints\" WHERE id = $1"_s,
                                       {stored->id})
                                      .size(),
                                  std::size_t(3), 10000);
        const auto reloaded = Test::await(reloadPersonalRoutes());
        QCOMPARE(reloaded.size(), 1);
        QCOMPARE(reloaded.first()->id, shown->id);
        QCOMPARE(reloaded.first()->routeName, u"Stuttgart to Augsburg"_s);
        QStringList names;
        for (const RoutePoint &point : reloaded.first()->routePoints)
            names.append(point.routePointName);
        // Compares the order too, so a reload that returned the points unsorted would fail.
        QCOMPARE(names, (QStringList{u"Stuttgart"_s, u"Ulm"_s, u"Augsburg"_s}));
    }
};

} // namespace velumo

// Provides the widget application for the screens and runs the private slots as tests, with `init`
// and `cleanup` around each data row as well.
QTEST_MAIN(velumo::RoutePlanningScreenTest)
#include "route_planning_screen_test.moc"
