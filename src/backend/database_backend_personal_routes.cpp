/*
 * Stores a route as one header row plus one row per point, and joins them again when loading.
 * Reading goes through pointFromRow and routeFromHeader, which keep the stored id or, for a route
 * shared by another user, give header and points one new id. Saving turns the points into rows
 * first, then writes the header, then replaces the stored points. Last routes lie in the same
 * tables and differ by the lastRoute flag, through which they are loaded, capped and cleared.
 * Loading a shared route throws on failure, while the other class methods log it and return
 * normally.
 */
#include "backend/database_backend_supabase.h"

#include "backend/child_rows.h"
#include "backend/rest_answer.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "model/dates.h"
#include "model/enum_names.h"
#include "model/icon_ref.h"
#include "model/uuid.h"

#include <algorithm>
#include <utility>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// Header and points are linked by the id column. In the points table it holds the route's id, the
// same for all points of a route; routePointId names the single point and routePointNumber its
// place in the sequence.
const QString kHeaderTable = u"personalRoutesHeader"_s;
const QString kPointsTable = u"personalRoutesPoints"_s;

// Read anew at each call, so a call after a co_await gives the user signed in at that moment.
// currentUser has to be set.
QString signedInUserId()
{
    return globalData().currentUser->id;
}

/** One stored point. `routeId` is the `id` the point gets: the stored one, or the id of a copy. */
RoutePoint pointFromRow(const Json &row, const std::optional<QString> &routeId)
{
    const MapReader reader(row, "personalRoutesPoints");
    const auto text = [&reader](std::string_view key) { return reader.optText(key).value_or(QString()); };

    // A point stored without an id of its own gets a fresh one at each load; it reaches the table
    // only when the route is saved.
    QString pointId = text("routePointId");
    if (pointId.isEmpty())
        pointId = newUuid();
    // The icon has no default: a point without one is refused like any other bad column.
    const IconRef icon = routePointIconFromText(reader.text("routePointIcon"));

    // Designated initializers have to keep the order in which RoutePoint declares its fields. The
    // marker starts with a default LatLng; the point's real position is in routePointCoordinates.
    RoutePoint point{
        .modelState = ModelState::filled,
        .id = routeId ? *routeId : text("id"),
        .routePointId = pointId,
        .routePointName = text("routePointName"),
        .routePointInputName = text("routePointInputName"),
        .routePointCoordinates = reader.optPosition("routePointLat", "routePointLng"),
        .routePointFormattedAddress = text("routePointFormattedAddress"),
        .routePointDescription = text("routePointDescription"),
        .routePointType = reader.optEnumIndex<RoutePointType>("routePointType").value_or(RoutePointType::destination),
        .routePointIcon = icon,
        .routePointMarker = MarkerSpec{LatLng{}, 30.0, 30.0, icon},
        .chargingStationId = text("chargingStationId"),
        .chargingStationEnbwId = text("chargingStationEnbwId"),
        .placeId = text("placeId"),
    };
    return point;
}

// With copyId set, the route gets that id and emptyDate() as its last drive; without it, the
// stored values. The owner is the signed-in user in both cases. The caller has to read the points
// with the same choice, or their id would differ from the route's. Id, name and description have
// no fallback here, unlike colour and date.
RouteData routeFromHeader(const Json &header, QList<RoutePoint> points, std::optional<QString> copyId)
{
    const MapReader reader(header, "personalRoutesHeader");
    const QString storedId = reader.text("id");
    const QString routeName = reader.text("routeName");
    const QString routeDescription = reader.text("routeDescription");
    const Color cardColor = reader.optColor("routeCardColor").value_or(RecordColors::transparentBlack);
    // A shared copy starts undriven; the stored date is not read.
    const QDateTime lastDriven = copyId ? emptyDate() : reader.optBackendDate("lastDriven").value_or(emptyDate());
    return RouteData::create(copyId ? *copyId : storedId, signedInUserId(), routeName, routeDescription, cardColor,
                             RecordColors::routeLine, std::move(points), lastDriven);
}

// The filter fixes the id, so routePointNumber alone decides the order of the rows.
RestQuery pointsQuery(const BackendClient &client, const QString &routeId)
{
    RestQuery query = client.from(kPointsTable).select(u"*"_s).eq(u"id"_s, routeId);
    query.order(u"id"_s).order(u"routePointNumber"_s);
    return query;
}

/** The point rows of a route, in route order. Built before anything is sent, so that a point that
 *  cannot be stored (a number that is not finite) stops the save before the header is touched. */
