// The Google Routes answer parser on any body, and what the application does with an answer it
// accepts: the alternatives are built into a route of four points (one a charging stop) and each
// must be storable as a map form.

#include "fuzz_support.h"

#include "model/map_form.h"
#include "routing/route_building.h"
#include "routing/routes_api_parser.h"

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

RouteData fourPointRoute()
{
    RouteData route = RouteData::create(u"route"_s, u"user"_s, u"Route"_s, QString(), RecordColors::defaultCard,
                                        RecordColors::routeLine, RouteData::defaultRoutePoints(), std::nullopt);
    RoutePoint charging;
    charging.routePointType = RoutePointType::chargingStation;
    RoutePoint stopover;
    stopover.routePointType = RoutePointType::stopover;
    route.routePoints.insert(1, charging);
    route.routePoints.insert(2, stopover);
    return route;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Result<QList<RoutesRoute>> answer = parseComputeRoutesAnswer(fuzz::inputView(data, size));
    if (!answer.ok())
        return 0;
    fuzz::require(!answer.value().isEmpty(), "an accepted answer has a route");
    RouteData route = fourPointRoute();
    const Result<QList<RouteData>> alternatives = buildAlternatives(route, answer.value(), 37.5);
    if (!alternatives.ok())
        return 0;
    for (const RouteData &alternative : alternatives.value()) {
        try {
            (void)alternative.toMap();
        } catch (const MapFormError &error) {
            fuzz::require(false, "a route built from an answer can be stored", QString::fromStdString(error.what()));
        }
    }
    return 0;
}
