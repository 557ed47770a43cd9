#pragma once

#include "model/car_data.h"
#include "model/place_data.h"
#include "model/triplog.h"
#include "ui/text_controller.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace velumo {

/** What the trip-log editor asks of the user; the screen answers with the shared dialogs, tests
 *  with a fake that answers at once. */
class TriplogEditPrompts {
public:
    virtual ~TriplogEditPrompts() = default;
    /** The found-places dialog: the chosen hit, or nothing. */
    [[nodiscard]] virtual QCoro::Task<std::optional<PlaceData>> chooseFoundPlace(QList<PlaceData> places) = 0;
    /** The car chooser: the picked car, the active car for its close button, null when dismissed. */
    [[nodiscard]] virtual QCoro::Task<std::shared_ptr<CarData>> chooseCar(QList<std::shared_ptr<CarData>> cars) = 0;
    /** The yes/no question before a deletion: true for yes. */
    [[nodiscard]] virtual QCoro::Task<bool> confirm(QString title, QString text, QString yesLabel,
                                                    QString noLabel) = 0;
};

/** The colour of the editor's card while the trip log is new. */
inline constexpr QRgb kTriplogEditScreenColor = 0xFF27385C;

/** The trip-log editor's actions and state, without any widget.
 *
 *  It edits a copy of the trip log (`triplog()`); the global list and the backend change only when
 *  the copy is saved or deleted. The car of a trip log is always the active car: its four car
 *  fields are taken from the active car when the editor opens, after a mileage and after a car
 *  choice (`fillTriplogEditor`), which also writes every field's text again from the copy. Saving,
 *  deleting and going back ask the screen to close (`closeRequested`) and then call the callback,
 *  except for the deletion of a trip log that was never saved, which only closes. Every action that
 *  waits stops quietly when the editor went away meanwhile. */
class TriplogEditController : public QObject {
    Q_OBJECT
public:
    TriplogEditController(const Triplog &triplog, std::shared_ptr<TriplogEditPrompts> prompts,
                          std::function<void()> onClose, QObject *parent = nullptr);

    /** The working copy. */
    [[nodiscard]] const Triplog &triplog() const { return *m_copy; }
    /** The car shown: the active car of the last fill. */
    [[nodiscard]] const std::shared_ptr<CarData> &shownCar() const { return m_car; }
    /** The colour of the card: the screen colour while the trip log is new, its own afterwards. */
    [[nodiscard]] QColor shownColor() const;
    /** The energy of the copy, "6.24 kWh". */
    [[nodiscard]] QString energyText() const;
    [[nodiscard]] bool isClosed() const { return m_closed; }

    TextController &nameText() { return m_name; }
    TextController &reasonText() { return m_reason; }
    TextController &consumptionText() { return m_consumption; }
    TextController &startMileageText() { return m_startMileage; }
    TextController &endMileageText() { return m_endMileage; }
    TextController &startDateText() { return m_startDate; }
    TextController &endDateText() { return m_endDate; }
    TextController &startSearchText() { return m_startSearch; }
    TextController &destinationSearchText() { return m_destinationSearch; }

    /** The active car's description, mileage, name and plate into the copy; then every field's text
     *  from the copy. */
    void fillTriplogEditor();

    void setName(const QString &text);
    void setReason(const QString &text);
    void setTripType(TriplogType type);
    /** The colour dialog's every change: the screen colour and the copy's colour. */
    void setColor(const QColor &color);
    /** Typing in the consumption field: the number becomes the consumption; a text that is no
     *  number is logged as a format error and changes nothing. */
    void changeConsumption(const QString &text);
    /** Enter in a mileage field: the number becomes the mileage and the editor is filled again; a
     *  text that is no number is logged as a format error and changes nothing. */
    void submitMileage(const QString &text, bool atStart);
    /** Enter in a date field: the strictly read date becomes the start or end; any other text is
     *  logged as a format error and changes nothing. */
    void submitDate(const QString &text, bool atStart);

    /** `searchTriplogPlace`: the user's own places matching the text, else the Google place search;
     *  one hit is taken at once, none or several are offered in the found-places dialog. The place
     *  gives the start's or destination's position and its address "name - short address". An
     *  error of the search ends it and reaches the caller. */
    QCoro::Task<> searchTriplogPlace(QString text, bool atStart);
    /** `chooseTriplogCar`: the car chooser with the user's cars; a car that comes back is made the
     *  active car again (stored in the backend) and the editor is filled from it. */
    QCoro::Task<> chooseTriplogCar();
    /** `saveTriplog`: the signed-in user's trip log, stored (`storeTriplog`); then the editor closes. */
    QCoro::Task<> saveTriplog();
    /** `deleteTriplog`: a new trip log only closes the editor; a saved one is deleted after a yes
     *  (`removeTriplogFromList`). */
    QCoro::Task<> deleteTriplog();
    /** The back button: the copy is dropped. */
    void back();

Q_SIGNALS:
    void stateChanged();
    /** The screen closes; emitted once. */
    void closeRequested();

private:
    void applyPlace(const PlaceData &place, bool atStart);
    void close(bool callBack);
    void changed() { Q_EMIT stateChanged(); }

    std::shared_ptr<Triplog> m_copy;
    std::shared_ptr<CarData> m_car;
    std::shared_ptr<TriplogEditPrompts> m_prompts;
    std::function<void()> m_onClose;
    QColor m_screenColor = QColor::fromRgba(kTriplogEditScreenColor);
    bool m_closed = false;
    TextController m_name;
    TextController m_reason;
    TextController m_consumption;
    TextController m_startMileage;
    TextController m_endMileage;
    TextController m_startDate;
    TextController m_endDate;
    TextController m_startSearch;
    TextController m_destinationSearch;
};

/** `removeTriplogFromList`: deletes every entry of the global trip-log list with this id in the
 *  backend (`triplogDelete`) and removes it from the list, also when the backend refused. Each entry
 *  is found again by identity after its wait. */
QCoro::Task<> removeTriplogFromList(QString triplogId);

} // namespace velumo
