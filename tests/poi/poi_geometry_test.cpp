/*
 * Checks the geometry that the point-of-interest searches use: distances, bounds around a point,
 * sample points along a route, and the place of a point on a path. The paths are mostly straight
 * lines north along one meridian, so that a distance in metres turns into latitude by one division
 * and the expected indexes can be worked out by hand. The tests share no state; the tables of the
 * _data functions hold the cases.
 */
#include "poi/poi_geometry.h"

#include "model/stored_forms.h"
#include "routing/route_utilities.h"

#include "support/test_data.h"

#include <QtTest>

#include <cmath>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

/** Metres per degree of latitude on the sphere of `distanceInMeters` (12 742 km across). */
constexpr double kMetresPerDegree = 6371000.0 * M_PI / 180.0;

/** A straight line north along the meridian 9.0 from latitude 48.0: `count` points `spacingM` apart. */
QList<GeoPosition> meridianLine(int count, double spacingM)
{
    QList<GeoPosition> line;
    for (int i = 0; i < count; ++i)
        line.append({48.0 + i * spacingM / kMetresPerDegree, 9.0});
    return line;
}

/** A position `metres` east of `p` (on the 6 371 km sphere). */
LatLng eastOf(const GeoPosition &p, double metres)
{
    // A degree of longitude shrinks with the cosine of the latitude: at 48 degrees it is about
    // 74.4 km, so 40 m east is about 0.00054 degrees.
    return {p.latitude, p.longitude + metres / (kMetresPerDegree * std::cos(p.latitude * M_PI / 180.0))};
}

} // namespace

Q_DECLARE_METATYPE(QList<GeoPosition>)

class PoiGeometryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void measuresHaversineDistances_data()
    {
        QTest::addColumn<LatLng>("a");
        QTest::addColumn<LatLng>("b");
        QTest::addColumn<double>("metres");
        // The station pairs of the recorded GoingElectric and EnBW answers.
        QTest::newRow("merged-pair") << LatLng{48.778321, 9.179442} << LatLng{48.7785, 9.1795} << 20.35;
        QTest::newRow("grouped-pair") << LatLng{48.7712, 9.1701} << LatLng{48.7713, 9.1702} << 13.32;
        QTest::newRow("too-far-pair") << LatLng{48.7801, 9.1888} << LatLng{48.7806, 9.1888} << 55.6;
        // This pair and the next lie 5 cm to either side of 50 m. The longitudes are equal, so
        // 0.00044921 degrees times 111194.9 m gives 49.95.
        QTest::newRow("just-inside") << LatLng{48.7801, 9.1888} << LatLng{48.78054921114215, 9.1888} << 49.95;
        QTest::newRow("just-outside") << LatLng{48.7801, 9.1888} << LatLng{48.78055011046376, 9.1888} << 50.05;
        QTest::newRow("same-place") << LatLng{48.0, 9.0} << LatLng{48.0, 9.0} << 0.0;
    }
    void measuresHaversineDistances()
    {
        QFETCH(LatLng, a);
        QFETCH(LatLng, b);
        QFETCH(double, metres);
        // Half a centimetre is the most by which an expected value rounded to hundredths can be
        // off.
        QVERIFY2(std::abs(haversineDistanceMeters(a, b) - metres) < 0.005,
                 qPrintable(doubleText(haversineDistanceMeters(a, b))));
    }

    void makesBoundsAroundPoint()
    {
        // The four numbers of the service's example request, to the last digit.
        const LatLngBounds bounds = boundsAroundPoint({48.0, 9.0}, 500.0);
        // 500 m is 0.0044916 degrees here, which is 111319.5 m per degree: the bounds use the
        // equatorial radius of 6378137 m, not the 6371 km sphere of the distances. East and west
        // divide that by the cosine of the latitude.
        QCOMPARE(doubleText(bounds.south), u"47.9955084235794"_s);
        QCOMPARE(doubleText(bounds.north), u"48.0044915764206"_s);
        QCOMPARE(doubleText(bounds.west), u"8.993287444367493"_s);
        QCOMPARE(doubleText(bounds.east), u"9.006712555632507"_s);
        // At 60° a degree of longitude is half as long: the square is twice as wide in degrees.
        const LatLngBounds north = boundsAroundPoint({60.0, 9.0}, 500.0);
        QVERIFY(std::abs((north.east - north.west) - 2.0 * (north.north - north.south)) < 1e-12);
    }

    void samplesRouteLines_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("spacingM");
        QTest::addColumn<double>("intervalKm");
        QTest::addColumn<QList<int>>("taken");
        // The lengths are added up segment by segment, and the start of the segment that reaches
        // the interval is taken; then counting starts again from zero. Segments 0 and 1 make 1200
        // m, so point 1 is taken, then points 3 and 5; segment 6 alone falls short.
        QTest::newRow("every-second-point") << 8 << 600.0 << 1.0 << QList<int>{1, 3, 5};
        QTest::newRow("first-segment-reaches") << 4 << 1500.0 << 1.0 << QList<int>{0, 1, 2};
        QTest::newRow("never-the-last-point") << 3 << 600.0 << 1.1 << QList<int>{1};
        QTest::newRow("one-point") << 1 << 600.0 << 1.0 << QList<int>{};
        QTest::newRow("zero-interval") << 4 << 600.0 << 0.0 << QList<int>{0, 1, 2};
        QTest::newRow("negative-interval") << 3 << 600.0 << -5.0 << QList<int>{0, 1};
        QTest::newRow("interval-longer-than-line") << 5 << 600.0 << 10.0 << QList<int>{};
    }
    void samplesRouteLines()
    {
        QFETCH(int, points);
        QFETCH(double, spacingM);
        QFETCH(double, intervalKm);
        QFETCH(QList<int>, taken);
        const QList<GeoPosition> line = meridianLine(points, spacingM);
        QList<GeoPosition> expected;
        for (const int i : taken)
            expected.append(line[i]);
        QCOMPARE(routeSamplePoints(line, intervalKm), expected);
    }

    void choosesSampleInterval_data()
    {
        QTest::addColumn<double>("routeKm");
        QTest::addColumn<double>("intervalKm");
        QTest::newRow("no-length") << 0.0 << 999999.0;
        QTest::newRow("negative") << -3.0 << 999999.0;
        // The rows fit a count n of route length / 4, rounded and held between 5 and 200, with the
        // interval being length / n: 10 km gives 2.5, raised to 5, hence 2 km; 1000 km gives 250,
        // cut to 200, hence 5 km.
        QTest::newRow("10-km") << 10.0 << 2.0;
        QTest::newRow("15-km") << 15.0 << 3.0;
        QTest::newRow("20-km") << 20.0 << 4.0;
        QTest::newRow("50-km-half-rounds-up") << 50.0 << 50.0 / 13.0; // n = 12.5 → 13
        QTest::newRow("100-km") << 100.0 << 4.0;                       // n = 25
        QTest::newRow("400-km") << 400.0 << 4.0;                       // n = 100
        QTest::newRow("800-km") << 800.0 << 4.0;
        QTest::newRow("1000-km") << 1000.0 << 5.0;
    }
    void choosesSampleInterval()
    {
        QFETCH(double, routeKm);
        QFETCH(double, intervalKm);
        QCOMPARE(routeSampleIntervalKm(routeKm), intervalKm);
    }

    void findsLocationOnPath_data()
    {
        QTest::addColumn<QList<GeoPosition>>("path");
        QTest::addColumn<LatLng>("point");
        QTest::addColumn<int>("index");
        const QList<GeoPosition> line = meridianLine(20, 100.0);
        // Point 5 belongs to segments 4 and 5; the lower index wins. That is also why the tenth
        // point, line[9], gives 8.
        QTest::newRow("40-m-beside") << line << eastOf(line[5], 40.0) << 4;
        QTest::newRow("40-m-beside-mid-segment")
            << line << eastOf({(line[5].latitude + line[6].latitude) / 2.0, 9.0}, 40.0) << 5;
        QTest::newRow("60-m-beside") << line << eastOf(line[5], 60.0) << -1;
        QTest::newRow("at-first-point") << line << toLatLng(line[0]) << 0;
        QTest::newRow("at-tenth-point") << line << toLatLng(line[9]) << 8;
        QTest::newRow("beyond-the-end") << line << LatLng{line.back().latitude + 0.01, 9.0} << -1;
        QTest::newRow("empty-path") << QList<GeoPosition>{} << LatLng{48.0, 9.0} << -1;
        // A segment of 130° along the equator: its last test tells the segment from the rest of its
        // great circle.
        const QList<GeoPosition> longLine{{0.0, 0.0}, {0.0, 130.0}};
        QTest::newRow("long-segment-middle") << longLine << LatLng{0.0, 65.0} << 0;
        // -110 degrees is opposite 70 degrees, which lies on the segment, so the point is on the
        // same great circle but off the path.
        QTest::newRow("long-segment-far-side") << longLine << LatLng{0.0, -110.0} << -1;
    }
    void findsLocationOnPath()
    {
        QFETCH(QList<GeoPosition>, path);
        QFETCH(LatLng, point);
        QFETCH(int, index);
        QCOMPARE(locationIndexOnPath(point, path), index);
    }
};

QTEST_GUILESS_MAIN(PoiGeometryTest)
#include "poi_geometry_test.moc"
