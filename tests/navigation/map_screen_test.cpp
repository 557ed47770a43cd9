#include "map_page_fixture.h"

#include "navigation/map_route_calculation.h"
#include "navigation/map_screen.h"

#include "backend/api_keys.h"
#include "backend/backend_client.h"
#include "backend/database_backend_supabase.h"
#include "backend/triplogs.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "model/stored_forms.h"
#include "routing/energy_model.h"
#include "routing/route_utilities.h"
#include "routing/routing_calculations_backend_google.h"
#include "poi/poi_clients.h"
#include "poi/poi_geometry.h"
#include "standin/google_standin.h"
#include "standin/speedcamera_standin.h"
#include "ui/app_dialog.h"
#include "ui/icon_button.h"
#include "ui/loading_overlay.h"
#include "ui/ui_scale.h"

#include "backend/routing_session.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <nlohmann/json.hpp>

using namespace velumo;
using namespace Qt::StringLiterals;

using Test::carWithConstants;
using Test::dialogText;
using Test::dialogTitle;
using Test::routeThrough;

namespace {

const LatLng kStart = Test::kMapStart;
const LatLng kDestination = Test::kMapDestination;

} // namespace

/** The map page against the real parts: the Google stand-in for routes and heights, the backend
 *  stand-in for keys, counter and trip logs, real widgets offscreen. */
class MapScreenTest : public QObject {
    Q_OBJECT
private:
    // Made once in initTestCase() and kept for the whole class. Between tests init() resets only
    // its globals, request log and faults, so the servers and the signed-in user stay the same.
    std::unique_ptr<Test::RoutingSession> m_session;
    // Holds the window under test with the page wrapped inside it. Tests take the page down by
    // resetting this pointer and never delete the page themselves.
    std::unique_ptr<LoadingOverlayHost> m_host;
    // A QPointer turns null by itself when the page is deleted, so it does not dangle between one
    // page and the next.
    QPointer<MapScreen> m_page;

    // Counts the logged requests whose path equals `path` exactly. The count runs from the last
    // clearing of the log, not from the start of the step being checked.
    int googleRequests(const char *path) const
    {
        int count = 0;
        for (const auto &request : m_session->google->server().requestLog())
            count += request.path == QString::fromLatin1(path) ? 1 : 0;
        return count;
    }

    // Searches from the newest entry backwards, so after several calculations the latest request
    // is returned. With no routes request in the log the result is a null JSON value, so a caller
    // has to be sure that a calculation went out before it reads fields by name.
    nlohmann::json lastRoutesRequest() const
    {
        const auto log = m_session->google->server().requestLog();
        for (auto it = log.crbegin(); it != log.crend(); ++it) {
            if (it->path == QString::fromLatin1(standin::GoogleStandin::kRoutesPath))
                return nlohmann::json::parse(it->body.toStdString());
        }
        return {};
    }

    /** Shows a new map page inside an overlay host, after the global state is set. */
    void showPage()
    {
        // The earlier page goes before the next one is built, so two pages never react to the same
        // global state at once.
        m_host.reset();
        auto *page = new MapScreen(nullptr);
        m_page = page;
        m_host.reset(wrapWithLoadingOverlay(page));
        m_host->resize(410, 900);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
        // A press counts as long after 150 ms here, which keeps the long-press tests short. A
        // plain tap is released at once and stays well below it.
        page->mapController()->setLongPressTime(std::chrono::milliseconds(150));
    }

    /** Makes `route` the calculated current route, as a calculation from the map page leaves it. */
    void calculate(std::shared_ptr<RouteData> route)
    {
        // The route becomes the global current one first, because the refresh and the calculation
        // are given only the page and no route.
        routeSetAsCurrent(*route);
        Test::await(mapRouteRefresh(m_page));
        Test::await(calculateRoute(m_page, false));
        Test::await(mapRouteRefresh(m_page)); // as the callers of the calculation do
        // The refresh can leave the camera moving. Tests afterwards turn screen points into
        // positions or read the camera, and both need a view that has come to rest.
        QTRY_VERIFY(!m_page->mapController()->isAnimating());
    }

    // Returns null when no dialog is open. dialogTitle() and dialogText() accept that null and
    // give an empty string, so a missing dialog appears as a failed comparison and not as a crash.
    AppDialog *openDialog() const
    {
        const auto dialogs = openDialogs(m_host.get());
        return dialogs.isEmpty() ? nullptr : dialogs.first();
    }

