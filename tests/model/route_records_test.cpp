/*
 * Checks how a route with its points and steps is written as a JSON map and read back, and which
 * values new records start with. fullRoute builds a filled route in memory, and a golden JSON file
 * holds its expected text. The map form leaves out colours, icons, markers and polylines, so
 * afterRoundTrip works out what a read should return before the two are compared. The one-change
 * rows edit a fresh copy of the golden map and expect a rewritten value or an error that names the
 * key. Further tests cover non-finite numbers, an absent date and the defaults of constructors and
 * create functions.
 */
#include "model/route_data.h"
#include "model/uuid.h"

#include "support/test_data.h"

#include <QSet>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

constexpr auto kGolden = "routes/route-full.json";

// Callers vary id, point index, duration and distance; the rest is the same in each step. The
// polyline and the icon are set although the map form drops both, so the read-back test can see
// that they are not restored.
RouteStep step(const char *id, int pointIndex, double duration, int distance)
{
    return RouteStep{
        .id = QString::fromLatin1(id),
        .instructions = u"Turn left onto Hauptstraße-then keep right"_s,
        .maneuverLocation = LatLng{48.1374, 11.5755},
        .duration = duration,
        .distance = distance,
        .stepPolyline = Polyline{.points = {GeoPosition{48.1, 11.5}, GeoPosition{48.2, 11.6}}},
        .stepIcon = IconRef::solid(0xF2F5),
        .maneuverInstruction = u"TURN_LEFT"_s,
        .routePointIndex = pointIndex,
        .routeStepElevation = 519.5,
    };
}

/** A calculated route that uses every field of the map form, with whole and fractional reals, a UTC
 *  and a local date, and steps both in a point and in the route. */
RouteData fullRoute()
{
    // Both colours differ from the defaults 0xFF27385C and 0xC83574F0, so a read that falls back
    // to the defaults can be told from one that keeps the stored colours.
    RouteData route = RouteData::create(u"0b7e0a52-35a4-4c0e-9d38-4f4d2f1f8a01"_s, u"user-1"_s, u"To the lake"_s,
                                        u"Sunday trip, \"quoted\" and ünïcode"_s, Color{0xFF112233}, Color{0xC835F05A},
                                        {}, QDateTime(QDate(2024, 5, 1), QTime(8, 15, 0, 250)));
    route.routeTokenGoogle = u"token-abc"_s;
    route.routeState = RouteState::calculated;
    route.lastRoutePointIndex = 2;
    route.lastRouteStepIndex = 1;
    route.distanceComplete = 123.4;
    route.distanceTravelledInMeters = 0.0;
    route.countOfChargingStops = 1;
    route.durationInMinutes = 95;
    route.speedBetweenPoints = {50.5, 100.0};
    route.distanceBetweenPoints = {1000.0, 0.25};
    route.durationBetweenPoints = {60.0};
    route.batterySoc = 80.0;
    route.consumptionToReachInKwH = 12.75;
    route.elevationProfileDistances = {0.0, 200.0};
    route.elevationProfileHeights = {512.5, 530.0};
    route.routeSteps = {step("step-r0", 0, 30.0, 400)};
    route.routePolyline = Polyline{.points = {GeoPosition{48.1, 11.5}}, .strokeWidth = 10.0};
    route.routePositions = QList<GeoPosition>{GeoPosition{48.1, 11.5}};

    RoutePoint start = RoutePoint::createShort(
        u"Home"_s, LatLng{48.1374, 11.5755}, u"Marienplatz 1"_s, RoutePointType::start,
        {step("step-a", 0, 12.5, 150), step("step-b", 0, 0.0, 0)}, Polyline{},
        {.routePointFormattedAddress = u"Marienplatz 1, München"_s, .modelState = ModelState::filled});
    // createShort gives a point random ids, so both have to be overwritten, or the golden text
    // would differ on each run. id takes the route's id, while routePointId is the point's own.
    start.id = route.id;
    start.routePointId = u"p-0"_s;
    start.routePointInputName = u"home"_s;
    start.routePointIcon = IconRef::solid(0xF3C5);

    RoutePoint charger = RoutePoint::createShort(
        u"Charger"_s, LatLng{47.9, 11.0}, u"Station"_s, RoutePointType::chargingStation, {}, Polyline{},
        {.chargingStationId = u"st-9"_s, .chargingStationEnbwId = u"enbw-9"_s, .modelState = ModelState::filled});
    charger.id = route.id;
    charger.routePointId = u"p-1"_s;
    // One date in UTC and one in local time within the same point: the read-back test expects each
    // to return with its own time spec, so the written text must keep them apart.
    charger.routePointReachedDateTime = QDateTime(QDate(2024, 5, 1), QTime(9, 0, 0, 5), Qt::UTC);
    charger.routePointChargingStartDateTime = QDateTime(QDate(2024, 5, 1), QTime(9, 1));
    charger.distancePreviousPoint = 60;
    charger.durationPreviousPoint = 45;
    charger.speedBetweenPoints = {80.0};
    charger.distanceBetweenPoints = {60000.0};
    charger.durationBetweenPoints = {2700.0};
    charger.batterySoc = 41.5;
    charger.consumptionToReachInKwH = 9.0;
    charger.placeId = u"place-7"_s;
    charger.visited = true;

    RoutePoint destination =
        RoutePoint::createShort(u"Lake"_s, LatLng{47.5, -0.5}, QString(), RoutePointType::destination, {}, Polyline{});
    destination.modelState = ModelState::filled;
    destination.id = route.id;
    destination.routePointId = u"p-2"_s;
    destination.distancePreviousPoint = 63;
    destination.durationPreviousPoint = 50;
    destination.batterySoc = 20.0;
    destination.consumptionToReachInKwH = 10.25;

    route.routePoints = {start, charger, destination};
    return route;
}

