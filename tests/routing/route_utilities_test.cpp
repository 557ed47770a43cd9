/*
 * Exercises the route helpers on small routes built in memory: distances and line lengths, deep
 * copies, the current route, visit progress, markers and icons, and points made from places. Table
 * tests come in pairs, where the function ending in _data fills the rows and its partner runs once
 * per row. Some tests write to the global lists, so these are reset before each run. The copy
 * tests share storedRoute(), and compare a changed copy with its untouched source.
 */
#include "routing/route_utilities.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "model/uuid.h"

#include "support/test_data.h"

#include <QtTest>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

// QTest::addColumn and QFETCH pass values through QVariant, which needs these declarations. The
// macro specialises a template of Qt, so it has to stand outside namespace velumo and use
// qualified names.
Q_DECLARE_METATYPE(velumo::GeoPosition)
Q_DECLARE_METATYPE(velumo::RoutePointType)
Q_DECLARE_METATYPE(velumo::IconRef)

namespace velumo {

namespace {

// Gives the step's line an explicit width and colour, so the copy tests can tell whether a copy
// takes them over or falls back to the values of Polyline{}.
RouteStep step(const QString &id)
{
    RouteStep s;
    s.id = id;
    s.instructions = u"Keep left"_s;
    s.stepPolyline = Polyline{
        .points = {GeoPosition{1.0, 2.0}, GeoPosition{1.5, 2.5}}, .strokeWidth = 7.0, .color = Color{0xFFFF0000}};
    return s;
}

/** A stored route of three points, the middle one with steps, and a route step. */
RouteData storedRoute()
{
    RouteData route = RouteData::create(newUuid(), u"user"_s, u"Work"_s, u"daily"_s, Color{0xFF112233},
                                        Color{0xC835F05A}, {}, emptyDate());
    for (const char *name : {"A", "B", "C"}) {
        RoutePoint point = RoutePoint::createShort(QString::fromLatin1(name), LatLng{48.0, 11.0}, QString(),
                                                   RoutePointType::stopover, {}, Polyline{});
        // The point's id field holds the id of its route, so the three points share one value
        // here. The id of the point itself is routePointId.
        point.id = route.id;
        route.routePoints.append(point);
    }
    // Only the middle point gets steps of its own. Tests that need nested lists use
    // routePoints[1], and setAsCurrentStoresACopy() counts on there being two.
    route.routePoints[1].routeSteps = {step(u"s1"_s), step(u"s2"_s)};
    route.routePoints[1].speedBetweenPoints = {50.0};
    route.routeSteps = {step(u"r1"_s)};
    route.routePolyline = Polyline{.points = {GeoPosition{48.0, 11.0}, GeoPosition{48.5, 11.5}}};
    route.routePositions = QList<GeoPosition>{GeoPosition{48.0, 11.0}, GeoPosition{48.5, 11.5}};
    route.elevationProfileHeights = {500.0, 510.0};
    route.elevationProfileDistances = {0.0, 100.0};
    return route;
}

// Builds a route with one point per flag, in the same order, so a table row can be read as the
// visit state of the points.
RouteData routeWithVisits(const QList<bool> &visited)
{
    RouteData route;
    // A default RouteData already holds points, as markersAndIconsByType() relies on. Without this
    // clear they would be counted in front of the points added below.
    route.routePoints.clear();
    for (const bool v : visited) {
        RoutePoint point;
        point.visited = v;
        route.routePoints.append(point);
    }
    return route;
}

} // namespace

class RouteUtilitiesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }
    // QtTest calls this before each test function and again for each data row, so a current route
    // or personal list set by one test does not reach the next.
    void init() { resetGlobalData(); }

    void distances_data()
    {
        QTest::addColumn<GeoPosition>("a");
        QTest::addColumn<GeoPosition>("b");
        QTest::addColumn<double>("meters");
        QTest::addColumn<double>("tolerance");
        // Half of a great circle on a sphere of radius 6371000 m, about 20015086.8 m. Divided by
        // 180 it gives 111194.93 m, the length of one degree used in the rows below.
        const double halfCircumference = std::numbers::pi * 6371000.0;
        // The tolerance of zero demands exactly 0 m for equal points, with no rounding remainder.
        QTest::newRow("same-point") << GeoPosition{48.1, 11.5} << GeoPosition{48.1, 11.5} << 0.0 << 0.0;
        QTest::newRow("one-degree-latitude") << GeoPosition{0.0, 11.0} << GeoPosition{1.0, 11.0} << 111194.93 << 0.01;
        // A degree along a meridian is equally long at 60 degrees north and at the equator on a
        // sphere, so the expected value is the same as above.
        QTest::newRow("one-degree-north") << GeoPosition{60.0, -3.0} << GeoPosition{61.0, -3.0} << 111194.93 << 0.01;
        QTest::newRow("antipodes-equator")
            << GeoPosition{0.0, 0.0} << GeoPosition{0.0, 180.0} << halfCircumference << 0.01;
        // The antipode of a point has the negated latitude and a longitude turned by 180 degrees:
        // 11.5755 - 180 = -168.4245.
        QTest::newRow("antipodes-munich")
            << GeoPosition{48.1374, 11.5755} << GeoPosition{-48.1374, -168.4245} << halfCircumference << 0.5;
        // Rounding makes the intermediate value 1.0000000000000002 here, a hair past its range.
        QTest::newRow("antipodes-rounding-above-one")
            << GeoPosition{8.8281, -83.327} << GeoPosition{-8.8281, 96.673} << halfCircumference << 0.5;
        QTest::newRow("antipodes-poles") << GeoPosition{90.0, 0.0} << GeoPosition{-90.0, 0.0} << halfCircumference
                                         << 0.01;
    }
    void distances()
    {
        QFETCH(GeoPosition, a);
        QFETCH(GeoPosition, b);
        QFETCH(double, meters);
        QFETCH(double, tolerance);
        const double d = distanceInMeters(a, b);
        // An inverse sine or cosine of a value just above 1 yields NaN, so this is checked first
        // to report that case plainly.
        QVERIFY(std::isfinite(d));
        QVERIFY2(std::abs(d - meters) <= tolerance, qPrintable(QString::number(d, 'f', 3)));
        // The overload for LatLng has to agree with the one for GeoPosition, and the order of the
        // two points must not matter. QCOMPARE allows doubles a tiny relative difference, so this
        // does not demand identical bits.
        QCOMPARE(distanceInMeters(toLatLng(a), toLatLng(b)), d);
        QCOMPARE(distanceInMeters(b, a), d);
    }

    void lineLengths()
    {
        // Without at least two points there is no segment to add up, so an empty line and a single
        // point both have length zero.
        QCOMPARE(polylineLength({}), 0.0);
        QCOMPARE(polylineLength({GeoPosition{48.0, 11.0}}), 0.0);
        const QList<GeoPosition> line{GeoPosition{0.0, 11.0}, GeoPosition{1.0, 11.0}, GeoPosition{2.0, 11.0}};
        // polylineLength() answers in kilometres while distanceInMeters() answers in metres. Two
        // segments of one degree give 222.38986 km, and the tolerance of 1e-4 km is 10 cm.
        QVERIFY(std::abs(polylineLength(line) - 2 * 111.19493) < 1e-4);
    }

    void copyIsDeepAndHasItsOwnId()
    {
        const RouteData source = storedRoute();
        // Kept for the last check, which shows that neither making the copy nor changing it
        // touched the source.
        const RouteData before = source;
        RouteData copy = routeCopy(source);

        QCOMPARE(source.id, before.id);
        QVERIFY(copy.id != source.id);
        QVERIFY(isUuidText(copy.id));
        QCOMPARE(copy.copyFromId, source.id);

        // Everything else is carried over.
        RouteData expected = source;
        expected.id = copy.id;
        expected.copyFromId = source.id;
        // Only the points of a route step's line are carried over, so the expected line is built
        // from them alone and keeps the default width and colour. A new field that routeCopy()
        // sets differently has to be adjusted here too.
        expected.routeSteps[0].stepPolyline = Polyline{.points = source.routeSteps[0].stepPolyline.points};
        QVERIFY(copy == expected);

        // Changing the copy leaves the source alone.
        copy.routePoints[0].routePointName = u"changed"_s;
        copy.routePoints[1].routeSteps.clear();
        copy.routePoints[1].speedBetweenPoints.append(1.0);
        copy.routeSteps[0].instructions = u"changed"_s;
        copy.elevationProfileHeights[0] = 0.0;
        // Both members may be dereferenced because storedRoute() fills them.
        copy.routePolyline->points.clear();
        copy.routePositions->clear();
        QVERIFY(source == before);
    }

    void stepCopyGetsDefaultLineStyle()
    {
        const RouteStep s = step(u"s"_s);
        const RouteStep copy = routeStepCopy(s);
        QCOMPARE(copy.id, s.id);
        QCOMPARE(copy.instructions, s.instructions);
        QCOMPARE(copy.stepPolyline.points, s.stepPolyline.points);
        QCOMPARE(copy.stepPolyline.strokeWidth, Polyline{}.strokeWidth);
        QCOMPARE(copy.stepPolyline.color, Polyline{}.color);
        const RoutePoint point = storedRoute().routePoints[1];
        // This point has two steps with styled lines, yet its copy must compare equal to it. The
        // reset of the line style is expected for routeStepCopy(), not for the point as a whole.
        QVERIFY(routePointCopy(point) == point);
    }

    void setAsCurrentStoresACopy()
    {
        const auto source = std::make_shared<RouteData>(storedRoute());
        // The list holds the same object as source, so a change to the current route that reached
        // source would also alter the personal list.
        globalLists().personalRouteList = {source};
        const QString sourceId = source->id;

        const std::shared_ptr<RouteData> current = routeSetAsCurrent(*source);
        // Comparing shared pointers compares addresses: the function must return the very object
        // it stored, not a second copy.
        QCOMPARE(current, globalLists().currentRoute);
        QVERIFY(current != source);
        QCOMPARE(source->id, sourceId);
        QCOMPARE(current->copyFromId, sourceId);
        QVERIFY(current->id != sourceId);

        current->routePoints[0].routePointName = u"changed"_s;
        current->routePoints[1].routeSteps.clear();
        QCOMPARE(source->routePoints[0].routePointName, u"A"_s);
        QCOMPARE(source->routePoints[1].routeSteps.size(), 2);

        // Making the current route current again gives a new copy of it.
        const auto again = routeSetAsCurrent(*globalLists().currentRoute);
        // copyFromId names the direct source, not the first route of the chain. The variable
        // current still holds the earlier object, so its id can be read after the replacement.
        QCOMPARE(again->copyFromId, current->id);
        QCOMPARE(globalLists().currentRoute, again);
    }

    void firstUnvisitedPoint_data()
    {
        QTest::addColumn<QList<bool>>("visited");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("unvisited");
        // The index search starts at point 1 and falls back to the last index if nothing is left,
        // while the count includes point 0. So {false, true, true} gives index 2, although that
        // point is visited, and count 1. The fallback also yields 0 for one point and -1 for none,
        // so a caller has to check for -1 before indexing.
        QTest::newRow("none-visited") << QList<bool>{false, false, false} << 1 << 3;
        QTest::newRow("first-point-ignored") << QList<bool>{true, false, false} << 1 << 2;
        QTest::newRow("middle-visited") << QList<bool>{true, true, false, false} << 2 << 2;
        QTest::newRow("all-from-one-visited") << QList<bool>{false, true, true} << 2 << 1;
        QTest::newRow("all-visited") << QList<bool>{true, true, true} << 2 << 0;
        QTest::newRow("one-point") << QList<bool>{false} << 0 << 1;
        QTest::newRow("no-points") << QList<bool>{} << -1 << 0;
    }
    void firstUnvisitedPoint()
    {
        QFETCH(QList<bool>, visited);
        QFETCH(int, index);
        QFETCH(int, unvisited);
        const RouteData route = routeWithVisits(visited);
        QCOMPARE(firstUnvisitedPointIndex(route), index);
        QCOMPARE(routeCountUnvisitedPoints(route), unvisited);
    }

    void markersAndIconsByType_data()
    {
        QTest::addColumn<RoutePointType>("type");
        QTest::addColumn<QString>("image");
        QTest::addColumn<double>("scale"); // 0: the display's own
        QTest::addColumn<IconRef>("icon");
        QTest::newRow("destination") << RoutePointType::destination << u"destination-location.png"_s << 2.0
                                     << IconRef::solid(0xF041);
        QTest::newRow("charging-station")
            << RoutePointType::chargingStation << u"charging-station-location.png"_s << 0.0 << IconRef::solid(0xF5E7);
        QTest::newRow("start") << RoutePointType::start << u"start-location.png"_s << 2.0 << IconRef::solid(0xF3C5);
        QTest::newRow("empty") << RoutePointType::empty << u"location.png"_s << 0.0 << IconRef::regular(0xF15B);
        QTest::newRow("stopover") << RoutePointType::stopover << u"stopover-location.png"_s << 0.0
                                  << IconRef::solid(0xF5A0);
        QTest::newRow("current-location")
            << RoutePointType::currentLocation << u"current-location.png"_s << 0.0 << IconRef::solid(0xF601);
        // Shares the image of a plain destination but has the icon of a charging station and no
        // scale of its own, so image, scale and icon cannot be derived from one another.
        QTest::newRow("destination-with-charging") << RoutePointType::destinationWithChargingStation
                                                   << u"destination-location.png"_s << 0.0 << IconRef::solid(0xF5E7);
    }
    void markersAndIconsByType()
    {
        QFETCH(RoutePointType, type);
        QFETCH(QString, image);
        QFETCH(double, scale);
        QFETCH(IconRef, icon);
        RouteData route;
        // Uses the points a default RouteData comes with, and needs at least two of them.
        route.routePoints[1].routePointType = type;
        route.routePoints[1].routePointCoordinates = LatLng{47.5, 9.25};
        routeSetMarkers(route);
        routeSetIcons(route);
        const RoutePoint &point = route.routePoints[1];
        QCOMPARE(point.routePointMarker.position, (LatLng{47.5, 9.25}));
        QCOMPARE(point.routePointMarker.width, 80.0);
        QCOMPARE(point.routePointMarker.height, 80.0);
        // std::get throws if the marker holds another kind of content, which fails the test.
        const MarkerImage markerImage = std::get<MarkerImage>(point.routePointMarker.content);
        QCOMPARE(markerImage.assetPath, u"assets/images/"_s + image);
        QCOMPARE(markerImage.scale, scale == 0.0 ? std::nullopt : std::optional(scale));
        QCOMPARE(point.routePointIcon, icon);
        // The other point got its own type's marker and icon.
        QCOMPARE(route.routePoints[0].routePointIcon, IconRef::solid(0xF3C5));
    }

    void personalRoutesGetIconsAndMarkers()
    {
        auto first = std::make_shared<RouteData>(storedRoute());
        first->routePoints[0].routePointType = RoutePointType::start;
        // The null entry has to be skipped without stopping the pass over the list.
        globalLists().personalRouteList = {first, nullptr};
        personalRoutesSetMarkers();
        QCOMPARE(first->routePoints[0].routePointIcon, IconRef::solid(0xF3C5));
        // storedRoute() makes each point a stopover, and only point 0 was changed to a start.
        // Despite its name, personalRoutesSetMarkers() sets the icons as well.
        QCOMPARE(first->routePoints[2].routePointIcon, IconRef::solid(0xF5A0));
        QCOMPARE(first->routePoints[2].routePointMarker.width, 80.0);
    }

    void pointsFromPlaces()
    {
        PlaceData station;
        station.name = u"Fast charger"_s;
        station.placeType = PlaceType::preferredChargingStation;
        station.shortAddress = u"Ring 1, Ulm"_s;
        station.location = LatLng{48.4, 9.98};
        station.chargingStationID = u"station-42"_s;
        station.chargingStationEnbwID = u"enbw-42"_s;
        PlaceData home;
        home.name = u"Home"_s;
        home.placeType = PlaceType::home;
        home.shortAddress = u"Main St 2"_s;
        home.location = LatLng{48.1, 11.5};
        home.chargingStationID = u"wallbox"_s;

        // The null place yields no point, so three entries give two points in the order of the
        // places.
        const QList<RoutePoint> points = routePointsFromPlaces(QList<std::shared_ptr<PlaceData>>{
            std::make_shared<PlaceData>(station), nullptr, std::make_shared<PlaceData>(home)});
        QCOMPARE(points.size(), 2);
        const RoutePoint &a = points[0];
        QCOMPARE(a.routePointType, RoutePointType::chargingStation);
        QCOMPARE(a.chargingStationId, u"station-42"_s);
        // The station's second id is set on the place but is not taken over into the point.
        QVERIFY(a.chargingStationEnbwId.isEmpty());
        QCOMPARE(a.routePointName, u"Fast charger"_s);
        QCOMPARE(a.routePointFormattedAddress, u"Ring 1, Ulm"_s);
        QCOMPARE(a.routePointDescription, u"Ring 1, Ulm"_s);
        QCOMPARE(a.routePointCoordinates, (LatLng{48.4, 9.98}));
        QVERIFY(a.routeSteps.isEmpty());
        QVERIFY(a.pointPolyline.isEmpty());
        QVERIFY(isEmptyDate(a.routePointReachedDateTime) && isEmptyDate(a.routePointChargingEndDateTime));
        QVERIFY(a.placeId.isEmpty());
        const RoutePoint &b = points[1];
        // A home has no matching point type and becomes empty, yet its charging station id is
        // still carried over.
        QCOMPARE(b.routePointType, RoutePointType::empty);
        QCOMPARE(b.chargingStationId, u"wallbox"_s);
        QVERIFY(a.id != b.id && a.routePointId != b.routePointId);
        QCOMPARE(routePointsFromPlaces(QList<PlaceData>{station, home}).size(), 2);
    }
};

} // namespace velumo

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included below
// because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(velumo::RouteUtilitiesTest)
#include "route_utilities_test.moc"
