/*
 * Builds the navigation page and connects it to a NavigationController, which holds the state and
 * makes the decisions. Clicks and guidance signals go to the controller; it calls back into the
 * screen for dialogs, other screens and speech, and render() copies its state into the widgets.
 * The app bar is in a layout, while side buttons and panels are placed by hand over the body in
 * placeOverlays(), which runs again after each redraw, scale change and move or resize of the map.
 * The controller must exist before the layout is built, and nothing is drawn until m_built is set.
 */
#include "screens/navigation/navigation_screen.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "navigation/map_charging_layer.h"
#include "navigation/map_page_hooks.h"
#include "navigation/map_screen.h"
#include "navigation_session/navigation_panels.h"
#include "platform/async.h"
#include "screens/car/car_list_screen.h"
#include "screens/navigation/guidance_placeholder_view.h"
#include "screens/navigation/soc_at_next_stop_dialog.h"
#include "screens/navigation/speech_command_help_dialog.h"
#include "screens/navigation/typed_command_popup.h"
#include "screens/obd/obd_device_selection_screen.h"
#include "screens/route/route_planning_screen.h"
#include "screens/route/route_stop_overview.h"
#include "screens/settings/log_viewer_screen.h"
#include "screens/shared/trusted_user_picker_dialog.h"
#include "platform/audio.h"
#include "platform/text_to_speech.h"
#include "social/voice_messages.h"
#include "ui/app_colors.h"
#include "ui/app_text_styles.h"
#include "ui/app_theme.h"
#include "ui/icon_button.h"
#include "ui/loading_overlay.h"
#include "ui/picture_image.h"
#include "ui/press_and_hold.h"
#include "ui/scrolling_text.h"
#include "ui/scale_transition.h"
#include "ui/shared_dialogs.h"
#include "ui/ui_scale.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr int kAppBarIconSize = 30;
constexpr int kCarPictureHeight = 40;
constexpr int kSideIconSize = 30;
constexpr int kInstructionIconSize = 40;
/** The side buttons' place at the design size: 5 from the left, 50 × 80, their lower edges this far
 *  above the bottom of the body, from the top button down. */
constexpr int kSideLeft = 5;
constexpr int kSideWidth = 50;
constexpr int kSideHeight = 80;
// Neighbours are 60 apart but 80 high, so each button's background reaches 20 into the next one.
// The 30 pixel icon in the middle ends 25 above the lower edge and stays clear of that overlap.
constexpr std::array<int, NavigationScreen::kSideButtonCount> kSideBottoms{390, 330, 270, 210, 150, 90, 30};
/** The instruction text's box: the screen's width less this, and the bar's height. */
constexpr int kInstructionTextInset = 130;
constexpr double kMessageSpeed = 40.0;
constexpr double kInstructionSpeed = 30.0;
constexpr int kMarqueeGap = 20;
/** How long reading a text message aloud may take: this much plus this much per character. */
constexpr qint64 kSpeechMarginMs = 5000;
// A message of 100 characters may take 5000 + 100 * 150 = 20000 ms.
constexpr qint64 kSpeechMsPerCharacter = 150;

/** The title: a tap shows the speech commands, a double tap the guidance's route overview. The tap
 *  waits for the double-click time, so that a double tap does not also count as a tap. */
class TitleLabel final : public QLabel {
public:
    TitleLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
    {
        m_tapTimer.setSingleShot(true);
        QObject::connect(&m_tapTimer, &QTimer::timeout, this, [this] {
            if (onTap)
                onTap();
        });
    }
    // Both callbacks may stay empty; they are checked before each call.
    std::function<void()> onTap;
    std::function<void()> onDoubleTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QLabel::mouseReleaseEvent(event);
        if (event->button() != Qt::LeftButton)
            return;
        // Qt sends a double click as press, release, double click, release. The first release
        // starts the timer and the double click stops it, but the second release would start it
        // again and add a tap. The flag swallows exactly that release.
        if (m_doubleTapped) {
            m_doubleTapped = false;
            return;
        }
        m_tapTimer.start(QApplication::doubleClickInterval());
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        QLabel::mouseDoubleClickEvent(event);
        if (event->button() != Qt::LeftButton)
            return;
        // Stops the tap that the first release of this double click has set going.
        m_tapTimer.stop();
        m_doubleTapped = true;
        if (onDoubleTap)
            onDoubleTap();
    }

