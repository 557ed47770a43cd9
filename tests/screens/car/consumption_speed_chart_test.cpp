// The consumption chart as the application makes it: the drawing comes from the charts module, the
// thinning, the ranges and the tooltip from the screen's side.
#include "screens/car/consumption_speed_chart.h"

#include "modules/charts/chart_views.h"
#include "screens/shared/chart_module.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QLabel>
#include <QTest>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QSplineSeries>
#include <QtCharts/QValueAxis>

#include <cmath>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

// Samples 0.0004 v² + 0.02 v + 11 at every tenth speed from 0 to 300, which gives 31 points. Index
// 10 is therefore speed 100 with 4 + 2 + 11 = 17, and the last point is (300, 53).
QList<QPointF> curvePoints()
{
    QList<QPointF> points;
    for (int speed = 0; speed <= 300; speed += 10)
        points.append(QPointF(speed, 0.0004 * speed * speed + 0.02 * speed + 11.0));
    return points;
}

/** Many measurements spread over the usual speeds. */
QList<QPointF> manyMeasurements()
{
    QList<QPointF> points;
    // The remainders spread the points without a random generator, so every run gets the same
    // ones: speeds from 20 to below 150, consumptions from 10 to below 40. For i = 18 the product
    // 131.58 leaves 1.58, hence speed 21.58.
    for (int i = 0; i < 20000; ++i)
        points.append(QPointF(20.0 + std::fmod(i * 7.31, 130.0), 10.0 + std::fmod(i * 3.17, 30.0)));
    return points;
}

// Searches the chart's descendants for the view the module made; null when there is none, as in
// staysEmptyWithoutTheModule.
QChart *drawnChart(const ConsumptionSpeedChart &chart)
{
    auto *view = chart.findChild<QChartView *>();
    return view != nullptr ? view->chart() : nullptr;
}

// Returns the lowest drawn series of exactly this type, or null. The chart must have its view,
// since the result of drawnChart is used unchecked.
template<typename Series>
Series *drawnSeries(const ConsumptionSpeedChart &chart)
{
    for (QAbstractSeries *series : drawnChart(chart)->series()) {
        // A spline is a line series too: take the exact type.
        if (series->metaObject() == &Series::staticMetaObject)
            return static_cast<Series *>(series);
    }
    return nullptr;
}

} // namespace

class ConsumptionSpeedChartTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void drawsTheGivenSeries()
    {
        ConsumptionSpeedChart chart;
        chart.setAnimated(false);
        chart.resize(390, 450);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        const QList<QPointF> curve = curvePoints();
        const QList<QPointF> fitted{{20.0, 12.0}, {150.0, 30.0}};
        const QList<QPointF> measured{{50.0, 14.0}, {100.0, 19.5}, {130.0, 26.0}};
        // The measurements are the second argument and the fitted curve the third, unlike the
        // order of the lists above.
        chart.setData(curve, measured, fitted);

        QVERIFY(chart.view() != nullptr);
        QVERIFY(drawnChart(chart) != nullptr);
        // From the bottom up: the area, the measurements, the fitted curve, the constants' curve.
        const QList<QAbstractSeries *> series = drawnChart(chart)->series();
        QCOMPARE(series.size(), 4);
        QCOMPARE(series[0]->type(), QAbstractSeries::SeriesTypeArea);
        QCOMPARE(series[1]->type(), QAbstractSeries::SeriesTypeScatter);
        QCOMPARE(series[2]->type(), QAbstractSeries::SeriesTypeLine);
        QCOMPARE(series[3]->type(), QAbstractSeries::SeriesTypeSpline);
        QCOMPARE(drawnSeries<QSplineSeries>(chart)->points(), curve);
        QCOMPARE(drawnSeries<QAreaSeries>(chart)->upperSeries()->points(), curve);
        QCOMPARE(drawnSeries<QLineSeries>(chart)->points(), fitted);
        QCOMPARE(drawnSeries<QLineSeries>(chart)->pen().style(), Qt::DashLine);
        QCOMPARE(drawnSeries<QScatterSeries>(chart)->points(), measured);
        QCOMPARE(chart.drawnMeasurementCount(), 3);

        // The speeds of the curve across; the consumptions up from 0, widened to round numbers.
        const auto *speed = qobject_cast<QValueAxis *>(drawnChart(chart)->axes(Qt::Horizontal).value(0));
        const auto *consumption = qobject_cast<QValueAxis *>(drawnChart(chart)->axes(Qt::Vertical).value(0));
        QVERIFY(speed && consumption);
        QCOMPARE(speed->min(), 0.0);
        QCOMPARE(speed->max(), 300.0);
        QCOMPARE(consumption->min(), 0.0);
        // The curve ends at 53, so the rounded upper end of the axis may lie above that but not
        // below.
        QVERIFY(consumption->max() >= curve.last().y());
        QCOMPARE(chart.range(), QRectF(QPointF(0.0, 0.0), QPointF(300.0, consumption->max())));

        // The tooltip of a point sits above where the point is drawn.
        chart.showTooltip(curve[10]);
        QVERIFY(chart.tooltip()->isVisible());
        QCOMPARE(chart.tooltip()->text(), consumptionTooltipText(curve[10]));
        const QPointF at = chart.view()->positionOf(curve[10]);
        QVERIFY(at.x() > 0 && at.x() < chart.width() && at.y() > 0 && at.y() < chart.height());
        // Widget coordinates grow downwards, so a smaller y means that the tooltip is above the
        // point.
        QVERIFY(chart.tooltip()->geometry().bottom() < at.y());
        // The centre of a QRect is a whole pixel while the drawn position may be a fraction, hence
        // the tolerance of one pixel.
        QVERIFY(std::abs(chart.tooltip()->geometry().center().x() - at.x()) <= 1.0);
        // New data hides the tooltip, which belonged to a point of the previous data.
        chart.setData(curve, {}, {});
        QVERIFY(!chart.tooltip()->isVisible());
    }

    void thinsAgainWhenThePlotAreaChanges()
    {
        ConsumptionSpeedChart chart;
        chart.setAnimated(false);
        chart.resize(200, 200);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        const QList<QPointF> measured = manyMeasurements();
        chart.setData(curvePoints(), measured, {});
        const qsizetype small = chart.drawnMeasurementCount();
        QVERIFY(small > 100);
        // Fewer than 5000 of the 20000 measurements may remain on this small area.
        QVERIFY(small < measured.size() / 4);
        QCOMPARE(drawnSeries<QScatterSeries>(chart)->count(), small);

        // A larger plot area tells more points apart: the module reports the change, the chart thins anew.
        chart.resize(800, 800);
        // The new layout is handled through the event loop, so the count is polled instead of read
        // once.
        QTRY_VERIFY(chart.drawnMeasurementCount() > 2 * small);
    }

    void staysEmptyWithoutTheModule()
    {
        // Has to exist before the chart, because the missing module is reported while the chart is
        // constructed.
        Test::LogCapture log;
        setChartModuleName(u"absent"_s);
        ConsumptionSpeedChart chart;
        // The module name is global. Putting it back at once keeps later charts working, and the
        // chart above stays without a view all the same.
        setChartModuleName(u"charts"_s);
        QVERIFY(chart.view() == nullptr);
        QCOMPARE(log.errorsStartingWith(u"The charts cannot be drawn: The module absent is missing"_s), 1);
        chart.resize(390, 450);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        chart.setData(curvePoints(), manyMeasurements(), curvePoints());
        QCOMPARE(chart.drawnMeasurementCount(), 0);
        chart.showTooltip(curvePoints()[3]);
        chart.setAnimated(false);
        // Forces a painting, so the drawing without a view is exercised along with the setters.
        chart.grab();
        QVERIFY(chart.findChild<QChartView *>() == nullptr);
    }
};

} // namespace velumo

QTEST_MAIN(velumo::ConsumptionSpeedChartTest)
#include "consumption_speed_chart_test.moc"
