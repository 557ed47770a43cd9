/*
 * Reads the stored API keys and adds rows to the Google API usage counter. Both methods await one
 * request and log a failure instead of passing it on, so a caller cannot tell a failed key load
 * from an empty table.
 */
#include "backend/api_keys.h"
#include "backend/database_backend_supabase.h"
#include "model/dates.h"
#include "model/enum_names.h"

namespace velumo {

using namespace Qt::StringLiterals;

QCoro::Task<QList<ApiKey>> DatabaseBackendSupabase::apiKeysLoad()
{
    QList<ApiKey> keys;
    try {
        RestQuery selection = client->from(u"apiKeys"_s).select(u"*"_s).order(u"id"_s);
        const Rows rows = require(co_await client->fetch(std::move(selection)));
        for (const Json &row : rows)
            keys.append(apiKeyFromRow(row));
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"apiKeysLoad", std::current_exception());
        // Drops the keys read so far: after a failure the caller gets an empty list, not a partial
        // one.
        co_return QList<ApiKey>();
    }
    co_return keys;
}

QCoro::Task<> DatabaseBackendSupabase::googleApiCounterAdd(GoogleApiCounter counter)
{
    try {
        // Inserts a new row on every call, without looking for an earlier one.
        Json row = Json::object();
        row["id"] = toStd(counter.id);
        row["userId"] = toStd(counter.userId);
        row["accessDate"] = toStd(toBackendDateText(counter.accessDate));
        row["googleApiName"] = toStd(enumName(counter.googleApiName));
        row["count"] = counter.count;
        RestQuery insertion = client->from(u"googleApiCounter"_s).insert(std::move(row));
        require(co_await client->execute(std::move(insertion)));
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"googleApiCounterAdd", std::current_exception());
    }
}

} // namespace velumo
