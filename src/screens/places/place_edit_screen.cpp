/*
 * Lays out the place editor and connects its widgets to a PlaceEditController, which holds the
 * edited copy and does the work. Input travels one way, from a widget's signal to a controller
 * method, and comes back as stateChanged, on which render redraws everything from the copy.
 * Actions that wait are started as coroutines and not awaited, so the window stays usable. What
 * the controller must ask the user goes through prompts, by default dialogs opened over this
 * screen. closeRequested finally closes the screen.
 */
#include "screens/places/place_edit_screen.h"

#include "core/global_data.h"
#include "platform/async.h"
#include "poi/place_search.h"
#include "screens/shared/charging_station_choice_dialog.h"
#include "screens/shared/found_places_dialog.h"
#include "ui/app_colors.h"
#include "ui/app_text_field.h"
#include "ui/app_text_styles.h"
#include "ui/color_picker_dialog.h"
#include "ui/icon_button.h"
#include "ui/picture_image.h"
#include "ui/scale_transition.h"
#include "ui/shared_dialogs.h"
#include "ui/ui_scale.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// The picture's side and the buttons' glyph size before scaling; applyScale multiplies them by the
// icon factor.
constexpr int kPictureSide = 100;
constexpr int kButtonIcon = 30;
// The order of the entries in the type box. A type left out here gets no entry, and render would
// then find index -1 and leave the box without a current one.
constexpr PlaceType kTypesInOrder[] = {PlaceType::home,  PlaceType::work,       PlaceType::preferredChargingStation,
                                       PlaceType::preferredLocation, PlaceType::empty, PlaceType::restaurant};

int scaled(double size, double factor)
{
    // Halves are rounded away from zero: 30 at a factor of 1.25 is 37.5 and becomes 38.
    return int(std::lround(size * factor));
}

QFrame *divider(int thickness)
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(thickness);
    // The style sheet paints the whole height white and takes the frame's own border away, so the
    // line is exactly as thick as asked.
    line->setStyleSheet(u"background: white; border: none;"_s);
    return line;
}

/** The editor's prompts answered by the shared dialogs over the editor; once it is gone, nothing is
 *  chosen and nothing confirmed. */
class DialogPlaceEditPrompts final : public PlaceEditPrompts {
public:
    explicit DialogPlaceEditPrompts(QWidget *context) : m_context(context) {}

    QCoro::Task<std::optional<PlaceData>> chooseFoundPlace(QList<PlaceData> places) override
    {
        if (!m_context)
            co_return std::nullopt;
        co_return co_await showFoundPlacesDialog(m_context, std::move(places));
    }
    QCoro::Task<std::optional<ChargingStation>> chooseChargingStation(QList<ChargingStation> stations) override
    {
        if (!m_context)
            co_return std::nullopt;
        co_return co_await showChargingStationChoiceDialog(m_context, std::move(stations));
    }
    QCoro::Task<bool> confirm(QString title, QString text, QString yesLabel, QString noLabel) override
    {
        if (!m_context)
            co_return false;
        co_return co_await showYesNoDialog(m_context, std::move(title), std::move(text), std::move(yesLabel),
                                           std::move(noLabel));
    }
    QCoro::Task<std::optional<PickedImage>> pickImage() override
    {
        if (!m_context)
            co_return std::nullopt;
        co_return co_await pickImageFromLibrary(m_context);
    }

private:
    // Qt sets this to null when the editor is destroyed. Each prompt tests it before it opens a
    // dialog, so that none gets a dangling parent.
    QPointer<QWidget> m_context;
};

} // namespace

