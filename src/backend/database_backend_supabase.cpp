/*
 * Holds the single backend object and the helpers its operations share for error lines and for
 * maps stored as JSON text. The object lives in one slot, filled either by `setDatabaseBackend`
 * beforehand or by the first `databaseBackend()` call; once it is filled, installing another
 * throws. JSON that cannot be read or written ends as a log line and a neutral value, not as an
 * exception. The slot has no lock, so its users must stay on one thread.
 */
#include "backend/database_backend_supabase.h"

#include "model/json_depth.h"
#include "platform/log.h"
#include "platform/service_settings.h"

#include <stdexcept>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<DatabaseBackendSupabase> &instanceSlot()
{
    static std::unique_ptr<DatabaseBackendSupabase> instance;
    return instance;
}

} // namespace

QString logPrefixText(LogPrefix prefix)
{
    switch (prefix) {
    case LogPrefix::DatabaseBackendSupabase:
        return u"DatabaseBackendSupabase - "_s;
    case LogPrefix::DatabaseBackenSupabase:
        return u"DatabaseBackenSupabase - "_s;
    case LogPrefix::SupaBaseDatabaseBackend:
        return u"SupaBaseDatabaseBackend - "_s;
    case LogPrefix::SupabaseDatabaseBackend:
        return u"SupabaseDatabaseBackend - "_s;
    }
    return u"DatabaseBackendSupabase - "_s;
}

void logOperationError(LogPrefix prefix, QStringView operation, QStringView error)
{
    // The prefix text already ends in " - ", so the format puts nothing between the first two
    // fields: `carDelete` failing with "timeout" gives "SupabaseDatabaseBackend - carDelete:
    // timeout".
    appLogger()->error("{}{}: {}", logPrefixText(prefix), operation.toString(), error.toString());
}

void logOperationError(LogPrefix prefix, QStringView operation, const std::exception_ptr &error)
{
    logOperationError(prefix, operation, errorText(error));
}

void logSkippedRow(LogPrefix prefix, QStringView operation, const OffGlobePositionError &error)
{
    appLogger()->warn("{}{}: skipped a row: {}", logPrefixText(prefix), operation.toString(), error.what());
}

QString errorText(const std::exception_ptr &error)
{
    try {
        // Rethrowing a null pointer is undefined behaviour, so null skips to "unknown error", as
        // does an exception not derived from std::exception.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return u"unknown error"_s;
}

DatabaseBackendSupabase::DatabaseBackendSupabase(std::unique_ptr<BackendClient> client_) : client(std::move(client_))
{
    // Tests the member, because the parameter `client_` has been moved from and is null by now.
    if (!client)
        throw std::logic_error("DatabaseBackendSupabase needs a client");
}

DatabaseBackendSupabase::~DatabaseBackendSupabase() = default;

std::unique_ptr<BackendClient> DatabaseBackendSupabase::_createClient()
{
    const BackendConfig config = BackendConfig::fromSettings(loadServiceSettings());
    // A missing URL is only logged; the client is still created, so the constructor's null check
    // does not fire.
    if (!config.isConfigured())
        appLogger()->error("DatabaseBackendSupabase - _createClient: no backend URL is configured "
                           "(VELUMO_BACKEND_URL or velumo.ini)");
    return std::make_unique<BackendClient>(config);
}

std::optional<Json> DatabaseBackendSupabase::_getMap(const QString &text) const
{
    const QByteArray utf8 = text.toUtf8();
    // Runs before the parse, so text beyond the limit never becomes a deeply nested value.
    if (jsonNestsDeeperThan(utf8)) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"_getMap",
                          u"the JSON text nests deeper than %1 levels"_s.arg(kMaxJsonDepth));
        return std::nullopt;
    }
    try {
        return Json::parse(utf8.begin(), utf8.end());
    } catch (const nlohmann::json::exception &error) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"_getMap", QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

QString DatabaseBackendSupabase::_setMap(const Json &map) const
{
    // Checked first because nlohmann's own dump writes NaN and infinity as null without raising an
    // error.
    const QString badNumber = nonFiniteNumberPath(map);
    if (!badNumber.isEmpty()) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"_setMap",
                          u"%1: a number that is not finite has no JSON form"_s.arg(badNumber));
        return u"{}"_s;
    }
    try {
        return QString::fromUtf8(toJsonText(map));
    } catch (const std::exception &error) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"_setMap", QString::fromUtf8(error.what()));
        return u"{}"_s;
    }
}

DatabaseBackendSupabase &databaseBackend()
{
    auto &slot = instanceSlot();
    if (!slot)
        slot = std::make_unique<DatabaseBackendSupabase>(DatabaseBackendSupabase::_createClient());
    return *slot;
}

void setDatabaseBackend(std::unique_ptr<DatabaseBackendSupabase> backend)
{
    // Installing null into an empty slot passes this check and leaves it empty, so the next
    // `databaseBackend()` creates the default.
    if (instanceSlot())
        throw std::logic_error("databaseBackend exists already");
    instanceSlot() = std::move(backend);
}

void resetDatabaseBackendForTests()
{
    // References obtained earlier from `databaseBackend()` dangle after this.
    instanceSlot().reset();
}

} // namespace velumo
