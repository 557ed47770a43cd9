#pragma once

#include "backend/backend_client.h"
#include "backend/api_keys.h"
#include "backend/backend_error.h"
#include "model/car_consumption_measurement.h"
#include "model/car_data.h"
#include "model/global_parameter.h"
#include "model/google_api_counter.h"
#include "model/lat_lng.h"
#include "model/map_form.h"
#include "model/notification_data.h"
#include "model/place_data.h"
#include "model/route_configuration.h"
#include "model/route_data.h"
#include "model/shared_position.h"
#include "model/triplog.h"
#include "model/user_data.h"

#include <QDateTime>

#include <QList>
#include <QString>
#include <QStringView>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace velumo {

/** The class name at the start of an operation's error line. Four spellings are in use; each
 *  operation keeps its own, so that existing log searches and alerts keep matching. */
enum class LogPrefix {
    DatabaseBackendSupabase, ///< "DatabaseBackendSupabase - ": `_getMap`, `_setMap` and most operations
    DatabaseBackenSupabase,  ///< "DatabaseBackenSupabase - ": carMeasurementDataLoad, personalRouteSaveAndChange
    SupaBaseDatabaseBackend, ///< "SupaBaseDatabaseBackend - ": carLoad, carSaveAndChange, carLoadSharedCar, …
    SupabaseDatabaseBackend, ///< "SupabaseDatabaseBackend - ": carSetActive, carDelete, placeDelete
};

/** "DatabaseBackendSupabase - " and its three variants. */
[[nodiscard]] QString logPrefixText(LogPrefix prefix);

/** Writes the one error line of a failed operation: "<prefix> - <operation>: <error>". An operation
 *  whose line has a blank before the colon passes its name with that blank. */
void logOperationError(LogPrefix prefix, QStringView operation, QStringView error);
/** The same for a caught exception: its what() text, or "unknown error". */
void logOperationError(LogPrefix prefix, QStringView operation, const std::exception_ptr &error);
/** Writes the warning of a row a list load leaves out because a position in it is off the globe
 *  (`OffGlobePositionError`): "<prefix> - <operation>: skipped a row: <reason>". The rest of the list
 *  loads. */
void logSkippedRow(LogPrefix prefix, QStringView operation, const OffGlobePositionError &error);
/** The text of a caught exception: its what() text, or "unknown error". */
[[nodiscard]] QString errorText(const std::exception_ptr &error);

/** The one class that talks to the database: it owns the backend client and offers one
 *  asynchronous operation per table operation.
 *
 *  Pattern of a table operation: prepare the neutral result; inside one try block build each query
 *  with `client->from(table)`, await it with `require(co_await client->fetch(…))` (or `execute`), and
 *  read the rows column by column with a strict `MapReader` (a missing column takes the default the
 *  table names, a present one must have the right type); on any exception write exactly one line
 *  with `logOperationError` and return the neutral result. No retries.
 *
 *  Stored forms and their readers (`MapReader` over a row, a missing or null column = `opt…`):
 *  dates `optBackendDate(c).value_or(emptyDate())`; colours `optColor(c).value_or(transparentBlack)`;
 *  ";"-lists `splitList`/`joinList`; maps `_getMap`/`_setMap`; enums by index `optEnumIndex<E>`, by name
 *  `enumFromName<E>(text).value_or(E::unknown)`; languages `appLanguageFromText`; booleans `optBoolean`;
 *  reals `optAnyNumber`; integers `optInteger` (12.0 refused); rows written with `MapWriter` or `Json`.
 *
 *  The operations of each table live in a file of their own (`database_backend_<table>.cpp`) and are
 *  declared in that table's section below. */
class DatabaseBackendSupabase {
public:
    explicit DatabaseBackendSupabase(std::unique_ptr<BackendClient> client);
    ~DatabaseBackendSupabase();
    DatabaseBackendSupabase(const DatabaseBackendSupabase &) = delete;
    DatabaseBackendSupabase &operator=(const DatabaseBackendSupabase &) = delete;

    /** The backend client of the deployment's settings (environment, then velumo.ini). */
    [[nodiscard]] static std::unique_ptr<BackendClient> _createClient();

    /** Created once, never replaced or closed. */
    const std::unique_ptr<BackendClient> client;

    /** The JSON value a stored text holds; on text that is not JSON logs
     *  "DatabaseBackendSupabase - _getMap: <error>" and gives nothing. The caller decides whether the
     *  value has the kind it needs. */
    [[nodiscard]] std::optional<Json> _getMap(const QString &text) const;
    /** The JSON text of a map; a value without a JSON form (a NaN or infinite number) logs
     *  "DatabaseBackendSupabase - _setMap: <error>" and gives "{}". */
    [[nodiscard]] QString _setMap(const Json &map) const;

