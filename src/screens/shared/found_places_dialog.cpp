/*
 * Offers search hits as text cards, for places and for route points alike. Each kind has its own
 * function that picks the texts, while the base dialog and chooseRecord do the rest. Cards and
 * records share one order, which is what lets a row stand for its record.
 */
#include "screens/shared/found_places_dialog.h"

#include "core/global_data.h"

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

QList<ChoiceEntry> placeEntries(const QList<PlaceData> &places)
{
    QList<ChoiceEntry> entries;
    for (const PlaceData &place : places)
        entries.append({place.name, {place.shortAddress}, {}});
    return entries;
}

// The empty last member is a null picture, so the title starts at the card's left edge.
QList<ChoiceEntry> routePointEntries(const QList<RoutePoint> &points)
{
    QList<ChoiceEntry> entries;
    for (const RoutePoint &point : points)
        entries.append({point.routePointName, {point.routePointFormattedAddress}, {}});
    return entries;
}

} // namespace

FoundPlacesDialog::FoundPlacesDialog(const QList<PlaceData> &places, QWidget *parent)
    : ChoiceDialog(globalData().languageTexts.foundPlaces, placeEntries(places), parent)
{
    setObjectName(u"foundPlacesDialog"_s);
}

FoundRoutePointsDialog::FoundRoutePointsDialog(const QList<RoutePoint> &points, QWidget *parent)
    : ChoiceDialog(globalData().languageTexts.foundPlaces, routePointEntries(points), parent)
{
    // Both dialogs carry the same title; the object name tells them apart.
    setObjectName(u"foundRoutePointsDialog"_s);
}

QCoro::Task<std::optional<PlaceData>> showFoundPlacesDialog(QWidget *context, QList<PlaceData> places)
{
    // Built before the move below, since the constructor still reads the list.
    auto *dialog = new FoundPlacesDialog(places);
    return chooseRecord(context, dialog, std::move(places));
}

QCoro::Task<std::optional<RoutePoint>> showFoundRoutePointsDialog(QWidget *context, QList<RoutePoint> points)
{
    auto *dialog = new FoundRoutePointsDialog(points);
    return chooseRecord(context, dialog, std::move(points));
}

} // namespace velumo