    // Works through the list taken at the start, then waits until a fresh query finds none, so
    // that a dialog which closes only after the event loop has run cannot leak into the next step.
    void closeDialogs()
    {
        for (AppDialog *dialog : openDialogs(m_host.get()))
            dialog->dismiss();
        QTRY_VERIFY(openDialogs(m_host.get()).isEmpty());
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_session = std::make_unique<Test::RoutingSession>(u"map"_s);
    }

    void cleanupTestCase()
    {
        // The page goes before the session, because the session holds the servers that the page
        // sends its requests to.
        m_host.reset();
        m_session.reset();
    }

    void init()
    {
        m_host.reset();
        // This becomes the own position. recentersOnTheRouteOrTheOwnPosition() compares the camera
        // with the same latitude, 48.1, so the two values have to change together.
        m_session->resetGlobals({48.1, 11.5});
        // A non-empty stored route, so that an empty string found under this key later shows that
        // the code under test has written it.
        globalData().preferences()->setString(u"routeData"_s, u"{\"stored\":true}"_s);
        *globalLists().currentCar = carWithConstants();
        // With this on, a calculation yields three routes, the number that several tests expect.
        // tapAndLongPress() switches it off for itself.
        globalLists().currentRouteConfiguration->moreThanOneRoute = true;
        m_session->google->server().clearRequestLog();
        m_session->google->server().clearFaults();
    }

    void cleanup() { m_host.reset(); }

    // The title stands in the middle of the bar where the buttons leave room for it on both sides, and
    // beside the buttons (never under them) on a narrow window.
    void titleIsCentredOnTheBar_data()
    {
        QTest::addColumn<int>("width");
        // False does not mean that the title must be off centre. That row only skips the centring
        // check and still requires the title to end before the first button.
        QTest::addColumn<bool>("centred");
        QTest::addRow("desktop window") << 1280 << true;
        QTest::addRow("phone-wide window") << 410 << false;
    }

    void titleIsCentredOnTheBar()
    {
        QFETCH(int, width);
        QFETCH(bool, centred);
        showPage();
        // showPage() opens the window 410 wide, so the 1280 row also covers the change from a
        // narrow bar to a wide one.
        m_host->resize(width, 900);
        const QLabel *title = m_page->findChild<QLabel *>(u"screenTitle"_s);
        QVERIFY(title);
        const QWidget *bar = title->parentWidget();
        QTRY_COMPARE(bar->width(), width);
        const QRect text = title->contentsRect();
        const int textWidth = title->fontMetrics().horizontalAdvance(title->text());
        // Finds where the text itself begins, since a centred label can be much wider than its
        // text. A label at x 0 that is 1280 wide with a text of 200 starts its text at (1280 -
        // 200) / 2 = 540, which puts the middle of the text at 640, half the bar. Without centring
        // the text starts at the label's own left edge.
        const int textLeft = title->alignment() & Qt::AlignHCenter ? title->x() + (text.width() - textWidth) / 2
                                                                    : title->x();
        // The pixel of tolerance covers the integer halvings, which round an odd width down.
        if (centred)
            QVERIFY2(std::abs(textLeft + textWidth / 2 - width / 2) <= 1, qPrintable(QString::number(textLeft)));
        // Starts at the bar's full width and shrinks to the leftmost button, so in a bar without
        // buttons the title would merely have to fit the bar.
        int buttonsLeft = width;
        for (const IconButton *button : bar->findChildren<IconButton *>())
            buttonsLeft = std::min(buttonsLeft, button->x());
        QVERIFY(textLeft + textWidth <= buttonsLeft);
    }

    // -- taps and long presses ------------------------------------------------------------------------------------

