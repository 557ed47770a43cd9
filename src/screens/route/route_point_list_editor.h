#pragma once

#include "model/route_data.h"
#include "ui/icons.h"
#include "ui/text_controller.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace velumo {

/** The point list of a route being edited, shared by the route editors: the route's points with one
 *  text field per point, kept in the same order, and what a row shows (label, field icon and its
 *  colour, the type button). Every change of the order or number of points gives the points the types
 *  their positions allow. Points are found by their `routePointId`, never by a position kept across a
 *  wait. The route object itself is edited in place. */
class RoutePointListEditor : public QObject {
    Q_OBJECT
public:
    /** `fieldsFromNames`: the fields start with the points' names (else empty). */
    RoutePointListEditor(std::shared_ptr<RouteData> route, bool fieldsFromNames, QObject *parent = nullptr);

    [[nodiscard]] const std::shared_ptr<RouteData> &route() const { return m_route; }
    [[nodiscard]] int count() const { return int(m_route->routePoints.size()); }
    [[nodiscard]] const RoutePoint &point(int index) const { return m_route->routePoints[index]; }
    /** The text field of the point at `index`. */
    [[nodiscard]] TextController *field(int index) const { return m_fields[index]; }
    /** The position of the point with this id now, or -1 when it is no longer in the route. */
    [[nodiscard]] int indexOf(const QString &routePointId) const;

    /** The row's label: the type's name ("k. Stop over" for middle points), followed by " - " and the
     *  point's name once the route holds data; the current position and a point of no type show their
     *  name alone. */
    [[nodiscard]] QString pointLabel(int index) const;
    /** The field's icon: a charging station for the charging types, the crosshairs for the current
     *  position, the search glyph otherwise. */
    [[nodiscard]] Icon fieldIcon(int index) const;
    /** White while the point was not found, green accent once it was. */
    [[nodiscard]] QColor fieldIconColor(int index) const;
    /** The first row's type button makes it the current position, the others a charging stop. */
    [[nodiscard]] static bool typeButtonIsCurrentLocation(int index) { return index == 0; }
    /** Only rows between the first and the last can be removed. */
    [[nodiscard]] bool canRemove(int index) const { return index > 0 && index < count() - 1; }

    /** The first point stays the current position or becomes the start, middle points stay charging
     *  stops or become stop-overs, and the last becomes the destination (with a charging station when
     *  it was a charging stop of either kind). */
    void normalizePointTypes();
    /** A drag ended: the point at `oldIndex` moves to `newIndex`, where `newIndex` counts the rows
     *  before the drop with the dragged row still in place (a drop at the end gives the row count).
     *  Out-of-range positions do nothing. */
    void move(int oldIndex, int newIndex);
    /** Removes a middle point and its field; refuses the first and the last. */
    bool remove(int index);
    /** Inserts an empty stop-over before the destination; the destination keeps its field's text. */
    void addPoint();
    /** Puts a copy of `found` in place of the point at `index` (found, its name in the field). */
    void applyFoundRoutePoint(int index, const RoutePoint &found);
    /** The type part of the row's type button: the last point becomes the destination with a charging
     *  station, a middle point a charging stop, and the first the current position (found, named
     *  "Current position", its coordinates untouched). The types are not normalised and the field is
     *  not changed. True when the point is now of a charging type. */
    bool applyTypeButton(int index);
    /** Edits `route` from now on, with one empty field per point (the fields of the route before are
     *  dropped); the types are given their positions' and the rows are built again. */
    void replaceRoute(std::shared_ptr<RouteData> route);
    /** Drops the points already reached, each with its field: every point from the second on whose
     *  `visited` flag is set. The first point always stays; the types are left as they are. */
    void dropVisitedPoints();
    /** Tells the rows to show the points again. */
    void rebuild() { Q_EMIT changed(); }

    [[nodiscard]] static bool isChargingType(RoutePointType type)
    {
        return type == RoutePointType::chargingStation || type == RoutePointType::destinationWithChargingStation;
    }

Q_SIGNALS:
    /** The points or their fields changed: the rows are built again. */
    void changed();

private:
    std::shared_ptr<RouteData> m_route;
    QList<TextController *> m_fields;
};

} // namespace velumo
