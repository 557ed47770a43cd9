/*
 * Loads the speed cameras along the shown route once a resized map has come to rest. A size change
 * restarts the timer, its timeout starts `runAfterSettling`, and that awaits
 * `loadSpeedCamerasAlongRoute`, which queries one square per sample point and hands the page a
 * growing marker list. After a wait, the QPointers and `m_run` tell whether the run may go on.
 */
#include "poi/speed_cameras_along_route.h"

#include "platform/async.h"
#include "poi/poi_clients.h"
#include "poi/poi_geometry.h"
#include "poi/speed_camera_poi_backend.h"

namespace velumo {

namespace {

// Half of a 20 km side. A 100 km route is sampled about every 4 km (100 / 25), so neighbouring
// squares overlap.
constexpr double kSampleSquareHalfSideM = 10000.0;
constexpr std::chrono::milliseconds kDefaultSettleTime{400};

} // namespace

SpeedCameraMapHook::SpeedCameraMapHook(SpeedCameraMapPage *page, QObject *pageObject, SpeedCameraPoiBackend *client)
    : QObject(pageObject), m_page(page), m_pageObject(pageObject), m_client(client)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kDefaultSettleTime);
    connect(&m_settle, &QTimer::timeout, this, &SpeedCameraMapHook::onSettled);
}

void SpeedCameraMapHook::setSettleTime(std::chrono::milliseconds settleTime)
{
    m_settle.setInterval(settleTime);
}

SpeedCameraPoiBackend &SpeedCameraMapHook::client() const
{
    return m_client ? *m_client : speedCameraPoiBackend();
}

void SpeedCameraMapHook::onMapEventLoadSpeedCameras(MapEventKind event)
{
    if (event != MapEventKind::sizeChanged || !m_pageObject)
        return;
    const std::shared_ptr<RouteData> route = m_page->speedCameraRoute();
    if (!route || route->modelState == ModelState::empty)
        return;
    m_page->fitCameraToRouteLater();
    if (m_page->showsSpeedCameras())
        m_settle.start(); // restarted by every further change: the load waits for the last one
}

void SpeedCameraMapHook::onSettled()
{
    fireAndForget(runAfterSettling());
}

QCoro::Task<> SpeedCameraMapHook::runAfterSettling()
{
    // The hook can be destroyed during the wait below; after it, members may be touched only while
    // `self` is set.
    const QPointer<SpeedCameraMapHook> self(this);
    std::exception_ptr error;
    // The page may have dropped its route or the camera option while the size settled.
    const std::shared_ptr<RouteData> route = m_page->speedCameraRoute();
    if (m_pageObject && route && route->modelState != ModelState::empty && m_page->showsSpeedCameras()) {
        try {
            co_await loadSpeedCamerasAlongRoute();
        } catch (...) {
            // Held back so that `settledRunEnded` goes out first; being a local of the coroutine,
            // it can be raised even when the hook is gone.
            error = std::current_exception();
        }
    }
    if (self)
        Q_EMIT settledRunEnded();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> SpeedCameraMapHook::loadSpeedCamerasAlongRoute()
{
    const QPointer<SpeedCameraMapHook> self(this);
    // If run 1 is waiting when a second call sets `m_run` to 2, run 1 finds 1 != 2 on waking and
    // returns without writing markers.
    const quint64 run = ++m_run;
    const std::shared_ptr<RouteData> route = m_page->speedCameraRoute();
    if (!route || !route->routePolyline)
        co_return;
    // Identifier and samples are taken before the first wait, so the run keeps to the route it
    // began with even if the page shows another meanwhile.
    const QString routeId = route->id;
    const QList<GeoPosition> samples =
        routeSamplePoints(route->routePolyline->points, routeSampleIntervalKm(route->distanceComplete));
    SpeedCameraPoiBackend &cameras = client();
    QList<MarkerSpec> markers;
    for (const GeoPosition &sample : samples) {
        const LatLngBounds bounds = boundsAroundPoint(toLatLng(sample), kSampleSquareHalfSideM);
        co_await cameras.speedCamerasLoadForBounds(bounds);
        // `self` has to be tested first, since the other two conditions read members of the hook.
        if (!self || !m_pageObject || run != m_run)
            co_return;
        // Collected before the next request, which empties the global camera list again.
        markers.append(speedCameraNavigationMarkers()); // the markers of the cameras now in the list
        m_page->setRouteSpeedCameraMarkers(routeId, markers);
    }
    m_page->redrawSpeedCameraPage();
}

} // namespace velumo