    void tapAndLongPress_data()
    {
        QTest::addColumn<bool>("routeShown");
        QTest::addColumn<bool>("longPress");
        QTest::newRow("tap-without-route-moves-the-own-position") << false << false;
        QTest::newRow("tap-with-route-opens-the-route-summary") << true << false;
        QTest::newRow("long-press-without-route-refuses") << false << true;
        QTest::newRow("long-press-with-route-adds-a-stop-over") << true << true;
    }
    // Presses the same point for each pairing of route and press length. The long press differs
    // only in waiting for the map's signal between press and release, and each branch below also
    // checks what must stay unchanged.
    void tapAndLongPress()
    {
        QFETCH(bool, routeShown);
        QFETCH(bool, longPress);
        globalLists().currentRouteConfiguration->moreThanOneRoute = false;
        showPage();
        if (routeShown) {
            calculate(routeThrough({kStart, kDestination}));
            QCOMPARE(m_page->shownRoute()->routePoints.size(), 2);
            // Drops the requests of the set-up calculation, so lastRoutesRequest() can only find
            // one that the long press caused.
            m_session->google->server().clearRequestLog();
        }
        MapView *map = m_page->mapController();
        const QPoint at(map->width() / 3, map->height() / 3);
        // Taken before the press, while the camera is still. A later calculation may move the map,
        // and the same pixel would then stand for another place.
        const GeoPosition place = map->viewport().toPosition(QPointF(at));
        const GeoPosition positionBefore = globalData().currentPosition;

        QTest::mousePress(map, Qt::LeftButton, {}, at);
        if (longPress) {
            // The button stays down while wait() runs the event loop, which lets the long-press
            // time pass. Releasing before the signal would turn this into a tap.
            QSignalSpy held(map, &MapView::longPressed);
            QVERIFY(held.wait(3000));
        }
        QTest::mouseRelease(map, Qt::LeftButton, {}, at);

        const LanguageTexts &texts = globalData().languageTexts;
        if (!longPress && !routeShown) {
            QCOMPARE(globalData().currentPosition, place);
            // The own position is the first marker of the layer, with or without a route.
            const MapMarker own = m_page->markerLayer()->markers().first();
            QCOMPARE(own.position, place);
            QVERIFY(std::holds_alternative<MarkerImage>(own.content));
            QCOMPARE(std::get<MarkerImage>(own.content).assetPath, u"assets/images/current-location-overview.png"_s);
            QCOMPARE(own.anchor, MarkerAnchor::above);
            QVERIFY(!openDialog());
        } else if (!longPress) {
            QTRY_VERIFY(openDialog());
            QCOMPARE(dialogTitle(openDialog()), texts.routeInformation);
            QCOMPARE(globalData().currentPosition, positionBefore);
            closeDialogs();
        } else if (!routeShown) {
            QTRY_VERIFY(openDialog());
            QCOMPARE(dialogTitle(openDialog()), u"Unfortunately an error has occurred:"_s);
            QCOMPARE(dialogText(openDialog()), u"No route configured! Please create a route first."_s);
            QCOMPARE(globalLists().currentRoute->routePoints.size(), 2); // the default points, nothing added
            QCOMPARE(googleRequests(standin::GoogleStandin::kRoutesPath), 0);
            closeDialogs();
        } else {
            // The point is added before the calculation has finished, so a count of 3 alone is not
            // enough. The request and the points are read only after the overlay has gone as well.
            QTRY_VERIFY_WITH_TIMEOUT(globalLists().currentRoute->routePoints.size() == 3, 20000);
            QTRY_VERIFY(!m_host->isOverlayShown());
            const auto &points = globalLists().currentRoute->routePoints;
            QCOMPARE(points[0].routePointCoordinates, kStart);
            QCOMPARE(points[1].routePointName,
                     u"Manual stopover Lat: %1 Lon: %2"_s.arg(doubleText(place.latitude), doubleText(place.longitude)));
            QCOMPARE(points[1].routePointType, RoutePointType::stopover);
            // The new point was inserted between the two ends, not appended: the destination has
            // moved from index 1 to index 2.
            QCOMPARE(points[2].routePointCoordinates, kDestination);
            const nlohmann::json sent = lastRoutesRequest();
            QCOMPARE(sent["intermediates"].size(), std::size_t(1));
            QCOMPARE(sent["intermediates"][0]["location"]["latLng"]["latitude"].get<double>(), place.latitude);
        }
    }

    // While a route is shown the own position keeps its place in the marker list but has empty
    // content. Code that reads the first marker therefore works in both states, and the marker
    // still follows the current position.
    void ownPositionHasNoVisibleMarkerWhileARouteIsShown()
    {
        showPage();
        QVERIFY(std::holds_alternative<MarkerImage>(m_page->markerLayer()->markers().first().content));
        calculate(routeThrough({kStart, kDestination}));
        const MapMarker first = m_page->markerLayer()->markers().first();
        QVERIFY(std::holds_alternative<std::monostate>(first.content));
        QCOMPARE(first.size, QSizeF(30, 30));
        QCOMPARE(first.position, globalData().currentPosition);
    }

