/*
 * Checks how routes turn into elevation lines and how a widget draws them with QtCharts.
 * elevationSeries is tested on its own for units, rounding, colours and thinning; then a chart
 * widget is built from routes, given new ones, and inspected through the QChart found among its
 * children. The drawing module is picked by a name set outside the widget, which one test changes
 * and puts back. The last test reaches the widget through the map page hooks, which have to be
 * installed before they are called.
 */
#include "screens/route/elevation_profile_chart.h"

#include "navigation/map_page_hooks.h"
#include "screens/route/route_screen_hooks.h"
#include "screens/shared/chart_module.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QTest>
#include <QValueAxis>

#include <cmath>

using namespace Qt::StringLiterals;

// QTest keeps the values of a data column by meta type, and the "expected" column holds this list
// type.
Q_DECLARE_METATYPE(QList<QPointF>)

namespace velumo {

namespace {

// Distances are metres from the start and heights are metres; the two lists may differ in length,
// which some tests rely on. The colour is read as 0xAARRGGBB, so the default has an alpha of 0xC8.
std::shared_ptr<RouteData> profile(QList<double> distances, QList<double> heights, quint32 color = 0xC83574F0)
{
    auto route = std::make_shared<RouteData>();
    route->elevationProfileDistances = std::move(distances);
    route->elevationProfileHeights = std::move(heights);
    route->routeLineColor = Color{color};
    return route;
}

/** A long profile: `count` samples 10 m apart with a single peak at `peakAt`. */
std::shared_ptr<RouteData> longProfile(qsizetype count, qsizetype peakAt)
{
    QList<double> distances;
    QList<double> heights;
    distances.reserve(count);
    heights.reserve(count);
    for (qsizetype j = 0; j < count; ++j) {
        distances.append(double(j) * 10.0);
        // The sine keeps ordinary heights between 350 and 450, so the single sample of 3000 can be
        // told from its neighbours after thinning.
        heights.append(j == peakAt ? 3000.0 : 400.0 + 50.0 * std::sin(double(j) / 500.0));
    }
    return profile(distances, heights);
}

/** The QtCharts chart that the charts module put into `chart`. */
QChart *drawnChart(const ElevationProfileChart &chart)
{
    auto *view = chart.findChild<QChartView *>();
    return view != nullptr ? view->chart() : nullptr;
}

// Needs a chart that has been drawn, since drawnChart's result is used unchecked. Where there is
// no axis in that direction, value(0) gives null and so does the cast.
QValueAxis *drawnAxis(const ElevationProfileChart &chart, Qt::Orientation orientation)
{
    return qobject_cast<QValueAxis *>(drawnChart(chart)->axes(orientation).value(0));
}

} // namespace

class ElevationProfileChartTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void pointsOfOneLine_data()
    {
        QTest::addColumn<QList<double>>("distances");
        QTest::addColumn<QList<double>>("heights");
        QTest::addColumn<QList<QPointF>>("expected");
        QTest::newRow("km-and-whole-metres") << QList<double>{1534.0} << QList<double>{212.5}
                                             << QList<QPointF>{{1.534, 213.0}};
        QTest::newRow("rounds-down-below-half") << QList<double>{0.0} << QList<double>{212.4}
                                                << QList<QPointF>{{0.0, 212.0}};
        // Tells rounding away from zero, as std::round does, from adding a half and rounding down:
        // -0.5 has to become -1, where the second way would give 0.
        QTest::newRow("negative-half-away-from-zero") << QList<double>{2000.0} << QList<double>{-0.5}
                                                      << QList<QPointF>{{2.0, -1.0}};
        // Samples are paired by index and the longer list is cut, so three distances with two
        // heights give two points.
        QTest::newRow("fewer-heights") << QList<double>{0.0, 1000.0, 2000.0} << QList<double>{100.0, 110.0}
                                       << QList<QPointF>{{0.0, 100.0}, {1.0, 110.0}};
        QTest::newRow("fewer-distances") << QList<double>{0.0} << QList<double>{100.0, 110.0}
                                         << QList<QPointF>{{0.0, 100.0}};
    }
    void pointsOfOneLine()
    {
        QFETCH(QList<double>, distances);
        QFETCH(QList<double>, heights);
        QFETCH(QList<QPointF>, expected);
        const QList<ElevationLine> lines = elevationSeries({profile(distances, heights)});
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].points, expected);
    }

    void oneLinePerRouteWithData()
    {
        const QList<ElevationLine> lines = elevationSeries(
            {profile({0.0, 1000.0}, {10.0, 20.0}, 0xC83574F0), profile({}, {}, 0xC835F05A),
             profile({0.0, 500.0}, {30.0, 40.0}, 0xC8BF113B)});
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].color, QColor::fromRgba(0xC83574F0));
        QCOMPARE(lines[1].color, QColor::fromRgba(0xC8BF113B));
        // Neither route has a complete pair: one has no samples, the other a distance without a
        // height. Both are left out instead of giving empty lines.
        QVERIFY(elevationSeries({profile({}, {}), profile({1.0}, {})}).isEmpty());
    }

    void thinsToTheWidthKeepingPeaks()
    {
        const QList<ElevationLine> lines = elevationSeries({longProfile(100'000, 54'321)}, 300);
        QCOMPARE(lines.size(), 1);
        const QList<QPointF> &points = lines[0].points;
        // For a width of 300 the 100,000 samples may shrink to 600 points, two for each unit of
        // width, but not below 300, so the line stays detailed enough.
        QVERIFY2(points.size() <= 600, qPrintable(QString::number(points.size())));
        QVERIFY(points.size() >= 300);
        bool peakKept = false;
        for (qsizetype i = 0; i < points.size(); ++i) {
            peakKept = peakKept || points[i].y() == 3000.0;
            if (i > 0)
                QVERIFY(points[i].x() > points[i - 1].x()); // still in route order
        }
        QVERIFY(peakKept);
        QCOMPARE(points.first().x(), 0.0);
        // Short lines are not touched.
        QCOMPARE(elevationSeries({longProfile(500, 3)}, 300)[0].points.size(), 500);
    }

    void chartUpdatesItsOwnSeries()
    {
        ElevationProfileChart chart({profile({0.0, 1000.0, 2000.0}, {100.0, 150.0, 120.0}),
                                     profile({0.0, 3000.0}, {90.0, 200.0}, 0xC835F05A)});
        chart.resize(400, 80);
        QCOMPARE(chart.height(), 80);
        // The drawing comes from the charts module, as in the application.
        QVERIFY(chart.view() != nullptr);
        QChart *drawn = drawnChart(chart);
        QVERIFY(drawn != nullptr);
        QCOMPARE(drawn->series().size(), 2);
        QVERIFY(!drawn->legend()->isVisible());
        QValueAxis *axisX = drawnAxis(chart, Qt::Horizontal);
        QValueAxis *axisY = drawnAxis(chart, Qt::Vertical);
        QVERIFY(axisX && axisY);
        QVERIFY(!axisX->isVisible());
        QVERIFY(!axisY->isVisible());
        // The axes span both lines together. The second route sets the limits here: its 3000 m
        // become 3.0 km, and its heights of 90 and 200 enclose the first route's 100 to 150.
        QCOMPARE(axisX->min(), 0.0);
        QCOMPARE(axisX->max(), 3.0);
        QCOMPARE(axisY->min(), 90.0);
        QCOMPARE(axisY->max(), 200.0);
        auto *firstArea = qobject_cast<QAreaSeries *>(drawn->series().first());
        QVERIFY(firstArea);
        QCOMPARE(firstArea->pen().color(), QColor::fromRgba(0xC83574F0));
        // The fill has a colour of its own with alpha 0xB4; only the outline takes the route's
        // colour.
        QCOMPARE(firstArea->brush().color(), QColor::fromRgba(0xB43F4A72));
        QCOMPARE(firstArea->upperSeries()->points(), (QList<QPointF>{{0.0, 100.0}, {1.0, 150.0}, {2.0, 120.0}}));

        chart.setRoutes({profile({0.0, 500.0}, {300.0, 310.0})});
        // The chart object fetched earlier is still in use after setRoutes; going from two routes
        // to one drops the surplus series.
        QCOMPARE(drawn->series().size(), 1);
        QCOMPARE(drawn->series().first(), firstArea); // the same series, animated to the new line
        QCOMPARE(firstArea->upperSeries()->points(), (QList<QPointF>{{0.0, 300.0}, {0.5, 310.0}}));

        // With no points there is no minimum or maximum to take, so the axes must still end up
        // with finite limits and a vertical span above zero.
        chart.setRoutes({profile({}, {})});
        QVERIFY(drawn->series().isEmpty());
        QVERIFY(std::isfinite(axisX->min()) && std::isfinite(axisX->max()));
        QVERIFY(axisY->max() > axisY->min());
    }

    void drawsNothingWithoutTheModule()
    {
        Test::LogCapture log;
        // The name is changed only while the chart is being built, and no check stands between the
        // two calls, so a failure cannot leave "absent" set for the tests that follow.
        setChartModuleName(u"absent"_s);
        ElevationProfileChart chart({profile({0.0, 1000.0}, {10.0, 20.0})});
        setChartModuleName(u"charts"_s);
        chart.resize(400, 80);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QVERIFY(chart.view() == nullptr);
        QVERIFY(chart.findChild<QChartView *>() == nullptr);
        QCOMPARE(log.errorsStartingWith(u"The charts cannot be drawn: The module absent is missing"_s), 1);
        // It still follows its routes, so the map page can go on using it.
        chart.setRoutes({profile({0.0, 3000.0}, {90.0, 200.0})});
        QCOMPARE(chart.lines().size(), 1);
        // The rectangle runs from the smallest to the largest values, in kilometres across and
        // metres upwards: 3000 m and heights of 90 to 200 give (0, 90) to (3, 200).
        QCOMPARE(chart.range(), QRectF(QPointF(0.0, 90.0), QPointF(3.0, 200.0)));
        chart.setAnimated(false);
        // Rendering into a pixmap runs the paint code once more, now with routes but without a
        // chart view.
        chart.grab();
    }

    void mapPageHookKeepsTheChart()
    {
        installRouteScreenHooks();
        const RouteList first{profile({0.0, 1000.0}, {10.0, 20.0})};
        // Passing null asks for a new chart. It has no parent widget, so the test owns it.
        std::unique_ptr<QWidget> chart(mapPageHooks().elevationProfileChart(nullptr, first));
        QVERIFY(qobject_cast<ElevationProfileChart *>(chart.get()));
        const RouteList second{profile({0.0, 2000.0}, {30.0, 50.0})};
        // Handing the existing widget back must update it in place and return the same pointer; a
        // new widget would leave the caller holding the old one.
        QCOMPARE(mapPageHooks().elevationProfileChart(chart.get(), second), chart.get());
        QCOMPARE(static_cast<ElevationProfileChart *>(chart.get())->routes(), second);
    }
};

} // namespace velumo

QTEST_MAIN(velumo::ElevationProfileChartTest)
#include "elevation_profile_chart_test.moc"