private:
    QTimer m_tapTimer;
    bool m_doubleTapped = false;
};

IconButton *makeBarAction(Icon icon, QWidget *parent, const QString &name)
{
    auto *button = new IconButton(icon, kAppBarIconSize, parent);
    button->setObjectName(name);
    button->setColor(AppColors::white);
    button->setHighlightColor(AppColors::amber);
    button->setPadding(4);
    return button;
}

QColor highlight(bool on)
{
    return on ? AppColors::green : AppColors::white;
}

/** A card of the panels: a plain widget on a solid colour. */
QWidget *makePanel(QWidget *parent, const QString &name)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(name);
    fillBackground(panel, AppColors::background);
    return panel;
}

// Fills the background only when the colour differs, because render() calls this at every redraw
// while the instruction panel is shown.
void setPanelColor(QWidget *panel, const QColor &color)
{
    if (panel->palette().color(QPalette::Window) != color)
        fillBackground(panel, color);
}

} // namespace

// The order matters: the services are completed first, then the controller is made and
// initialised, then the layout reads its state. Only after that is m_built set and the first real
// render() done.
NavigationScreen::NavigationScreen(NavigationServices services, TileSource *tiles, QWidget *parent)
    : QWidget(parent), m_recording(std::make_shared<VoiceMessageRecording>(u"navigation"_s))
{
    // The controller and the guidance view must share one service, so a missing one is created
    // here and written back. The local copy is needed because `services` is moved into the
    // controller below.
    std::shared_ptr<GuidanceService> guidance = services.guidance ? services.guidance : makePlatformGuidanceService();
    services.guidance = guidance;
    if (!services.markerImageBytes)
        services.markerImageBytes = &loadMarkerIconBytes;
    // The controller gets this screen as the interface it calls back, so such calls can come
    // before any widget exists. render() and placeOverlays() return early for that reason.
    m_controller = std::make_unique<NavigationController>(std::move(services), *this);
    m_controller->_navigationInit();
    buildLayout(tiles, std::move(guidance));
    // The stops ahead, drawn again with the screen (every redraw and refresh tick) from its state.
    const NavigationState &state = m_controller->state();
    auto *overview = new RouteStopOverview(state.route, state.automaticMeasurement, state.speedCameraAhead);
    overview->setClock([controller = m_controller.get()] { return controller->now(); });
    // The values passed to the constructor serve only the first drawing; the callback reads the
    // state afresh at every render(). The render() inside setStopOverview() does nothing yet, as
    // m_built is still false.
    setStopOverview(overview, [this, overview] {
        const NavigationState &now = m_controller->state();
        overview->rebuild(now.route, now.automaticMeasurement, now.speedCameraAhead);
    });
    followUiScale(this, [this] { applyScale(); });
    // The typed command line belongs to this screen: it opens over it, beside the side buttons, is
    // hidden under any screen opened over this one and goes with it.
    setTypedCommandHost(this, [this] {
        // The first side button gives the right edge for all of them, since they share one left
        // position and width. At scale 1 that edge is 5 + 50 = 55, and with the gap of 5 the
        // command line starts at 60. The margin is worked out when asked for, so it follows the
        // scale.
        const QWidget *buttons = m_sideBackgrounds[0];
        const int right = buttons->mapTo(this, QPoint(buttons->width(), 0)).x();
        return QMargins(std::max(0, right + kSideLeft), 0, 0, 0);
    });
    m_built = true;
    render();
}

NavigationScreen::~NavigationScreen()
{
    // Another screen may have become the host in the meantime; its registration must stay.
    if (typedCommandHost() == this)
        setTypedCommandHost(nullptr);
    // Blocks a late leave(), which would otherwise try to close a screen that is being destroyed.
    // _navigationFinished() runs here even if leave() has already called it, so it has to bear a
    // second call.
    m_left = true;
    m_controller->_navigationFinished();
}

