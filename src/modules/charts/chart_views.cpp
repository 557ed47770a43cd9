// The QtCharts side of the elevation and consumption charts. Everything here is hidden but the two
// factories; what to draw and in which colours comes from the application.
#include "modules/charts/chart_views.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QSplineSeries>
#include <QValueAxis>

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

/** Gives `view` the chart `chart` in place of the empty one the view made for itself: `setChart`
 *  gives up the chart before it without deleting it. */
void replaceChart(QChartView &view, QChart *chart)
{
    QChart *const made = view.chart();
    view.setChart(chart);
    delete made;
}

class ElevationChart final : public QChartView, public ElevationChartView {
public:
    explicit ElevationChart(const ElevationChartStyle &style)
        : m_style(style), m_axisX(new QValueAxis()), m_axisY(new QValueAxis())
    {
        auto *chart = new QChart();
        chart->legend()->hide();
        chart->setBackgroundBrush(style.background);
        chart->setBackgroundRoundness(0);
        chart->setMargins(QMargins());
        chart->layout()->setContentsMargins(0, 0, 0, 0);
        chart->setAnimationOptions(QChart::SeriesAnimations);
        chart->setAnimationDuration(style.animationMs);
        chart->setAnimationEasingCurve(QEasingCurve(QEasingCurve::Linear));
        for (QValueAxis *axis : {m_axisX, m_axisY}) {
            axis->setVisible(false);
            axis->setGridLineVisible(false);
            axis->setLabelsVisible(false);
        }
        chart->addAxis(m_axisX, Qt::AlignBottom);
        chart->addAxis(m_axisY, Qt::AlignLeft);
        replaceChart(*this, chart);
        setBackgroundBrush(style.background);
        setFrameShape(QFrame::NoFrame);
        setRenderHint(QPainter::Antialiasing);
    }

    QWidget *widget() override { return this; }

    void setLines(const QList<ElevationChartLine> &lines, const QRectF &range) override
    {
        QChart *chart = this->chart();
        while (m_areas.size() > lines.size()) {
            QAreaSeries *area = m_areas.takeLast();
            chart->removeSeries(area);
            delete area; // with its line, its child
        }
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i == m_areas.size()) {
                // An area does not own its lines: its upper line is made its child, so that it goes
                // with the area, and with the chart that owns the area.
                auto *area = new QAreaSeries();
                area->setUpperSeries(new QLineSeries(area));
                chart->addSeries(area);
                area->attachAxis(m_axisX);
                area->attachAxis(m_axisY);
                m_areas.append(area);
            }
            QAreaSeries *area = m_areas[i];
            area->upperSeries()->replace(lines[i].points);
            area->setPen(QPen(lines[i].color, 2));
            area->setBrush(m_style.areaFill);
            area->setPointsVisible(false);
        }
        m_axisX->setRange(range.left(), range.right());
        m_axisY->setRange(range.top(), range.bottom());
    }

    void setAnimated(bool animated) override
    {
        chart()->setAnimationOptions(animated ? QChart::SeriesAnimations : QChart::NoAnimation);
    }

private:
    ElevationChartStyle m_style;
    QList<QAreaSeries *> m_areas;
    QValueAxis *m_axisX;
    QValueAxis *m_axisY;
};

