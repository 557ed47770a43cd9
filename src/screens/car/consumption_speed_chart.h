#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QLabel;

namespace velumo {

/** The points of `points` that a chart can tell apart: the plane of `values` drawn on `pixels` is cut
 *  into square cells of `cellPx` pixels, and only the first point of each cell is kept (in their
 *  order). Points outside `values` are kept as they are, and so is everything when the sizes are
 *  empty. */
[[nodiscard]] QList<QPointF> thinToPixelGrid(const QList<QPointF> &points, const QRectF &values, const QSizeF &pixels,
                                             double cellPx);

/** The tooltip of a point of the consumption curve: the consumption with one decimal, " kW", a line
 *  break, the speed with no decimals and " km/h" ("17.0 kW\n100 km/h"). */
[[nodiscard]] QString consumptionTooltipText(const QPointF &point);

class ConsumptionChartView;

/** The consumption chart: consumption in kWh per 100 km over speed in km/h. It keeps no state of
 *  its own beyond what it is given: the constants' curve as a curved blue line with a dot at each
 *  point and the area under it filled, the measurements as points, and the curve fitted to them as
 *  a dashed line. The x axis runs over the curve's speeds, the y axis follows the data; dashed grid
 *  lines, axis values without decimals, no border. Hovering the curve shows the point's tooltip.
 *  Changes of the data animate over 300 ms. The measurements are thinned to what the plot area can
 *  tell apart, so that many thousands draw as fast as a few hundred. The drawing comes from the
 *  charts module, loaded when the first chart is made; without it the chart stays empty. */
class ConsumptionSpeedChart : public QWidget {
    Q_OBJECT
public:
    explicit ConsumptionSpeedChart(QWidget *parent = nullptr);
    ~ConsumptionSpeedChart() override;

    void setData(QList<QPointF> curve, QList<QPointF> measurements, QList<QPointF> fitted);
    /** The measurement points drawn now (after thinning). */
    [[nodiscard]] qsizetype drawnMeasurementCount() const;
    /** The tooltip shown now; null when none is. */
    [[nodiscard]] QLabel *tooltip() const { return m_tooltip; }
    /** Shows the tooltip of a curve point, as hovering it does. */
    void showTooltip(const QPointF &point);
    void hideTooltip();
    /** The constants' curve as given. */
    [[nodiscard]] const QList<QPointF> &curve() const { return m_curve; }
    /** The value range drawn now: speeds across, consumptions up (widened to round numbers). */
    [[nodiscard]] QRectF range() const { return m_range; }
    /** The module's drawing; null when the module could not be loaded. */
    [[nodiscard]] ConsumptionChartView *view() const { return m_view; }
    /** Switches the animation of new data on or off. */
    void setAnimated(bool animated);

private:
    void updateRanges();
    void thinMeasurements();

    ConsumptionChartView *m_view = nullptr; ///< owned through its widget, a child of this one
    QLabel *m_tooltip;
    QList<QPointF> m_curve;
    QList<QPointF> m_fitted;
    QList<QPointF> m_allMeasurements;
    QRectF m_range;
};

} // namespace velumo
