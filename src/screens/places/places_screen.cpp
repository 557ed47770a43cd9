/*
 * Lays out the places tab and links its widgets to the controller, which holds the list being
 * shown. Bar buttons, search field and clear button call the controller; its stateChanged signal
 * leads to render(), which gives the row a new count and a tile builder. Tile signals come back
 * here and start a route calculation, sharing, or the editor. The screen is also the controller's
 * view, showing the overlay, messages and the home screen on request.
 */
#include "screens/places/places_screen.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "platform/async.h"
#include "screens/places/place_edit_screen.h"
#include "screens/places/place_tile.h"
#include "screens/shared/trusted_user_picker_dialog.h"
#include "social/place_sharing.h"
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

// Rounds to the nearest whole pixel, halves away from zero: 30 at a factor of 1.25 is 37.5 and
// becomes 38.
int scaled(double size, double factor)
{
    return int(std::lround(size * factor));
}

} // namespace

// The controller receives the screen as its view while the widgets do not exist yet. This works
// because its constructor only stores the reference and fills its own state; a call to the view
// from there would meet an unfinished screen. As a child object it is deleted along with the
// screen.
PlacesScreen::PlacesScreen(QWidget *parent)
    : BackgroundPage(u":/assets/images/places.png"_s, QColor(0, 0, 0, 40), parent),
      m_controller(new PlacesScreenController(*this, this))
{
    setObjectName(u"placesScreen"_s);
    const LanguageTexts &texts = globalData().languageTexts;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_appBar = new AppBar(texts.places, AppColors::background);
    m_appBar->setObjectName(u"placesAppBar"_s);
    const QList<std::pair<Icon, PlaceType>> typeButtons{{Icon::home, PlaceType::home},
                                                        {Icon::work, PlaceType::work},
                                                        {Icon::chargingStations, PlaceType::preferredChargingStation},
                                                        {Icon::destination, PlaceType::preferredLocation}};
    // The buttons are appended in the order that barButtons() documents: the types take positions
    // 0 to 3, "all places" 4 and "new place" 5. Each lambda keeps its own copy of the type.
    for (const auto &[icon, type] : typeButtons) {
        IconButton *button = m_appBar->addAction(icon, kBarIcon);
        connect(button, &IconButton::clicked, this, [this, type] { m_controller->filterByType(type); });
        m_barButtons.append(button);
    }
    IconButton *all = m_appBar->addAction(Icon::starOutline, kBarIcon);
    connect(all, &IconButton::clicked, m_controller, &PlacesScreenController::showAllSorted);
    m_barButtons.append(all);
    IconButton *add = m_appBar->addAction(Icon::plus, kBarIcon);
    add->setObjectName(u"newPlaceButton"_s);
    connect(add, &IconButton::clicked, this, [this] { openEditor(std::make_shared<PlaceData>(PlaceData::empty())); });
    m_barButtons.append(add);
    column->addWidget(m_appBar);

    m_searchCard = new SearchCard(&m_controller->search());
    m_searchCard->setObjectName(u"placesSearchCard"_s);
    m_searchField = m_searchCard->field();
    m_searchField->setObjectName(u"placesSearchField"_s);
    m_clear = m_searchCard->clearButton();
    addSearchCard(column, m_searchCard);
    // Typing alone filters nothing: only Enter takes the text.
    connect(m_searchField, &AppTextField::submitted, m_controller, &PlacesScreenController::filterPlaces);
    connect(m_clear, &IconButton::clicked, m_controller, &PlacesScreenController::showAllSorted);

    m_row = new CardRow;
    m_row->setObjectName(u"placesRow"_s);
    m_row->setEndSpace(20);
    column->addWidget(m_row, 1);

    // The controller filled its list before this connection existed, so no signal announces the
    // first content and render() has to be called once by hand.
    connect(m_controller, &PlacesScreenController::stateChanged, this, &PlacesScreen::render);
    followUiScale(this, [this] { applyScale(); });
    render();
}

PlacesScreen::~PlacesScreen() = default;

void PlacesScreen::placesListRefresh()
{
    m_controller->placesListRefresh();
}

