/*
 * Loads and stores trip logs and their stations, turning database rows into model objects and
 * back. A trip log and its station rows share one `id`: a load fetches the trip logs first and
 * then the stations under their ids, and a save writes the trip log's row before it replaces the
 * station rows. Loading logs a failure and throws it on as a `BackendError`; the writing and
 * deleting operations only log it and then end normally. The owner of a row is the user signed in
 * when the row or query is built.
 */
#include "backend/database_backend_supabase.h"

#include "backend/child_rows.h"
#include "backend/rest_answer.h"
#include "core/global_data.h"
#include "model/dates.h"
#include "model/enum_names.h"

#include <algorithm>
#include <utility>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

const QString kTriplogTable = u"triplogs"_s;
const QString kStationTable = u"triplogsStations"_s;

// Precondition: `currentUser` points to a user, as it is dereferenced here. The id is read anew on
// each call, so two calls with a wait between them can give different users.
QString signedInUserId()
{
    return globalData().currentUser->id;
}

// `station.id` takes the trip log's id, which `stationRow` stores in that column;
// `triplogStationId` is the station's own column. The columns read with a fallback may be absent
// without losing the station.
TriplogStation stationFromRow(const Json &row)
{
    const MapReader reader(row, "triplogsStations");
    TriplogStation station;
    station.id = reader.text("id");
    station.index = reader.integer("index");
    station.triplogStationId = reader.text("triplogStationId");
    // Stored as an index (`enumIndex` in `stationRow`), unlike the trip log's type, which is
    // stored by name. The order of the `RoutePointType` values is therefore part of the stored
    // data: a value inserted in the middle would change the meaning of existing rows.
    station.triplogStationType =
        reader.optEnumIndex<RoutePointType>("triplogStationType").value_or(RoutePointType::empty);
    station.name = reader.optText("name").value_or(QString());
    station.address = reader.optText("address").value_or(QString());
    // Each coordinate falls back by itself: a row with a latitude of 48.1 and no longitude gives
    // (48.1, 0.0).
    station.position =
        LatLng{reader.optAnyNumber("positionLat").value_or(0.0), reader.optAnyNumber("positionLng").value_or(0.0)};
    station.socReached = reader.optAnyNumber("socReached").value_or(0.0);
    station.socLeaved = reader.optAnyNumber("socLeaved").value_or(0.0);
    station.distanceToTriplogStation = reader.optAnyNumber("distanceToTriplogStation").value_or(0.0);
    station.reachedTripStationDateTime = reader.optBackendDate("reachedTripStationDateTime").value_or(emptyDate());
    station.leaveTripStationDateTime = reader.optBackendDate("leaveTripStationDateTime").value_or(emptyDate());
    return station;
}

