/*
 * Loads the speed cameras of an area into the global `speedCameraList` and answers queries from
 * it. `speedCamerasNear` narrows that list to `nearbySpeedCameraList`, the only one
 * `speedCamerasOnPath` searches, so the near query has to run first for each new position.
 */
#include "poi/speed_camera_poi_backend.h"

#include "core/global_lists.h"
#include "poi/poi_geometry.h"
#include "poi/poi_text.h"
#include "poi/speed_camera_api.h"
#include "routing/route_utilities.h"

namespace velumo {

SpeedCameraPoiBackend::SpeedCameraPoiBackend(QNetworkAccessManager *network, ServiceSettings settings)
    : m_network(network), m_settings(std::move(settings))
{
}

QCoro::Task<> SpeedCameraPoiBackend::speedCamerasLoadForBounds(LatLngBounds bounds)
{
    // Emptied before the request goes out: while it is under way, and after it failed, the cameras
    // of the previous area are gone.
    speedCamerasReset();
    HttpCall call = speedCameraCall(m_settings.speedCameraUrl, bounds);
    const HttpAnswer answer = co_await sendPoiRequest(m_network, std::move(call), kSpeedCameraLimits);
    SpeedCameraAnswer read = speedCamerasFromAnswer(answer);
    // Appended before the error is raised, otherwise one unreadable entry would lose the cameras
    // read ahead of it.
    globalLists().speedCameraList.append(read.cameras);
    if (read.error)
        throw PoiError(*read.error);
}

void speedCamerasReset()
{
    globalLists().speedCameraList = QList<SpeedCamera>();
}

bool speedCamerasNear(const GeoPosition &position, double radiusM)
{
    QList<SpeedCamera> nearby;
    for (const SpeedCamera &camera : std::as_const(globalLists().speedCameraList))
        if (distanceInMeters(toLatLng(position), camera.location) <= radiusM)
            nearby.append(camera);
    globalLists().nearbySpeedCameraList = nearby;
    return !nearby.isEmpty();
}

bool speedCamerasOnPath(const QList<GeoPosition> &positions)
{
    for (const SpeedCamera &camera : std::as_const(globalLists().nearbySpeedCameraList))
        if (locationIndexOnPath(camera.location, positions) >= 0)
            return true;
    return false;
}

QList<MarkerSpec> speedCameraNavigationMarkers()
{
    QList<MarkerSpec> markers;
    for (const SpeedCamera &camera : std::as_const(globalLists().speedCameraList))
        markers.append(camera.marker);
    return markers;
}

} // namespace velumo