class ConsumptionChart final : public QChartView, public ConsumptionChartView {
public:
    explicit ConsumptionChart(const ConsumptionChartStyle &style)
        : m_curve(new QSplineSeries), m_areaUpper(new QLineSeries), m_area(new QAreaSeries(m_areaUpper)),
          m_measurements(new QScatterSeries), m_fitted(new QLineSeries), m_xAxis(new QValueAxis),
          m_yAxis(new QValueAxis)
    {
        // An area does not own its lines: the upper one goes with the area (and the chart that owns it).
        m_areaUpper->setParent(m_area);
        setRenderHint(QPainter::Antialiasing);
        setFrameShape(QFrame::NoFrame);
        setStyleSheet(u"background: transparent;"_s);

        auto *chart = new QChart;
        chart->setBackgroundVisible(false);
        chart->setPlotAreaBackgroundVisible(false);
        chart->legend()->hide();
        chart->setMargins(QMargins(0, 8, 14, 0)); // room for the last dot at 300 km/h
        chart->setAnimationOptions(QChart::SeriesAnimations);
        chart->setAnimationDuration(style.animationMs);

        m_area->setObjectName(u"consumptionArea"_s);
        m_area->setBrush(style.area);
        m_area->setPen(Qt::NoPen);
        QPen line(style.curve, 4);
        line.setCapStyle(Qt::RoundCap);
        m_curve->setPen(line);
        m_curve->setPointsVisible(true);
        // Drawn with the line's pen around it, so the dots stay small beside the measurements.
        m_curve->setMarkerSize(4);
        m_measurements->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        m_measurements->setMarkerSize(style.measurementDotPx);
        m_measurements->setColor(style.measurement);
        m_measurements->setBorderColor(Qt::transparent);
        m_fitted->setPen(QPen(style.fitted, 2, Qt::DashLine));

        // From the bottom up: the area, the measurements, the fitted curve, the constants' curve.
        for (QAbstractSeries *series :
             std::initializer_list<QAbstractSeries *>{m_area, m_measurements, m_fitted, m_curve})
            chart->addSeries(series);
        for (QValueAxis *axis : {m_xAxis, m_yAxis}) {
            axis->setLabelFormat(u"%.0f"_s);
            axis->setLabelsColor(style.labels);
            axis->setLineVisible(false);
            QPen grid(style.grid, 1, Qt::CustomDashLine);
            grid.setDashPattern({5, 5});
            grid.setCosmetic(true);
            axis->setGridLinePen(grid);
            axis->setMinorGridLineVisible(false);
        }
        chart->addAxis(m_xAxis, Qt::AlignBottom);
        chart->addAxis(m_yAxis, Qt::AlignLeft);
        for (QAbstractSeries *series : chart->series()) {
            series->attachAxis(m_xAxis);
            series->attachAxis(m_yAxis);
        }
        replaceChart(*this, chart);

        m_connections[0] = QObject::connect(m_curve, &QXYSeries::hovered, this, [this](const QPointF &at, bool state) {
            if (m_hovered)
                m_hovered(at, state);
        });
        m_connections[1] = QObject::connect(chart, &QChart::plotAreaChanged, this, [this] {
            if (m_plotAreaChanged)
                m_plotAreaChanged();
        });
    }

    ~ConsumptionChart() override
    {
        // The chart and its series go after this object's handlers, and so does the host behind them:
        // nothing they signal while they go may reach a handler.
        for (const QMetaObject::Connection &connection : m_connections)
            QObject::disconnect(connection);
    }

    QWidget *widget() override { return this; }

    void setCurves(const QList<QPointF> &curve, const QList<QPointF> &fitted) override
    {
        m_curve->replace(curve);
        m_areaUpper->replace(curve);
        m_fitted->replace(fitted);
    }

    QRectF setRange(const QRectF &wanted) override
    {
        m_xAxis->setRange(wanted.left(), wanted.right());
        m_yAxis->setRange(wanted.top(), wanted.bottom());
        m_yAxis->applyNiceNumbers();
        return {QPointF(m_xAxis->min(), m_yAxis->min()), QPointF(m_xAxis->max(), m_yAxis->max())};
    }

    void setMeasurements(const QList<QPointF> &points) override { m_measurements->replace(points); }
    qsizetype measurementCount() const override { return m_measurements->count(); }
    QSizeF plotAreaSize() const override { return chart()->plotArea().size(); }

    QPointF positionOf(const QPointF &point) const override
    {
        return mapFromScene(chart()->mapToPosition(point, m_curve));
    }

    void setAnimated(bool animated) override
    {
        chart()->setAnimationOptions(animated ? QChart::SeriesAnimations : QChart::NoAnimation);
    }

    void onPlotAreaChanged(std::function<void()> handler) override { m_plotAreaChanged = std::move(handler); }
    void onCurveHovered(std::function<void(const QPointF &, bool)> handler) override
    {
        m_hovered = std::move(handler);
    }

private:
    QSplineSeries *m_curve;
    QLineSeries *m_areaUpper;
    QAreaSeries *m_area;
    QScatterSeries *m_measurements;
    QLineSeries *m_fitted;
    QValueAxis *m_xAxis;
    QValueAxis *m_yAxis;
    std::function<void()> m_plotAreaChanged;
    std::function<void(const QPointF &, bool)> m_hovered;
    QMetaObject::Connection m_connections[2];
};

} // namespace

} // namespace velumo

extern "C" Q_DECL_EXPORT velumo::ElevationChartView *
velumoCreateElevationChartView(const velumo::ElevationChartStyle &style)
{
    return new velumo::ElevationChart(style);
}

extern "C" Q_DECL_EXPORT velumo::ConsumptionChartView *
velumoCreateConsumptionChartView(const velumo::ConsumptionChartStyle &style)
{
    return new velumo::ConsumptionChart(style);
}
