// The routes tab with 200 stored routes of 300 points each: building the tab and showing its first
// screen (the app bar, the search card and the tiles in view with their points, painted once), side
// by side with the plainest list Qt has, a QListView over a string model of the same 200 names, built
// and painted at the same size. Goal: the tab takes at most twice as long as the plain list.

#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "screens/route/personal_routes_screen.h"
#include "ui/icons.h"
#include "ui/ui_scale.h"

#include <QApplication>
#include <QListView>
#include <QPixmap>
#include <QStringListModel>

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

constexpr int kRoutes = 200;
constexpr int kPoints = 300;
const QSize kWindow(410, 900);

void fillRoutes()
{
    QList<std::shared_ptr<RouteData>> routes;
    routes.reserve(kRoutes);
    for (int i = 0; i < kRoutes; ++i) {
        auto route = std::make_shared<RouteData>();
        route->modelState = ModelState::filled;
        route->routeName = u"Route %1"_s.arg((i * 7919) % kRoutes, 3, 10, QChar(u'0'));
        route->routeDescription = u"A route of the benchmark, number %1"_s.arg(i);
        route->routeCardColor = Color{0xFF2B5462};
        route->lastDriven = QDateTime(QDate(2026, 12, 1), QTime(8, i % 60));
        QList<RoutePoint> points;
        points.reserve(kPoints);
        for (int p = 0; p < kPoints; ++p) {
            RoutePoint point;
            point.modelState = ModelState::filled;
            point.routePointType = p == 0 ? RoutePointType::start
                                   : p == kPoints - 1 ? RoutePointType::destination
                                                      : RoutePointType::stopover;
            point.routePointName = u"Stop %1 of route %2"_s.arg(p).arg(i);
            point.routePointFormattedAddress = u"Musterstraße %1, 70173 Stuttgart"_s.arg(p);
            point.routePointCoordinates = {48.0 + p * 0.001, 9.0 + i * 0.001};
            points.append(point);
        }
        route->routePoints = std::move(points);
        routes.append(route);
    }
    globalLists().personalRouteList = std::move(routes);
}

QStringList routeNames()
{
    QStringList names;
    for (const auto &route : globalLists().personalRouteList)
        names.append(route->routeName);
    return names;
}

/** Shows the widget at the window size and paints it once, as the first frame does. */
void showFirstScreen(QWidget &widget)
{
    widget.resize(kWindow);
    widget.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(widget.grab());
}

void BM_RoutesTab(benchmark::State &state)
{
    for (auto _ : state) {
        PersonalRoutesScreen screen;
        showFirstScreen(screen);
    }
}

void BM_PlainListView(benchmark::State &state)
{
    const QStringList names = routeNames();
    for (auto _ : state) {
        QListView view;
        QStringListModel model(names);
        view.setModel(&model);
        showFirstScreen(view);
    }
}

BENCHMARK(BM_RoutesTab)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListView)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    loadIconFonts();
    setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
    updateUiScaleFactors(kWindow.height(), kWindow.width());
    fillRoutes();
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter("BM_PlainListView", "BM_RoutesTab", 2.0, [](double plainMs, double tabMs) {
        return "routes tab of " + std::to_string(kRoutes) + " routes of " + std::to_string(kPoints) + " points " +
               bench::oneDecimal(tabMs) + " ms, plain list view " + bench::oneDecimal(plainMs) + " ms";
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    globalLists().personalRouteList.clear();
    return 0;
}
