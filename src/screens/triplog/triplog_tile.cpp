/*
 * Builds the whole card of one trip log in its constructor and afterwards changes only icon sizes
 * and the cut of the name. The figures come ready-made from triplogFigures, and small helpers turn
 * them into labels, headings and centred icon rows in one scrolling column. Labels and icons are
 * also recorded in member lists as they are made, which texts, headings and applyScale walk later.
 * Resizing cuts the name anew from the trip log, and a left click reports the trip log's id
 * through editRequested.
 */
#include "screens/triplog/triplog_tile.h"

#include "core/global_data.h"
#include "screens/triplog/triplog_figures.h"
#include "ui/app_text_styles.h"
#include "ui/icon_button.h"
#include "ui/list_tab_parts.h"
#include "ui/ui_scale.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr int kIconSize = 22;

} // namespace

// The trip log must not be null: the base class reads its colour before the pointer is moved into
// m_triplog. Labels are filled once here, so a later change to the shared trip log does not reach
// them, except for the name, which elideName reads again.
TriplogTile::TriplogTile(std::shared_ptr<Triplog> triplog, QWidget *parent)
    : RoundedCard(QColor::fromRgba(triplog->triplogColor.argb), parent), m_triplog(std::move(triplog))
{
    setObjectName(u"triplogTile"_s);
    const LanguageTexts &texts = globalData().languageTexts;
    const Triplog &entry = *m_triplog;
    const TriplogFigures figures = triplogFigures(entry);

    // A trip with many stations is longer than the card: its column scrolls.
    QVBoxLayout *column = addScrollingColumn(this);
    column->setSpacing(4);

    m_name = addText(column, entry.name);
    AppTextStyles::title().applyTo(m_name);
    // The name stays on one line, since elideName shortens it to the width instead of wrapping it.
    m_name->setWordWrap(false);
    m_name->setObjectName(u"triplogName"_s);

    addHeading(column, texts.tripType);
    addText(column, triplogTypeText(entry.tripLogType));
    addHeading(column, texts.tripReason);
    addText(column, entry.reasonForTrip);

    // Adds one row, centred by a stretch at both ends. Each part may lack its icon (nullopt) or
    // its label (a null QString): the charging row passes QString() and shows the icon alone. The
    // test is isNull, so an empty but non-null text still gets a label.
    const auto iconRow = [&](std::initializer_list<std::pair<std::optional<Icon>, QString>> parts) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addStretch();
        for (const auto &[icon, text] : parts) {
            if (icon) {
                auto *view = new IconView(*icon, kIconSize);
                // Icons and labels let the mouse through, so a click on them reaches the card
                // beneath.
                view->setAttribute(Qt::WA_TransparentForMouseEvents);
                m_icons.append(view);
                row->addWidget(view);
            }
            if (!text.isNull()) {
                // A null column makes addText style and record the label without placing it; the
                // row places it instead.
                QLabel *label = addText(nullptr, text);
                label->setWordWrap(false);
                row->addWidget(label);
            }
        }
        row->addStretch();
        column->addLayout(row);
    };

    addHeading(column, texts.tripCarData);
    iconRow({{std::nullopt, entry.carDescription}, {Icon::cardTextOutline, entry.carPlateNumber}});
    iconRow({{Icon::carCruiseControl, figures.carMileage}});

    addHeading(column, texts.tripConsumption);
    iconRow({{Icon::evStation, QString()}});
    addText(column, figures.consumption, Qt::AlignHCenter);

    addHeading(column, texts.tripData);
    iconRow({{Icon::carCruiseControl, figures.distance}});
    addText(column, figures.mileages, Qt::AlignHCenter);
    column->addWidget(whiteDivider());
    iconRow({{Icon::calendar, figures.duration}});
    addText(column, figures.startDate, Qt::AlignHCenter);
    addText(column, u"  |  "_s, Qt::AlignHCenter);
    addText(column, figures.endDate, Qt::AlignHCenter);
    column->addWidget(whiteDivider());

    for (const TriplogStationFigures &station : figures.stations) {
        iconRow({{Icon::mapMarkerCheckOutline, QString()}});
        addText(column, station.name, Qt::AlignHCenter);
        addText(column, station.distance, Qt::AlignHCenter);
        // Stations without a charge or without times get no line for it, rather than an empty one.
        if (!station.charged.isEmpty())
            addText(column, station.charged, Qt::AlignHCenter);
        if (!station.times.isEmpty())
            addText(column, station.times, Qt::AlignHCenter);
        column->addSpacing(6);
    }
    column->addStretch();
    followUiScale(this, [this] { applyScale(); });
}

// Every label of the card is made here, so each gets the plain-text format and lands in m_texts.
// The list follows the order of the calls, so calls must be made from top to bottom for texts() to
// keep that order.
QLabel *TriplogTile::addText(QVBoxLayout *column, const QString &text, Qt::Alignment alignment)
{
    auto *label = new QLabel(text);
    // Names, reasons and station names are the user's own words: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    AppTextStyles::body().applyTo(label);
    m_texts.append(label);
    if (column != nullptr)
        column->addWidget(label);
    return label;
}

void TriplogTile::addHeading(QVBoxLayout *column, const QString &heading)
{
    column->addSpacing(6);
    QLabel *title = addText(column, heading);
    AppTextStyles::bodyBold().applyTo(title);
    title->setObjectName(u"triplogHeading"_s);
    m_headings.append(title);
    column->addWidget(whiteDivider());
}

QStringList TriplogTile::texts() const
{
    QStringList result;
    // The name label may hold a shortened text, so the full name is taken from the trip log.
    for (const QLabel *label : m_texts)
        result.append(label == m_name ? m_triplog->name : label->text());
    return result;
}

QStringList TriplogTile::headings() const
{
    QStringList result;
    for (const QLabel *heading : m_headings)
        result.append(heading->text());
    return result;
}

void TriplogTile::applyScale()
{
    // Computed from the base size each time, so repeated changes of scale do not add up rounding
    // errors: a factor of 1.25 gives 27.5, rounded to 28.
    const int icon = int(std::lround(kIconSize * scaleIcon()));
    for (IconView *view : std::as_const(m_icons))
        view->setIconSize(icon);
}

void TriplogTile::elideName()
{
    // Leaves 40 pixels of the card's width free and never goes below 10: a width of 300 gives 260,
    // a width of 30 gives 10. Cutting the stored name, not the label's text, brings letters back
    // when the card grows.
    const int width = std::max(10, contentsRect().width() - 40);
    m_name->setText(m_name->fontMetrics().elidedText(m_triplog->name, Qt::ElideRight, width));
}

void TriplogTile::resizeEvent(QResizeEvent *event)
{
    RoundedCard::resizeEvent(event);
    elideName();
}

void TriplogTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        Q_EMIT editRequested(m_triplog->id);
        event->accept();
        return;
    }
    RoundedCard::mouseReleaseEvent(event);
}

} // namespace velumo
