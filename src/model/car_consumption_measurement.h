#pragma once

#include "model/dates.h"
#include "model/required.h"

#include <QDateTime>
#include <QString>

namespace velumo {

/** One measured stretch of a drive: the state of charge at its start and end over a distance at an
 *  average speed, for one car configuration. The consumption fit works on a set of them. */
struct CarConsumptionMeasurement {
    QString id{};
    QString carId{};       ///< the measured car
    double socStart = 0.0; ///< per cent
    double socEnd = 0.0;   ///< per cent
    double distance = 0.0;
    double speed = 0.0;         ///< average speed of the stretch
    QString carConfiguration{}; ///< the car's configuration key at the time ("111")
    QDateTime measurementTimeStamp = emptyDate();

    struct CreateArgs;
    /** A new measurement with a new UUID as `id`. (The backend load fills stored measurements, with
     *  their stored identifiers, directly.) */
    [[nodiscard]] static CarConsumptionMeasurement create(CreateArgs args);

    bool operator==(const CarConsumptionMeasurement &) const = default;
};

struct CarConsumptionMeasurement::CreateArgs {
    Required<QString> carId;
    Required<double> socStart;
    Required<double> socEnd;
    Required<double> distance;
    Required<double> speed;
    Required<QString> carConfiguration;
    QDateTime measurementTimeStamp = emptyDate();
};

} // namespace velumo