    // ---- API keys and the Google usage counter (database_backend_api_keys.cpp) -----------------

    /** Every row of `apiKeys` (ordered by id); on any error one line
     *  "DatabaseBackendSupabase - apiKeysLoad: …" and an empty list. */
    [[nodiscard]] QCoro::Task<QList<ApiKey>> apiKeysLoad();
    /** Inserts one `googleApiCounter` row. Never fails outwards: an error is only logged
     *  ("DatabaseBackendSupabase - googleApiCounterAdd: …"). Callers do not wait for it: they start
     *  it with `fireAndForget`. */
    [[nodiscard]] QCoro::Task<> googleApiCounterAdd(GoogleApiCounter counter);

    // ---- user rows and trusted users (database_backend_users.cpp) --------------------------------
    //
    // Other users are reached only through the directory view `userDirectory` (id, name, user name,
    // picture URL of users who allow contact or who are the caller's trusted users) and through
    // database functions that check the caller's right; the table `userData` itself gives each user
    // only their own row.

    /** The signed-in user's record with its trusted users, found by the id the authentication
     *  service gave the session (never by a typed e-mail or user name, which another row could hold):
     *  a new session id, then the session and last-log-in stamps on that row (by id), then the record
     *  read from the row (its `lastLoggedIn` is the previous log-in) with its trusted users. No row:
     *  a new default record. On an error "DatabaseBackendSupabase - userLogIn: …" and a new default
     *  record; stamps already written stay. */
    [[nodiscard]] QCoro::Task<UserData> userLogIn(QString authUserId);
    /** Whether the signed-in user `userId` has a row; nothing when that cannot be read (the service
     *  unreachable or refusing), so that a failed read is never taken for a missing row. Errors:
     *  "DatabaseBackendSupabase - userHasRow: …". */
    [[nodiscard]] QCoro::Task<std::optional<bool>> userHasRow(QString userId);
    /** Writes `sessionId` on the row of `userId`. Errors: "DatabaseBackendSupabase - userSetSessionId: …". */
    [[nodiscard]] QCoro::Task<> userSetSessionId(QString userId, QString sessionId);
    /** Writes the current local time as `lastLoggedIn` on the row of `userId`. Errors:
     *  "DatabaseBackendSupabase - userSetLastLoggedIn: …". */
    [[nodiscard]] QCoro::Task<> userSetLastLoggedIn(QString userId);
    /** Replaces `user->trustedUsers`, once all are loaded, by the users of the ids in the user's
     *  own `trustedUsers` column, one `userLoadById` after the other; an id without a visible row is
     *  skipped. Empty or missing column: an empty list without further requests. Errors (no row for
     *  the user included): "DatabaseBackendSupabase - userLoadTrustedUsers: …"; the list stays as it
     *  was. */
    [[nodiscard]] QCoro::Task<> userLoadTrustedUsers(std::shared_ptr<UserData> user);
    /** The public profile of one user (id, name, user name, picture URL) from the directory; e-mail,
     *  address and picture text stay empty. No row: a new default record. No error guard: errors
     *  reach the caller. */
    [[nodiscard]] QCoro::Task<UserData> userLoadById(QString id);
    /** Updates the user's own row, or inserts it when there is none. The e-mail is stored trimmed
     *  and in lower case, the user name in lower case; `sessionId` is not written. Errors:
     *  "DatabaseBackendSupabase - userDataSaveAndChange: …". */
    [[nodiscard]] QCoro::Task<> userDataSaveAndChange(UserData user);
    /** Whether a user row holds this e-mail (compared trimmed and in lower case), asked of a
     *  database function that answers only yes or no; works before sign-in. Errors:
     *  "DatabaseBackendSupabase - userCheckIfExists: …" and false. */
    [[nodiscard]] QCoro::Task<bool> userCheckIfExists(QString email);
    /** Accepts the trust request of `userId`: adds the signed-in user's id to that user's trust list
     *  (a database function that requires a pending trustedUserAdded notification of that user to
     *  the signed-in user). Errors: "DatabaseBackendSupabase - userAddToTrustedUser: …". */
    [[nodiscard]] QCoro::Task<> userAddToTrustedUser(QString userId);
    /** Takes the signed-in user's id out of `userId`'s trust list. Errors:
     *  "DatabaseBackendSupabase - userRemoveFromTrustedUser: …". */
    [[nodiscard]] QCoro::Task<> userRemoveFromTrustedUser(QString userId);
    /** Takes `userId`, which must be the signed-in user, out of every trust list (its first entry in
     *  each). Errors: "DatabaseBackendSupabase - userDataRemoveFromAllTrustedUser : …". */
    [[nodiscard]] QCoro::Task<> userDataRemoveFromAllTrustedUser(QString userId);
    /** Every other user open to social contacts, with name and user name, from the directory, in
     *  the order of their ids. Errors: "DatabaseBackendSupabase - userDataSearchAndLoad: …" and the
     *  records built before. */
    [[nodiscard]] QCoro::Task<QList<UserData>> userDataSearchAndLoad();