// Creates the widgets from the outside in and connects them last, because connectControls() reads
// the pointers that the build methods set.
void NavigationScreen::buildLayout(TileSource *tiles, std::shared_ptr<GuidanceService> guidance)
{
    auto *page = new QWidget;
    fillBackground(page, AppColors::background);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar());

    // The body: the guidance view fills it; everything else is placed over it by placeOverlays().
    m_body = new QWidget(page);
    m_body->setObjectName(u"navigationBody"_s);
    m_body->installEventFilter(this);
    m_guidanceView = new GuidancePlaceholderView(std::move(guidance), tiles, m_body);
    m_guidanceView->map()->installEventFilter(this); // the side buttons follow the map's bottom
    // A fixed slot for the overview, so that setStopOverview() can exchange the panel while
    // placeOverlays() goes on placing the same widget.
    m_stopOverviewSlot = new QWidget(m_body);
    m_stopOverviewSlot->setObjectName(u"stopOverviewSlot"_s);
    m_stopOverviewLayout = new QVBoxLayout(m_stopOverviewSlot);
    m_stopOverviewLayout->setContentsMargins(0, 0, 0, 0);
    m_stopOverviewLayout->setSpacing(0);
    buildSideButtons(m_body);
    buildPanels(m_body);
    column->addWidget(m_body, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_host = wrapWithLoadingOverlay(page, this);
    outer->addWidget(m_host);
    connectControls();
}

// Only the title has a stretch factor, so it takes the width that the buttons leave. The handlers
// of the title are set here, those of the buttons in connectControls().
QWidget *NavigationScreen::buildAppBar()
{
    const LanguageTexts &texts = globalData().languageTexts;
    auto *bar = new QWidget;
    bar->setObjectName(u"navigationAppBar"_s);
    fillBackground(bar, AppColors::background);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);
    m_back = makeBarAction(Icon::arrowLeft, bar, u"navigationBack"_s);
    m_carButton = new QPushButton(bar);
    m_carButton->setObjectName(u"carButton"_s);
    m_carButton->setFlat(true);
    m_carButton->setCursor(Qt::PointingHandCursor);
    m_carButton->setStyleSheet(u"QPushButton { border: none; background: transparent; padding: 0px; }"_s);
    auto *title = new TitleLabel(texts.navigation, bar);
    title->setObjectName(u"navigationTitle"_s);
    title->setTextFormat(Qt::PlainText);
    AppTextStyles::title().applyTo(title);
    NavigationController *controller = m_controller.get();
    title->onTap = [controller] { fireAndForget(controller->_showSpeechCommandHelp()); };
    title->onDoubleTap = [controller] { fireAndForget(controller->_onTitleDoubleTap()); };
    m_title = title;
    m_guidanceButton = makeBarAction(Icon::navigationOutline, bar, u"guidanceButton"_s);
    m_speechOutputButton = makeBarAction(Icon::speechOutput, bar, u"speechOutputButton"_s);
    m_instructionsButton = makeBarAction(Icon::instructions, bar, u"instructionsButton"_s);
    m_stationsButton = makeBarAction(Icon::chargingStations, bar, u"stationsButton"_s);
    row->addWidget(m_back);
    row->addWidget(m_carButton);
    row->addWidget(m_title, 1);
    row->addWidget(m_guidanceButton);
    row->addWidget(m_speechOutputButton);
    row->addWidget(m_instructionsButton);
    row->addWidget(m_stationsButton);
    return bar;
}

// The icons, the names and kSideBottoms are matched by index, from the top button down. A new
// button needs its entry at the same place in all three and a larger kSideButtonCount.
void NavigationScreen::buildSideButtons(QWidget *body)
{
    const std::array<Icon, kSideButtonCount> icons{Icon::bluetooth,     Icon::logViewer,   Icon::info,
                                                   Icon::socAtNextStop, Icon::messages,    Icon::shareVariant,
                                                   Icon::crosshairsGps};
    const std::array<const char16_t *, kSideButtonCount> names{u"obdButton",      u"logViewerButton",
                                                               u"infoButton",     u"socAtNextStopButton",
                                                               u"messageButton",  u"positionSharingButton",
                                                               u"followButton"};
    for (std::size_t i = 0; i < icons.size(); ++i) {
        auto *background = new QWidget(body);
        fillBackground(background, AppColors::background);
        auto *column = new QVBoxLayout(background);
        column->setContentsMargins(0, 0, 0, 0);
        auto *button = new IconButton(icons[i], kSideIconSize, background);
        button->setObjectName(QString::fromUtf16(names[i]));
        button->setColor(AppColors::white);
        button->setHighlightColor(AppColors::amber);
        column->addWidget(button, 0, Qt::AlignCenter);
        m_sideBackgrounds[i] = background;
        m_sideButtons[i] = button;
    }
}

