/*
 * Shows the car's charge above the charge predicted at the next stop, so that correcting the first
 * updates the second. The constructor lays out the widgets once and leaves the four value labels
 * empty; from then on both buttons go through step(), which writes into the shared CarData, and
 * render() derives all four texts afresh from car and route. The dialog keeps no figure of its
 * own, so closing it neither applies nor undoes anything.
 */
#include "screens/navigation/soc_at_next_stop_dialog.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "navigation_session/soc_at_next_stop.h"
#include "ui/app_colors.h"
#include "ui/app_text_styles.h"
#include "ui/app_theme.h"
#include "ui/icon_button.h"
#include "ui/press_and_hold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr int kStepIconSize = 30;

// The line has no parent yet; the layout it is added to hands it to the dialog's content, which
// then owns it.
QWidget *divider(const QColor &colour)
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    fillBackground(line, colour);
    return line;
}

// Plain text keeps characters such as < in a stop's name from being read as rich text, which
// QLabel's automatic detection could do.
QLabel *label(const TextStyle &style, const QString &name = {})
{
    auto *text = new QLabel;
    text->setTextFormat(Qt::PlainText);
    text->setObjectName(name);
    style.applyTo(text);
    return text;
}

IconButton *stepButton(Icon icon, const QString &name)
{
    auto *button = new IconButton(icon, kStepIconSize);
    button->setObjectName(name);
    button->setColor(AppColors::white);
    button->setHighlightColor(AppColors::amber);
    return button;
}

} // namespace

SocAtNextStopDialog::SocAtNextStopDialog(std::shared_ptr<CarData> car, std::shared_ptr<RouteData> route,
                                         QSize contentSize)
    : AppDialog(globalData().languageTexts.chargingDialog, new QWidget, contentSize), m_car(std::move(car)),
      m_route(std::move(route))
{
    const LanguageTexts &texts = globalData().languageTexts;
    auto *column = new QVBoxLayout(content());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(divider(AppColors::amber));

    QLabel *socTitle = label(AppTextStyles::body());
    socTitle->setText(texts.soc);
    column->addWidget(socTitle);
    column->addWidget(divider(AppColors::white));

    auto *socRow = new QHBoxLayout;
    m_minus = stepButton(Icon::minus, u"socMinus"_s);
    m_plus = stepButton(Icon::plus, u"socPlus"_s);
    m_soc = label(AppTextStyles::title(), u"socValue"_s);
    socRow->addWidget(m_minus);
    socRow->addStretch(1);
    socRow->addWidget(new IconView(Icon::batteryCharging, kStepIconSize, AppColors::green));
    socRow->addWidget(m_soc);
    socRow->addStretch(1);
    socRow->addWidget(m_plus);
    column->addLayout(socRow);

    QLabel *nextTitle = label(AppTextStyles::body());
    nextTitle->setText(texts.socAtNextStop);
    column->addWidget(nextTitle);
    m_nextStop = label(AppTextStyles::bodyBold(), u"nextStopName"_s);
    m_nextStop->setWordWrap(true);
    column->addWidget(m_nextStop);
    column->addWidget(divider(AppColors::white));

    auto *predictionRow = new QHBoxLayout;
    m_predicted = label(AppTextStyles::title(), u"predictedSoc"_s);
    m_distance = label(AppTextStyles::body(), u"nextStopDistance"_s);
    predictionRow->addWidget(m_predicted);
    predictionRow->addStretch(1);
    predictionRow->addWidget(m_distance);
    column->addLayout(predictionRow);
    column->addStretch(1);

    connect(m_minus, &QAbstractButton::clicked, this, [this] { step(-kSocStep); });
    connect(m_plus, &QAbstractButton::clicked, this, [this] { step(kSocStep); });
    connect(PressAndHold::attach(m_minus), &PressAndHold::longPressed, this, [this] { step(-kSocLongStep); });
    connect(PressAndHold::attach(m_plus), &PressAndHold::longPressed, this, [this] { step(kSocLongStep); });
    addCloseButton()->setObjectName(u"socDialogClose"_s);
    // Comes last because render() writes to all four value labels, which are null until the code
    // above has made them.
    render();
}

void SocAtNextStopDialog::step(double delta)
{
    // No limit is applied: step(10) at 95 leaves 105 in the car, and whoever else holds this
    // CarData sees it.
    m_car->actualSOC += delta;
    render();
}

void SocAtNextStopDialog::render()
{
    // Both pointers are dereferenced here, so the dialog must be made with a car and a route.
    const SocAtNextStopTexts texts =
        socAtNextStopTexts(*m_car, *m_route, globalLists().globalParameters.countDigitsSoc);
    m_soc->setText(texts.soc);
    m_nextStop->setText(texts.nextStopName);
    m_predicted->setText(texts.predicted);
    m_distance->setText(texts.distance);
}

QCoro::Task<> showSocAtNextStopDialog(QWidget *context, std::shared_ptr<RouteData> route)
{
    // Without a context there is no window to measure, so 410 by 900 is used.
    const QSize room = context && context->window() ? context->window()->size() : QSize(410, 900);
    // The dialog takes its own share of the car, so a later change of currentCar leaves an open
    // dialog on the car it started with.
    auto *dialog = new SocAtNextStopDialog(globalLists().currentCar, std::move(route), room);
    co_await showAppDialog(context, dialog, false);
}

} // namespace velumo
