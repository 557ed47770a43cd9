/*
 * Finds cars in the global list and turns configuration enums into display text. Both lookups run
 * through one template that differs only in its predicate, and the text functions read the global
 * language texts on each call, so they follow the language set at that moment.
 */
#include "core/car_lookups.h"

#include "core/global_data.h"
#include "core/global_lists.h"

namespace velumo {

namespace {

// Scans in list order and skips null entries, so the predicate can take a reference and the first
// of several matches wins. The result shares ownership with the list when found, so changes to it
// show there.
template <typename Matches>
std::shared_ptr<CarData> firstCarOrNew(Matches matches)
{
    for (const auto &car : std::as_const(globalLists().carList)) {
        if (car && matches(*car))
            return car;
    }
    // Keeps the result non-null, so callers need no null check, but edits to this fresh car reach
    // no list unless the caller adds it.
    return std::make_shared<CarData>(CarData::init());
}

} // namespace

std::shared_ptr<CarData> findCarById(const QString &id)
{
    return firstCarOrNew([&id](const CarData &car) { return car.id == id; });
}

std::shared_ptr<CarData> findCarByPlateNumber(const QString &plateNumber)
{
    return firstCarOrNew([&plateNumber](const CarData &car) { return car.plateNumber == plateNumber; });
}

// False for every id, even an empty one, while no car is active.
bool isActiveCar(const QString &id)
{
    const auto &current = globalLists().currentCar;
    return current && current->id == id;
}

QString tyreTypeText(CarConsumptionTyreType type)
{
    const LanguageTexts &texts = globalData().languageTexts;
    switch (type) {
    case CarConsumptionTyreType::empty:
        return texts.tyreTypeEmpty;
    case CarConsumptionTyreType::winter:
        return texts.tyreTypeWinter;
    case CarConsumptionTyreType::summer:
        return texts.tyreTypeSummer;
    case CarConsumptionTyreType::allSeason:
        return texts.tyreTypeAllSeason;
    }
    // Reached only by a value outside the enumerators, which gives an empty text; a new tyre type
    // needs a case above.
    return {};
}

QString roofTypeText(CarConsumptionRoofType type)
{
    const LanguageTexts &texts = globalData().languageTexts;
    switch (type) {
    // `empty` and `none` are separate choices with separate texts, here and for trailers, so they
    // must not be merged.
    case CarConsumptionRoofType::empty:
        return texts.roofTypeEmpty;
    case CarConsumptionRoofType::none:
        return texts.roofTypeNone;
    case CarConsumptionRoofType::roofBox:
        return texts.roofTypeRoofBox;
    case CarConsumptionRoofType::roofCase:
        return texts.roofTypeRoofCase;
    case CarConsumptionRoofType::bicycleRack:
        return texts.roofTypeBicycleRack;
    }
    return {};
}

QString trailerTypeText(CarConsumptionTrailerType type)
{
    const LanguageTexts &texts = globalData().languageTexts;
    switch (type) {
    case CarConsumptionTrailerType::empty:
        return texts.trailerTypeEmpty;
    case CarConsumptionTrailerType::none:
        return texts.trailerTypeNone;
    case CarConsumptionTrailerType::caravan:
        return texts.trailerTypeCaravan;
    case CarConsumptionTrailerType::trailer:
        return texts.trailerTypeTrailer;
    case CarConsumptionTrailerType::bicycleRack:
        return texts.trailerTypeBicycleRack;
    }
    return {};
}

} // namespace velumo
