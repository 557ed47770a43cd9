/*
 * Shows the routes tab and serves as the view its controller calls for messages, the loading
 * overlay and the change to a new home screen. Buttons and submitted searches go to the
 * controller; its stateChanged signal leads to render, which sets the app bar and gives the card
 * row a count and a function that builds a tile by index. Tiles only emit requests, which are
 * connected here to controller coroutines, dialogs or the editor. When the editor or the
 * information dialog reports back, the list is refreshed through the controller, provided this
 * screen still exists.
 */
#include "screens/route/personal_routes_screen.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "navigation/map_screen.h"
#include "navigation/route_calculation_properties_dialog.h"
#include "platform/async.h"
#include "screens/route/personal_route_edit_screen.h"
#include "screens/route/personal_route_tile.h"
#include "screens/shared/trusted_user_picker_dialog.h"
#include "ui/app_colors.h"
#include "ui/app_text_field.h"
#include "ui/card_row.h"
#include "ui/icon_button.h"
#include "ui/list_tab_parts.h"
#include "ui/loading_overlay.h"
#include "ui/scale_transition.h"
#include "ui/screen_builders.h"
#include "ui/shared_dialogs.h"
#include "ui/ui_scale.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr int kBarIcon = 30;

// Rounds to the nearest whole pixel, halves upwards for positive sizes: 30 at a factor of 1.25 is
// 37.5 and gives 38.
int scaled(double size, double factor)
{
    return int(std::lround(size * factor));
}

} // namespace

