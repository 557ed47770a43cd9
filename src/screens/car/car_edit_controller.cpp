/*
 * Holds the car editor's logic apart from its widgets. Submitted texts, chosen types, colours and
 * pictures go into the working copy, and an accepted edit emits changed, on which the screen reads
 * its labels and selections afresh. Saving and deleting are coroutines that wait on the view or
 * the backend; after a wait they first finish what needs only locals and global data, and touch
 * the controller or the view only once both are known to be there. Activating or saving a car also
 * prices the current route again for it.
 */
#include "screens/car/car_edit_controller.h"

#include "backend/car_operations.h"
#include "core/car_lookups.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "model/number_text.h"
#include "platform/async.h"
#include "platform/log.h"
#include "routing/energy_model.h"

#include <QFile>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** The picture a car gets when it is saved without one of its own. */
constexpr QStringView kDefaultCarPictureAsset = u"assets/images/ElectricCar.jpg";

/** The shown name of a number field, as its label says it for a new car and after its value for a
 *  stored one. */
QString figureName(CarField field)
{
    const LanguageTexts &texts = globalData().languageTexts;
    switch (field) {
    case CarField::maximumSpeed:
        return texts.maxDrivenSpeed;
    case CarField::batterySize:
        return texts.batteryNetSize;
    case CarField::totalWeight:
        return texts.totalWeight;
    case CarField::passengerWeight:
        return texts.passengerWeight;
    case CarField::recuperationFactor:
        return texts.recuperationFactor;
    case CarField::auxiliaryPower:
        return texts.auxiliaryPower;
    case CarField::chargingTime:
        return texts.chargingTimePer100Km;
    case CarField::mileage:
        return texts.mileage;
    case CarField::stateOfCharge:
        return texts.soc;
    default:
        return {};
    }
}

/** The unit a new car's label shows after the name of the figure. */
QString newCarUnit(CarField field)
{
    // Each unit starts with a space because label() appends it directly to the name. Auxiliary
    // power falls to the default, so its label is the bare name. Mileage and state of charge do
    // too, as the screen shows their units as a suffix inside the field.
    switch (field) {
    case CarField::maximumSpeed:
        return u" km/h"_s;
    case CarField::batterySize:
        return u" kWh"_s;
    case CarField::totalWeight:
    case CarField::passengerWeight:
        return u" kg"_s;
    case CarField::recuperationFactor:
        return u" %"_s;
    case CarField::chargingTime:
        return u" Min."_s;
    default:
        return {};
    }
}

// Points into the car itself, so label() reads and submitNumber() writes through one mapping.
// Maximum speed is not listed because it is taken as a whole number and both callers deal with it
// earlier. A number field added to CarField needs a case here, since the callers dereference the
// result unchecked.
double *figureOf(CarData &car, CarField field)
{
    switch (field) {
    case CarField::mileage:
        return &car.mileage;
    case CarField::stateOfCharge:
        return &car.actualSOC;
    case CarField::batterySize:
        return &car.batteryNettoSizekWh;
    case CarField::totalWeight:
        return &car.completeWeight;
    case CarField::passengerWeight:
        return &car.completeWeightPassengers;
    case CarField::recuperationFactor:
        return &car.recuperationFactor;
    case CarField::auxiliaryPower:
        return &car.auxiliaryPowerKw;
    case CarField::chargingTime:
        return &car.chargingTimePer100km;
    default:
        return nullptr;
    }
}

/** The figures that later divide: zero or less would make the state-of-charge shares infinite. */
bool mustBePositive(CarField field)
{
    return field == CarField::batterySize;
}

// Takes the strings by value so that they live in the coroutine's frame: submitNumber() starts it
// without waiting, and its own temporaries are gone when the message is still open.
QCoro::Task<> showRefusal(CarEditView *view, QString title, QString text)
{
    co_await view->showMessage(std::move(title), std::move(text));
}

} // namespace

// The missing constants go into the copy, not into the caller's car. No signal is needed here, as
// the screen connects later and then renders once by itself.
CarEditController::CarEditController(CarEditView &view, const CarData &car, std::function<void()> onChange,
                                     QObject *parent)
    : QObject(parent), m_view(view), m_car(std::make_shared<CarData>(car.copy())), m_onChange(std::move(onChange))
{
    // The stored configuration number is taken as it is, also when it disagrees with the three types.
    addDefaultConstantsWhenMissing(*m_car);
}

// Compares ids, not objects, so the working copy of a stored car counts as active when the car
// with its id is the active one.
bool CarEditController::isActive() const
{
    return isActiveCar(m_car->id);
}