    void emptyRouteShowsTheOwnPositionAloneSizedByTheIconFactor()
    {
        // The scale factors are global and outlive a page, so the test sets its starting point
        // itself. At these values the marker has its base size of 40.
        updateUiScaleFactors(900, 410);
        showPage();
        QCOMPARE(globalLists().currentRoute->routePoints.size(), 2); // the empty route's placeholder points
        QCOMPARE(m_page->markerLayer()->markers().size(), 1);
        QCOMPARE(m_page->markerLayer()->markers().first().size, QSizeF(40, 40));

        // The page is not shown again, so the change of factors alone has to resize the marker: 40
        // * 1.3 = 52. The count of 1 shows that the old marker was replaced and not joined by a
        // second one.
        updateUiScaleFactors(1200, 2000); // icon factor 1.3
        QCOMPARE(m_page->markerLayer()->markers().size(), 1);
        QCOMPARE(m_page->markerLayer()->markers().first().size, QSizeF(52, 52));
        QCOMPARE(m_page->markerLayer()->markers().first().position, globalData().currentPosition);
        // Put back for the tests that follow, because init() does not set the factors.
        updateUiScaleFactors(900, 410);
    }

    void aFixThatComesLaterMovesTheOwnPositionAndTheMapThere()
    {
        showPage();
        const GeoPosition fix{48.2, 11.6};
        globalData().currentPosition = fix; // as the start-up sets it before it announces the fix
        Q_EMIT PositionFixes::instance().arrived(fix);
        // Compared without waiting, so the marker has to move while the signal is being emitted.
        // The camera may take its time to get there.
        QCOMPARE(m_page->markerLayer()->markers().first().position, fix);
        QTRY_COMPARE(m_page->mapController()->camera().center, fix);

        // A map the driver has moved away stays where it is; the marker still follows.
        m_page->mapController()->setCamera({GeoPosition{47.0, 10.0}, 12.0});
        const GeoPosition next{48.3, 11.7};
        globalData().currentPosition = next;
        Q_EMIT PositionFixes::instance().arrived(next);
        QCOMPARE(m_page->markerLayer()->markers().first().position, next);
        QCOMPARE(m_page->mapController()->camera().center, (GeoPosition{47.0, 10.0}));
    }

    // -- the calculation -----------------------------------------------------------------------------------------

    void calculatesFromTheMapPage_data()
    {
        QTest::addColumn<bool>("withElevation");
        QTest::newRow("elevation-off") << false;
        QTest::newRow("elevation-on") << true;
    }
    void calculatesFromTheMapPage()
    {
        QFETCH(bool, withElevation);
        globalLists().globalParameters.calculationWithElevation = withElevation;
        showPage();
        // Points 1 and 2 were reached: they are not sent. A visited first point stays.
        auto route = routeThrough({kStart, {48.0, 11.4}, {47.8, 11.2}, kDestination});
        route->routePoints[0].visited = true;
        route->routePoints[1].visited = true;
        route->routePoints[2].visited = true;
        routeSetAsCurrent(*route);
        Test::await(mapRouteRefresh(m_page));
        // The steps of calculate() are written out in this test so that the capture can begin
        // here. It covers the calculation and the refresh after it, but not the first refresh.
        Test::LogCapture log;
        Test::await(calculateRoute(m_page, false));
        Test::await(mapRouteRefresh(m_page));

        // The key is not removed but set to an empty string, which is why the expected optional
        // holds a value.
        QCOMPARE(globalData().preferences()->getString(u"routeData"_s), std::optional<QString>(QString()));
        const nlohmann::json sent = lastRoutesRequest();
        QCOMPARE(sent["intermediates"].size(), std::size_t(0));
        QCOMPARE(sent["origin"]["location"]["latLng"]["latitude"].get<double>(), kStart.latitude);
        QCOMPARE(sent["destination"]["location"]["latLng"]["latitude"].get<double>(), kDestination.latitude);

        // Three alternatives, each with the energy of its leg, with or without the height profile.
        const RouteList routes = globalLists().calculatedRouteList;
        QCOMPARE(routes.size(), 3);
        QCOMPARE(googleRequests(standin::GoogleStandin::kElevationPath) > 0, withElevation);
        for (const auto &alternative : routes) {
            // Four points went in. The two visited stop-overs are missing from the result as well
            // as from the request, so start and destination remain, and index 1 is the
            // destination.
            QCOMPARE(alternative->routePoints.size(), 2);
            QVERIFY(alternative->routePoints[1].consumptionToReachInKwH > 0.0);
            QCOMPARE(alternative->elevationProfileHeights.isEmpty(), !withElevation);
            // Works on a copy, so the recalculation leaves the listed route alone. It uses the
            // same car constants as init() gave the current car, so a difference in energy can
            // only come from the heights.
            RouteData flat = *alternative;
            consumptionCalculation(carWithConstants(), flat);
            // With heights the climbs and descents change the energy; without, it is the flat energy.
            QCOMPARE(qFuzzyCompare(flat.routePoints[1].consumptionToReachInKwH,
                                   alternative->routePoints[1].consumptionToReachInKwH),
                     !withElevation);
        }

        // The page shows the current route with its markers, the three lines, and fits the route.
        QVERIFY(m_page->isRouteShown());
        QCOMPARE(m_page->shownRoute()->modelState, ModelState::filled);
        QCOMPARE(m_page->routeLineLayer()->lines().size(), 3);
        QCOMPARE(m_page->routeLineLayer()->lines()[1].color, QColor::fromRgba(0xC835F05A));
        QCOMPARE(m_page->routeLineLayer()->lines()[0].width, 10.0);
        // Index 0 is the own position, so the route's own markers begin at 1.
        const MapMarker start = m_page->markerLayer()->markers()[1];
        QCOMPARE(start.size, QSizeF(80, 80));
        QCOMPARE(std::get<MarkerImage>(start.content).assetPath, u"assets/images/start-location.png"_s);
        QVERIFY(!m_host->isOverlayShown());
        QTRY_VERIFY(!m_page->mapController()->isAnimating());
        // Meaningful only after the animation has ended, since during the move part of the route
        // may still lie outside. The optional is checked before the loop reads it.
        const auto visible = m_page->mapController()->visibleBounds();
        QVERIFY(visible);
        for (const GeoPosition &p : std::as_const(m_page->shownRoute()->routePolyline->points))
            QVERIFY(visible->contains(p));
        QVERIFY2(log.errors().isEmpty(), qPrintable(log.errors().join(u'\n')));
    }