/** What a map-form read gives back for `route`: the fields outside the map form at their defaults. */
RouteData afterRoundTrip(RouteData route)
{
    // route is a copy, so the caller's original stays unchanged. These resets must agree with the
    // reader: when a field listed here joins the map form, its reset has to go, and a new field
    // kept outside the form needs one if fullRoute gives it another value.
    route.routeCardColor = RecordColors::defaultCard;
    route.routeLineColor = RecordColors::routeLine;
    route.routePolyline = Polyline{};
    route.routePositions = QList<GeoPosition>{};
    const auto resetStep = [](RouteStep &s) {
        // A step read from a map gets this icon, not the solid 0xF2F5 of a default-constructed
        // RouteStep, so RouteStep{} cannot serve as the expected value.
        s.stepIcon = IconRef::material(0xE41E);
        s.stepPolyline = Polyline{};
    };
    for (RouteStep &s : route.routeSteps)
        resetStep(s);
    for (RoutePoint &p : route.routePoints) {
        p.modelState = ModelState::filled;
        p.routePointIcon = IconRef::material(0xE41E);
        // The marker position falls back to LatLng{} and is not taken from the point's
        // coordinates: the charger at 47.9, 11.0 still gets a marker at the default position.
        p.routePointMarker = MarkerSpec{LatLng{}, 30.0, 30.0, IconRef::material(0xE41E)};
        p.pointPolyline = Polyline{};
        for (RouteStep &s : p.routeSteps)
            resetStep(s);
    }
    return route;
}

Json goldenMap()
{
    return Json::parse(Test::readData(QString::fromLatin1(kGolden)).toStdString());
}

} // namespace

