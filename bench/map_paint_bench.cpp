// Painting the map at 1920 × 1080: tiles alone, and tiles under three route lines of 100 000 points
// each and 500 markers, while panning. Prints both times and their ratio, and whether the whole frame
// stays within three times the tiles-only frame and below 8 ms (half a frame at 60 frames per second).
// Four kinds of frame: the whole route in view, a detail of it, a zoom between two levels (where
// fitting the camera leaves it), and the frames of a zoom animation, each against its tiles-only frame.
//
// The map page with its charging-station layer and speed cameras on: the same route lines under 300
// search circles of 5 km along the first route, 500 speed cameras and 2 000 charging stations made as
// the page makes them, with the same goal against the tiles-only frame.

#include "ratio_reporter.h"

#include "map/map_view.h"
#include "map/tile_source.h"
#include "navigation/map_charging_layer.h"
#include "platform/tile_store.h"

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

constexpr QSize kFrame(1920, 1080);
constexpr int kPanFrames = 480;            // 4 pixels each: one screen width
const GeoPosition kFrom{48.1374, 11.5755}; // Munich
const GeoPosition kTo{53.5511, 9.9937};    // Hamburg

template <typename T> T run(QCoro::Task<T> task)
{
    std::optional<T> result;
    QEventLoop loop;
    auto wrapper = [](QCoro::Task<T> inner, std::optional<T> *out, QEventLoop *l) -> QCoro::Task<> {
        out->emplace(co_await std::move(inner));
        l->quit();
    };
    auto running = wrapper(std::move(task), &result, &loop);
    if (!result)
        loop.exec();
    return std::move(*result);
}

QByteArray tilePng(const TileKey &key)
{
    QImage image(kTileSize, kTileSize, QImage::Format_RGB32);
    image.fill(QColor(0xF2, 0xEF, 0xE9));
    QPainter painter(&image);
    painter.setPen(QColor(0xC8, 0xC8, 0xC8));
    for (int i = 0; i < kTileSize; i += 32) {
        painter.drawLine(i, 0, i, kTileSize);
        painter.drawLine(0, i, kTileSize, i);
    }
    painter.setPen(Qt::darkGray);
    painter.drawText(image.rect(), Qt::AlignCenter, u"%1/%2/%3"_s.arg(key.z).arg(key.x).arg(key.y));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/** A road-like line of `count` points from a to b: a wide meander with bends of a few kilometres and
 *  curves of a few hundred metres, its coordinates rounded to 1e-5 degrees as an encoded polyline
 *  carries them. */
QList<GeoPosition> routeLine(int count, double meander, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * M_PI);
    const double p1 = phase(random), p2 = phase(random), p3 = phase(random);
    QList<GeoPosition> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / (count - 1);
        const double bend = meander * std::sin(t * 3.0 * M_PI + p1) * std::sin(t * M_PI) +
                            0.02 * std::sin(t * 120.0 * M_PI + p2) + 0.002 * std::sin(t * 1600.0 * M_PI + p3);
        const double lat = kFrom.latitude + (kTo.latitude - kFrom.latitude) * t;
        const double lng = kFrom.longitude + (kTo.longitude - kFrom.longitude) * t + bend;
        points.append({std::round(lat * 1e5) / 1e5, std::round(lng * 1e5) / 1e5});
    }
    return points;
}

/** The layers of the map page with a calculated route, its charging-station layer and its speed
 *  cameras: the route lines, 300 search circles of 5 km along the first route, then the markers in the
 *  page's order: 500 speed cameras beside the first route, the route's three points, 2 000 charging
 *  stations of all three power classes scattered up to 0.05° around it. */
void addStationLayers(MapView &view, const QList<MapPolyline> &routes)
{
    view.addLayer<PolylineLayer>()->setLines(routes);
    const QList<GeoPosition> &first = routes.first().points;
    QList<MapCircle> circles;
    for (int i = 0; i < 300; ++i)
        circles.append(chargingSearchCircle(first[i * 333], 5000.0));
    view.addLayer<CircleLayer>()->setCircles(circles);

    QList<MapMarker> list;
    for (int i = 0; i < 500; ++i) {
        MapMarker camera;
        camera.position = first[i * 199 + 77];
        camera.position.longitude += 0.0003;
        camera.content = MarkerImage{u"assets/images/markerSpeedCamera.png"_s, std::nullopt};
        list.append(camera);
    }
    for (const auto &[position, image, scale] :
         {std::tuple{kFrom, u"start-location.png"_s, 2.0}, std::tuple{first[50000], u"stopover-location.png"_s, 1.0},
          std::tuple{kTo, u"destination-location.png"_s, 2.0}}) {
        MapMarker marker;
        marker.position = position;
        marker.size = {80, 80};
        marker.content = MarkerImage{u"assets/images/"_s + image, scale};
        list.append(marker);
    }
    const ChargingStationIcons icons = run(loadChargingStationIcons(1.0));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> offset(-0.05, 0.05);
    const double powers[] = {11.0, 22.0, 50.0, 75.0, 150.0, 300.0};
    for (int i = 0; i < 2000; ++i) {
        ChargingStation station;
        station.stationId = QString::number(i);
        station.position = toLatLng(first[i * 49]);
        station.position.latitude += offset(random);
        station.position.longitude += offset(random);
        station.maxPowerInKw = powers[i % 6];
        list.append(chargingStationMarker(station, icons, [] {}));
    }
    view.addLayer<MarkerLayer>()->setMarkers(list);
}