std::vector<Json> pointRows(const RouteData &route)
{
    std::vector<Json> rows;
    rows.reserve(std::size_t(route.routePoints.size()));
    int number = 0;
    for (const RoutePoint &point : route.routePoints) {
        Json row = Json::object();
        row["id"] = toStd(route.id);
        row["routePointId"] = toStd(point.routePointId);
        // Numbered from 0 by place in the list, whatever numbers were stored before: three points
        // get 0, 1 and 2. The loading queries sort by this column to restore the sequence.
        row["routePointNumber"] = number++;
        row["routePointLat"] = point.routePointCoordinates.latitude;
        row["routePointLng"] = point.routePointCoordinates.longitude;
        row["routePointDescription"] = toStd(point.routePointDescription);
        row["routePointFormattedAddress"] = toStd(point.routePointFormattedAddress);
        row["routePointName"] = toStd(point.routePointName);
        row["routePointInputName"] = toStd(point.routePointInputName);
        // Stored as a number, so the order of the enumerators in RoutePointType is part of the
        // stored format: moving one would change the meaning of rows already saved.
        row["routePointType"] = enumIndex(point.routePointType);
        row["chargingStationId"] = toStd(point.chargingStationId);
        row["chargingStationEnbwId"] = toStd(point.chargingStationEnbwId);
        row["placeId"] = toStd(point.placeId);
        row["routePointIcon"] = toStd(iconText(point.routePointIcon));
        // JSON has no notation for NaN or infinity. The counter has already moved on at this
        // point, hence the minus 1 in the message: for the third point number is 3 and the text
        // says 2, the same as routePointNumber in the row.
        const QString badNumber = nonFiniteNumberPath(row);
        if (!badNumber.isEmpty())
            throw BackendError(u"route point %1 has a number that is not finite (%2)"_s.arg(number - 1).arg(badNumber));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

QCoro::Task<QList<RouteData>> DatabaseBackendSupabase::personalRoutesLoad(bool lastRoute)
{
    // Declared outside the try block, so that an error midway still returns the routes completed
    // before it.
    QList<RouteData> routes;
    try {
        RestQuery headerQuery =
            client->from(kHeaderTable).select(u"*"_s).eq(u"userId"_s, signedInUserId()).eq(u"lastRoute"_s, lastRoute);
        // Ends with the id, so that the pages of a long list fit together.
        if (lastRoute)
            headerQuery.order(u"lastDriven"_s, false).order(u"id"_s);
        else
            headerQuery.order(u"id"_s);
        const Rows headers = require(co_await client->fetch(std::move(headerQuery)));
        RestQuery pointQuery = client->from(kPointsTable).select(u"*"_s);
        pointQuery.order(u"id"_s).order(u"routePointNumber"_s);
        const QString routeColumn = u"id"_s;
        const QStringList routeIds = parentIdsOf(headers);
        // The points of all headers come through one ChildRows call instead of a query per route,
        // and are then picked out by route id in the loop.
        const ChildRows pointsOf = co_await ChildRows::fetch(*client, std::move(pointQuery), routeColumn, routeIds);
        for (const Json &header : headers) {
            const QString routeId = MapReader(header, "personalRoutesHeader").text("id");
            const Rows &pointRowsOfRoute = pointsOf.of(routeId);
            QList<RoutePoint> points;
            points.reserve(qsizetype(pointRowsOfRoute.size()));
            // The points are converted before the header, so a skipped route leaves nothing in the
            // result. Errors other than OffGlobePositionError pass on to the outer handler and end
            // the load.
            try {
                for (const Json &row : pointRowsOfRoute)
                    points.append(pointFromRow(row, std::nullopt));
            } catch (const OffGlobePositionError &error) {
                // A point off the globe leaves out its route: a route without that point is another route.
                logSkippedRow(LogPrefix::DatabaseBackendSupabase, u"personalRoutesLoad", error);
                continue;
            }
            routes.append(routeFromHeader(header, std::move(points), std::nullopt));
        }
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"personalRoutesLoad", std::current_exception());
    }
    // The stored dates are text, which the database orders by the day of the month: the newest
    // first is only right after sorting by the date itself.
    if (lastRoute)
        std::stable_sort(routes.begin(), routes.end(), [](const RouteData &a, const RouteData &b) {
            // Greater-than puts the newest first, and a route without a date counts as
            // emptyDate(). The sort is stable, so routes with equal dates keep the order of the
            // query.
            return a.lastDriven.value_or(emptyDate()) > b.lastDriven.value_or(emptyDate());
        });
    co_return routes;
}

QCoro::Task<> DatabaseBackendSupabase::personalRouteSaveAndChange(RouteData route, bool lastRoute)
{
    try {
        std::vector<Json> points = pointRows(route);

        Json header = Json::object();
        header["id"] = toStd(route.id);
        header["userId"] = toStd(signedInUserId());
        header["routeName"] = toStd(route.routeName);
        header["routeDescription"] = toStd(route.routeDescription);
        header["routeCardColor"] = toStd(colorToHexString(route.routeCardColor));
        header["lastRoute"] = lastRoute;
        // The column gets text in either case: a route without a last drive is stored with
        // kEmptyBackendDateText.
        header["lastDriven"] =
            toStd(route.lastDriven ? toBackendDateText(*route.lastDriven) : kEmptyBackendDateText.toString());
        // Written in place, never deleted first: a failure after this leaves the route loadable.
        QStringList conflictColumns{u"id"_s};
        RestQuery upsert = client->from(kHeaderTable).upsert(std::move(header), conflictColumns);
        require(co_await client->execute(std::move(upsert)));

        // The stored points go before the new ones are inserted. Otherwise a route shortened from
        // five points to three would keep the old rows numbered 3 and 4 and load them at its end.
        RestQuery deletion = client->from(kPointsTable).deleteRows().eq(u"id"_s, route.id);
        require(co_await client->execute(std::move(deletion)));
        // Each row is moved into its query, so points cannot be used again after this loop.
        for (Json &row : points) {
            RestQuery insertion = client->from(kPointsTable).insert(std::move(row));
            require(co_await client->execute(std::move(insertion)));
        }
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackenSupabase, u"personalRouteSaveAndChange", std::current_exception());
    }
}

