/*
 * Runs the requests for route calculation, height profiles and road snapping. Each operation is a
 * coroutine that builds a call, awaits send, then checks the transport, the HTTP status and the
 * parsed body in that order before it uses the answer. The two route calculations share the
 * request helpers and the usage count, but differ in travel mode, in how many routes they keep and
 * in what a failure clears. A single client, created on first use, owns its network access manager
 * and reaches the key and the usage counter through hooks.
 */
#include "routing/routing_calculations_backend_google.h"

#include "backend/api_keys.h"
#include "backend/database_backend_supabase.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "platform/async.h"
#include "platform/http_call.h"
#include "platform/log.h"
#include "routing/calculated_routes.h"
#include "routing/elevation_api.h"
#include "routing/route_building.h"
#include "routing/route_utilities.h"
#include "routing/routes_api_parser.h"
#include "routing/routes_api_request.h"

#include <QDateTime>
#include <QNetworkAccessManager>

#include <chrono>

namespace velumo {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A Routes answer of a few alternatives with their steps and lines is a few MB for the longest trips;
// an elevation batch holds at most kElevationBatchSize heights; a snap answers one point.
constexpr HttpLimits kRoutesLimits{30s, 2min, 32 * 1024 * 1024};
constexpr HttpLimits kElevationLimits{30s, 1min, 4 * 1024 * 1024};
constexpr HttpLimits kRoadsLimits{15s, 30s, 1024 * 1024};

constexpr auto kPrefix = "RoutingCalculationsBackendGoogle - ";
// The road-snapping lines have always been written without the "s"; log searches rely on it.
constexpr auto kSnapPrefix = "RoutingCalculationBackendGoogle - snapToRoad: ";

void logError(const char *operation, const QString &detail)
{
    appLogger()->error("{}{}: {}", kPrefix, operation, detail);
}

// Keeps the order of the route points, which decides what becomes origin, stop and destination in
// the request.
QList<LatLng> requestPoints(const RouteData &route)
{
    QList<LatLng> points;
    points.reserve(route.routePoints.size());
    for (const RoutePoint &point : route.routePoints)
        points.append(point.routePointCoordinates);
    return points;
}

ComputeRoutesOptions optionsFor(const RouteConfiguration &configuration, RoutesTravelMode mode)
{
    // The values are matched by position. Four of them are neighbouring bools, so a changed order
    // in ComputeRoutesOptions would still compile and silently swap settings.
    return ComputeRoutesOptions{mode, configuration.moreThanOneRoute, configuration.avoidTolls,
                                configuration.avoidHighways, configuration.avoidFerries};
}

// Changes the route itself, not a copy, so the request and the record agree on the start. Only the
// first point is looked at; a later point of the same type keeps its coordinates.
void moveCurrentLocationStart(RouteData &route)
{
    if (!route.routePoints.isEmpty() && route.routePoints.front().routePointType == RoutePointType::currentLocation)
        route.routePoints.front().routePointCoordinates = toLatLng(globalData().currentPosition);
}

/** The body of a text answer for a log line: at most 2000 characters. */
QString bodyText(const QByteArray &body)
{
    // The bytes are cut before decoding, so that a large answer is not converted in full for one
    // log line.
    QString text = QString::fromUtf8(body.left(4000));
    if (text.size() > 2000)
        text = text.left(2000) + u"…"_s;
    return text;
}

/** The single client with the network access manager it uses (declared first: destroyed last). */
struct SingleClient {
    QNetworkAccessManager network;
    RoutingCalculationsBackendGoogle client;

    // The key hook is a function, not a stored key, so each request asks apiKeyFor again. The
    // counter hook hands its task to fireAndForget, so a route calculation does not wait for the
    // database.
    SingleClient()
        : client(network, loadServiceSettings(),
                 GoogleRoutingHooks{[] { return apiKeyFor(Interfaces::google); },
                                    [](GoogleApiCounter counter) {
                                        fireAndForget(databaseBackend().googleApiCounterAdd(std::move(counter)));
                                    }})
    {
    }
};

// Holds the pointer in a function-local static, which starts out empty and is set up on first use.
// The accessor fills it and the test reset empties it; a reference obtained before a reset dangles
// afterwards.
std::unique_ptr<SingleClient> &singleClientSlot()
{
    static std::unique_ptr<SingleClient> instance;
    return instance;
}

} // namespace

RoutingCalculationsBackendGoogle &routingCalculationsBackendGoogle()
{
    auto &slot = singleClientSlot();
    if (!slot)
        slot = std::make_unique<SingleClient>();
    return slot->client;
}

