/*
 * Drives a real MapView with synthetic mouse, wheel and touch events and checks the signals, the
 * camera and the pixels that follow. Most tests take a view from shownView, add a layer, and
 * either send events or paint frames into an image with rendered. The number of frames painted at
 * one zoom matters: the first is drawn directly, a second one fills the layers' tiles, and later
 * ones reuse them. Positions for shapes are mostly derived from view pixels through the current
 * viewport, so the camera has to be set before the shapes are made.
 */
#include "map/map_view.h"
#include "support/test_data.h"

#include <QAnimationDriver>
#include <QPainter>
#include <QPointingDevice>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cmath>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

// The centre of the views that shownView makes, which puts it at pixel (200, 150) in the default
// size of 400 × 300.
const GeoPosition kMunich{48.1374, 11.5755};

// One input action of a gesture; "at" is in pixels of the view. A list of them lets a table row
// describe a whole gesture.
struct Step {
    enum Kind { press, move, waitLongPress, release, rightClick } kind;
    QPoint at;
};

/** Animation time that moves only when the test steps it: an animation's frames do not depend on how
 *  busy the machine is. */
class SteppedAnimationDriver : public QAnimationDriver {
public:
    [[nodiscard]] qint64 elapsed() const override { return m_elapsedMs; }
    void advance() override {} // the frame timer moves nothing
    void step(std::chrono::milliseconds time)
    {
        // The time has to move first: advanceAnimation makes the running animations read
        // elapsed(), and with the old value they would stay where they are.
        m_elapsedMs += time.count();
        advanceAnimation();
    }

private:
    qint64 m_elapsedMs = 0;
};