PlaceEditScreen::PlaceEditScreen(const PlaceData &place, std::function<void()> onClose,
                                 std::shared_ptr<PlaceEditPrompts> prompts, QWidget *parent)
    : BackgroundPage(u":/assets/images/places.png"_s, QColor(0, 0, 0, 40), parent)
{
    setObjectName(u"placeEditScreen"_s);
    // Settled before the controller is made, which takes the prompts over in its constructor.
    if (!prompts)
        prompts = std::make_shared<DialogPlaceEditPrompts>(this);
    m_controller = new PlaceEditController(place, std::move(prompts), std::move(onClose), this);
    const LanguageTexts &texts = globalData().languageTexts;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_appBar = new AppBar(texts.places, QColor::fromRgba(kPlaceEditScreenColor));
    m_appBar->setObjectName(u"placeEditAppBar"_s);
    // The same 32 is the base from which applyScale computes the back button's glyph, so both have
    // to change together.
    m_appBar->addBackButton(32);
    column->addWidget(m_appBar);

    m_card = new RoundedCard(m_controller->shownColor());
    m_card->setObjectName(u"placeEditCard"_s);
    auto *cardMargin = new QVBoxLayout;
    cardMargin->setContentsMargins(10, 10, 10, 10);
    cardMargin->addWidget(m_card);
    column->addLayout(cardMargin, 1);

    // The editor's few fields fit the card: they are laid straight onto it, which paints its colour
    // under them.
    auto *body = new QVBoxLayout(m_card);
    body->setContentsMargins(8, 8, 11, 12);
    body->setSpacing(6);

    AppTextFieldOptions search;
    search.label = texts.search;
    search.icon = Icon::homeSearch;
    search.showIcon = true;
    m_search = new AppTextField(search);
    m_search->setObjectName(u"placeSearchField"_s);
    body->addWidget(m_search);

    auto *pictureRow = new QHBoxLayout;
    pictureRow->setSpacing(2);
    m_pictureFrame = new RoundedCard(m_controller->shownColor());
    m_pictureFrame->setObjectName(u"placePictureFrame"_s);
    auto *frameLayout = new QVBoxLayout(m_pictureFrame);
    // The 3 at the right and the 4 at the bottom are added to the frame's size in applyScale and
    // taken off again in render; the three places must agree.
    frameLayout->setContentsMargins(0, 0, 3, 4);
    m_picture = new QLabel;
    m_picture->setObjectName(u"placePicture"_s);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setCursor(Qt::PointingHandCursor);
    frameLayout->addWidget(m_picture);
    // Both are watched, because a click can land on the label or on the strip of the frame beside
    // it.
    m_pictureFrame->installEventFilter(this);
    m_picture->installEventFilter(this);
    pictureRow->addWidget(m_pictureFrame);
    m_color = new IconButton(Icon::colour, kButtonIcon);
    m_color->setObjectName(u"colorButton"_s);
    m_color->setColor(AppColors::black);
    m_save = new IconButton(Icon::contentSave, kButtonIcon);
    m_save->setObjectName(u"saveButton"_s);
    m_delete = new IconButton(Icon::deleteForeverOutline, kButtonIcon);
    m_delete->setObjectName(u"deleteButton"_s);
    pictureRow->addWidget(m_color);
    pictureRow->addWidget(m_save);
    pictureRow->addWidget(m_delete);
    pictureRow->addStretch();
    body->addLayout(pictureRow);

    AppTextFieldOptions name;
    name.labelStyle = AppTextStyles::title();
    name.floatingLabelStyle = AppTextStyles::title();
    m_name = new AppTextField(name);
    m_name->setObjectName(u"placeNameField"_s);
    body->addWidget(m_name);
    body->addWidget(divider(3));

    m_type = new QComboBox;
    m_type->setObjectName(u"placeTypeBox"_s);
    // Each entry carries its type as a number. The box is read and set through that number, so the
    // order of the entries can change without changing what an entry means.
    for (PlaceType type : kTypesInOrder)
        m_type->addItem(placeTypeName(type), int(type));
    m_type->setCurrentIndex(m_type->findData(int(m_controller->place()->placeType)));
    body->addWidget(m_type);

    // Adds a bold label with a thin line under it and keeps the label in m_headings. It appends to
    // the card's layout, so the order of the calls and of the fields between them is the order on
    // the screen.
    const auto heading = [&](const QString &text) {
        auto *label = new QLabel(text);
        label->setTextFormat(Qt::PlainText);
        AppTextStyles::bodyBold().applyTo(label);
        m_headings.append(label);
        body->addWidget(label);
        body->addWidget(divider(1));
    };
    heading(texts.address);
    m_address = new QLabel;
    m_address->setObjectName(u"placeAddress"_s);
    // The address can come from a place search, so it is shown as it stands and markup in it is
    // not interpreted.
    m_address->setTextFormat(Qt::PlainText);
    m_address->setWordWrap(true);
    AppTextStyles::body().applyTo(m_address);
    body->addWidget(m_address);

    heading(texts.description);
    AppTextFieldOptions multiLine;
    multiLine.keyboardType = KeyboardType::multiline;
    multiLine.maxLines = 3;
    m_description = new AppTextField(multiLine);
    m_description->setObjectName(u"placeDescriptionField"_s);
    body->addWidget(m_description);
    heading(texts.placeRemarks);
    m_remarks = new AppTextField(multiLine);
    m_remarks->setObjectName(u"placeRemarksField"_s);
    body->addWidget(m_remarks);
    body->addStretch();

    // The lambdas below use only the controller. Their connections have the screen as context, so
    // they end with it.
    PlaceEditController *controller = m_controller;
    connect(m_appBar, &AppBar::backRequested, controller, &PlaceEditController::back);
    connect(m_search, &AppTextField::submitted, this,
            [controller](const QString &text) { fireAndForget(controller->placeSearchGoogle(text)); });
    connect(m_save, &IconButton::clicked, this, [controller] { fireAndForget(controller->placeSave()); });
    connect(m_delete, &IconButton::clicked, this,
            [controller] { fireAndForget(controller->placeDeleteWithConfirm()); });
    connect(m_color, &IconButton::clicked, this, &PlaceEditScreen::showColorDialog);
    // Typing runs the setter, whose stateChanged leads to render. That sets the labels of these
    // three fields but never their text, so what is being typed is not overwritten.
    connect(m_name, &AppTextField::changed, controller, &PlaceEditController::setName);
    connect(m_description, &AppTextField::changed, controller, &PlaceEditController::setDescription);
    connect(m_remarks, &AppTextField::changed, controller, &PlaceEditController::setRemarks);
    // activated reports only a choice made by the user, unlike currentIndexChanged. The
    // setCurrentIndex in render therefore does not start another type change and station search.
    connect(m_type, &QComboBox::activated, this, [this, controller](int index) {
        // Not awaited: the user goes on editing while the station search runs.
        fireAndForget(controller->changePlaceType(PlaceType(m_type->itemData(index).toInt())));
    });
    connect(controller, &PlaceEditController::stateChanged, this, &PlaceEditScreen::render);
    // Closes without a result; the opener learns of the end through the onClose callback, which
    // the controller calls itself.
    connect(controller, &PlaceEditController::closeRequested, this, [this] { closeScreen(this); });

    followUiScale(this, [this] { applyScale(); });
    // The controller has announced nothing yet, so the place's first drawing is asked for here.
    render();
}

