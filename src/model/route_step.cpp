/*
 * Converts one manoeuvre to and from its map form, the innermost record of a stored route. The
 * line and the icon are not written, so reading replaces both with fixed values, and a step from
 * `init` does not compare equal after a round trip.
 */
#include "model/route_step.h"

namespace velumo {

Json RouteStep::toMap() const
{
    MapWriter w("RouteStep");
    w.text("id", id).text("instructions", instructions).text("maneuverInstruction", maneuverInstruction);
    w.latLng("maneuverLocation", maneuverLocation);
    w.real("duration", duration).integer("distance", distance).real("routeStepElevation", routeStepElevation);
    w.integer("routePointIndex", routePointIndex);
    return w.take();
}

RouteStep RouteStep::fromMap(const Json &map)
{
    const MapReader r(map, "RouteStep");
    // All ten members are named, so the stored id is kept and no UUID is generated.
    return RouteStep{
        .id = r.text("id"),
        .instructions = r.text("instructions"),
        .maneuverLocation = r.latLng("maneuverLocation"),
        .duration = r.anyNumber("duration"),
        .distance = r.integer("distance"),
        .stepPolyline = Polyline{},
        .stepIcon = IconRef::material(0xE41E),
        .maneuverInstruction = r.text("maneuverInstruction"),
        .routePointIndex = r.integer("routePointIndex"),
        .routeStepElevation = r.anyNumber("routeStepElevation"),
    };
}

void to_json(Json &json, const RouteStep &step)
{
    json = step.toMap();
}

} // namespace velumo
