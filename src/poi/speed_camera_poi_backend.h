#pragma once

#include "model/geo_position.h"
#include "model/lat_lng_bounds.h"
#include "model/map_shapes.h"
#include "model/speed_camera.h"
#include "platform/service_settings.h"

#include <QList>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace velumo {

/** The kind of the speed-camera clients; it has no operations of its own. */
class SpeedCameraBackend {
public:
    virtual ~SpeedCameraBackend() = default;
};

/** The client of the speed-camera and traffic points service. It keeps nothing itself: every query
 *  fills the global `speedCameraList` (core/global_lists.h). UI thread only. */
class SpeedCameraPoiBackend : public SpeedCameraBackend {
public:
    /** `network` must outlive the client. */
    SpeedCameraPoiBackend(QNetworkAccessManager *network, ServiceSettings settings);

    /** Empties `speedCameraList` (`speedCamerasReset`), asks for the cameras of the area and appends
     *  them, in answer order, to whatever list is global when the answer arrives. Fails with the error
     *  of the request or of the answer (`PoiError`, `MapFormError`); the cameras read before it stay.
     *  The status of the answer is not looked at. Callers do not catch: the error reaches the log of
     *  uncaught errors. */
    QCoro::Task<> speedCamerasLoadForBounds(LatLngBounds bounds);

private:
    QNetworkAccessManager *m_network;
    ServiceSettings m_settings;
};

/** Replaces `speedCameraList` by a new empty list. */
void speedCamerasReset();

/** Fills `nearbySpeedCameraList` anew with the cameras of `speedCameraList` at most `radiusM` metres
 *  from `position` (`distanceInMeters`), in list order; true when there is at least one. */
bool speedCamerasNear(const GeoPosition &position, double radiusM);

/** True as soon as a camera of `nearbySpeedCameraList` lies on the line through `positions`
 *  (`locationIndexOnPath` of 0 or more); an empty line never has one. */
[[nodiscard]] bool speedCamerasOnPath(const QList<GeoPosition> &positions);

/** The markers of the navigation view: one per camera of `speedCameraList`, at its location, in list
 *  order; empty when the list is. */
[[nodiscard]] QList<MarkerSpec> speedCameraNavigationMarkers();

} // namespace velumo