struct Scene {
    QTemporaryDir dir;
    std::unique_ptr<TileStore> store;
    std::unique_ptr<TileSource> tiles;
    std::unique_ptr<MapView> tilesOnly;
    std::unique_ptr<MapView> full;
    std::unique_ptr<MapView> stations; ///< the map page with its charging layer and speed cameras
};

std::unique_ptr<Scene> g_scene; // released before the application object goes

Scene &scene()
{
    if (g_scene)
        return *g_scene;
    g_scene = std::make_unique<Scene>();
    Scene &s = *g_scene;
    s.store = run(TileStore::open(s.dir.filePath(u"tiles.sqlite"_s)));
    run(s.store->createStore(u"mapCache"_s));
    TileSourceOptions options;
    options.urlTemplate = u"http://127.0.0.1:9/{z}/{x}/{y}.png"_s; // never asked: every tile is stored
    options.memoryTiles = 512;
    s.tiles = std::make_unique<TileSource>(options, s.store.get());

    s.tilesOnly = std::make_unique<MapView>(s.tiles.get());
    s.full = std::make_unique<MapView>(s.tiles.get());
    s.stations = std::make_unique<MapView>(s.tiles.get());
    for (MapView *view : {s.tilesOnly.get(), s.full.get(), s.stations.get()})
        view->resize(kFrame);

    auto *lines = s.full->addLayer<PolylineLayer>();
    const QList<QColor> colours{QColor::fromRgba(0xC83574F0), QColor::fromRgba(0xC835F05A),
                                QColor::fromRgba(0xC8BF113B)};
    QList<MapPolyline> routes;
    for (int i = 0; i < 3; ++i)
        routes.append({routeLine(100000, 0.3 * (i + 1), unsigned(i + 1)), 10.0, colours[i]});
    lines->setLines(routes);

    auto *markers = s.full->addLayer<MarkerLayer>();
    QList<MapMarker> list;
    const QList<GeoPosition> &first = routes.first().points;
    for (int i = 0; i < 500; ++i) { // charging stations along the first route
        MapMarker marker;
        marker.position = first[i * 199];
        marker.position.latitude += (i % 2 ? 0.02 : -0.02);
        marker.size = {40, 40};
        marker.content = MarkerImage{u"assets/images/charging-station-location.png"_s, std::nullopt};
        list.append(marker);
    }
    for (const auto &[position, image, scale] :
         {std::tuple{kFrom, u"start-location.png"_s, 2.0}, std::tuple{first[50000], u"stopover-location.png"_s, 1.0},
          std::tuple{kTo, u"destination-location.png"_s, 2.0}}) {
        MapMarker marker;
        marker.position = position;
        marker.size = {80, 80};
        marker.content = MarkerImage{u"assets/images/"_s + image, scale};
        list.append(marker);
    }
    markers->setMarkers(list);
    addStationLayers(*s.stations, routes);
    return s;
}

/** Stores and loads every tile the camera shows while it pans one screen width to the east. */
void prepareTiles(const Camera &camera)
{
    Scene &s = scene();
    const MapViewport viewport(camera, QSizeF(kFrame));
    const int z = int(std::lround(camera.zoom));
    const QPointF topLeft = projectUnit(viewport.toPosition({-16, -16})) * (1 << z);
    const QPointF bottomRight =
        projectUnit(viewport.toPosition({2.0 * kFrame.width() + 16.0, kFrame.height() + 16.0})) * (1 << z);
    for (int y = int(topLeft.y()); y <= int(bottomRight.y()); ++y) {
        for (int x = int(topLeft.x()); x <= int(bottomRight.x()); ++x) {
            const TileKey key{z, x, y};
            const QString cacheKey = TileSource::cacheKeyFor(s.tiles->urlFor(key));
            StoredTile tile;
            tile.bytes = tilePng(key);
            tile.fetchedUtc = QDateTime::currentDateTimeUtc();
            tile.staleAfterUtc = tile.fetchedUtc.addYears(1);
            run(s.store->write(u"mapCache"_s, cacheKey, tile));
            run(s.tiles->load(key));
        }
    }
}

Camera overviewCamera()
{
    // The whole route in view at an integer zoom (the fitted zoom, rounded down).
    const Camera fitted =
        cameraToFit({kTo.latitude, kFrom.longitude, kFrom.latitude, kTo.longitude}, QSizeF(kFrame), 50.0, 0.0, 19.0);
    return {fitted.center, std::floor(fitted.zoom)};
}

