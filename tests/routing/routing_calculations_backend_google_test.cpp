#include "routing/routing_calculations_backend_google.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "model/uuid.h"
#include "routing/route_utilities.h"
#include "standin/google_standin.h"

#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QtTest>

using namespace velumo;
using namespace velumo::standin;
using namespace Qt::StringLiterals;

namespace {

const QString kKey = u"test-google-key-7f3a"_s;
// init() makes this the current user's id, and the API counter must carry it back.
const QString kUserId = u"0a1b2c3d-1111-4222-8333-444455556666"_s;

// The name is plain text, the address stays empty, and the point starts without steps and with an
// empty line, so whatever a test later finds there came from the calculation.
RoutePoint point(const char *name, RoutePointType type, LatLng position)
{
    return RoutePoint::createShort(QString::fromLatin1(name), position, QString(), type, {}, Polyline{});
}

/** Start at the current location, a stop-over, a charging stop, the destination. */
std::shared_ptr<RouteData> fourPointRoute()
{
    auto route = std::make_shared<RouteData>();
    // The start lies at 0,0, far from the position set in init(), so that moving it to the current
    // position shows up in the request.
    route->routePoints = {point("here", RoutePointType::currentLocation, {0.0, 0.0}),
                          point("Dienerstraße", RoutePointType::stopover, {48.14, 11.58}),
                          point("Laden", RoutePointType::chargingStation, {48.145, 11.585}),
                          point("Ziel", RoutePointType::destination, {48.15, 11.59})};
    return route;
}

/** Start and destination of the recorded answers. */
std::shared_ptr<RouteData> twoPointRoute()
{
    // A new RouteData must already hold two points, start and destination; the two lines below
    // index them without adding any.
    auto route = std::make_shared<RouteData>();
    route->routePoints[0].routePointCoordinates = {48.13743, 11.57549};
    route->routePoints[1].routePointCoordinates = {48.15, 11.59};
    return route;
}

std::shared_ptr<RouteData> threePointRoute()
{
    auto route = twoPointRoute();
    // Inserting at index 1 keeps the start first and the destination last. Three points give two
    // legs, which is what the recorded answer two-legs.in.json contains.
    route->routePoints.insert(1, point("Laden", RoutePointType::chargingStation, {48.14, 11.58}));
    return route;
}

/** A JSON text with every UUID replaced by "uuid-<n>", numbered by first appearance, so that the
 *  links between records (copyFromId) stay visible. */
QByteArray withNumberedUuids(QByteArray text)
{
    // Matches lower-case version 4 UUIDs: a 4 opens the third group and 8, 9, a or b the fourth.
    // kUserId has this form too, so it is numbered like the other ids wherever it occurs in the
    // text.
    static const QRegularExpression uuid(u"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"_s);
    QString result = QString::fromUtf8(text);
    QHash<QString, int> numbers;
    auto it = uuid.globalMatch(result);
    QStringList found;
    while (it.hasNext())
        found << it.next().captured();
    // The size is read before the insertion, so the first id gets 1. Ids found in the order A, B,
    // A become uuid-1, uuid-2, uuid-1.
    for (const QString &id : found) {
        if (!numbers.contains(id))
            numbers.insert(id, int(numbers.size()) + 1);
    }
    // The hash yields its ids in no fixed order, but that does not matter: the numbers are already
    // assigned, and no replacement text can contain another id.
    for (auto n = numbers.cbegin(); n != numbers.cend(); ++n)
        result.replace(n.key(), u"uuid-%1"_s.arg(n.value()));
    return result.toUtf8();
}

// Gives the routes in the form of the golden files: a JSON array of their maps, indented by one
// space, with a closing newline. The ids are numbered because they differ from run to run.
QByteArray mapFormText(const QList<std::shared_ptr<RouteData>> &routes)
{
    Json list = Json::array();
    for (const auto &route : routes)
        list.push_back(route->toMap());
    const std::string text = list.dump(1) + "\n";
    return withNumberedUuids(QByteArray(text.data(), qsizetype(text.size())));
}

QByteArray pretty(const QByteArray &json)
{
    // ordered_json keeps the members in the order in which the client wrote them, while the
    // default JSON type would sort them. The golden file therefore fixes the order of the fields
    // as well.
    const std::string text = nlohmann::ordered_json::parse(json.toStdString()).dump(1) + "\n";
    return QByteArray(text.data(), qsizetype(text.size()));
}

int locationCount(const LoggedRequest &request)
{
    // Locations are separated by a bar, so 499 bars mean 500 locations. An empty value would also
    // count as one.
    return int(request.queryItem(u"locations").count(u'|')) + 1;
}

/** A line north along a meridian, `count` positions `spacing` metres apart. */
QList<GeoPosition> meridianLine(int count, double spacingM)
{
    QList<GeoPosition> line;
    // The divisor turns metres along the meridian into degrees of latitude: 250 m are about
    // 0.002248 degrees, so the second position is 47.00225. Rounding to five decimals shifts a
    // position by about half a metre at most.
    for (int i = 0; i < count; ++i)
        line.append(GeoPosition{std::round((47.0 + i * spacingM / 111194.92664455873) * 1e5) / 1e5, 11.0});
    return line;
}

} // namespace

class RoutingCalculationsBackendGoogleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_google = std::make_unique<GoogleStandin>(QStringList{kKey});
        m_google->start();
    }
    void cleanupTestCase() { m_google.reset(); }

    // The global data has to be reset first, because the lines after it write the user, position
    // and car into the new state. Clearing the faults keeps an answer queued by one test from
    // reaching the next.
    void init()
    {
        resetGlobalData();
        globalData().currentUser->id = kUserId;
        globalData().currentPosition = GeoPosition{48.13743, 11.57549};
        globalLists().currentCar->chargingTimePer100km = 30.0;
        m_google->server().clearFaults();
        m_google->server().clearRequestLog();
        m_key = kKey;
        m_counted.clear();
        // One address for all three services means one request log, in which a test sees the calls
        // in the order they arrived.
        ServiceSettings settings;
        settings.routesUrl = m_google->url();
        settings.elevationUrl = m_google->url();
        settings.roadsUrl = m_google->url();
        // Both hooks capture the test object rather than values: the key is read from m_key when
        // the client asks for it, so a test can change it while the client lives, and counters
        // pile up in m_counted.
        m_client = std::make_unique<RoutingCalculationsBackendGoogle>(
            m_network, settings,
            GoogleRoutingHooks{[this] { return m_key; },
                               [this](GoogleApiCounter counter) { m_counted.append(counter); }});
    }

    // ---- route calculation ----------------------------------------------------------------------

    void sendsRouteRequest()
    {
        RouteConfiguration configuration;
        configuration.avoidHighways = true;
        configuration.avoidCountryBorders = true; // stored only, never sent
        const auto route = fourPointRoute();
        // The capture must exist before the call, or errors written during the call would be
        // missed.
        Test::LogCapture log;
        const auto result = Test::await(m_client->routingCalculation(route, configuration));
        // Shared pointers compare by address, so this demands the very object that was passed in,
        // updated in place, not an equal copy.
        QCOMPARE(result, route);

        const auto requests = m_google->server().requestLog();
        // A failed QCOMPARE leaves the test function, so front() below is not reached with an
        // empty log.
        QCOMPARE(requests.size(), 1);
        const LoggedRequest &request = requests.front();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QString::fromLatin1(GoogleStandin::kRoutesPath));
        QVERIFY2(request.query.isEmpty(), request.query.constData()); // the key travels in the header only
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("X-Goog-FieldMask"), QByteArray("*"));
        // The golden file holds the complete body, so a field that is added, dropped or reordered
        // fails here even if the service would accept it.
        QVERIFY(Test::matchesGolden(u"google-routes/request-current-location-stopover-charging.json"_s,
                                    pretty(request.body)));
        // The start was moved to the current position before the request; nothing else was.
        QCOMPARE(route->routePoints[0].routePointCoordinates, (LatLng{48.13743, 11.57549}));
        QCOMPARE(route->routeState, RouteState::calculated);
        QCOMPARE(route->routePoints[0].routeSteps.size(), 1);
        // One accepted request is reported once, with count 1 and the user it is charged to.
        QCOMPARE(m_counted.size(), 1);
        QCOMPARE(m_counted[0].googleApiName, GoogleApiNames::routes);
        QCOMPARE(m_counted[0].count, 1);
        QCOMPARE(m_counted[0].userId, kUserId);
        QVERIFY(log.errors().isEmpty());
        QVERIFY(!log.contains(kKey));
    }

    void sendsKeyReadAtEachRequest()
    {
        Test::await(m_client->routingCalculation(twoPointRoute(), RouteConfiguration{}));
        m_key = u"second-key"_s;
        Test::await(m_client->routingCalculation(twoPointRoute(), RouteConfiguration{}));
        const auto requests = m_google->server().requestLog();
        QCOMPARE(requests.size(), 2);
        // The log of the stand-in masks key headers; what it received is what it accepted or refused.
        QCOMPARE(requests[0].status, 200);
        QCOMPARE(requests[1].status, 403);
    }

    void calculatesRecordedRoute()
    {
        m_google->server().addFault(Fault::withStatus("POST", QString::fromLatin1(GoogleStandin::kRoutesPath), 200,
                                                      Test::readData(u"google-routes/two-legs.in.json"_s)));
        const auto route = threePointRoute();
        // Kept to show afterwards that the current route was replaced, not filled in place.
        const auto before = globalLists().currentRoute;
        Test::await(m_client->routingCalculation(route, RouteConfiguration{}));
        QCOMPARE(route->durationInMinutes, 2); // a 1 km leg after the charging stop adds no whole minute
        QVERIFY(Test::matchesGolden(u"google-routes/two-legs.calculation.out.json"_s, mapFormText({route})));
        // A copy became the current route.
        const auto current = globalLists().currentRoute;
        QVERIFY(current != before && current != route);
        // The copy has an id of its own and names its source in copyFromId. Its points are
        // compared by value, since they belong to another object.
        QCOMPARE(current->copyFromId, route->id);
        QCOMPARE(current->routePoints, route->routePoints);
    }

    // The vehicle setting changes the travel mode of the detailed calculation but not that of the
    // overview, so both are called with the same configuration.
    void ridesBikesAsBicycle()
    {
        RouteConfiguration configuration;
        configuration.routeCalculationForVehicle = RouteCalculationForVehicle::electricBike;
        const auto route = twoPointRoute();
        Test::LogCapture log;
        Test::await(m_client->routingCalculation(route, configuration));
        const Json body = Json::parse(m_google->server().requestLog().front().body.toStdString());
        QCOMPARE(body["travelMode"], "BICYCLE");
        // The field must be absent altogether; a null value would still count as contained.
        QVERIFY(!body.contains("routingPreference"));
        QVERIFY(log.errors().isEmpty());
        QCOMPARE(route->routeState, RouteState::calculated);
        QVERIFY(route->routeTokenGoogle.isEmpty()); // the service gives bicycles no token

        // The overview always drives.
        Test::await(m_client->routingOverviewScreenCalculation(twoPointRoute(), configuration));
        // The log was not cleared between the calls: front() was the bicycle request, back() is
        // the one from the overview.
        QCOMPARE(Json::parse(m_google->server().requestLog().back().body.toStdString())["travelMode"], "DRIVE");
    }

    // One answer with four routes has to become four separate list entries, in the order of the
    // answer, at the price of one counted request.
    void buildsAlternatives()
    {
        m_google->server().addFault(Fault::withStatus("POST", QString::fromLatin1(GoogleStandin::kRoutesPath), 200,
                                                      Test::readData(u"google-routes/four-alternatives.in.json"_s)));
        RouteConfiguration configuration;
        configuration.moreThanOneRoute = true;
        const auto route = twoPointRoute();
        // Saved as a value, because the call writes alternatives into this same route and only the
        // id is expected to survive.
        const QString routeId = route->id;
        Test::await(m_client->routingOverviewScreenCalculation(route, configuration));

        const auto &list = globalLists().calculatedRouteList;
        QCOMPARE(list.size(), 4);
        QVERIFY(Json::parse(m_google->server().requestLog().front().body.toStdString())["computeAlternativeRoutes"]);
        QVERIFY(Test::matchesGolden(u"google-routes/four-alternatives.out.json"_s, mapFormText(list)));
        // Three colours are used in turn, so the fourth alternative, index 3, has the colour of
        // index 0 again.
        const QList<Color> colours{Color{0xC83574F0}, Color{0xC835F05A}, Color{0xC8BF113B}, Color{0xC83574F0}};
        for (qsizetype k = 0; k < list.size(); ++k) {
            QCOMPARE(list[k]->routeLineColor, colours[k]);
            QCOMPARE(list[k]->modelState, ModelState::filled);
            // The line is optional; the first half of the condition protects the access in the
            // second.
            QVERIFY(list[k]->routePolyline && list[k]->routePolyline->points.size() == 3);
            // Neighbouring alternatives must have different lines, which fails if the entries
            // share one line or repeat the last one. Index 0 has no predecessor to compare with.
            if (k > 0)
                QVERIFY(list[k]->routePolyline->points != list[k - 1]->routePolyline->points);
        }
        // The given route keeps its id and holds the last alternative; the first is current.
        QCOMPARE(route->id, routeId);
        QCOMPARE(route->routeTokenGoogle, u"CqMBCjsKCQoBMRIECgIQARIuAlternativeThree"_s);
        QCOMPARE(globalLists().currentRoute->routeTokenGoogle, u"CqMBCjsKCQoBMRIECgIQARIuAlternativeZero"_s);
        QCOMPARE(globalLists().currentRoute->copyFromId, list.front()->id);
        // The counter follows requests, not routes: four alternatives still count once.
        QCOMPARE(m_counted.size(), 1);
    }

    void calculatesWithStandinForAnyPoints()
    {
        RouteConfiguration configuration;
        configuration.moreThanOneRoute = true;
        const auto route = twoPointRoute();
        route->routePoints[1].routePointCoordinates = {52.52, 13.405}; // Munich to Berlin
        Test::await(m_client->routingOverviewScreenCalculation(route, configuration));
        const auto &list = globalLists().calculatedRouteList;
        QCOMPARE(list.size(), 3);
        for (const auto &alternative : list) {
            // The straight line between the two cities is about 504 km, so no road distance can
            // fall below 500.
            QVERIFY(alternative->distanceComplete > 500.0);
            QVERIFY(alternative->routePolyline->points.size() > 1000);
            // The line stored at a point is the leg that arrives there, so the one at the
            // destination has to end exactly on it.
            QCOMPARE(alternative->routePoints[1].pointPolyline.points.back(), (GeoPosition{52.52, 13.405}));
        }
    }

    void failuresLeaveStatedState_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("detail");
        // Counter reports per call: an answer with HTTP 200 counts even if its content is
        // unusable, a refusal with an HTTP error does not.
        QTest::addColumn<int>("counted");
        QTest::newRow("403") << 403 << u"error-403.json"_s << u"HTTP 403"_s << 0;
        QTest::newRow("400-bike") << 400 << u"error-400-travel-mode.json"_s << u"HTTP 400"_s << 0;
        QTest::newRow("body-not-json") << 200 << u"broken-not-json.txt"_s << u"not JSON"_s << 1;
        QTest::newRow("no-route") << 200 << u"no-route.json"_s << u"no route found"_s << 1;
        QTest::newRow("step-without-start-location")
            << 200 << u"broken-step-without-start-location.json"_s << u"startLocation: missing"_s << 1;
        // This is the recording that calculates well with three points. With two points its second
        // leg has no destination, so the whole answer is rejected.
        QTest::newRow("more-legs-than-points") << 200 << u"two-legs.in.json"_s << u"2 legs for 2 points"_s << 1;
    }
    // Each row runs the same answer through both calculations, because they leave different state
    // behind: the first keeps the route's figures, the second empties the list of alternatives.
    void failuresLeaveStatedState()
    {
        QFETCH(int, status);
        QFETCH(QString, file);
        QFETCH(QString, detail);
        QFETCH(int, counted);
        const QByteArray body = Test::readData(u"google-routes/"_s + file);
        const QString path = QString::fromLatin1(GoogleStandin::kRoutesPath);

        // routingCalculation: the route keeps its figures (only a first current-location point moved).
        m_google->server().addFault(Fault::withStatus("POST", path, status, body));
        auto route = twoPointRoute();
        // The move to the current position happens before the request, so it stays in effect
        // although the calculation fails. The coordinates 1, 2 make it visible.
        route->routePoints[0].routePointType = RoutePointType::currentLocation;
        route->routePoints[0].routePointCoordinates = {1.0, 2.0};
        // The token and the step are marks of an earlier calculation; an answer applied halfway
        // would wipe or replace them.
        route->routeTokenGoogle = u"former-token"_s;
        route->routePoints[0].routeSteps = {RouteStep{}};
        // A copy by value, corrected by the one permitted change, so that the comparison below
        // covers the complete route.
        RouteData expected = *route;
        expected.routePoints[0].routePointCoordinates = toLatLng(globalData().currentPosition);
        const auto current = globalLists().currentRoute;
        {
            // The capture lives in its own block, so the error count below belongs to this one
            // call and not to both.
            Test::LogCapture log;
            Test::await(m_client->routingCalculation(route, RouteConfiguration{}));
            QCOMPARE(*route, expected);
            QCOMPARE(globalLists().currentRoute, current);
            QCOMPARE(log.errors().size(), 1);
            QVERIFY2(log.errors().front().startsWith(u"RoutingCalculationsBackendGoogle - routingCalculation: "_s),
                     qPrintable(log.errors().front()));
            QVERIFY2(log.errors().front().contains(detail), qPrintable(log.errors().front()));
            QVERIFY(!log.contains(kKey));
        }

        // routingOverviewScreenCalculation: the calculated list is emptied, the current route stays.
        m_google->server().addFault(Fault::withStatus("POST", path, status, body));
        // One entry is put in beforehand; with a list that was empty from the start, the check for
        // emptying would prove nothing.
        globalLists().calculatedRouteList = {std::make_shared<RouteData>()};
        {
            Test::LogCapture log;
            Test::await(m_client->routingOverviewScreenCalculation(twoPointRoute(), RouteConfiguration{}));
            QVERIFY(globalLists().calculatedRouteList.isEmpty());
            QCOMPARE(globalLists().currentRoute, current);
            QCOMPARE(log.errors().size(), 1);
            QVERIFY(log.errors().front().startsWith(
                u"RoutingCalculationsBackendGoogle - routingOverviewScreenCalculation: "_s));
            QVERIFY2(log.errors().front().contains(detail), qPrintable(log.errors().front()));
        }
        // Two calls were made in this row: no-route gives 2 counters, 403 gives none.
        QCOMPARE(m_counted.size(), 2 * counted);
    }

    // The connection is dropped without any HTTP answer. That is logged once and leaves the route
    // as it was, and unlike an unusable answer with status 200 it is not counted.
    void reportsUnreachableService()
    {
        m_google->server().addFault(Fault::dropped("POST", QString::fromLatin1(GoogleStandin::kRoutesPath)));
        Test::LogCapture log;
        const auto route = twoPointRoute();
        const RouteData before = *route;
        Test::await(m_client->routingCalculation(route, RouteConfiguration{}));
        QCOMPARE(*route, before);
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(m_counted.isEmpty());
    }

    // ---- elevation profile ----------------------------------------------------------------------

    void fetchesRecordedProfile()
    {
        m_google->server().addFault(Fault::withStatus("GET", QString::fromLatin1(GoogleStandin::kElevationPath), 200,
                                                      Test::readData(u"google-elevation/four-samples.in.json"_s)));
        auto route = twoPointRoute();
        // Five positions, of which the third is only about 185 m past the second. That gap is too
        // short for a sample of its own, so four locations are requested.
        route->routePolyline = Polyline{
            .points = {{48.13743, 11.57549}, {48.139, 11.578}, {48.14, 11.58}, {48.145, 11.585}, {48.15, 11.59}}};
        Test::LogCapture log;
        const auto result = Test::await(m_client->getElevationProfilForRoute(route));
        QCOMPARE(result, route);
        const auto requests = m_google->server().requestLog();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].queryItem(u"locations"), u"48.13743,11.57549|48.139,11.578|48.145,11.585|48.15,11.59"_s);
        // Looks at the raw query: the bars between the four locations must travel percent-encoded.
        QCOMPARE(requests[0].query.count("%7C"), 3);
        QCOMPARE(route->elevationProfileHeights, (QList<double>{519.2, 521.7, 516.4, 512.9}));
        QCOMPARE(route->elevationProfileDistances.size(), 4);
        // Distances are summed along the full line, including the position that was not sampled:
        // about 255.28 + 185.44 + 668.39 + 668.37 = 1777.47 m. Straight from sample to sample it
        // would be some 8 m less.
        QVERIFY(std::abs(route->elevationProfileDistances[3] - 1777.47443) < 1e-4);
        QVERIFY(log.errors().isEmpty());
        QVERIFY(!log.contains(kKey));
    }

    void sendsSamplesInBatches()
    {
        // 1001 positions 250 m apart: each is a sample, sent as 500, 500 and 1 locations in order.
        auto route = twoPointRoute();
        const QList<GeoPosition> line = meridianLine(1001, 250.0);
        route->routePolyline = Polyline{.points = line};
        Test::await(m_client->getElevationProfilForRoute(route));
        const auto requests = m_google->server().requestLog();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(locationCount(requests[0]), 500);
        QCOMPARE(locationCount(requests[1]), 500);
        QCOMPARE(locationCount(requests[2]), 1);
        // Every batch needs the key, which for this service is part of the query and not a header.
        for (const LoggedRequest &request : requests)
            QCOMPARE(request.queryItem(u"key"), kKey);
        QCOMPARE(route->elevationProfileHeights.size(), 1001);
        QCOMPARE(route->elevationProfileDistances.size(), 1001);
        // The indices lie on both sides of the batch borders, 499/500 and 999/1000, and at the
        // end. A lost, repeated or swapped batch would put other heights there.
        for (const int i : {0, 499, 500, 999, 1000}) {
            const double expected =
                std::round(GoogleStandin::terrainHeight(line[i].latitude, line[i].longitude) * 1000.0) / 1000.0;
            QCOMPARE(route->elevationProfileHeights[i], expected);
        }
    }

    void emptiesProfileOnFailure_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");
        // The refusal arrives with HTTP 200, so the status inside the body has to be examined as
        // well.
        QTest::newRow("request-denied") << u"error-request-denied.json"_s << 200 << u"REQUEST_DENIED"_s;
        // The line used by the test yields four samples. Two heights cannot be assigned to them,
        // so none is taken.
        QTest::newRow("fewer-results") << u"short-results.json"_s << 200 << u"2 results for 4 locations"_s;
        QTest::newRow("not-a-number") << u"broken-elevation-text.json"_s << 200 << u"Invalid double"_s;
        // Uses the body of the first row, yet HTTP 500 has to be reported: the HTTP status is
        // judged before the body.
        QTest::newRow("http-500") << u"error-request-denied.json"_s << 500 << u"HTTP 500"_s;
    }
    void emptiesProfileOnFailure()
    {
        QFETCH(QString, file);
        QFETCH(int, status);
        QFETCH(QString, detail);
        m_google->server().addFault(Fault::withStatus("GET", QString::fromLatin1(GoogleStandin::kElevationPath), status,
                                                      Test::readData(u"google-elevation/"_s + file)));
        auto route = twoPointRoute();
        route->routePolyline = Polyline{
            .points = {{48.13743, 11.57549}, {48.139, 11.578}, {48.14, 11.58}, {48.145, 11.585}, {48.15, 11.59}}};
        // A profile from an earlier call, which must not remain next to a failed one.
        route->elevationProfileDistances = {0.0, 10.0};
        route->elevationProfileHeights = {1.0, 2.0};
        Test::LogCapture log;
        Test::await(m_client->getElevationProfilForRoute(route));
        QVERIFY(route->elevationProfileDistances.isEmpty());
        QVERIFY(route->elevationProfileHeights.isEmpty());
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(log.errors().front().startsWith(u"RoutingCalculationsBackendGoogle - getElevationProfilForRoute: "_s));
        QVERIFY2(log.errors().front().contains(detail), qPrintable(log.errors().front()));
        QVERIFY(!log.contains(kKey));
    }

    void refusedKeyEmptiesProfile()
    {
        m_key = u"wrong-key"_s;
        auto route = twoPointRoute();
        route->routePolyline = Polyline{.points = meridianLine(3, 300.0)};
        Test::LogCapture log;
        Test::await(m_client->getElevationProfilForRoute(route));
        QVERIFY(route->elevationProfileHeights.isEmpty() && route->elevationProfileDistances.isEmpty());
        QVERIFY(log.errors().front().contains(u"REQUEST_DENIED"_s));
        QVERIFY(!log.contains(u"wrong-key"_s));
    }

    // Two cases that look alike but end differently: a line with a single position leaves the old
    // profile alone and sends nothing, while a missing line empties the profile and logs one
    // error.
    void leavesShortOrMissingLine()
    {
        auto onePosition = twoPointRoute();
        onePosition->routePolyline = Polyline{.points = {{48.0, 11.0}}};
        onePosition->elevationProfileHeights = {5.0};
        onePosition->elevationProfileDistances = {0.0};
        const RouteData before = *onePosition;
        Test::await(m_client->getElevationProfilForRoute(onePosition));
        QCOMPARE(*onePosition, before);
        // Checked before the second case, while the log can only contain requests of the first.
        QVERIFY(m_google->server().requestLog().isEmpty());

        auto noLine = twoPointRoute();
        noLine->routePolyline.reset();
        noLine->elevationProfileHeights = {5.0};
        noLine->elevationProfileDistances = {0.0};
        Test::LogCapture log;
        Test::await(m_client->getElevationProfilForRoute(noLine));
        QVERIFY(noLine->elevationProfileHeights.isEmpty() && noLine->elevationProfileDistances.isEmpty());
        QCOMPARE(log.errors().size(), 1);
    }

    // ---- road snapping --------------------------------------------------------------------------

    void snapsToRoad_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("snapped");
        // The start of the expected error line; empty means that nothing may be logged.
        QTest::addColumn<QString>("errorLine");
        QTest::newRow("snapped") << 200 << u"snapped.in.json"_s << true << QString();
        // An answer without a snapped point is no error: the caller gets its own position back,
        // silently.
        QTest::newRow("nothing-snapped") << 200 << u"nothing-snapped.json"_s << false << QString();
        QTest::newRow("empty-list") << 200 << u"empty-list.json"_s << false << QString();
        QTest::newRow("warning-only") << 200 << u"warning-only.json"_s << false << QString();
        QTest::newRow("400-body-logged") << 400 << u"error-400.json"_s << false
                                         << u"RoutingCalculationBackendGoogle - snapToRoad: {\"error\""_s;
        // The test puts google-roads/ before the name, so the path first has to leave that
        // directory.
        QTest::newRow("not-json") << 200 << u"../google-routes/broken-not-json.txt"_s << false
                                  << u"RoutingCalculationBackendGoogle - snapToRoad: the answer is not a JSON object"_s;
    }
    void snapsToRoad()
    {
        QFETCH(int, status);
        QFETCH(QString, file);
        QFETCH(bool, snapped);
        QFETCH(QString, errorLine);
        m_google->server().addFault(Fault::withStatus("GET", QString::fromLatin1(GoogleStandin::kRoadsPath), status,
                                                      Test::readData(u"google-roads/"_s + file)));
        const GeoPosition input{48.1374, 11.5755};
        Test::LogCapture log;
        const GeoPosition result = Test::await(m_client->snapToRoad(input));
        // Whatever goes wrong, the result is the input position, so a caller has a usable position
        // in every row.
        const GeoPosition expected = snapped ? GeoPosition{48.1374583, 11.5755201} : input;
        QCOMPARE(result, expected);
        const auto request = m_google->server().requestLog().front();
        QCOMPARE(request.queryItem(u"path"), u"48.1374,11.5755"_s);
        QCOMPARE(request.queryItem(u"interpolate"), u"false"_s);
        QCOMPARE(request.queryItem(u"key"), kKey);
        if (errorLine.isEmpty()) {
            QVERIFY(log.errors().isEmpty());
        } else {
            QCOMPARE(log.errors().size(), 1);
            QVERIFY2(log.errors().front().startsWith(errorLine), qPrintable(log.errors().front()));
        }
        QVERIFY(!log.contains(kKey));
    }

    void snapsWithStandinOntoTheSamePoint()
    {
        const GeoPosition input{52.52, 13.405};
        QCOMPARE(Test::await(m_client->snapToRoad(input)), input);
        QCOMPARE(m_google->server().requestLog().front().status, 200);
    }

private:
    std::unique_ptr<GoogleStandin> m_google;
    QNetworkAccessManager m_network;
    // Declared after the network manager it was built with, and therefore destroyed before it.
    std::unique_ptr<RoutingCalculationsBackendGoogle> m_client;
    // Read through the client's hook at request time; init() sets it back to kKey.
    QString m_key;
    QList<GoogleApiCounter> m_counted;
};

// The client needs an event loop for its network traffic but no windows, so the main function
// without a GUI is enough.
QTEST_GUILESS_MAIN(RoutingCalculationsBackendGoogleTest)
#include "routing_calculations_backend_google_test.moc"