// Qt Test runs initTestCase first, then the other private slots. A slot ending in _data is no test
// itself; it fills the table for the slot of the same name, which then runs once per row.
class RouteRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void writesGoldenMapForm()
    {
        QVERIFY(Test::matchesGolden(QString::fromLatin1(kGolden), toJsonText(fullRoute().toMap()) + '\n'));
    }

    void roundTripsByteForByte()
    {
        // Starts from the stored text instead of fullRoute, so a value lost in reading or a key
        // written in another order shows up as a byte difference. The file ends in a newline that
        // toJsonText does not write, hence the trim.
        const QByteArray golden = Test::readData(QString::fromLatin1(kGolden)).trimmed();
        QVERIFY(!golden.isEmpty());
        const RouteData route = RouteData::fromMap(parseJsonText(golden, "RouteData"));
        QCOMPARE(toJsonText(route.toMap()), golden);
    }

    void readBackRestoresMapFieldsAndDefaults()
    {
        const RouteData original = fullRoute();
        const RouteData read = RouteData::fromMap(original.toMap());
        QVERIFY(read == afterRoundTrip(original));
        // Spot checks of what the comparison above covers, so a failure says what went wrong.
        QCOMPARE(read.routeCardColor, Color{0xFF27385C});
        QCOMPARE(read.routeLineColor, Color{0xC83574F0});
        QVERIFY(read.routePolyline && read.routePolyline->isEmpty());
        QCOMPARE(read.routePoints[0].routeSteps[0].stepIcon, IconRef::material(0xE41E));
        QCOMPARE(read.routePoints[1].routePointMarker.position, LatLng{});
        QCOMPARE(read.routePoints[1].routePointReachedDateTime.timeSpec(), Qt::UTC);
        QCOMPARE(read.routePoints[1].routePointChargingStartDateTime.timeSpec(), Qt::LocalTime);
        QCOMPARE(read.lastDriven, std::optional(QDateTime(QDate(2024, 5, 1), QTime(8, 15, 0, 250))));
    }

    void readsOneChangeVariants_data()
    {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QString>("replacement"); // JSON text; "" deletes the key
        QTest::addColumn<QString>("errorKey");    // "" when the read succeeds
        QTest::addColumn<QString>("rewritten");   // for a good read: the value written back at `pointer`
        // pointer uses JSON pointer slashes, while errorKey is the reader's own path:
        // /routePoints/0/routeSteps/1/distance matches routePoints[0].routeSteps[1].distance. A
        // row expects an error when errorKey is set and a good read when it is empty; rewritten
        // matters in the second case alone.
        const auto row = [](const char *name, const char *pointer, const char *replacement, const char *errorKey,
                            const char *rewritten = "") {
            QTest::newRow(name) << QString::fromUtf8(pointer) << QString::fromUtf8(replacement)
                                << QString::fromUtf8(errorKey) << QString::fromUtf8(rewritten);
        };
        // Types.
        row("latitude-as-integer", "/routePoints/0/routePointCoordinates/lat", "48",
            "routePoints[0].routePointCoordinates.lat");
        row("step-location-as-array", "/routeSteps/0/maneuverLocation", "[]", "routeSteps[0].maneuverLocation");
        row("point-speed-integer-element", "/routePoints/0/speedBetweenPoints", "[1]",
            "routePoints[0].speedBetweenPoints[0]");
        // Index 0 is a real and passes; index 1 is an integer and is refused, so the error path
        // ends in [1].
        row("route-speed-integer-element", "/speedBetweenPoints", "[1.5,2]", "speedBetweenPoints[1]");
        // This key and the next three accept an integer and write it back as a real, so 5 returns
        // as 5.0. Whether an integer is allowed depends on the key: latitude and the speed lists
        // hold reals too, yet refuse it.
        row("distance-complete-integer", "/distanceComplete", "5", "", "5.0");
        row("battery-soc-integer", "/batterySoc", "80", "", "80.0");
        row("step-duration-integer", "/routePoints/0/routeSteps/1/duration", "12", "", "12.0");
        row("step-elevation-integer", "/routeSteps/0/routeStepElevation", "500", "", "500.0");
        row("duration-as-text", "/durationInMinutes", "\"95\"", "durationInMinutes");
        row("visited-as-text", "/routePoints/1/visited", "\"true\"", "routePoints[1].visited");
        row("points-as-object", "/routePoints", "{}", "routePoints");
        row("point-as-text", "/routePoints/0", "\"x\"", "routePoints[0]");
        // Integers refuse a real, even a whole one.
        row("last-point-index-real", "/lastRoutePointIndex", "1.0", "lastRoutePointIndex");
        row("step-distance-real", "/routePoints/0/routeSteps/1/distance", "12.0",
            "routePoints[0].routeSteps[1].distance");
        row("previous-distance-real", "/routePoints/2/distancePreviousPoint", "63.0",
            "routePoints[2].distancePreviousPoint");
        // Enum indices.
        row("route-state-past-end", "/routeState", "4", "routeState");
        row("model-state-negative", "/modelState", "-1", "modelState");
        row("point-type-past-end", "/routePoints/2/routePointType", "7", "routePoints[2].routePointType");
        row("point-type-last-value", "/routePoints/2/routePointType", "6", "", "6");
        // Missing and null without a default.
        row("route-name-missing", "/routeName", "", "routeName");
        row("route-name-null", "/routeName", "null", "routeName");
        row("copy-from-missing", "/copyFromId", "", "copyFromId");
        row("place-id-missing", "/routePoints/1/placeId", "", "routePoints[1].placeId");
        row("step-instructions-null", "/routeSteps/0/instructions", "null", "routeSteps[0].instructions");
        // Keys with a default.
        row("elevation-distances-missing", "/elevationProfileDistances", "", "", "[]");
        // Null counts as missing here and gives an empty list. The fallback does not cover a wrong
        // element: integers are widened to reals, but text inside the list still ends in an error.
        row("elevation-heights-null", "/elevationProfileHeights", "null", "", "[]");
        row("elevation-heights-integers", "/elevationProfileHeights", "[1,2.5]", "", "[1.0,2.5]");
        row("elevation-heights-text-element", "/elevationProfileHeights", "[\"1\"]", "elevationProfileHeights[0]");
        row("enbw-id-missing", "/routePoints/1/chargingStationEnbwId", "", "", "\"\"");
        row("enbw-id-null", "/routePoints/1/chargingStationEnbwId", "null", "", "\"\"");
        row("enbw-id-number", "/routePoints/1/chargingStationEnbwId", "5", "routePoints[1].chargingStationEnbwId");
        // Bad text, a missing key and null each give the empty date of 1900 instead of an error. A
        // time with an offset is converted to UTC, so 10:15 at +02:00 is written as 08:15Z.
        row("last-driven-bad-text", "/lastDriven", "\"x\"", "", "\"1900-01-01T00:00:00.000\"");
        row("last-driven-missing", "/lastDriven", "", "", "\"1900-01-01T00:00:00.000\"");
        row("last-driven-null", "/lastDriven", "null", "", "\"1900-01-01T00:00:00.000\"");
        row("last-driven-with-zone", "/lastDriven", "\"2024-05-01T10:15:00+02:00\"", "",
            "\"2024-05-01T08:15:00.000Z\"");
        // Point dates are read strictly.
        row("point-date-bad-text", "/routePoints/1/routePointReachedDateTime", "\"x\"",
            "routePoints[1].routePointReachedDateTime");
        row("point-date-backend-text", "/routePoints/0/routePointLeavedDateTime", "\"01.01.1900 00:00:00\"",
            "routePoints[0].routePointLeavedDateTime");
        // Unknown keys are ignored.
        row("extra-key", "/somethingNew", "1", "", "");
    }
    void readsOneChangeVariants()
    {
        QFETCH(QString, pointer);
        QFETCH(QString, replacement);
        QFETCH(QString, errorKey);
        QFETCH(QString, rewritten);
        Json map = goldenMap();
        const Json::json_pointer at(pointer.toStdString());
        // Deleting goes through the parent: for /routeName that is the whole document, for
        // /routePoints/1/placeId the second point. erase gets a key name, so a deleting row must
        // point at an object member, not at a list element. The other branch also creates a key
        // that is not there yet, which the extra-key row needs.
        if (replacement.isEmpty())
            map[at.parent_pointer()].erase(at.back());
        else
            map[at] = Json::parse(replacement.toStdString());
        try {
            const RouteData route = RouteData::fromMap(map);
            QVERIFY2(errorKey.isEmpty(), "the read should have failed");
            // The dumped text is compared, not the JSON value, because the library treats 5 and
            // 5.0 as equal numbers while their texts differ.
            if (!rewritten.isEmpty())
                QCOMPARE(QString::fromStdString(route.toMap().at(at).dump()), rewritten);
        } catch (const MapFormError &error) {
            // An unexpected error fails the row with its own message. record() stays RouteData
            // even when the bad value sits in a nested point or step; key() carries the path down
            // to it.
            QVERIFY2(!errorKey.isEmpty(), error.what());
            QCOMPARE(QString::fromStdString(error.record()), u"RouteData"_s);
            QCOMPARE(QString::fromStdString(error.key()), errorKey);
        }
    }

    void absentLastDrivenWritesEmptyDate()
    {
        // The map form cannot express an absent date: the writer puts the empty date in its place,
        // and the reader returns that as a present value. After a round trip isEmptyDate has to be
        // asked, since the optional is then set.
        RouteData route = fullRoute();
        route.lastDriven.reset();
        const Json map = route.toMap();
        QCOMPARE(map.at("lastDriven").get<std::string>(), std::string("1900-01-01T00:00:00.000"));
        const RouteData read = RouteData::fromMap(map);
        QVERIFY(read.lastDriven);
        QVERIFY(isEmptyDate(*read.lastDriven));
    }

    void writerRefusesNonFiniteNumbers()
    {
        RouteData route = fullRoute();
        route.routePoints[1].batterySoc = std::numeric_limits<double>::quiet_NaN();
        try {
            (void)route.toMap();
            QFAIL("a NaN was written");
        } catch (const MapFormError &error) {
            QCOMPARE(error.key(), std::string("routePoints[1].batterySoc"));
        }
        // The route is built anew before each case; otherwise the NaN left in point 1 would
        // already throw, and the infinite longitude would go untested.
        route = fullRoute();
        route.routePoints[0].routeSteps[1].maneuverLocation.longitude = std::numeric_limits<double>::infinity();
        QVERIFY_THROWS_EXCEPTION(MapFormError, (void)route.toMap());
        route = fullRoute();
        route.elevationProfileHeights.append(std::nan(""));
        QVERIFY_THROWS_EXCEPTION(MapFormError, (void)route.toMap());
    }

    void jsonEncoderWritesTheMapForm()
    {
        const RouteData route = fullRoute();
        // This takes the library's implicit conversion to Json instead of calling toMap directly,
        // so the test notices when the two ways drift apart.
        const Json encoded = route;
        QCOMPARE(encoded, route.toMap());
        const Json point = route.routePoints[1];
        QCOMPARE(point, route.routePoints[1].toMap());
    }

    void newRouteHasStartAndDestination()
    {
        const RouteData route;
        QCOMPARE(route.modelState, ModelState::empty);
        QCOMPARE(route.routeState, RouteState::notCalculated);
        QCOMPARE(route.lastRoutePointIndex, 1);
        QCOMPARE(route.routeCardColor, Color{0xFF27385C});
        QCOMPARE(route.routeLineColor, Color{0xC83574F0});
        QVERIFY(route.lastDriven && isEmptyDate(*route.lastDriven));
        QVERIFY(route.routePolyline && route.routePositions);
        QCOMPARE(route.routePoints.size(), 2);
        const RoutePoint &start = route.routePoints[0];
        const RoutePoint &destination = route.routePoints[1];
        QCOMPARE(start.routePointType, RoutePointType::start);
        QCOMPARE(start.routePointIcon, IconRef::solid(0xF3C5));
        QCOMPARE(start.routePointMarker,
                 (MarkerSpec{LatLng{}, 30.0, 30.0, MarkerImage{u"assets/images/start-location.png"_s, {}}}));
        QCOMPARE(destination.routePointType, RoutePointType::destination);
        QCOMPARE(destination.routePointIcon, IconRef::solid(0xF041));
        QCOMPARE(std::get<MarkerImage>(destination.routePointMarker.content).assetPath,
                 u"assets/images/destination-location.png"_s);
        // A set drops duplicates, so a size of 5 proves that no two ids are equal. In a new route
        // a point's id therefore differs from the route's id, unlike in fullRoute, where they are
        // set to match.
        const QSet<QString> ids{route.id, start.id, start.routePointId, destination.id, destination.routePointId};
        QCOMPARE(ids.size(), 5);
        for (const QString &id : ids)
            QVERIFY(isUuidText(id));
        QVERIFY(RouteData().id != route.id);
    }

    void createLeavesRouteLineAbsent()
    {
        const RouteData route =
            RouteData::create(u"r"_s, u"u"_s, u"n"_s, u"d"_s, Color{0xFF000000}, Color{0xFF00FF00}, {}, std::nullopt);
        QCOMPARE(route.modelState, ModelState::filled);
        QCOMPARE(route.routeState, RouteState::notCalculated);
        // A default-constructed route holds a polyline and a position list, but one from create
        // has neither, so both optionals must be tested before use.
        QVERIFY(!route.routePolyline);
        QVERIFY(!route.routePositions);
        QVERIFY(!route.lastDriven);
        QVERIFY(route.routePoints.isEmpty());
        QCOMPARE(route.lastRoutePointIndex, 1);
    }

    void shortPointTakesInitDefaults()
    {
        const RoutePoint a = RoutePoint::createShort(u"Stop"_s, LatLng{1.0, 2.0}, u"desc"_s, RoutePointType::stopover,
                                                     {RouteStep{}}, Polyline{});
        // Naming a single option leaves the others at their defaults, so b differs from a in its
        // station id and its empty step list.
        const RoutePoint b = RoutePoint::createShort(u"Stop"_s, LatLng{1.0, 2.0}, u"desc"_s, RoutePointType::stopover,
                                                     {}, Polyline{}, {.chargingStationId = u"c"_s});
        QCOMPARE(a.modelState, ModelState::empty);
        for (const QDateTime &date : {a.routePointReachedDateTime, a.routePointChargingStartDateTime,
                                      a.routePointLeavedDateTime, a.routePointChargingEndDateTime})
            QVERIFY(isEmptyDate(date));
        QVERIFY(a.routePointInputName.isEmpty());
        QVERIFY(a.placeId.isEmpty());
        QVERIFY(a.chargingStationId.isEmpty());
        QCOMPARE(a.routeSteps.size(), 1);
        QCOMPARE(a.routePointIcon, IconRef::material(0xE41E));
        QCOMPARE(a.routePointMarker, RoutePoint::defaultMarker());
        // The ids are generated on each call and not derived from the arguments: a and b share
        // name, position and type and still get different ids.
        QVERIFY(a.id != a.routePointId && a.id != b.id && a.routePointId != b.routePointId);
        QCOMPARE(b.chargingStationId, u"c"_s);
    }

    void defaultStepAndPoint()
    {
        const RouteStep s;
        QCOMPARE(s.stepIcon, IconRef::solid(0xF2F5));
        QVERIFY(isUuidText(s.id));
        QCOMPARE(RoutePoint().modelState, ModelState::empty);
        QCOMPARE(RoutePoint().routePointType, RoutePointType::empty);
    }
};

} // namespace velumo

// A GUI application is not needed, as the tests compare plain data. The moc output is included
// below because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(velumo::RouteRecordsTest)
#include "route_records_test.moc"