// Id and owner have to match together, so the id of another user's route deletes nothing. Failures
// are logged here, which lets personalLastRouteDeleteAll go on with the next route.
QCoro::Task<> DatabaseBackendSupabase::personalRouteDelete(QString routeId)
{
    try {
        QList<std::pair<QString, RestValue>> match{{u"id"_s, routeId}, {u"userId"_s, signedInUserId()}};
        RestQuery deletion = client->from(kHeaderTable).deleteRows().match(match);
        require(co_await client->execute(std::move(deletion)));
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"personalRouteDelete", std::current_exception());
    }
}

// With onlySurplus false, one request deletes all last routes of the user. With it true, the
// permitted number stays and the others are deleted one by one.
QCoro::Task<> DatabaseBackendSupabase::personalLastRouteDeleteAll(bool onlySurplus)
{
    try {
        if (!onlySurplus) {
            QList<std::pair<QString, RestValue>> match{{u"lastRoute"_s, true}, {u"userId"_s, signedInUserId()}};
            RestQuery deletion = client->from(kHeaderTable).deleteRows().match(match);
            require(co_await client->execute(std::move(deletion)));
            co_return;
        }
        // The order decides which routes survive: the rows at the front, with the highest
        // lastAccess, are kept, and the id settles ties.
        RestQuery query = client->from(kHeaderTable)
                              .select(u"id"_s)
                              .eq(u"lastRoute"_s, true)
                              .eq(u"userId"_s, signedInUserId())
                              .order(u"lastAccess"_s, false)
                              .order(u"id"_s);
        const Rows rows = require(co_await client->fetch(std::move(query)));
        // A negative maximum keeps no last route, like 0.
        const auto keep = std::size_t(std::max(0, globalLists().globalParameters.maxCountLastRoutes));
        // Collected completely before the first deletion, so a row that cannot be read ends the
        // method while nothing has been deleted yet.
        QStringList surplus;
        // Starts behind the rows to keep: with a maximum of 3 and five rows, indexes 3 and 4 are
        // surplus. With only two rows the loop does not run.
        for (std::size_t i = keep; i < rows.size(); ++i)
            surplus.append(MapReader(rows[i], "personalRoutesHeader").optText("id").value_or(QString()));
        for (const QString &routeId : surplus)
            co_await personalRouteDelete(routeId);
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"personalLastRouteDeleteAll", std::current_exception());
    }
}

// Reads another user's route and returns it as a copy for the signed-in user. Nothing is written
// here, so the copy lasts only if the caller saves it.
QCoro::Task<RouteData> DatabaseBackendSupabase::personalRouteLoadShared(QString routeId, QString userId)
{
    try {
        QList<std::pair<QString, RestValue>> match{{u"userId"_s, userId}, {u"id"_s, routeId}};
        RestQuery selection = client->from(kHeaderTable).select(u"*"_s).match(match);
        const Rows headers = require(co_await client->fetch(std::move(selection)));
        // May refer into headers, which therefore has to stay unchanged through the second fetch;
        // as a local of the coroutine it lives until the end of the block.
        const Json &header = firstRow(headers);
        const QString copyId = newUuid();
        const QString storedId = MapReader(header, "personalRoutesHeader").text("id");
        // The points are looked up under the stored id but read with copyId, which the header gets
        // too, so both parts of the copy belong together.
        RestQuery query = pointsQuery(*client, storedId);
        const Rows rows = require(co_await client->fetch(std::move(query)));
        QList<RoutePoint> points;
        points.reserve(qsizetype(rows.size()));
        for (const Json &row : rows)
            points.append(pointFromRow(row, copyId));
        co_return routeFromHeader(header, std::move(points), copyId);
    } catch (...) {
        // Kept in a variable because the log and the new exception both need it. Callers get a
        // BackendError whatever type the original error had.
        const std::exception_ptr error = std::current_exception();
        logOperationError(LogPrefix::SupaBaseDatabaseBackend, u"personalRouteLoadShared", error);
        throw BackendError(logPrefixText(LogPrefix::SupaBaseDatabaseBackend) + u"personalRouteLoadShared: "_s +
                           errorText(error));
    }
}

} // namespace velumo