    void refusesARouteWithAnUnfoundPoint()
    {
        showPage();
        auto route = routeThrough({kStart, {48.0, 11.4}, kDestination});
        // The other two points stay filled: a single unfound point is enough to refuse the whole
        // route.
        route->routePoints[1].modelState = ModelState::empty; // its search found nothing
        routeSetAsCurrent(*route);
        Test::await(mapRouteRefresh(m_page));
        Test::await(calculateRoute(m_page, false));
        QTRY_VERIFY(openDialog());
        QCOMPARE(dialogTitle(openDialog()), u"Missing route stop"_s);
        QCOMPARE(dialogText(openDialog()), u"Not all route stops have been found. Please check whether all route stops "
                                           "have a yellow icon in front of the name."_s);
        // The refusal comes before anything is sent, so the log is empty for routes and heights
        // alike.
        QCOMPARE(m_session->google->server().requestLog().size(), 0);
        // The stored route is emptied although the calculation was refused, while the current
        // route keeps its three points and can still be corrected.
        QCOMPARE(globalData().preferences()->getString(u"routeData"_s), std::optional<QString>(QString()));
        QCOMPARE(globalLists().currentRoute->routePoints.size(), 3);
        QVERIFY(!m_host->isOverlayShown());
        closeDialogs();
    }

    void keepsTheRoutesWhenTheEnergyCannotBeComputed()
    {
        // Replaces the car from init() before the page exists. Without constants the routes can
        // still be fetched, and only the energy step fails.
        globalLists().currentCar = std::make_shared<CarData>(); // a new account: no car, no constants
        showPage();
        bool navigationOpened = false;
        mapPageHooks().openNavigationScreen = [&navigationOpened](MapScreen &) { navigationOpened = true; };
        routeSetAsCurrent(*routeThrough({kStart, kDestination}));
        Test::await(mapRouteRefresh(m_page));
        Test::LogCapture log;
        // Awaited directly instead of clicking the button, so calculation and error handling have
        // finished when the checks begin.
        Test::await(m_page->startNavigation());
        // Reset ahead of the checks, because a failing check leaves the function at once and the
        // global hook would then hold a reference to a local variable that is gone.
        mapPageHooks().openNavigationScreen = nullptr;

        QVERIFY(!m_host->isOverlayShown());
        // The routes were already in the list when the energy step failed, and they stay there.
        // The driver gets a message and a usable map, but navigation does not open.
        QCOMPARE(globalLists().calculatedRouteList.size(), 3);
        QVERIFY(m_page->isRouteShown());
        QCOMPARE(m_page->routeLineLayer()->lines().size(), 3);
        QTRY_VERIFY(openDialog());
        QCOMPARE(dialogTitle(openDialog()), u"Unfortunately an error has occurred:"_s);
        QVERIFY(dialogText(openDialog()).contains(u"consumption constants"_s));
        QVERIFY(log.contains(u"MapScreen - calculateRoute:"_s));
        QVERIFY(!navigationOpened);
        closeDialogs();
    }

