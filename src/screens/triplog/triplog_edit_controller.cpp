/*
 * Applies each edit to a private copy of one trip log and announces it with stateChanged where the
 * screen has to redraw. fillTriplogEditor() goes the other way, from the active car and the copy
 * into the text controllers. Actions that wait create an Alive guard before the wait and test it
 * afterwards, before they touch a member again. Every way out of the editor passes through
 * close(), which takes effect once.
 */
#include "screens/triplog/triplog_edit_controller.h"

#include "backend/car_operations.h"
#include "backend/database_backend_supabase.h"
#include "backend/triplogs.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "model/number_text.h"
#include "platform/async.h"
#include "poi/place_search.h"
#include "poi/places_backend_google.h"
#include "poi/poi_clients.h"
#include "screens/triplog/triplog_figures.h"

namespace velumo {

using namespace Qt::StringLiterals;

TriplogEditController::TriplogEditController(const Triplog &triplog, std::shared_ptr<TriplogEditPrompts> prompts,
                                             std::function<void()> onClose, QObject *parent)
    : QObject(parent), m_copy(std::make_shared<Triplog>(triplog)), m_prompts(std::move(prompts)),
      m_onClose(std::move(onClose))
{
    // The copy starts without the running figures of a recording drive.
    m_copy->consumptionAverage = 0.0;
    m_copy->consumptionkWHcomplete = 0.0;
    // This already emits stateChanged, but nothing can be connected during construction; the owner
    // has to draw the first state itself.
    fillTriplogEditor();
}

// setColor() writes both colours, so a new trip log whose colour was picked keeps the same card
// colour when saving turns it from empty to filled.
QColor TriplogEditController::shownColor() const
{
    return m_copy->modelState == ModelState::empty ? m_screenColor : QColor::fromRgba(m_copy->triplogColor.argb);
}

QString TriplogEditController::energyText() const
{
    return fixedText(triplogEnergyKwh(*m_copy), 2) + u" kWh"_s;
}

// Needs an active car: currentCar is read and used at once. The two search fields are left alone,
// as the copy has no value for them.
void TriplogEditController::fillTriplogEditor()
{
    m_car = globalLists().currentCar;
    Triplog &copy = *m_copy;
    copy.carDescription = m_car->description;
    copy.carMilage = m_car->mileage;
    copy.carName = m_car->name;
    copy.carPlateNumber = m_car->plateNumber;
    m_name.setText(copy.name);
    m_reason.setText(copy.reasonForTrip);
    // Shown without decimals, while the copy keeps the value it was given.
    m_startMileage.setText(fixedText(copy.startKmMileage, 0));
    m_endMileage.setText(fixedText(copy.endKmMileage, 0));
    m_startDate.setText(tripDateText(copy.startTripDateTime));
    m_endDate.setText(tripDateText(copy.endTripDateTime));
    m_consumption.setText(fixedText(copy.consumptionSOC, 0));
    changed();
}

// No stateChanged here: the name appears only in its own field, so nothing else has to be redrawn.
// The reason works the same way.
void TriplogEditController::setName(const QString &text)
{
    m_copy->name = text;
    m_name.setText(text);
}

void TriplogEditController::setReason(const QString &text)
{
    m_copy->reasonForTrip = text;
    m_reason.setText(text);
}

void TriplogEditController::setTripType(TriplogType type)
{
    m_copy->tripLogType = type;
    changed();
}

void TriplogEditController::setColor(const QColor &color)
{
    m_screenColor = color;
    // rgba() includes the alpha channel and shownColor() reads it back with fromRgba(), so a
    // translucent colour survives.
    m_copy->triplogColor = Color{color.rgba()};
    changed();
}

void TriplogEditController::changeConsumption(const QString &text)
{
    // The text is taken over before it is parsed: an unreadable entry stays in the field for the
    // user to correct, while the copy keeps its last number.
    m_consumption.setText(text);
    // A text that is no number ends the handler as a format error would: logged, nothing changed.
    const std::optional<double> value = parseTypedDecimal(text);
    if (!value) {
        onZoneError(u"FormatException: not a number: \"%1\""_s.arg(text));
        return;
    }
    m_copy->consumptionSOC = *value;
    // Only a redraw, no refill: fillTriplogEditor() would rewrite the field during typing and turn
    // "12." into "12" before the decimals are entered.
    changed();
}

void TriplogEditController::submitMileage(const QString &text, bool atStart)
{
    const std::optional<double> value = parseTypedDecimal(text);
    if (!value) {
        onZoneError(u"FormatException: not a number: \"%1\""_s.arg(text));
        return;
    }
    (atStart ? m_copy->startKmMileage : m_copy->endKmMileage) = *value;
    fillTriplogEditor();
}

void TriplogEditController::submitDate(const QString &text, bool atStart)
{
    const std::optional<QDateTime> date = parseTripDateTime(text);
    if (!date) {
        onZoneError(u"FormatException: not a date \"dd.MM.yyyy HH:mm\": \"%1\""_s.arg(text));
        return;
    }
    (atStart ? m_copy->startTripDateTime : m_copy->endTripDateTime) = *date;
    changed();
}

void TriplogEditController::applyPlace(const PlaceData &place, bool atStart)
{
    const QString address = place.name + u" - "_s + place.shortAddress;
    if (atStart) {
        m_copy->fromPlace = place.location;
        m_copy->fromPlaceAddress = address;
    } else {
        m_copy->toPlace = place.location;
        m_copy->toPlaceAddress = address;
    }
    changed();
}

// The text is taken by value because the coroutine needs it across its waits, when a caller's
// string may be gone.
QCoro::Task<> TriplogEditController::searchTriplogPlace(QString text, bool atStart)
{
    const Alive alive(this);
    QList<PlaceData> hits;
    for (const auto &place : placesSearchLocal(text))
        hits.append(*place);
    // The online search is asked only when none of the user's own places matched.
    if (hits.isEmpty()) {
        hits = co_await placesBackendGoogle().placesSearchTextAsPlaces(text);
        if (!alive)
            co_return;
    }
    // Counts hits from either source, so a single own place is applied without any wait or
    // question.
    if (hits.size() == 1) {
        applyPlace(hits.first(), atStart);
        co_return;
    }
    const std::optional<PlaceData> chosen = co_await m_prompts->chooseFoundPlace(hits);
    if (alive && chosen)
        applyPlace(*chosen, atStart);
}

QCoro::Task<> TriplogEditController::chooseTriplogCar()
{
    const Alive alive(this);
    const std::shared_ptr<CarData> car = co_await m_prompts->chooseCar(globalLists().carList);
    if (!alive || !car)
        co_return;
    // Stored as the active car once more, also when the dialog's close button gave the active car.
    setActiveCar(car);
    // The refill reads currentCar and not `car`, so the car has to be made active first.
    fillTriplogEditor();
}

QCoro::Task<> TriplogEditController::saveTriplog()
{
    const Alive alive(this);
    m_copy->driverUserId = globalData().currentUser->id;
    // Set before the record is copied, so that the stored trip log counts as filled. From here on
    // the editor's copy does too: shownColor() uses its own colour and deleteTriplog() asks first.
    m_copy->modelState = ModelState::filled;
    // The list takes a record of its own: the editor's copy may still change until it closes.
    auto stored = std::make_shared<Triplog>(*m_copy);
    co_await storeTriplog(std::move(stored));
    if (alive)
        close(true);
}

QCoro::Task<> TriplogEditController::deleteTriplog()
{
    // Nothing was stored yet, so there is no question, no backend call and no callback.
    if (m_copy->modelState == ModelState::empty) {
        close(false);
        co_return;
    }
    const Alive alive(this);
    const LanguageTexts &texts = globalData().languageTexts;
    const bool confirmed =
        co_await m_prompts->confirm(texts.deleteEntry, texts.deleteEntryQuestion, texts.yes, texts.cancel);
    if (!alive || !confirmed)
        co_return;
    // The id is passed by value and stays valid should the editor be destroyed during the
    // deletion.
    co_await removeTriplogFromList(m_copy->id);
    if (alive)
        close(true);
}

void TriplogEditController::back()
{
    close(true);
}

void TriplogEditController::close(bool callBack)
{
    if (m_closed)
        return;
    // Set before the signal, so a slot that leads back here returns at once. A save that finishes
    // after the back button was pressed also ends here without a second callback.
    m_closed = true;
    Q_EMIT closeRequested();
    // Members are still read after the signal, so a slot of closeRequested must not delete the
    // controller directly.
    if (callBack && m_onClose)
        m_onClose();
}

QCoro::Task<> removeTriplogFromList(QString triplogId)
{
    // Collected before the first wait: the global list may change while the backend answers, which
    // would break a loop running over it. The shared pointers also keep the entries alive
    // meanwhile. Two entries with the same id give two deletions, one after the other.
    QList<std::shared_ptr<Triplog>> matching;
    for (const auto &entry : globalLists().triplogList) {
        if (entry && entry->id == triplogId)
            matching.append(entry);
    }
    for (const auto &entry : matching) {
        co_await databaseBackend().triplogDelete(*entry, false);
        // The list may have changed during the wait: the entry is found again by identity.
        globalLists().triplogList.removeAll(entry);
    }
}

} // namespace velumo
