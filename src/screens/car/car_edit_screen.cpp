/*
 * Builds the car editor's widgets and ties them to its controller. User input goes from a widget
 * to the controller, which changes the working copy and emits changed; render() then writes the
 * whole state back into the widgets. The screen is also the controller's view: it shows the
 * dialogs and the picture picker the controller waits for, and closes itself when told to. Widgets
 * must be built before the first render or scaling, as both use them without null checks.
 */
#include "screens/car/car_edit_screen.h"

#include "core/car_lookups.h"
#include "core/global_data.h"
#include "platform/async.h"
#include "platform/image_picker.h"
#include "screens/car/car_widgets.h"
#include "ui/app_colors.h"
#include "ui/picture_image.h"
#include "ui/app_text_field.h"
#include "ui/app_text_styles.h"
#include "ui/color_picker_dialog.h"
#include "ui/icon_button.h"
#include "ui/scale_transition.h"
#include "ui/shared_dialogs.h"
#include "ui/ui_scale.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** The colour of the "Active car" box of a new car while it is not ticked. */
const QColor kNewCarBoxColor = QColor::fromRgba(0xFF2B5462);

// Rounds to the nearest whole pixel, halves upwards for positive sizes: 30 at a factor of 1.25 is
// 37.5 and gives 38.
int scaled(double size, double factor)
{
    return int(std::lround(size * factor));
}

// Plain text keeps Qt from reading markup into the translated string. The label has no parent
// until a layout takes it.
QLabel *heading(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    AppTextStyles::subtitle().applyTo(label);
    return label;
}

// Adds the entries in the order of the enum values, so an entry's index is its enum value; the
// handlers in build() and render() cast between the two. The count must match the enum: 4 gives
// the values 0 to 3.
template <typename Enum> QComboBox *typeList(int count, QString (*textOf)(Enum))
{
    auto *list = new QComboBox;
    for (int i = 0; i < count; ++i)
        list->addItem(textOf(static_cast<Enum>(i)), i);
    list->setStyleSheet(
        u"QComboBox { color: white; } QComboBox QAbstractItemView { background: #DC27385C; color: white; }"_s);
    return list;
}

QColor qColor(Color color)
{
    return QColor::fromRgba(color.argb);
}

} // namespace

// The controller comes first because build() asks it for labels, text controllers and the car's
// colour. It only stores the reference to this half-constructed view and calls nothing on it yet.
// As a child object it is deleted with the screen.
CarEditScreen::CarEditScreen(const CarData &car, std::function<void()> onChange, QWidget *parent)
    : BackgroundPage(u":/assets/images/cars.png"_s, AppColors::backgroundTranslucent, parent),
      m_controller(new CarEditController(*this, car, std::move(onChange), this))
{
    setObjectName(u"carEditScreen"_s);
    // Lets the screen itself hold the keyboard focus, so that Escape reaches keyPressEvent() when
    // no field has it.
    setFocusPolicy(Qt::StrongFocus);
    build();
    connect(m_controller, &CarEditController::changed, this, &CarEditScreen::render);
    followUiScale(this, [this] { applyScale(); });
    render();
}

CarEditScreen::~CarEditScreen() = default;

// Defined here because turning the tile into a QWidget pointer needs its full class, which the
// header only declares.
QWidget *CarEditScreen::pictureTile() const
{
    return m_picture;
}

// Creates one field, connects it and puts it into the layout. An icon goes inside the field for
// the first group and into a row before it for the figures of the energy model.
AppTextField *CarEditScreen::addField(QLayout *layout, CarField field, std::optional<Icon> icon, const QString &suffix)
{
    // Relies on the order of CarField: maximumSpeed and what follows it count as numbers here.
    // Mileage and state of charge stand before it, so they get the text keyboard and an inner
    // icon, although the controller parses them as numbers.
    const bool number = field >= CarField::maximumSpeed;
    AppTextFieldOptions options;
    options.label = m_controller->label(field);
    // The typed text lives in the controller's own text controller; the widget gets a pointer to
    // it.
    options.controller = &m_controller->field(field);
    options.keyboardType = number ? KeyboardType::number : KeyboardType::text;
    if (icon && !number) {
        options.icon = icon;
        options.showIcon = true;
    }
    if (!suffix.isEmpty()) {
        auto *unit = new QLabel(suffix);
        unit->setTextFormat(Qt::PlainText);
        AppTextStyles::body().applyTo(unit);
        options.suffix = unit;
    }
    auto *widget = new AppTextField(options);
    widget->setObjectName(u"carField%1"_s.arg(int(field)));
    // The result of submit() is not needed here, as the controller itself logs a bad number or
    // tells the user about a refused one.
    connect(widget, &AppTextField::submitted, this,
            [this, field](const QString &text) { m_controller->submit(field, text); });
    // render() walks through all entries of this array, so build() has to add a field for every
    // CarField.
    m_fields[std::size_t(field)] = widget;
    if (number && icon) {
        // The figures of the energy model have their icon before the field.
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *view = new IconView(*icon, 24, AppColors::white);
        m_figureIcons.append(view);
        row->addWidget(view, 0, Qt::AlignVCenter);
        row->addWidget(widget, 1);
        // The cast holds only for box layouts; build() passes its vertical column.
        static_cast<QBoxLayout *>(layout)->addLayout(row);
    } else {
        layout->addWidget(widget);
    }
    return widget;
}

