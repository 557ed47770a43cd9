/*
 * Builds the trip-log tab and joins its widgets to the list controller. Submitted or cleared
 * searches go to the controller, whose shownChanged signal leads to render, and render hands the
 * row a count and a builder for its tiles. Tiles and the plus button both end in openEditor, whose
 * close callback refreshes the controller and so redraws the row.
 */
#include "screens/triplog/triplog_list_screen.h"

#include "core/global_data.h"
#include "platform/async.h"
#include "screens/triplog/triplog_edit_screen.h"
#include "screens/triplog/triplog_tile.h"
#include "ui/app_colors.h"
#include "ui/app_text_field.h"
#include "ui/card_row.h"
#include "ui/icon_button.h"
#include "ui/list_tab_parts.h"
#include "ui/scale_transition.h"
#include "ui/ui_scale.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr int kBarIcon = 30;

// Rounds to the nearest whole pixel, so 30 at a factor of 1.25 (37.5) becomes 38.
int scaled(double size, double factor)
{
    return int(std::lround(size * factor));
}

} // namespace

TriplogListScreen::TriplogListScreen(QWidget *parent)
    : BackgroundPage(u":/assets/images/triplog.png"_s, QColor(0, 0, 0, 40), parent),
      m_controller(new TriplogListController(this))
{
    setObjectName(u"triplogListScreen"_s);
    const LanguageTexts &texts = globalData().languageTexts;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_appBar = new AppBar(texts.tripLog, AppColors::background);
    m_appBar->setObjectName(u"triplogAppBar"_s);
    m_new = m_appBar->addAction(Icon::plus, kBarIcon);
    m_new->setObjectName(u"newTriplogButton"_s);
    connect(m_new, &IconButton::clicked, this, [this] { openEditor(Triplog::init()); });
    column->addWidget(m_appBar);

    m_searchCard = new SearchCard(&m_controller->search());
    m_searchCard->setObjectName(u"triplogSearchCard"_s);
    m_searchField = m_searchCard->field();
    m_searchField->setObjectName(u"triplogSearchField"_s);
    m_clear = m_searchCard->clearButton();
    addSearchCard(column, m_searchCard);
    // Typing alone filters nothing: only Enter takes the text.
    connect(m_searchField, &AppTextField::submitted, m_controller, &TriplogListController::filterTriplogs);
    connect(m_clear, &IconButton::clicked, m_controller, &TriplogListController::clearTriplogSearch);

    m_row = new CardRow;
    m_row->setObjectName(u"triplogRow"_s);
    m_row->setEndSpace(20);
    column->addWidget(m_row, 1);

    connect(m_controller, &TriplogListController::shownChanged, this, &TriplogListScreen::render);
    // Comes after the button, search card and row are created, because applyScale uses all three.
    followUiScale(this, [this] { applyScale(); });
    // The controller filled its list in its own constructor, before the connection above existed,
    // so the first row is drawn by hand.
    render();
}

TriplogListScreen::~TriplogListScreen() = default;

void TriplogListScreen::refreshTriplogList()
{
    m_controller->refreshTriplogList();
}

// Also run on resize and show, since the card width depends on the window as well as on the scale.
void TriplogListScreen::applyScale()
{
    m_new->setGlyphSize(scaled(kBarIcon, scaleIcon()));
    m_searchCard->applyScale();
    m_row->fitCardWidthToWindow();
}

void TriplogListScreen::resizeEvent(QResizeEvent *event)
{
    BackgroundPage::resizeEvent(event);
    applyScale();
}

void TriplogListScreen::showEvent(QShowEvent *event)
{
    BackgroundPage::showEvent(event);
    applyScale();
}

void TriplogListScreen::render()
{
    // The builder reads the controller's list at the time it is called, so the count given here
    // must match that list; every change to it therefore has to come back through render.
    m_row->setCards(int(m_controller->shown().size()), [this](int index) { return buildTile(index); });
}

// Asks the row to build the card if needed; the cast gives null when the row returns no trip-log
// tile.
TriplogTile *TriplogListScreen::tile(int index)
{
    return qobject_cast<TriplogTile *>(m_row->ensureCardShown(index));
}

QWidget *TriplogListScreen::buildTile(int index)
{
    const auto &shown = m_controller->shown();
    // Guards the list access below: with three records, index 3 or -1 gives no tile.
    if (index < 0 || index >= shown.size())
        return nullptr;
    auto *tile = new TriplogTile(shown[index]);
    // The lambda holds its own shared pointer because `shown` refers to the controller's list,
    // which a refresh or search replaces. The record thus stays alive for as long as the tile's
    // connection does, whatever happens to the row.
    const std::shared_ptr<Triplog> triplog = shown[index];
    connect(tile, &TriplogTile::editRequested, this, [this, triplog] { openEditor(*triplog); });
    return tile;
}

void TriplogListScreen::openEditor(const Triplog &triplog)
{
    // The editor's callback may run after this tab has been destroyed; the guarded pointer is then
    // null and the refresh is skipped. A captured `this` would dangle.
    QPointer<TriplogListScreen> self(this);
    auto *editor = new TriplogEditScreen(triplog, [self] {
        if (self)
            self->m_controller->refreshTriplogList();
    });
    fireAndForget(navigateWithScaleTransition(this, editor));
}

} // namespace velumo
