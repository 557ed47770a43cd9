/*
 * Builds the main screen's widgets and keeps them in step with the controller's state. Taps go to
 * the controller, its stateChanged leads to render, and render reads the whole state again to set
 * the page, the bar icons, the unread toggle and the overlay. Pages are made on demand by the
 * factory and placed in fixed slots. A finished reload comes back as replaceRequested, upon which
 * the screen puts a fresh copy of itself on the stack with the same services and factory.
 */
#include "app/home_screen.h"

#include "platform/async.h"
#include "ui/app_colors.h"
#include "ui/app_text_styles.h"
#include "ui/app_theme.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/loading_overlay.h"
#include "ui/scale_transition.h"
#include "ui/screen_stack.h"
#include "ui/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// Indexed by the value of HomePage, like kPageNames below, so a change in the enum's order has to
// be made in both: index 3 is places, with starOutline here and "placesPage" there.
constexpr std::array<Icon, kHomePageCount> kBarIcons{Icon::mapOutline,         Icon::mapMarkerMultipleOutline,
                                                     Icon::viewList,           Icon::starOutline,
                                                     Icon::carElectricOutline, Icon::accountGroup,
                                                     Icon::cogOutline};

constexpr std::array<const char16_t *, kHomePageCount> kPageNames{
    u"mapPage",  u"personalRoutesPage",  u"triplogPage", u"placesPage",
    u"carsPage", u"onlineFunctionsPage", u"settingsPage"};

// Rounds to the nearest pixel instead of cutting off: size 30 at factor 1.25 is 37.5 and gives 38.
int scaled(double size, double factor)
{
    return int(std::lround(size * factor));
}

QWidget *filledBar(const QColor &color, const QString &name)
{
    auto *bar = new QWidget;
    bar->setObjectName(name);
    fillBackground(bar, color);
    return bar;
}

} // namespace

// The services are copied into m_services before the parameter is moved into the controller; that
// copy and the factory are what onReplaceRequested hands to the next home screen. The initialisers
// rely on the members' declaration order, in which m_services stands before m_controller.
HomeScreen::HomeScreen(HomeScreenServices services, HomePageFactory pages, QWidget *parent)
    : QWidget(parent), m_services(services), m_pageFactory(std::move(pages)),
      m_controller(new HomeScreenController(std::move(services), this))
{
    setObjectName(u"homeScreen"_s);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // App bar: reload, title, notifications, centred.
    QWidget *appBar = filledBar(AppColors::barBackground, u"homeAppBar"_s);
    auto *barRow = new QHBoxLayout(appBar);
    barRow->setContentsMargins(8, 6, 8, 6);
    barRow->setSpacing(0);
    m_reload = new IconButton(Icon::reload);
    m_reload->setObjectName(u"reloadButton"_s);
    auto *title = new QLabel(QString::fromLatin1(kTitle));
    title->setObjectName(u"homeTitle"_s);
    AppTextStyles::title().applyTo(title);
    m_notifications = new ToggleIconButton(m_controller->state().hasUnreadNotifications, Icon::notificationsUnread,
                                           Icon::notificationsRead, AppColors::amber, AppColors::white);
    m_notifications->setObjectName(u"notificationButton"_s);
    barRow->addStretch();
    barRow->addWidget(m_reload);
    // The gaps start at zero width and get their size in applyScale. The row layout owns the
    // spacers; m_barGaps only keeps pointers to them for resizing.
    m_barGaps.append(new QSpacerItem(0, 0));
    barRow->addItem(m_barGaps.back());
    barRow->addWidget(title);
    m_barGaps.append(new QSpacerItem(0, 0));
    barRow->addItem(m_barGaps.back());
    barRow->addWidget(m_notifications);
    m_barGaps.append(new QSpacerItem(0, 0));
    barRow->addItem(m_barGaps.back());
    barRow->addStretch();
    column->addWidget(appBar);

    // The paged view: one slot per page, filled when the page is first shown.
    m_pages = new QStackedWidget;
    m_pages->setObjectName(u"homePages"_s);
    // All slots are added up front, so an index in the stacked widget equals the page number
    // whatever order the pages are first visited in.
    for (int i = 0; i < kHomePageCount; ++i) {
        auto *slot = new QWidget;
        slot->setObjectName(QString::fromUtf16(kPageNames[size_t(i)]) + u"Slot"_s);
        auto *slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        m_slots[size_t(i)] = slot;
        m_pages->addWidget(slot);
    }
    column->addWidget(m_pages, 1);

    // Bottom bar: one icon per page, no labels.
    QWidget *bottomBar = filledBar(AppColors::background, u"homeBottomBar"_s);
    auto *bottomRow = new QHBoxLayout(bottomBar);
    bottomRow->setContentsMargins(4, 4, 4, 4);
    bottomRow->setSpacing(0);
    for (int i = 0; i < kHomePageCount; ++i) {
        auto *item = new IconButton(kBarIcons[size_t(i)]);
        item->setObjectName(u"barItem%1"_s.arg(i));
        bottomRow->addStretch();
        bottomRow->addWidget(item);
        // When selectPage gives true it has already emitted stateChanged, so render has built and
        // shown the page; the jump then finds it in place. A tap on the shown page gives false and
        // changes nothing.
        connect(item, &IconButton::clicked, this, [this, i] {
            if (m_controller->selectPage(i))
                jumpToPage(i);
        });
        m_barItems.append(item);
    }
    bottomRow->addStretch();
    column->addWidget(bottomBar);

    m_host = wrapWithLoadingOverlay(body);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_host);

    // The lookup and the connections are in place before initialize, so nothing the controller
    // reports from then on is lost. The scale is followed last because applyScale ends in render,
    // which touches the pages, bar items, toggle and overlay host and needs all of them to exist.
    m_controller->setPageLookup([this](HomePage which) -> QObject * { return page(which); });
    connect(m_reload, &IconButton::clicked, this, [this] { fireAndForget(m_controller->reload()); });
    connect(m_notifications, &IconButton::clicked, this, [this] { fireAndForget(m_controller->pressNotifications()); });
    connect(m_controller, &HomeScreenController::stateChanged, this, &HomeScreen::render);
    connect(m_controller, &HomeScreenController::replaceRequested, this, &HomeScreen::onReplaceRequested);

    m_controller->initialize();
    followUiScale(this, [this] { applyScale(); });
}