// Called once, from the constructor. It sets up the structure and the connections; the picture,
// the ticked state and the selected types come from the render() that follows.
void CarEditScreen::build()
{
    const LanguageTexts &texts = globalData().languageTexts;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_appBar = new AppBar(texts.carFavorites, AppColors::background);
    m_appBar->addBackButton(32);
    connect(m_appBar, &AppBar::backRequested, m_controller, &CarEditController::back);
    outer->addWidget(m_appBar);

    auto *margin = new QVBoxLayout;
    margin->setContentsMargins(10, 10, 10, 10);
    m_card = new RoundedCard(qColor(m_controller->car()->carColor));
    m_card->setObjectName(u"carCard"_s);
    margin->addWidget(m_card, 1);
    outer->addLayout(margin, 1);

    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(4, 4, 4, 4);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"carEditBody"_s);
    // The content follows the width of the viewport, so it needs no horizontal scroll bar and
    // scrolls only vertically.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without this the scroll area and its content would paint their own background over the card,
    // whose colour is the car's.
    m_scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    cardLayout->addWidget(m_scroll);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    m_scroll->setWidget(content);

    // Picture, colour, save and delete.
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    m_picture = new PictureTile(100);
    m_picture->setObjectName(u"carPictureTile"_s);
    // A slot cannot wait for a coroutine, so this one and the three buttons below start theirs and
    // let them run on.
    connect(m_picture, &QAbstractButton::clicked, this, [this] { fireAndForget(m_controller->choosePicture()); });
    top->addWidget(m_picture);
    top->addStretch(1);
    m_colorButton = new IconButton(Icon::colour, 30);
    m_colorButton->setObjectName(u"colorButton"_s);
    connect(m_colorButton, &QAbstractButton::clicked, this, [this] { fireAndForget(chooseColor()); });
    m_save = new IconButton(Icon::contentSave, 30);
    m_save->setObjectName(u"saveButton"_s);
    connect(m_save, &QAbstractButton::clicked, this, [this] { fireAndForget(m_controller->saveCar()); });
    m_delete = new IconButton(Icon::deleteForeverOutline, 30);
    m_delete->setObjectName(u"deleteButton"_s);
    connect(m_delete, &QAbstractButton::clicked, this, [this] { fireAndForget(m_controller->deleteCar()); });
    for (IconButton *button : {m_colorButton, m_save, m_delete})
        top->addWidget(button);
    column->addLayout(top);

    auto *active = new FilledCheckBox(texts.activeCar);
    active->setObjectName(u"activeCarBox"_s);
    AppTextStyles::body().applyTo(active);
    m_active = active;
    // Uses clicked, which only the user triggers. The setChecked() call in render() would fire
    // toggled as well and lead back into the controller.
    connect(m_active, &QCheckBox::clicked, this, [this](bool ticked) {
        m_controller->tickActive(ticked);
        render(); // unticking does nothing: the box shows the car's state again
    });
    column->addWidget(m_active);

    addField(column, CarField::name, std::nullopt, {});
    addField(column, CarField::make, std::nullopt, {});
    addField(column, CarField::model, std::nullopt, {});
    addField(column, CarField::plateNumber, Icon::cardTextOutline, {});
    addField(column, CarField::chassisNumber, Icon::fingerprint, {});
    addField(column, CarField::mileage, Icon::carCruiseControl, u"km"_s);
    addField(column, CarField::stateOfCharge, Icon::battery, u"%"_s);

    column->addSpacing(8);
    column->addWidget(heading(texts.currentConfiguration));
    m_tyre = typeList<CarConsumptionTyreType>(4, &tyreTypeText);
    m_tyre->setObjectName(u"tyreTypeList"_s);
    m_roof = typeList<CarConsumptionRoofType>(5, &roofTypeText);
    m_roof->setObjectName(u"roofTypeList"_s);
    m_trailer = typeList<CarConsumptionTrailerType>(5, &trailerTypeText);
    m_trailer->setObjectName(u"trailerTypeList"_s);
    // activated is sent only for a choice by the user, not for the setCurrentIndex() calls in
    // render(), so showing the state never counts as an edit.
    connect(m_tyre, &QComboBox::activated, this,
            [this](int index) { m_controller->setTyreType(static_cast<CarConsumptionTyreType>(index)); });
    connect(m_roof, &QComboBox::activated, this,
            [this](int index) { m_controller->setRoofType(static_cast<CarConsumptionRoofType>(index)); });
    connect(m_trailer, &QComboBox::activated, this,
            [this](int index) { m_controller->setTrailerType(static_cast<CarConsumptionTrailerType>(index)); });
    for (QComboBox *list : {m_tyre, m_roof, m_trailer})
        column->addWidget(list);

    column->addSpacing(8);
    column->addWidget(heading(texts.consumptions));
    addField(column, CarField::maximumSpeed, Icon::gaugeHigh, {});
    addField(column, CarField::batterySize, Icon::carBattery, {});
    addField(column, CarField::totalWeight, Icon::weightKilogram, {});
    addField(column, CarField::passengerWeight, Icon::passengerWeight, {});
    addField(column, CarField::recuperationFactor, Icon::recuperation, {});
    addField(column, CarField::auxiliaryPower, Icon::auxiliaryPower, {});
    addField(column, CarField::chargingTime, Icon::chargingStations, {});
    column->addStretch(1);
}