// Runs on scale changes, on resizing and on showing, so it must be repeatable: the icon size is
// derived from kBarIcon each time and does not build up.
void PlacesScreen::applyScale()
{
    const int icon = scaled(kBarIcon, scaleIcon());
    for (IconButton *button : std::as_const(m_barButtons))
        button->setGlyphSize(icon);
    m_searchCard->applyScale();
    m_row->fitCardWidthToWindow();
}

void PlacesScreen::resizeEvent(QResizeEvent *event)
{
    BackgroundPage::resizeEvent(event);
    applyScale();
}

void PlacesScreen::showEvent(QShowEvent *event)
{
    BackgroundPage::showEvent(event);
    applyScale();
}

// Only the count is handed over at once; tiles are made later through the lambda, which reads the
// controller's state at that moment.
void PlacesScreen::render()
{
    const auto count = int(m_controller->state().places.size());
    m_row->setCards(count, [this](int index) { return buildTile(index); });
}

// The result is null when the row gives no card for the index, so callers have to test it.
PlaceTile *PlacesScreen::tile(int index)
{
    return qobject_cast<PlaceTile *>(m_row->ensureCardShown(index));
}

QWidget *PlacesScreen::buildTile(int index)
{
    const auto &places = m_controller->state().places;
    // The state may have been replaced by a shorter list since the count was given, hence the
    // range test before the access.
    if (index < 0 || index >= places.size())
        return nullptr;
    auto *tile = new PlaceTile(places[index]);
    connect(tile, &PlaceTile::navigateRequested, this,
            [this](const QString &id) { fireAndForget(m_controller->calculatePlaceRoute(id, true)); });
    connect(tile, &PlaceTile::calculateRequested, this,
            [this](const QString &id) { fireAndForget(m_controller->calculatePlaceRoute(id, false)); });
    connect(tile, &PlaceTile::shareRequested, this, [this](const QString &id) { sharePlaceById(id, false); });
    connect(tile, &PlaceTile::publishRequested, this, [this](const QString &id) { sharePlaceById(id, true); });
    // The edit handler holds the place itself and still opens the right one after the list was
    // filtered anew. Sharing instead looks the id up again in the list shown at that time.
    const std::shared_ptr<PlaceData> place = places[index];
    connect(tile, &PlaceTile::editRequested, this, [this, place] { openEditor(place); });
    return tile;
}

// Searches the list on display, not the global one; an id that is no longer in it is ignored
// without a message.
void PlacesScreen::sharePlaceById(const QString &placeId, bool publish)
{
    const auto &places = m_controller->state().places;
    const auto found =
        std::find_if(places.cbegin(), places.cend(), [&placeId](const auto &place) { return place->id == placeId; });
    if (found == places.cend())
        return;
    // A separate PlaceData object is passed on, so a replaced list does not matter to the sharing
    // that follows.
    const PlaceData place = **found;
    if (publish)
        fireAndForget(publishPlace(makeDialogSharingPrompts(this), place));
    else
        fireAndForget(sharePlace(makeDialogSharingPrompts(this), place));
}

void PlacesScreen::openEditor(std::shared_ptr<PlaceData> place)
{
    // The editor's closing callback may run after this screen was deleted; the QPointer is null
    // then and the refresh is skipped.
    QPointer<PlacesScreen> self(this);
    auto *editor = new PlaceEditScreen(*place, [self] {
        if (self)
            self->m_controller->placesListRefresh();
    });
    fireAndForget(navigateWithScaleTransition(this, editor));
}

void PlacesScreen::showLoading(bool shown)
{
    // Without an overlay host around the screen the request does nothing.
    if (LoadingOverlayHost *host = LoadingOverlayHost::of(this)) {
        if (shown)
            host->showOverlay();
        else
            host->hideOverlay();
    }
}

QCoro::Task<> PlacesScreen::showMessage(QString title, QString text)
{
    // The dialog takes the text before the title, the reverse of this method's own order. Both
    // strings are taken by value, so they belong to the coroutine and may be moved from.
    co_await showMessageDialog(this, std::move(text), std::move(title));
}

void PlacesScreen::openNewHomeScreen()
{
    // The namespace is needed: inside the class the plain name finds this member, which takes no
    // argument, and the call would not compile.
    velumo::openNewHomeScreen(this);
}

} // namespace velumo