// The panels are children of the body without a layout around them: placeOverlays() gives them
// their geometry, and render() their texts and visibility.
void NavigationScreen::buildPanels(QWidget *body)
{
    m_messagePanel = makePanel(body, u"messagePanel"_s);
    auto *messageRow = new QHBoxLayout(m_messagePanel);
    messageRow->setContentsMargins(8, 0, 8, 0);
    m_messageText = new ScrollingText(QString(), kMessageSpeed, kMarqueeGap, m_messagePanel);
    m_messageText->setObjectName(u"messageText"_s);
    m_messageText->setBackground(AppColors::background);
    m_messageText->setTextStyle(AppTextStyles::title());
    messageRow->addWidget(m_messageText, 1);

    m_instructionPanel = makePanel(body, u"instructionPanel"_s);
    auto *instructionRow = new QHBoxLayout(m_instructionPanel);
    instructionRow->setContentsMargins(4, 0, 4, 0);
    instructionRow->setSpacing(6);
    const NavigationState &state = m_controller->state();
    // An icon reference that names no known icon falls back to the explanation icon, here and in
    // render().
    m_instructionIcon =
        new IconView(iconFromRef(state.maneuverIcon).value_or(Icon::explanation), kInstructionIconSize, AppColors::white,
                     m_instructionPanel);
    m_instructionDistance = new QLabel(m_instructionPanel);
    m_instructionDistance->setObjectName(u"instructionDistance"_s);
    m_instructionDistance->setTextFormat(Qt::PlainText);
    AppTextStyles::title().applyTo(m_instructionDistance);
    m_instructionText = new ScrollingText(QString(), kInstructionSpeed, kMarqueeGap, m_instructionPanel);
    m_instructionText->setObjectName(u"instructionText"_s);
    m_instructionText->setTextStyle(AppTextStyles::title());
    instructionRow->addWidget(m_instructionIcon);
    instructionRow->addWidget(m_instructionDistance);
    instructionRow->addWidget(m_instructionText, 1);
}

// Most controller actions are coroutines, which a signal handler cannot await, so fireAndForget
// starts them and the handler returns at once. The button colours change only when the controller
// asks for the next redraw.
void NavigationScreen::connectControls()
{
    NavigationController *controller = m_controller.get();
    connect(m_back, &QAbstractButton::clicked, this, [controller] { fireAndForget(controller->_navigationEnd()); });
    connect(m_carButton, &QAbstractButton::clicked, this, [controller] { fireAndForget(controller->_changeCar()); });
    // Decides by the controller's state at the moment of the click, not by what the button shows.
    connect(m_guidanceButton, &QAbstractButton::clicked, this, [controller] {
        if (controller->state().guidanceRunning)
            fireAndForget(controller->_guidanceStop());
        else
            fireAndForget(controller->_guidanceStart());
    });
    connect(m_speechOutputButton, &QAbstractButton::clicked, this,
            [controller] { fireAndForget(controller->_toggleSpeechOutput()); });
    connect(m_instructionsButton, &QAbstractButton::clicked, this, [controller] { controller->_toggleInstructions(); });
    connect(m_stationsButton, &QAbstractButton::clicked, this,
            [controller] { fireAndForget(controller->_toggleChargingStations()); });

    connect(sideButton(SideButton::obd), &QAbstractButton::clicked, this,
            [this] { fireAndForget(obdSelectAndConnect(this)); });
    connect(sideButton(SideButton::logViewer), &QAbstractButton::clicked, this,
            [controller] { controller->_openLogViewer(); });
    connect(sideButton(SideButton::socAtNextStop), &QAbstractButton::clicked, this,
            [controller] { fireAndForget(controller->showSocAtNextStopDialog()); });
    IconButton *messages = sideButton(SideButton::messages);
    connect(messages, &QAbstractButton::clicked, this, [controller] { fireAndForget(controller->playUnreadMessages()); });
    // A click plays the unread messages, while press and hold on the same button plays the last
    // one.
    connect(PressAndHold::attach(messages), &PressAndHold::longPressed, this,
            [controller] { fireAndForget(controller->playLastMessage()); });
    connect(sideButton(SideButton::positionSharing), &QAbstractButton::clicked, this,
            [controller] { fireAndForget(controller->_togglePositionSharing()); });
    connect(sideButton(SideButton::followMyLocation), &QAbstractButton::clicked, this,
            [controller] { fireAndForget(controller->_toggleFollowMyLocation()); });

    connect(m_guidanceView, &GuidancePlaceholderView::viewCreated, this,
            [controller](std::shared_ptr<GuidanceViewController> viewController) {
                fireAndForget(controller->_onViewCreated(std::move(viewController)));
            });
    connect(m_guidanceView, &GuidancePlaceholderView::pointReachedRequested, this,
            [controller] { fireAndForget(controller->_askPointReached()); });
    connect(m_guidanceView, &GuidancePlaceholderView::commandRequested, this,
            [controller] { fireAndForget(controller->_listenForCommand()); });
    connect(m_guidanceView, &GuidancePlaceholderView::voiceMessageRequested, this,
            [controller] { fireAndForget(controller->toggleVoiceMessageRecording()); });
    // Leaving is the end of the navigation whichever way it is asked for: the route-data question,
    // the clean-up (the shared position withdrawn, the car stored), then the screen goes.
    connect(m_guidanceView, &GuidancePlaceholderView::leaveRequested, this,
            [controller] { fireAndForget(controller->_navigationEnd()); });
}

