/*
 * Keeps the global list of stored routes in step with the backend. Loading empties the list,
 * waits, then puts in a whole new one; storing changes the list first and waits afterwards. Saves
 * of one route id are chained through a shared table: each waits for the one-shot of the save
 * before it and fires its own at the end. The table has no lock, so this relies on calls from one
 * thread.
 */
#include "routing/personal_routes.h"

#include "backend/database_backend_supabase.h"
#include "core/global_lists.h"
#include "routing/route_utilities.h"

#include "platform/async.h"

#include <QHash>

namespace velumo {

namespace {

QList<std::shared_ptr<RouteData>> sharedRecords(QList<RouteData> routes)
{
    QList<std::shared_ptr<RouteData>> list;
    list.reserve(routes.size());
    for (RouteData &route : routes)
        list.append(std::make_shared<RouteData>(std::move(route)));
    return list;
}

} // namespace

QCoro::Task<QList<std::shared_ptr<RouteData>>> reloadPersonalRoutes()
{
    // Emptied before the wait, so routes of the former mode are not listed while the new ones
    // load.
    globalLists().personalRouteList = {};
    // The routes of the mode the routes tab showed last, so a new home screen lists what its tab says.
    QList<RouteData> routes = co_await databaseBackend().personalRoutesLoad(globalLists().lastRoutesShown);
    globalLists().personalRouteList = sharedRecords(std::move(routes));
    personalRoutesSetMarkers();
    co_return QList<std::shared_ptr<RouteData>>(globalLists().personalRouteList);
}

QCoro::Task<> purgeLastRoutes(bool onlySurplus)
{
    co_await databaseBackend().personalLastRouteDeleteAll(onlySurplus);
    if (!globalLists().lastRoutesShown)
        co_return;
    if (onlySurplus) {
        globalLists().personalRouteList = {};
        co_return;
    }
    QList<RouteData> routes = co_await databaseBackend().personalRoutesLoad(true);
    globalLists().personalRouteList = sharedRecords(std::move(routes));
}

QCoro::Task<> saveAsLastRoute(std::shared_ptr<RouteData> route)
{
    if (!route)
        co_return;
    routeSetMarkers(*route);
    routeSetIcons(*route);
    if (route->routeName.isEmpty() && !route->routePoints.isEmpty())
        route->routeName = route->routePoints.last().routePointName;
    co_await databaseBackend().personalRouteSaveAndChange(*route, true);
}

namespace {

/** The saves of one route id still running or waiting: each waits for the one before it. */
struct SaveQueue {
    // Counts the running save as well as the waiting ones; at 0 the table entry is erased.
    int pending = 0;
    // The one-shot of the save queued last, which the next save waits for; null in a new entry.
    std::shared_ptr<OneShot> lastDone;
};

QHash<QString, SaveQueue> &saveQueues()
{
    static QHash<QString, SaveQueue> queues;
    return queues;
}

/** Releases the next save of the route however this one ends. */
struct SaveTurn {
    QString id;
    std::shared_ptr<OneShot> done;
    ~SaveTurn()
    {
        done->fire();
        // Looked up afresh by id, since other saves may have changed the table during the wait.
        auto found = saveQueues().find(id);
        if (found != saveQueues().end() && --found->pending == 0)
            saveQueues().erase(found);
    }
};

} // namespace

QCoro::Task<QList<std::shared_ptr<RouteData>>> storePersonalRoute(std::shared_ptr<RouteData> route)
{
    if (!route)
        co_return QList<std::shared_ptr<RouteData>>(globalLists().personalRouteList);
    routeSetMarkers(*route);
    routeSetIcons(*route);
    QList<std::shared_ptr<RouteData>> &list = globalLists().personalRouteList;
    bool replaced = false;
    for (std::shared_ptr<RouteData> &entry : list) {
        if (entry && entry->id == route->id) {
            entry = route;
            replaced = true;
        }
    }
    if (!replaced)
        list.append(route);

    RouteData snapshot = *route;
    // This reference is used only before the first wait, because a save of another route may
    // insert into the table and move its entries. Three quick saves A, B and C of one id bring
    // `pending` to 3: B waits for A, C for B, and the entry goes when C ends.
    SaveQueue &queue = saveQueues()[route->id];
    const std::shared_ptr<OneShot> previous = queue.lastDone;
    // Lives as long as the coroutine, so its destructor passes the turn on even when the save
    // throws.
    const SaveTurn turn{route->id, std::make_shared<OneShot>()};
    queue.lastDone = turn.done;
    ++queue.pending;
    if (previous)
        co_await previous->wait();
    co_await databaseBackend().personalRouteSaveAndChange(std::move(snapshot), false);
    co_return QList<std::shared_ptr<RouteData>>(globalLists().personalRouteList);
}

} // namespace velumo
