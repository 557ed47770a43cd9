/*
 * Builds the route editor's page and connects its widgets to a controller that does the actual
 * work. Button clicks go to the controller, which calls back through the view interface to ask the
 * delete question or to close the page. Typed text travels through text controllers shared with
 * the fields, and a new card colour comes back as a stateChanged signal. The colour dialog and the
 * delete run as coroutines that can still be waiting when the page closes, so closing takes effect
 * once.
 */
#include "screens/route/personal_route_edit_screen.h"

#include "core/global_data.h"
#include "l10n/language_texts.h"
#include "platform/async.h"
#include "screens/route/route_point_list_view.h"
#include "ui/app_colors.h"
#include "ui/app_text_field.h"
#include "ui/app_text_styles.h"
#include "ui/color_picker_dialog.h"
#include "ui/icon_button.h"
#include "ui/scale_transition.h"
#include "ui/screen_frame.h"
#include "ui/separator_line.h"
#include "ui/shared_dialogs.h"
#include "ui/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {
constexpr int kButtonIcon = 30;
constexpr int kListMarginBelowWindow = 460; ///< the point list is the window's height less this
} // namespace

// The choices are made before the controller, which takes a reference to them and to this screen
// as its view.
PersonalRouteEditScreen::PersonalRouteEditScreen(std::shared_ptr<RouteData> route, std::function<void()> onClose,
                                                 QWidget *parent)
    : QWidget(parent), m_onClose(std::move(onClose)), m_choices(makeDialogRoutePointChoices(this))
{
    m_controller = new PersonalRouteEditController(std::move(route), *this, *m_choices, this);
    const LanguageTexts &texts = globalData().languageTexts;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *page = new BackgroundPage(u":/assets/images/navigation.png"_s, AppColors::backgroundTranslucent);
    outer->addWidget(page);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);

    m_bar = new AppBar(texts.routePutTogether, AppColors::background);
    m_bar->addBackButton(32);
    connect(m_bar, &AppBar::backRequested, m_controller, &PersonalRouteEditController::back);
    pageLayout->addWidget(m_bar);

    m_card = new RoundedCard(m_controller->cardColor());
    pageLayout->addWidget(m_card, 1);
    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(10, 10, 10, 10);
    auto *scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Clears the scroll area, its viewport and the content widget, so that the card's colour shows
    // through behind the fields.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    cardLayout->addWidget(scroll);
    auto *content = new QWidget();
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    AppTextFieldOptions nameOptions;
    nameOptions.label = texts.routeName;
    // The field edits the controller's own text object, so save can read the name without asking
    // this widget.
    nameOptions.controller = &m_controller->name();
    m_nameField = new AppTextField(std::move(nameOptions));
    column->addWidget(m_nameField);
    AppTextFieldOptions remarksOptions;
    remarksOptions.label = texts.routeRemarks;
    remarksOptions.controller = &m_controller->remarks();
    remarksOptions.keyboardType = KeyboardType::multiline;
    remarksOptions.maxLines = 3;
    m_remarksField = new AppTextField(std::move(remarksOptions));
    column->addWidget(m_remarksField);
    column->addWidget(separatorLine(AppColors::white, 1));

    auto *buttons = new QHBoxLayout();
    m_colorButton = new IconButton(Icon::colour, kButtonIcon);
    m_addButton = new IconButton(Icon::mapMarkerPlusOutline, kButtonIcon);
    m_saveButton = new IconButton(Icon::contentSave, kButtonIcon);
    m_deleteButton = new IconButton(Icon::deleteForeverOutline, kButtonIcon);
    for (IconButton *button : {m_colorButton, m_addButton, m_saveButton, m_deleteButton}) {
        button->setColor(AppColors::white);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The click handler cannot wait for a coroutine, so the task is started and left to finish on
    // its own; the delete button does the same.
    connect(m_colorButton, &IconButton::clicked, this, [this] { fireAndForget(openColorDialog()); });
    connect(m_addButton, &IconButton::clicked, this, [this] { m_controller->editor().addPoint(); });
    connect(m_saveButton, &IconButton::clicked, this, [this] { m_controller->save(); });
    connect(m_deleteButton, &IconButton::clicked, this, [this] { fireAndForget(m_controller->deleteRoute()); });

    auto *heading = new QLabel(texts.routingPoints);
    AppTextStyles::subtitle().applyTo(heading);
    column->addWidget(heading);
    column->addWidget(separatorLine(AppColors::amber, 2));

    // Kept as a plain QWidget in the header, hence the cast back to set the scroll options.
    m_listBox = new QScrollArea();
    auto *listScroll = static_cast<QScrollArea *>(m_listBox);
    listScroll->setWidgetResizable(true);
    listScroll->setFrameShape(QFrame::NoFrame);
    // The list shares the controller's editor with the add button, so a point added there belongs
    // to the same route that this list edits.
    m_points = new RoutePointListView(&m_controller->editor(), &m_controller->search(), true);
    listScroll->setWidget(m_points);
    column->addWidget(m_listBox, 1);

    // The card colour is what render refreshes.
    connect(m_controller, &PersonalRouteEditController::stateChanged, this, &PersonalRouteEditScreen::render);
    // Comes last because applyScale uses the bar, the four buttons and the list box, which must
    // exist by then.
    followUiScale(this, [this] { applyScale(); });
}

