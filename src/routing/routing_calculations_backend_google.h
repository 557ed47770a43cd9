#pragma once

#include "model/geo_position.h"
#include "model/google_api_counter.h"
#include "model/route_configuration.h"
#include "model/route_data.h"
#include "platform/service_settings.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace velumo {

/** The kind of client that calculates routes; it has no operations of its own. */
class RoutingCalculationsBackend {
public:
    virtual ~RoutingCalculationsBackend() = default;
};

/** What the Google client takes from the rest of the application. */
struct GoogleRoutingHooks {
    /** The Google key. Read at every request, never kept: a key loaded (or changed) later must be the
     *  one that is sent. */
    std::function<QString()> googleApiKey;
    /** Counts one successful routes call in the user's usage counter. Started and not awaited; its
     *  failures are its own. */
    std::function<void(GoogleApiCounter)> countCall;
};

/** The client of the Google Routes, Elevation and Roads APIs: calculates routes and writes them into
 *  the route records, fetches a route's height profile, and snaps a position to the road.
 *
 *  It keeps no state between calls. The base URLs come from the deployment settings (stand-ins on
 *  loopback in tests); keys are read per request and never logged, nor is any request URL (the
 *  Elevation and Roads keys travel in the query). Every operation reports its failures with one error
 *  line and its neutral result; none throws. A route is written only from a complete, consistent
 *  answer: a failing answer leaves the route's figures as they were. */
class RoutingCalculationsBackendGoogle : public RoutingCalculationsBackend {
public:
    RoutingCalculationsBackendGoogle(QNetworkAccessManager &network, ServiceSettings settings,
                                     GoogleRoutingHooks hooks);

    /** Calculates `route` (start, stop-overs, charging stops, destination) and fills it from the first
     *  route of the answer; a copy of it becomes the current route. A first point of type
     *  `currentLocation` is moved to the current position before the request. Bikes ride as
     *  "BICYCLE". On failure the route keeps its former figures and the current route stays. */
    QCoro::Task<std::shared_ptr<RouteData>> routingCalculation(std::shared_ptr<RouteData> route,
                                                               RouteConfiguration routeConfiguration);

    /** Calculates `route` with alternatives when the configuration asks for them ("DRIVE" always):
     *  writes each alternative in turn into `route` (which ends holding the last one), each with its
     *  own line colour, and keeps a copy of each; the copies become the calculated-route list and the
     *  first of them the current route. On failure the calculated-route list is emptied and the
     *  current route stays. */
    QCoro::Task<> routingOverviewScreenCalculation(std::shared_ptr<RouteData> route,
                                                   RouteConfiguration routeConfiguration);

    /** Samples the route line about every 200 m, asks for the heights in batches of at most 500, one
     *  after the other, and stores distances and heights in the route. Any failure (no line, an error
     *  answer, a count that does not match) leaves both profile lists empty, never half-filled. A
     *  line of fewer than two positions leaves the route unchanged. */
    QCoro::Task<std::shared_ptr<RouteData>> getElevationProfilForRoute(std::shared_ptr<RouteData> route);

    /** The nearest position on a road, or `position` itself when nothing was snapped or the request
     *  failed. */
    QCoro::Task<GeoPosition> snapToRoad(GeoPosition position);

private:
    [[nodiscard]] QString googleApiKey() const;
    void countRoutesCall() const;

    QNetworkAccessManager &m_network;
    ServiceSettings m_settings;
    GoogleRoutingHooks m_hooks;
};

/** The single Google routing client of the run, created on first use with the deployment's service
 *  settings (`loadServiceSettings`), a network access manager of its own, the Google key of
 *  `apiKeyFor(Interfaces::google)` read at every request, and `googleApiCounterAdd` of the single
 *  backend, started and not awaited. UI thread only. */
[[nodiscard]] RoutingCalculationsBackendGoogle &routingCalculationsBackendGoogle();

/** Drops the single client, so that the next use reads the settings again (tests only). */
void resetRoutingCalculationsBackendGoogleForTests();

} // namespace velumo
