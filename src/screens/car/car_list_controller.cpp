/*
 * Prepares the cars shown in the list and passes the user's choices on to the view. Refreshing
 * sorts the global list, filtering searches it, and both end in show(), which completes the cars,
 * keeps the shown list and emits changed. Sharing runs as a coroutine that does not depend on the
 * controller after its wait.
 */
#include "screens/car/car_list_controller.h"

#include "backend/car_operations.h"
#include "backend/notification_operations.h"
#include "core/car_lookups.h"
#include "core/global_lists.h"

#include "model/number_text.h"
#include "platform/async.h"
#include "social/notification_composition.h"

#include <algorithm>

namespace velumo {

using namespace Qt::StringLiterals;

// Sorts a copy of the list, so the global order stays as it is. The comparison is case-sensitive
// and puts "Z" before "a"; cars with equal names keep their order.
CarList sortedCars(const CarList &cars)
{
    CarList sorted = cars;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return QString::compare(a->name, b->name) < 0; });
    return sorted;
}

// Ignores case and outer spaces: " Winter " looks for "winter" in the names and in the shown texts
// of the three types. A blank query returns all cars, and matches keep the order of the given
// list.
CarList searchCars(const CarList &cars, const QString &query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return cars;
    CarList found;
    for (const auto &car : cars) {
        const auto has = [&q](const QString &text) { return text.toLower().contains(q); };
        if (has(car->name) || has(car->make) || has(car->description) ||
            has(tyreTypeText(car->carConsumptionTyreType)) || has(roofTypeText(car->carConsumptionRoofType)) ||
            has(trailerTypeText(car->carConsumptionTrailerType)))
            found.append(car);
    }
    return found;
}

CarListController::CarListController(CarListView &view, std::shared_ptr<SharingPrompts> prompts, QObject *parent)
    : QObject(parent), m_view(view), m_prompts(std::move(prompts))
{
    refreshCarList();
}

void CarListController::show(CarList cars)
{
    // Each card gives its car the default constants of its configuration when it has none: in
    // memory only, nothing is stored.
    for (const auto &car : std::as_const(cars))
        addDefaultConstantsWhenMissing(*car);
    m_shown = std::move(cars);
    Q_EMIT changed();
}

void CarListController::refreshCarList()
{
    show(sortedCars(globalLists().carList));
}

void CarListController::filterCars(const QString &query)
{
    show(searchCars(globalLists().carList, query));
}

// The search text is emptied first, then the full sorted list replaces the matches.
void CarListController::clearCarSearch()
{
    m_search.clear();
    refreshCarList();
}

void CarListController::openNewCar()
{
    m_view.openEditor(std::make_shared<CarData>(CarData::init()));
}

void CarListController::openCar(const std::shared_ptr<CarData> &car)
{
    m_view.openEditor(car);
}

void CarListController::openConsumption(const std::shared_ptr<CarData> &car)
{
    m_view.openConsumption(car);
}

// Only ever sets the given car as active; calling it for the active car does not clear it.
void CarListController::toggleActive(const std::shared_ptr<CarData> &car)
{
    setActiveCar(car);
    refreshCarList();
}

QCoro::Task<> CarListController::shareCar(std::shared_ptr<CarData> car)
{
    // Only locals after the wait: the tab may be gone when the picker closes.
    const std::shared_ptr<SharingPrompts> prompts = m_prompts;
    const QList<UserData> candidates; // none: the picker offers every trusted user
    const std::optional<UserData> receiver = co_await prompts->pickTrustedUser(candidates);
    // Without a receiver, or with one that has no id, nothing is sent.
    if (!receiver || receiver->id.isEmpty())
        co_return;
    // The notification carries the car's id and description, not its data. Sending is not waited
    // for.
    fireAndForget(sendNotification(composeNotification(
        NotificationClass::carShare, *receiver, {.sharedDataId = car->id, .sharedDescription = car->description})));
}

// Mileage and state of charge are formatted without decimals, recuperation and charging time with
// two.
CarCardTexts carCardTexts(const CarData &car)
{
    return CarCardTexts{
        .mileage = fixedText(car.mileage, 0) + u" km"_s,
        .stateOfCharge = fixedText(car.actualSOC, 0) + u" %"_s,
        .maximumSpeed = QString::number(car.maximumSpeedKmh) + u" Km/h"_s,
        .batterySize = doubleText(car.batteryNettoSizekWh) + u" kWh netto"_s,
        .totalWeight = doubleText(car.completeWeight) + u" kg"_s,
        .passengerWeight = doubleText(car.completeWeightPassengers) + u" kg"_s,
        .recuperationFactor = fixedText(car.recuperationFactor, 2) + u" %"_s,
        .chargingTime = fixedText(car.chargingTimePer100km, 2) + u" Min."_s,
    };
}

} // namespace velumo