// Shows the complete state each time instead of tracking what changed. It leaves the typed text in
// the fields alone; after an accepted value of a stored car, the label is what shows it.
void CarEditScreen::render()
{
    const CarData &car = *m_controller->car();
    const QColor colour = qColor(car.carColor);
    m_card->setColor(colour);
    m_picture->setColor(colour);
    m_picture->setImage(pictureImage(car.carImage));
    const bool active = m_controller->isActive();
    m_active->setChecked(active);
    // The cast is valid because build() creates the box as a FilledCheckBox. The second colour is
    // the car's own for a stored car and a fixed one for a new car.
    static_cast<FilledCheckBox *>(m_active)->setFillColors(AppColors::amber,
                                                           m_controller->isNew() ? kNewCarBoxColor : colour);
    for (int i = 0; i < kCarFieldCount; ++i)
        m_fields[std::size_t(i)]->setLabel(m_controller->label(static_cast<CarField>(i)));
    m_tyre->setCurrentIndex(int(car.carConsumptionTyreType));
    m_roof->setCurrentIndex(int(car.carConsumptionRoofType));
    m_trailer->setCurrentIndex(int(car.carConsumptionTrailerType));
}

// Starts from the unscaled sizes on every call, so repeated changes of the scale do not add up: at
// 1.5 the buttons get 45, the figure icons 36 and the tile 150. The base sizes 30, 24 and 100 are
// those used when the widgets are created and must be changed together with them.
void CarEditScreen::applyScale()
{
    const int icon = scaled(30, scaleIcon());
    for (IconButton *button : {m_colorButton, m_save, m_delete})
        button->setGlyphSize(icon);
    for (IconView *view : std::as_const(m_figureIcons))
        view->setIconSize(scaled(24, scaleIcon()));
    m_picture->setSide(scaled(100, scaleIcon()));
}

// Each colour the dialog reports goes straight into the working copy, so nothing is left to do
// when the dialog closes. The guarded pointer turns a late report into a no-op once the controller
// is gone.
QCoro::Task<> CarEditScreen::chooseColor()
{
    const LanguageTexts &texts = globalData().languageTexts;
    const QPointer<CarEditController> controller(m_controller);
    // The handler lives in a local: a capturing lambda written inside the co_await is destroyed twice.
    std::function<void(const QColor &)> onChange = [controller](const QColor &colour) {
        if (controller)
            controller->setColor(Color{colour.rgba()});
    };
    const QColor initial = qColor(m_controller->car()->carColor);
    co_await showColorPickerDialog(this, texts.carColor, initial, texts.close, std::move(onChange));
}

// May be called more than once. The flag is set before closing starts, so isShown() is already
// false for a save or deletion that resumes afterwards, and it does not close the screen again.
void CarEditScreen::close()
{
    if (m_closed)
        return;
    m_closed = true;
    closeScreen(this);
}

QCoro::Task<> CarEditScreen::showMessage(QString title, QString text)
{
    // This dialog takes the text before the title, the reverse of this method and of the yes/no
    // dialog below.
    co_await showMessageDialog(this, std::move(text), std::move(title));
}

QCoro::Task<bool> CarEditScreen::askYesNo(QString title, QString text, QString yesLabel, QString noLabel)
{
    co_return co_await showYesNoDialog(this, std::move(title), std::move(text), std::move(yesLabel),
                                       std::move(noLabel));
}

// Passes on only the encoded bytes. An empty result means nothing was picked, and choosePicture()
// then keeps the old picture.
QCoro::Task<std::optional<QByteArray>> CarEditScreen::pickPicture()
{
    const std::optional<PickedImage> picked = co_await pickImageFromLibrary(this);
    if (!picked)
        co_return std::optional<QByteArray>();
    co_return std::optional<QByteArray>(picked->bytes);
}

// Escape does the same as the back button, change callback included. Other keys go to the base
// class.
void CarEditScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        m_controller->back();
        return;
    }
    BackgroundPage::keyPressEvent(event);
}

} // namespace velumo