// Takes over the panel and the callback that refreshes it. With a null panel the old one is
// removed and the method returns without a redraw, so the space is rearranged at the next one.
void NavigationScreen::setStopOverview(QWidget *panel, std::function<void()> rebuild)
{
    // Deleted at once and not later, so the old panel has left the layout before the new one is
    // added. The pointer is empty if the panel has already been destroyed elsewhere.
    if (m_stopOverview)
        delete m_stopOverview.data();
    m_stopOverview = panel;
    m_rebuildStopOverview = std::move(rebuild);
    if (!panel)
        return;
    m_stopOverviewLayout->addWidget(panel);
    // The panel may be any widget, so whether it has this signal is known only at run time. The
    // connection by name needs openRoutePlanningFromOverview() to be declared as a slot; a panel
    // without the signal is shown all the same.
    if (panel->metaObject()->indexOfSignal("longPressed()") >= 0)
        connect(panel, SIGNAL(longPressed()), this, SLOT(openRoutePlanningFromOverview()));
    render();
}

void NavigationScreen::openRoutePlanningFromOverview()
{
    fireAndForget(m_controller->_openRoutePlanning());
}

// Brings all widgets in line with the controller's state and may be called at any time and any
// number of times. It keeps no record of what has changed; costly steps, such as the car picture
// and the route line, compare for themselves.
void NavigationScreen::render()
{
    if (!m_built)
        return; // a redraw asked for while the screen is still being built
    const NavigationState &state = m_controller->state();
    const LanguageTexts &texts = globalData().languageTexts;
    m_guidanceView->showRoute(*state.route);
    m_guidanceView->showOwnPosition(globalData().currentPosition, state.followMyLocation);
    m_guidanceView->showLayerMarkers(state.mapStations, state.mapSpeedCameras);

    const CarData &car = *globalLists().currentCar;
    // Car id and hash of the stored picture together tell whether the picture has to be decoded
    // again. Another car changes the first part, a new picture of the same car the second. A hash
    // that holds for one run is enough, since the key is not stored.
    const QString pictureKey = car.id + u":"_s + QString::number(qHash(car.carImageUint8ListString));
    if (pictureKey != m_carPictureKey) {
        m_carPictureKey = pictureKey;
        const QImage picture = pictureImage(car.carImage);
        // A car without a usable picture gets an empty icon, which also clears the picture of the
        // previous car.
        m_carButton->setIcon(picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)));
    }
    m_title->setText(texts.navigation);

    m_guidanceButton->setGlyph(state.guidanceRunning ? Icon::navigationVariant : Icon::navigationOutline);
    m_guidanceButton->setColor(highlight(state.guidanceRunning));
    m_speechOutputButton->setColor(highlight(state.speechOutput));
    m_instructionsButton->setColor(highlight(state.instructionsShown));
    m_stationsButton->setColor(highlight(state.chargingStationsShown));

    IconButton *messages = sideButton(SideButton::messages);
    // Playing comes before unread: while a message is read out the button is green even if others
    // are waiting, and it turns amber afterwards if any remain.
    messages->setColor(state.playingMessage                     ? AppColors::green
                       : globalData().hasUnreadNotifications ? AppColors::amber
                                                              : AppColors::white);
    sideButton(SideButton::positionSharing)->setColor(highlight(state.positionSharing));
    IconButton *follow = sideButton(SideButton::followMyLocation);
    follow->setGlyph(state.followMyLocation ? Icon::crosshairsGps : Icon::crosshairs);
    follow->setColor(highlight(state.followMyLocation));

    m_messagePanel->setVisible(navigationMessagePanelShown(state));
    m_messageText->setText(navigationMessageText(state, texts));

    const bool instructions = navigationInstructionPanelShown(state);
    m_instructionPanel->setVisible(instructions);
    // A hidden panel keeps its old contents; they are replaced in the same redraw that shows it
    // again.
    if (instructions) {
        const bool near =
            navigationInstructionNear(state, globalLists().globalParameters.routeStepShowInstuctionsDistance);
        const QColor colour = near ? AppColors::blue : AppColors::background;
        setPanelColor(m_instructionPanel, colour);
        // The running text paints a background of its own, so it has to change colour together
        // with the panel.
        m_instructionText->setBackground(colour);
        m_instructionIcon->setIcon(iconFromRef(state.maneuverIcon).value_or(Icon::explanation));
        // A distance of 200 with the unit m reads "200 m".
        m_instructionDistance->setText(QString::number(state.maneuverDistance) + u" "_s + state.maneuverUnit);
        m_instructionText->setText(texts.dataIsLoading);
    }
    // Comes after the panels' state has been handled, because the message panel's place depends on
    // whether the instruction panel is shown.
    placeOverlays();

    if (m_rebuildStopOverview)
        m_rebuildStopOverview();
    // The first drawing of the screen starts its refresh tick (once).
    m_controller->startRefreshTimer();
}