    // ---- notifications and shared positions (database_backend_notifications.cpp) ----------------

    /** The notifications addressed to the signed-in user, oldest first (by the backend's creation
     *  stamp). On any error "DatabaseBackendSupabase - notificationGetAllForUser: …" and an empty list. */
    [[nodiscard]] QCoro::Task<QList<std::shared_ptr<NotificationData>>> notificationGetAllForUser();
    /** Stores a new notification. The backend accepts it only with the signed-in user as sender and
     *  takes the sender's name and picture from the sender's row. A position-share offer is not
     *  stored when the sender already shares its position with the receiver. Gives whether the
     *  backend has what the sender wanted (false only after an error, which is logged as
     *  "DatabaseBackendSupabase - notificationSave: …"). */
    [[nodiscard]] QCoro::Task<bool> notificationSave(NotificationData notification);
    /** Deletes the signed-in user's received notification `id`. Errors:
     *  "DatabaseBackendSupabase - notificationDelete: …". */
    [[nodiscard]] QCoro::Task<> notificationDelete(QString id);
    /** Sets the read flag of the signed-in user's received notification `id`. Errors:
     *  "DatabaseBackendSupabase - notificationSetAsRead: …". */
    [[nodiscard]] QCoro::Task<> notificationSetAsRead(QString id, bool read);
    /** Marks the signed-in user's received notification `id` as shown on the device. Errors:
     *  "DatabaseBackendSupabase - notificationSetAsPlatformSend: …". */
    [[nodiscard]] QCoro::Task<> notificationSetAsPlatformSend(QString id);
    /** Deletes the position-share offers the signed-in user has sent. Errors:
     *  "DatabaseBackendSupabase - notificationDeleteWithClass: …". */
    [[nodiscard]] QCoro::Task<> notificationDeleteWithClass();
    /** Deletes every position share of the signed-in user. Errors:
     *  "DatabaseBackendSupabase - notificationDeleteSharedPositio: …". */
    [[nodiscard]] QCoro::Task<> notificationDeleteSharedPositio();
    /** `share`: writes the signed-in user's position for `targetUser` (one row per pair, the newer
     *  position replacing the older). Not `share`: deletes all of the signed-in user's shares. Errors:
     *  "DatabaseBackendSupabase - userDataShareActualPosition: …". */
    [[nodiscard]] QCoro::Task<> userDataShareActualPosition(LatLng position, bool share, UserData targetUser);
    /** The position `userId` shares with the signed-in user; (0, 0) at the empty date when none.
     *  Errors: "DatabaseBackendSupabase - userDataGetSharedPositions: …" and that default. */
    [[nodiscard]] QCoro::Task<SharedPosition> userDataGetSharedPositions(QString userId);

    // ---- route configuration and global parameters (database_backend_configuration.cpp) ---------

    /** The signed-in user's route configuration; the defaults (a new id) when there is no row or the
     *  row cannot be read ("DatabaseBackendSupabase - routeConfigurationLoad: …"). */
    [[nodiscard]] QCoro::Task<RouteConfiguration> routeConfigurationLoad();
    /** Updates the signed-in user's configuration row, found by the user (so a configuration that
     *  carries another id, e.g. the defaults after a failed load, never adds a second row), or
     *  inserts it. Errors: "DatabaseBackendSupabase - routeConfigurationSave: …". */
    [[nodiscard]] QCoro::Task<> routeConfigurationSave(RouteConfiguration configuration);
    /** The signed-in user's parameters: the defaults when there is no row; a row's missing columns
     *  take their column defaults. On an error "DatabaseBackendSupabase - globalParametersLoad: …"
     *  and the record as filled up to the failing column. */
    [[nodiscard]] QCoro::Task<GlobalParameter> globalParametersLoad();
    /** Inserts or updates the signed-in user's parameter row. No error guard: a failure is raised
     *  as BackendError to the caller. */
    [[nodiscard]] QCoro::Task<> globalParametersSave(GlobalParameter parameters);

