/*
 * Keeps the trip log and route progress of a navigation up to date. Most functions work directly
 * on the record passed in and leave saving to the caller. The exception is the coroutine at the
 * end, which looks up a route in the global list, dates it and awaits the database save.
 */
#include "navigation_session/navigation_trip.h"

#include "backend/database_backend_supabase.h"
#include "core/global_lists.h"

namespace velumo {

TriplogStation triplogStationAt(const Triplog &triplog, const RoutePoint &point, RoutePointType type, QString name,
                                double socPercent, double distanceKm, QDateTime now)
{
    // The index is the current station count, so append each station before building the next, or
    // two share an index. Both charge values start equal; a charging stop needs socLeaved raised
    // afterwards.
    return TriplogStation::create({
        .id = triplog.id,
        .index = int(triplog.triplogStations.size()),
        .triplogStationType = type,
        .name = std::move(name),
        .address = point.routePointFormattedAddress,
        .position = point.routePointCoordinates,
        .socReached = socPercent,
        .socLeaved = socPercent,
        .distanceToTriplogStation = distanceKm,
        .reachedTripStationDateTime = now,
        .leaveTripStationDateTime = now,
    });
}

double triplogSocConsumption(const Triplog &triplog)
{
    const QList<TriplogStation> &stations = triplog.triplogStations;
    double used = 0.0;
    // Leaving at 80, arriving at 50, leaving at 90 and arriving at 60 gives 30 + 30 = 60.
    for (qsizetype i = 1; i < stations.size(); ++i)
        used += stations[i - 1].socLeaved - stations[i].socReached;
    return used;
}

void routeMarkPointVisited(RouteData &route, const QString &routePointId)
{
    for (RoutePoint &point : route.routePoints) {
        // No early exit, since several points may carry the same id.
        if (point.routePointId == routePointId)
            point.visited = true;
    }
}

int firstUnvisitedPointFromStart(const RouteData &route)
{
    for (qsizetype i = 0; i < route.routePoints.size(); ++i) {
        if (!route.routePoints[i].visited)
            return int(i);
    }
    return -1;
}

bool stampLastStationLeave(Triplog &triplog, const QDateTime &now)
{
    if (triplog.triplogStations.isEmpty())
        return false;
    triplog.triplogStations.last().leaveTripStationDateTime = now;
    return true;
}

QCoro::Task<> updateLastDriven(QDateTime date, QString routeId)
{
    std::shared_ptr<RouteData> stored;
    for (const std::shared_ptr<RouteData> &route : std::as_const(globalLists().personalRouteList)) {
        if (route && route->id == routeId) {
            stored = route;
            break;
        }
    }
    if (!stored || stored->modelState == ModelState::empty)
        co_return;
    // This changes the object the list itself holds, so the new date is visible there before the
    // save completes. The local shared pointer keeps the route alive across the await, even if the
    // list is refilled meanwhile.
    stored->lastDriven = date;
    // The list holds the last routes while the routes tab shows them: a route is saved as the kind
    // it is, never turned from a last route into a personal one.
    co_await databaseBackend().personalRouteSaveAndChange(*stored, globalLists().lastRoutesShown);
}

} // namespace velumo
