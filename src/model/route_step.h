#pragma once

#include "model/icon_ref.h"
#include "model/lat_lng.h"
#include "model/map_form.h"
#include "model/map_shapes.h"
#include "model/uuid.h"

#include <QString>

namespace velumo {

/** One manoeuvre of a calculated route. A plain value owned by the `RoutePoint` whose leg it belongs
 *  to (or by the route's own step list).
 *
 *  Construction: `RouteStep{}` (= `init`) gives the defaults below with a new UUID; the full
 *  constructor is designated initialisation naming every field. */
struct RouteStep {
    QString id = newUuid();
    QString instructions{};    ///< shown and spoken; line breaks of the routing answer replaced by "-"
    LatLng maneuverLocation{}; ///< where the step starts
    double duration = 0.0;     ///< seconds
    int distance = 0;          ///< metres
    Polyline stepPolyline{};
    IconRef stepIcon = IconRef::solid(0xF2F5);
    QString maneuverInstruction{}; ///< the manoeuvre's name as the routing answer gives it
    int routePointIndex = 0;       ///< index of the point whose leg the step belongs to
    double routeStepElevation = 0.0;

    [[nodiscard]] static RouteStep init() { return {}; }

    /** The map form, keys in this order: "id", "instructions", "maneuverInstruction",
     *  "maneuverLocation" {"lat","lng"}, "duration" (real), "distance" (integer), "routeStepElevation"
     *  (real), "routePointIndex" (integer). Throws `MapFormError` on a non-finite number. */
    [[nodiscard]] Json toMap() const;
    /** Strict read of the map form; "duration" and "routeStepElevation" take any number. The step
     *  icon becomes material U+E41E (not the default of `init`), the line an empty line.
     *  Throws `MapFormError`. */
    [[nodiscard]] static RouteStep fromMap(const Json &map);

    bool operator==(const RouteStep &) const = default;
};

/** The JSON encoder writes a step as its map form. */
void to_json(Json &json, const RouteStep &step);

} // namespace velumo