PersonalRouteEditScreen::~PersonalRouteEditScreen() = default;

void PersonalRouteEditScreen::applyScale()
{
    // Sizes are computed from the unscaled constants, so repeated scale changes do not add up: at
    // a factor of 1.2 the buttons get 36 and the back arrow 38 (38.4 rounded).
    const int size = int(std::lround(kButtonIcon * scaleIcon()));
    for (IconButton *button : {m_colorButton, m_addButton, m_saveButton, m_deleteButton})
        button->setGlyphSize(size);
    m_bar->backButton()->setGlyphSize(int(std::lround(32 * scaleIcon())));
    const int windowHeight = window() ? window()->height() : height();
    // A window 800 high gives the list at least 340; at 500 the difference is just 40, so the
    // floor of 120 applies. As this is a minimum, the layout may still stretch the list.
    m_listBox->setMinimumHeight(std::max(120, windowHeight - kListMarginBelowWindow));
}

void PersonalRouteEditScreen::render()
{
    m_card->setColor(m_controller->cardColor());
}

QCoro::Task<> PersonalRouteEditScreen::openColorDialog()
{
    const LanguageTexts &texts = globalData().languageTexts;
    // The dialog's callback can outlive the controller, so it holds a guarded pointer that turns
    // null when the controller is deleted.
    const QPointer<PersonalRouteEditController> controller(m_controller);
    // Kept in a variable: a capturing lambda written inside a co_await expression is destroyed twice.
    std::function<void(const QColor &)> onChange = [controller](const QColor &color) {
        // A reported colour is applied to card and route at once, and nothing here puts the
        // initial colour back when the dialog ends.
        if (controller)
            controller->setColor(color);
    };
    const QColor initial = m_controller->cardColor();
    co_await showColorPickerDialog(this, texts.colorSelection, initial, texts.close, std::move(onChange));
}

// The controller's deleteRoute waits for this answer and goes on only with true.
QCoro::Task<bool> PersonalRouteEditScreen::confirmDelete()
{
    const LanguageTexts &texts = globalData().languageTexts;
    co_return co_await showYesNoDialog(this, texts.deleteEntry, texts.deleteEntryQuestion, texts.yes, texts.cancel);
}

void PersonalRouteEditScreen::closeEditor(bool callOnClose)
{
    // The first call wins. If the user goes back while a delete is still waiting, the close that
    // follows the delete is ignored and the opener's callback does not run twice.
    if (m_closed)
        return;
    m_closed = true;
    // Copied to a local so that the call after closeScreen does not depend on a member of the
    // closed screen.
    std::function<void()> onClose = m_onClose;
    closeScreen(this);
    // Runs after the screen has been told to close, and an empty callback is skipped.
    if (callOnClose && onClose)
        onClose();
}

} // namespace velumo
