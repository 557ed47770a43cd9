/*
 * Shows the scan as either a centred text or a device list, and hands the picked device to whoever
 * opened the screen. A state change in the controller leads to render, which fills the model and
 * switches the stacked page. A row's button and Enter in the list both end in choose, the back
 * button and Escape in leave; m_closed lets just one of them close the screen. obdSelectAndConnect
 * waits for that result and then starts the connection without waiting for it.
 */
#include "screens/obd/obd_device_selection_screen.h"

#include "core/global_data.h"
#include "obd/obd_ble_manager.h"
#include "platform/async.h"
#include "platform/log.h"
#include "screens/obd/obd_device_list.h"
#include "ui/app_colors.h"
#include "ui/app_text_styles.h"
#include "ui/app_theme.h"
#include "ui/icon_button.h"
#include "ui/scale_transition.h"
#include "ui/ui_scale.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// Rounds to the nearest whole pixel: 24 at a factor of 1.1 is 26.4 and becomes 26.
int scaled(double size, double factor)
{
    return int(std::lround(size * factor));
}

// Takes the pointers by value, so that the coroutine's own frame keeps the manager alive until
// connect has ended, even when obdSelectAndConnect has returned before.
QCoro::Task<> connectChosen(std::shared_ptr<ObdBleManager> manager, std::shared_ptr<BleDevice> device)
{
    co_await manager->connect(std::move(device));
}

} // namespace

ObdDeviceSelectionScreen::ObdDeviceSelectionScreen(std::shared_ptr<BleScanner> scanner, QWidget *parent)
    : QWidget(parent), m_controller(new ObdDeviceSelectionController(std::move(scanner), this)),
      m_model(new ObdDeviceListModel(this)), m_delegate(new ObdDeviceDelegate(this))
{
    setObjectName(u"obdDeviceSelectionScreen"_s);
    setFocusPolicy(Qt::StrongFocus);
    fillBackground(this, AppColors::background);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_appBar = new QWidget;
    m_appBar->setObjectName(u"obdAppBar"_s);
    fillBackground(m_appBar, AppColors::barBackground);
    auto *barRow = new QHBoxLayout(m_appBar);
    barRow->setContentsMargins(8, 6, 8, 6);
    barRow->setSpacing(8);
    m_back = new IconButton(Icon::arrowLeft);
    m_back->setObjectName(u"backButton"_s);
    m_title = new QLabel(ObdSelectionTexts::title);
    m_title->setObjectName(u"screenTitle"_s);
    m_title->setTextFormat(Qt::PlainText);
    AppTextStyles::title().applyTo(m_title);
    m_refresh = new IconButton(Icon::refresh);
    m_refresh->setObjectName(u"refreshButton"_s);
    barRow->addWidget(m_back);
    barRow->addWidget(m_title, 1);
    barRow->addWidget(m_refresh);
    column->addWidget(m_appBar);

    m_body = new QStackedWidget;
    m_message = new QLabel;
    m_message->setObjectName(u"obdMessage"_s);
    // Error texts come from the platform and names from the radio: never read as rich text.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setMargin(16);
    AppTextStyles::body().applyTo(m_message);
    m_list = new QListView;
    m_list->setObjectName(u"obdDeviceList"_s);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // Without a selection, the current index alone tells which row Enter acts on.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view measures one item and uses its size for the rest, so the delegate must give every
    // row the same height.
    m_list->setUniformItemSizes(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(u"QListView { background: transparent; }"_s);
    // Lets eventFilter see Enter before the list handles the key itself.
    m_list->installEventFilter(this);
    m_body->addWidget(m_message);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);

    connect(m_back, &IconButton::clicked, this, &ObdDeviceSelectionScreen::leave);
    connect(m_refresh, &IconButton::clicked, m_controller, &ObdDeviceSelectionController::startScan);
    connect(m_delegate, &ObdDeviceDelegate::connectRequested, this, &ObdDeviceSelectionScreen::choose);
    connect(m_controller, &ObdDeviceSelectionController::stateChanged, this, &ObdDeviceSelectionScreen::render);

    followUiScale(this, [this] { applyScale(); });
    // The controller took the scanner's present results in its constructor, before stateChanged
    // was connected, so the first drawing is asked for here.
    render();
    m_controller->startScan();
}