// The controller is a child of this screen and also holds it as its view. It receives the
// reference while the screen is still being built, so its constructor must only store it and not
// call the view.
PersonalRoutesScreen::PersonalRoutesScreen(QWidget *parent)
    : BackgroundPage(u":/assets/images/navigation.png"_s, QColor(0, 0, 0, 40), parent),
      m_controller(new PersonalRoutesController(*this, this))
{
    setObjectName(u"personalRoutesScreen"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_appBar = new AppBar(QString(), AppColors::background);
    m_appBar->setObjectName(u"personalRoutesAppBar"_s);
    // The plus is only the starting glyph: render changes it with the mode, and onFirstAction
    // chooses its action by the same mode.
    m_firstAction = m_appBar->addAction(Icon::plus, kBarIcon);
    m_firstAction->setObjectName(u"firstActionButton"_s);
    connect(m_firstAction, &IconButton::clicked, this, &PersonalRoutesScreen::onFirstAction);
    m_favorites = m_appBar->addAction(Icon::mapMarkerMultipleOutline, kBarIcon);
    m_favorites->setObjectName(u"favoritesButton"_s);
    // The mode changes at once but the tiles only after the load, because the controller signals
    // when the new list is there.
    connect(m_favorites, &IconButton::clicked, this, [this] { fireAndForget(m_controller->loadRouteList(false)); });
    m_lastRoutes = m_appBar->addAction(Icon::lastRoutes, kBarIcon);
    m_lastRoutes->setObjectName(u"lastRoutesButton"_s);
    connect(m_lastRoutes, &IconButton::clicked, this, [this] { fireAndForget(m_controller->loadRouteList(true)); });
    column->addWidget(m_appBar);

    // The card works on the controller's own text controller, so clearSearch can empty the field
    // without knowing the widget.
    m_searchCard = new SearchCard(&m_controller->search());
    m_searchCard->setObjectName(u"routesSearchCard"_s);
    m_searchField = m_searchCard->field();
    m_searchField->setObjectName(u"routesSearchField"_s);
    m_clear = m_searchCard->clearButton();
    addSearchCard(column, m_searchCard);
    // Typing alone filters nothing: only Enter takes the text.
    connect(m_searchField, &AppTextField::submitted, m_controller, &PersonalRoutesController::filterRoutes);
    connect(m_clear, &IconButton::clicked, m_controller, &PersonalRoutesController::clearSearch);

    m_row = new CardRow;
    m_row->setObjectName(u"routesRow"_s);
    m_row->setEndSpace(20);
    column->addWidget(m_row, 1);

    connect(m_controller, &PersonalRoutesController::stateChanged, this, &PersonalRoutesScreen::render);
    followUiScale(this, [this] { applyScale(); });
    // The controller filled its state in its constructor, before the connection above existed, so
    // the first drawing has to be asked for here.
    render();
}

PersonalRoutesScreen::~PersonalRoutesScreen() = default;

void PersonalRoutesScreen::refreshRouteList()
{
    m_controller->refreshRouteList();
}

// Runs on scale changes, resizing and showing. The icon size is computed from the base size each
// time, not from the present one, so repeated calls do not add up.
void PersonalRoutesScreen::applyScale()
{
    const int icon = scaled(kBarIcon, scaleIcon());
    for (IconButton *button : {m_firstAction, m_favorites, m_lastRoutes})
        button->setGlyphSize(icon);
    m_searchCard->applyScale();
    m_row->fitCardWidthToWindow();
}

void PersonalRoutesScreen::resizeEvent(QResizeEvent *event)
{
    BackgroundPage::resizeEvent(event);
    applyScale();
}

void PersonalRoutesScreen::showEvent(QShowEvent *event)
{
    BackgroundPage::showEvent(event);
    applyScale();
}

// Takes title, glyph and tiles from the controller's state alone, so it can run at any time after
// the constructor has made the widgets.
void PersonalRoutesScreen::render()
{
    const LanguageTexts &texts = globalData().languageTexts;
    const bool last = m_controller->state().lastRoutesShown;
    m_appBar->setTitle(last ? texts.lastRoutes : texts.routeFavorites);
    m_firstAction->setGlyph(last ? Icon::deleteEmpty : Icon::plus);
    const auto count = int(m_controller->state().routes.size());
    // The function reads the state when the row calls it, not a copy made now, so an index refers
    // to the list current at that moment.
    m_row->setCards(count, [this](int index) { return buildTile(index); });
}

// Asks the row to show the card first, so the tile need not have been in view before; null when
// the row gives no tile for the index.
PersonalRouteTile *PersonalRoutesScreen::tile(int index)
{
    return qobject_cast<PersonalRouteTile *>(m_row->ensureCardShown(index));
}

QWidget *PersonalRoutesScreen::buildTile(int index)
{
    const auto &routes = m_controller->state().routes;
    // The range is checked again here, as the list may have become shorter than the count the row
    // was given.
    if (index < 0 || index >= routes.size())
        return nullptr;
    const std::shared_ptr<RouteData> route = routes[index];
    // The tile's alternatives are those of the moment it is made.
    (void)m_controller->tileAlternatives(route->id);
    auto *tile = new PersonalRouteTile(route);
    connect(tile, &PersonalRouteTile::navigateRequested, this,
            [this](const QString &id) { fireAndForget(m_controller->calculateStoredRoute(id, true)); });
    connect(tile, &PersonalRouteTile::calculateRequested, this,
            [this](const QString &id) { fireAndForget(m_controller->calculateStoredRoute(id, false)); });
    // The id is ignored: the configuration is one object shared by all routes.
    connect(tile, &PersonalRouteTile::propertiesRequested, this, [this] { fireAndForget(openProperties()); });
    connect(tile, &PersonalRouteTile::informationRequested, this,
            [this](const QString &id) { fireAndForget(openInformation(id)); });
    connect(tile, &PersonalRouteTile::shareRequested, this, [this](const QString &id) {
        // Each request gets its own prompts object, which the coroutine keeps for as long as it
        // runs.
        fireAndForget(m_controller->shareStoredRoute(makeDialogSharingPrompts(this), id));
    });
    // Captures the record itself, so the editor opens exactly the route this tile shows. The
    // actions above pass only the id, and the controller looks the route up again.
    connect(tile, &PersonalRouteTile::editRequested, this, [this, route] { openEditor(route); });
    return tile;
}

// In the last-routes mode the button deletes, after a question; among the favourites it opens the
// editor on a new, empty route.
void PersonalRoutesScreen::onFirstAction()
{
    if (m_controller->state().lastRoutesShown)
        fireAndForget(m_controller->deleteAllLastRoutes());
    else
        openEditor(std::make_shared<RouteData>());
}

void PersonalRoutesScreen::openEditor(std::shared_ptr<RouteData> route)
{
    // The editor can call back after this tab is gone; the guarded pointer then turns the callback
    // into nothing.
    QPointer<PersonalRoutesScreen> self(this);
    // The refresh shows the whole list sorted by name, so a search that was filtering the tiles no
    // longer does, although its text stays in the field.
    auto *editor = new PersonalRouteEditScreen(std::move(route), [self] {
        if (self)
            self->m_controller->refreshRouteList();
    });
    fireAndForget(navigateWithScaleTransition(this, editor));
}

QCoro::Task<> PersonalRoutesScreen::openProperties()
{
    // The user's configuration itself: what is changed there applies to every later calculation.
    co_await showRouteCalculationPropertiesDialog(this, globalLists().currentRouteConfiguration,
                                                  globalData().languageTexts.routeCalculationProperties);
}

QCoro::Task<> PersonalRoutesScreen::openInformation(QString routeId)
{
    QPointer<PersonalRoutesScreen> self(this);
    std::function<void()> onClosed = [self] {
        if (self)
            self->m_controller->refreshRouteList();
    };
    // The list is held by value across the wait, so a calculation that replaces the tile's
    // alternatives does not change the entries of an open dialog. Before the tile's own
    // calculation these are the routes noted when the tile was built.
    const RouteList alternatives = m_controller->tileAlternatives(routeId);
    co_await showRouteSummaryDialog(this, std::move(onClosed), alternatives,
                                    globalData().languageTexts.routeInformation);
}

void PersonalRoutesScreen::showLoading(bool shown)
{
    // The host is looked up on each call; without one the request is dropped silently.
    if (LoadingOverlayHost *host = LoadingOverlayHost::of(this)) {
        if (shown)
            host->showOverlay();
        else
            host->hideOverlay();
    }
}

QCoro::Task<> PersonalRoutesScreen::showMessage(QString title, QString text)
{
    // The dialog function takes the text before the title, the reverse of this method's order.
    // Both are strings, so a mix-up would compile.
    co_await showMessageDialog(this, std::move(text), std::move(title));
}

QCoro::Task<bool> PersonalRoutesScreen::confirmDeleteLastRoutes()
{
    const LanguageTexts &texts = globalData().languageTexts;
    co_return co_await showYesNoDialog(this, texts.deleteLastRoutesTitle, texts.deleteLastRoutesQuestion, texts.yes,
                                       texts.cancel);
}

void PersonalRoutesScreen::openNewHomeScreen()
{
    // The qualification is needed: the bare name would find this member, which takes no argument,
    // instead of the free function.
    velumo::openNewHomeScreen(this);
}

} // namespace velumo