// For a stored car with a maximum speed of 130 the label is "130 - " and the name of the figure;
// for a new one it is the name and " km/h". A stored mileage or state of charge of exactly 0
// counts as not entered and shows the name alone.
QString CarEditController::label(CarField field) const
{
    const LanguageTexts &texts = globalData().languageTexts;
    const CarData &car = *m_car;
    const bool fresh = isNew();
    const auto orName = [](const QString &value, const QString &name) { return value.isEmpty() ? name : value; };
    switch (field) {
    case CarField::name:
        return fresh ? texts.carName : car.name;
    case CarField::make:
        return fresh ? texts.carMake : car.make;
    case CarField::model:
        return fresh ? texts.carModel : car.description;
    case CarField::plateNumber:
        return fresh ? texts.licensePlate : orName(car.plateNumber, texts.licensePlate);
    case CarField::chassisNumber:
        return fresh ? texts.chassisNumber : orName(car.chassisNumber, texts.chassisNumber);
    case CarField::mileage:
        return fresh || car.mileage == 0.0 ? texts.mileage : fixedText(car.mileage, 0) + u" km"_s;
    case CarField::stateOfCharge:
        return fresh || car.actualSOC == 0.0 ? texts.soc : fixedText(car.actualSOC, 0) + u" %"_s;
    case CarField::maximumSpeed:
        return fresh ? figureName(field) + newCarUnit(field)
                     : QString::number(car.maximumSpeedKmh) + u" - "_s + figureName(field);
    default:
        break;
    }
    // The fields that get here are the six that figureOf() covers besides mileage and state of
    // charge, so the pointer is not null.
    const double *value = figureOf(*m_car, field);
    return fresh ? figureName(field) + newCarUnit(field) : doubleText(*value) + u" - "_s + figureName(field);
}

// Texts are taken without a check, an empty one included. Number fields leave through
// submitNumber(), which emits changed itself and only when it has stored something.
FieldSubmit CarEditController::submit(CarField field, const QString &text)
{
    CarData &car = *m_car;
    switch (field) {
    case CarField::name:
        car.name = text;
        break;
    case CarField::make:
        car.make = text;
        break;
    case CarField::model:
        car.description = text;
        break;
    case CarField::plateNumber:
        car.plateNumber = text.toUpper();
        break;
    case CarField::chassisNumber:
        car.chassisNumber = text.toUpper();
        break;
    default:
        return submitNumber(field, text);
    }
    Q_EMIT changed();
    return FieldSubmit::taken;
}

FieldSubmit CarEditController::submitNumber(CarField field, const QString &text)
{
    // A text that is no number ends the handler as a format error would: logged, nothing changed.
    if (field == CarField::maximumSpeed) {
        const std::optional<int> speed = parseTypedInteger(text);
        if (!speed) {
            onZoneError(u"FormatException: not a whole number: \"%1\""_s.arg(text));
            return FieldSubmit::notANumber;
        }
        m_car->maximumSpeedKmh = *speed;
        Q_EMIT changed();
        return FieldSubmit::taken;
    }
    const std::optional<double> value = parseTypedDecimal(text);
    if (!value) {
        onZoneError(u"FormatException: not a number: \"%1\""_s.arg(text));
        return FieldSubmit::notANumber;
    }
    // Written as a negated comparison so that NaN is refused along with 0 and negative numbers.
    // The check stands before the assignment, which leaves the old value in place on a refusal.
    if (mustBePositive(field) && !(*value > 0.0)) {
        const LanguageTexts &texts = globalData().languageTexts;
        fireAndForget(
            showRefusal(&m_view, texts.errorOccurred, figureName(field) + u"\n"_s + texts.valueMustBePositive));
        return FieldSubmit::refused;
    }
    *figureOf(*m_car, field) = *value;
    Q_EMIT changed();
    return FieldSubmit::taken;
}

void CarEditController::setTyreType(CarConsumptionTyreType type)
{
    m_car->carConsumptionTyreType = type;
    configurationChanged();
}

void CarEditController::setRoofType(CarConsumptionRoofType type)
{
    m_car->carConsumptionRoofType = type;
    configurationChanged();
}

void CarEditController::setTrailerType(CarConsumptionTrailerType type)
{
    m_car->carConsumptionTrailerType = type;
    configurationChanged();
}