ObdDeviceSelectionScreen::~ObdDeviceSelectionScreen() = default;

void ObdDeviceSelectionScreen::applyScale()
{
    const int icon = scaled(24, scaleIcon());
    m_back->setGlyphSize(icon);
    m_refresh->setGlyphSize(icon);
    const double width = scaleSizedBoxWidth();
    const double height = scaleSizedBoxHeight();
    // Heights follow the height factor and paddings the width factor: at 1.5 and 1.25 a row is 108
    // high with a padding of 20.
    m_delegate->setMetrics({.rowHeight = scaled(72, height),
                            .padding = scaled(16, width),
                            .buttonHeight = scaled(40, height),
                            .buttonPadding = scaled(24, width)});
    // The rows take their new height.
    m_list->reset();
}

void ObdDeviceSelectionScreen::render()
{
    const ObdDeviceSelectionState &state = m_controller->state();
    // An error empties the model too, so that no row is left for Enter or a click while the text
    // is shown.
    m_model->setRows(state.error.isEmpty() ? state.rows : QList<ObdDeviceRow>{});
    const QString message = state.message();
    m_message->setText(message);
    // An error gives a text with its prefix and an empty list gives the "no devices" text, so the
    // list page appears only when there are rows.
    m_body->setCurrentWidget(message.isEmpty() ? static_cast<QWidget *>(m_list) : m_message);
}

void ObdDeviceSelectionScreen::choose(const QString &remoteId)
{
    // A second click or Enter may still arrive after the screen was told to close.
    if (m_closed)
        return;
    std::shared_ptr<BleDevice> device = m_controller->choose(remoteId);
    // The device has left the results since its row was drawn; the screen stays open for another
    // choice.
    if (!device)
        return;
    m_closed = true;
    // The type in the variant must stay the one obdSelectAndConnect reads, or its value() gives a
    // null pointer.
    closeScreen(this, QVariant::fromValue(device));
}

void ObdDeviceSelectionScreen::leave()
{
    if (m_closed)
        return;
    m_closed = true;
    closeScreen(this);
}

void ObdDeviceSelectionScreen::showEvent(QShowEvent *event)
{
    // The focus call below is queued: it runs from the event loop after this event, and is dropped
    // if the screen is destroyed first.
    QWidget::showEvent(event);
    // The list (or the screen, while it shows a text) takes the keyboard focus, so that Enter picks a
    // row, Escape leaves, and no button looks pressed.
    QMetaObject::invokeMethod(
        this, [this] { (m_list->isVisible() ? static_cast<QWidget *>(m_list) : this)->setFocus(Qt::OtherFocusReason); },
        Qt::QueuedConnection);
}

void ObdDeviceSelectionScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        leave();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ObdDeviceSelectionScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on the row with the focus presses its button.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_list->currentIndex().isValid()) {
            choose(m_list->currentIndex().data(ObdDeviceListModel::RemoteIdRole).toString());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> obdSelectAndConnect(QWidget *context)
{
    // A copy held across the wait, so that the manager asked to connect is the one whose scanner
    // found the device.
    const std::shared_ptr<ObdBleManager> manager = globalData().obdBleManager;
    const QVariant result = co_await navigateWithScaleTransition(context, new ObdDeviceSelectionScreen(manager->scanner()));
    const auto device = result.value<std::shared_ptr<BleDevice>>();
    // Leaving the screen without a choice gives a variant without a device, which reads as a null
    // pointer.
    if (!device)
        co_return;
    appLogger()->debug("User selected: {}", escapeControlCharacters(device->platformName()));
    fireAndForget(connectChosen(manager, device));
}

} // namespace velumo
