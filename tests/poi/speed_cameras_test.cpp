/*
 * Tests the way of speed cameras from the service to the map: the client asks m_standin, a test
 * server, and fills globalLists().speedCameraList; the search near a position and the navigation
 * markers read that list; the map hook runs the client once per sample point of a route and hands
 * markers to the page. Since these parts share the global lists, init() resets them together with
 * the server's answers, faults and request log, so request counts start at zero in each test and
 * data row.
 */
#include "core/global_data.h"
#include "core/global_lists.h"
#include "poi/poi_geometry.h"
#include "poi/poi_text.h"
#include "poi/speed_camera_poi_backend.h"
#include "poi/speed_cameras_along_route.h"
#include "standin/speedcamera_standin.h"

#include "support/await.h"
#include "support/test_data.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

using namespace velumo;
using namespace velumo::standin;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Length of one degree of latitude on a sphere, about 111195 m. The radius must match the one
// behind speedCamerasNear: measured with 6378137 m, a camera placed at 1999 m would seem to be
// about 2001.2 m away, and the row "1999-m" would fail.
constexpr double kMetresPerDegree = 6371000.0 * M_PI / 180.0;

// Degrees of longitude get shorter by the cosine of the latitude. At 48° one is about 74404 m, so
// 60 m are about 0.000806°. Not for the poles, where the cosine goes to 0.
LatLng eastOf(const LatLng &p, double metres)
{
    return {p.latitude, p.longitude + metres / (kMetresPerDegree * std::cos(p.latitude * M_PI / 180.0))};
}

/** A route north along the meridian 9.0 from 48.0, `km` long, with a point every 100 m. */
std::shared_ptr<RouteData> straightRoute(double km)
{
    auto route = std::make_shared<RouteData>();
    route->modelState = ModelState::filled;
    route->distanceComplete = km;
    Polyline line;
    // Both ends are included: 2.0 km gives 21 points, and point i lies i times 100 m from the
    // start, which findsCamerasNearAndOnPath relies on. Rounding keeps a product just below a
    // whole number from losing the last point.
    for (int i = 0; i <= int(std::lround(km * 10.0)); ++i)
        line.points.append({48.0 + i * 100.0 / kMetresPerDegree, 9.0});
    route->routePolyline = line;
    return route;
}

/** A map page as the hook sees it, counting what it is asked to do. */
class FakeMapPage : public QObject, public SpeedCameraMapPage {
public:
    std::shared_ptr<RouteData> route = std::make_shared<RouteData>();
    bool cameras = true;
    int fits = 0;
    int redraws = 0;
    QHash<QString, QList<MarkerSpec>> markers;

    [[nodiscard]] std::shared_ptr<RouteData> speedCameraRoute() const override { return route; }
    [[nodiscard]] bool showsSpeedCameras() const override { return cameras; }
    void fitCameraToRouteLater() override { ++fits; }
    void setRouteSpeedCameraMarkers(const QString &routeId, QList<MarkerSpec> list) override
    {
        // The list replaces the one stored under the same id. A count that stays the same after a
        // second run therefore shows that the hook began a new list and did not extend its old
        // one.
        markers.insert(routeId, std::move(list));
    }
    void redrawSpeedCameraPage() override { ++redraws; }
};

} // namespace

class SpeedCamerasTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        // The server has to run before the first init(), which takes its address from url().
        m_standin.start();
    }
    void cleanupTestCase() { m_standin.stop(); }
    // Qt Test calls this before each test function and, for those with data, before each row.
    void init()
    {
        resetGlobalData();
        m_standin.clearRecordedAnswers();
        m_standin.server().clearFaults();
        m_standin.server().clearRequestLog();
        ServiceSettings settings;
        settings.speedCameraUrl = m_standin.url();
        m_client = std::make_unique<SpeedCameraPoiBackend>(&m_network, settings);
    }

    // ---- the client -------------------------------------------------------------------------------

    void sendsPointsRequest()
    {
        Test::await(m_client->speedCamerasLoadForBounds(boundsAroundPoint({48.7758, 9.1829}, 10000.0)));
        const auto log = m_standin.server().requestLog();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].method, QByteArray("GET"));
        QCOMPARE(log[0].path, QString::fromLatin1(SpeedCameraStandin::kPoisPath));
        // The query is compared byte for byte, so the order of the parameters and types counts
        // too. The box is south, west, north, east. Its edges lie 10 km from the point: 0.0898° of
        // latitude, but 0.1363° of longitude, because a degree of longitude is shorter by
        // cos(48.7758°), about 0.659.
        QCOMPARE(log[0].query, QByteArray("type=101,102,103,104,105,106,107,108,109,110,111,112,113,115,114,ts,0,1,2,"
                                          "3,4,5,6&z=16&box=48.68596847158805,9.046586574891844,48.865631528411946,"
                                          "9.319213425108156"));
        // The request has to go out without an API key or a login in its headers.
        for (const auto &[name, value] : log[0].headers)
            QVERIFY2(!name.contains("key") && name != "authorization", name.constData());
    }

    void readsAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<LatLng>>("cameras");
        QTest::addColumn<QString>("error"); ///< the start of the error's text; empty: none
        const QByteArray sample = Test::readData(u"speed-cameras/pois.in.json"_s);
        const QList<LatLng> two{{48.77512, 9.17221}, {48.782, 9.181}};
        const QByteArray utf8 = "application/json; charset=UTF-8";
        QTest::newRow("sample-without-cluster") << 200 << utf8 << sample << two << QString();
        QTest::newRow("no-cameras") << 200 << utf8 << QByteArray(R"({"pois":[]})") << QList<LatLng>{} << QString();
        // The status alone does not decide: a 500 with a readable list gives its cameras, and the
        // next row fails because its HTML is no JSON.
        QTest::newRow("status-500-with-points") << 500 << utf8 << sample << two << QString();
        QTest::newRow("status-500-html") << 500 << QByteArray("text/html; charset=iso-8859-1")
                                         << Test::readData(u"speed-cameras/error-server.html"_s) << QList<LatLng>{}
                                         << u"pois answer: malformed JSON text"_s;
        // Coordinates come as texts, and blanks around the number are accepted. A JSON number in
        // the same place is an error, as the next row shows.
        QTest::newRow("texts-with-blanks") << 200 << utf8
                                           << QByteArray(R"({"pois":[{"lat":" 52.52","lng":"13.40 ","address":{}}]})")
                                           << QList<LatLng>{{52.52, 13.4}} << QString();
        QTest::newRow("lat-as-number")
            << 200 << utf8 << QByteArray(R"({"pois":[{"lat":48.77512,"lng":"9.17221","address":{}}]})")
            << QList<LatLng>{} << u"pois[0].lat: expected text"_s;
        // Cameras are stored as they are read, so those before the bad entry stay in the list
        // although the call throws.
        QTest::newRow("bad-lat-after-a-good-camera")
            << 200 << utf8
            << QByteArray(R"({"pois":[{"lat":"48.1","lng":"9.1","address":{}},{"lat":"abc","lng":"9.2","address":{}}]})")
            << QList<LatLng>{{48.1, 9.1}} << u"Invalid double: abc"_s;
        // Many number parsers accept "NaN", but as a coordinate it would fail each later
        // comparison, so it must be an error here.
        QTest::newRow("not-a-number-text") << 200 << utf8
                                           << QByteArray(R"({"pois":[{"lat":"NaN","lng":"9.1","address":{}}]})")
                                           << QList<LatLng>{} << u"Invalid double: NaN"_s;
        // The address may be empty, as in the other rows, but it has to be there.
        QTest::newRow("camera-without-address") << 200 << utf8 << QByteArray(R"({"pois":[{"lat":"48.1","lng":"9.1"}]})")
                                                << QList<LatLng>{} << u"pois[0].address: missing"_s;
        // The type may be left out, as in the rows above; if it is there, it must be a text.
        QTest::newRow("type-not-text")
            << 200 << utf8 << QByteArray(R"({"pois":[{"lat":"48.1","lng":"9.1","address":{},"type":1}]})")
            << QList<LatLng>{} << u"pois[0].type"_s;
        // A camera off the globe is skipped (with a warning); the others are read.
        QTest::newRow("latitude-off-the-globe")
            << 200 << utf8
            << QByteArray(R"({"pois":[{"lat":"91","lng":"9.1","address":{}},{"lat":"48.1","lng":"9.1","address":{}}]})")
            << QList<LatLng>{{48.1, 9.1}} << QString();
        // 1e17 is a valid number, so it raises no error; the camera is skipped because it lies off
        // the globe.
        QTest::newRow("longitude-1e17")
            << 200 << utf8
            << QByteArray(
                   R"({"pois":[{"lat":"48.1","lng":"9.1","address":{}},{"lat":"48.1","lng":"1e17","address":{}}]})")
            << QList<LatLng>{{48.1, 9.1}} << QString();
        QTest::newRow("longitude-below-minus-180")
            << 200 << utf8 << QByteArray(R"({"pois":[{"lat":"-12.5","lng":"-180.01","address":{}}]})")
            << QList<LatLng>{} << QString();
        // A missing list is an error, whereas an empty one, as in "no-cameras", is a normal
        // answer.
        QTest::newRow("no-pois-list") << 200 << utf8 << QByteArray(R"({"grid":[]})") << QList<LatLng>{}
                                      << u"pois answer.pois: missing"_s;
        // Without a charset the body is read as ISO-8859-1: a UTF-8 "ü" turns into two letters, and the
        // answer still reads.
        QTest::newRow("no-charset") << 200 << QByteArray("application/json") << sample << two << QString();
        // FC is "ü" in ISO-8859-1. The same byte is not allowed in UTF-8, so the next row, which
        // declares UTF-8, refuses the whole answer and reads no camera.
        QTest::newRow("latin1-body") << 200 << QByteArray("application/json; charset=ISO-8859-1")
                                     << QByteArray("{\"pois\":[{\"lat\":\"48.1\",\"lng\":\"9.1\",\"address\":{\"city\":\"M\xFCnchen\"}}]}")
                                     << QList<LatLng>{{48.1, 9.1}} << QString();
        QTest::newRow("utf8-declared-not-utf8")
            << 200 << utf8 << QByteArray("{\"pois\":[{\"lat\":\"48.1\",\"lng\":\"9.1\",\"address\":{\"city\":\"M\xFCnchen\"}}]}")
            << QList<LatLng>{} << u"the answer is not valid UTF-8"_s;
    }
    void readsAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QList<LatLng>, cameras);
        QFETCH(QString, error);
        m_standin.serve(recordedAnswer(QString::fromLatin1(SpeedCameraStandin::kPoisPath), body, status, contentType));
        globalLists().speedCameraList = {SpeedCamera::at({1.0, 1.0})}; // the last query's: dropped
        QString raised;
        try {
            // The error is kept as text and not left to end the test, because the list is checked
            // after a failed call too.
            Test::await(m_client->speedCamerasLoadForBounds(LatLngBounds{48.0, 9.0, 49.0, 10.0}));
        } catch (const std::exception &e) {
            raised = QString::fromUtf8(e.what());
        }
        QList<LatLng> read;
        for (const SpeedCamera &camera : std::as_const(globalLists().speedCameraList)) {
            read.append(camera.location);
            QCOMPARE(camera.marker, SpeedCamera::at(camera.location).marker);
        }
        // Order counts as well: the cameras must stand in the list as they stand in the answer.
        QCOMPARE(read, cameras);
        // Only the start of the text is compared, so an error may go on with details. Where no
        // error is expected, nothing at all may have been thrown.
        QVERIFY2(error.isEmpty() ? raised.isEmpty() : raised.startsWith(error), qPrintable(raised));
    }

    void failedConnectionEmptiesTheList()
    {
        m_standin.server().addFault(Fault::dropped("GET", QString::fromLatin1(SpeedCameraStandin::kPoisPath)));
        // The list starts with a camera, so that finding it empty afterwards proves that the
        // failed call cleared it.
        globalLists().speedCameraList = {SpeedCamera::at({1.0, 1.0})};
        QVERIFY_THROWS_EXCEPTION(PoiError, Test::await(m_client->speedCamerasLoadForBounds(LatLngBounds{})));
        QVERIFY(globalLists().speedCameraList.isEmpty());
    }

    // ---- near the position and on the route --------------------------------------------------------

    void findsCamerasNearAndOnPath()
    {
        const QList<GeoPosition> line = straightRoute(2.0)->routePolyline->points;
        // The distances from the start are hypotenuses: √(500² + 60²) is about 503.6 and √(1000² +
        // 40²) about 1000.8. The radii below are chosen around them: 400 m reaches neither camera,
        // 600 m the first and 1001 m both.
        const LatLng beside = eastOf(toLatLng(line[5]), 60.0);  // about 503.6 m from the start
        const LatLng onLine = eastOf(toLatLng(line[10]), 40.0); // about 1 000.8 m from the start
        globalLists().speedCameraList = {SpeedCamera::at(beside), SpeedCamera::at(onLine)};
        const GeoPosition start = line[0];
        QVERIFY(!speedCamerasNear(start, 400.0));
        QVERIFY(globalLists().nearbySpeedCameraList.isEmpty());
        // Only the camera 60 m beside the line is near: no warning.
        QVERIFY(speedCamerasNear(start, 600.0));
        QCOMPARE(globalLists().nearbySpeedCameraList.size(), 1);
        // speedCamerasOnPath works on the nearby list that the last speedCamerasNear call left, so
        // that call has to come first. A camera 60 m from the line does not count as on the path,
        // while one at 40 m does.
        QVERIFY(!speedCamerasOnPath(line));
        QVERIFY(speedCamerasNear(start, 1001.0));
        QCOMPARE(globalLists().nearbySpeedCameraList.size(), 2);
        QVERIFY(speedCamerasOnPath(line));
        // A path without points gives no warning, even with two cameras in the nearby list.
        QVERIFY(!speedCamerasOnPath({}));
    }

    void warnsWithinTheWarningDistance_data()
    {
        QTest::addColumn<double>("metres");
        QTest::addColumn<bool>("near");
        QTest::newRow("1999-m") << 1999.0 << true;
        QTest::newRow("2001-m") << 2001.0 << false;
    }
    void warnsWithinTheWarningDistance()
    {
        QFETCH(double, metres);
        QFETCH(bool, near);
        const GeoPosition position{48.0, 9.0};
        // The camera lies due north, so the distance is a difference in latitude alone: 1999 m are
        // about 0.01798°.
        globalLists().speedCameraList = {SpeedCamera::at({48.0 + metres / kMetresPerDegree, 9.0})};
        QCOMPARE(speedCamerasNear(position, globalLists().globalParameters.distanceSpeedCameraWarningInMeter), near);
    }

    void givesNavigationMarkers()
    {
        QVERIFY(speedCameraNavigationMarkers().isEmpty());
        globalLists().speedCameraList = {SpeedCamera::at({48.1, 9.1}), SpeedCamera::at({48.2, 9.2})};
        const QList<MarkerSpec> markers = speedCameraNavigationMarkers();
        QCOMPARE(markers.size(), 2);
        // The markers keep the order of the camera list: the second camera gives the second
        // marker.
        QCOMPARE(markers[1].position, (LatLng{48.2, 9.2}));
        QCOMPARE(markers[1].width, 30.0);
        // std::get throws if the marker's content is of another kind than an image.
        QCOMPARE(std::get<MarkerImage>(markers[1].content).assetPath, u"assets/images/markerSpeedCamera.png"_s);
    }

    // ---- the map page's hook ----------------------------------------------------------------------

    void loadsOnceWhenTheSizeSettles()
    {
        serveSample();
        FakeMapPage page;
        page.route = straightRoute(15.0); // every 3 km: four sample points
        // The page is also the hook's QObject parent and deletes it, so the test does not.
        auto *hook = new SpeedCameraMapHook(&page, &page, m_client.get());
        // Even with no delay the load waits for the event loop. The loop below does not return to
        // it, so its five changes end in one run.
        hook->setSettleTime(0ms);
        // The spy has to be connected before the first event, or it could miss the signal.
        QSignalSpy ended(hook, &SpeedCameraMapHook::settledRunEnded);
        for (int i = 0; i < 5; ++i)
            hook->onMapEventLoadSpeedCameras(MapEventKind::sizeChanged); // a drag: many changes at once
        QVERIFY(ended.wait(20000));
        // The fit is asked for at each change, while the load waits until the size has settled.
        QCOMPARE(page.fits, 5);
        QCOMPARE(m_standin.server().requestLog().size(), 4);
        // The server gives the same two cameras for each of the four squares, and they are not
        // merged: 4 × 2 = 8.
        QCOMPARE(page.markers.value(page.route->id).size(), 8); // two cameras per square
        QCOMPARE(page.redraws, 1);

        // A second settled size replaces the route's markers instead of adding them again.
        hook->onMapEventLoadSpeedCameras(MapEventKind::sizeChanged);
        QVERIFY(ended.wait(20000));
        // The log goes on from the first run: four requests more.
        QCOMPARE(m_standin.server().requestLog().size(), 8);
        QCOMPARE(page.markers.value(page.route->id).size(), 8);
        QCOMPARE(page.redraws, 2);

        // Each sample point is the middle of a 20 km square.
        const QList<GeoPosition> samples =
            routeSamplePoints(page.route->routePolyline->points, routeSampleIntervalKm(15.0));
        QCOMPARE(samples.size(), 4);
        const QStringList box = m_standin.server().requestLog().front().queryItem(u"box"_s).split(u',');
        const LatLngBounds expected = boundsAroundPoint(toLatLng(samples.front()), 10000.0);
        // Exact equality holds only if the request writes its numbers with enough digits to give
        // the same double again.
        QCOMPARE(box.value(0).toDouble(), expected.south);
        QCOMPARE(box.value(3).toDouble(), expected.east);
    }

    void ignoresOtherEvents_data()
    {
        QTest::addColumn<MapEventKind>("event");
        QTest::addColumn<bool>("routeShown");
        QTest::addColumn<bool>("cameras");
        QTest::addColumn<int>("fits");
        QTest::newRow("rotation") << MapEventKind::sizeChangedByRotation << true << true << 0;
        QTest::newRow("other-event") << MapEventKind::other << true << true << 0;
        QTest::newRow("no-route") << MapEventKind::sizeChanged << false << true << 0;
        // With the cameras switched off the route is still fitted to the view, but no load is
        // planned. The rows above do neither.
        QTest::newRow("cameras-off") << MapEventKind::sizeChanged << true << false << 1;
    }
    void ignoresOtherEvents()
    {
        QFETCH(MapEventKind, event);
        QFETCH(bool, routeShown);
        QFETCH(bool, cameras);
        QFETCH(int, fits);
        serveSample();
        FakeMapPage page;
        page.route = routeShown ? straightRoute(15.0) : std::make_shared<RouteData>();
        page.cameras = cameras;
        auto *hook = new SpeedCameraMapHook(&page, &page, m_client.get());
        hook->setSettleTime(0ms);
        hook->onMapEventLoadSpeedCameras(event);
        QCOMPARE(page.fits, fits);
        // Checked right after the event, without waiting: no load may even be pending.
        QVERIFY(!hook->isWaitingForSettledSize());
    }

    void keepsMarkersOfSamplesBeforeAnError()
    {
        RecordedAnswer good =
            recordedAnswer(QString::fromLatin1(SpeedCameraStandin::kPoisPath), Test::readData(u"speed-cameras/pois.in.json"_s));
        // This answer serves a single request, so the second sample point gets the broken one.
        good.times = 1;
        m_standin.serve(good);
        RecordedAnswer broken = good;
        broken.status = 500;
        broken.contentType = "text/html";
        broken.body = Test::readData(u"speed-cameras/error-server.html"_s);
        broken.times = 0;
        m_standin.serve(broken);
        FakeMapPage page;
        page.route = straightRoute(15.0);
        // Declared after the page, the hook is destroyed first and leaves the page's children. The
        // other way round, the page would delete an object on the stack.
        SpeedCameraMapHook hook(&page, &page, m_client.get());
        QVERIFY_THROWS_EXCEPTION(std::exception, Test::await(hook.loadSpeedCamerasAlongRoute()));
        QCOMPARE(m_standin.server().requestLog().size(), 2); // stopped at the second sample point
        // The markers of the first square reach the page before the second request is made, so
        // they survive its error. The redraw belongs to a complete run and does not happen.
        QCOMPARE(page.markers.value(page.route->id).size(), 2);
        QCOMPARE(page.redraws, 0);
    }

    void endsQuietlyWhenThePageGoes()
    {
        serveSample();
        // On the heap, because the page has to go while the load is still running.
        auto *page = new FakeMapPage;
        page->route = straightRoute(15.0);
        auto *hook = new SpeedCameraMapHook(page, page, m_client.get());
        auto running = hook->loadSpeedCamerasAlongRoute(); // under way: its first request is sent
        delete page;                                       // before the answer comes; the hook goes too
        // The load must end without an exception and without touching the deleted page or hook.
        // The client belongs to the test and is still there when the answer comes.
        Test::await(std::move(running));
        QCOMPARE(m_standin.server().requestLog().size(), 1); // no further sample point was asked for
    }

private:
    // One recorded answer is enough for several requests: loadsOnceWhenTheSizeSettles makes eight
    // with it.
    void serveSample()
    {
        m_standin.serve(recordedAnswer(QString::fromLatin1(SpeedCameraStandin::kPoisPath),
                                       Test::readData(u"speed-cameras/pois.in.json"_s), 200,
                                       "application/json; charset=UTF-8"));
    }

    SpeedCameraStandin m_standin;
    // Declared before m_client, which is given its address: members are destroyed in reverse
    // order, so the client goes first.
    QNetworkAccessManager m_network;
    std::unique_ptr<SpeedCameraPoiBackend> m_client;
};

QTEST_GUILESS_MAIN(SpeedCamerasTest)
#include "speed_cameras_test.moc"
