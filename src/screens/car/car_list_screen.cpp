/*
 * Builds the cars tab's widgets and joins them to a CarListController, which holds the shown list.
 * Clicks on plus and clear and a submitted search text go straight to the controller; its
 * `changed` signal comes back to `render`, which hands the shown cars to the card row. In the
 * other direction the controller reaches this object through CarListView to open the editor or the
 * consumption screen, and both get a callback that refreshes the list.
 */
#include "screens/car/car_list_screen.h"

#include "core/global_data.h"
#include "platform/async.h"
#include "screens/car/car_card.h"
#include "screens/car/car_consumption_screen.h"
#include "screens/car/car_edit_screen.h"
#include "screens/shared/trusted_user_picker_dialog.h"
#include "ui/app_colors.h"
#include "ui/app_text_field.h"
#include "ui/card_row.h"
#include "ui/icon_button.h"
#include "ui/list_tab_parts.h"
#include "ui/scale_transition.h"
#include "ui/shared_dialogs.h"
#include "ui/ui_scale.h"

#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

// `build` has to run before anything else here, because `applyScale` and `render` dereference the
// widgets it creates. The last `render` shows whatever the controller already holds, since no
// `changed` signal was connected until now.
CarListScreen::CarListScreen(bool pushed, QWidget *parent)
    : BackgroundPage(u":/assets/images/cars.png"_s, AppColors::backgroundTranslucent, parent),
      m_controller(new CarListController(*this, makeDialogSharingPrompts(this), this))
{
    setObjectName(u"carListScreen"_s);
    build(pushed);
    connect(m_controller, &CarListController::changed, this, &CarListScreen::render);
    followUiScale(this, [this] { applyScale(); });
    render();
}

CarListScreen::~CarListScreen() = default;

void CarListScreen::build(bool pushed)
{
    const LanguageTexts &texts = globalData().languageTexts;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_appBar = new AppBar(texts.carFavorites, AppColors::background);
    if (pushed) {
        // Opened on its own (from the route planning, say) the tab needs a way back.
        m_appBar->addBackButton(32);
        connect(m_appBar, &AppBar::backRequested, this, &CarListScreen::close);
    }
    m_add = m_appBar->addAction(Icon::plus, 30);
    m_add->setObjectName(u"addCarButton"_s);
    connect(m_add, &QAbstractButton::clicked, m_controller, &CarListController::openNewCar);
    outer->addWidget(m_appBar);

    // The card is given the controller's own text object, so the controller can empty the search
    // without knowing the widget.
    m_searchCard = new SearchCard(&m_controller->search());
    m_searchCard->setObjectName(u"searchCard"_s);
    addSearchCard(outer, m_searchCard);
    m_clear = m_searchCard->clearButton();
    connect(m_clear, &QAbstractButton::clicked, m_controller, &CarListController::clearCarSearch);
    m_searchField = m_searchCard->field();
    m_searchField->setObjectName(u"carSearchField"_s);
    // Typing alone changes nothing: the search runs on Enter.
    connect(m_searchField, &AppTextField::submitted, m_controller, &CarListController::filterCars);

    m_cards = new CardRow;
    m_cards->setEndSpace(20);
    m_cards->setSpacing(10);
    outer->addWidget(m_cards, 1);
    outer->addSpacing(10);
}

// The row may ask for a card long after this call, so the builder keeps its own copy of the list:
// an index still means the same car when the controller has replaced its list meanwhile. The
// guarded pointer covers a request that comes after the screen is gone.
void CarListScreen::render()
{
    const CarList cars = m_controller->shownCars();
    const QPointer<CarListScreen> self(this);
    m_cards->setCards(int(cars.size()), [self, cars](int index) -> QWidget * {
        if (!self)
            return nullptr;
        return new CarCard(cars[index], *self->m_controller);
    });
}

void CarListScreen::refreshCarList()
{
    m_controller->refreshCarList();
}

// Null when the row has no CarCard to give for the index.
CarCard *CarListScreen::card(int index) const
{
    return qobject_cast<CarCard *>(m_cards->ensureCardShown(index));
}

void CarListScreen::applyScale()
{
    m_searchCard->applyScale();
    m_cards->fitCardWidthToWindow(200);
}

void CarListScreen::resizeEvent(QResizeEvent *event)
{
    BackgroundPage::resizeEvent(event);
    applyScale();
}

// The flag is set before the screen is closed, so a second call returns at once and `isShown` is
// already false while the widget still exists.
void CarListScreen::close()
{
    if (m_closed)
        return;
    m_closed = true;
    closeScreen(this);
}

// The strings are taken by value so that they live in the coroutine while the dialog is open. The
// dialog takes the text first, then the title.
QCoro::Task<> CarListScreen::showMessage(QString title, QString text)
{
    co_await showMessageDialog(this, std::move(text), std::move(title));
}

QCoro::Task<> CarListScreen::open(QWidget *screen)
{
    co_await navigateWithScaleTransition(this, screen);
}

// `car` must not be null, as it is dereferenced here. The editor can outlive this screen, so its
// callback holds the controller by a guarded pointer and does nothing once that is deleted.
void CarListScreen::openEditor(std::shared_ptr<CarData> car)
{
    const QPointer<CarListController> list(m_controller);
    fireAndForget(open(new CarEditScreen(*car, [list] {
        if (list)
            list->refreshCarList();
    })));
}

void CarListScreen::openConsumption(std::shared_ptr<CarData> car)
{
    const QPointer<CarListController> list(m_controller);
    fireAndForget(open(new CarConsumptionScreen(*car, [list] {
        if (list)
            list->refreshCarList();
    })));
}

} // namespace velumo
