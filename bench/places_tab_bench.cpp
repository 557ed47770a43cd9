// The places tab with 1,000 places: building the tab and showing its first screen (the app bar, the
// search card and the tiles in view, painted once), side by side with the plainest list Qt has, a
// QListView over a string model of the same 1,000 names, built and painted at the same size. Goal:
// the tab takes at most twice as long as the plain list.

#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "screens/places/places_screen.h"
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

constexpr int kPlaces = 1000;
const QSize kWindow(410, 900);

void fillPlaces()
{
    static const PlaceType kTypes[] = {PlaceType::home, PlaceType::work, PlaceType::preferredChargingStation,
                                       PlaceType::preferredLocation, PlaceType::restaurant};
    QList<std::shared_ptr<PlaceData>> places;
    places.reserve(kPlaces);
    for (int i = 0; i < kPlaces; ++i) {
        auto place = std::make_shared<PlaceData>();
        place->modelState = ModelState::filled;
        place->name = u"Place %1"_s.arg((i * 7919) % kPlaces, 4, 10, QChar(u'0'));
        place->placeType = kTypes[i % 5];
        place->description = u"A place of the benchmark, number %1"_s.arg(i);
        place->remarks = u"https://maps.example.org/?cid=%1"_s.arg(i);
        place->shortAddress = u"Musterstraße %1, 70173 Stuttgart"_s.arg(i);
        place->placeColor = Color{0xFF2B5462};
        places.append(place);
    }
    globalLists().placeList = std::move(places);
}

QStringList placeNames()
{
    QStringList names;
    for (const auto &place : globalLists().placeList)
        names.append(place->name);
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

void BM_PlacesTab(benchmark::State &state)
{
    for (auto _ : state) {
        PlacesScreen screen;
        showFirstScreen(screen);
    }
}

void BM_PlainListView(benchmark::State &state)
{
    const QStringList names = placeNames();
    for (auto _ : state) {
        QListView view;
        QStringListModel model(names);
        view.setModel(&model);
        showFirstScreen(view);
    }
}

BENCHMARK(BM_PlacesTab)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListView)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    loadIconFonts();
    setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
    updateUiScaleFactors(kWindow.height(), kWindow.width());
    fillPlaces();
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter("BM_PlainListView", "BM_PlacesTab", 2.0, [](double plainMs, double tabMs) {
        return "places tab of " + std::to_string(kPlaces) + " places " + bench::oneDecimal(tabMs) +
               " ms, plain list view " + bench::oneDecimal(plainMs) + " ms";
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    globalLists().placeList.clear();
    return 0;
}
