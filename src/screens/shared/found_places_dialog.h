#pragma once

#include "model/place_data.h"
#include "model/route_point.h"
#include "screens/shared/choice_dialog.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace velumo {

/** The choice among the places a place search found ("Found places"): one card per hit, in the
 *  search's order, with the place's name over its short address. */
class FoundPlacesDialog : public ChoiceDialog {
    Q_OBJECT
public:
    explicit FoundPlacesDialog(const QList<PlaceData> &places, QWidget *parent = nullptr);
};

/** The choice among the route points a route-point search found, titled "Found places" as well:
 *  the point's name over its formatted address. */
class FoundRoutePointsDialog : public ChoiceDialog {
    Q_OBJECT
public:
    explicit FoundRoutePointsDialog(const QList<RoutePoint> &points, QWidget *parent = nullptr);
};

/** Opens FoundPlacesDialog over the window of `context`: the tapped place (the very record of its
 *  card, so that two hits of one name stay apart), or nothing when the dialog was closed, dismissed
 *  with Escape or by a click beside it. */
QCoro::Task<std::optional<PlaceData>> showFoundPlacesDialog(QWidget *context, QList<PlaceData> places);

/** Opens FoundRoutePointsDialog: the tapped point, or nothing. */
QCoro::Task<std::optional<RoutePoint>> showFoundRoutePointsDialog(QWidget *context, QList<RoutePoint> points);

} // namespace velumo
