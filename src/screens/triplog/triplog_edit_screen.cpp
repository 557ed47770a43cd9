/*
 * Builds the trip-log form once and keeps it in step with its controller. Typed text goes from the
 * fields to the controller, some of it at each key and some only on submission; the controller
 * changes its copy and emits stateChanged, and render() draws everything that is not a text field.
 * The text fields are bound to the controller's text controllers instead, so the controller has to
 * exist before they are made. Sizes are kept as design values and multiplied by the current
 * factors in applyScale(), which can therefore run any number of times.
 */
#include "screens/triplog/triplog_edit_screen.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "model/number_text.h"
#include "platform/async.h"
#include "screens/shared/car_chooser_dialog.h"
#include "screens/shared/found_places_dialog.h"
#include "screens/triplog/triplog_figures.h"
#include "ui/app_colors.h"
#include "ui/app_text_field.h"
#include "ui/app_text_styles.h"
#include "ui/color_picker_dialog.h"
#include "ui/icon_button.h"
#include "ui/list_tab_parts.h"
#include "ui/picture_image.h"
#include "ui/scale_transition.h"
#include "ui/shared_dialogs.h"
#include "ui/ui_scale.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// The sizes here are unscaled design values; applyScale() multiplies them by the interface's
// factors.
constexpr int kButtonIcon = 30;
constexpr int kRowIcon = 25;
constexpr int kCarSide = 60;
constexpr int kFieldWidth = 200;
// A field with an icon before it gets the icon's room too, so that its label ("Date (DD.MM.YYYY
// HH:MM))") fits.
constexpr int kIconFieldWidth = 250;
// The order of the entries in the type box. It is free to differ from the enum's values, because
// each item carries its type as data.
constexpr TriplogType kTypesInOrder[] = {TriplogType::privat, TriplogType::office, TriplogType::empty};

// Rounds to the nearest whole pixel, halves away from zero: 25 at a factor of 1.5 is 37.5 and
// gives 38.
int scaled(double size, double factor)
{
    return int(std::lround(size * factor));
}

// Plain text is forced because QLabel otherwise guesses the format, and addresses or plates that
// look like markup would be interpreted. Wrapping suits headings and addresses; the short values
// in a row switch it off again.
QLabel *plainLabel(const QString &text = {})
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    AppTextStyles::body().applyTo(label);
    return label;
}

/** The editor's prompts answered by the shared dialogs over the editor; once it is gone, nothing is
 *  chosen and nothing confirmed. */
class DialogTriplogEditPrompts final : public TriplogEditPrompts {
public:
    explicit DialogTriplogEditPrompts(QWidget *context) : m_context(context) {}

    QCoro::Task<std::optional<PlaceData>> chooseFoundPlace(QList<PlaceData> places) override
    {
        if (!m_context)
            co_return std::nullopt;
        co_return co_await showFoundPlacesDialog(m_context, std::move(places));
    }
    QCoro::Task<std::shared_ptr<CarData>> chooseCar(QList<std::shared_ptr<CarData>> cars) override
    {
        if (!m_context)
            co_return std::shared_ptr<CarData>();
        co_return co_await showCarChooserDialog(m_context, std::move(cars));
    }
    QCoro::Task<bool> confirm(QString title, QString text, QString yesLabel, QString noLabel) override
    {
        if (!m_context)
            co_return false;
        co_return co_await showYesNoDialog(m_context, std::move(title), std::move(text), std::move(yesLabel),
                                           std::move(noLabel));
    }

private:
    // Turns null when the editor is destroyed, which each method tests before it opens a dialog.
    // The controller shares ownership of the prompts, so they do not rely on the screen being
    // there.
    QPointer<QWidget> m_context;
};

} // namespace