Camera detailCamera()
{
    return {routeLine(100000, 0.3, 1)[50000], 12.0}; // in the middle of the first line, zoomed in
}

/** Paints frames while the camera pans; with `zooming` every frame also has a zoom of its own, as
 *  during a zoom animation. */
void paintFrames(benchmark::State &state, MapView &view, const Camera &camera, bool zooming = false)
{
    QImage frame(kFrame, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    {
        // The map rests at the zoom: its first frame there, then the frame that follows once it has
        // settled, which keeps the layers' tiles that panning frames copy and zoom frames scale.
        QPainter painter(&frame);
        view.setCamera(camera);
        view.paintMap(painter);
        view.paintMap(painter);
    }
    for (auto _ : state) {
        // Panning: the camera moves 4 pixels east every frame, over a whole screen width and back.
        const int offset = step % (2 * kPanFrames) < kPanFrames ? step % kPanFrames : kPanFrames - step % kPanFrames;
        ++step;
        const MapViewport viewport(camera, QSizeF(kFrame));
        view.setCamera({viewport.toPosition({kFrame.width() / 2.0 + 4.0 * offset, kFrame.height() / 2.0}),
                        zooming ? camera.zoom + 0.001 * (step % 100) : camera.zoom});
        QPainter painter(&frame);
        view.paintMap(painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_OverviewTilesOnly(benchmark::State &state)
{
    paintFrames(state, *scene().tilesOnly, overviewCamera());
}
void BM_OverviewFullFrame(benchmark::State &state)
{
    paintFrames(state, *scene().full, overviewCamera());
}
void BM_DetailTilesOnly(benchmark::State &state)
{
    paintFrames(state, *scene().tilesOnly, detailCamera());
}
void BM_DetailFullFrame(benchmark::State &state)
{
    paintFrames(state, *scene().full, detailCamera());
}

void BM_OverviewStationsFrame(benchmark::State &state)
{
    paintFrames(state, *scene().stations, overviewCamera());
}
void BM_DetailStationsFrame(benchmark::State &state)
{
    paintFrames(state, *scene().stations, detailCamera());
}

/** Resting between two levels (where fitting the camera leaves it): tiles are scaled. */
Camera betweenCamera()
{
    return {detailCamera().center, detailCamera().zoom - 0.5};
}
void BM_BetweenTilesOnly(benchmark::State &state)
{
    paintFrames(state, *scene().tilesOnly, betweenCamera());
}
void BM_BetweenFullFrame(benchmark::State &state)
{
    paintFrames(state, *scene().full, betweenCamera());
}
void BM_BetweenStationsFrame(benchmark::State &state)
{
    paintFrames(state, *scene().stations, betweenCamera());
}
/** Frames of a zoom animation: no two frames share a zoom. */
void BM_ZoomingTilesOnly(benchmark::State &state)
{
    paintFrames(state, *scene().tilesOnly, betweenCamera(), true);
}
void BM_ZoomingFullFrame(benchmark::State &state)
{
    paintFrames(state, *scene().full, betweenCamera(), true);
}
void BM_ZoomingStationsFrame(benchmark::State &state)
{
    paintFrames(state, *scene().stations, betweenCamera(), true);
}

BENCHMARK(BM_OverviewTilesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewFullFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailTilesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailFullFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BetweenTilesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BetweenFullFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewStationsFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailStationsFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BetweenStationsFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomingTilesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomingFullFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomingStationsFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    prepareTiles(overviewCamera());
    prepareTiles(detailCamera());
    prepareTiles(betweenCamera());

    bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Every frame kind, zoom animations included, is held to at most three times its tiles-only frame
    // and to 8 ms, half a frame of a 60 Hz display.
    bool allMet = true;
    for (const char *frame : {"FullFrame", "StationsFrame"}) {
        for (const char *scenario : {"Overview", "Detail", "Between", "Zooming"}) {
            const auto tiles = reporter.msPerIteration.find(std::string("BM_") + scenario + "TilesOnly");
            const auto full = reporter.msPerIteration.find(std::string("BM_") + scenario + frame);
            if (tiles == reporter.msPerIteration.end() || full == reporter.msPerIteration.end())
                continue;
            const double ratio = full->second / tiles->second;
            const bool met = ratio <= 3.0 && full->second < 8.0;
            allMet = allMet && met;
            std::printf("%-8s %-13s tiles only %7.3f ms, whole frame %7.3f ms, ratio %.2f (goal: ratio <= 3 and "
                        "frame < 8 ms): %s\n",
                        scenario, frame, tiles->second, full->second, ratio, met ? "met" : "MISSED");
        }
    }
    benchmark::Shutdown();
    g_scene.reset();
    return allMet ? 0 : 1;
}