PlaceEditScreen::~PlaceEditScreen() = default;

void PlaceEditScreen::applyScale()
{
    const int icon = scaled(kButtonIcon, scaleIcon());
    for (IconButton *button : {m_color, m_save, m_delete})
        button->setGlyphSize(icon);
    if (IconButton *back = m_appBar->backButton())
        back->setGlyphSize(scaled(32, scaleIcon()));
    const int side = scaled(kPictureSide, scaleIcon());
    // A factor of 1.5 gives a side of 150 and a frame of 153 by 154; the layout's margins use up
    // the extra 3 and 4.
    m_pictureFrame->setFixedSize(side + 3, side + 4);
    // The pixmap was made for the old frame size and has to be scaled again from the picture.
    render();
}

void PlaceEditScreen::render()
{
    const PlaceData &place = *m_controller->place();
    const LanguageTexts &texts = globalData().languageTexts;
    const QColor shown = m_controller->shownColor();
    m_card->setColor(shown);
    m_pictureFrame->setColor(shown);
    // Stays null for a place without a picture, which leads to an empty pixmap below and so clears
    // the one shown before.
    const QImage image = place.placeImage ? pictureImage(*place.placeImage) : QImage();
    const QSize side = m_pictureFrame->size() - QSize(3, 4);
    // Fits the whole picture into the square without distortion: 400 by 200 in a side of 100
    // becomes 100 by 50, and the label centres it.
    m_picture->setPixmap(image.isNull() ? QPixmap()
                                        : QPixmap::fromImage(image.scaled(side, Qt::KeepAspectRatio,
                                                                          Qt::SmoothTransformation)));
    // The label doubles as the display of the present value: a place named "Office" shows that
    // name, and one without a name shows the field's caption. The description and the remarks work
    // the same way.
    m_name->setLabel(place.name.isEmpty() ? texts.placeName : place.name);
    m_description->setLabel(place.description.isEmpty() ? texts.description : place.description);
    m_remarks->setLabel(place.remarks.isEmpty() ? texts.placeRemarks : place.remarks);
    m_address->setText(place.shortAddress);
    const int typeIndex = m_type->findData(int(place.placeType));
    // Brings the box in line with the place's type. After a choice by the user the two already
    // agree and nothing is set.
    if (typeIndex != m_type->currentIndex())
        m_type->setCurrentIndex(typeIndex);
}

void PlaceEditScreen::showColorDialog()
{
    const LanguageTexts &texts = globalData().languageTexts;
    // The dialog's callback may run when the editor is gone; the guarded pointer is null by then
    // and the colour is ignored.
    QPointer<PlaceEditController> controller(m_controller);
    // A picked colour goes through setColor and stateChanged to render, which repaints the card
    // and the picture frame.
    fireAndForget(showColorPickerDialog(this, texts.colorSelection, m_controller->shownColor(), texts.close,
                                        [controller](const QColor &color) {
                                            if (controller)
                                                controller->setColor(color);
                                        }));
}

bool PlaceEditScreen::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_picture || watched == m_pictureFrame) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        fireAndForget(m_controller->pickPlaceImage());
        // The event ends here. Passed on, a release on the label could travel up to the frame,
        // which is watched too, and open the picker a second time.
        return true;
    }
    return BackgroundPage::eventFilter(watched, event);
}

} // namespace velumo