// The stations come in ready-made, since they are rows of another table, and are moved into the
// trip log. `id` and `name` are read without a fallback here.
Triplog triplogFromRow(const Json &row, QList<TriplogStation> stations)
{
    const MapReader reader(row, "triplogs");
    // These three give an absent column its neutral value: an empty text, 0.0 or `emptyDate()`.
    // They hold `reader` by reference and must not outlive this function.
    const auto text = [&reader](std::string_view key) { return reader.optText(key).value_or(QString()); };
    const auto real = [&reader](std::string_view key) { return reader.optAnyNumber(key).value_or(0.0); };
    const auto date = [&reader](std::string_view key) { return reader.optBackendDate(key).value_or(emptyDate()); };
    // Stored by the value's name; a name that is no value refuses the row.
    const TriplogType type =
        reader.has("tripLogType") ? reader.enumName<TriplogType>("tripLogType") : TriplogType::empty;
    // Designated initialisers have to follow the order in which the fields are declared, so a new
    // field must be added at its declared place, not simply at the end.
    return Triplog::create({
        .id = reader.text("id"),
        .name = reader.text("name"),
        .startTripDateTime = date("startTripDateTime"),
        .endTripDateTime = date("endTripDateTime"),
        .changeDateTime = date("changeDateTime"),
        .startKmMileage = real("startKmMileage"),
        .endKmMileage = real("endKmMileage"),
        .distance = real("distance"),
        .fromPlace = LatLng{real("fromPlaceLatitude"), real("fromPlaceLongitude")},
        .toPlace = LatLng{real("toPlaceLatitude"), real("toPlaceLongitude")},
        .fromPlaceAddress = text("fromPlaceAddress"),
        .toPlaceAddress = text("toPlaceAddress"),
        .tripLogType = type,
        .reasonForTrip = text("reasonForTrip"),
        .carPlateNumber = text("carPlateNumber"),
        .carName = text("carName"),
        .carDescription = text("carDescription"),
        .carMilage = real("carMilage"),
        .driverName = text("driverName"),
        .driverAddress = text("driverAddress"),
        .driverPostcode = text("driverPostcode"),
        .driverCity = text("driverCity"),
        .driverUserId = text("driverUserId"),
        .triplogStations = std::move(stations),
        .consumptionSOC = real("consumptionSOC"),
        .triplogColor = reader.optColor("triplogColor").value_or(RecordColors::transparentBlack),
    });
}

/** The 28 written columns of a trip log (`driverAddress` is never written). */
Json triplogRow(const Triplog &triplog, bool tempTriplog)
{
    Json row = Json::object();
    row["id"] = toStd(triplog.id);
    row["carDescription"] = toStd(triplog.carDescription);
    row["carName"] = toStd(triplog.carName);
    row["carMilage"] = triplog.carMilage;
    row["carPlateNumber"] = toStd(triplog.carPlateNumber);
    row["distance"] = triplog.distance;
    row["driverCity"] = toStd(triplog.driverCity);
    row["driverName"] = toStd(triplog.driverName);
    row["driverPostcode"] = toStd(triplog.driverPostcode);
    row["driverUserId"] = toStd(triplog.driverUserId);
    row["endKmMileage"] = triplog.endKmMileage;
    row["consumptionSOC"] = triplog.consumptionSOC;
    row["endTripDateTime"] = toStd(toBackendDateText(triplog.endTripDateTime));
    row["changeDateTime"] = toStd(toBackendDateText(triplog.changeDateTime));
    row["fromPlaceLatitude"] = triplog.fromPlace.latitude;
    row["fromPlaceLongitude"] = triplog.fromPlace.longitude;
    row["name"] = toStd(triplog.name);
    row["reasonForTrip"] = toStd(triplog.reasonForTrip);
    row["startTripDateTime"] = toStd(toBackendDateText(triplog.startTripDateTime));
    row["startKmMileage"] = triplog.startKmMileage;
    row["toPlaceLatitude"] = triplog.toPlace.latitude;
    row["toPlaceLongitude"] = triplog.toPlace.longitude;
    row["fromPlaceAddress"] = toStd(triplog.fromPlaceAddress);
    row["toPlaceAddress"] = toStd(triplog.toPlaceAddress);
    // `triplogFromRow` finds the type again by this name. Renaming a `TriplogType` value would
    // make it refuse the rows stored under the old name.
    row["tripLogType"] = toStd(enumName(triplog.tripLogType));
    // The owner is the signed-in user, not `driverUserId`; `tripLogLoad` filters on this column.
    row["userId"] = toStd(signedInUserId());
    row["triplogColor"] = toStd(colorToHexString(triplog.triplogColor));
    // The state comes from the caller, as `Triplog` is not asked for it. It decides which of the
    // two lists of `tripLogLoad` shows the trip log.
    row["tempTriplog"] = tempTriplog;
    return row;
}

/** A station row, stored under the trip log's own `id` (a station that still carries another trip
 *  log's id must not land there), with its address and position so that they survive a reload. */
