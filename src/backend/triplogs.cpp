#include "backend/triplogs.h"

#include "backend/database_backend_supabase.h"
#include "core/global_lists.h"
#include "platform/log.h"

namespace velumo {

QCoro::Task<bool> reloadTriplogs()
{
    QList<Triplog> loaded;
    try {
        loaded = co_await databaseBackend().tripLogLoad(false);
    } catch (...) {
        // The load logged its own line; this one carries the error it raised, as every caller
        // would have to.
        appLogger()->error("{}", errorText(std::current_exception()));
        co_return false;
    }
    QList<std::shared_ptr<Triplog>> list;
    list.reserve(loaded.size());
    for (Triplog &triplog : loaded)
        list.append(std::make_shared<Triplog>(std::move(triplog)));
    globalLists().triplogList = std::move(list);
    co_return true;
}

QCoro::Task<QList<std::shared_ptr<Triplog>>> storeTriplog(std::shared_ptr<Triplog> triplog, bool tempTriplog)
{
    if (!triplog)
        co_return QList<std::shared_ptr<Triplog>>(globalLists().triplogList);
    if (!tempTriplog) {
        auto &list = globalLists().triplogList;
        bool replaced = false;
        for (auto &entry : list) {
            if (entry && entry->id == triplog->id) {
                entry = triplog;
                replaced = true;
            }
        }
        if (!replaced)
            list.append(triplog);
    }
    // The saves see the trip log as it is now, whatever changes it while they wait.
    const Triplog snapshot = *triplog;
    co_await databaseBackend().tripLogSaveAndChange(tempTriplog, snapshot);
    co_await databaseBackend().triplogChangeTempState(tempTriplog, snapshot.id);
    co_return QList<std::shared_ptr<Triplog>>(globalLists().triplogList);
}

QCoro::Task<> deleteTempTriplogs()
{
    co_await databaseBackend().triplogTempDelete();
}

} // namespace velumo
