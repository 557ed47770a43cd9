#include "map_page_fixture.h"

#include "navigation/map_charging_layer.h"
#include "navigation/map_route_calculation.h"
#include "navigation/map_screen.h"
#include "navigation/route_calculation_properties_dialog.h"

#include "backend/api_keys.h"
#include "backend/database_backend_supabase.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "poi/poi_clients.h"
#include "poi/poi_geometry.h"
#include "routing/route_utilities.h"
#include "routing/routing_calculations_backend_google.h"
#include "standin/enbw_standin.h"
#include "standin/goingelectric_standin.h"
#include "standin/google_standin.h"
#include "standin/speedcamera_standin.h"
#include "ui/icon_button.h"
#include "ui/loading_overlay.h"

#include "backend/routing_session.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QCheckBox>
#include <QPainter>
#include <QPushButton>
#include <QtTest>

#include <nlohmann/json.hpp>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

/** A GoingElectric station of `count` charge points of `kw`; with an EnBW id EnBW lists it 5 m north. */
standin::StandinStation station(qint64 id, const QString &enbwId, const GeoPosition &at, double kw, int count = 2)
{
    standin::StandinStation s;
    s.goingElectricId = id;
    s.enbwId = enbwId;
    s.latitude = at.latitude;
    s.longitude = at.longitude;
    // One degree of latitude is about 111 km, so 0.000045 degrees is about 5 m. The two services
    // therefore give different positions for one station, and matching them cannot rest on equal
    // coordinates.
    s.enbwLatitude = at.latitude + 0.000045;
    s.enbwLongitude = at.longitude;
    s.name = u"Station %1"_s.arg(id);
    s.street = u"Ladeweg %1"_s.arg(id);
    s.postcode = u"80331"_s;
    s.city = u"München"_s;
    // Network and operator get different names, so a test can tell which of them the dialog shows:
    // under stationOperator it expects the network, such as "Netz 4711".
    s.network = u"Netz %1"_s.arg(id);
    s.operatorName = u"Betreiber %1"_s.arg(id);
    s.chargePoints = {standin::StandinChargePoint{count, kw, u"CCS"_s}};
    return s;
}

// Adds up the differences of the three channels and ignores alpha. Against (67, 160, 71), the
// colour (70, 164, 75) differs by 3 + 4 + 4 = 11 and passes, while (71, 165, 75) differs by 13 and
// does not.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 12;
}

} // namespace

/** The charging-station layer of the map page against the real parts: the GoingElectric and EnBW
 *  stand-ins on loopback, the Google stand-in and the backend stand-in for the recalculation, real
 *  widgets offscreen. */
class MapChargingLayerTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Test::RoutingSession> m_session;
    // Null until a test calls serveStations, and null again after cleanup. A second call within
    // one test replaces both services.
    std::unique_ptr<standin::GoingElectricStandin> m_goingElectric;
    std::unique_ptr<standin::EnbwStandin> m_enbw;
    std::unique_ptr<LoadingOverlayHost> m_host;
    // Watches the page without owning it; a QPointer turns null once the page is destroyed.
    QPointer<MapScreen> m_page;

    /** GoingElectric and EnBW serve `stations` from now on; the clients are made anew for them. */
    void serveStations(const QList<standin::StandinStation> &stations)
    {
        m_goingElectric = std::make_unique<standin::GoingElectricStandin>(QStringList(), stations);
        m_enbw = std::make_unique<standin::EnbwStandin>(QStringList(), stations);
        m_goingElectric->start();
        m_enbw->start();
        // The address is read after the service has started, and it has to be in the environment
        // before the clients are reset, so that new clients find the new service.
        qputenv("VELUMO_GOINGELECTRIC_URL", m_goingElectric->url().toString().toUtf8());
        qputenv("VELUMO_ENBW_URL", m_enbw->url().toString().toUtf8());
        resetPoiClientsForTests();
    }

    // Replaces any earlier page. Waiting for the window to be exposed matters because the map
    // needs a size: both at() and the loading of stations work from its viewport.
    void showPage()
    {
        m_host.reset();
        auto *page = new MapScreen(nullptr);
        m_page = page;
        m_host.reset(wrapWithLoadingOverlay(page));
        // The view coordinates in the tests count on this size: (380, 800) lies near the lower
        // right corner, and y = 2700 lies far below the edge.
        m_host->resize(410, 900);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    }

    // Makes the route current, refreshes the page so that it takes the route over, calculates, and
    // refreshes again to show the result.
    void calculate(std::shared_ptr<RouteData> route)
    {
        routeSetAsCurrent(*route);
        Test::await(mapRouteRefresh(m_page));
        Test::await(calculateRoute(m_page, false));
        Test::await(mapRouteRefresh(m_page));
        // While the camera still moves, the viewport changes, and a position taken with at() would
        // no longer match its view point a moment later.
        QTRY_VERIFY(!m_page->mapController()->isAnimating());
    }

    /** Where the map shows a view point. */
    GeoPosition at(double x, double y) const { return m_page->mapController()->viewport().toPosition({x, y}); }

    /** Switches the layer on and waits until its stations are in. */
    void switchOn()
    {
        // The toggle flips the state, so the layer has to be off here; called with the layer on,
        // it would switch it off.
        QVERIFY(!m_page->chargingStationsShown());
        Test::await(m_page->toggleChargingStations());
        QVERIFY(m_page->chargingStationsShown());
    }

    // Clicks the widget at the place where the marker lies, so the map's own hit testing is part
    // of the test. The index is that of chargingStationMarkers, and the marker has to be inside
    // the view. Rounding to whole pixels does no harm with markers 40 pixels wide.
    void tapStation(int index)
    {
        MapView *map = m_page->mapController();
        const QPointF point = map->viewport().toView(m_page->chargingStationMarkers.at(index).position);
        QTest::mouseClick(map, Qt::LeftButton, {}, point.toPoint());
    }

    // Gives the last dialog of the list, or null when none is open, which lets the QTRY macros
    // wait both for a dialog to appear and for it to go. It is looked up anew on each call, so no
    // pointer to a closed dialog is kept.
    AppDialog *openDialog() const
    {
        const auto dialogs = openDialogs(m_host.get());
        return dialogs.isEmpty() ? nullptr : dialogs.last();
    }

    void closeDialogs()
    {
        for (AppDialog *dialog : openDialogs(m_host.get()))
            dialog->dismiss();
        // The list is polled, since a dismissed dialog need not be gone as soon as the call
        // returns.
        QTRY_VERIFY(openDialogs(m_host.get()).isEmpty());
    }

    // Counts the logged requests whose path contains the given part, from the service's start or
    // from the last clearing of its log.
    int requests(standin::PoiStandin &service, const QString &pathPart) const
    {
        int count = 0;
        for (const auto &request : service.server().requestLog())
            count += request.path.contains(pathPart) ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_session = std::make_unique<Test::RoutingSession>(u"charging"_s);
    }

    // The page goes before the clients it uses, and the session with its backend and Google
    // services goes last.
    void cleanupTestCase()
    {
        m_host.reset();
        resetPoiClientsForTests();
        m_session.reset();
    }

    void init()
    {
        m_host.reset();
        // Runs before the test car is assigned below, so that the reset cannot overwrite it.
        m_session->resetGlobals({48.1, 11.5});
        *globalLists().currentCar = Test::carWithConstants();
        m_session->google->server().clearRequestLog();
    }

    // Runs after a failed test too, so the next one starts without a page or services left behind.
    // The clients are reset while the services still exist.
    void cleanup()
    {
        m_host.reset();
        resetPoiClientsForTests();
        m_goingElectric.reset();
        m_enbw.reset();
    }

    // -- the markers ---------------------------------------------------------------------------------------------

    void marksEachStationWithItsPowerClass_data()
    {
        QTest::addColumn<double>("kw");
        QTest::addColumn<int>("count");
        QTest::addColumn<QColor>("sign");
        QTest::addColumn<QString>("chargePoints");
        QTest::addColumn<QString>("power");
        // AC reaches up to but not including 50 kW, DC from 50 up to but not including 100, and
        // HPC starts at 100.
        const QColor ac(67, 160, 71), dc(30, 136, 229), hpc(230, 81, 0);
        // The class follows the exact power and only the text is rounded: 49.99 keeps the AC
        // colour although the dialog says 50 kW, and 99.99 stays DC under the text 100 kW. The
        // question mark takes the place of the free points, which are not known without EnBW.
        QTest::newRow("49.99-kw-is-ac") << 49.99 << 2 << ac << u"? / 2"_s << u"⚡ 50 kW"_s;
        QTest::newRow("50-kw-is-dc") << 50.0 << 2 << dc << u"? / 2"_s << u"⚡ 50 kW"_s;
        QTest::newRow("99.99-kw-is-dc") << 99.99 << 6 << dc << u"? / 6"_s << u"⚡ 100 kW"_s;
        QTest::newRow("100-kw-is-hpc") << 100.0 << 8 << hpc << u"? / 8"_s << u"⚡ 100 kW"_s;
        QTest::newRow("22.5-kw-rounds-half-up") << 22.5 << 1 << ac << u"? / 1"_s << u"⚡ 23 kW"_s;
        QTest::newRow("four-points-free-unknown") << 350.0 << 4 << hpc << u"? / 4"_s << u"⚡ 350 kW"_s;
    }
    void marksEachStationWithItsPowerClass()
    {
        QFETCH(double, kw);
        QFETCH(int, count);
        QFETCH(QColor, sign);
        QFETCH(QString, chargePoints);
        QFETCH(QString, power);
        showPage();
        MapView *map = m_page->mapController();
        // In the middle of the map the whole marker is visible, so the pixels around it can be
        // sampled.
        const QPointF centre(map->width() / 2.0, map->height() / 2.0);
        serveStations({station(4711, QString(), at(centre.x(), centre.y()), kw, count)}); // EnBW does not list it

        switchOn();
        QCOMPARE(m_page->chargingStationMarkers.size(), 1);
        QCOMPARE(m_page->loadedStations.size(), 1);
        const MapMarker marker = m_page->chargingStationMarkers.first();
        QCOMPARE(marker.size, QSizeF(40, 40));
        QCOMPARE(marker.anchor, MarkerAnchor::center);
        QVERIFY(marker.onTap);
        QVERIFY(m_page->markerLayer()->markers().last().onTap); // drawn over the other markers

        // The class's sign is drawn, at 30 pixels, in the middle of the marker.
        QImage frame(map->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&frame);
        // Painting into an image of the map's own size makes view points and image pixels the
        // same, so toView gives the pixel to look at.
        map->paintMap(painter);
        painter.end();
        const QPoint middle = map->viewport().toView(marker.position).toPoint();
        // The offset (-7, 4) is about 8 pixels from the middle, well within the sign's half width
        // of 15. The check further down, at 17 pixels, is outside the sign but still inside the
        // marker's half width of 20.
        QVERIFY2(near(frame.pixelColor(middle + QPoint(-7, 4)), sign),
                 qPrintable(frame.pixelColor(middle + QPoint(-7, 4)).name()));
        QVERIFY(near(frame.pixelColor(middle + QPoint(7, -4)), sign));
        QVERIFY(!near(frame.pixelColor(middle + QPoint(-17, 0)), sign)); // 30 wide, not 40

        // Built straight from the loaded station, without a tap, so no details are fetched first
        // and the free points stay unknown.
        const std::unique_ptr<AppDialog> dialog(buildChargingStationInfoDialog(*m_page->loadedStations.first()));
        QCOMPARE(Test::dialogTitle(dialog.get()), u"Chargingstation information:"_s);
        QCOMPARE(Test::dialogText(dialog.get(), u"stationOperator"_s), u"Netz 4711"_s);
        QCOMPARE(Test::dialogText(dialog.get(), u"stationAddress"_s), u"Ladeweg 4711, München"_s);
        QCOMPARE(Test::dialogText(dialog.get(), u"stationChargePoints"_s), chargePoints);
        QCOMPARE(Test::dialogText(dialog.get(), u"stationPower"_s), power);
    }

    void switchesTheLayerOnAndOff()
    {
        showPage();
        // The page is 900 pixels high, so a station at y = 2700 is far below it and must not be
        // among the loaded ones.
        serveStations({station(1, QString(), at(100, 200), 11.0), station(2, QString(), at(300, 500), 150.0),
                       station(3, QString(), at(100, 900 * 3), 50.0)}); // the third lies outside the view
        MapCircle circle;
        circle.center = globalData().currentPosition;
        circle.radiusM = 5000.0;
        // An old circle is planted here; otherwise the later check for an empty list would also
        // pass if switching on left the list alone.
        m_page->searchCircles = {circle};

        // The click returns before the stations have arrived, hence the polling.
        QTest::mouseClick(m_page->chargingStationsButton(), Qt::LeftButton);
        QTRY_COMPARE(m_page->chargingStationMarkers.size(), 2);
        QCOMPARE(m_page->loadedStations[0]->stationId, u"1"_s);
        QCOMPARE(m_page->loadedStations[1]->stationId, u"2"_s);
        QCOMPARE(m_page->chargingStationsButton()->currentColor(), QColor::fromRgba(0xFF4CAF50));
        // No route: no circles (the layer's search circles are made anew for the shown route).
        QVERIFY(m_page->searchCircles.isEmpty());
        QVERIFY(m_page->searchCircleLayer()->isVisible());
        // Counts the page's other markers as well, so the check after switching off works with the
        // difference: two fewer are drawn, although both stay in chargingStationMarkers.
        const qsizetype withStations = m_page->markerLayer()->markers().size();

        // Off: nothing is removed, only hidden.
        QTest::mouseClick(m_page->chargingStationsButton(), Qt::LeftButton);
        QTRY_VERIFY(!m_page->chargingStationsShown());
        QCOMPARE(m_page->chargingStationMarkers.size(), 2);
        QCOMPARE(m_page->markerLayer()->markers().size(), withStations - 2);
        QVERIFY(!m_page->searchCircleLayer()->isVisible());
        QCOMPARE(m_page->chargingStationsButton()->currentColor(), QColor(Qt::white));
        // One request covers both clicks: switching the layer off asks for nothing.
        QCOMPARE(requests(*m_goingElectric, u"/chargepoints/"_s), 1);
    }

    void aMapWithoutSizeEndsTheToggleWithoutRedrawing()
    {
        serveStations({});
        auto *page = new MapScreen(nullptr); // never shown: the map has no size yet
        // This page gets no overlay host, so the test owns it directly.
        const std::unique_ptr<MapScreen> owner(page);
        Test::LogCapture log;
        bool failed = false;
        // The exception leaves the toggle's task through the await, so it can be caught here.
        try {
            Test::await(page->toggleChargingStations());
        } catch (const std::logic_error &) {
            failed = true;
        }
        QVERIFY(failed);
        // The layer already counts as shown when the missing size ends the toggle. What would
        // follow does not happen: the button keeps its white colour and GoingElectric receives no
        // request.
        QVERIFY(page->chargingStationsShown());
        QCOMPARE(page->chargingStationsButton()->currentColor(), QColor(Qt::white)); // not redrawn
        QCOMPARE(m_goingElectric->server().requestLog().size(), 0);
    }

    void circlesAlongTheRouteAtTheConfiguredInterval_data()
    {
        QTest::addColumn<double>("intervalKm");
        QTest::newRow("every-10-km") << 10.0;
        QTest::newRow("every-25-km") << 25.0;
    }
    void circlesAlongTheRouteAtTheConfiguredInterval()
    {
        QFETCH(double, intervalKm);
        // Both settings are written before the page and the route exist, into lists that init has
        // just reset.
        globalLists().currentRouteConfiguration->distanceSearchChargingStationsinKm = intervalKm;
        globalLists().globalParameters.distanceMarkerForChargingStations = 3000.0;
        showPage();
        calculate(Test::routeThrough({Test::kMapStart, Test::kMapDestination}));
        serveStations({});

        switchOn();
        const QList<GeoPosition> &line = m_page->shownRoute()->routePolyline->points;
        // The expected centres come from the same sampling function, so this checks that the page
        // uses it with the configured interval and keeps its order, not the sampling itself.
        const QList<GeoPosition> samples = routeSamplePoints(line, intervalKm);
        // Guards against a route so short that hardly any points would be compared.
        QVERIFY(samples.size() >= 3);
        QCOMPARE(m_page->searchCircles.size(), samples.size());
        QCOMPARE(m_page->searchCircleLayer()->circles().size(), samples.size());
        for (qsizetype i = 0; i < samples.size(); ++i) {
            const MapCircle &circle = m_page->searchCircles[i];
            QCOMPARE(circle.center, samples[i]);
            QCOMPARE(circle.radiusM, 3000.0);
            // The first byte is the alpha: 0x64 makes the white fill 100 of 255 opaque, and 0xB4
            // makes the border 180 of 255.
            QCOMPARE(circle.fill, QColor::fromRgba(0x64FFFFFF));
            QCOMPARE(circle.border, QColor::fromRgba(0xB43F4A72));
            QCOMPARE(circle.borderWidth, 2.0);
        }
        // Metres on the ground: one zoom level in, twice the pixels.
        const MapCircle &first = m_page->searchCircles.first();
        const Camera camera = m_page->mapController()->camera();
        // Both viewports have the same centre and size and differ only in zoom, so nothing else
        // can change the radius.
        const double wide = CircleLayer::radiusInPixels(first, MapViewport(camera, QSizeF(400, 400)));
        const double close = CircleLayer::radiusInPixels(first, MapViewport({camera.center, camera.zoom + 1}, {400, 400}));
        // The tolerance is relative to the radius: at 300 pixels it allows a difference of
        // 0.0000003.
        QVERIFY(std::abs(close - 2.0 * wide) < 1e-9 * close);
    }

    // -- a tap on a station ----------------------------------------------------------------------------------------

    void aTapFindsTheEnbwStationOnceThenAsksEnbwDirectly()
    {
        showPage();
        serveStations({station(7001, u"E7001"_s, at(200, 300), 150.0, 4)});
        // EnBW fails for the area: the station comes without its EnBW data.
        m_enbw->server().addFault(
            standin::Fault::withStatus("GET", QString::fromLatin1(standin::EnbwStandin::kStationsPath), 500));
        switchOn();
        QCOMPARE(m_page->loadedStations.size(), 1);
        // The shared pointer keeps hold of the object the page loaded. The later checks read what
        // the taps wrote into it, so they also prove that the station is updated in place.
        const std::shared_ptr<ChargingStation> loaded = m_page->loadedStations.first();
        QCOMPARE(loaded->enbwStationId, QString());
        // A value of -1 marks the number of free points as unknown, which is different from 0 for
        // a station that is full.
        QCOMPARE(loaded->availableChargePoints, -1);
        // Both logs are emptied so that the counts below belong to the tap and not to the loading.
        m_goingElectric->server().clearRequestLog();
        m_enbw->server().clearRequestLog();

        // First tap: GoingElectric's details, which bring EnBW's identifier and free points along.
        tapStation(0);
        QTRY_VERIFY(openDialog());
        QCOMPARE(m_goingElectric->server().requestLog().size(), 1);
        QCOMPARE(m_goingElectric->server().requestLog().first().queryItem(u"ge_id"), u"7001"_s);
        // The failure met the loading only; this request for the area is answered and yields the
        // identifier.
        QCOMPARE(m_enbw->server().requestLog().size(), 1);
        QCOMPARE(m_enbw->server().requestLog().first().path, QString::fromLatin1(standin::EnbwStandin::kStationsPath));
        QCOMPARE(loaded->enbwStationId, u"E7001"_s);
        QVERIFY(loaded->availableChargePoints >= 0);
        QCOMPARE(Test::dialogText(openDialog(), u"stationChargePoints"_s), chargePointsText(*loaded));
        QTest::mouseClick(openDialog()->findChild<QPushButton *>(u"cancelButton"_s), Qt::LeftButton);
        QTRY_VERIFY(!openDialog());
        QVERIFY(!m_page->isRouteShown()); // "Cancel" leaves the route alone
        QCOMPARE(m_session->google->server().requestLog().size(), 0);

        // Second tap: EnBW alone, for the station it found.
        m_goingElectric->server().clearRequestLog();
        m_enbw->server().clearRequestLog();
        // An answer for the station's own path, ending in /E7001. Its 3 free points of 4 reappear
        // in the dialog, which shows that this answer was used. It has to be in place before the
        // tap.
        standin::RecordedAnswer detail;
        detail.path = QString::fromLatin1(standin::EnbwStandin::kStationsPath) + u"/E7001"_s;
        detail.body = R"({"stationId":"E7001","lat":48.1,"lon":11.5,"shortAddress":"Ladeweg 7001, München",
                         "operator":"EnBW","operatorCode":"EBW","numberOfChargePoints":4,
                         "availableChargePoints":3,"maxPowerInKw":150.0,"grouped":false})";
        m_enbw->serve(detail);
        tapStation(0);
        QTRY_VERIFY(openDialog());
        // The station now carries its EnBW identifier, so GoingElectric is not asked again.
        QCOMPARE(m_goingElectric->server().requestLog().size(), 0);
        QCOMPARE(m_enbw->server().requestLog().size(), 1);
        QCOMPARE(m_enbw->server().requestLog().first().path, detail.path);
        QCOMPARE(Test::dialogText(openDialog(), u"stationChargePoints"_s), u"3 / 4"_s);
        QCOMPARE(loaded->availableChargePoints, 3);
        closeDialogs(); // dismissed: the same as "Cancel"
        QVERIFY(!m_page->isRouteShown());
    }

    void aTapKeepsToItsStationWhenTheLayerIsLoadedAgain()
    {
        showPage();
        serveStations({station(8001, QString(), at(30, 50), 22.0), station(8002, QString(), at(380, 800), 50.0)});
        switchOn();
        QCOMPARE(m_page->loadedStations.size(), 2);
        // A copy of the marker's handler stands for a tap that was made before the reload but runs
        // after it.
        const std::function<void()> firstTap = m_page->chargingStationMarkers[1].onTap; // station 8002

        // Loaded again over another part of the map: one station, a list of another length.
        Test::await(m_page->toggleChargingStations());
        // The view point (30, 50) becomes the centre. Station 8002 then lies 350 pixels to the
        // right and 750 below, beyond the half page of 205 by 450, so only 8001 is loaded.
        m_page->mapController()->setCamera({at(30, 50), m_page->mapController()->camera().zoom});
        Test::await(m_page->toggleChargingStations());
        QCOMPARE(m_page->loadedStations.size(), 1);
        QCOMPARE(m_page->loadedStations.first()->stationId, u"8001"_s);
        m_goingElectric->server().clearRequestLog();

        // The list now has one entry, so index 1 would be past its end. The handler has to hold on
        // to its station rather than to a position in the list.
        firstTap(); // a tap that came in before the second load
        QTRY_VERIFY(openDialog());
        QCOMPARE(m_goingElectric->server().requestLog().first().queryItem(u"ge_id"), u"8002"_s);
        QCOMPARE(Test::dialogText(openDialog(), u"stationOperator"_s), u"Netz 8002"_s);
        closeDialogs();
    }

    void asStopOverInsertsTheStationAfterTheStart_data()
    {
        QTest::addColumn<bool>("routeShown");
        QTest::newRow("with-a-route") << true;
        QTest::newRow("without-a-route") << false;
    }
    void asStopOverInsertsTheStationAfterTheStart()
    {
        QFETCH(bool, routeShown);
        showPage();
        if (routeShown)
            calculate(Test::routeThrough({Test::kMapStart, Test::kMapDestination}));
        // Calculating the first route asks Google too; clearing the log leaves only the
        // recalculation to be counted.
        m_session->google->server().clearRequestLog();
        // Taken after the calculation, because that can move the camera and with it the meaning of
        // view coordinates.
        const GeoPosition where = at(120, 150);
        serveStations({station(9001, u"E9001"_s, where, 300.0, 6)});
        switchOn();
        QCOMPARE(m_page->loadedStations.size(), 1);
        // A copy by value, so the expected data stays as it was listed, whatever the tap and the
        // recalculation do to the loaded station.
        const ChargingStation listed = *m_page->loadedStations.first();
        QCOMPARE(listed.enbwStationId, u"E9001"_s);

        tapStation(0);
        QTRY_VERIFY(openDialog());
        QTest::mouseClick(openDialog()->findChild<QPushButton *>(u"stopOverButton"_s), Qt::LeftButton);

        if (!routeShown) {
            // Polled by title, because the station's own dialog may still be the open one right
            // after the click.
            QTRY_COMPARE(Test::dialogTitle(openDialog()), u"Unfortunately an error has occurred:"_s);
            QCOMPARE(Test::dialogText(openDialog()), u"No route configured! Please create a route first."_s);
            QCOMPARE(m_session->google->server().requestLog().size(), 0);
            closeDialogs();
            return;
        }
        // The recalculation passes through several services, so it gets 20 seconds instead of the
        // macro's default of 5.
        QTRY_VERIFY_WITH_TIMEOUT(globalLists().currentRoute->routePoints.size() == 3, 20000);
        // The third point may be in the route before the calculation has ended. The request count
        // below is only final once the overlay is gone.
        QTRY_VERIFY(!m_host->isOverlayShown());
        const RoutePoint &stop = globalLists().currentRoute->routePoints[1];
        QCOMPARE(stop.routePointType, RoutePointType::chargingStation);
        QCOMPARE(stop.modelState, ModelState::filled);
        QCOMPARE(stop.chargingStationId, u"9001"_s);
        QCOMPARE(stop.chargingStationEnbwId, u"E9001"_s);
        QCOMPARE(stop.routePointName, u"Netz 9001"_s);
        QCOMPARE(stop.routePointFormattedAddress, u"Ladeweg 9001, München"_s);
        QCOMPARE(stop.routePointCoordinates, listed.position);
        QCOMPARE(globalLists().currentRoute->routePoints[0].routePointCoordinates, Test::kMapStart);
        QCOMPARE(globalLists().currentRoute->routePoints[2].routePointCoordinates, Test::kMapDestination);
        int routed = 0;
        for (const auto &request : m_session->google->server().requestLog()) {
            if (request.path != QString::fromLatin1(standin::GoogleStandin::kRoutesPath))
                continue;
            ++routed;
            const nlohmann::json sent = nlohmann::json::parse(request.body.toStdString());
            // Only the station travels as an intermediate; start and destination do not belong in
            // this list.
            QCOMPARE(sent["intermediates"].size(), std::size_t(1));
            QCOMPARE(sent["intermediates"][0]["location"]["latLng"]["latitude"].get<double>(),
                     listed.position.latitude);
        }
        QCOMPARE(routed, 1);
    }

    // -- the page's buttons for the properties -------------------------------------------------------------------

    void theSpeedCameraOptionActsWhenThePropertiesClose()
    {
        standin::SpeedCameraStandin cameras;
        cameras.start();
        standin::RecordedAnswer answer;
        answer.path = QString::fromLatin1(standin::SpeedCameraStandin::kPoisPath);
        answer.body = Test::readData(u"speed-cameras/pois.in.json"_s); // two cameras in every square
        cameras.serve(answer);
        qputenv("VELUMO_SPEEDCAMERA_URL", cameras.url().toString().toUtf8());
        // Besides starting the station services this resets the clients, so the camera address has
        // to be in the environment already.
        serveStations({});
        showPage();
        calculate(Test::routeThrough({Test::kMapStart, Test::kMapDestination}));
        m_page->speedCameraHook()->setSettleTime(std::chrono::hours(1)); // no resize loads them here
        QVERIFY(m_page->speedCameraMarkers.isEmpty());

        // What the properties button runs, held here to wait for the cameras it loads along the route:
        // the test must not end while their requests are under way.
        QCoro::Task<> properties = m_page->openRouteCalculationProperties();
        QTRY_VERIFY(openDialog());
        auto *dialog = qobject_cast<RouteCalculationPropertiesDialog *>(openDialog());
        QVERIFY(dialog);
        QCOMPARE(Test::dialogTitle(dialog), u"Properties for route calculation"_s);
        // The click flips the option. It starts out off here, so this switches it on, and the
        // configuration check below confirms that.
        dialog->optionBox(RouteOption::showSpeedCameras)->click();
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // Waits for the whole run behind the button: the saved option takes effect after the
        // dialog has closed, and the cameras are then loaded along the route.
        Test::await(std::move(properties));
        QVERIFY(!m_page->speedCameraMarkers.isEmpty());
        QVERIFY(globalLists().currentRouteConfiguration->showSpeedCameraMarker);
        QVERIFY(cameras.server().requestLog().size() > 0);

        // Switched off through the button: the cameras go at once.
        QTest::mouseClick(m_page->propertiesButton(), Qt::LeftButton);
        QTRY_VERIFY(openDialog());
        // This is a new dialog, so the pointer to the first one must not be used any more. It
        // opens with the saved option, and the same click therefore switches the cameras off.
        dialog = qobject_cast<RouteCalculationPropertiesDialog *>(openDialog());
        dialog->optionBox(RouteOption::showSpeedCameras)->click();
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(m_page->speedCameraMarkers.isEmpty());
        m_host.reset();
        resetPoiClientsForTests();
        qunsetenv("VELUMO_SPEEDCAMERA_URL");
    }
};

// The page and its dialogs are widgets, so the test needs the full application object that this
// macro creates.
QTEST_MAIN(MapChargingLayerTest)
#include "map_charging_layer_test.moc"
