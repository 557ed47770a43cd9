/*
 * Assembles a car from named arguments and gives a car default consumption constants when its
 * current configuration has none. `addDefaultConstantsWhenMissing` derives the map key from
 * `actualCarConfiguration`, so that field has to be up to date before the call.
 */
#include "model/car_data.h"

namespace velumo {

CarData CarData::create(CreateArgs args)
{
    // The arguments arrive by value, so moving the strings, the picture, the constants and the
    // JSON out of them empties only this call's own copy. The initialisers must keep the order in
    // which CarData declares its fields.
    return CarData{
        .modelState = args.modelState,
        .id = std::move(args.id).take(),
        .userId = std::move(args.userId).take(),
        .make = std::move(args.make).take(),
        .name = std::move(args.name).take(),
        .description = std::move(args.description).take(),
        .plateNumber = std::move(args.plateNumber).take(),
        .chassisNumber = std::move(args.chassisNumber).take(),
        .mileage = args.mileage,
        .batteryNettoSizekWh = args.batteryNettoSizekWh.get(),
        .completeWeight = args.completeWeight.get(),
        .completeWeightPassengers = args.completeWeightPassengers.get(),
        .carColor = args.carColor.get(),
        .carImage = std::move(args.carImage).take(),
        .carImageUint8ListString = std::move(args.carImageUint8ListString).take(),
        .actualSOC = args.actualSOC.get(),
        .recuperationFactor = args.recuperationFactor.get(),
        .elevationEnergyFactor = args.elevationEnergyFactor.get(),
        .auxiliaryPowerKw = args.auxiliaryPowerKw,
        .consumptionConstants = std::move(args.consumptionConstants).take(),
        .carConsumptionTyreType = args.carConsumptionTyreType.get(),
        .carConsumptionRoofType = args.carConsumptionRoofType.get(),
        .carConsumptionTrailerType = args.carConsumptionTrailerType.get(),
        .actualCarConfiguration = args.actualCarConfiguration.get(),
        .calculatedCharging = std::move(args.calculatedCharging).take(),
        .maximumSpeedKmh = args.maximumSpeedKmh.get(),
        .chargingTimePer100km = args.chargingTimePer100km.get(),
    };
}

bool addDefaultConstantsWhenMissing(CarData &car)
{
    const QString key = carConfigurationKey(car.actualCarConfiguration);
    const auto found = car.consumptionConstants.constFind(key);
    // A null entry falls through like a missing one; a list counts as present even when it is
    // empty.
    if (found != car.consumptionConstants.constEnd() && found.value().has_value())
        return false;
    // A copy of its own, so that editing it never reaches the defaults or another car.
    QList<double> own(defaultConsumptionConstants.cbegin(), defaultConsumptionConstants.cend());
    // `insert` replaces the value of an existing key, so a null entry under "111" becomes the
    // list.
    car.consumptionConstants.insert(key, std::move(own));
    return true;
}

} // namespace velumo
