/*
 * Lays out the consumption screen and connects it with the controller it owns, which in turn calls
 * the screen back to close it or to show a dialog. The constructor first builds the widgets, then
 * connects changed() to render(), and starts loading the measurements last, so that the result
 * meets a finished screen. render() fetches the colour and the curves from the controller each
 * time, whereas the text fields are bound to the controller's own text objects and need no redraw.
 * Sizes are kept apart in applyScale(), which runs for a new scale and for each resize.
 */
#include "screens/car/car_consumption_screen.h"

#include "core/global_data.h"
#include "platform/async.h"
#include "screens/car/consumption_speed_chart.h"
#include "ui/app_colors.h"
#include "ui/app_text_field.h"
#include "ui/app_text_styles.h"
#include "ui/icon_button.h"
#include "ui/scale_transition.h"
#include "ui/shared_dialogs.h"
#include "ui/ui_scale.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** What the window keeps for everything but the chart; the chart never gets less than its minimum. */
constexpr int kRoomBesideChart = 450;
constexpr int kSmallestChartHeight = 160;

/** A text turned a quarter turn counter-clockwise, in a box of fixed width. */
class VerticalLabel : public QWidget {
public:
    VerticalLabel(const QString &text, int width) : m_text(text)
    {
        setObjectName(u"verticalAxisLabel"_s);
        setFixedWidth(width);
        AppTextStyles::body().applyTo(this);
    }
    [[nodiscard]] const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        // Moves the origin to the bottom left corner and turns the axes, so that x runs upwards
        // and y to the right. The text box therefore swaps its sides: a label 20 wide and 200 high
        // draws into a box 200 wide and 20 high. Without the shift the text would land above the
        // widget.
        painter.translate(0, height());
        painter.rotate(-90);
        painter.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter | Qt::TextSingleLine, m_text);
    }

private:
    QString m_text;
};

} // namespace

// The controller gets this screen as its view while the screen is still being constructed. That
// works because the controller's constructor only stores the reference; it must not call the view
// there. As a child of the screen it is deleted with it.
CarConsumptionScreen::CarConsumptionScreen(const CarData &car, std::function<void()> onClose, QWidget *parent)
    : BackgroundPage(u":/assets/images/cars.png"_s, AppColors::backgroundTranslucent, parent),
      m_controller(new CarConsumptionController(*this, car, std::move(onClose), this))
{
    setObjectName(u"carConsumptionScreen"_s);
    // Lets the page itself hold the keyboard focus, so Escape can reach keyPressEvent() without a
    // field being active.
    setFocusPolicy(Qt::StrongFocus);
    build();
    connect(m_controller, &CarConsumptionController::changed, this, &CarConsumptionScreen::render);
    followUiScale(this, [this] { applyScale(); });
    // Draws the constants' curve at once; the measurements follow with changed() when they have
    // been loaded.
    render();
    fireAndForget(m_controller->loadMeasurements());
}

CarConsumptionScreen::~CarConsumptionScreen() = default;

