// The consumption chart of the consumption screen at its usual size: giving it its data and drawing
// one frame, with 20 000 measurements against the same chart empty (the constants' curve alone).
// Prints both times, their ratio and whether the chart with the measurements stays under 100 ms.
// QtCharts (in the charts module) draws through the raster engine here (no OpenGL); the series
// animations are off, as a frame is what is measured.

#include "ratio_reporter.h"

#include "screens/car/consumption_speed_chart.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace velumo;

namespace {

constexpr QSize kChartSize(390, 450);
constexpr int kMeasurements = 20000;

double parabola(double v)
{
    return 0.00042 * v * v + 0.018 * v + 10.8;
}

QList<QPointF> constantsCurve()
{
    QList<QPointF> points;
    for (int speed = 0; speed <= 300; speed += 10)
        points.append(QPointF(speed, parabola(speed)));
    return points;
}

/** Drives in town, on country roads and on the motorway, with a few per cent of noise: what a year
 *  of recorded measurements looks like. */
QList<QPointF> measurements(int count)
{
    QList<QPointF> points;
    points.reserve(count);
    const auto fraction = [](double x) { return x - std::floor(x); };
    for (int i = 0; i < count; ++i) {
        const double band = fraction(std::sin(i * 12.9898) * 43758.5453);
        const double pick = fraction(std::sin(i * 78.233) * 43758.5453);
        const double noise = fraction(std::sin(i * 39.346) * 43758.5453);
        const double speed = band < 0.3 ? 25 + 30 * pick : band < 0.75 ? 60 + 40 * pick : 105 + 45 * pick;
        points.append(QPointF(speed, parabola(speed) * (0.85 + 0.3 * noise)));
    }
    return points;
}

std::unique_ptr<ConsumptionSpeedChart> g_chart; // released before the application object goes

ConsumptionSpeedChart &chart()
{
    if (!g_chart) {
        g_chart = std::make_unique<ConsumptionSpeedChart>();
        g_chart->setAnimated(false);
        g_chart->resize(kChartSize);
        g_chart->show();
        QCoreApplication::processEvents();
    }
    return *g_chart;
}

void drawChart(benchmark::State &state, const QList<QPointF> &points)
{
    ConsumptionSpeedChart &view = chart();
    const QList<QPointF> curve = constantsCurve();
    QImage frame(kChartSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.setData(curve, points, points.isEmpty() ? QList<QPointF>() : curve);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        view.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["drawn"] = double(view.drawnMeasurementCount());
}

void BM_ChartEmpty(benchmark::State &state)
{
    drawChart(state, {});
}

void BM_ChartWithMeasurements(benchmark::State &state)
{
    static const QList<QPointF> points = measurements(kMeasurements);
    drawChart(state, points);
}

BENCHMARK(BM_ChartEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartWithMeasurements)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool met = true;
    const auto empty = reporter.msPerIteration.find("BM_ChartEmpty");
    const auto full = reporter.msPerIteration.find("BM_ChartWithMeasurements");
    if (empty != reporter.msPerIteration.end() && full != reporter.msPerIteration.end()) {
        met = full->second < 100.0;
        std::printf("consumption chart: empty %7.3f ms, with %d measurements %7.3f ms, ratio %.2f "
                    "(goal: with the measurements under 100 ms): %s\n",
                    empty->second, kMeasurements, full->second, full->second / empty->second, met ? "met" : "MISSED");
    }
    benchmark::Shutdown();
    g_chart.reset();
    return met ? 0 : 1;
}
