#pragma once

#include "model/color.h"
#include "model/enums.h"
#include "model/map_form.h"
#include "model/picture.h"
#include "model/required.h"
#include "model/uuid.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace velumo {

/** Consumption constants per car configuration: the configuration key ("0", "111") to the four
 *  constants k0..k3 (air resistance, rolling resistance, basis consumption, manual factor). A key may
 *  hold no list (a null entry in the stored JSON), which counts as no entry. */
using ConsumptionConstants = QMap<QString, std::optional<QList<double>>>;

/** One car of the user: identification, battery, weights, the consumption constants per loading
 *  configuration and the factors of the energy model. A plain value; the global car list holds cars
 *  by shared pointer, and the car screens edit a `copy()`. A default-constructed car (`init`) has a
 *  new UUID and model state `empty` until it is saved. */
struct CarData {
    ModelState modelState = ModelState::empty;
    QString id = newUuid();
    QString userId{}; ///< owner
    QString make{};
    QString name{};
    QString description{}; ///< the car model
    QString plateNumber{};
    QString chassisNumber{};
    double mileage = 0.0;                  ///< km
    double batteryNettoSizekWh = 0.0;      ///< usable battery capacity, kWh
    double completeWeight = 0.0;           ///< kg
    double completeWeightPassengers = 0.0; ///< kg, added to `completeWeight` by the elevation energy
    Color carColor = RecordColors::defaultCard;
    Picture carImage = Picture::placeholder(); ///< the picture shown for the car
    QString carImageUint8ListString{};         ///< the picture as base64 text of its encoded bytes; "" when none
    double actualSOC = 0.0;                    ///< current state of charge, per cent
    double recuperationFactor = 30.0;          ///< per cent of the potential energy regained downhill
    double elevationEnergyFactor = 1.0;        ///< factor on the elevation energy
    double auxiliaryPowerKw = 0.5;             ///< kW
    ConsumptionConstants consumptionConstants{};
    CarConsumptionTyreType carConsumptionTyreType = CarConsumptionTyreType::empty;
    CarConsumptionRoofType carConsumptionRoofType = CarConsumptionRoofType::empty;
    CarConsumptionTrailerType carConsumptionTrailerType = CarConsumptionTrailerType::empty;
    int actualCarConfiguration = 0;           ///< `carConfigurationNumber` of the current tyre, roof and trailer
    Json calculatedCharging = Json::object(); ///< carried with the car: loaded, copied and saved as JSON text
    int maximumSpeedKmh = 0;
    double chargingTimePer100km = 0.0; ///< minutes of charging per 100 km of a calculated route

    /** The defaults of a new car: a new UUID, recuperation 30, elevation factor 1, auxiliary power
     *  0.5, the placeholder picture, no consumption constants. */
    [[nodiscard]] static CarData init() { return CarData{}; }

    struct CreateArgs;
    /** A filled car (model state `filled` unless given). */
    [[nodiscard]] static CarData create(CreateArgs args);

    /** A new car with the same value in every field, model state and id included. The constants and
     *  the calculated charging are the copy's own; the picture is shared. */
    [[nodiscard]] CarData copy() const { return *this; }

    bool operator==(const CarData &) const = default;
};

struct CarData::CreateArgs {
    ModelState modelState = ModelState::filled;
    Required<QString> id;
    Required<QString> userId;
    Required<QString> make;
    Required<QString> name;
    Required<QString> description;
    Required<QString> plateNumber;
    Required<QString> chassisNumber;
    double mileage = 0.0;
    Required<double> batteryNettoSizekWh;
    Required<double> completeWeight;
    Required<double> completeWeightPassengers;
    Required<Color> carColor;
    Required<Picture> carImage;
    Required<QString> carImageUint8ListString;
    Required<double> actualSOC;
    Required<double> recuperationFactor;
    Required<double> elevationEnergyFactor;
    double auxiliaryPowerKw = 0.5;
    Required<ConsumptionConstants> consumptionConstants;
    Required<CarConsumptionTyreType> carConsumptionTyreType;
    Required<CarConsumptionRoofType> carConsumptionRoofType;
    Required<CarConsumptionTrailerType> carConsumptionTrailerType;
    Required<int> actualCarConfiguration;
    Required<Json> calculatedCharging;
    Required<int> maximumSpeedKmh;
    Required<double> chargingTimePer100km;
};

/** The configuration number of a tyre, roof and trailer choice: tyre index × 100 + roof index × 10 +
 *  trailer index (winter, none, none gives 111; all three empty give 0). */
[[nodiscard]] constexpr int carConfigurationNumber(CarConsumptionTyreType tyre, CarConsumptionRoofType roof,
                                                   CarConsumptionTrailerType trailer)
{
    return static_cast<int>(tyre) * 100 + static_cast<int>(roof) * 10 + static_cast<int>(trailer);
}

/** The key of a configuration in `consumptionConstants`: its decimal text without leading zeros
 *  ("0", "12", "111"). */
[[nodiscard]] inline QString carConfigurationKey(int configuration)
{
    return QString::number(configuration);
}

/** The constants a configuration gets when it has none yet: k0 to k3 (air resistance, rolling
 *  resistance, basis consumption, manual factor). Every car that receives them gets a list of its
 *  own; this one is never changed. */
inline const QList<double> defaultConsumptionConstants{0.0004, 0.02, 11.0, 1.0};

/** Gives the car's current configuration (`actualCarConfiguration`) a list of its own holding the
 *  default constants when it has no entry or a null one; an entry that holds a list stays as it
 *  is. True when it added the list. */
bool addDefaultConstantsWhenMissing(CarData &car);

} // namespace velumo
