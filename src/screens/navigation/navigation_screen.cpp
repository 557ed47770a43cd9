#include "screens/navigation/navigation_screen.h"

#include "core/global_data.h"
#include "navigation/map_page_hooks.h"
#include "navigation/map_screen.h"
#include "platform/async.h"
#include "screens/navigation/guidance_placeholder_view.h"
#include "screens/navigation/soc_at_next_stop_dialog.h"
#include "ui/app_colors.h"
#include "ui/app_text_styles.h"
#include "ui/app_theme.h"
#include "ui/icon_button.h"
#include "ui/loading_overlay.h"
#include "ui/scale_transition.h"
#include "ui/shared_dialogs.h"
#include "ui/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr int kAppBarIconSize = 30;

} // namespace

NavigationScreen::NavigationScreen(NavigationServices services, TileSource *tiles, QWidget *parent)
    : QWidget(parent)
{
    std::shared_ptr<GuidanceService> guidance = services.guidance ? services.guidance : makePlatformGuidanceService();
    services.guidance = guidance;
    m_controller = std::make_unique<NavigationController>(std::move(services), *this);
    m_controller->_navigationInit();
    buildLayout(tiles, std::move(guidance));
    followUiScale(this, [this] { applyScale(); });
    render();
}

NavigationScreen::~NavigationScreen()
{
    m_left = true;
    m_controller->_navigationFinished();
}

void NavigationScreen::buildLayout(TileSource *tiles, std::shared_ptr<GuidanceService> guidance)
{
    auto *body = new QWidget;
    fillBackground(body, AppColors::background);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(body);
    fillBackground(bar, AppColors::background);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 4, 8, 4);
    m_back = new IconButton(Icon::arrowLeft, kAppBarIconSize, bar);
    m_back->setObjectName(u"navigationBack"_s);
    m_back->setColor(AppColors::white);
    m_back->setHighlightColor(AppColors::amber);
    m_back->setPadding(4);
    m_title = new QLabel(globalData().languageTexts.navigation, bar);
    m_title->setTextFormat(Qt::PlainText);
    AppTextStyles::title().applyTo(m_title);
    barRow->addWidget(m_back);
    barRow->addWidget(m_title, 1);
    column->addWidget(bar);

    m_guidanceView = new GuidancePlaceholderView(std::move(guidance), tiles, body);
    column->addWidget(m_guidanceView, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_host = wrapWithLoadingOverlay(body, this);
    outer->addWidget(m_host);

    NavigationController *controller = m_controller.get();
    connect(m_back, &QAbstractButton::clicked, this, [controller] { fireAndForget(controller->_navigationEnd()); });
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
    connect(m_guidanceView, &GuidancePlaceholderView::leaveRequested, this, [this] { leave(); });
}

void NavigationScreen::render()
{
    if (!m_guidanceView)
        return; // a redraw asked for while the screen is still being built
    const NavigationState &state = m_controller->state();
    m_guidanceView->showRoute(*state.route);
    m_guidanceView->showOwnPosition(globalData().currentPosition, state.followMyLocation);
}

void NavigationScreen::applyScale()
{
    m_back->setGlyphSize(int(std::lround(kAppBarIconSize * scaleIcon())));
    m_guidanceView->applyScale();
}

void NavigationScreen::showOverlay()
{
    m_host->showOverlay();
}

void NavigationScreen::hideOverlay()
{
    m_host->hideOverlay();
}

QCoro::Task<bool> NavigationScreen::askYesNo(QString title, QString text, QString yesLabel, QString noLabel)
{
    co_return co_await showYesNoDialog(this, std::move(title), std::move(text), std::move(yesLabel),
                                       std::move(noLabel));
}

QCoro::Task<std::optional<bool>> NavigationScreen::askYesNoClose(QString title, QString text, QString yesLabel,
                                                                 QString noLabel)
{
    co_return co_await showYesNoCloseDialog(this, std::move(title), std::move(text), std::move(yesLabel),
                                            std::move(noLabel));
}

QCoro::Task<> NavigationScreen::showSocAtNextStopDialog(std::shared_ptr<RouteData> route)
{
    co_await velumo::showSocAtNextStopDialog(this, std::move(route));
}

void NavigationScreen::leave()
{
    if (m_left)
        return;
    m_left = true;
    m_controller->_navigationFinished();
    closeScreen(this);
}

void openNavigationScreen(QWidget *context, NavigationServices services)
{
    fireAndForget(navigateWithScaleTransition(context, new NavigationScreen(std::move(services))));
}

void installNavigationScreen()
{
    mapPageHooks().openNavigationScreen = [](MapScreen &page) { openNavigationScreen(&page); };
}

} // namespace velumo
