#include "screens/car/consumption_speed_chart.h"

#include "model/number_text.h"
#include "ui/app_colors.h"
#include "ui/app_text_styles.h"

#include <QLabel>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QSplineSeries>
#include <QtCharts/QValueAxis>

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr int kAnimationMs = 300;
/** Measurement dots: their size, and the cell in which only one of them is drawn. */
constexpr double kMeasurementDotPx = 6.0;
constexpr double kMeasurementCellPx = 3.0;
const QColor kCurveColour = QColor::fromRgba(0xFF2196F3);
const QColor kAreaColour = QColor::fromRgba(0xB43F4A72);
const QColor kMeasurementColour = QColor::fromRgba(0xB4FFC107);
const QColor kFittedColour = QColor::fromRgba(0xFF69F0AE);

void styleAxis(QValueAxis *axis)
{
    axis->setLabelFormat(u"%.0f"_s);
    axis->setLabelsColor(AppColors::white);
    axis->setLineVisible(false);
    QPen grid(AppColors::grey, 1, Qt::CustomDashLine);
    grid.setDashPattern({5, 5});
    grid.setCosmetic(true);
    axis->setGridLinePen(grid);
    axis->setMinorGridLineVisible(false);
}

} // namespace

QList<QPointF> thinToPixelGrid(const QList<QPointF> &points, const QRectF &values, const QSizeF &pixels, double cellPx)
{
    if (values.width() <= 0 || values.height() <= 0 || pixels.width() < 1 || pixels.height() < 1 || !(cellPx > 0))
        return points;
    const double xScale = pixels.width() / values.width() / cellPx;
    const double yScale = pixels.height() / values.height() / cellPx;
    const auto columns = qint64(std::ceil(pixels.width() / cellPx)) + 1;
    QSet<qint64> taken;
    QList<QPointF> kept;
    for (const QPointF &point : points) {
        if (!values.contains(point)) {
            kept.append(point);
            continue;
        }
        const auto column = qint64((point.x() - values.left()) * xScale);
        const auto row = qint64((point.y() - values.top()) * yScale);
        if (!taken.contains(row * columns + column)) {
            taken.insert(row * columns + column);
            kept.append(point);
        }
    }
    return kept;
}

QString consumptionTooltipText(const QPointF &point)
{
    return fixedText(point.y(), 1) + u" kW\n"_s + fixedText(point.x(), 0) + u" km/h"_s;
}

ConsumptionSpeedChart::ConsumptionSpeedChart(QWidget *parent)
    : QChartView(parent), m_curve(new QSplineSeries), m_areaUpper(new QLineSeries),
      m_area(new QAreaSeries(m_areaUpper)), m_measurements(new QScatterSeries), m_fitted(new QLineSeries),
      m_xAxis(new QValueAxis), m_yAxis(new QValueAxis), m_tooltip(new QLabel(this))
{
    setObjectName(u"consumptionSpeedChart"_s);
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(u"background: transparent;"_s);

    auto *chart = new QChart;
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->legend()->hide();
    chart->setMargins(QMargins(0, 8, 14, 0)); // room for the last dot at 300 km/h
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->setAnimationDuration(kAnimationMs);

    m_area->setObjectName(u"consumptionArea"_s);
    m_area->setBrush(kAreaColour);
    m_area->setPen(Qt::NoPen);
    QPen line(kCurveColour, 4);
    line.setCapStyle(Qt::RoundCap);
    m_curve->setPen(line);
    m_curve->setPointsVisible(true);
    m_curve->setMarkerSize(4); // drawn with the line's pen around it, so the dots stay small beside the measurements
    m_measurements->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    m_measurements->setMarkerSize(kMeasurementDotPx);
    m_measurements->setColor(kMeasurementColour);
    m_measurements->setBorderColor(Qt::transparent);
    QPen fitted(kFittedColour, 2, Qt::DashLine);
    m_fitted->setPen(fitted);

    // From the bottom up: the area, the measurements, the fitted curve, the constants' curve.
    for (QAbstractSeries *series : std::initializer_list<QAbstractSeries *>{m_area, m_measurements, m_fitted, m_curve})
        chart->addSeries(series);
    styleAxis(m_xAxis);
    styleAxis(m_yAxis);
    chart->addAxis(m_xAxis, Qt::AlignBottom);
    chart->addAxis(m_yAxis, Qt::AlignLeft);
    for (QAbstractSeries *series : chart->series()) {
        series->attachAxis(m_xAxis);
        series->attachAxis(m_yAxis);
    }
    setChart(chart);

    m_tooltip->setObjectName(u"chartTooltip"_s);
    m_tooltip->setTextFormat(Qt::PlainText);
    m_tooltip->setAlignment(Qt::AlignCenter);
    m_tooltip->setMaximumWidth(120);
    m_tooltip->setStyleSheet(
        u"QLabel { background: rgba(0, 0, 0, 160); color: white; border-radius: 4px; padding: 8px 16px; }"_s);
    AppTextStyles::body().applyTo(m_tooltip);
    m_tooltip->hide();

    connect(m_curve, &QXYSeries::hovered, this, [this](const QPointF &point, bool state) {
        if (!state) {
            hideTooltip();
            return;
        }
        // The nearest point of the curve, as the tooltip is that of a point.
        const QList<QPointF> points = m_curve->points();
        const auto nearest = std::min_element(points.cbegin(), points.cend(), [&point](QPointF a, QPointF b) {
            return std::abs(a.x() - point.x()) < std::abs(b.x() - point.x());
        });
        if (nearest != points.cend())
            showTooltip(*nearest);
    });
    connect(chart, &QChart::plotAreaChanged, this, [this] { thinMeasurements(); });
}

