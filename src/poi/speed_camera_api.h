#pragma once

#include "model/lat_lng_bounds.h"
#include "model/speed_camera.h"
#include "platform/http_call.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace velumo {

// The request to the speed-camera and traffic points service and the reading of its answer. Pure: the
// client (`SpeedCameraPoiBackend`) sends and awaits.

/** GET <base>/api/4.0/pois.php?type=101,…,113,115,114,ts,0,…,6&z=16&box=S,W,N,E, without a key and
 *  without extra headers. */
[[nodiscard]] HttpCall speedCameraCall(const QUrl &speedCameraUrl, const LatLngBounds &bounds);

/** What an answer gives: the cameras read, in answer order, and the error that ended the reading, if
 *  one did (the cameras before it are kept). */
struct SpeedCameraAnswer {
    QList<SpeedCamera> cameras;
    std::optional<QString> error;
};

/** Reads an answer whatever its status: the body in the character set its Content-Type names
 *  (ISO-8859-1 when none), a JSON object whose "pois" list is walked in order. "cluster" entries are
 *  skipped; every other entry needs "lat" and "lng" as texts holding decimal numbers ("Invalid double"
 *  otherwise), an "address" object, and a "type" that is text when present. Never throws. */
[[nodiscard]] SpeedCameraAnswer speedCamerasFromAnswer(const HttpAnswer &answer);

} // namespace velumo
