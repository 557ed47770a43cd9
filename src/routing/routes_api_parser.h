#pragma once

#include "model/geo_position.h"
#include "model/lat_lng.h"
#include "platform/http_call.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

namespace velumo {

/** One manoeuvre of a Routes answer, as read (units of the wire). */
struct RoutesStep {
    QString instructions; ///< line breaks already replaced by "-"; empty without an instruction
    QString maneuver;     ///< empty without an instruction or when the service leaves it out
    LatLng startLocation;
    double staticDurationS = 0.0;
    int distanceM = 0;
    QList<GeoPosition> line;
};

/** One leg of a Routes answer: from one requested point to the next. */
struct RoutesLeg {
    qint64 distanceM = 0;
    qint64 durationS = 0;
    QList<GeoPosition> line;
    QList<RoutesStep> steps;
};

/** One route (the default route or an alternative) of a Routes answer. */
struct RoutesRoute {
    QString routeToken; ///< empty when the service gives none (it gives none for bicycles)
    double distanceM = 0.0;
    qint64 durationS = 0;
    QList<GeoPosition> line;
    QList<RoutesLeg> legs;
};

/** Reads a compute-routes answer (status 200) into its routes, in answer order. Never throws, never
 *  logs.
 *
 *  Zero values are left out of the service's JSON, so a missing distance or duration reads as 0, a
 *  missing step or leg list as empty, and a missing route token, instruction text or manoeuvre as
 *  empty text. A value of the wrong type, a duration that is not "<number>s", a line that does not
 *  decode, a step without "startLocation"."latLng", or an answer without any route ("{}" is the
 *  service's "no route") is a `Parse` or `Invalid` failure naming the JSON path. */
[[nodiscard]] Result<QList<RoutesRoute>> parseComputeRoutesAnswer(QByteArrayView body);

} // namespace velumo
