/*
 * Builds the car cards and turns the dialog's answer into a car. The cards are made in the order
 * of the car list, so the row that ends the dialog indexes that same list. Activating the car is
 * left to the awaiting function; the dialog itself only reports a row.
 */
#include "screens/shared/car_chooser_dialog.h"

#include "backend/car_operations.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "ui/icon_button.h"
#include "ui/picture_image.h"

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** What the close button ends the dialog with: no card's row. */
constexpr int kClosedByButton = -1;

QList<ChoiceEntry> carEntries(const QList<std::shared_ptr<CarData>> &cars)
{
    QList<ChoiceEntry> entries;
    for (const std::shared_ptr<CarData> &car : cars)
        entries.append({car->name, {car->description}, pictureImage(car->carImage)});
    return entries;
}

} // namespace

CarChooserDialog::CarChooserDialog(const QList<std::shared_ptr<CarData>> &cars, QWidget *parent)
    : ChoiceDialog(globalData().languageTexts.carFavorites, carEntries(cars), parent)
{
    setObjectName(u"carChooserDialog"_s);
    IconButton *close = makeCloseIconButton(this);
    connect(close, &IconButton::clicked, this, [this] { finish(kClosedByButton); });
    addAction(close);
}

QCoro::Task<std::shared_ptr<CarData>> showCarChooserDialog(QWidget *context, QList<std::shared_ptr<CarData>> cars)
{
    const std::optional<QVariant> answer = co_await showAppDialog(context, new CarChooserDialog(cars));
    if (!answer)
        co_return std::shared_ptr<CarData>();
    const int row = answer->toInt();
    // With three cars, rows 0 to 2 are choices; the close button's -1 fails the range test and
    // leads to the current car, without calling setActiveCar.
    if (row < 0 || row >= cars.size())
        co_return std::shared_ptr<CarData>(globalLists().currentCar);
    std::shared_ptr<CarData> chosen = cars.at(row);
    setActiveCar(chosen);
    co_return chosen;
}

} // namespace velumo
