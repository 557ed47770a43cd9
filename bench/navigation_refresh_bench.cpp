// One refresh tick of the navigation screen with its services answering at once from memory: 500
// charging stations around the position and 200 speed cameras on the route, both layers on, against
// the same tick with both layers off (the station details of the route, the consumption prediction
// and the redraw request alone). What is measured is the tick's own work: building the markers, their
// texts and images, and handing them to the guidance. Goal: the tick with the markers under 5 ms.

#include "ratio_reporter.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "model/speed_camera.h"
#include "navigation_session/navigation_controller.h"
#include "platform/audio.h"
#include "platform/fake_guidance.h"
#include "platform/local_time_zone.h"

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

// Both counts also appear in the printed result line of main, so changing them here keeps the
// report correct.
constexpr int kStations = 500;
constexpr int kCameras = 200;
const LatLng kHere{48.37, 10.89};

/** The screen as the tick sees it: always shown, drawing nothing. */
class SilentView final : public NavigationView {
public:
    // The controller sees a shown screen on each query, so a tick is not cut short for being
    // hidden.
    bool isShown() const override { return true; }
    void redraw() override {}
    void showOverlay() override {}
    void hideOverlay() override {}
    QCoro::Task<bool> askYesNo(QString, QString, QString, QString) override { co_return false; }
    QCoro::Task<std::optional<bool>> askYesNoClose(QString, QString, QString, QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<> showSocAtNextStopDialog(std::shared_ptr<RouteData>) override { co_return; }
    void leave() override {}
};

QList<ChargingStation> makeStations()
{
    QList<ChargingStation> stations;
    stations.reserve(kStations);
    const std::array<double, 4> powers{11.0, 22.0, 50.0, 150.0};
    for (int i = 0; i < kStations; ++i) {
        ChargingStation station;
        station.stationId = QString::number(100000 + i);
        // Lays the stations out on a grid, 25 to a row of latitudes, so that no two share a
        // position. Station 499 gets 499 % 25 = 24 and 499 / 25 = 19, which is 0.048 degrees north
        // and 0.038 degrees east of kHere.
        station.position = {kHere.latitude + (i % 25) * 0.002, kHere.longitude + (i / 25) * 0.002};
        station.shortAddress = u"Ladeweg %1, Augsburg"_s.arg(i);
        station.operatorName = u"Stadtwerke %1"_s.arg(i % 17);
        station.numberOfChargePoints = 2 + i % 6;
        // Runs from -1 to 5. The cycles of 17 operators, 6 sizes, 7 availabilities and 4 powers
        // repeat together only after 1,428 stations, so each of the 500 has its own combination.
        station.availableChargePoints = i % 7 - 1;
        station.maxPowerInKw = powers[std::size_t(i) % powers.size()];
        stations.append(station);
    }
    return stations;
}

// Ignores the bounds and the configuration. The list is made on the first call; later calls return
// a QList that shares its data, so they cost next to nothing.
QCoro::Task<QList<ChargingStation>> stationsFromMemory(LatLngBounds, RouteConfiguration)
{
    static const QList<ChargingStation> stations = makeStations();
    co_return stations;
}

// Ignores the bounds and builds the list anew on each call, so a tick that loads cameras also pays
// for making these 200.
QCoro::Task<> camerasFromMemory(LatLngBounds)
{
    QList<SpeedCamera> cameras;
    cameras.reserve(kCameras);
    for (int i = 0; i < kCameras; ++i)
        cameras.append(SpeedCamera::at({kHere.latitude + i * 0.001, kHere.longitude}));
    globalLists().speedCameraList = std::move(cameras);
    co_return;
}

QCoro::Task<QByteArray> tinyImage(QString assetPath, int)
{
    co_return assetPath.toUtf8(); // the guidance keeps the bytes; their content does not matter here
}

// The controller is declared last and therefore destroyed first, while the view and the guidance
// it was given still exist. The struct lives on the heap, so the view keeps its address when the
// screen is handed on.
struct Screen {
    SilentView view;
    std::shared_ptr<FakeGuidanceService> guidance = std::make_shared<FakeGuidanceService>();
    std::unique_ptr<NavigationController> controller;
};

std::unique_ptr<Screen> openScreen(bool layers)
{
    auto screen = std::make_unique<Screen>();
    NavigationServices services;
    services.guidance = screen->guidance;
    services.stationsInBounds = &stationsFromMemory;
    services.loadSpeedCameras = &camerasFromMemory;
    services.markerImageBytes = &tinyImage;
    screen->controller = std::make_unique<NavigationController>(std::move(services), screen->view);
    NavigationState &state = screen->controller->state();
    auto car = std::make_shared<CarData>();
    car->batteryNettoSizekWh = 60.0;
    car->actualSOC = 80.0;
    car->consumptionConstants.insert(u"0"_s, QList<double>{0.0004, 0.02, 11.0, 1.0});
    state.car = car;
    auto route = std::make_shared<RouteData>();
    for (const LatLng &at : {kHere, LatLng{48.14, 11.58}}) {
        RoutePoint point;
        point.routePointCoordinates = at;
        route->routePoints.append(point);
    }
    state.route = route;
    auto configuration = std::make_shared<RouteConfiguration>();
    configuration->showSpeedCameraMarkerNavigation = layers;
    state.routeConfiguration = configuration;
    state.chargingStationsShown = layers;
    // The car, the route, the configuration and the layer switches are set before this call, so
    // creating the view already finds them. waitFor blocks until the task is done, which keeps the
    // setup out of the timed loop.
    QCoro::waitFor(screen->controller->_onViewCreated(screen->guidance->viewController()));
    return screen;
}

// One screen serves all iterations, so what a tick leaves behind is there for the next one. The
// marker count after the loop shows whether the layers really were on or off.
void runTicks(benchmark::State &state, bool layers)
{
    const std::unique_ptr<Screen> screen = openScreen(layers);
    for (auto _ : state) {
        QCoro::waitFor(screen->controller->_navigationRefresh());
        benchmark::DoNotOptimize(screen->guidance->view()->markers.size());
    }
    state.counters["markers"] = double(screen->guidance->view()->markers.size());
}

void BM_EmptyTick(benchmark::State &state)
{
    runTicks(state, false);
}

void BM_TickWithMarkers(benchmark::State &state)
{
    runTicks(state, true);
}

// main looks both results up by their full benchmark name. An argument or a minimum time added
// here would extend that name, and the lookup would then find nothing.
BENCHMARK(BM_EmptyTick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickWithMarkers)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    readLocalTimeZoneOnce();
    // QCoro::waitFor may spin a Qt event loop, which needs an application object.
    QCoreApplication app(argc, argv);
    setAudioDevices(std::make_unique<FakeAudioDevices>()); // the screen's voice-message player plays nothing here
    globalData().currentPosition = toGeoPosition(kHere);
    benchmark::Initialize(&argc, argv);
    bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Stays true when a filter leaves out one of the two benchmarks: then no comparison is printed
    // and the program exits with 0.
    bool met = true;
    const auto empty = reporter.msPerIteration.find("BM_EmptyTick");
    const auto full = reporter.msPerIteration.find("BM_TickWithMarkers");
    if (empty != reporter.msPerIteration.end() && full != reporter.msPerIteration.end()) {
        // The verdict rests on the full tick alone, and exactly 5.0 ms counts as missed. The empty
        // tick serves for the printed ratio.
        met = full->second < 5.0;
        std::printf("navigation refresh tick: empty %7.3f ms, with %d stations and %d speed cameras %7.3f ms, "
                    "ratio %.2f (goal: with the markers under 5 ms): %s\n",
                    empty->second, kStations, kCameras, full->second, full->second / empty->second,
                    met ? "met" : "MISSED");
    }
    benchmark::Shutdown();
    // A missed goal gives exit code 1, so a calling script can notice it.
    return met ? 0 : 1;
}
