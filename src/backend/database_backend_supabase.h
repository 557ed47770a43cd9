#pragma once

#include "backend/backend_client.h"
#include "backend/api_keys.h"
#include "backend/backend_error.h"
#include "model/google_api_counter.h"
#include "model/map_form.h"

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

/** The one class that talks to the database: it owns the backend client and offers one
 *  asynchronous operation per table operation.
 *
 *  Pattern of a table operation: prepare the neutral result; inside one try block build each query
 *  with `client->from(table)`, await it with `require(co_await client->fetch(…))` (or `execute`), and
 *  read the rows column by column with a strict `MapReader` (a missing column takes the default the
 *  table names, a present one must have the right type); on any exception write exactly one line
 *  with `logOperationError` and return the neutral result. No retries.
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

    /** Every row of `apiKeys`, in the backend's order; on any error one line
     *  "DatabaseBackendSupabase - apiKeysLoad: …" and an empty list. */
    [[nodiscard]] QCoro::Task<QList<ApiKey>> apiKeysLoad();
    /** Inserts one `googleApiCounter` row. Never fails outwards: an error is only logged
     *  ("DatabaseBackendSupabase - googleApiCounterAdd: …"). Callers do not wait for it: they start
     *  it with `fireAndForget`. */
    [[nodiscard]] QCoro::Task<> googleApiCounterAdd(GoogleApiCounter counter);

    // ---- user rows and trusted users ------------------------------------------------------------

    // ---- notifications and shared positions -----------------------------------------------------

    // ---- route configuration and global parameters ----------------------------------------------

    // ---- cars and consumption measurements ------------------------------------------------------

    // ---- stored routes ---------------------------------------------------------------------------

    // ---- trip logs --------------------------------------------------------------------------------

    // ---- places and published places --------------------------------------------------------------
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
