// The elevation chart under the map when three long alternatives come in: the chart of three
// 1,000 km routes with about 100,000 profile samples each, against the same chart given one sample
// per pixel column. Each iteration hands the chart new routes and paints it once. The chart's own
// 150 ms animation is switched off, so that one paint shows the new lines.

#include "screens/route/elevation_profile_chart.h"

#include "ratio_reporter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>

namespace velumo {
namespace {

constexpr int kWidth = 1000;              // pixel columns of the chart
constexpr qsizetype kSamples = 100'000;   // one per 10 m of a 1,000 km route
constexpr quint32 kColors[] = {0xC83574F0, 0xC835F05A, 0xC8BF113B};

QList<std::shared_ptr<RouteData>> alternatives(qsizetype samples, double phase)
{
    QList<std::shared_ptr<RouteData>> routes;
    for (int r = 0; r < 3; ++r) {
        auto route = std::make_shared<RouteData>();
        route->routeLineColor = Color{kColors[r]};
        route->elevationProfileDistances.reserve(samples);
        route->elevationProfileHeights.reserve(samples);
        const double step = 1'000'000.0 / double(samples);
        for (qsizetype j = 0; j < samples; ++j) {
            const double x = double(j) * step;
            route->elevationProfileDistances.append(x);
            route->elevationProfileHeights.append(500.0 + 300.0 * std::sin(x / 40'000.0 + phase + r) +
                                                  20.0 * std::sin(x / 900.0));
        }
        routes.append(route);
    }
    return routes;
}

void updateChart(benchmark::State &state, qsizetype samples)
{
    // Two sets of routes, so that every iteration really changes the data.
    const QList<std::shared_ptr<RouteData>> sets[2] = {alternatives(samples, 0.0), alternatives(samples, 1.0)};
    ElevationProfileChart chart;
    chart.setAnimated(false);
    chart.resize(kWidth, 80);
    QImage canvas(chart.size(), QImage::Format_ARGB32_Premultiplied);
    int turn = 0;
    for (auto _ : state) {
        chart.setRoutes(sets[turn]);
        turn = 1 - turn;
        QPainter painter(&canvas);
        chart.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

void onePointPerColumn(benchmark::State &state)
{
    updateChart(state, kWidth);
}

void threeLongAlternatives(benchmark::State &state)
{
    updateChart(state, kSamples);
}

BENCHMARK(onePointPerColumn)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(threeLongAlternatives)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
} // namespace velumo

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    velumo::bench::RatioReporter reporter(
        "onePointPerColumn", "threeLongAlternatives", 3.0, [](double columnMs, double longMs) {
            return "elevation chart " + std::to_string(velumo::kWidth) + " px wide: 3 x " +
                   std::to_string(velumo::kSamples) + " samples " + velumo::bench::oneDecimal(longMs) +
                   " ms per update (goal < 50 ms" + (longMs < 50.0 ? "" : ", ** missed **") + "); 3 x " +
                   std::to_string(velumo::kWidth) + " samples " + velumo::bench::oneDecimal(columnMs) + " ms";
        });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
