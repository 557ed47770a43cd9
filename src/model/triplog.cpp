/*
 * Builds a log book entry from a bundle of named arguments and turns an entry into an ordered JSON
 * map. `create` unwraps the `Required` arguments into the members of the same name; `toMap` reads
 * those members and leaves the entry unchanged. The two do not mirror each other: two consumption
 * figures that `create` takes no argument for still appear in the map.
 */
#include "model/triplog.h"

namespace velumo {

Triplog Triplog::create(CreateArgs args)
{
    // Designated initializers must follow the members' declaration order, and a member left out
    // silently takes its default: without the `.id` line the entry would carry a fresh UUID
    // instead of the caller's identifier. A caller that knows the two figures set to zero here has
    // to assign them on the returned entry.
    return Triplog{
        .modelState = args.modelState,
        .triplogState = args.triplogState,
        .id = std::move(args.id).take(),
        .name = std::move(args.name).take(),
        .startTripDateTime = std::move(args.startTripDateTime).take(),
        .endTripDateTime = std::move(args.endTripDateTime).take(),
        .changeDateTime = std::move(args.changeDateTime).take(),
        .startKmMileage = args.startKmMileage.get(),
        .endKmMileage = args.endKmMileage.get(),
        .distance = args.distance.get(),
        .fromPlace = args.fromPlace.get(),
        .toPlace = args.toPlace.get(),
        .fromPlaceAddress = std::move(args.fromPlaceAddress).take(),
        .toPlaceAddress = std::move(args.toPlaceAddress).take(),
        .tripLogType = args.tripLogType.get(),
        .reasonForTrip = std::move(args.reasonForTrip).take(),
        .carPlateNumber = std::move(args.carPlateNumber).take(),
        .carName = std::move(args.carName).take(),
        .carDescription = std::move(args.carDescription).take(),
        .carMilage = args.carMilage.get(),
        .driverName = std::move(args.driverName).take(),
        .driverAddress = std::move(args.driverAddress).take(),
        .driverPostcode = std::move(args.driverPostcode).take(),
        .driverCity = std::move(args.driverCity).take(),
        .driverUserId = std::move(args.driverUserId).take(),
        .triplogStations = std::move(args.triplogStations).take(),
        .consumptionAverage = 0.0,
        .consumptionSOC = args.consumptionSOC.get(),
        .consumptionkWHcomplete = 0.0,
        .triplogColor = args.triplogColor.get(),
    };
}

// The order of the chained calls is the key order, so moving a line changes the output. A member
// added to the struct appears here only once it gets its own call. Enumerations go out as numbers,
// so renumbering their values changes what is written.
Json Triplog::toMap() const
{
    // The three consumption figures close the map in this order, unlike their declaration.
    return MapWriter("Triplog")
        .text("id", id)
        .enumIndex("modelState", modelState)
        .enumIndex("triplogState", triplogState)
        .text("name", name)
        .isoDate("startTripDateTime", startTripDateTime)
        .isoDate("endTripDateTime", endTripDateTime)
        .isoDate("changeDateTime", changeDateTime)
        .real("startKmMileage", startKmMileage)
        .real("endKmMileage", endKmMileage)
        .real("distance", distance)
        .latLng("fromPlace", fromPlace)
        .latLng("toPlace", toPlace)
        .text("fromPlaceAddress", fromPlaceAddress)
        .text("toPlaceAddress", toPlaceAddress)
        .enumIndex("tripLogType", tripLogType)
        .text("reasonForTrip", reasonForTrip)
        .text("carPlateNumber", carPlateNumber)
        .text("carName", carName)
        .text("carDescription", carDescription)
        .real("carMilage", carMilage)
        .text("driverName", driverName)
        .text("driverAddress", driverAddress)
        .text("driverPostcode", driverPostcode)
        .text("driverCity", driverCity)
        .text("driverUserId", driverUserId)
        .real("consumptionSOC", consumptionSOC)
        .real("consumptionAverage", consumptionAverage)
        .real("consumptionkWHcomplete", consumptionkWHcomplete)
        .take();
}

} // namespace velumo
