#pragma once

#include "model/car_data.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace velumo {

// What the car controllers ask of their screens: dialogs, the picture picker and the way to other
// screens.
// The widgets implement them with the shared dialogs and the screen stack; tests hand in fakes that
// answer at once.

/** Shared by the three car screens. */
class CarScreenView {
public:
    virtual ~CarScreenView() = default;
    /** The screen is still shown (it has not been closed). */
    [[nodiscard]] virtual bool isShown() const = 0;
    /** Closes the screen: back to the one beneath. */
    virtual void close() = 0;
    /** The message dialog; completes when it is closed. */
    virtual QCoro::Task<> showMessage(QString title, QString text) = 0;
};

/** The car editor's screen. */
class CarEditView : public CarScreenView {
public:
    /** The yes/no dialog; true for yes, false for no or a dialog closed otherwise. */
    virtual QCoro::Task<bool> askYesNo(QString title, QString text, QString yesLabel, QString noLabel) = 0;
    /** Lets the user choose a picture from the image library; its stored form (the encoded bytes),
     *  or nothing. */
    virtual QCoro::Task<std::optional<QByteArray>> pickPicture() = 0;
};

/** The cars tab. */
class CarListView : public CarScreenView {
public:
    /** Opens the editor for the car (a new one or a record of the list), which calls
     *  `refreshCarList` when it closes after a save, a deletion or the back button. */
    virtual void openEditor(std::shared_ptr<CarData> car) = 0;
    /** Opens the consumption screen of the car, which calls `refreshCarList` when it closes. */
    virtual void openConsumption(std::shared_ptr<CarData> car) = 0;
};

/** The consumption screen. */
class CarConsumptionView : public CarScreenView {
public:
    /** Shows the fit's report under `title`: with `offerSave` the buttons "Cancel" and "Save
     *  values" (true for the latter), else "Cancel" alone (false). */
    virtual QCoro::Task<bool> showFitReport(QString title, QString text, bool offerSave) = 0;
};

} // namespace velumo
