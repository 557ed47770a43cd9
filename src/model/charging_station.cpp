/*
 * Fills a charging station from named arguments, moving the texts out of them and taking counts
 * and power as given, so a free charge point count of -1 is kept.
 */
#include "model/charging_station.h"

namespace velumo {

ChargingStation ChargingStation::create(CreateArgs args)
{
    return ChargingStation{
        .stationId = std::move(args.stationId).take(),
        .enbwStationId = {},
        .position = args.position.get(),
        .shortAddress = std::move(args.shortAddress).take(),
        .operatorCode = std::move(args.operatorCode).take(),
        .operatorName = std::move(args.operatorName).take(),
        .numberOfChargePoints = args.numberOfChargePoints.get(),
        .availableChargePoints = args.availableChargePoints.get(),
        .maxPowerInKw = args.maxPowerInKw.get(),
        .grouped = false,
    };
}

} // namespace velumo
