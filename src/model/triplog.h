#pragma once

#include "model/color.h"
#include "model/dates.h"
#include "model/enums.h"
#include "model/lat_lng.h"
#include "model/map_form.h"
#include "model/required.h"
#include "model/triplog_station.h"
#include "model/uuid.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace velumo {

/** One entry of the driver's log book: when and where a drive started and ended, mileage, car,
 *  driver, energy used and the stations on the way. It owns its stations. A default-constructed
 *  entry (`init`) has a new UUID and holds only defaults. */
struct Triplog {
    ModelState modelState = ModelState::empty;
    TriplogState triplogState = TriplogState::empty; ///< `active` while a navigation records into it
    QString id = newUuid();
    QString name{};
    QDateTime startTripDateTime = emptyDate();
    QDateTime endTripDateTime = emptyDate();
    QDateTime changeDateTime = emptyDate(); ///< last change; the lists sort by it
    double startKmMileage = 0.0;            ///< odometer at the start, km
    double endKmMileage = 0.0;              ///< odometer at the end, km
    double distance = 0.0;                  ///< km
    LatLng fromPlace{};
    LatLng toPlace{};
    QString fromPlaceAddress{};
    QString toPlaceAddress{};
    TriplogType tripLogType = TriplogType::empty; ///< private or business trip
    QString reasonForTrip{};
    QString carPlateNumber{};
    QString carName{};
    QString carDescription{};
    double carMilage = 0.0; ///< the car's mileage, km
    QString driverName{};
    QString driverAddress{};
    QString driverPostcode{};
    QString driverCity{};
    QString driverUserId{};
    QList<TriplogStation> triplogStations{}; ///< in station order
    double consumptionAverage = 0.0;
    double consumptionSOC = 0.0;
    double consumptionkWHcomplete = 0.0;
    Color triplogColor = RecordColors::defaultCard; ///< card colour

    /** The defaults: a new UUID, model state and state `empty`, the three dates the empty date. */
    [[nodiscard]] static Triplog init() { return Triplog{}; }

    struct CreateArgs;
    /** A filled entry (model state `filled` unless given). `consumptionAverage` and
     *  `consumptionkWHcomplete` always start at 0. */
    [[nodiscard]] static Triplog create(CreateArgs args);

    /** The map form: 28 keys, in this order: id, modelState, triplogState, name, the three dates,
     *  startKmMileage, endKmMileage, distance, fromPlace, toPlace, fromPlaceAddress, toPlaceAddress,
     *  tripLogType (index), reasonForTrip, carPlateNumber, carName, carDescription, carMilage,
     *  driverName, driverAddress, driverPostcode, driverCity, driverUserId, consumptionSOC,
     *  consumptionAverage, consumptionkWHcomplete. The stations and the colour are not part of it.
     *  Nothing reads it back. Throws `MapFormError` for a non-finite number. */
    [[nodiscard]] Json toMap() const;

    bool operator==(const Triplog &) const = default;
};

struct Triplog::CreateArgs {
    ModelState modelState = ModelState::filled;
    TriplogState triplogState = TriplogState::empty;
    Required<QString> id;
    Required<QString> name;
    Required<QDateTime> startTripDateTime;
    Required<QDateTime> endTripDateTime;
    Required<QDateTime> changeDateTime;
    Required<double> startKmMileage;
    Required<double> endKmMileage;
    Required<double> distance;
    Required<LatLng> fromPlace;
    Required<LatLng> toPlace;
    Required<QString> fromPlaceAddress;
    Required<QString> toPlaceAddress;
    Required<TriplogType> tripLogType;
    Required<QString> reasonForTrip;
    Required<QString> carPlateNumber;
    Required<QString> carName;
    Required<QString> carDescription;
    Required<double> carMilage;
    Required<QString> driverName;
    Required<QString> driverAddress;
    Required<QString> driverPostcode;
    Required<QString> driverCity;
    Required<QString> driverUserId;
    Required<QList<TriplogStation>> triplogStations;
    Required<double> consumptionSOC;
    Required<Color> triplogColor;
};

} // namespace velumo
