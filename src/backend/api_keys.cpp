/*
 * Turns backend rows into typed keys, keeps the last loaded set in one list for the whole process,
 * and answers look-ups from that list without a request.
 */
#include "backend/api_keys.h"

#include "backend/database_backend_supabase.h"
#include "model/enum_names.h"

namespace velumo {

ApiKey apiKeyFromRow(const Json &row)
{
    const MapReader reader(row, "apiKeys");
    (void)reader.optText("id"); // checked for its type, not kept
    ApiKey key;
    key.key = reader.optText("key").value_or(QString());
    if (const auto name = reader.optText("interfaceName"))
        key.type = enumFromName<Interfaces>(*name).value_or(Interfaces::unknown);
    return key;
}

QList<ApiKey> &apiKeyList()
{
    static QList<ApiKey> list;
    return list;
}

QCoro::Task<QList<ApiKey>> reloadApiKeys()
{
    QList<ApiKey> keys = co_await databaseBackend().apiKeysLoad();
    // Replaced in one step after the await, so a look-up running meanwhile never meets a
    // half-filled list.
    apiKeyList() = keys;
    co_return keys;
}

QString apiKeyFor(Interfaces interface)
{
    // When a type is listed twice, the backend's order decides. Asking for `unknown` gives the
    // first key whose interface name was not recognised.
    for (const ApiKey &entry : apiKeyList())
        if (entry.type == interface)
            return entry.key;
    return {};
}

} // namespace velumo
