#pragma once

#include "model/lat_lng.h"
#include "model/required.h"

#include <QString>

namespace velumo {

/** A charging station from either provider, as the map, the lists and the navigation show it. Never
 *  stored. The default (`init`) is the neutral result of a failed lookup; callers recognise it by an
 *  empty `stationId`. */
struct ChargingStation {
    QString stationId{};     ///< the provider's identifier
    QString enbwStationId{}; ///< the EnBW identifier of the same station, when one lies close enough
    LatLng position{};
    QString shortAddress{};
    QString operatorCode{}; ///< EnBW operator code; empty for GoingElectric stations
    QString operatorName{}; ///< operator or network name (`operator` is a C++ keyword)
    int numberOfChargePoints = 0;
    int availableChargePoints = 0; ///< free charge points; -1 when the provider does not report it
    double maxPowerInKw = 0.0;     ///< the strongest charge point
    bool grouped = false;          ///< stands for a group of stations of an area, not one station

    [[nodiscard]] static ChargingStation init() { return ChargingStation{}; }

    struct CreateArgs;
    /** A station from a provider's answer; `enbwStationId` starts empty and `grouped` false. */
    [[nodiscard]] static ChargingStation create(CreateArgs args);

    bool operator==(const ChargingStation &) const = default;
};

struct ChargingStation::CreateArgs {
    Required<QString> stationId;
    Required<LatLng> position;
    Required<QString> shortAddress;
    Required<QString> operatorCode;
    Required<QString> operatorName;
    Required<int> numberOfChargePoints;
    Required<int> availableChargePoints;
    Required<double> maxPowerInKw;
};

} // namespace velumo
