/*
 * Builds the route planning page once, in the constructor, and lets the controller's mode decide
 * which widgets exist. Clicks and the submitted start charge go to the controller. It was given
 * this object as its view, so it answers through the private overrides at the end of the class,
 * such as showLoading() and closePlanning(), and through stateChanged, which runs render().
 * Widgets that belong to overview mode stay null otherwise, and m_carRow is the test for that in
 * render() and applyScale(). The point list follows the route editor on its own and takes no part
 * in render().
 */
#include "screens/route/route_planning_screen.h"

#include "core/car_lookups.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "navigation/map_page_hooks.h"
#include "navigation/map_route_calculation.h"
#include "navigation/map_screen.h"
#include "platform/async.h"
#include "screens/car/car_list_screen.h"
#include "screens/route/personal_route_edit_screen.h"
#include "screens/route/route_point_list_view.h"
#include "ui/app_colors.h"
#include "ui/app_text_field.h"
#include "ui/app_text_styles.h"
#include "ui/icon_button.h"
#include "ui/loading_overlay.h"
#include "ui/picture_image.h"
#include "ui/scale_transition.h"
#include "ui/screen_frame.h"
#include "ui/screen_stack.h"
#include "ui/separator_line.h"
#include "ui/shared_dialogs.h"
#include "ui/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

// These sizes are unscaled; applyScale() multiplies them by scaleIcon(), so at a factor of 1.5 a
// button glyph of 30 becomes 45.
constexpr int kButtonIcon = 30;
constexpr int kCarPicture = 60;
constexpr int kCarLineIcon = 20;
constexpr int kListMarginBelowWindow = 400; ///< the point list is the window's height less this

QLabel *wrappedLabel(const TextStyle &style)
{
    auto *label = new QLabel;
    // Plain text keeps a car name that happens to contain markup from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // The car row is a push button with these labels lying on top of it. Without this attribute a
    // click on the text would go to the label instead of the button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    style.applyTo(label);
    return label;
}

/** One line of the car row: an icon and a text. */
QLabel *carLine(QVBoxLayout *column, Icon icon, QList<IconView *> &icons)
{
    // Nothing here has a parent yet. The layout is owned once it joins the column, and the widgets
    // get their parent when that column is attached to the row's own layout.
    auto *line = new QHBoxLayout;
    auto *view = new IconView(icon, kCarLineIcon, AppColors::white);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    icons.append(view);
    line->addWidget(view, 0, Qt::AlignTop);
    QLabel *text = wrappedLabel(AppTextStyles::body());
    text->setMaximumHeight(2 * text->fontMetrics().lineSpacing() + 2); // at most two lines
    line->addWidget(text, 1);
    column->addLayout(line);
    return text;
}

} // namespace