// Works out all positions from the body's size, the scale factors and the state, and keeps nothing
// between calls. It can therefore run again at any time, also from within itself when the new
// inset moves the map.
void NavigationScreen::placeOverlays()
{
    if (!m_built)
        return; // the layout is placed once everything exists
    const QRect area = m_body->rect();
    m_guidanceView->setGeometry(area);
    const double font = scaleFont();
    const int overviewHeight = m_stopOverview ? navigationStopOverviewHeight(font) : 0;
    const int barHeight = navigationBarHeight(font);
    m_stopOverviewSlot->setGeometry(0, 0, area.width(), navigationStopOverviewHeight(font));
    m_stopOverviewSlot->setVisible(m_stopOverview != nullptr);

    const NavigationState &state = m_controller->state();
    // The panels keep their distance from the top even when there is no overview; only the inset
    // of an otherwise free map then drops to 0.
    const int top = navigationStopOverviewHeight(font);
    m_instructionPanel->setGeometry(0, top, area.width(), barHeight);
    m_instructionText->setFixedWidth(std::max(0, area.width() - kInstructionTextInset));
    // The message panel stands below the instruction panel and moves up into its place when that
    // one is hidden.
    const int messageTop = navigationInstructionPanelShown(state) ? top + barHeight : top;
    m_messagePanel->setGeometry(0, messageTop, area.width(), barHeight);
    // The placeholder's notice card starts below whatever lies over the top, so no panel hides it.
    int covered = overviewHeight;
    if (navigationInstructionPanelShown(state))
        covered = top + barHeight;
    if (navigationMessagePanelShown(state))
        covered = messageTop + barHeight;
    // With an overview of 100 and bars of 50, both panels shown give a message top of 150 and an
    // inset of 200. The message panel alone gives 100 and 150, and neither panel gives 100.
    m_guidanceView->setTopInset(covered);

    const double sx = scaleSizedBoxWidth();
    const double sy = scaleSizedBoxHeight();
    // The buttons stand over the map: the placeholder's own bar beneath it stays free.
    const QWidget *map = m_guidanceView->map();
    // Qt delivers the map's pending resize at its first showing before the map counts as visible, and no
    // later resize need come: its geometry is read as soon as it is laid out, visible yet or not.
    const int mapBottom = map->isHidden() ? area.height() : map->mapTo(m_body, QPoint(0, map->height())).y();
    for (std::size_t i = 0; i < m_sideBackgrounds.size(); ++i) {
        const int height = int(std::lround(kSideHeight * sy));
        // At scale 1 with the map's bottom at 600, the first button's lower edge is at 600 - 390 =
        // 210 and its top at 130; the last one reaches from 490 to 570.
        const int bottom = mapBottom - int(std::lround(kSideBottoms[i] * sy));
        m_sideBackgrounds[i]->setGeometry(int(std::lround(kSideLeft * sx)), bottom - height,
                                          int(std::lround(kSideWidth * sx)), height);
        // Raised from the top button down, so where two backgrounds overlap the lower button lies
        // over the upper one.
        m_sideBackgrounds[i]->raise();
    }
    // Raised after the buttons, so that in a low window the overview and the panels cover the
    // upper buttons and not the other way round.
    m_stopOverviewSlot->raise();
    m_instructionPanel->raise();
    m_messagePanel->raise();
}

