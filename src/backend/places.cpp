#include "backend/places.h"

#include "backend/database_backend_supabase.h"
#include "core/global_lists.h"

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

} // namespace velumo