// The choices object is created in the initialiser list because the controller takes a reference
// to it in the first lines of the body.
RoutePlanningScreen::RoutePlanningScreen(RoutingConfigurationCallbackScreen callbackScreen,
                                         std::shared_ptr<RouteData> route, std::function<void()> onClose,
                                         QWidget *parent)
    : QWidget(parent), m_choices(makeDialogRoutePointChoices(this))
{
    setObjectName(u"routePlanningScreen"_s);
    m_controller =
        new RoutePlanningController(callbackScreen, std::move(route), std::move(onClose), *this, *m_choices, this);
    const LanguageTexts &texts = globalData().languageTexts;
    // The mode is read once and fixes the widget set for the life of the screen; nothing adds the
    // overview widgets later.
    const bool overview = m_controller->isOverviewMode();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *page = new BackgroundPage(u":/assets/images/navigation.png"_s, AppColors::backgroundTranslucent);
    // The inner page is kept, not the wrapper put around it, because the loading overlay host is
    // looked up starting from this widget.
    m_content = page;
    outer->addWidget(wrapWithLoadingOverlay(page));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);

    m_bar = new AppBar(texts.routePutTogether, AppColors::background);
    m_bar->addBackButton(32);
    connect(m_bar, &AppBar::backRequested, m_controller, &RoutePlanningController::back);
    pageLayout->addWidget(m_bar);

    auto *card = new RoundedCard(AppColors::cardBackground);
    pageLayout->addWidget(card, 1);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(10, 10, 10, 10);
    auto *scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A style sheet also applies to descendants, so the inner list's scroll area and the point
    // list view match these selectors too, and the page picture shows through both levels.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    cardLayout->addWidget(scroll);
    auto *content = new QWidget();
    scroll->setWidget(content);
    // This has to follow setWidget(), which switches the widget's background filling on.
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    if (overview) {
        auto *row = new QPushButton;
        row->setObjectName(u"carRow"_s);
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(u"QPushButton { border: none; background: transparent; }"_s);
        m_carRow = row;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 4, 0, 4);
        m_carPicture = new QLabel;
        m_carPicture->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_carPicture->setAlignment(Qt::AlignCenter);
        rowLayout->addWidget(m_carPicture, 0, Qt::AlignTop);
        auto *carColumn = new QVBoxLayout;
        m_carName = wrappedLabel(AppTextStyles::bodyBold());
        m_carName->setObjectName(u"carName"_s);
        carColumn->addWidget(m_carName);
        m_tyre = carLine(carColumn, Icon::tire, m_carIcons);
        m_roof = carLine(carColumn, Icon::carSelect, m_carIcons);
        m_trailer = carLine(carColumn, Icon::truckTrailer, m_carIcons);
        rowLayout->addLayout(carColumn, 1);
        column->addWidget(row);
        connect(row, &QPushButton::clicked, this, [this] { fireAndForget(m_controller->chooseCar()); });

        AppTextFieldOptions socOptions;
        socOptions.label = m_controller->startSocLabel();
        socOptions.controller = &m_controller->startSoc();
        socOptions.keyboardType = KeyboardType::number;
        socOptions.icon = Icon::batteryCharging;
        socOptions.showIcon = true;
        m_startSoc = new AppTextField(std::move(socOptions));
        m_startSoc->setObjectName(u"startSocField"_s);
        column->addWidget(m_startSoc);
        // Typing alone changes nothing: only Enter takes the number.
        connect(m_startSoc, &AppTextField::submitted, this,
                [this](const QString &text) { m_controller->submitStartSoc(text); });
    }

    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    // The order of the calls is the order on screen, from left to right. That is why the overview
    // buttons are added in two separate blocks, with the navigate button between them.
    const auto addButton = [&](Icon icon, const char *name) {
        auto *button = new IconButton(icon, kButtonIcon);
        button->setObjectName(QString::fromLatin1(name));
        button->setColor(AppColors::white);
        buttons->addWidget(button);
        return button;
    };
    m_addButton = addButton(Icon::mapMarkerPlusOutline, "addPointButton");
    if (overview) {
        m_newRouteButton = addButton(Icon::deleteForeverOutline, "newRouteButton");
        m_saveButton = addButton(Icon::contentSave, "saveRouteButton");
    }
    m_navigateButton = addButton(Icon::navigationVariantOutline, "navigateButton");
    if (overview)
        m_calculateButton = addButton(Icon::mapClock, "calculateButton");
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(m_addButton, &IconButton::clicked, m_controller, &RoutePlanningController::addPoint);
    connect(m_navigateButton, &IconButton::clicked, this, [this] { fireAndForget(m_controller->navigate()); });
    // The three buttons are null in navigation mode, so they may be connected only under the same
    // condition that created them.
    if (overview) {
        connect(m_newRouteButton, &IconButton::clicked, m_controller, &RoutePlanningController::newRoute);
        connect(m_saveButton, &IconButton::clicked, m_controller, &RoutePlanningController::saveAsPersonalRoute);
        connect(m_calculateButton, &IconButton::clicked, this, [this] { fireAndForget(m_controller->calculate()); });
    }

    auto *heading = new QLabel(texts.routingPoints);
    AppTextStyles::subtitle().applyTo(heading);
    column->addWidget(heading);
    column->addWidget(separatorLine(AppColors::amber, 2));

    auto *listScroll = new QScrollArea();
    m_listBox = listScroll;
    listScroll->setWidgetResizable(true);
    listScroll->setFrameShape(QFrame::NoFrame);
    // The view works on the controller's own editor and search objects. It redraws when the editor
    // emits changed, so changes to the points need no call to render().
    m_points = new RoutePointListView(&m_controller->editor(), &m_controller->search(), false);
    listScroll->setWidget(m_points);
    column->addWidget(m_listBox, 1);

    connect(m_controller, &RoutePlanningController::stateChanged, this, &RoutePlanningScreen::render);
    followUiScale(this, [this] { applyScale(); });
    // Fills the car row at once, without waiting for a first stateChanged. It has to come after
    // the widgets it writes to have been created.
    render();
}

RoutePlanningScreen::~RoutePlanningScreen() = default;

LoadingOverlayHost *RoutePlanningScreen::overlayHost() const
{
    return LoadingOverlayHost::of(m_content);
}

// Leaves out the buttons that were not created, so callers can use each entry without a null
// check. In navigation mode that gives the add and navigate buttons.
QList<IconButton *> RoutePlanningScreen::buttons() const
{
    QList<IconButton *> shown;
    for (IconButton *button : {m_addButton, m_newRouteButton, m_saveButton, m_navigateButton, m_calculateButton}) {
        if (button)
            shown.append(button);
    }
    return shown;
}

