#pragma once

// What the application and the charts module (libvelumo_charts_module.so) share: plain data in,
// a QWidget out. Header-only and without Q_OBJECT, so that neither side needs the other's code.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>

class QWidget;

namespace velumo {

/** One filled line of the elevation chart. */
struct ElevationChartLine {
    QColor color;
    QList<QPointF> points;
};

/** How the elevation chart looks; chosen by the application. */
struct ElevationChartStyle {
    QColor background;
    QColor areaFill;
    int animationMs = 150;
};

/** The drawing of the elevation chart: one line over a filled area per entry, no axes, grid, border or
 *  legend. It lives as long as `widget()`, which its host owns. */
class ElevationChartView {
public:
    virtual ~ElevationChartView() = default;
    [[nodiscard]] virtual QWidget *widget() = 0;
    /** Shows `lines` over the value range `range`, reusing the series already drawn (they animate to
     *  the new lines). */
    virtual void setLines(const QList<ElevationChartLine> &lines, const QRectF &range) = 0;
    virtual void setAnimated(bool animated) = 0;
};

/** How the consumption chart looks; chosen by the application. */
struct ConsumptionChartStyle {
    QColor curve;       ///< the constants' curve and its dots
    QColor area;        ///< the area under that curve
    QColor measurement; ///< the measurement dots
    QColor fitted;      ///< the fitted curve, dashed
    QColor labels;      ///< the axes' values
    QColor grid;        ///< the dashed grid lines
    double measurementDotPx = 6.0;
    int animationMs = 300;
};

/** The drawing of the consumption chart: the constants' curve with dots and the area under it, the
 *  measurements as dots and the fitted curve dashed, over two value axes. It lives as long as
 *  `widget()`, which its host owns. */
class ConsumptionChartView {
public:
    virtual ~ConsumptionChartView() = default;
    [[nodiscard]] virtual QWidget *widget() = 0;
    virtual void setCurves(const QList<QPointF> &curve, const QList<QPointF> &fitted) = 0;
    /** Sets the axes to `wanted`, the consumption axis widened to round numbers; gives the range shown. */
    virtual QRectF setRange(const QRectF &wanted) = 0;
    virtual void setMeasurements(const QList<QPointF> &points) = 0;
    [[nodiscard]] virtual qsizetype measurementCount() const = 0;
    /** The size of the plot area in pixels. */
    [[nodiscard]] virtual QSizeF plotAreaSize() const = 0;
    /** Where the value `point` is drawn, in the widget's coordinates. */
    [[nodiscard]] virtual QPointF positionOf(const QPointF &point) const = 0;
    virtual void setAnimated(bool animated) = 0;
    /** Called when the plot area changes its size. */
    virtual void onPlotAreaChanged(std::function<void()> handler) = 0;
    /** Called when the pointer enters (`true`) or leaves the curve, with the value under it. */
    virtual void onCurveHovered(std::function<void(const QPointF &point, bool entered)> handler) = 0;
};

using CreateElevationChartView = ElevationChartView *(*)(const ElevationChartStyle &style);
using CreateConsumptionChartView = ConsumptionChartView *(*)(const ConsumptionChartStyle &style);

/** The charts module and its two factories. */
inline constexpr char kChartsModule[] = "charts";
inline constexpr char kCreateElevationChartView[] = "velumoCreateElevationChartView";
inline constexpr char kCreateConsumptionChartView[] = "velumoCreateConsumptionChartView";

} // namespace velumo
