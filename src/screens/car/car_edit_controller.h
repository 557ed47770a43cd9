#pragma once

#include "model/car_data.h"
#include "screens/car/car_screen_views.h"
#include "ui/text_controller.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <memory>

namespace velumo {

/** The car editor's text fields, in the order the screen shows them. */
enum class CarField {
    name,
    make,
    model,
    plateNumber,
    chassisNumber,
    mileage,
    stateOfCharge,
    maximumSpeed,
    batterySize,
    totalWeight,
    passengerWeight,
    recuperationFactor,
    auxiliaryPower,
    chargingTime,
};
inline constexpr int kCarFieldCount = 14;

/** What a submitted field did to the working copy. */
enum class FieldSubmit {
    taken,      ///< the value is in the working copy
    notANumber, ///< the text is no number of the field's kind: logged, nothing changed
    refused,    ///< a number the field cannot take (a battery of 0 kWh): the user was told, nothing changed
};

/** The car editor's actions and state, without any widget.
 *
 *  It works on a working copy (`CarData::copy`) of the car it is given, held by shared pointer:
 *  nothing reaches the global car list or the backend before `saveCar`, except that ticking "Active
 *  car" makes the working copy itself the active car at once, so later edits reach the active car
 *  in memory even when the editor is left without saving. The text fields start empty; a field's
 *  value is taken over only when it is submitted, and the labels of a stored car show its values. */
class CarEditController : public QObject {
    Q_OBJECT
public:
    /** `onChange` runs when the editor closes after a save, a deletion of a stored car or the back
     *  button. */
    CarEditController(CarEditView &view, const CarData &car, std::function<void()> onChange, QObject *parent = nullptr);

    /** The working copy. */
    [[nodiscard]] const std::shared_ptr<CarData> &car() const { return m_car; }
    /** The car has never been saved (model state `empty`). */
    [[nodiscard]] bool isNew() const { return m_car->modelState == ModelState::empty; }
    [[nodiscard]] bool isActive() const;
    [[nodiscard]] TextController &field(CarField field) { return m_fields[std::size_t(field)]; }
    /** The field's label: the name of the figure for a new car, its value for a stored one. */
    [[nodiscard]] QString label(CarField field) const;

    /** Enter in a field: takes the text over into the working copy (texts as typed, the plate and
     *  the chassis number in upper case, numbers parsed strictly). */
    FieldSubmit submit(CarField field, const QString &text);
    void setTyreType(CarConsumptionTyreType type);
    void setRoofType(CarConsumptionRoofType type);
    void setTrailerType(CarConsumptionTrailerType type);
    void setColor(Color color);
    /** Asks for a picture and, when one comes back, makes it the car's. */
    QCoro::Task<> choosePicture();
    /** Makes the picture's encoded bytes the car's picture and its stored text. */
    void setPicture(const QByteArray &encoded);
    /** The "Active car" box was ticked: the working copy becomes the active car and the current
     *  route's energy is computed again for it. Unticking does nothing. */
    void tickActive(bool ticked);

    /** Stores the working copy (`storeCar`), computes the current route's energy again for it, and
     *  closes the editor when it is still shown. */
    QCoro::Task<> saveCar();
    /** A new car: closes the editor, nothing else. A stored car: asks, and on "yes" removes it from
     *  the list and the backend, replaces it as the active car by a new default one, and closes. */
    QCoro::Task<> deleteCar();
    /** The back button: closes the editor and calls the change callback; unsaved edits are dropped. */
    void back();

Q_SIGNALS:
    /** The working copy changed in a way the screen shows (labels, selections, colour, picture). */
    void changed();

private:
    void configurationChanged();
    void closeWithCallback();
    FieldSubmit submitNumber(CarField field, const QString &text);

    CarEditView &m_view;
    std::shared_ptr<CarData> m_car;
    std::function<void()> m_onChange;
    std::array<TextController, kCarFieldCount> m_fields;
};

/** Computes the current route's energy again for the car, with or without the height profile as
 *  the parameters say; a car the energy model cannot price is logged, the route left as it was. */
void recomputeCurrentRouteEnergy(const CarData &car);

} // namespace velumo
