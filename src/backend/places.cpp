#include "backend/places.h"

#include "backend/database_backend_supabase.h"
#include "core/global_lists.h"

#include <algorithm>

namespace velumo {

namespace {

QList<std::shared_ptr<PlaceData>> sharedRecords(QList<PlaceData> places)
{
    QList<std::shared_ptr<PlaceData>> list;
    list.reserve(places.size());
    for (PlaceData &place : places)
        list.append(std::make_shared<PlaceData>(std::move(place)));
    return list;
}

} // namespace

QCoro::Task<QList<std::shared_ptr<PlaceData>>> reloadPlaces()
{
    globalLists().placeList = {};
    QList<PlaceData> places = co_await databaseBackend().placeLoad();
    globalLists().placeList = sharedRecords(std::move(places));
    co_return QList<std::shared_ptr<PlaceData>>(globalLists().placeList);
}

QCoro::Task<QList<std::shared_ptr<PlaceData>>> reloadSharedPlaces()
{
    globalLists().sharedPlaceList = {};
    QList<PlaceData> places = co_await databaseBackend().placeSharedLoad();
    globalLists().sharedPlaceList = sharedRecords(std::move(places));
    co_return QList<std::shared_ptr<PlaceData>>(globalLists().sharedPlaceList);
}

QCoro::Task<QList<std::shared_ptr<PlaceData>>> storePlace(std::shared_ptr<PlaceData> place)
{
    auto &places = globalLists().placeList;
    bool replaced = false;
    for (auto &entry : places) {
        if (entry && entry->id == place->id) {
            entry = place;
            replaced = true;
        }
    }
    if (!replaced)
        places.append(place);
    co_await databaseBackend().placeSaveAndChange(*place);
    // A copy: co_return of a non-const lvalue moves from it (QCoro), which would empty the list.
    co_return QList<std::shared_ptr<PlaceData>>(globalLists().placeList);
}

QCoro::Task<QList<std::shared_ptr<PlaceData>>> placeListDelete(QString placeId)
{
    // Found again after every wait: an index taken before it could name another entry by then, or
    // lie past the end of a list that a reload replaced.
    const auto find = [&placeId] {
        const auto &places = globalLists().placeList;
        return std::find_if(places.cbegin(), places.cend(),
                            [&placeId](const auto &place) { return place && place->id == placeId; });
    };
    for (auto found = find(); found != globalLists().placeList.cend(); found = find()) {
        const std::shared_ptr<PlaceData> place = *found;
        co_await databaseBackend().placeDelete(*place);
        globalLists().placeList.removeAll(place);
    }
    co_return QList<std::shared_ptr<PlaceData>>(globalLists().placeList);
}

} // namespace velumo