Json stationRow(const QString &triplogId, const TriplogStation &station)
{
    Json row = Json::object();
    row["id"] = toStd(triplogId);
    row["index"] = station.index;
    row["triplogStationType"] = enumIndex(station.triplogStationType);
    row["triplogStationId"] = toStd(station.triplogStationId);
    row["name"] = toStd(station.name);
    row["socReached"] = station.socReached;
    row["socLeaved"] = station.socLeaved;
    row["distanceToTriplogStation"] = station.distanceToTriplogStation;
    row["reachedTripStationDateTime"] = toStd(toBackendDateText(station.reachedTripStationDateTime));
    row["leaveTripStationDateTime"] = toStd(toBackendDateText(station.leaveTripStationDateTime));
    row["address"] = toStd(station.address);
    row["positionLat"] = station.position.latitude;
    row["positionLng"] = station.position.longitude;
    return row;
}

// JSON has no form for NaN or infinity, so such a number must be stopped before the row is sent. A
// NaN in `distance`, for example, throws "the trip log has a number that is not finite
// (/distance)".
void refuseNonFinite(const Json &row, const QString &what)
{
    const QString badNumber = nonFiniteNumberPath(row);
    if (!badNumber.isEmpty())
        throw BackendError(u"%1 has a number that is not finite (%2)"_s.arg(what, badNumber));
}

} // namespace

// Builds the list in two fetches, the trip logs and then all their stations, instead of one
// station query per trip log. A row that cannot be read fails the whole load: the caller gets an
// exception, not a shortened list.
QCoro::Task<QList<Triplog>> DatabaseBackendSupabase::tripLogLoad(bool tempTriplog)
{
    QList<Triplog> triplogs;
    try {
        // The id after the date keeps the order unique, so that the pages of a long list fit together.
        RestQuery query = client->from(kTriplogTable)
                              .select(u"*"_s)
                              .eq(u"userId"_s, signedInUserId())
                              .eq(u"tempTriplog"_s, tempTriplog)
                              .order(u"changeDateTime"_s, false)
                              .order(u"id"_s);
        const Rows rows = require(co_await client->fetch(std::move(query)));
        // Ordering by `id` and then `index` keeps the stations of one trip log together and in
        // travel order, the order in which they are appended below.
        RestQuery stationQuery = client->from(kStationTable).select(u"*"_s).order(u"id"_s).order(u"index"_s);
        const QString triplogColumn = u"id"_s;
        const QStringList triplogIds = parentIdsOf(rows);
        const ChildRows stationsOf =
            co_await ChildRows::fetch(*client, std::move(stationQuery), triplogColumn, triplogIds);
        for (const Json &row : rows) {
            const QString id = MapReader(row, "triplogs").text("id");
            const Rows &stationRows = stationsOf.of(id);
            QList<TriplogStation> stations;
            stations.reserve(qsizetype(stationRows.size()));
            for (const Json &stationRowJson : stationRows)
                stations.append(stationFromRow(stationRowJson));
            triplogs.append(triplogFromRow(row, std::move(stations)));
        }
    } catch (...) {
        // Held in a variable because both the log line and the text of the new exception are made
        // from it.
        const std::exception_ptr error = std::current_exception();
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"tripLogLoad", error);
        throw BackendError(logPrefixText(LogPrefix::SupaBaseDatabaseBackend) + u"tripLogLoad: "_s + errorText(error));
    }
    // Dates are stored as text, which the database orders by the day of the month.
    std::stable_sort(triplogs.begin(), triplogs.end(),
                     [](const Triplog &a, const Triplog &b) { return a.changeDateTime > b.changeDateTime; });
    // The newest change now comes first: 1 March ranks above 28 February, where the text order
    // would put day 28 above day 1. The sort is stable, so trip logs with equal dates keep the
    // order in which the rows came.
    co_return triplogs;
}

