#pragma once

#include "screens/triplog/triplog_edit_controller.h"
#include "ui/screen_frame.h"

#include <functional>
#include <utility>

class QComboBox;
class QLabel;
class QToolButton;

namespace velumo {

class AppTextField;
class IconButton;
class IconView;

/** The trip-log editor: a card in the trip log's colour whose column scrolls, with the name, the
 *  colour, save and delete buttons, the trip type, the reason, the consumption with its energy, the
 *  car (tap: choose another), the mileages, the two dates (typed through the mask "##.##.####
 *  ##:##"), and the start and destination searches with the addresses found. Names and reasons go
 *  into the copy as they are typed; numbers and dates when Enter takes them (the consumption as it
 *  is typed). The back button drops the copy. */
class TriplogEditScreen : public BackgroundPage {
    Q_OBJECT
public:
    /** Edits a copy of `triplog`; `onClose` runs after the editor closed by saving, deleting a saved
     *  trip log or going back. With `prompts` null the screen answers with its own dialogs. */
    TriplogEditScreen(const Triplog &triplog, std::function<void()> onClose,
                      std::shared_ptr<TriplogEditPrompts> prompts = nullptr, QWidget *parent = nullptr);
    ~TriplogEditScreen() override;

    [[nodiscard]] TriplogEditController &controller() { return *m_controller; }
    [[nodiscard]] AppBar *appBar() const { return m_appBar; }
    [[nodiscard]] RoundedCard *card() const { return m_card; }
    [[nodiscard]] AppTextField *nameField() const { return m_name; }
    [[nodiscard]] AppTextField *reasonField() const { return m_reason; }
    [[nodiscard]] AppTextField *consumptionField() const { return m_consumption; }
    [[nodiscard]] AppTextField *startMileageField() const { return m_startMileage; }
    [[nodiscard]] AppTextField *endMileageField() const { return m_endMileage; }
    [[nodiscard]] AppTextField *startDateField() const { return m_startDate; }
    [[nodiscard]] AppTextField *endDateField() const { return m_endDate; }
    [[nodiscard]] AppTextField *startSearchField() const { return m_startSearch; }
    [[nodiscard]] AppTextField *destinationSearchField() const { return m_destinationSearch; }
    [[nodiscard]] QComboBox *typeBox() const { return m_type; }
    [[nodiscard]] QLabel *energyLabel() const { return m_energy; }
    [[nodiscard]] QLabel *plateLabel() const { return m_plate; }
    [[nodiscard]] QLabel *carMileageLabel() const { return m_carMileage; }
    [[nodiscard]] QLabel *startAddressLabel() const { return m_startAddress; }
    [[nodiscard]] QLabel *destinationAddressLabel() const { return m_destinationAddress; }
    [[nodiscard]] QToolButton *carButton() const { return m_carButton; }
    [[nodiscard]] IconButton *saveButton() const { return m_save; }
    [[nodiscard]] IconButton *deleteButton() const { return m_delete; }
    [[nodiscard]] IconButton *colorButton() const { return m_color; }

private:
    void render();
    void applyScale();
    void showColorDialog();

    TriplogEditController *m_controller;
    AppBar *m_appBar;
    RoundedCard *m_card;
    AppTextField *m_name;
    IconButton *m_color;
    IconButton *m_save;
    IconButton *m_delete;
    QComboBox *m_type;
    AppTextField *m_reason;
    AppTextField *m_consumption;
    QLabel *m_energy;
    QToolButton *m_carButton;
    QLabel *m_plate;
    QLabel *m_carMileage;
    AppTextField *m_startMileage;
    AppTextField *m_endMileage;
    AppTextField *m_startDate;
    AppTextField *m_endDate;
    AppTextField *m_startSearch;
    QLabel *m_startAddress;
    AppTextField *m_destinationSearch;
    QLabel *m_destinationAddress;
    QList<IconView *> m_icons;
    QList<std::pair<QWidget *, int>> m_fixedWidths; ///< widgets of a fixed width at the design size
};

} // namespace velumo