// The configuration number is derived from the three types, so each setter has to end here. It is
// set before the defaults are added, because those belong to the configuration now chosen.
void CarEditController::configurationChanged()
{
    CarData &car = *m_car;
    car.actualCarConfiguration =
        carConfigurationNumber(car.carConsumptionTyreType, car.carConsumptionRoofType, car.carConsumptionTrailerType);
    addDefaultConstantsWhenMissing(car);
    Q_EMIT changed();
}

void CarEditController::setColor(Color color)
{
    if (m_car->carColor == color)
        return;
    m_car->carColor = color;
    Q_EMIT changed();
}

// The controller may be destroyed while the picker is open, so alive is tested before any member
// is used again. No picture picked leaves the old one.
QCoro::Task<> CarEditController::choosePicture()
{
    const Alive alive(this);
    const std::optional<QByteArray> picked = co_await m_view.pickPicture();
    if (!alive || !picked)
        co_return;
    setPicture(*picked);
}

// Sets the Base64 text and the picture together to keep them in step: the screen draws the
// picture, while saveCar() looks at the text to decide whether the car has one.
void CarEditController::setPicture(const QByteArray &encoded)
{
    m_car->carImageUint8ListString = QString::fromLatin1(encoded.toBase64());
    m_car->carImage = Picture::fromEncoded(encoded);
    Q_EMIT changed();
}

// Returns early for a car that is already active, so the active car object is not replaced by this
// working copy in that case.
void CarEditController::tickActive(bool ticked)
{
    if (!ticked || isActive())
        return;
    setActiveCar(m_car);
    recomputeCurrentRouteEnergy(*m_car);
    Q_EMIT changed();
}

// Needs a current user, whose id becomes the car's owner id. The local pointer keeps the car alive
// through the wait even if the editor goes away meanwhile.
QCoro::Task<> CarEditController::saveCar()
{
    const Alive alive(this);
    const std::shared_ptr<CarData> car = m_car;
    car->userId = globalData().currentUser->id;
    // Only a car without a picture text gets the default one. If the asset cannot be opened, this
    // is logged and the car is stored without a picture.
    if (car->carImageUint8ListString.isEmpty()) {
        QFile asset(u":/"_s + kDefaultCarPictureAsset.toString());
        if (asset.open(QIODevice::ReadOnly)) {
            car->carImage = Picture::asset(kDefaultCarPictureAsset.toString());
            car->carImageUint8ListString = QString::fromLatin1(asset.readAll().toBase64());
        } else {
            appLogger()->error("CarEditScreen - saveCar: the default car picture is missing");
        }
    }
    // Set before storing so that the car is stored as a filled one. From here on isNew() is false
    // for the working copy.
    car->modelState = ModelState::filled;
    co_await storeCar(car);
    // Runs before the alive test on purpose: it uses only the local car and global data, so the
    // route is priced again even when the editor has gone.
    recomputeCurrentRouteEnergy(*car);
    if (!alive || !m_view.isShown())
        co_return;
    closeWithCallback();
}

// A car that was never saved closes without the change callback, since no list has changed.
QCoro::Task<> CarEditController::deleteCar()
{
    const Alive alive(this);
    if (isNew()) {
        if (m_view.isShown())
            m_view.close();
        co_return;
    }
    const LanguageTexts &texts = globalData().languageTexts;
    const bool yes = co_await m_view.askYesNo(texts.deleteEntry, texts.deleteEntryQuestion, texts.yes, texts.cancel);
    if (!alive || !yes)
        co_return;
    // Copied out because m_car may be gone after the next wait, while the active car must still be
    // replaced then.
    const QString id = m_car->id;
    co_await removeCarFromList(id);
    if (isActiveCar(id))
        setActiveCar(std::make_shared<CarData>(CarData::init()));
    if (!alive || !m_view.isShown())
        co_return;
    closeWithCallback();
}

void CarEditController::back()
{
    closeWithCallback();
}

// The view is closed before the callback runs, and nothing of this object is used after that.
void CarEditController::closeWithCallback()
{
    // The callback may rebuild what owns this editor: take it out before closing.
    const std::function<void()> onChange = m_onChange;
    m_view.close();
    if (onChange)
        onChange();
}

// Works on the shared route in place and does nothing without one. Standard exceptions stop here,
// so a car that cannot be priced does not break off saveCar() or tickActive().
void recomputeCurrentRouteEnergy(const CarData &car)
{
    const std::shared_ptr<RouteData> route = globalLists().currentRoute;
    if (!route)
        return;
    try {
        consumptionCalculationAsSet(car, *route);
    } catch (const std::exception &error) {
        appLogger()->error("CarEditScreen - consumptionCalculation: {}", error.what());
    }
}

} // namespace velumo