// Builds and checks every row before the first request, so a number that is not finite leaves the
// stored trip log and its stations untouched. After that the trip log's row is updated or inserted
// and its stations are replaced.
QCoro::Task<> DatabaseBackendSupabase::tripLogSaveAndChange(bool tempTriplog, Triplog triplog)
{
    try {
        // Built before the first wait, which also fixes the `userId` of the row: a change of user
        // during the requests does not alter it.
        Json row = triplogRow(triplog, tempTriplog);
        refuseNonFinite(row, u"the trip log"_s);
        std::vector<Json> stations;
        stations.reserve(std::size_t(triplog.triplogStations.size()));
        for (const TriplogStation &station : triplog.triplogStations) {
            stations.push_back(stationRow(triplog.id, station));
            refuseNonFinite(stations.back(), u"station %1"_s.arg(station.index));
        }

        // Looked up by id alone, without the temporary state. A trip log saved first as temporary
        // and later as permanent thus stays one row, whose `tempTriplog` changes from true to
        // false.
        RestQuery selection = client->from(kTriplogTable).select(u"id"_s).eq(u"id"_s, triplog.id);
        const Rows existing = require(co_await client->fetch(std::move(selection)));
        if (existing.empty()) {
            RestQuery insertion = client->from(kTriplogTable).insert(std::move(row));
            require(co_await client->execute(std::move(insertion)));
        } else {
            RestQuery update = client->from(kTriplogTable).update(std::move(row)).eq(u"id"_s, triplog.id);
            require(co_await client->execute(std::move(update)));
        }

        // Clears all station rows of this trip log, so that a station taken out of the list does
        // not stay behind: with three stored and two in the list, two remain. It has to run before
        // the insertions, which use the same id and would be deleted with the rest.
        RestQuery deletion = client->from(kStationTable).deleteRows().eq(u"id"_s, triplog.id);
        require(co_await client->execute(std::move(deletion)));
        for (Json &station : stations) {
            RestQuery insertion = client->from(kStationTable).insert(std::move(station));
            require(co_await client->execute(std::move(insertion)));
        }
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"tripLogSaveAndChange", std::current_exception());
    }
}

// Writes the one column only, so the other columns, `changeDateTime` among them, keep their values
// while the trip log moves to the other list of `tripLogLoad`.
QCoro::Task<> DatabaseBackendSupabase::triplogChangeTempState(bool tempTriplog, QString id)
{
    try {
        Json row = Json::object();
        row["tempTriplog"] = tempTriplog;
        RestQuery update = client->from(kTriplogTable).update(std::move(row)).eq(u"id"_s, id);
        require(co_await client->execute(std::move(update)));
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"triplogChangeTempState", std::current_exception());
    }
}

QCoro::Task<> DatabaseBackendSupabase::triplogDelete(Triplog triplog, bool tempTriplog)
{
    try {
        // Both conditions must hold: a trip log whose stored state differs from `tempTriplog` is
        // not deleted, even though its id matches.
        QList<std::pair<QString, RestValue>> match{{u"id"_s, triplog.id}, {u"tempTriplog"_s, tempTriplog}};
        RestQuery deletion = client->from(kTriplogTable).deleteRows().match(match);
        require(co_await client->execute(std::move(deletion)));
    } catch (...) {
        logOperationError(LogPrefix::SupaBaseDatabaseBackend, u"triplogDelete", std::current_exception());
    }
}

QCoro::Task<> DatabaseBackendSupabase::triplogTempDelete()
{
    try {
        // The user condition limits the deletion to the signed-in user's temporary trip logs; with
        // the state alone the query would ask for those of all users.
        QList<std::pair<QString, RestValue>> match{{u"tempTriplog"_s, true}, {u"userId"_s, signedInUserId()}};
        RestQuery deletion = client->from(kTriplogTable).deleteRows().match(match);
        require(co_await client->execute(std::move(deletion)));
    } catch (...) {
        logOperationError(LogPrefix::SupaBaseDatabaseBackend, u"triplogTempDelete", std::current_exception());
    }
}

} // namespace velumo