// Only watches: the event always goes on to its receiver. A move of the map counts as well as a
// resize, since its bottom edge can shift while its size stays the same.
bool NavigationScreen::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_body && event->type() == QEvent::Resize) ||
        (m_guidanceView && watched == m_guidanceView->map() &&
         (event->type() == QEvent::Resize || event->type() == QEvent::Move)))
        placeOverlays();
    return QWidget::eventFilter(watched, event);
}

// Sizes set in the constructors are those at scale 1; here they are derived again from the
// constants, not from the current sizes, so rounding does not add up over several changes. The
// overlays are placed last.
void NavigationScreen::applyScale()
{
    const int barIcon = int(std::lround(kAppBarIconSize * scaleIcon()));
    for (IconButton *button : {m_back, m_guidanceButton, m_speechOutputButton, m_instructionsButton, m_stationsButton})
        button->setGlyphSize(barIcon);
    const int car = int(std::lround(kCarPictureHeight * scaleIcon()));
    // The picture's box is half as wide again as it is high: at scale 1 it is 60 by 40.
    m_carButton->setIconSize(QSize(int(std::lround(car * 1.5)), car));
    const int sideIcon = int(std::lround(kSideIconSize * scaleIcon()));
    for (IconButton *button : m_sideButtons)
        button->setGlyphSize(sideIcon);
    m_instructionIcon->setIconSize(int(std::lround(kInstructionIconSize * scaleIcon())));
    m_guidanceView->applyScale();
    placeOverlays();
}

void NavigationScreen::showOverlay()
{
    m_host->showOverlay();
}

void NavigationScreen::hideOverlay()
{
    m_host->hideOverlay();
}

// This and the following methods are what the controller calls to reach the user. It awaits the
// answer, so its own code goes on only after the dialog has closed.
QCoro::Task<bool> NavigationScreen::askYesNo(QString title, QString text, QString yesLabel, QString noLabel)
{
    co_return co_await showYesNoDialog(this, std::move(title), std::move(text), std::move(yesLabel),
                                       std::move(noLabel));
}

// The optional leaves room for a third outcome beside yes and no.
QCoro::Task<std::optional<bool>> NavigationScreen::askYesNoClose(QString title, QString text, QString yesLabel,
                                                                 QString noLabel)
{
    co_return co_await showYesNoCloseDialog(this, std::move(title), std::move(text), std::move(yesLabel),
                                            std::move(noLabel));
}

QCoro::Task<> NavigationScreen::showSocAtNextStopDialog(std::shared_ptr<RouteData> route)
{
    // The namespace is needed: without it the name would find this method instead of the free
    // function.
    co_await velumo::showSocAtNextStopDialog(this, std::move(route));
}

QCoro::Task<std::optional<UserData>> NavigationScreen::pickShareUser()
{
    co_return co_await pickTrustedUser(this);
}

QCoro::Task<> NavigationScreen::openCarList()
{
    // Awaited until the list is closed again, so the controller can go on with the car chosen
    // there.
    co_await navigateWithScaleTransition(this, new CarListScreen(true));
}

void NavigationScreen::openLogViewer()
{
    // Unlike the car list nothing waits for this screen, so the call returns at once.
    fireAndForget(navigateWithScaleTransition(this, new LogViewerScreen));
}

QCoro::Task<> NavigationScreen::openRoutePlanning(std::shared_ptr<RouteData> route, std::function<void()> routeChanged)
{
    co_await navigateWithScaleTransition(
        this, new RoutePlanningScreen(RoutingConfigurationCallbackScreen::navigationScreen, std::move(route),
                                      std::move(routeChanged)));
}

