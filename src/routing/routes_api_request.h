#pragma once

#include "model/enums.h"
#include "model/lat_lng.h"
#include "platform/http_call.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace velumo {

/** The travel modes this application asks the Routes API for. */
enum class RoutesTravelMode { drive, bicycle };

/** Bikes and e-bikes ride as "BICYCLE" (the service knows no "BIKE"); every other vehicle, walking
 *  included, drives. */
[[nodiscard]] RoutesTravelMode routesTravelModeFor(RouteCalculationForVehicle vehicle);

/** The options of a compute-routes request that come from the user's route configuration. */
struct ComputeRoutesOptions {
    RoutesTravelMode travelMode = RoutesTravelMode::drive;
    bool computeAlternativeRoutes = false;
    bool avoidTolls = false;
    bool avoidHighways = false;
    bool avoidFerries = false;
};

/** The compute-routes body, members in the service's documented order: origin (the first point),
 *  the points between the first and the last as vehicle stop-overs, destination (the last point; a
 *  single point is origin and destination), travel mode, routing preference, traffic model, polyline
 *  quality and encoding, alternatives, route modifiers, waypoint order, extra computations, language
 *  "de-DE" and metric units.
 *
 *  A bicycle request leaves out the routing preference, the traffic model and the traffic extra
 *  computation: the service refuses them for every mode but driving. `points` must not be empty. */
[[nodiscard]] nlohmann::ordered_json computeRoutesBody(const QList<LatLng> &points,
                                                       const ComputeRoutesOptions &options);

/** POST <routesUrl>/directions/v2:computeRoutes with the key in the "X-Goog-Api-Key" header only: a
 *  key in the query adds nothing and ends up in logs and proxies. */
[[nodiscard]] HttpCall buildComputeRoutesCall(const QUrl &routesUrl, const QString &apiKey,
                                              const nlohmann::ordered_json &body);

/** A base URL with `path` appended to its own path (a trailing "/" of the base is not doubled). */
[[nodiscard]] QUrl serviceEndpoint(const QUrl &base, const QString &path);

} // namespace velumo