TriplogEditScreen::TriplogEditScreen(const Triplog &triplog, std::function<void()> onClose,
                                     std::shared_ptr<TriplogEditPrompts> prompts, QWidget *parent)
    : BackgroundPage(u":/assets/images/triplog.png"_s, QColor(0, 0, 0, 40), parent)
{
    setObjectName(u"triplogEditScreen"_s);
    // The screen's widget base is complete at this point, so `this` can already serve as the
    // context of the dialogs.
    if (!prompts)
        prompts = std::make_shared<DialogTriplogEditPrompts>(this);
    // Created before any field, since the fields below take the addresses of its text controllers.
    // As a child of the screen it is deleted with it.
    m_controller = new TriplogEditController(triplog, std::move(prompts), std::move(onClose), this);
    TriplogEditController *controller = m_controller;
    const LanguageTexts &texts = globalData().languageTexts;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_appBar = new AppBar(texts.tripLog, QColor::fromRgba(kTriplogEditScreenColor));
    m_appBar->setObjectName(u"triplogEditAppBar"_s);
    // The same design size as in applyScale(); the two have to change together.
    m_appBar->addBackButton(32);
    column->addWidget(m_appBar);

    m_card = new RoundedCard(m_controller->shownColor());
    m_card->setObjectName(u"triplogEditCard"_s);
    auto *cardMargin = new QVBoxLayout;
    cardMargin->setContentsMargins(10, 10, 10, 10);
    cardMargin->addWidget(m_card);
    column->addLayout(cardMargin, 1);

    // The editor is longer than a window: its column scrolls inside the card.
    QVBoxLayout *body = addScrollingColumn(m_card);
    body->setSpacing(6);

    // This helper and the three after it capture the constructor's locals by reference. They are
    // called only while the constructor runs and must not be stored or connected to a signal.
    const auto heading = [&](const QString &text) {
        QLabel *label = plainLabel(text);
        AppTextStyles::bodyBold().applyTo(label);
        label->setObjectName(u"triplogEditHeading"_s);
        body->addSpacing(6);
        body->addWidget(label);
        body->addWidget(whiteDivider());
    };
    const auto icon = [&](Icon glyph, int size) {
        auto *view = new IconView(glyph, size);
        // The unscaled size stays with the icon, because applyScale() has to start from it each
        // time. Scaling the current size would add up: 25 at 1.2 is 30, and a second pass would
        // make it 36.
        view->setProperty("designSize", size);
        m_icons.append(view);
        return view;
    };
    const auto field = [&](const QString &label, TextController &text, KeyboardType keyboard,
                           std::optional<Icon> glyph, QWidget *suffix, const char *name) {
        AppTextFieldOptions options;
        options.label = label;
        // Given by address: the text lives in the controller, and this is how a refill there
        // reaches the field.
        options.controller = &text;
        options.keyboardType = keyboard;
        options.icon = glyph;
        options.showIcon = glyph.has_value();
        options.suffix = suffix;
        auto *made = new AppTextField(options);
        made->setObjectName(QString::fromLatin1(name));
        return made;
    };
    const auto narrow = [&](AppTextField *made) {
        // Only the wanted width is noted here; applyScale() sets it. The stretch after the field
        // keeps it at the left edge of the row.
        m_fixedWidths.append({made, kIconFieldWidth});
        auto *row = new QHBoxLayout;
        row->addWidget(made);
        row->addStretch();
        body->addLayout(row);
    };

    m_name = field(texts.tripName, controller->nameText(), KeyboardType::text, std::nullopt, nullptr,
                   "triplogNameField");
    body->addWidget(m_name);
    body->addWidget(whiteDivider());
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_color = new IconButton(Icon::colour, kButtonIcon);
    m_color->setObjectName(u"colorButton"_s);
    m_save = new IconButton(Icon::contentSave, kButtonIcon);
    m_save->setObjectName(u"saveButton"_s);
    m_delete = new IconButton(Icon::deleteForeverOutline, kButtonIcon);
    m_delete->setObjectName(u"deleteButton"_s);
    buttons->addWidget(m_color);
    buttons->addWidget(m_save);
    buttons->addWidget(m_delete);
    buttons->addStretch();
    body->addLayout(buttons);

    heading(texts.tripType);
    m_type = new QComboBox;
    m_type->setObjectName(u"triplogTypeBox"_s);
    // The type is stored as item data and read back from there, by findData() in render() and by
    // itemData() when the user chooses, so no code depends on an item's position.
    for (TriplogType type : kTypesInOrder)
        m_type->addItem(triplogTypeText(type), int(type));
    body->addWidget(m_type);
    m_reason = field(texts.tripReason, controller->reasonText(), KeyboardType::text, std::nullopt, nullptr,
                     "triplogReasonField");
    body->addWidget(m_reason);

    heading(texts.tripConsumption);
    body->addWidget(icon(Icon::evStation, kRowIcon), 0, Qt::AlignHCenter);
    auto *consumptionRow = new QHBoxLayout;
    m_consumption = field(texts.tripConsumption, controller->consumptionText(), KeyboardType::number, std::nullopt,
                          nullptr, "triplogConsumptionField");
    // Noted by hand rather than through narrow(): this field has no icon and shares its row with
    // the arrow and the energy.
    m_fixedWidths.append({m_consumption, kFieldWidth});
    consumptionRow->addWidget(m_consumption);
    consumptionRow->addWidget(icon(Icon::arrowRight, kRowIcon));
    m_energy = plainLabel();
    m_energy->setObjectName(u"triplogEnergy"_s);
    // Keeps the number and its unit on one line beside the field; the same goes for the plate and
    // the mileages below.
    m_energy->setWordWrap(false);
    consumptionRow->addWidget(m_energy);
    consumptionRow->addStretch();
    body->addLayout(consumptionRow);

    heading(texts.tripCarData);
    auto *carRow = new QHBoxLayout;
    carRow->setSpacing(6);
    m_carButton = new QToolButton;
    m_carButton->setObjectName(u"carButton"_s);
    m_carButton->setAutoRaise(true);
    m_carButton->setCursor(Qt::PointingHandCursor);
    carRow->addWidget(m_carButton);
    carRow->addWidget(icon(Icon::cardTextOutline, kRowIcon));
    m_plate = plainLabel();
    m_plate->setObjectName(u"triplogPlate"_s);
    m_plate->setWordWrap(false);
    carRow->addWidget(m_plate);
    carRow->addWidget(icon(Icon::carCruiseControl, kRowIcon));
    m_carMileage = plainLabel();
    m_carMileage->setObjectName(u"triplogCarMileage"_s);
    m_carMileage->setWordWrap(false);
    carRow->addWidget(m_carMileage);
    carRow->addStretch();
    body->addLayout(carRow);

    heading(texts.tripData);
    // Makes a new label at each call, since a widget can sit in one field only.
    const auto kmSuffix = [] {
        QLabel *km = plainLabel(u"km"_s);
        km->setWordWrap(false);
        return km;
    };
    m_startMileage = field(texts.mileageAtStart, controller->startMileageText(), KeyboardType::number,
                           Icon::carCruiseControl, kmSuffix(), "startMileageField");
    narrow(m_startMileage);
    m_endMileage = field(texts.mileageAtEnd, controller->endMileageText(), KeyboardType::number,
                         Icon::carCruiseControl, kmSuffix(), "endMileageField");
    narrow(m_endMileage);
    body->addWidget(whiteDivider());
    m_startDate = field(texts.dateLabel, controller->startDateText(), KeyboardType::number, Icon::calendar, nullptr,
                        "startDateField");
    narrow(m_startDate);
    m_endDate = field(texts.dateLabel, controller->endDateText(), KeyboardType::number, Icon::calendar, nullptr,
                      "endDateField");
    narrow(m_endDate);
    body->addWidget(whiteDivider());
    m_startSearch = field(texts.tripStart, controller->startSearchText(), KeyboardType::text, Icon::homeSearch,
                          nullptr, "startSearchField");
    narrow(m_startSearch);
    m_startAddress = plainLabel();
    m_startAddress->setObjectName(u"startAddress"_s);
    body->addWidget(m_startAddress);
    m_destinationSearch = field(texts.tripDestination, controller->destinationSearchText(), KeyboardType::text,
                                Icon::homeSearch, nullptr, "destinationSearchField");
    narrow(m_destinationSearch);
    m_destinationAddress = plainLabel();
    m_destinationAddress->setObjectName(u"destinationAddress"_s);
    body->addWidget(m_destinationAddress);
    body->addStretch();

    // What the user types, not the editor's own rewriting of the fields, goes into the copy.
    connect(m_name->lineEdit(), &QLineEdit::textEdited, controller, &TriplogEditController::setName);
    connect(m_reason->lineEdit(), &QLineEdit::textEdited, controller, &TriplogEditController::setReason);
    // Taken at every key, so that the energy beside the field follows the typing.
    connect(m_consumption->lineEdit(), &QLineEdit::textEdited, controller,
            &TriplogEditController::changeConsumption);
    // Taken on submission and not at each key: submitMileage() fills the whole editor again, which
    // would rewrite the field while the user is still typing in it.
    connect(m_startMileage, &AppTextField::submitted, controller,
            [controller](const QString &text) { controller->submitMileage(text, true); });
    connect(m_endMileage, &AppTextField::submitted, controller,
            [controller](const QString &text) { controller->submitMileage(text, false); });
    for (AppTextField *date : {m_startDate, m_endDate}) {
        QLineEdit *line = date->lineEdit();
        connect(line, &QLineEdit::textEdited, line, [line](const QString &text) {
            // The mask rewrites the text after each key. setText() does not emit textEdited, so
            // the handler does not call itself, and the comparison avoids a needless call that
            // would move the cursor to the end. The copy is not touched before the date is
            // submitted.
            const QString masked = applyDateMask(text);
            if (masked != text)
                line->setText(masked);
        });
        // Worked out per field and captured by value, so each handler keeps its own side of the
        // trip after the loop has ended.
        const bool atStart = date == m_startDate;
        connect(date, &AppTextField::submitted, controller,
                [controller, atStart](const QString &text) { controller->submitDate(text, atStart); });
    }
    connect(m_startSearch, &AppTextField::submitted, this,
            [controller](const QString &text) { fireAndForget(controller->searchTriplogPlace(text, true)); });
    connect(m_destinationSearch, &AppTextField::submitted, this,
            [controller](const QString &text) { fireAndForget(controller->searchTriplogPlace(text, false)); });
    // activated is sent for a choice by the user only, not for the setCurrentIndex() in render(),
    // so drawing a type does not set it again.
    connect(m_type, &QComboBox::activated, controller,
            [this, controller](int index) { controller->setTripType(TriplogType(m_type->itemData(index).toInt())); });
    connect(m_carButton, &QToolButton::clicked, this, [controller] { fireAndForget(controller->chooseTriplogCar()); });
    connect(m_save, &IconButton::clicked, this, [controller] { fireAndForget(controller->saveTriplog()); });
    connect(m_delete, &IconButton::clicked, this, [controller] { fireAndForget(controller->deleteTriplog()); });
    connect(m_color, &IconButton::clicked, this, &TriplogEditScreen::showColorDialog);
    connect(m_appBar, &AppBar::backRequested, controller, &TriplogEditController::back);
    // The controller filled itself while it was constructed, before this connection existed; the
    // render() at the end of the constructor shows that first state.
    connect(controller, &TriplogEditController::stateChanged, this, &TriplogEditScreen::render);
    connect(controller, &TriplogEditController::closeRequested, this, [this] { closeScreen(this); });

    // Registered after the form is complete, because applyScale() goes through the buttons, icons
    // and fields collected above.
    followUiScale(this, [this] { applyScale(); });
    render();
}