void resetRoutingCalculationsBackendGoogleForTests()
{
    singleClientSlot().reset();
}

// The network access manager is kept by reference and must outlive the client, while settings and
// hooks are owned.
RoutingCalculationsBackendGoogle::RoutingCalculationsBackendGoogle(QNetworkAccessManager &network,
                                                                   ServiceSettings settings, GoogleRoutingHooks hooks)
    : m_network(network), m_settings(std::move(settings)), m_hooks(std::move(hooks))
{
}

QString RoutingCalculationsBackendGoogle::googleApiKey() const
{
    // An unset hook gives an empty key, and the request is still built and sent with it.
    return m_hooks.googleApiKey ? m_hooks.googleApiKey() : QString();
}

void RoutingCalculationsBackendGoogle::countRoutesCall() const
{
    if (m_hooks.countCall)
        m_hooks.countCall(
            GoogleApiCounter(QDateTime::currentDateTime(), 1, GoogleApiNames::routes, globalData().currentUser->id));
}

// Route and configuration are taken by value: the coroutine keeps its own share of the route,
// which therefore stays alive while the answer is awaited. The same pointer is returned on success
// and on failure, so a caller cannot tell the two apart by it.
QCoro::Task<std::shared_ptr<RouteData>>
RoutingCalculationsBackendGoogle::routingCalculation(std::shared_ptr<RouteData> route,
                                                     RouteConfiguration routeConfiguration)
{
    constexpr const char *operation = "routingCalculation";
    appLogger()->debug("{}{}: {}", kPrefix, operation, route->id);
    if (route->routePoints.isEmpty()) {
        logError(operation, u"the route has no points"_s);
        co_return route;
    }
    moveCurrentLocationStart(*route);
    const auto body = computeRoutesBody(
        requestPoints(*route),
        optionsFor(routeConfiguration, routesTravelModeFor(routeConfiguration.routeCalculationForVehicle)));
    HttpCall call = buildComputeRoutesCall(m_settings.routesUrl, googleApiKey(), body);
    const Result<HttpAnswer> answer = co_await send(m_network, std::move(call), kRoutesLimits);
    if (!answer.ok()) {
        logError(operation, answer.failure().detail);
        co_return route;
    }
    if (answer.value().status != 200) {
        logError(operation, describeHttpError(answer.value()));
        co_return route;
    }
    // Counted as soon as the status is 200, before parsing, so an answer that turns out to be
    // unreadable still counts as one call.
    countRoutesCall();
    const auto parsed = parseComputeRoutesAnswer(answer.value().body);
    if (!parsed.ok()) {
        logError(operation, parsed.failure().detail);
        co_return route;
    }
    // The parser refuses an answer without routes, so a first one exists here.
    const RoutesRoute &first = parsed.value().front();
    // The fit is checked before anything is written, so a refused answer leaves the figures alone.
    if (const auto misfit = checkRouteFitsAnswer(*route, first)) {
        logError(operation, misfit->detail);
        co_return route;
    }
    writeRoutesRoute(*route, first);
    route->routeState = RouteState::calculated;
    routeAddChargingTimes(*route);
    // Comes last, because the current route is a copy: it has to be taken after the figures, the
    // state and the charging times are in place.
    routeSetAsCurrent(*route);
    co_return route;
}

QCoro::Task<> RoutingCalculationsBackendGoogle::routingOverviewScreenCalculation(std::shared_ptr<RouteData> route,
                                                                                 RouteConfiguration routeConfiguration)
{
    constexpr const char *operation = "routingOverviewScreenCalculation";
    // Every failure goes through here, so that the list cannot go on showing alternatives of an
    // earlier calculation.
    const auto fail = [&](const QString &detail) {
        setCalculatedRoutes(QList<RouteData>{});
        logError(operation, detail);
    };
    if (route->routePoints.isEmpty()) {
        fail(u"the route has no points"_s);
        co_return;
    }
    moveCurrentLocationStart(*route);
    // The mode is fixed to driving, whatever vehicle the configuration names; routingCalculation
    // derives it from the vehicle instead.
    const auto body = computeRoutesBody(requestPoints(*route), optionsFor(routeConfiguration, RoutesTravelMode::drive));
    HttpCall call = buildComputeRoutesCall(m_settings.routesUrl, googleApiKey(), body);
    const Result<HttpAnswer> answer = co_await send(m_network, std::move(call), kRoutesLimits);
    if (!answer.ok()) {
        fail(answer.failure().detail);
        co_return;
    }
    if (answer.value().status != 200) {
        fail(describeHttpError(answer.value()));
        co_return;
    }
    countRoutesCall();
    const auto parsed = parseComputeRoutesAnswer(answer.value().body);
    if (!parsed.ok()) {
        fail(parsed.failure().detail);
        co_return;
    }
    // Without a current car the charging time per 100 km counts as 0.
    const auto &car = globalLists().currentCar;
    auto alternatives = buildAlternatives(*route, parsed.value(), car ? car->chargingTimePer100km : 0.0);
    if (!alternatives.ok()) {
        fail(alternatives.failure().detail);
        co_return;
    }
    // The list must be set before the next statement, which takes its first entry.
    setCalculatedRoutes(alternatives.value());
    // The current route is a copy of the first entry of the list, so that its copyFromId names it.
    routeSetAsCurrent(*globalLists().calculatedRouteList.front());
}