void CarConsumptionScreen::build()
{
    const LanguageTexts &texts = globalData().languageTexts;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_appBar = new AppBar(texts.consumptionChart, AppColors::background);
    m_appBar->addBackButton(32);
    connect(m_appBar, &AppBar::backRequested, m_controller, &CarConsumptionController::closeConsumptionScreen);
    outer->addWidget(m_appBar);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"consumptionBody"_s);
    // The page takes the width of the visible area, so only its height can call for scrolling.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selectors reach the scroll area, its viewport and the page inside, as each of them could
    // otherwise paint over the background picture.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    outer->addWidget(scroll, 1);
    auto *page = new QWidget;
    scroll->setWidget(page);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(10, 10, 10, 10);

    m_card = new RoundedCard(QColor::fromRgba(m_controller->car()->carColor.argb));
    m_card->setObjectName(u"consumptionCard"_s);
    pageLayout->addWidget(m_card);
    // Takes the spare height, so the card keeps its natural size at the top.
    pageLayout->addStretch(1);
    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(10, 30, 13, 14);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    cardLayout->addLayout(row);
    row->addWidget(new VerticalLabel(texts.kwPer100Km, 20));
    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    row->addLayout(column, 1);

    m_chart = new ConsumptionSpeedChart;
    column->addWidget(m_chart);
    auto *speedLabel = new QLabel(texts.kmPerHour);
    speedLabel->setObjectName(u"horizontalAxisLabel"_s);
    speedLabel->setAlignment(Qt::AlignCenter);
    AppTextStyles::body().applyTo(speedLabel);
    column->addWidget(speedLabel);

    // The order must be that of ConsumptionField, because the loop turns the position in this
    // array into the field.
    const std::array<std::pair<QString, Icon>, kConsumptionFieldCount> fields{{
        {texts.airResistanceConstant, Icon::airResistance},
        {texts.rollingResistanceConstant, Icon::tire},
        {texts.basisConsumptionConstant, Icon::consumptionConstant},
        {texts.manualConsumptionFactor, Icon::consumptionConstant},
        {texts.elevationEnergyFactor, Icon::elevationFactor},
    }};
    for (int i = 0; i < kConsumptionFieldCount; ++i) {
        const auto field = static_cast<ConsumptionField>(i);
        AppTextFieldOptions options;
        options.label = fields[std::size_t(i)].first;
        // The controller has filled these texts in its constructor, so the field finds its number
        // when it is created.
        options.controller = &m_controller->field(field);
        options.keyboardType = KeyboardType::number;
        options.icon = fields[std::size_t(i)].second;
        options.showIcon = true;
        auto *widget = new AppTextField(options);
        widget->setObjectName(u"consumptionField%1"_s.arg(i));
        // Only Enter takes the text over; typing alone changes nothing.
        connect(widget, &AppTextField::submitted, this,
                [this, field](const QString &text) { m_controller->submit(field, text); });
        m_fields[std::size_t(i)] = widget;
        column->addWidget(widget);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_fit = new IconButton(Icon::calculateConstants, 30);
    m_fit->setObjectName(u"fitButton"_s);
    // The fit is a coroutine, so a lambda passes its task on; refreshing and saving are plain
    // methods and are connected directly.
    connect(m_fit, &QAbstractButton::clicked, this,
            [this] { fireAndForget(m_controller->calculateConstantsFromMeasurements()); });
    m_refresh = new IconButton(Icon::refreshChart, 30);
    m_refresh->setObjectName(u"refreshButton"_s);
    connect(m_refresh, &QAbstractButton::clicked, m_controller, &CarConsumptionController::refreshConsumptionChart);
    m_save = new IconButton(Icon::saveConsumption, 30);
    m_save->setObjectName(u"saveButton"_s);
    connect(m_save, &QAbstractButton::clicked, m_controller, &CarConsumptionController::saveCarConsumption);
    for (IconButton *button : {m_fit, m_refresh, m_save})
        buttons->addWidget(button);
    buttons->addStretch(1);
    column->addLayout(buttons);
}

void CarConsumptionScreen::render()
{
    m_card->setColor(QColor::fromRgba(m_controller->car()->carColor.argb));
    // The last list is empty when there is no fit.
    m_chart->setData(m_controller->consumptionChartPoints(), m_controller->measurementPoints(),
                     m_controller->fittedCurvePoints());
}

void CarConsumptionScreen::applyScale()
{
    const int icon = int(std::lround(30 * scaleIcon()));
    for (IconButton *button : {m_fit, m_refresh, m_save})
        button->setGlyphSize(icon);
    const int windowHeight = window() != nullptr ? window()->height() : height();
    // A window 800 high gives the chart 350. At 550 only 100 would be left, so the minimum of 160
    // applies and the page scrolls instead.
    m_chart->setFixedHeight(std::max(kSmallestChartHeight, windowHeight - kRoomBesideChart));
}

// The chart's height depends on the window, so it is worked out again after each resize.
void CarConsumptionScreen::resizeEvent(QResizeEvent *event)
{
    BackgroundPage::resizeEvent(event);
    applyScale();
}

void CarConsumptionScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Goes through the controller like the back arrow, so that the close callback runs too;
        // calling close() here would leave it out.
        m_controller->closeConsumptionScreen();
        return;
    }
    BackgroundPage::keyPressEvent(event);
}

void CarConsumptionScreen::close()
{
    // The back arrow and Escape can both ask for closing, and the flag lets closeScreen() run just
    // once.
    if (m_closed)
        return;
    m_closed = true;
    closeScreen(this);
}

// The strings are taken by value so that they live in the coroutine while the dialog is open. The
// dialog function expects the text before the title, the reverse of this method.
QCoro::Task<> CarConsumptionScreen::showMessage(QString title, QString text)
{
    co_await showMessageDialog(this, std::move(text), std::move(title));
}

// Answers whether the fitted values are to be taken over. Without a fit to save, the dialog has a
// single button and the answer is false however it is closed; otherwise the user's choice is
// passed back to the controller, which applies the constants.
QCoro::Task<bool> CarConsumptionScreen::showFitReport(QString title, QString text, bool offerSave)
{
    const LanguageTexts &texts = globalData().languageTexts;
    if (!offerSave) {
        co_await showMessageWithButton(this, std::move(title), std::move(text), texts.fitCancel);
        co_return false;
    }
    co_return co_await showYesNoDialog(this, std::move(title), std::move(text), texts.fitSaveValues, texts.fitCancel);
}

} // namespace velumo