ConsumptionSpeedChart::~ConsumptionSpeedChart() = default;

void ConsumptionSpeedChart::setData(QList<QPointF> curve, QList<QPointF> measurements, QList<QPointF> fitted)
{
    hideTooltip();
    m_curve->replace(curve);
    m_areaUpper->replace(curve);
    m_fitted->replace(fitted);
    m_allMeasurements = std::move(measurements);
    updateRanges();
    thinMeasurements();
}

qsizetype ConsumptionSpeedChart::drawnMeasurementCount() const
{
    return m_measurements->count();
}

void ConsumptionSpeedChart::updateRanges()
{
    const QList<QPointF> curve = m_curve->points();
    double xMin = curve.isEmpty() ? 0.0 : curve.first().x();
    double xMax = curve.isEmpty() ? 300.0 : curve.last().x();
    if (!(xMax > xMin))
        xMax = xMin + 1.0;
    double yMin = 0.0;
    double yMax = 0.0;
    for (const QList<QPointF> *points : {&curve, const_cast<const QList<QPointF> *>(&m_allMeasurements)}) {
        for (const QPointF &p : *points) {
            if (!std::isfinite(p.y()))
                continue;
            yMin = std::min(yMin, p.y());
            yMax = std::max(yMax, p.y());
        }
    }
    for (const QPointF &p : m_fitted->points()) {
        if (std::isfinite(p.y()))
            yMax = std::max(yMax, p.y());
    }
    if (!(yMax > yMin))
        yMax = yMin + 10.0;
    m_xAxis->setRange(xMin, xMax);
    m_yAxis->setRange(yMin, yMax);
    m_yAxis->applyNiceNumbers();
}

void ConsumptionSpeedChart::thinMeasurements()
{
    const QRectF plot = chart()->plotArea();
    const QRectF values(QPointF(m_xAxis->min(), m_yAxis->min()), QPointF(m_xAxis->max(), m_yAxis->max()));
    m_measurements->replace(thinToPixelGrid(m_allMeasurements, values, plot.size(), kMeasurementCellPx));
}

void ConsumptionSpeedChart::showTooltip(const QPointF &point)
{
    m_tooltip->setText(consumptionTooltipText(point));
    m_tooltip->adjustSize();
    const QPointF at = mapFromScene(chart()->mapToPosition(point, m_curve));
    const int margin = 16;
    int x = int(at.x()) - m_tooltip->width() / 2;
    int y = int(at.y()) - m_tooltip->height() - margin;
    x = std::clamp(x, 0, std::max(0, width() - m_tooltip->width()));
    y = std::max(0, y);
    m_tooltip->move(x, y);
    m_tooltip->show();
    m_tooltip->raise();
}

void ConsumptionSpeedChart::hideTooltip()
{
    m_tooltip->hide();
}

} // namespace velumo
