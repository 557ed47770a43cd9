#pragma once

#include "model/car_data.h"
#include "model/icon_ref.h"
#include "model/route_data.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace velumo {

struct LanguageTexts;

/** The stop row of one route point in the route overview. */
struct RouteStopRow {
    IconRef icon;
    QString nameLine;    ///< the point's name and ":"
    QString figuresLine; ///< arrival "HH:mm", two blanks, "o'clock - <km> km - <kWh> kWh - <share> %"
    QString addressLine; ///< the formatted address; empty: no third line
    bool operator==(const RouteStopRow &) const = default;
};

/** What the route overview shows of one alternative, as plain texts. */
struct RouteAlternativeOverview {
    QString title; ///< "Route 1", "Route 2", ...
    QColor routeColor;
    QString routeName;
    QString arrivalText;     ///< now + the route's minutes as "HH:mm", two blanks, "o'clock"
    QString drivingTimeText; ///< getTimeString of the route's minutes and " h"
    QString distanceText;    ///< the whole distance rounded, " km"
    QString energyText;      ///< the energy of the points after the start, two decimals, " kWh"
    QString shareText;       ///< that energy as a share of the battery, one decimal, " %"
    bool noRouteCalculated = false; ///< the route has no line, or a line without positions
    bool placeholders = false;      ///< the route holds no data: one empty placeholder per point
    int pointCount = 0;
    QList<RouteStopRow> stops; ///< one per point unless `placeholders`
    bool operator==(const RouteAlternativeOverview &) const = default;
};

/** A share of the battery as shown: `energyKwh` / `batteryKwh` × 100 with one decimal and " %", or
 *  "– %" when the battery size is 0 (or not a number), where the division has no meaning. */
[[nodiscard]] QString batteryShareText(double energyKwh, double batteryKwh);

/** The overview of alternative `index` of a calculation at the local time `now` for `car`. */
[[nodiscard]] RouteAlternativeOverview routeAlternativeOverview(const RouteData &route, int index, const CarData &car,
                                                                const QDateTime &now, const LanguageTexts &texts);

/** The state and the tick of the route overview panel, without widgets. It keeps the list of
 *  alternatives it was given: replacing the calculated routes (as a tick does) does not change what
 *  it lists. */
class RouteOverviewController : public QObject {
    Q_OBJECT
public:
    explicit RouteOverviewController(QList<std::shared_ptr<RouteData>> routes, QObject *parent = nullptr);

    [[nodiscard]] const QList<std::shared_ptr<RouteData>> &routes() const { return m_routes; }
    /** One entry per alternative; all false until the first tick, at most one true after it. */
    [[nodiscard]] const QList<bool> &selected() const { return m_selected; }
    /** The local time the figures count from; the clock of the system unless a test sets one. */
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    /** The texts of every alternative from the clock's time now, in the current language. Each
     *  alternative gets its map markers first, so the markers follow the shown points. */
    [[nodiscard]] QList<RouteAlternativeOverview> alternatives() const;
    /** The check box of alternative `index` changed, whatever it reports: only that alternative is
     *  ticked (a ticked box stays ticked), the calculated routes become a copy of it alone, it becomes
     *  the current route, and its route token is logged at debug level. An index outside the list
     *  does nothing. */
    void tick(int index);

Q_SIGNALS:
    void stateChanged();

private:
    QList<std::shared_ptr<RouteData>> m_routes;
    QList<bool> m_selected;
    std::function<QDateTime()> m_clock;
};

} // namespace velumo