    // ---- cars and consumption measurements (database_backend_cars.cpp) --------------------------

    /** The signed-in user's cars by id; each active row becomes `currentCar` (the last one wins) and
     *  starts `carSetActive` without waiting. Errors: "SupaBaseDatabaseBackend - carLoad: …" and the
     *  cars appended before (the failing row's car included when only its `activeCar` is bad). */
    [[nodiscard]] QCoro::Task<QList<std::shared_ptr<CarData>>> carLoad();
    /** Updates or inserts the signed-in user's car row, then starts `carSetActive` for it without
     *  waiting (`currentCar` is not changed). A car whose constants hold a non-finite number is not
     *  stored. Errors: "SupaBaseDatabaseBackend - carSaveAndChange: …". */
    [[nodiscard]] QCoro::Task<> carSaveAndChange(CarData car);
    /** Marks the car active and every other car of the signed-in user inactive. Errors:
     *  "SupabaseDatabaseBackend - carSetActive: …". */
    [[nodiscard]] QCoro::Task<> carSetActive(CarData car);
    /** Deletes the signed-in user's car row. Errors: "SupabaseDatabaseBackend - carDelete: …". */
    [[nodiscard]] QCoro::Task<> carDelete(CarData car);
    /** A copy, owned by the signed-in user with a new id, of the car `carId` of `ownerId`; the
     *  backend shows that car only to the receiver of a car-share notification for it. On any error
     *  (no such row included) "SupaBaseDatabaseBackend - carLoadSharedCar: …" and a default car,
     *  whose model state is `empty`: never store that. */
    [[nodiscard]] QCoro::Task<CarData> carLoadSharedCar(QString carId, QString ownerId);
    /** Inserts one measurement (time as UTC ISO-8601 text); a measurement with a non-finite figure is
     *  not stored. Errors: "DatabaseBackendSupabase - carMeasurementDataSave: …". */
    [[nodiscard]] QCoro::Task<> carMeasurementDataSave(CarConsumptionMeasurement measurement);
    /** The measurements of `carId` in `configuration` taken between `from` and `to`, in the
     *  order of their ids, times in local time. Errors: "DatabaseBackenSupabase - carMeasurementDataLoad: …"
     *  and the measurements appended before. */
    [[nodiscard]] QCoro::Task<QList<CarConsumptionMeasurement>>
    carMeasurementDataLoad(QString configuration, QString carId, QDateTime to, QDateTime from);

    // ---- stored routes (database_backend_personal_routes.cpp) -----------------------------------
    // Headers in `personalRoutesHeader` (personal and last routes, told apart by `lastRoute`), one
    // row per point in `personalRoutesPoints` under the header's `id`; deleting a header removes its
    // points. Steps, figures and lines of a calculated route are not stored.

    /** The signed-in user's personal routes (ordered by `id`) or last routes (newest `lastDriven`
     *  first), each with its points in stored order. On an error: one line
     *  "DatabaseBackendSupabase - personalRoutesLoad: …" and the routes completed before it. */
    [[nodiscard]] QCoro::Task<QList<RouteData>> personalRoutesLoad(bool lastRoute = false);
    /** Stores the route under its `id` for the signed-in user: the header is written with an upsert,
     *  then the route's points are replaced (deleted, then inserted one by one in route order). A
     *  failure leaves the earlier route loadable; it is logged as
     *  "DatabaseBackenSupabase - personalRouteSaveAndChange: …". A route holding a number that is not
     *  finite is refused before anything is sent. */
    [[nodiscard]] QCoro::Task<> personalRouteSaveAndChange(RouteData route, bool lastRoute = false);
    /** Deletes one stored route of the signed-in user with its points
     *  ("DatabaseBackendSupabase - personalRouteDelete: …" on an error). */
    [[nodiscard]] QCoro::Task<> personalRouteDelete(QString routeId);
    /** `onlySurplus`: deletes the last routes beyond `maxCountLastRoutes` of the global parameters
     *  (by `lastAccess`, newest kept; a negative maximum counts as 0), each through
     *  `personalRouteDelete`; otherwise all last routes in one request
     *  ("DatabaseBackendSupabase - personalLastRouteDeleteAll: …" on an error). */
    [[nodiscard]] QCoro::Task<> personalLastRouteDeleteAll(bool onlySurplus);
    /** A copy, owned by the signed-in user, of the route `routeId` of `userId`: a new `id` on the
     *  route and its points, `lastDriven` the empty date. The backend shows another user's route only
     *  through a route-share notification addressed to the signed-in user. On an error logs
     *  "SupaBaseDatabaseBackend - personalRouteLoadShared: …" and raises `BackendError` with the same
     *  text, so nothing is returned to store. */
    [[nodiscard]] QCoro::Task<RouteData> personalRouteLoadShared(QString routeId, QString userId);

