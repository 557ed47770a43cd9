#pragma once

#include "model/car_consumption_measurement.h"
#include "model/car_data.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace velumo {

// The car operations the screens call, keeping `globalLists().carList` and `currentCar` current.
// Each relies on the error guard of the table operation it awaits.

/** Empties `carList`, loads the signed-in user's cars (`carLoad`, which also sets `currentCar` to
 *  the active one) and makes them the list; gives the list. */
QCoro::Task<QList<std::shared_ptr<CarData>>> reloadCars();

/** Puts the car into `carList` (in place of every entry with its id, else at the end), makes it
 *  `currentCar` through `setActiveCar` when it has the current car's id, then saves it
 *  (`carSaveAndChange`, which marks it active in the backend); gives `carList`. */
QCoro::Task<QList<std::shared_ptr<CarData>>> storeCar(std::shared_ptr<CarData> car);

/** Removes every car with this id from `carList`, each after waiting for its deletion in the
 *  backend (`carDelete`); a car leaves the list even when that fails (the failure is logged). Gives
 *  `carList`. */
QCoro::Task<QList<std::shared_ptr<CarData>>> removeCarFromList(QString carId);

/** Starts `carSetActive` for the car without waiting for it and makes the car `currentCar`. */
void setActiveCar(std::shared_ptr<CarData> car);

/** Copies the car that `ownerId` shared with the signed-in user (`carLoadSharedCar`) and stores the
 *  copy with `storeCar`. A copy that could not be loaded is never stored: gives null then. */
[[nodiscard]] QCoro::Task<std::shared_ptr<CarData>> acceptSharedCar(QString carId, QString ownerId);

/** Stores one measurement (`carMeasurementDataSave`). Callers do not wait for it: they start it
 *  with `fireAndForget`. */
[[nodiscard]] QCoro::Task<> storeCarMeasurement(CarConsumptionMeasurement measurement);

} // namespace velumo
