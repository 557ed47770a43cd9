#pragma once

#include "model/car_data.h"
#include "screens/car/car_screen_views.h"
#include "social/sharing_prompts.h"
#include "ui/text_controller.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace velumo {

using CarList = QList<std::shared_ptr<CarData>>;

/** The cars sorted by `name`, compared by UTF-16 code unit (case counts: every upper-case initial
 *  before every lower-case one); cars with equal names keep their order. The records themselves. */
[[nodiscard]] CarList sortedCars(const CarList &cars);

/** The cars, in their own order, whose name, make, model (`description`) or shown tyre, roof or
 *  trailer type (in the current language) contains the query, both in lower case; the query is
 *  trimmed first, and an empty or blank one keeps every car. */
[[nodiscard]] CarList searchCars(const CarList &cars, const QString &query);

/** The figures a car card shows, with their units. */
struct CarCardTexts {
    QString mileage;            ///< no decimals, " km"
    QString stateOfCharge;      ///< no decimals, " %"
    QString maximumSpeed;       ///< whole number, " Km/h"
    QString batterySize;        ///< shortest text, " kWh netto"
    QString totalWeight;        ///< shortest text, " kg"
    QString passengerWeight;    ///< shortest text, " kg"
    QString recuperationFactor; ///< two decimals, " %"
    QString chargingTime;       ///< two decimals, " Min."
};
[[nodiscard]] CarCardTexts carCardTexts(const CarData &car);

/** The cars tab's actions and state, without any widget.
 *
 *  It shows the records of the global car list themselves: a card changes them in place (the
 *  active toggle, the default constants a card adds for its configuration), while the editor and
 *  the consumption screen work on copies. The shown list is replaced by `refreshCarList` (all cars
 *  by name), `filterCars` (the search) and `clearCarSearch`. */
class CarListController : public QObject {
    Q_OBJECT
public:
    /** `prompts` answers the share button's choice of a trusted user. */
    CarListController(CarListView &view, std::shared_ptr<SharingPrompts> prompts, QObject *parent = nullptr);

    [[nodiscard]] const CarList &shownCars() const { return m_shown; }
    [[nodiscard]] TextController &search() { return m_search; }

    /** Shows every car sorted by name; the search text stays as it is. */
    void refreshCarList();
    /** Enter in the search field: shows the cars that match the text. */
    void filterCars(const QString &query);
    /** Empties the search field and shows every car sorted by name. */
    void clearCarSearch();

    /** The plus action: a new car in the editor. */
    void openNewCar();
    void openCar(const std::shared_ptr<CarData> &car);
    void openConsumption(const std::shared_ptr<CarData> &car);
    /** A card's active toggle: the card's car becomes the active car, then the list is refreshed. */
    void toggleActive(const std::shared_ptr<CarData> &car);
    /** A card's share button: lets the user pick one of their trusted users and starts sending that
     *  user the car (a `carShare` notification) without waiting and without a confirmation. Nobody
     *  picked: nothing is sent. */
    QCoro::Task<> shareCar(std::shared_ptr<CarData> car);

Q_SIGNALS:
    /** The shown list was replaced, or a shown car changed. */
    void changed();

private:
    void show(CarList cars);

    CarListView &m_view;
    std::shared_ptr<SharingPrompts> m_prompts;
    TextController m_search;
    CarList m_shown;
};

} // namespace velumo