    void navigateButtonCalculatesThenOpensTheNavigationScreen()
    {
        showPage();
        int opened = 0;
        int routesWhenOpened = 0;
        // Records the number of routes at the moment of opening. The value 3 can only be seen if
        // the calculation had finished by then; reading the list after the test would not show the
        // order.
        mapPageHooks().openNavigationScreen = [&](MapScreen &) {
            ++opened;
            routesWhenOpened = int(globalLists().calculatedRouteList.size());
        };
        // Without a route: a message, no calculation.
        QTest::mouseClick(m_page->navigationButton(), Qt::LeftButton);
        QTRY_VERIFY(openDialog());
        QCOMPARE(dialogTitle(openDialog()), u"Route information"_s);
        QCOMPARE(dialogText(openDialog()), u"No Route calculated"_s);
        closeDialogs();
        QCOMPARE(opened, 0);

        calculate(routeThrough({kStart, kDestination}));
        // The set-up calculation has sent a routes request too. With the log cleared, the count of
        // 1 below belongs to the button.
        m_session->google->server().clearRequestLog();
        QTest::mouseClick(m_page->navigationButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(opened, 1, 20000);
        mapPageHooks().openNavigationScreen = nullptr;
        QCOMPARE(googleRequests(standin::GoogleStandin::kRoutesPath), 1); // calculated before it opened
        QCOMPARE(routesWhenOpened, 3);
    }

    // -- clearing and moving ---------------------------------------------------------------------------------------

    void clearsTheRoute()
    {
        showPage();
        calculate(routeThrough({kStart, kDestination}));
        auto temporary = std::make_shared<Triplog>();
        temporary->modelState = ModelState::filled;
        (void)Test::await(storeTriplog(temporary, true));
        // Checks that the temporary trip log is really stored. Without this, the empty result at
        // the end would prove nothing.
        QCOMPARE(Test::await(databaseBackend().tripLogLoad(true)).size(), 1);
        // Filled again because the calculation above has already emptied it, so the empty string
        // after the click comes from the clearing.
        globalData().preferences()->setString(u"routeData"_s, u"{\"stored\":true}"_s);
        MapMarker camera;
        camera.position = toGeoPosition(kStart);
        m_page->speedCameraMarkers = {camera};
        const QString triplogBefore = globalLists().currentTriplog->id;

        QTest::mouseClick(m_page->clearRouteButton(), Qt::LeftButton);

        // These global values are compared right after the click, so they have to change within
        // it. The page, the server and the camera follow later and are therefore polled.
        QCOMPARE(globalData().preferences()->getString(u"routeData"_s), std::optional<QString>(QString()));
        QCOMPARE(globalLists().currentRoute->modelState, ModelState::empty);
        QVERIFY(globalLists().calculatedRouteList.isEmpty());
        QVERIFY(globalLists().currentTriplog->id != triplogBefore);
        QTRY_VERIFY(!m_page->isRouteShown());
        QVERIFY(m_page->speedCameraMarkers.isEmpty());
        QVERIFY(m_page->routeLineLayer()->lines().isEmpty());
        QCOMPARE(m_page->routePlanningButton()->glyph(), Icon::plus);
        QVERIFY(std::holds_alternative<MarkerImage>(m_page->markerLayer()->markers().first().content));
        // The temporary trip logs are deleted in the background.
        QTRY_VERIFY_WITH_TIMEOUT(Test::await(databaseBackend().tripLogLoad(true)).isEmpty(), 10000);
        QTRY_VERIFY(!m_page->mapController()->isAnimating());
        QVERIFY(std::abs(m_page->mapController()->camera().center.latitude - globalData().currentPosition.latitude) <
                1e-9);
    }

    void loadsSpeedCamerasOnceTheSizeSettles()
    {
        // A local server that ends with this function, so the page and the clients that use it
        // have to be gone before the end is reached.
        standin::SpeedCameraStandin cameras;
        cameras.start();
        cameras.serve(standin::recordedAnswer(QString::fromLatin1(standin::SpeedCameraStandin::kPoisPath),
                                              Test::readData(u"speed-cameras/pois.in.json"_s))); // two per square
        qputenv("VELUMO_SPEEDCAMERA_URL", cameras.url().toString().toUtf8());
        resetPoiClientsForTests();
        showPage();
        calculate(routeThrough({kStart, kDestination}));
        // Switched on only now, so that the size changes of the calculation's layout start no run.
        globalLists().currentRouteConfiguration->showSpeedCameraMarker = true;
        SpeedCameraMapHook *hook = m_page->speedCameraHook();
        hook->setSettleTime(std::chrono::milliseconds(0));
        // Listens before the first resize, since with a settle time of 0 a run can start as soon
        // as the event loop turns.
        QSignalSpy ended(hook, &SpeedCameraMapHook::settledRunEnded);
        const std::shared_ptr<RouteData> route = m_page->shownRoute();
        // Uses the program's own sampling functions on the shown route, so the expected number
        // follows the route and is not fixed here.
        const int samples = int(
            routeSamplePoints(route->routePolyline->points, routeSampleIntervalKm(route->distanceComplete)).size());
        QVERIFY(samples > 3);

        // The three resizes follow each other without the event loop running in between, so they
        // have to merge into one run. Three separate runs would send 3 * samples requests.
        for (const int width : {420, 440, 460}) // a drag
            m_page->mapController()->resize(width, 500);
        QVERIFY(ended.wait(30000));
        // One request goes out for each sample point and each answer brings two cameras: 10
        // samples would mean 10 requests and 20 markers.
        QCOMPARE(int(cameras.server().requestLog().size()), samples);
        QCOMPARE(int(m_page->speedCameraMarkers.size()), 2 * samples);
        for (const MapMarker &marker : std::as_const(m_page->speedCameraMarkers))
            QVERIFY(marker.id.startsWith(u"speedCamera/"_s + route->id + u'/'));
        // Counts by id prefix, because the layer also holds the own position and the route's
        // points.
        int drawn = 0;
        for (const MapMarker &marker : m_page->markerLayer()->markers())
            drawn += marker.id.startsWith(u"speedCamera/"_s) ? 1 : 0;
        QCOMPARE(drawn, 2 * samples);

        // Another size: the route's markers are replaced, not added again.
        m_page->mapController()->resize(480, 500);
        QVERIFY(ended.wait(30000));
        // The log is not cleared between the runs, so 2 * samples is the sum of both. The markers
        // number the same only because each sample gives two; had the second run added to the
        // first, there would be 4 * samples.
        QCOMPARE(int(cameras.server().requestLog().size()), 2 * samples);
        QCOMPARE(int(m_page->speedCameraMarkers.size()), 2 * samples);

        // Taken down in this order: first the page, then the clients, then the address. A client
        // kept beyond this point would send later tests to a server that has stopped.
        m_host.reset();
        resetPoiClientsForTests();
        qunsetenv("VELUMO_SPEEDCAMERA_URL");
    }

    void recentersOnTheRouteOrTheOwnPosition()
    {
        showPage();
        MapView *map = m_page->mapController();
        map->setCamera({{40.0, 5.0}, 9.0});
        QTest::mouseClick(m_page->recenterButton(), Qt::LeftButton);
        QTRY_VERIFY(!map->isAnimating());
        QCOMPARE(map->camera().zoom, 16.0);
        QVERIFY(std::abs(map->camera().center.latitude - 48.1) < 1e-9);

        calculate(routeThrough({kStart, kDestination}));
        QTRY_VERIFY(!map->isAnimating());
        // Moved away once more, because the calculation has already fitted the route and the
        // button would otherwise have nothing to change.
        map->setCamera({{40.0, 5.0}, 9.0});
        QTest::mouseClick(m_page->recenterButton(), Qt::LeftButton);
        QTRY_VERIFY(!map->isAnimating());
        const QList<GeoPosition> &line = m_page->shownRoute()->routePolyline->points;
        // The expected view comes from the same fitting function with a margin of 50, and only its
        // zoom is compared. It depends on the map's present size, so it is worked out after the
        // animation.
        const Camera fitted = cameraToFit(*boundsOf(line), QSizeF(map->size()), 50.0, map->minZoom(), map->maxZoom());
        QVERIFY(std::abs(map->camera().zoom - fitted.zoom) < 1e-9);
    }

    // -- a trusted user's shared position ------------------------------------------------------------------------

    void showsASharedPosition()
    {
        auto &fixture = Test::BackendFixture::instance();
        const Test::UserSession ben = fixture.newUser(u"ben"_s);
        UserData trusted;
        trusted.id = ben.userId;
        trusted.name = u"Ben <b>Demo</b>"_s;
        // showSharedPosition() is given only the page. Whom to follow comes from these two
        // globals, so both have to name the same user id before it is called.
        globalData().currentUser->trustedUsers = {trusted};
        globalLists().shareSelection = {NotificationClass::actualPositionShare, ben.userId, QString()};
        showPage();
        QPointer<MapScreen> page = m_page;

        // Nothing shared yet: the position reads (0, 0) and nothing is drawn.
        Test::await(showSharedPosition(page));
        QVERIFY(!m_page->sharedPositionMarker);
        // A position of (0, 0) counts as nothing shared, so it is not sent to be snapped to a road
        // either.
        QCOMPARE(googleRequests(standin::GoogleStandin::kRoadsPath), 0);

        nlohmann::json row;
        row["userId"] = ben.userId.toStdString();
        row["sharedToUser"] = m_session->user.userId.toStdString();
        row["actualPositionLatitude"] = 48.2;
        row["actualPositionLongitude"] = 11.6;
        row["actualPositionDateTime"] = "01.02.2026 10:30:00";
        QCOMPARE(fixture.post(u"/rest/v1/userDataSocial"_s, row, ben.accessToken).status, 201);

        Test::await(showSharedPosition(page));
        QVERIFY(m_page->sharedPositionMarker);
        QCOMPARE(m_page->sharedPositionMarker->position, (GeoPosition{48.2, 11.6})); // the stand-in snaps onto itself
        QCOMPARE(m_page->sharedPositionMarker->anchor, MarkerAnchor::below);
        QCOMPARE(m_page->sharedPositionMarker->size, QSizeF(130, 130));
        QVERIFY(m_page->sharedPositionMarker->motion);
        QCOMPARE(m_page->sharedPositionMarker->motion->duration, std::chrono::milliseconds(300));
        QCOMPARE(m_page->sharedPositionLayer()->markers().size(), 1);
        QCOMPARE(googleRequests(standin::GoogleStandin::kRoadsPath), 1);
        QTRY_VERIFY(!m_page->mapController()->isAnimating());
        QVERIFY(std::abs(m_page->mapController()->camera().center.latitude - 48.2) < 1e-9);

        // A later position moves the marker there instead of jumping.
        row["actualPositionLatitude"] = 48.21;
        // A row for this pair of users exists already. The conflict columns and the merge
        // preference make this post update that row instead of inserting a second one for the same
        // pair.
        QCOMPARE(fixture
                     .post(u"/rest/v1/userDataSocial?on_conflict=userId,sharedToUser"_s, row, ben.accessToken,
                           "resolution=merge-duplicates")
                     .status,
                 201);
        Test::await(showSharedPosition(page));
        // Read straight after the call, while the move of 300 ms is still under way. A marker that
        // jumped would already be at rest here.
        QVERIFY(m_page->sharedPositionLayer()->isMoving());
        QTRY_VERIFY(!m_page->sharedPositionLayer()->isMoving());
        QCOMPARE(m_page->sharedPositionLayer()->shownPosition(0), (GeoPosition{48.21, 11.6}));

        // Back to the own position: the marker goes.
        centerOnCurrentPosition(*m_page);
        QVERIFY(!m_page->sharedPositionMarker);
        QVERIFY(m_page->sharedPositionLayer()->markers().isEmpty());
    }

    // -- another user's picture --------------------------------------------------------------------------------------

    void decodesSharedPicturesUnderALimit_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("decoded");
        QTest::newRow("small-picture") << QSize(64, 64) << true;
        // The picture is wide but very flat, and 4000 * 8 pixels of one colour pack into few
        // bytes. The short text gives no hint of its dimensions.
        QTest::newRow("too-large-picture") << QSize(4000, 8) << false;
    }
    void decodesSharedPicturesUnderALimit()
    {
        QFETCH(QSize, size);
        QFETCH(bool, decoded);
        // Builds a real PNG in memory and encodes it as base64, the form that
        // decodeSharedPicture() takes. A null image is its only sign of refusal.
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "PNG"));
        QCOMPARE(!decodeSharedPicture(QString::fromLatin1(png.toBase64())).isNull(), decoded);
    }

    // Covers three stages of failure: no text, text that is not base64, and valid base64 whose
    // bytes are no picture. In each case the caller gets a null image and has no exception to
    // handle.
    void refusesPicturesThatAreNoPictures()
    {
        QVERIFY(decodeSharedPicture(QString()).isNull());
        QVERIFY(decodeSharedPicture(u"not base64 at all!"_s).isNull());
        QVERIFY(decodeSharedPicture(QString::fromLatin1(QByteArray("<b>hello</b>").toBase64())).isNull());
    }
};

// Supplies the main() that runs the private slots. The include after it is needed because the
// Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(MapScreenTest)
#include "map_screen_test.moc"
