#pragma once

#include "model/car_data.h"
#include "model/enums.h"

#include <QString>

#include <memory>

namespace velumo {

// The lookups of the global car list and of the active car that the route, trip-log and car screens
// share, and the shown names of a car's configuration. Making a car the active one is
// `setActiveCar` (backend/car_operations.h), since it also tells the backend.

/** The first car of `globalLists().carList` with this id, the list's own record; otherwise a new
 *  default car (a new id each time) that is not added to the list. Tell "found" by membership of
 *  the list, never by comparing ids. */
[[nodiscard]] std::shared_ptr<CarData> findCarById(const QString &id);

/** As `findCarById`, comparing `plateNumber` exactly (case and blanks count). */
[[nodiscard]] std::shared_ptr<CarData> findCarByPlateNumber(const QString &plateNumber);

/** The id is the active car's (`globalLists().currentCar`). */
[[nodiscard]] bool isActiveCar(const QString &id);

/** The shown names of the configuration types in the current language (`globalData().languageTexts`). */
[[nodiscard]] QString tyreTypeText(CarConsumptionTyreType type);
[[nodiscard]] QString roofTypeText(CarConsumptionRoofType type);
[[nodiscard]] QString trailerTypeText(CarConsumptionTrailerType type);

} // namespace velumo