TriplogEditScreen::~TriplogEditScreen() = default;

// Icons and buttons follow the icon factor, the fields the factor for box widths. Each size is
// calculated from its design value, so going back to a factor of 1 restores it exactly. A new icon
// or field of fixed width has to be in m_icons or m_fixedWidths to be reached here.
void TriplogEditScreen::applyScale()
{
    for (IconButton *button : {m_color, m_save, m_delete})
        button->setGlyphSize(scaled(kButtonIcon, scaleIcon()));
    if (IconButton *back = m_appBar->backButton())
        back->setGlyphSize(scaled(32, scaleIcon()));
    for (IconView *view : std::as_const(m_icons))
        view->setIconSize(scaled(view->property("designSize").toInt(), scaleIcon()));
    for (const auto &[widget, width] : std::as_const(m_fixedWidths))
        widget->setFixedWidth(scaled(width, scaleSizedBoxWidth()));
    // The button is 4 pixels larger than its picture, a rim of 2 on each side: at a factor of 1.25
    // the picture is 75 wide and the button 79.
    const int side = scaled(kCarSide, scaleIcon());
    m_carButton->setIconSize(QSize(side, side));
    m_carButton->setFixedSize(side + 4, side + 4);
}

// Runs on each stateChanged and reads everything from the controller, so it can be called at any
// time after the constructor has built the form. Text fields are left out: writing to them here
// could disturb an entry that is not finished.
void TriplogEditScreen::render()
{
    const Triplog &copy = m_controller->triplog();
    m_card->setColor(m_controller->shownColor());
    // A type that is not in kTypesInOrder gives -1, which leaves the box without a selection.
    const int typeIndex = m_type->findData(int(copy.tripLogType));
    if (typeIndex != m_type->currentIndex())
        m_type->setCurrentIndex(typeIndex);
    m_energy->setText(m_controller->energyText());
    const std::shared_ptr<CarData> &car = m_controller->shownCar();
    const QImage image = pictureImage(car->carImage);
    // A car without a readable picture gets an empty icon, which also clears the picture of the
    // car shown before.
    m_carButton->setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
    m_plate->setText(car->plateNumber);
    // The mileage comes from the copy and the plate from the car, but both date from the same fill
    // of the editor.
    m_carMileage->setText(fixedText(copy.carMilage, 0) + u" km"_s);
    m_startAddress->setText(copy.fromPlaceAddress);
    m_destinationAddress->setText(copy.toPlaceAddress);
}

void TriplogEditScreen::showColorDialog()
{
    const LanguageTexts &texts = globalData().languageTexts;
    // The dialog's callback may be called after the editor was closed. The guarded pointer is null
    // then and the colour is dropped, where a plain pointer would dangle.
    QPointer<TriplogEditController> controller(m_controller);
    // Starts from the colour the card shows now. Each colour reported goes through setColor() and
    // stateChanged to render(), so the card changes behind the open dialog.
    fireAndForget(showColorPickerDialog(this, texts.colorSelection, m_controller->shownColor(), texts.close,
                                        [controller](const QColor &color) {
                                            if (controller)
                                                controller->setColor(color);
                                        }));
}

} // namespace velumo