QCoro::Task<std::shared_ptr<RouteData>>
RoutingCalculationsBackendGoogle::getElevationProfilForRoute(std::shared_ptr<RouteData> route)
{
    constexpr const char *operation = "getElevationProfilForRoute";
    // Clears both lists together, so that distances and heights never differ in length after a
    // failure.
    const auto fail = [&](const QString &detail) {
        logError(operation, detail);
        route->elevationProfileDistances = {};
        route->elevationProfileHeights = {};
    };
    if (!route->routePolyline) {
        fail(u"the route has no line"_s);
        co_return route;
    }
    // The line is copied (cheaply: the list is shared until written) so that a change of the route
    // while a batch is on its way cannot change what is sampled.
    const QList<GeoPosition> line = route->routePolyline->points;
    // A single position spans no distance to sample. This is not treated as a failure: nothing is
    // logged and a former profile stays.
    if (line.size() < 2)
        co_return route;
    const ElevationSamples samples = sampleRouteLine(line);
    QList<double> heights;
    heights.reserve(samples.positions.size());
    for (qsizetype first = 0; first < samples.positions.size(); first += kElevationBatchSize) {
        // The last batch takes what is left: with a batch size of 500, 1200 samples go out as 500,
        // 500 and 200.
        const qsizetype count = std::min(kElevationBatchSize, samples.positions.size() - first);
        // The span only refers to the samples, which stay unchanged in the coroutine until all
        // batches are done.
        const std::span<const GeoPosition> batch(samples.positions.constData() + first, std::size_t(count));
        HttpCall call = buildElevationCall(m_settings.elevationUrl, googleApiKey(), batch);
        const Result<HttpAnswer> answer = co_await send(m_network, std::move(call), kElevationLimits);
        if (!answer.ok()) {
            fail(answer.failure().detail);
            co_return route;
        }
        if (answer.value().status != 200) {
            fail(describeHttpError(answer.value()));
            co_return route;
        }
        // The expected count is passed along because heights are matched to samples by position
        // alone; one missing height would shift all that follow.
        const auto batchHeights = parseElevationAnswer(answer.value().body, count);
        if (!batchHeights.ok()) {
            fail(batchHeights.failure().detail);
            co_return route;
        }
        heights.append(batchHeights.value());
    }
    // The route is written only after the last batch has succeeded. Until then the heights gather
    // in a local list, so a failure midway leaves no partial profile.
    route->elevationProfileDistances = samples.distancesM;
    route->elevationProfileHeights = std::move(heights);
    co_return route;
}

QCoro::Task<GeoPosition> RoutingCalculationsBackendGoogle::snapToRoad(GeoPosition position)
{
    HttpCall call = buildSnapToRoadCall(m_settings.roadsUrl, googleApiKey(), position);
    const Result<HttpAnswer> answer = co_await send(m_network, std::move(call), kRoadsLimits);
    if (!answer.ok()) {
        appLogger()->error("{}{}", kSnapPrefix, answer.failure().detail);
        co_return position;
    }
    // Position and answer are logged before the status is checked, so the debug lines also appear
    // for error answers.
    appLogger()->debug("{}{}", kSnapPrefix, latLngText(position));
    appLogger()->debug("{}{}", kSnapPrefix, bodyText(answer.value().body));
    if (answer.value().status != 200) {
        appLogger()->error("{}{}", kSnapPrefix, bodyText(answer.value().body));
        co_return position;
    }
    const auto snapped = parseSnapToRoadAnswer(answer.value().body);
    if (!snapped.ok()) {
        appLogger()->error("{}{}", kSnapPrefix, snapped.failure().detail);
        co_return position;
    }
    // A readable answer without a snapped point is not an error; the given position is returned
    // without an error line.
    co_return snapped.value().value_or(position);
}

} // namespace velumo
