/*
 * Builds the compute-routes request in two steps: computeRoutesBody turns points and options into
 * JSON, and buildComputeRoutesCall wraps that JSON into a POST with its headers. The JSON type
 * keeps insertion order, so the order of the assignments is the order of the members sent. Nothing
 * is sent here and no state is kept.
 */
#include "routing/routes_api_request.h"

namespace velumo {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Gives {"location": {"latLng": {"latitude": ..., "longitude": ...}}}, the form that origin and
// destination take as it is.
Json waypoint(const LatLng &point)
{
    Json latLng = Json::object();
    latLng["latitude"] = point.latitude;
    latLng["longitude"] = point.longitude;
    Json location = Json::object();
    location["latLng"] = std::move(latLng);
    Json result = Json::object();
    result["location"] = std::move(location);
    return result;
}

} // namespace

RoutesTravelMode routesTravelModeFor(RouteCalculationForVehicle vehicle)
{
    // There is no default case, so that compilers can warn when a new vehicle is not listed.
    switch (vehicle) {
    case RouteCalculationForVehicle::bike:
    case RouteCalculationForVehicle::electricBike:
        return RoutesTravelMode::bicycle;
    case RouteCalculationForVehicle::electricCar:
    case RouteCalculationForVehicle::refuelCar:
    case RouteCalculationForVehicle::walking:
        break;
    }
    return RoutesTravelMode::drive;
}

Json computeRoutesBody(const QList<LatLng> &points, const ComputeRoutesOptions &options)
{
    Json body = Json::object();
    body["origin"] = waypoint(points.front());
    Json intermediates = Json::array();
    // Skips the first and last point: of four points, 1 and 2 become stops. With one or two points
    // the loop does not run and an empty list is sent.
    for (qsizetype i = 1; i + 1 < points.size(); ++i) {
        Json stop = Json::object();
        stop["via"] = false;
        stop["vehicleStopover"] = true;
        stop["location"] = std::move(waypoint(points[i])["location"]);
        intermediates.push_back(std::move(stop));
    }
    body["intermediates"] = std::move(intermediates);
    body["destination"] = waypoint(points.back());
    const bool drive = options.travelMode == RoutesTravelMode::drive;
    body["travelMode"] = drive ? "DRIVE" : "BICYCLE";
    if (drive) {
        body["routingPreference"] = "TRAFFIC_AWARE_OPTIMAL";
        body["trafficModel"] = "BEST_GUESS";
    }
    body["polylineQuality"] = "HIGH_QUALITY";
    body["polylineEncoding"] = "ENCODED_POLYLINE";
    body["computeAlternativeRoutes"] = options.computeAlternativeRoutes;
    Json modifiers = Json::object();
    modifiers["avoidTolls"] = options.avoidTolls;
    modifiers["avoidHighways"] = options.avoidHighways;
    modifiers["avoidFerries"] = options.avoidFerries;
    body["routeModifiers"] = std::move(modifiers);
    body["optimizeWaypointOrder"] = false;
    if (drive)
        body["extraComputations"] = Json::array({"TRAFFIC_ON_POLYLINE"});
    body["languageCode"] = "de-DE";
    body["units"] = "METRIC";
    return body;
}

QUrl serviceEndpoint(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString basePath = url.path();
    // A base path of "/api/" or "/api" gives "/api/" plus the path, and an empty base path gives
    // "/" plus the path.
    if (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + u'/' + path);
    return url;
}

HttpCall buildComputeRoutesCall(const QUrl &routesUrl, const QString &apiKey, const Json &body)
{
    HttpCall call;
    call.verb = "POST";
    call.request.setUrl(serviceEndpoint(routesUrl, u"directions/v2:computeRoutes"_s));
    call.request.setRawHeader("X-Goog-Api-Key", apiKey.toUtf8());
    call.request.setRawHeader("Content-Type", "application/json");
    // Asks for every field. A narrower mask would have to keep all the members that the answer
    // parser reads.
    call.request.setRawHeader("X-Goog-FieldMask", "*");
    const std::string text = body.dump();
    call.body = QByteArray(text.data(), qsizetype(text.size()));
    return call;
}

} // namespace velumo