// Switches the recording on or off and returns whether it is running afterwards. The result is
// read from the local pointer, because the members are gone if the screen was destroyed during the
// wait.
QCoro::Task<bool> NavigationScreen::toggleVoiceMessageRecording()
{
    const QPointer<NavigationScreen> self(this);
    // Kept by the wait too: the recording must outlive its toggle even when the screen goes meanwhile.
    const std::shared_ptr<VoiceMessageRecording> recording = m_recording;
    // Passed on as a reference, so this local pointer has to keep the prompts alive until the
    // toggle has ended.
    const std::shared_ptr<SharingPrompts> prompts = makeDialogSharingPrompts(this);
    // Lets the recording ask during its waits whether the screen is still there; a destroyed
    // screen answers false through the QPointer.
    std::function<bool()> stillShown = [self] { return self && self->isShown(); };
    co_await recording->toggle(*prompts, std::move(stillShown));
    co_return recording->isRecording();
}

QCoro::Task<> NavigationScreen::showSpeechCommandHelp()
{
    co_await showSpeechCommandHelpDialog(this);
}

namespace {

/** `speaking` as a task with a value, for `withTimeout`. */
QCoro::Task<bool> spoken(QCoro::Task<> speaking)
{
    // A plain task has no value to return. With `true` at its end, an empty result of withTimeout
    // can only mean that the time ran out.
    co_await std::move(speaking);
    co_return true;
}

} // namespace

// Creates the speaker at first use and tries that only once, even if nothing comes of it. A null
// result, also for a speaker that has failed since, tells the caller to show the text instead.
TextSpeaker *NavigationScreen::speaker()
{
    if (!m_speakerChecked) {
        m_speakerChecked = true;
        m_speaker = TextSpeaker::make(globalData().languageTexts.speechLocale);
    }
    if (m_speaker && m_speaker->failed())
        return nullptr;
    return m_speaker.get();
}

// Reads the message aloud or, without a working speaker, shows it in a dialog. Either way the task
// ends only when the message is done, which lets the caller present several in turn. The message
// is taken by value, since it is used across the waits.
QCoro::Task<> NavigationScreen::presentTextMessage(NotificationData message)
{
    if (TextSpeaker *voice = speaker()) {
        const QPointer<NavigationScreen> self(this);
        // An engine that never reports the end must not keep the messages playing: a generous
        // reading time per character bounds the wait.
        const auto bound = std::chrono::milliseconds(kSpeechMarginMs + kSpeechMsPerCharacter * message.messageText.size());
        QCoro::Task<bool> speaking = spoken(voice->speak(message.messageText));
        const std::optional<bool> done = co_await withTimeout(std::move(speaking), bound);
        // Only a timeout needs the stop. `self` is tested before m_speaker because the wait may
        // have outlived the screen and its members.
        if (!done && self && m_speaker)
            m_speaker->stop();
        co_return;
    }
    co_await showMessageDialog(this, message.messageText, message.sharedUserName);
}

// Only the first call has an effect. The flag is set before the controller is told, so a call that
// comes back from there ends at once.
void NavigationScreen::leave()
{
    if (m_left)
        return;
    m_left = true;
    m_controller->_navigationFinished();
    closeScreen(this);
}

// Opens the screen and returns at once; nothing waits for its end.
void openNavigationScreen(QWidget *context, NavigationServices services)
{
    fireAndForget(navigateWithScaleTransition(context, new NavigationScreen(std::move(services))));
}

namespace {

/** The navigation screen over the map page. When it is closed the page draws the current route as
 *  the drive left it (a reached stop-over is gone from it; deleted route data leaves no route). */
QCoro::Task<> navigateFromMapPage(QPointer<MapScreen> page)
{
    QWidget *context = page.data();
    auto *screen = new NavigationScreen(defaultNavigationServices());
    co_await navigateWithScaleTransition(context, screen);
    // The drive can last long, and the map page may have been closed under it.
    if (!page)
        co_return;
    // Both lists are read only now, after the drive, so they hold its outcome; the redraw follows
    // once both are set.
    page->setShownRoute(globalLists().currentRoute);
    page->setCalculatedRoutes(globalLists().calculatedRouteList);
    page->redraw();
}

} // namespace

void installNavigationScreen()
{
    // The map page reaches this screen only through the hook, so this has to run before the page
    // can open it. The reference becomes a QPointer as the task starts, which lets the task notice
    // later that the page is gone.
    mapPageHooks().openNavigationScreen = [](MapScreen &page) { fireAndForget(navigateFromMapPage(&page)); };
}

} // namespace velumo
