#pragma once

#include "model/geo_position.h"
#include "platform/http_call.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrl>

#include <span>

namespace velumo {

/** At most this many locations go into one elevation request (the service's limit). */
inline constexpr qsizetype kElevationBatchSize = 500;

/** The text of a position in Google's requests: latitude, ",", longitude, each in its shortest
 *  positional decimal text, a whole number keeping ".0" ("48.0,11.5", "-0.00005,7.0"). */
[[nodiscard]] QString latLngText(const GeoPosition &position);

/** The samples of a route line at which heights are asked for, with their distances along the line. */
struct ElevationSamples {
    QList<GeoPosition> positions;
    QList<double> distancesM; ///< from the start of the line, one per position
};

/** Samples a line about every 200 m: the first position at 0 m; then each position at which the
 *  distance since the last sample has reached 200 m (the excess is not carried over); then the last
 *  position, unless it was just sampled. A line of fewer than two positions gives no samples. */
[[nodiscard]] ElevationSamples sampleRouteLine(const QList<GeoPosition> &line);

/** GET <elevationUrl>/maps/api/elevation/json?key=<key>&locations=<lat,lng>|… for one batch of at most
 *  `kElevationBatchSize` positions. The key has to travel in the query here (the service takes it
 *  nowhere else), so the URL of this call must never be logged. */
[[nodiscard]] HttpCall buildElevationCall(const QUrl &elevationUrl, const QString &apiKey,
                                          std::span<const GeoPosition> batch);

/** Reads an elevation answer for `locationCount` locations: the heights in answer order. The service
 *  reports errors with status 200 ("status": "REQUEST_DENIED", "results": []), so anything but
 *  "status" "OK" with exactly one numeric "elevation" per location is a failure; its detail carries
 *  the service's status and message. Never throws, never logs. */
[[nodiscard]] Result<QList<double>> parseElevationAnswer(QByteArrayView body, qsizetype locationCount);

/** GET <roadsUrl>/v1/snapToRoads?path=<lat>,<lng>&interpolate=false&key=<key>. Never logged either. */
[[nodiscard]] HttpCall buildSnapToRoadCall(const QUrl &roadsUrl, const QString &apiKey, const GeoPosition &position);

/** Reads a snap-to-roads answer (status 200): the first snapped point, or nullopt when nothing was
 *  snapped ("{}", an empty list, or a warning only). Mistyped fields and text that is not JSON are
 *  failures. Never throws, never logs. */
[[nodiscard]] Result<std::optional<GeoPosition>> parseSnapToRoadAnswer(QByteArrayView body);

} // namespace velumo
