/*
 * Checks the arithmetic between geographic positions, the unit Mercator square, tiles and view
 * pixels. Positions are projected to a square whose x and y run from 0 to 1, with y growing
 * southwards, and zoom and view size turn that into tile numbers or pixels. The tests compare
 * known values, go forth and back through both conversions, and fit cameras to the bounds that
 * boundsOf collects from a list of points. Poles, the date line, points without extent and
 * non-finite numbers are covered as edge cases.
 */
#include "map/map_geometry.h"
#include "support/test_data.h"

#include <QtTest>

#include <cmath>

using namespace velumo;
using namespace Qt::StringLiterals;

// Lets a test table hold a GeoPosition in a column. The macro has to stand at global scope, hence
// the qualified name.
Q_DECLARE_METATYPE(velumo::GeoPosition)

class MapGeometryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void findsTheTileOfAPosition_data()
    {
        QTest::addColumn<GeoPosition>("position");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        // Tile numbers as the OpenStreetMap wiki computes them ("Slippy map tilenames").
        QTest::newRow("munich-z12") << GeoPosition{48.1374, 11.5755} << 12 << 2179 << 1421;
        // Four zoom levels deeper than the row above, so the numbers are 16 times as large: 34875
        // / 16 = 2179.7 and 22743 / 16 = 1421.4 lead back to tile 2179, 1421.
        QTest::newRow("munich-z16") << GeoPosition{48.1374, 11.5755} << 16 << 34875 << 22743;
        // The position lies exactly on the corner shared by the four tiles of zoom 1. Its unit
        // point (0.5, 0.5) times 2 gives 1, so a border belongs to the tile east and south of it.
        QTest::newRow("null-island-z1") << GeoPosition{0.0, 0.0} << 1 << 1 << 1;
        QTest::newRow("north-west-corner") << GeoPosition{85.0, -180.0} << 3 << 0 << 0;
        // Zoom 3 has the tiles 0 to 7 in each direction. Longitude 180 gives x = 1.0 · 8 = 8, one
        // past the last tile, and latitude -89 lies beyond the square, so both numbers are clamped
        // to 7.
        QTest::newRow("south-east-clamped") << GeoPosition{-89.0, 180.0} << 3 << 7 << 7;
        QTest::newRow("sydney-z10") << GeoPosition{-33.8688, 151.2093} << 10 << 942 << 614;
    }
    void findsTheTileOfAPosition()
    {
        QFETCH(GeoPosition, position);
        QFETCH(int, zoom);
        QFETCH(int, x);
        QFETCH(int, y);
        const TileKey key = tileAt(position, zoom);
        QCOMPARE(key.z, zoom);
        QCOMPARE(key.x, x);
        QCOMPARE(key.y, y);
    }

    void projectsAndUnprojectsBack_data()
    {
        QTest::addColumn<GeoPosition>("position");
        QTest::newRow("munich") << GeoPosition{48.1374, 11.5755};
        QTest::newRow("rio") << GeoPosition{-22.9068, -43.1729};
        // Latitude 85 is just inside the Mercator limit of about 85.05°. A latitude beyond it
        // would be clamped and could not come back unchanged.
        QTest::newRow("near-the-edge") << GeoPosition{85.0, 179.9};
        QTest::newRow("origin") << GeoPosition{0.0, 0.0};
    }
    void projectsAndUnprojectsBack()
    {
        QFETCH(GeoPosition, position);
        const GeoPosition back = unprojectUnit(projectUnit(position));
        // 1e-9 degrees of latitude are about a tenth of a millimetre on the ground, so this allows
        // for rounding and nothing more.
        QVERIFY(std::abs(back.latitude - position.latitude) < 1e-9);
        QVERIFY(std::abs(back.longitude - position.longitude) < 1e-9);

        // A view point maps back to the position it shows, at any zoom.
        const MapViewport viewport({{48.0, 11.0}, 13.37}, QSizeF(800, 600));
        // Most of the rows lie far outside this view; the conversion has to hold for them too,
        // since it does not clip to the view.
        const GeoPosition viaView = viewport.toPosition(viewport.toView(position));
        QVERIFY(std::abs(viaView.latitude - position.latitude) < 1e-9);
        QVERIFY(std::abs(viaView.longitude - position.longitude) < 1e-9);
    }

    void clampsLatitudesBeyondTheMercatorSquare()
    {
        // The projection of a pole is infinite. Clamping the latitude first puts the north pole on
        // the upper edge, y = 0, and the south pole on the lower one, y = 1.
        QCOMPARE(projectUnit({90.0, 0.0}).y(), 0.0);
        QCOMPARE(projectUnit({-90.0, 0.0}).y(), 1.0);
    }

    void measuresMetresPerPixel()
    {
        // At the equator one pixel of zoom 0 covers 40 075 016.686 m / 256.
        QVERIFY(std::abs(metresPerPixel(0.0, 0.0) - 156543.03392) < 1e-3);
        // Each zoom level halves the value: 156543.03392 / 2^16 = 2.388657.
        QVERIFY(std::abs(metresPerPixel(0.0, 16.0) - 2.388657) < 1e-6);
        // At 60° the ground shrinks to half.
        QVERIFY(std::abs(metresPerPixel(60.0, 16.0) - 2.388657 / 2.0) < 1e-6);
    }

    void viewportCentresTheCamera()
    {
        const MapViewport viewport({{48.1374, 11.5755}, 16.0}, QSizeF(400, 300));
        const QPointF centre = viewport.toView({48.1374, 11.5755});
        QVERIFY(std::abs(centre.x() - 200.0) < 1e-6);
        QVERIFY(std::abs(centre.y() - 150.0) < 1e-6);
        const LatLngBounds visible = viewport.visibleBounds();
        QVERIFY(visible.contains({48.1374, 11.5755}));
        // View y grows downwards while latitude grows upwards, so south has to come from the lower
        // edge of the view; mixing them up would turn the bounds over.
        QVERIFY(visible.south < visible.north);
        QVERIFY(visible.west < visible.east);
        // 400 pixels at zoom 16 are 400 · 360 / 2^24 degrees of longitude.
        QVERIFY(std::abs((visible.east - visible.west) - 400.0 * 360.0 / std::exp2(24.0)) < 1e-9);
    }

    void fitsBoundsIntoTheView_data()
    {
        QTest::addColumn<QList<GeoPosition>>("points");
        QTest::addColumn<double>("expectedZoom"); // negative: only check that every point is inside the padding
        QTest::newRow("munich-to-augsburg") << QList<GeoPosition>{{48.1374, 11.5755}, {48.3705, 10.8978}} << -1.0;
        // The line has no width, so its horizontal extent must not enter the zoom as a divisor;
        // the height alone decides. The next row is the same case turned by 90°.
        QTest::newRow("a-north-south-line") << QList<GeoPosition>{{47.0, 11.0}, {54.0, 11.0}} << -1.0;
        QTest::newRow("an-east-west-line") << QList<GeoPosition>{{50.0, 6.0}, {50.0, 15.0}} << -1.0;
        // Without any extent there is no zoom that just fits, so the upper limit given to
        // cameraToFit, 19, is the answer.
        QTest::newRow("one-point") << QList<GeoPosition>{{48.1374, 11.5755}} << 19.0;
        QTest::newRow("identical-points")
            << QList<GeoPosition>{{48.1374, 11.5755}, {48.1374, 11.5755}, {48.1374, 11.5755}} << 19.0;
        // The padded area is 500 × 300 pixels. At zoom 0 these bounds take about 255 × 199 pixels,
        // so the height decides: log2(300 / 199) gives a zoom of about 0.6, still above the lower
        // limit of 0.
        QTest::newRow("most-of-the-world") << QList<GeoPosition>{{-80.0, -179.0}, {80.0, 179.0}} << -1.0;
    }
    void fitsBoundsIntoTheView()
    {
        QFETCH(QList<GeoPosition>, points);
        QFETCH(double, expectedZoom);
        const QSizeF view(600, 400);
        const double padding = 50.0;
        const auto bounds = boundsOf(points);
        QVERIFY(bounds);
        const Camera camera = cameraToFit(*bounds, view, padding, 0.0, 19.0);
        QVERIFY(std::isfinite(camera.zoom));
        QVERIFY(camera.center.isFinite());
        if (expectedZoom >= 0.0) {
            QCOMPARE(camera.zoom, expectedZoom);
            // With a single place the centre is known exactly and can be compared; the rows with
            // an extent are checked by where their points land.
            if (points.size() == 1 || points.first() == points.last()) {
                QVERIFY(std::abs(camera.center.latitude - points.first().latitude) < 1e-9);
                QVERIFY(std::abs(camera.center.longitude - points.first().longitude) < 1e-9);
            }
            return;
        }
        const MapViewport viewport(camera, view);
        // For a view of 600 × 400 this is the area from (50, 50) to (550, 350).
        const QRectF inner = QRectF(QPointF(0, 0), view).adjusted(padding, padding, -padding, -padding);
        double nearestToEdge = 1e9;
        for (const GeoPosition &p : std::as_const(points)) {
            const QPointF at = viewport.toView(p);
            // A point may lie exactly on the padding, so the area is widened by a millionth of a
            // pixel to absorb rounding.
            QVERIFY2(inner.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(at),
                     qPrintable(u"(%1, %2) outside the padded view"_s.arg(at.x()).arg(at.y())));
            nearestToEdge = std::min({nearestToEdge, at.x() - inner.left(), inner.right() - at.x(),
                                      at.y() - inner.top(), inner.bottom() - at.y()});
        }
        // The zoom is the largest that fits: some point touches the padding.
        QVERIFY(nearestToEdge < 1e-6);
    }

    void clampsTheFitToTheZoomRange()
    {
        // Padding larger than the view leaves no room: the smallest zoom, never a non-finite one.
        const LatLngBounds world{-80.0, -179.0, 80.0, 179.0};
        // 80 pixels less twice 50 leave -20, and the logarithm of a negative scale is not a
        // number. The lower limit has to be taken before that can reach the camera.
        QCOMPARE(cameraToFit(world, QSizeF(80, 80), 50.0, 1.0, 19.0).zoom, 1.0);
        // An extent of 0.0001° would fit up to a zoom of about 22, so the upper limit of 18
        // applies.
        QCOMPARE(cameraToFit({48.0, 11.0, 48.0001, 11.0001}, QSizeF(800, 600), 50.0, 0.0, 18.0).zoom, 18.0);
    }

    void boundsSkipNonFinitePositions()
    {
        // One non-finite coordinate drops the whole position: latitude 3.0 of the third point must
        // not become the northern edge. What remains is (1, 2) and (-1, 4), hence south -1, west
        // 2, north 1, east 4.
        const QList<GeoPosition> points{{qQNaN(), 1.0}, {1.0, 2.0}, {3.0, qInf()}, {-1.0, 4.0}};
        const auto bounds = boundsOf(points);
        QVERIFY(bounds);
        QCOMPARE(*bounds, (LatLngBounds{-1.0, 2.0, 1.0, 4.0}));
        // No points give no bounds rather than zeros, so a caller has to test the result before
        // using it.
        QVERIFY(!boundsOf(QList<GeoPosition>{}));
    }
};

QTEST_GUILESS_MAIN(MapGeometryTest)
#include "map_geometry_test.moc"
