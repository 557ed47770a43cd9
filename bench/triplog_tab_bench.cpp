// The trip-log tab with 2,000 trip logs of three stations each: building the tab and showing its first
// screen (the app bar, the search card and the tiles in view, painted once), side by side with the
// plainest list Qt has, a QListView over a string model of the same 2,000 names, built and painted at
// the same size. Goal: the tab takes at most twice as long as the plain list. It also prints how many
// tiles the first screen built: the row builds only those in view.

#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "platform/local_time_zone.h"
#include "screens/triplog/triplog_list_screen.h"
#include "ui/card_row.h"
#include "ui/icons.h"
#include "ui/ui_scale.h"

#include <QApplication>
#include <QListView>
#include <QPixmap>
#include <QStringListModel>

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

constexpr int kTriplogs = 2000;
const QSize kWindow(410, 900);

void fillTriplogs()
{
    static const RoutePointType kStationTypes[] = {RoutePointType::start, RoutePointType::chargingStation,
                                                   RoutePointType::destination};
    auto car = std::make_shared<CarData>();
    car->plateNumber = u"S-VM 2204"_s;
    car->batteryNettoSizekWh = 52.0;
    globalLists().carList = {car};
    const QDateTime first(QDate(2026, 1, 2), QTime(7, 30));
    QList<std::shared_ptr<Triplog>> triplogs;
    triplogs.reserve(kTriplogs);
    for (int i = 0; i < kTriplogs; ++i) {
        auto triplog = std::make_shared<Triplog>();
        triplog->modelState = ModelState::filled;
        triplog->name = u"Trip %1"_s.arg((i * 7919) % kTriplogs, 4, 10, QChar(u'0'));
        triplog->tripLogType = i % 2 ? TriplogType::office : TriplogType::privat;
        triplog->reasonForTrip = u"Customer visit number %1"_s.arg(i);
        triplog->carPlateNumber = car->plateNumber;
        triplog->carDescription = u"Zoe R135 Z.E. 50"_s;
        triplog->carMilage = 38000.0 + 50.0 * i;
        triplog->startKmMileage = 38000.0 + 50.0 * i;
        triplog->endKmMileage = 38048.5 + 50.0 * i;
        triplog->consumptionSOC = 15.5;
        triplog->startTripDateTime = first.addSecs(qint64(i) * 9 * 3600);
        triplog->endTripDateTime = triplog->startTripDateTime.addSecs(75 * 60);
        triplog->changeDateTime = triplog->endTripDateTime.addSecs((i % 7) * 600);
        for (int s = 0; s < 3; ++s) {
            TriplogStation station;
            station.id = triplog->id;
            station.index = s;
            station.triplogStationType = kStationTypes[s];
            station.name = u"Station %1 of trip %2"_s.arg(s).arg(i);
            station.socReached = 80.0 - 10 * s;
            station.socLeaved = 90.0 - 10 * s;
            station.distanceToTriplogStation = 24.25 * s;
            station.reachedTripStationDateTime = triplog->startTripDateTime.addSecs(s * 1800);
            station.leaveTripStationDateTime = station.reachedTripStationDateTime.addSecs(600);
            triplog->triplogStations.append(station);
        }
        triplog->triplogColor = Color{0xFF2B5462};
        triplogs.append(triplog);
    }
    globalLists().triplogList = std::move(triplogs);
}

QStringList triplogNames()
{
    QStringList names;
    for (const auto &triplog : globalLists().triplogList)
        names.append(triplog->name);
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

int g_builtTiles = 0;

void BM_TriplogTab(benchmark::State &state)
{
    for (auto _ : state) {
        TriplogListScreen screen;
        showFirstScreen(screen);
        g_builtTiles = 0;
        for (int i = 0; i < screen.row()->count(); ++i)
            g_builtTiles += screen.row()->builtCard(i) != nullptr ? 1 : 0;
    }
}

void BM_PlainListView(benchmark::State &state)
{
    const QStringList names = triplogNames();
    for (auto _ : state) {
        QListView view;
        QStringListModel model(names);
        view.setModel(&model);
        showFirstScreen(view);
    }
}

BENCHMARK(BM_TriplogTab)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListView)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    readLocalTimeZoneOnce();
    QApplication app(argc, argv);
    loadIconFonts();
    setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
    updateUiScaleFactors(kWindow.height(), kWindow.width());
    fillTriplogs();
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter("BM_PlainListView", "BM_TriplogTab", 2.0, [](double plainMs, double tabMs) {
        return "trip-log tab of " + std::to_string(kTriplogs) + " trip logs with 3 stations " +
               bench::oneDecimal(tabMs) + " ms, plain list view " + bench::oneDecimal(plainMs) + " ms";
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("tiles built for the first screen: %d of %d\n", g_builtTiles, kTriplogs);
    benchmark::Shutdown();
    globalLists().triplogList.clear();
    globalLists().carList.clear();
    return 0;
}
