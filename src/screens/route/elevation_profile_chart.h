#pragma once

#include "model/route_data.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <memory>

namespace velumo {

/** One line of the elevation chart: the route's line colour and its points (km, whole metres). */
struct ElevationLine {
    QColor color;
    QList<QPointF> points;
    bool operator==(const ElevationLine &) const = default;
};

/** The lines of the elevation chart, one per route with profile data, in list order: x = distance /
 *  1000, y = height rounded to whole metres (halves away from zero), over the common length of the
 *  two profile lists. When `pixelColumns` > 0 and a line has more than two points per column, it is
 *  thinned to the lowest and highest point of each pixel column across the shared x range (in their
 *  order along the route), so peaks and valleys stay while the point count follows the chart's
 *  width. */
[[nodiscard]] QList<ElevationLine> elevationSeries(const QList<std::shared_ptr<RouteData>> &routes,
                                                   int pixelColumns = 0);

/** The value range of the elevation chart over `lines`: distances across, heights up; a single
 *  distance or height is opened to a range of 1. */
[[nodiscard]] QRectF elevationRange(const QList<ElevationLine> &lines);

class ElevationChartView;

/** The height profile of the calculated alternatives under the map: 80 high, on the dark blue
 *  background, one line per route in its map colour over a translucent filled area, no axes, grid,
 *  border or legend, the ranges following the data. New data animate on the same chart in 150 ms.
 *  The drawing comes from the charts module, loaded when the first chart is made; without it the
 *  chart stays empty. */
class ElevationProfileChart : public QWidget {
    Q_OBJECT
public:
    explicit ElevationProfileChart(QList<std::shared_ptr<RouteData>> routes = {}, QWidget *parent = nullptr);

    /** Shows the profiles of `routes`, reusing the series already on the chart. */
    void setRoutes(QList<std::shared_ptr<RouteData>> routes);
    [[nodiscard]] const QList<std::shared_ptr<RouteData>> &routes() const { return m_routes; }
    /** The lines as drawn now (thinned to the width). */
    [[nodiscard]] const QList<ElevationLine> &lines() const { return m_lines; }
    /** The value range drawn now. */
    [[nodiscard]] QRectF range() const { return m_range; }
    /** The module's drawing; null when the module could not be loaded. */
    [[nodiscard]] ElevationChartView *view() const { return m_view; }
    /** Switches the animation of new data on or off. */
    void setAnimated(bool animated);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateSeries();

    QList<std::shared_ptr<RouteData>> m_routes;
    QList<ElevationLine> m_lines;
    QRectF m_range;
    ElevationChartView *m_view = nullptr; ///< owned through its widget, a child of this one
    int m_thinnedForWidth = -1;
};

} // namespace velumo
