/*
 * Creates trip log stations from named arguments and writes a station as an ordered JSON map, the
 * same pattern `Triplog` follows for the whole entry.
 */
#include "model/triplog_station.h"

#include "model/uuid.h"

namespace velumo {

TriplogStation TriplogStation::create(CreateArgs args)
{
    // `id` comes from the caller, while `triplogStationId` is made afresh on each call, so two
    // stations created from equal arguments still compare unequal.
    return TriplogStation{
        .id = std::move(args.id).take(),
        .index = args.index.get(),
        .triplogStationId = newUuid(),
        .triplogStationType = args.triplogStationType.get(),
        .name = std::move(args.name).take(),
        .address = std::move(args.address).take(),
        .position = args.position.get(),
        .socReached = args.socReached.get(),
        .socLeaved = args.socLeaved.get(),
        .distanceToTriplogStation = args.distanceToTriplogStation.get(),
        .reachedTripStationDateTime = std::move(args.reachedTripStationDateTime).take(),
        .leaveTripStationDateTime = std::move(args.leaveTripStationDateTime).take(),
    };
}

// The numeric `index` is written as it stands and not checked against any list; the order of the
// calls fixes the key order.
Json TriplogStation::toMap() const
{
    // The leaving time is written before the arrival time.
    return MapWriter("TriplogStation")
        .text("id", id)
        .integer("index", index)
        .enumIndex("triplogStationType", triplogStationType)
        .text("triplogStationId", triplogStationId)
        .text("name", name)
        .text("address", address)
        .latLng("position", position)
        .isoDate("leaveTripStationDateTime", leaveTripStationDateTime)
        .isoDate("reachedTripStationDateTime", reachedTripStationDateTime)
        .real("socReached", socReached)
        .real("socLeaved", socLeaved)
        .real("distanceToTriplogStation", distanceToTriplogStation)
        .take();
}

} // namespace velumo
