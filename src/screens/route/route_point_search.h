#pragma once

#include "model/charging_station.h"
#include "model/route_configuration.h"
#include "model/route_point.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace velumo {

class RoutePointListEditor;

/** The choices a route-point search asks of the user. The screens open the shared choice dialogs;
 *  tests answer at once. */
class RoutePointChoices {
public:
    virtual ~RoutePointChoices() = default;
    /** The found places and route points dialog over `points` (also when empty): the chosen one or
     *  nothing. */
    virtual QCoro::Task<std::optional<RoutePoint>> chooseRoutePoint(QList<RoutePoint> points) = 0;
    /** The charging-station choice over `stations` (also when empty): the chosen one or nothing. */
    virtual QCoro::Task<std::optional<ChargingStation>> chooseChargingStation(QList<ChargingStation> stations) = 0;
};

/** The shared choice dialogs over the window of `context`. */
[[nodiscard]] std::unique_ptr<RoutePointChoices> makeDialogRoutePointChoices(QWidget *context);

/** How the route editors differ in their search. */
struct RoutePointSearchPolicy {
    /** A hit of a charging type without a station is followed by the station search (the personal
     *  route editor; the planning screen leaves that to the type button). */
    bool stationSearchAfterHit = false;
    /** The configuration whose providers and power classes the station search uses. */
    std::function<RouteConfiguration()> configuration = [] { return RouteConfiguration{}; };
};

/** The searches of a route editor's point rows: a name among the saved places and then with Google,
 *  the charging stations around a point, and the row's type button. Each takes the point's
 *  `routePointId` before it waits and finds the point again after: a point removed meanwhile drops
 *  the result, one moved meanwhile gets it at its new place. Nothing is done once the editor is gone
 *  (the screen closed), and no dialog opens then. */
class RoutePointSearch : public QObject {
    Q_OBJECT
public:
    RoutePointSearch(RoutePointListEditor *editor, RoutePointChoices *choices, RoutePointSearchPolicy policy,
                     QObject *parent = nullptr);

    /** Enter in a point's field with `text`: the saved places that match, or when none do the Google
     *  text search (whose transport or answer errors are not caught: they end the search with the
     *  point unchanged); one hit is applied at once, none or several open the choice. */
    QCoro::Task<> searchRoutePoint(QString text, QString routePointId);
    /** The stations within the search distance around the point: one gives the point its station
     *  and EnBW ids at once, none or several open the choice. Changes nothing else of the point. */
    QCoro::Task<> searchChargingStationForRoutePoint(QString routePointId);
    /** The row's type button, then the station search when the point is now a charging stop, then
     *  the rows are built again. */
    QCoro::Task<> onRoutePointIconTap(QString routePointId);

private:
    [[nodiscard]] bool editorAlive() const { return !m_editor.isNull(); }
    /** Where the point is now; -1 when it or the editor is gone. */
    [[nodiscard]] int indexNow(const QString &routePointId) const;
    void copyStationIds(const QString &routePointId, const ChargingStation &station);

    QPointer<RoutePointListEditor> m_editor;
    RoutePointChoices *m_choices;
    RoutePointSearchPolicy m_policy;
};

} // namespace velumo