void HomeScreen::applyScale()
{
    const int iconSize = scaled(30, scaleIcon());
    m_reload->setGlyphSize(iconSize);
    m_notifications->setGlyphSize(iconSize);
    const int gap = scaled(10, scaleSizedBoxWidth());
    for (QSpacerItem *spacer : std::as_const(m_barGaps))
        spacer->changeSize(gap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // A spacer's changeSize takes effect only once its layout is invalidated; without this the row
    // would keep the old gaps.
    if (QLayout *row = m_reload->parentWidget()->layout())
        row->invalidate();
    render(); // the bottom bar's icon sizes
}

HomeScreen::~HomeScreen() = default;

// Null also after a built page was destroyed, since m_built holds QPointers; ensurePage would then
// build that page again.
QWidget *HomeScreen::page(HomePage page) const
{
    return m_built[size_t(page)].data();
}

void HomeScreen::jumpToPage(int index)
{
    // This check protects the array accesses in ensurePage, which does none of its own.
    if (index < 0 || index >= kHomePageCount)
        return;
    ensurePage(index);
    m_pages->setCurrentIndex(index);
}

int HomeScreen::shownPage() const
{
    return m_pages->currentIndex();
}

// Expects a valid index. Leaves a page that is already built alone, so its widget keeps its state
// while the user moves between tabs.
void HomeScreen::ensurePage(int index)
{
    if (m_built[size_t(index)])
        return;
    QWidget *built = m_pageFactory ? m_pageFactory(HomePage(index), *this) : nullptr;
    if (built == nullptr) {
        built = new QWidget; // an area still to come: an empty page
    }
    // A name the page has given itself is kept; only an unnamed one gets the name from the table.
    if (built->objectName().isEmpty())
        built->setObjectName(QString::fromUtf16(kPageNames[size_t(index)]));
    // Adding the page to the slot's layout makes the slot its parent, which from then on owns it.
    m_slots[size_t(index)]->layout()->addWidget(built);
    m_built[size_t(index)] = built;
}

// Safe to repeat: it compares with what the widgets show and builds only what is absent. The else
// branch matters at the start, when the stacked widget already stands on index 0 and so does the
// state: no jump is needed, yet the map page still has to be built.
void HomeScreen::render()
{
    const HomeScreenState &state = m_controller->state();
    if (m_pages->currentIndex() != state.currentIndex)
        jumpToPage(state.currentIndex);
    else
        ensurePage(state.currentIndex);

    // The selected icon is slightly larger as well as amber: 32 against 30 pixels at scale factor
    // 1.
    const int iconSize = scaled(30, scaleIcon());
    const int selectedSize = scaled(32, scaleIcon());
    for (int i = 0; i < m_barItems.size(); ++i) {
        const bool selected = i == state.currentIndex;
        m_barItems[i]->setGlyphSize(selected ? selectedSize : iconSize);
        m_barItems[i]->setColor(selected ? AppColors::amber : AppColors::white);
    }
    m_notifications->setValue(state.hasUnreadNotifications);

    if (state.loading)
        m_host->showOverlay();
    else
        m_host->hideOverlay();
}

void HomeScreen::onReplaceRequested()
{
    // Tested before the new screen is made, because its constructor already runs initialize and so
    // sets a notification poll going, even if the screen were dropped right after.
    ScreenStack *stack = ScreenStack::of(this);
    if (stack == nullptr || stack->indexOf(this) < 0)
        return; // closed meanwhile (log-out): no new home screen
    replaceScreen(this, new HomeScreen(m_services, m_pageFactory));
}

// Takes ownership of `next` in every case: it goes to the stack or is deleted here. The stack is
// looked up before `current` is closed, as the transition still needs it afterwards.
void replaceScreen(QWidget *current, QWidget *next)
{
    ScreenStack *stack = current != nullptr ? ScreenStack::of(current) : nullptr;
    if (stack == nullptr || stack->indexOf(current) < 0) {
        delete next;
        return;
    }
    stack->close(current);
    fireAndForget(navigateWithScaleTransition(stack, next));
}

} // namespace velumo