    // ---- trip logs (database_backend_triplogs.cpp) ----------------------------------------------
    // One row per trip log in `triplogs` (`tempTriplog` true while a navigation records it), one row
    // per station in `triplogsStations` under the trip log's `id`.

    /** The signed-in user's regular (`tempTriplog` false) or temporary trip logs with their stations,
     *  most recently changed first. On an error logs "DatabaseBackendSupabase - tripLogLoad: …" and
     *  raises `BackendError` "SupaBaseDatabaseBackend - tripLogLoad: …". */
    [[nodiscard]] QCoro::Task<QList<Triplog>> tripLogLoad(bool tempTriplog = false);
    /** Inserts or updates the trip log (owner: the signed-in user) and rewrites all its stations
     *  under its `id`, with their address and position. "DatabaseBackendSupabase -
     *  tripLogSaveAndChange: …" on an error; a trip log holding a number that is not finite is
     *  refused before anything is sent. */
    [[nodiscard]] QCoro::Task<> tripLogSaveAndChange(bool tempTriplog, Triplog triplog);
    /** Sets `tempTriplog` of the trip log `id`. */
    [[nodiscard]] QCoro::Task<> triplogChangeTempState(bool tempTriplog, QString id);
    /** Deletes the trip log when its `tempTriplog` equals the flag (its stations go with it). */
    [[nodiscard]] QCoro::Task<> triplogDelete(Triplog triplog, bool tempTriplog = false);
    /** Deletes every temporary trip log of the signed-in user. */
    [[nodiscard]] QCoro::Task<> triplogTempDelete();

    // ---- places and published places (database_backend_places.cpp) ------------------------------
    // The user's places in `placeData`; places published to every user in `placeDataShared`, whose
    // rows carry their publisher as `userId` and change only by that user.

    /** The signed-in user's places ordered by `id`; the places built before an error
     *  ("DatabaseBackendSupabase - placeLoad: …"). */
    [[nodiscard]] QCoro::Task<QList<PlaceData>> placeLoad();
    /** Every published place ordered by `id`, `published` set and `rating` read; the places built
     *  before an error ("DatabaseBackendSupabase - placeSharedLoad: …"). */
    [[nodiscard]] QCoro::Task<QList<PlaceData>> placeSharedLoad();
    /** Updates the place's row or inserts it for the signed-in user. `chargingStationEnbwID` is
     *  written by the insert only. */
    [[nodiscard]] QCoro::Task<> placeSaveAndChange(PlaceData place);
    /** Deletes that place of the signed-in user ("SupabaseDatabaseBackend - placeDelete: …"). */
    [[nodiscard]] QCoro::Task<> placeDelete(PlaceData place);
    /** A copy, owned by the signed-in user and with a new `id`, of the place `placeId` of `userId`.
     *  The backend shows another user's place only through a place-share notification addressed to
     *  the signed-in user. On any error: one line "SupaBaseDatabaseBackend - placeLoadShared: …" and
     *  a new unsaved place (`modelState` `empty`), which callers must not store. */
    [[nodiscard]] QCoro::Task<PlaceData> placeLoadShared(QString placeId, QString userId);
    /** Updates or inserts the published copy of the place (same `id`), owned by the signed-in user,
     *  with the signed-in user's name as `sharedByUserName`. Only its publisher can change a
     *  published place: the update matches the owner too. Errors:
     *  "DatabaseBackendSupabase - placeSharedSaveAndChange: …". */
    [[nodiscard]] QCoro::Task<> placeSharedSaveAndChange(PlaceData place);
};

/** The single backend: the first use creates it (`DatabaseBackendSupabase::_createClient`), every
 *  later use gives the same object. UI thread only. */
[[nodiscard]] DatabaseBackendSupabase &databaseBackend();

/** Installs the single backend before its first use (the start-up, and tests that point it at a
 *  stand-in). Throws std::logic_error when one exists already. */
void setDatabaseBackend(std::unique_ptr<DatabaseBackendSupabase> backend);
/** Drops the single backend (tests only). */
void resetDatabaseBackendForTests();

} // namespace velumo
