/*
 * Turns a bundle of named arguments into a complete place record, moving the texts and picture
 * across.
 */
#include "model/place_data.h"

namespace velumo {

PlaceData PlaceData::create(CreateArgs args)
{
    // Every field is set here, so the record's own defaults never apply: an omitted picture stays
    // nullopt, not the placeholder. The order must match the declaration in PlaceData, and a field
    // added there but not here would silently keep its default.
    return PlaceData{
        .modelState = args.modelState,
        .id = std::move(args.id).take(),
        .userId = std::move(args.userId).take(),
        .name = std::move(args.name).take(),
        .placeType = args.placeType,
        .street = std::move(args.street),
        .postcode = std::move(args.postcode),
        .city = std::move(args.city),
        .country = std::move(args.country),
        .shortAddress = std::move(args.shortAddress).take(),
        .description = std::move(args.description),
        .remarks = std::move(args.remarks).take(),
        .location = args.location.get(),
        .chargingStationID = std::move(args.chargingStationID),
        .chargingStationEnbwID = std::move(args.chargingStationEnbwID),
        .published = args.published,
        .rating = args.rating,
        .placeColor = args.placeColor,
        .placeImage = std::move(args.placeImage),
        .placeImageUint8ListString = std::move(args.placeImageUint8ListString),
    };
}

} // namespace velumo
