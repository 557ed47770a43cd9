/*
 * Builds the widgets of the route summary from the texts of its controller and passes ticks back
 * to it. A click on a box reaches the controller through the event loop; the controller's signal
 * then runs rebuild(), which puts a new content widget in place of the old one. A change of scale
 * takes the shorter path through applyScale(), which resizes the icons already there. Both paths
 * depend on m_icons holding just the icons of the present content.
 */
#include "screens/route/route_overview_panel.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "screens/route/route_overview.h"
#include "ui/app_colors.h"
#include "ui/app_text_styles.h"
#include "ui/icon_button.h"
#include "ui/picture_image.h"
#include "ui/separator_line.h"
#include "ui/ui_scale.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

constexpr int kIconSize = 20;

// The label has no parent yet; the layout it is added to has to give it one.
QLabel *textLabel(const QString &text, const TextStyle &style)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText); // names and addresses may come from other users
    label->setWordWrap(true);
    style.applyTo(label);
    return label;
}

} // namespace

RouteOverviewPanel::RouteOverviewPanel(QList<std::shared_ptr<RouteData>> routes, QWidget *parent)
    : QWidget(parent), m_controller(new RouteOverviewController(std::move(routes), this)),
      m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(8, 8, 8, 8);
    connect(m_controller, &RouteOverviewController::stateChanged, this, &RouteOverviewPanel::rebuild);
    rebuild();
    followUiScale(this, [this] { applyScale(); });
}

void RouteOverviewPanel::applyScale()
{
    // Rounded to whole pixels: a scale of 1.33 makes 26.6 and so 27. rebuild() uses the same
    // formula, so icons made after a tick keep the size.
    const int size = int(std::lround(kIconSize * scaleIcon()));
    for (IconView *icon : std::as_const(m_icons))
        icon->setIconSize(size);
}

void RouteOverviewPanel::rebuild()
{
    // The old content lives on until the event loop deletes it, together with its child widgets.
    if (m_content)
        m_content->deleteLater();
    // Both lists point into the old content and would dangle after its deletion. For the same
    // reason a pointer taken from checkBoxes() must not be kept across a tick.
    m_checkBoxes.clear();
    m_icons.clear();
    m_content = new QWidget(this);
    m_column->addWidget(m_content);
    // As the layout of m_content, this column makes the widgets and rows added below children of
    // m_content, so deleting that one widget frees them.
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    const LanguageTexts &texts = globalData().languageTexts;
    const QList<bool> &selected = m_controller->selected();
    const int iconSize = int(std::lround(kIconSize * scaleIcon()));
    const auto iconText = [&](QHBoxLayout *row, Icon icon, const QString &text) {
        auto *view = new IconView(icon, iconSize, AppColors::white);
        m_icons.append(view);
        row->addWidget(view);
        row->addWidget(textLabel(text, AppTextStyles::body()));
        row->addSpacing(12);
    };

    // Asked for anew on each rebuild, which moves the arrival times on to the present.
    const QList<RouteAlternativeOverview> alternatives = m_controller->alternatives();
    for (qsizetype i = 0; i < alternatives.size(); ++i) {
        const RouteAlternativeOverview &alternative = alternatives[i];
        column->addWidget(separatorLine(alternative.routeColor, 3));
        auto *box = new QCheckBox(alternative.title);
        AppTextStyles::bodyBold().applyTo(box);
        // A light box with an amber tick: the platform's box does not show on the dark dialog.
        box->setStyleSheet(
            u"QCheckBox::indicator { width: 18px; height: 18px; border: 2px solid white; border-radius: 3px; }"
            "QCheckBox::indicator:checked { background: #FFC107; }"_s);
        // Setting the state in code does not emit clicked, so a rebuild cannot set off another
        // tick.
        box->setChecked(i < selected.size() && selected[i]);
        // Captured by value, since the lambda runs long after the loop has ended.
        const int index = int(i);
        // Queued: the tick rebuilds the panel, which deletes the box that emitted the signal.
        connect(box, &QCheckBox::clicked, m_controller, [this, index] { m_controller->tick(index); },
                Qt::QueuedConnection);
        m_checkBoxes.append(box);
        column->addWidget(box);
        column->addWidget(separatorLine(alternative.routeColor, 3));
        column->addWidget(textLabel(alternative.routeName, AppTextStyles::bodyBold()));

        column->addWidget(textLabel(texts.total, AppTextStyles::subtitle()));
        column->addWidget(separatorLine(AppColors::amber, 1));
        auto *first = new QHBoxLayout();
        iconText(first, Icon::arrival, alternative.arrivalText);
        iconText(first, Icon::drivingTime, alternative.drivingTimeText);
        first->addStretch(1);
        column->addLayout(first);
        auto *second = new QHBoxLayout();
        iconText(second, Icon::mapMarkerDistance, alternative.distanceText);
        iconText(second, Icon::battery, alternative.energyText);
        second->addStretch(1);
        column->addLayout(second);
        auto *third = new QHBoxLayout();
        auto *picture = new QLabel();
        picture->setFixedSize(50, 50);
        // Stretches the picture to the fixed 50 by 50 square, whatever its proportions. Without a
        // current car the square stays empty and the share text keeps its position.
        picture->setScaledContents(true);
        if (const std::shared_ptr<CarData> &car = globalLists().currentCar)
            picture->setPixmap(QPixmap::fromImage(pictureImage(car->carImage)));
        third->addWidget(picture);
        third->addWidget(textLabel(alternative.shareText, AppTextStyles::body()));
        third->addStretch(1);
        column->addLayout(third);

        column->addWidget(textLabel(texts.routingPoints, AppTextStyles::subtitle()));
        column->addWidget(separatorLine(AppColors::amber, 1));
        // The note does not end the section: placeholders or stop rows still follow it.
        if (alternative.noRouteCalculated)
            column->addWidget(textLabel(texts.noRouteCalculated, AppTextStyles::body()));
        if (alternative.placeholders) {
            for (int k = 0; k < alternative.pointCount; ++k)
                column->addWidget(new QWidget()); // an empty place for each point of a route without data
            continue;
        }
        for (const RouteStopRow &stop : alternative.stops) {
            auto *row = new QHBoxLayout();
            // An icon reference that iconFromRef() cannot resolve falls back to the general route
            // point icon.
            auto *icon = new IconView(iconFromRef(stop.icon).value_or(Icon::routePoint), iconSize, AppColors::white);
            m_icons.append(icon);
            // Aligned to the top, so the icon stays beside the name when the text next to it takes
            // several lines.
            row->addWidget(icon, 0, Qt::AlignTop);
            auto *lines = new QVBoxLayout();
            lines->setSpacing(0);
            lines->addWidget(textLabel(stop.nameLine, AppTextStyles::body()));
            lines->addWidget(textLabel(stop.figuresLine, AppTextStyles::bodyBold()));
            if (!stop.addressLine.isEmpty())
                lines->addWidget(textLabel(stop.addressLine, AppTextStyles::body()));
            // The stretch factor gives the texts the width the icon leaves over, which puts off
            // wrapping.
            row->addLayout(lines, 1);
            column->addLayout(row);
        }
    }
    // Takes up the spare height below the last alternative, so the rows stay together at the top.
    column->addStretch(1);
}

} // namespace velumo
