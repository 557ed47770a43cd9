/*
 * Gives place types their text in the chosen language and filters the global place list by a typed
 * query. The search uses those same texts, so what it finds by type depends on the language.
 */
#include "poi/place_search.h"

#include "core/global_data.h"
#include "core/global_lists.h"

namespace velumo {

QString placeTypeName(PlaceType type)
{
    const LanguageTexts &texts = globalData().languageTexts;
    switch (type) {
    case PlaceType::home:
        return texts.placeTypeHome;
    case PlaceType::work:
        return texts.placeTypeWork;
    case PlaceType::preferredChargingStation:
        return texts.placeTypePreferredChargingStation;
    case PlaceType::preferredLocation:
        return texts.placeTypePreferredLocation;
    case PlaceType::empty:
        return texts.placeTypeEmpty;
    case PlaceType::restaurant:
        return texts.placeTypeRestaurant;
    }
    // Reached only by a value outside the enumeration; without a default label the compiler can
    // warn about an unhandled type.
    return texts.placeTypeEmpty;
}

QList<std::shared_ptr<PlaceData>> placesSearchLocal(const QString &query)
{
    // Normalised once for all places: " HOM " becomes "hom" and finds "Home".
    const QString q = query.trimmed().toLower();
    const auto matches = [&q](const PlaceData &place) {
        for (const QString *field :
             {&place.name, &place.description, &place.street, &place.postcode, &place.city, &place.remarks})
            if (field->toLower().contains(q))
                return true;
        return placeTypeName(place.placeType).toLower().contains(q);
    };
    QList<std::shared_ptr<PlaceData>> found;
    for (const std::shared_ptr<PlaceData> &place : std::as_const(globalLists().placeList))
        if (place && matches(*place))
            found.append(place);
    return found;
}

} // namespace velumo