void RoutePlanningScreen::applyScale()
{
    const int size = int(std::lround(kButtonIcon * scaleIcon()));
    for (IconButton *button : buttons())
        button->setGlyphSize(size);
    m_bar->backButton()->setGlyphSize(int(std::lround(32 * scaleIcon())));
    if (m_carRow) {
        for (IconView *icon : std::as_const(m_carIcons))
            icon->setIconSize(int(std::lround(kCarLineIcon * scaleIcon())));
        const int side = int(std::lround(kCarPicture * scaleIcon()));
        // The size is set before render() runs, because render() reads the label's height to
        // decide how large to scale the picture.
        m_carPicture->setFixedSize(side, side);
        render();
    }
    const int windowHeight = window() ? window()->height() : height();
    // The list gets what the window leaves over, but at least 120: a window 900 high gives 500,
    // while one 500 high would give 100 and is raised to 120.
    m_listBox->setMinimumHeight(std::max(120, windowHeight - kListMarginBelowWindow));
}

// Does nothing in navigation mode, where the car widgets do not exist.
void RoutePlanningScreen::render()
{
    if (!m_carRow)
        return;
    // The result is dereferenced unchecked, so the controller has to supply a car object even
    // while hasActiveCar() is false.
    const CarData &car = *m_controller->car();
    m_carName->setText(car.name);
    m_tyre->setText(tyreTypeText(car.carConsumptionTyreType));
    m_roof->setText(roofTypeText(car.carConsumptionRoofType));
    m_trailer->setText(trailerTypeText(car.carConsumptionTrailerType));
    const QImage image = pictureImage(car.carImage);
    // Scaling goes by height and the width follows the picture's proportions: with a side of 60,
    // an image of 120 by 80 becomes 90 by 60. The constant stands in while the label has no
    // height.
    const int side = m_carPicture->height() > 0 ? m_carPicture->height() : kCarPicture;
    // An empty pixmap is set on purpose when there is no image, so the picture of the car shown
    // before does not remain.
    m_carPicture->setPixmap(image.isNull() ? QPixmap()
                                           : QPixmap::fromImage(image.scaledToHeight(side, Qt::SmoothTransformation)));
    // A button does not take its height from the layout inside it: the row is as high as its lines.
    m_carRow->setMinimumHeight(m_carRow->layout()->sizeHint().height());
    m_startSoc->setLabel(m_controller->startSocLabel());
    // Without an active car there is no car to give a state of charge.
    m_startSoc->setEnabled(m_controller->hasActiveCar());
}

void RoutePlanningScreen::showLoading(bool shown)
{
    // If no host is found around the page, the request is dropped without effect.
    if (LoadingOverlayHost *host = LoadingOverlayHost::of(m_content)) {
        if (shown)
            host->showOverlay();
        else
            host->hideOverlay();
    }
}

// The strings are taken by value so that they live in the coroutine's frame while the dialog is
// open. The dialog gets the text before the title, the reverse of the order here, and since both
// are QString a mix-up would still compile.
QCoro::Task<> RoutePlanningScreen::showMessage(QString title, QString text)
{
    co_await showMessageDialog(this, std::move(text), std::move(title));
}

// The task ends when the awaited transition call does, so a caller can await it before carrying
// on.
QCoro::Task<> RoutePlanningScreen::openCarList()
{
    co_await navigateWithScaleTransition(this, new CarListScreen(true));
}

// The stack is looked up before closeScreen(), while this screen is still on it, and the
// transition then starts from the stack, not from the screen that was just closed.
void RoutePlanningScreen::openPersonalRouteEditor(std::shared_ptr<RouteData> route, std::function<void()> onClose)
{
    // The editor takes this screen's place on its stack.
    ScreenStack *stack = ScreenStack::of(this);
    auto *editor = new PersonalRouteEditScreen(std::move(route), std::move(onClose));
    closeScreen(this);
    // Without a stack nothing would take over the parentless editor, so it is deleted again and no
    // editor opens.
    if (stack)
        fireAndForget(navigateWithScaleTransition(stack, editor));
    else
        delete editor;
}

// Just closes the screen. The onClose callback was moved into the controller by the constructor
// and is not called here.
void RoutePlanningScreen::closePlanning()
{
    closeScreen(this);
}

void installRoutePlanningHook()
{
    mapPageHooks().openRoutePlanning = [](MapScreen &page) {
        // The planning screen can outlive the page, so the callback holds a guarded pointer, which
        // turns null when the page is destroyed instead of dangling.
        QPointer<MapScreen> self(&page);
        // The current route is read each time the hook runs, not when it is installed, so a route
        // replaced in the meantime is the one that gets planned.
        auto *screen = new RoutePlanningScreen(RoutingConfigurationCallbackScreen::routingOverviewScreenCalculation,
                                               globalLists().currentRoute,
                                               [self] { fireAndForget(mapRouteRefresh(self)); });
        fireAndForget(navigateWithScaleTransition(&page, screen));
    };
}

} // namespace velumo