// A single colour makes the pixel checks independent of how the 8 × 8 image is scaled to the
// marker's size: a pixel well inside the box has this colour.
QImage solid(QColor colour)
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Compares each coordinate by itself in degrees. It does not wrap at the date line, so 180 and
// -180 count as far apart.
bool near(const GeoPosition &a, const GeoPosition &b, double tolerance = 1e-9)
{
    return std::abs(a.latitude - b.latitude) < tolerance && std::abs(a.longitude - b.longitude) < tolerance;
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class MapViewTest : public QObject {
    Q_OBJECT
private:
    // Gives the caller a view of its own, centred on kMunich at zoom 14. The long-press time is
    // cut to 150 ms so that the tests that wait for it stay short. If the window is not exposed in
    // time there is a warning and the test goes on, as a value-returning helper cannot use the
    // QVERIFY macros.
    std::unique_ptr<MapView> shownView(QSize size = {400, 300})
    {
        auto view = std::make_unique<MapView>(nullptr);
        view->resize(size);
        view->setCamera({kMunich, 14.0});
        view->setLongPressTime(std::chrono::milliseconds(150));
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            qWarning("the view was not exposed");
        return view;
    }

    // Paints the map into an image at once, without waiting for a paint event of the window. Tests
    // call it once or twice on purpose to choose between a direct frame and one from tiles. A new
    // QImage has undefined pixels, so the map's background has to cover all of it.
    QImage rendered(MapView &view)
    {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        view.paintMap(painter);
        return image;
    }

private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void tellsTapLongPressAndDragApart_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<int>("taps");
        QTest::addColumn<int>("longPresses");
        QTest::addColumn<bool>("panned");
        const QPoint a(200, 150);
        QTest::newRow("click") << QList<Step>{{Step::press, a}, {Step::release, a}} << 1 << 0 << false;
        QTest::newRow("a-jitter-is-still-a-tap")
            << QList<Step>{{Step::press, a}, {Step::move, a + QPoint(3, 2)}, {Step::release, a + QPoint(3, 2)}} << 1
            << 0 << false;
        QTest::newRow("drag") << QList<Step>{{Step::press, a},
                                             {Step::move, a + QPoint(40, 0)},
                                             {Step::move, a + QPoint(80, 30)},
                                             {Step::release, a + QPoint(80, 30)}}
                              << 0 << 0 << true;
        QTest::newRow("hold") << QList<Step>{{Step::press, a}, {Step::waitLongPress, a}, {Step::release, a}} << 0 << 1
                              << false;
        // Once the long press has been reported, the gesture is used up: the same finger may
        // neither pan the map nor tap when it is lifted.
        QTest::newRow("hold-then-move-does-not-pan") << QList<Step>{{Step::press, a},
                                                                    {Step::waitLongPress, a},
                                                                    {Step::move, a + QPoint(60, 0)},
                                                                    {Step::release, a + QPoint(60, 0)}}
                                                     << 0 << 1 << false;
        QTest::newRow("right-button-does-nothing") << QList<Step>{{Step::rightClick, a}} << 0 << 0 << false;
    }
    void tellsTapLongPressAndDragApart()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(int, taps);
        QFETCH(int, longPresses);
        QFETCH(bool, panned);
        auto view = shownView();
        QSignalSpy tapSpy(view.get(), &MapView::tapped);
        QSignalSpy longSpy(view.get(), &MapView::longPressed);
        const Camera before = view->camera();
        // Has to be taken before the first step, because a drag moves the camera and the same
        // pixel then shows another place.
        const GeoPosition underPress = view->viewport().toPosition(QPointF(steps.first().at));
        QPoint last;
        for (const Step &step : steps) {
            switch (step.kind) {
            case Step::press:
                QTest::mousePress(view.get(), Qt::LeftButton, {}, step.at);
                break;
            case Step::move:
                QTest::mouseMove(view.get(), step.at);
                break;
            case Step::waitLongPress:
                // Waits for the signal instead of sleeping for a fixed time. The 20 seconds are
                // just the point of giving up on a very slow machine.
                QTRY_COMPARE_WITH_TIMEOUT(longSpy.size(), 1, 20000);
                break;
            case Step::release:
                QTest::mouseRelease(view.get(), Qt::LeftButton, {}, step.at);
                break;
            case Step::rightClick:
                QTest::mouseClick(view.get(), Qt::RightButton, {}, step.at);
                break;
            }
            last = step.at;
        }
        QCOMPARE(tapSpy.size(), taps);
        QCOMPARE(longSpy.size(), longPresses);
        // Comparing the whole camera also catches a pan of a fraction of a pixel, for instance
        // from the small jitter of a tap.
        QCOMPARE(view->camera() != before, panned);
        if (taps == 1) {
            // The tap reports the place under the finger where it was lifted.
            const auto position = tapSpy.first().at(0).value<GeoPosition>();
            QVERIFY(near(position, before == view->camera() ? view->viewport().toPosition(QPointF(last)) : position));
        }
        // A long press belongs to the place of the press, while a tap belongs to the place where
        // the finger was lifted.
        if (longPresses == 1)
            QVERIFY(near(longSpy.first().at(0).value<GeoPosition>(), underPress));
        if (panned) // the place under the finger followed it
            QVERIFY(near(view->viewport().toPosition(QPointF(last)), underPress, 1e-7));
    }

    void dragThatOutlastsTheLongPressTimeIsNoLongPress()
    {
        auto view = shownView();
        QSignalSpy longSpy(view.get(), &MapView::longPressed);
        QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(100, 100));
        // Runs out after the view's long-press time (150 ms; its timer may be up to 5 % late): timers
        // fire in the order of their deadlines, so a long press would have come before this.
        QTimer pastLongPress;
        pastLongPress.setSingleShot(true);
        pastLongPress.setTimerType(Qt::PreciseTimer);
        // The spy has to exist before the timer starts, or a timeout could go unnoticed.
        QSignalSpy passed(&pastLongPress, &QTimer::timeout);
        pastLongPress.start(std::chrono::milliseconds(300));
        // The press has to become a drag before the 150 ms are over, so nothing waits between the
        // press and this move of 60 pixels.
        QTest::mouseMove(view.get(), QPoint(160, 100));
        QTRY_COMPARE_WITH_TIMEOUT(passed.size(), 1, 20000);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(160, 100));
        QCOMPARE(longSpy.size(), 0);
    }

    void markerWithATapHandlerTakesTheTap()
    {
        auto view = shownView();
        auto *markers = view->addLayer<MarkerLayer>();
        int markerTaps = 0;
        MapMarker marker;
        marker.position = kMunich;
        marker.size = {40, 40};
        marker.content = solid(Qt::red);
        // The handler refers to a local counter, so it may run only while this method does.
        marker.onTap = [&markerTaps] { ++markerTaps; };
        markers->setMarkers({marker});
        QSignalSpy tapSpy(view.get(), &MapView::tapped);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(210, 140)); // inside the 40 × 40 box
        QCOMPARE(markerTaps, 1);
        // The tap goes to one receiver: a marker that handles it keeps it from the view's own
        // signal.
        QCOMPARE(tapSpy.size(), 0);
        // The marker is 40 pixels wide around x = 200 and so ends at x = 220; x = 260 is well
        // clear of it.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(260, 150)); // beside it
        QCOMPARE(markerTaps, 1);
        QCOMPARE(tapSpy.size(), 1);
    }

    void wheelZoomsAroundThePointer()
    {
        auto view = shownView();
        // Away from the centre at (200, 150) on purpose: a zoom around the centre would shift the
        // place under this pixel and fail the check below.
        const QPointF pointer(300, 80);
        const GeoPosition underPointer = view->viewport().toPosition(pointer);
        // An angle of 120 is one notch of a usual wheel; it raises the zoom by a half, here from
        // 14 to 14.5.
        QWheelEvent up(pointer, view->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &up);
        QCOMPARE(view->camera().zoom, 14.5);
        QVERIFY(near(view->viewport().toPosition(pointer), underPointer, 1e-9));

        view->setCamera({kMunich, 18.9});
        // 18.9 + 0.5 would be 19.4, so this notch is cut off at the limit.
        QApplication::sendEvent(view.get(), &up);
        QCOMPARE(view->camera().zoom, 19.0); // the tile server's maximum
    }

    void pinchZoomsAroundTheFingers()
    {
        auto view = shownView();
        // The caller owns the device that createTouchDevice returns. Declared after the view, it
        // is destroyed before it.
        const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
        QPointingDevice *screen = device.get();
        // The middle between the fingers, both before, (100 + 200) / 2, and after, (50 + 250) / 2.
        // It stays put, so the place beneath it has to stay too.
        const GeoPosition underFingers = view->viewport().toPosition(QPointF(150, 150));
        // A touch sequence sends its event when the temporary object is destroyed at the end of
        // the statement. Chaining both presses therefore delivers them together as one event with
        // two points.
        QTest::touchEvent(view.get(), screen).press(0, QPoint(100, 150)).press(1, QPoint(200, 150));
        QTest::touchEvent(view.get(), screen).move(0, QPoint(50, 150)).move(1, QPoint(250, 150));
        // The zoom changes by the logarithm of the distances: log2(200 / 100) = 1, so 14 becomes
        // 15.
        QVERIFY(std::abs(view->camera().zoom - 15.0) < 1e-9); // the fingers' distance doubled
        QVERIFY(near(view->viewport().toPosition(QPointF(150, 150)), underFingers, 1e-7));
        QSignalSpy tapSpy(view.get(), &MapView::tapped);
        QTest::touchEvent(view.get(), screen).release(0, QPoint(50, 150)).release(1, QPoint(250, 150));
        QCOMPARE(tapSpy.size(), 0);

        // One finger alone taps.
        QTest::touchEvent(view.get(), screen).press(0, QPoint(120, 120));
        QTest::touchEvent(view.get(), screen).release(0, QPoint(120, 120));
        QCOMPARE(tapSpy.size(), 1);
    }

    void animatesTheCameraAlongItsCurve()
    {
        // The curves of the camera and of the shared-position marker, as cubic Béziers.
        QVERIFY(std::abs(MapView::cameraCurve().valueForProgress(0.5) - 0.5) < 1e-3);
        // After a quarter of the time only about 13 % of the way is done: the camera starts
        // slowly, and the middle of the curve is passed at half the time.
        QVERIFY(std::abs(MapView::cameraCurve().valueForProgress(0.25) - 0.129) < 5e-3);
        // The marker's curve is fast at first: about 80 % of the way is done at half the time.
        QVERIFY(std::abs(cubicCurve(0.25, 0.1, 0.25, 1.0).valueForProgress(0.5) - 0.8024) < 5e-3);

        auto view = shownView();
        SteppedAnimationDriver time;
        time.install();
        // A failed check returns from the method early, so the driver is uninstalled by a guard.
        // The guard is declared after the driver and thus runs before the driver is destroyed;
        // otherwise later tests would have no working clock.
        const auto restoreTime = qScopeGuard([&time] { time.uninstall(); });
        const Camera start = view->camera();
        const Camera target{{48.2, 11.7}, 12.0};
        // Both spies are connected before animateTo, so that a signal sent during the call would
        // be counted as well.
        QSignalSpy finished(view.get(), &MapView::animationFinished);
        QSignalSpy changed(view.get(), &MapView::cameraChanged);
        view->animateTo(target, std::chrono::milliseconds(100));
        QVERIFY(view->isAnimating());
        QVERIFY(view->camera() != target);
        // Qt starts the driver from the event loop and not within animateTo. A step taken before
        // that would be lost, so the test lets events run until the driver is up.
        QTRY_VERIFY(time.isRunning()); // the animation runs
        // Half the time: a step between the two, along the curve.
        time.step(std::chrono::milliseconds(50));
        QCOMPARE(changed.size(), 1);
        // The curve gives about 0.5 here, so between 14 and 12 the expected zoom is about 13.
        const double share = MapView::cameraCurve().valueForProgress(0.5);
        QVERIFY(std::abs(view->camera().zoom - (start.zoom + (target.zoom - start.zoom) * share)) < 1e-6);
        QVERIFY(view->isAnimating());
        QCOMPARE(finished.size(), 0);
        time.step(std::chrono::milliseconds(50));
        QCOMPARE(finished.size(), 1);
        // The end has to be the exact target and not a value interpolated close to it.
        QCOMPARE(view->camera(), target);
        // The last step reports its change of the camera as well, next to the finished signal.
        QCOMPARE(changed.size(), 2);
        QVERIFY(!view->isAnimating());

        // A press stops a running move where it is.
        view->animateTo({kMunich, 16.0}, std::chrono::milliseconds(10000));
        QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!view->isAnimating());
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(10, 10));
    }

    void fitsPointsAndReportsVisibleBounds()
    {
        MapView hidden(nullptr);
        QVERIFY(!hidden.visibleBounds()); // no size yet: nothing is visible
        // A fit asked for before the view has a size is done when it gets one.
        hidden.fitPoints({{48.0, 11.0}, {48.5, 12.0}}, 50.0);
        hidden.resize(500, 400);
        hidden.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hidden));
        const auto visible = hidden.visibleBounds();
        QVERIFY(visible);
        QVERIFY(visible->contains({48.0, 11.0}) && visible->contains({48.5, 12.0}));

        auto view = shownView();
        // With false as the last argument the camera is already at its goal when the call returns,
        // so it can be checked without waiting.
        view->fitPoints({kMunich}, 50.0, false);
        QCOMPARE(view->camera().zoom, 19.0);
        QVERIFY(near(view->camera().center, kMunich));
        view->fitPoints({kMunich, kMunich}, 50.0, false);
        QCOMPARE(view->camera().zoom, 19.0);
    }

    void reportsSizeChanges()
    {
        auto view = shownView();
        // Connected after the view was shown, so its first size is not counted, just the resize
        // that follows.
        QSignalSpy sized(view.get(), &MapView::sizeChanged);
        view->resize(420, 310);
        QTRY_COMPARE(sized.size(), 1);
        QCOMPARE(sized.first().at(0).toSize(), QSize(420, 310));
    }

    void drawsLaterLinesOverEarlierOnes()
    {
        auto view = shownView();
        auto *lines = view->addLayer<PolylineLayer>();
        // Taking the ends from pixels gives a level line at y = 150 from x = 50 to x = 350, which
        // makes the pixels checked below easy to work out.
        const GeoPosition west = view->viewport().toPosition({50, 150});
        const GeoPosition east = view->viewport().toPosition({350, 150});
        // Both lines have the same course, so the colour that shows tells which of them was drawn
        // last.
        MapPolyline first{{west, east}, 10.0, QColor(0, 0, 255)};
        MapPolyline second{{west, east}, 10.0, QColor(0, 255, 0)};
        lines->setLines({first, second});
        const QImage image = rendered(*view);
        QCOMPARE(image.pixelColor(200, 150), QColor(0, 255, 0));
        // Half the width is 5 pixels: y = 153 is inside the line, y = 158 below shows the grey
        // background.
        QCOMPARE(image.pixelColor(200, 150 + 3), QColor(0, 255, 0)); // 10 wide
        QCOMPARE(image.pixelColor(200, 150 + 8), QColor(0xE0, 0xE0, 0xE0));
        // The cap has a radius of 5, so the line reaches to x = 45: 47 is covered and 40 is not.
        QCOMPARE(image.pixelColor(47, 150), QColor(0, 255, 0)); // a round cap reaches past the end
        QCOMPARE(image.pixelColor(40, 150), QColor(0xE0, 0xE0, 0xE0));
    }

    void keepsDrawnLineTilesWhileTheZoomRests()
    {
        auto view = shownView();
        auto *lines = view->addLayer<PolylineLayer>();
        QList<GeoPosition> points;
        // x runs from -600 to 1000 in steps of 8 while y jumps between 110 and 190, so the line
        // crosses tile borders at many places and angles.
        for (int i = 0; i <= 200; ++i) // a zigzag across the view and far beyond it on both sides
            points.append(view->viewport().toPosition({-600.0 + 8.0 * i, 150.0 + (i % 2 ? 40.0 : -40.0)}));
        // The colour is translucent, with an alpha of 200 of 255. A pixel painted twice where two
        // tiles meet would come out stronger and be counted below.
        lines->setLines({MapPolyline{points, 10.0, QColor::fromRgba(0xC83574F0)}});

        const QImage direct = rendered(*view); // the first frame at a zoom is drawn directly
        QCOMPARE(lines->tilesRendered(), 0);
        const QImage tiled = rendered(*view); // the same zoom again: drawn into tiles and kept
        const int tiles = lines->tilesRendered();
        QVERIFY(tiles > 0);
        // Both ways draw the same pixels: no seams where tiles meet, no shift.
        int differing = 0;
        for (int y = 0; y < direct.height(); ++y) {
            for (int x = 0; x < direct.width(); ++x) {
                const QColor a = direct.pixelColor(x, y);
                const QColor b = tiled.pixelColor(x, y);
                if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 6)
                    ++differing;
            }
        }
        // Allows a few pixels of the 400 × 300 to differ by more than rounding.
        QVERIFY2(differing < 10, qPrintable(QString::number(differing)));

        rendered(*view);
        QCOMPARE(lines->tilesRendered(), tiles); // nothing drawn anew
        const Camera camera = view->camera();
        // Moves the centre 300 pixels east at the same zoom, so 100 of the 400 columns stay in
        // sight. With tiles of 256 pixels the new strip opens at most two more columns, which is
        // why the limit below is small.
        view->setCamera({view->viewport().toPosition({200.0 + 300.0, 150.0}), camera.zoom});
        rendered(*view);
        QVERIFY(lines->tilesRendered() > tiles); // panning draws only the tiles that came into view
        QVERIFY(lines->tilesRendered() <= tiles + 4);
        // The lines set are the ones already there: setLines counts as a change without comparing
        // the content. Two frames follow because the first may be drawn directly, and the second
        // then needs tiles again.
        lines->setLines(lines->lines()); // new lines: the kept tiles are gone
        rendered(*view);
        rendered(*view);
        QVERIFY(lines->tilesRendered() > tiles + 4);
    }

    void clipsLongLinesToTheView()
    {
        auto view = shownView();
        auto *lines = view->addLayer<PolylineLayer>();
        // 100 000 points from far west to far east of the view, through its middle.
        QList<GeoPosition> points;
        // Dividing by 99999 makes the last point land exactly one degree east. At zoom 14 the two
        // degrees are about 23 300 pixels, so there are some four points for each pixel.
        for (int i = 0; i < 100000; ++i)
            points.append({kMunich.latitude, kMunich.longitude - 1.0 + 2.0 * i / 99999.0});
        lines->setLines({MapPolyline{points, 10.0, Qt::blue}});
        const MapViewport viewport = view->viewport();
        const auto runs = lines->visibleRuns(0, viewport, 7.0);
        QCOMPARE(runs.size(), 1);
        const QRectF allowed = QRectF(QPointF(0, 0), viewport.size()).adjusted(-7.001, -7.001, 7.001, 7.001);
        for (const QPointF &p : runs.first())
            QVERIFY(allowed.contains(p));
        // On the pixel grid the 414 pixels wide stretch keeps at most one point per pixel.
        QVERIFY2(runs.first().size() <= 416, qPrintable(QString::number(runs.first().size())));
        // The ends lie on the margin itself, at x = -7 and x = 407. The crossing segment is cut
        // there, as simply dropping the points outside would end the run at the nearest point
        // instead.
        QVERIFY(std::abs(runs.first().first().x() + 7.0) < 1e-6);
        QVERIFY(std::abs(runs.first().last().x() - (viewport.size().width() + 7.0)) < 1e-6);

        // Zoomed out, the whole line fits: still one point per pixel at most.
        view->setCamera({kMunich, 6.0});
        const auto wide = lines->visibleRuns(0, view->viewport(), 7.0);
        QCOMPARE(wide.size(), 1);
        // At zoom 6 the world is 256 · 64 = 16384 pixels wide, so two degrees take 91 of them;
        // with 2 to spare the limit is 93 points for a line of 100 000.
        QVERIFY(wide.first().size() <= 2 + 2 * 256 * 64 / 360);
        // Out of sight, nothing is drawn.
        view->setCamera({{10.0, 60.0}, 14.0});
        QVERIFY(lines->visibleRuns(0, view->viewport(), 7.0).isEmpty());
    }

    void drawsCirclesInMetres()
    {
        auto view = shownView();
        view->setCamera({kMunich, 14.0});
        auto *circles = view->addLayer<CircleLayer>();
        // No visible outline: a stroke would blur where the filled area ends.
        circles->setCircles({MapCircle{kMunich, 500.0, QColor(255, 0, 0), Qt::transparent, 0.0}});
        const double radius = 500.0 / metresPerPixel(kMunich.latitude, 14.0); // about 75 pixels
        QCOMPARE(CircleLayer::radiusInPixels(circles->circles().first(), view->viewport()), radius);
        const QImage image = rendered(*view);
        // Checked at 90 % and 110 % of the radius, clear of the smoothed edge, where the colour is
        // a mix.
        QCOMPARE(image.pixelColor(200 + int(radius * 0.9), 150), QColor(255, 0, 0));
        QCOMPARE(image.pixelColor(200 + int(radius * 1.1), 150), QColor(0xE0, 0xE0, 0xE0));
        view->setCamera({kMunich, 15.0}); // twice the zoom, twice the pixels
        QCOMPARE(CircleLayer::radiusInPixels(circles->circles().first(), view->viewport()), 2.0 * radius);
    }

    /** Circles and markers are drawn into tiles once the zoom rests: a panning frame from the tiles
     *  shows what a frame drawn directly there shows, and new content replaces the kept tiles. */
    void zoomFramesScaleWhatWasDrawnAtTheRestingZoom_data()
    {
        QTest::addColumn<bool>("circles");
        QTest::newRow("lines") << false;
        QTest::newRow("circles") << true;
    }
    // Compares a frame of a view that has rested at one zoom and then zooms with a frame of a
    // second view that never painted at the resting zoom through rendered. The two cannot be equal
    // pixel by pixel, because the first scales the line width along with the picture, so the test
    // asks whether the narrower drawing lies inside the wider one.
    void zoomFramesScaleWhatWasDrawnAtTheRestingZoom()
    {
        QFETCH(bool, circles);
        auto view = shownView();
        const QColor colour(200, 30, 30);
        // The three channels may differ by less than 60 in sum, which takes in lightly blended
        // edges. The grey background is 412 away and is not mistaken for the shape.
        const auto isDrawn = [&colour](const QColor &pixel) {
            return std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                       std::abs(pixel.blue() - colour.blue()) < 60;
        };
        // Places the shapes by pixels of the target's current camera, so it has to run while that
        // camera is the resting one. The function it returns reads the layer's count of drawn
        // tiles; for circles it is a constant 0 that no check uses.
        const auto fill = [&](MapView &target) -> std::function<int()> {
            if (circles) {
                auto *layer = target.addLayer<CircleLayer>();
                QList<MapCircle> list;
                for (int i = 0; i < 5; ++i)
                    list.append(MapCircle{target.viewport().toPosition({60.0 + 70.0 * i, 150.0}), 120.0, colour,
                                          colour, 1.0});
                layer->setCircles(list);
                return [] { return 0; };
            }
            auto *layer = target.addLayer<PolylineLayer>();
            QList<GeoPosition> points;
            for (int i = 0; i <= 60; ++i)
                points.append(target.viewport().toPosition({-200.0 + 14.0 * i, 150.0 + (i % 2 ? 60.0 : -60.0)}));
            layer->setLines({MapPolyline{points, 8.0, colour}});
            // Holds a plain pointer to the layer, so the function may be called only while the
            // view exists.
            return [layer] { return layer->tilesRendered(); };
        };
        const std::function<int()> tilesRendered = fill(*view);
        (void)rendered(*view);
        (void)rendered(*view); // at rest: the layer's tiles are kept
        const int tiles = tilesRendered();

        const Camera rest = view->camera();
        for (const double step : {0.3, -0.4}) {
            // A frame of a zoom animation from the resting zoom: the shapes are where a freshly drawn map
            // has them (scaled: wider when zooming in, narrower when zooming out), and zooming in draws
            // no tile anew.
            view->setCamera(rest);
            (void)rendered(*view);
            (void)rendered(*view);
            // Just one frame follows at this zoom. A second would count as resting and would be
            // drawn anew instead of scaled.
            view->setCamera({rest.center, rest.zoom + step});
            const QImage scaled = rendered(*view);
            // Zooming out brings places into sight that the kept tiles may not cover, so the count
            // is fixed only when zooming in.
            if (step > 0 && !circles)
                QCOMPARE(tilesRendered(), tiles);
            auto fresh = shownView();
            // The order matters: the shapes are placed at the resting camera, as in the first
            // view, and the zoom comes afterwards. Filled after the zoom, they would lie at other
            // geographic positions.
            fresh->setCamera(rest);
            fill(*fresh);
            fresh->setCamera({rest.center, rest.zoom + step});
            const QImage direct = rendered(*fresh);
            // The narrower drawing lies within the wider one.
            const QImage &narrow = step > 0 ? direct : scaled;
            const QImage &wide = step > 0 ? scaled : direct;
            int drawn = 0;
            int within = 0;
            for (int y = 0; y < narrow.height(); ++y) {
                for (int x = 0; x < narrow.width(); ++x) {
                    if (!isDrawn(narrow.pixelColor(x, y)))
                        continue;
                    ++drawn;
                    within += isDrawn(wide.pixelColor(x, y)) ? 1 : 0;
                }
            }
            // Without a fair number of coloured pixels the share below would prove nothing: an
            // empty picture would lie within any other.
            QVERIFY(drawn > 500);
            QVERIFY2(within > drawn * 9 / 10, qPrintable(u"%1 of %2"_s.arg(within).arg(drawn)));
        }

        if (circles)
            return;
        // Once the zoom rests, the view draws itself once more, properly: the tiles of the new zoom.
        view->setCamera({rest.center, rest.zoom + 0.5});
        view->update();
        // Read before the event loop runs again, so the tiles that the scheduled repaint leads to
        // are counted as new.
        const int before = tilesRendered();
        QTRY_VERIFY(tilesRendered() > before);
    }

    void keepsCirclesAndMarkersInTilesWhileTheZoomRests_data()
    {
        QTest::addColumn<bool>("circles");
        QTest::newRow("circles") << true;
        QTest::newRow("markers") << false;
    }
    void keepsCirclesAndMarkersInTilesWhileTheZoomRests()
    {
        QFETCH(bool, circles);
        const auto fill = [circles](MapView &view, QColor colour) {
            // The first call adds the layer. A later call on the same view finds it and replaces
            // its content, which is how the end of the test changes the colour.
            if (view.layers().empty()) {
                if (circles)
                    view.addLayer<CircleLayer>();
                else
                    view.addLayer<MarkerLayer>();
            }
            // Shapes across the view and over the edges of the 256-pixel tiles, overlapping.
            QList<MapCircle> circleList;
            QList<MapMarker> markerList;
            for (int i = 0; i < 24; ++i) {
                // The 24 shapes run diagonally from (0, 11) to (391, 298.5), from the upper left
                // corner to the lower right one.
                const GeoPosition at = view.viewport().toPosition({17.0 * i, 11.0 + 12.5 * i});
                // Fill and outline may both be translucent, so a part painted twice at a tile
                // border would show.
                circleList.append(MapCircle{at, 150.0 + 10.0 * i, colour, QColor(0, 0, 255, 180), 2.0});
                MapMarker marker;
                marker.position = at;
                marker.size = {30, 30};
                QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setBrush(colour);
                painter.drawEllipse(QRectF(1, 1, 10, 10));
                // Ends the painting before the image is handed to the marker, so that the finished
                // picture is shared and no painter is still active on it.
                painter.end();
                marker.content = image;
                markerList.append(marker);
            }
            // The casts hold because the first call added a layer of just this kind as the view's
            // first one.
            if (circles)
                static_cast<CircleLayer *>(view.layers().front())->setCircles(circleList);
            else
                static_cast<MarkerLayer *>(view.layers().front())->setMarkers(markerList);
        };
        const auto differing = [](const QImage &a, const QImage &b) {
            int count = 0;
            for (int y = 0; y < a.height(); ++y) {
                for (int x = 0; x < a.width(); ++x) {
                    const QColor p = a.pixelColor(x, y);
                    const QColor q = b.pixelColor(x, y);
                    count += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                                         std::abs(p.blue() - q.blue()) > 6
                                 ? 1
                                 : 0;
                }
            }
            return count;
        };

        auto view = shownView();
        fill(*view, QColor(255, 0, 0, 100));
        const QImage direct = rendered(*view); // the first frame at a zoom is drawn directly
        const QImage tiled = rendered(*view);  // then from tiles
        QCOMPARE(differing(direct, tiled), 0);

        // Panned by a part of a pixel and more: the same as a map that is drawn directly there.
        const Camera camera = view->camera();
        // The fractions of a pixel matter: tiles moved by 37.4 and 11.7 pixels have to show the
        // shapes on the same pixels as a direct drawing does.
        const GeoPosition moved = view->viewport().toPosition({200.0 + 37.4, 150.0 + 11.7});
        view->setCamera({moved, camera.zoom});
        const QImage panned = rendered(*view);
        auto other = shownView();
        other->setCamera(camera);
        // Filled at the old camera and moved afterwards, so the shapes get the same geographic
        // positions as in the first view. Its first frame is then drawn directly at the moved
        // place.
        fill(*other, QColor(255, 0, 0, 100));
        other->setCamera({moved, camera.zoom});
        QVERIFY2(differing(rendered(*other), panned) < 10, qPrintable(QString::number(differing(rendered(*other), panned))));

        // New content: the kept tiles go.
        view->setCamera(camera);
        // The camera is back at the start, so the shapes land at the same places and differ in
        // colour alone.
        fill(*view, QColor(0, 160, 0));
        (void)rendered(*view);
        const QImage changed = rendered(*view);
        QCOMPARE(differing(changed, tiled) > 100, true);
        // A further frame from the new tiles has to repeat the last one exactly.
        QCOMPARE(differing(changed, rendered(*view)), 0);
    }

    void placesMarkersByTheirAnchor_data()
    {
        QTest::addColumn<QPointF>("anchor");
        QTest::addColumn<QRect>("box");
        // The position is at pixel (200, 150). Centred, the 40 × 40 box starts 20 to the left and
        // 20 above; in the next rows it ends at y = 150 above the position or starts there below
        // it.
        QTest::newRow("centre") << MarkerAnchor::center << QRect(180, 130, 40, 40);
        QTest::newRow("above-the-position") << MarkerAnchor::above << QRect(180, 110, 40, 40);
        QTest::newRow("below-the-position") << MarkerAnchor::below << QRect(180, 150, 40, 40);
    }
    void placesMarkersByTheirAnchor()
    {
        QFETCH(QPointF, anchor);
        QFETCH(QRect, box);
        auto view = shownView();
        auto *markers = view->addLayer<MarkerLayer>();
        MapMarker marker;
        marker.position = kMunich;
        marker.size = {40, 40};
        marker.anchor = anchor;
        marker.content = solid(Qt::red);
        markers->setMarkers({marker});
        QCOMPARE(markers->boxOf(0, view->viewport()), QRectF(box));
        const QImage image = rendered(*view);
        QCOMPARE(image.pixelColor(box.center()), QColor(Qt::red));
        // Two pixels left of the box the background has to show, so the image must not be drawn
        // larger than the box.
        QCOMPARE(image.pixelColor(box.left() - 2, box.center().y()), QColor(0xE0, 0xE0, 0xE0));
    }

    void keepsDrawingAnAssetMarkerWhileOtherAssetsAreRendered()
    {
        // An asset image from a file: a red square of 20 × 20 pixels.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"red-marker.png"_s);
        QImage red(20, 20, QImage::Format_ARGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(path));

        auto view = shownView();
        auto *markers = view->addLayer<MarkerLayer>();
        MapMarker marker;
        marker.position = kMunich;
        marker.size = {40, 40};
        marker.content = MarkerImage{path, 1.0};
        markers->setMarkers({marker});
        // The centre of the box is far from its edges, so smoothing when the 20 × 20 file is drawn
        // at 40 × 40 cannot change the colour there.
        const QPoint centre = markers->boxOf(0, view->viewport()).center().toPoint();
        QCOMPARE(rendered(*view).pixelColor(centre), QColor(Qt::red));

        // Many other markers' sizes are rendered (station markers of every kind and size, at several
        // screen ratios): the marker already on the map still draws its image.
        for (int side = 1; side <= 400; ++side)
            (void)markerAssetImage(MarkerImage{path, 1.0}, QSizeF(side, side + 1), 1.0);
        // An image store of limited size may have dropped this marker's entry after 400 other
        // sizes; the marker has to draw correctly either way.
        QCOMPARE(rendered(*view).pixelColor(centre), QColor(Qt::red));
    }

    void movesAnimatedMarkers()
    {
        auto view = shownView();
        auto *markers = view->addLayer<MarkerLayer>();
        MapMarker marker;
        marker.id = u"shared"_s;
        marker.position = kMunich;
        marker.content = solid(Qt::red);
        // The motion lasts 150 ms of real time here, as no stepped driver is installed; the test
        // waits for its end.
        marker.motion = MarkerMotion{std::chrono::milliseconds(150), cubicCurve(0.25, 0.1, 0.25, 1.0)};
        markers->setMarkers({marker});
        QVERIFY(!markers->isMoving()); // a new marker appears where it is

        const GeoPosition target{48.14, 11.58};
        marker.position = target;
        markers->setMarkers({marker});
        QVERIFY(markers->isMoving());
        // setMarkers only starts the motion: right after the call the marker is still shown at its
        // old place, although its position is already the new one.
        QCOMPARE(markers->shownPosition(0), kMunich);
        QTRY_VERIFY(!markers->isMoving());
        // The motion has to end on the exact position and not on the last interpolated one.
        QCOMPARE(markers->shownPosition(0), target);

        // A marker without a motion jumps.
        marker.motion.reset();
        marker.position = kMunich;
        markers->setMarkers({marker});
        QVERIFY(!markers->isMoving());
        QCOMPARE(markers->shownPosition(0), kMunich);
    }

    void drawsTheAttribution()
    {
        auto view = shownView();
        QCOMPARE(view->attribution(), u"© OpenStreetMap contributors"_s);
        const QImage image = rendered(*view);
        // The attribution's box lightens the lower right corner.
        QVERIFY(image.pixelColor(395, 295).lightness() > QColor(0xE0, 0xE0, 0xE0).lightness());
        // The lower left corner keeps the plain background, so the lightening comes from a box on
        // the right and not from a strip along the whole edge.
        QCOMPARE(image.pixelColor(5, 295), QColor(0xE0, 0xE0, 0xE0));
    }
};

// Widgets need a QApplication, which this macro creates; the guiless variant has none.
QTEST_MAIN(MapViewTest)
#include "map_view_test.moc"
