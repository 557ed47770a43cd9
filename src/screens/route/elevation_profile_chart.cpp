#include "screens/route/elevation_profile_chart.h"

#include <QAreaSeries>
#include <QChart>
#include <QEasingCurve>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

constexpr int kChartHeight = 80;
const QColor kBackground = QColor::fromRgba(0xFF27385C);
const QColor kAreaFill = QColor::fromRgba(0xB43F4A72);

/** Keeps the lowest and the highest point of every pixel column, in their order along the line. */
QList<QPointF> thinned(const QList<QPointF> &points, double minX, double maxX, int columns)
{
    if (columns <= 0 || points.size() <= 2 * qsizetype(columns) || !(maxX > minX))
        return points;
    QList<QPointF> result;
    result.reserve(2 * columns + 2);
    const double scale = (columns - 1) / (maxX - minX);
    qsizetype i = 0;
    while (i < points.size()) {
        const int column = int((points[i].x() - minX) * scale);
        qsizetype low = i;
        qsizetype high = i;
        qsizetype j = i + 1;
        for (; j < points.size() && int((points[j].x() - minX) * scale) == column; ++j) {
            if (points[j].y() < points[low].y())
                low = j;
            if (points[j].y() > points[high].y())
                high = j;
        }
        result.append(points[std::min(low, high)]);
        if (low != high)
            result.append(points[std::max(low, high)]);
        i = j;
    }
    return result;
}

} // namespace

QList<ElevationLine> elevationSeries(const QList<std::shared_ptr<RouteData>> &routes, int pixelColumns)
{
    QList<ElevationLine> lines;
    double minX = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    for (const std::shared_ptr<RouteData> &route : routes) {
        if (!route)
            continue;
        // The two lists can differ in length (a short elevation answer): only their common part counts.
        const qsizetype count =
            std::min(route->elevationProfileHeights.size(), route->elevationProfileDistances.size());
        if (count == 0)
            continue;
        ElevationLine line{QColor::fromRgba(route->routeLineColor.argb), {}};
        line.points.reserve(count);
        for (qsizetype j = 0; j < count; ++j) {
            const double x = route->elevationProfileDistances[j] / 1000.0;
            const double y = std::round(route->elevationProfileHeights[j]); // halves away from zero
            if (!std::isfinite(x) || !std::isfinite(y))
                continue;
            line.points.append({x, y});
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
        }
        if (!line.points.isEmpty())
            lines.append(std::move(line));
    }
    if (pixelColumns > 0) {
        for (ElevationLine &line : lines)
            line.points = thinned(line.points, minX, maxX, pixelColumns);
    }
    return lines;
}

ElevationProfileChart::ElevationProfileChart(QList<std::shared_ptr<RouteData>> routes, QWidget *parent)
    : QChartView(parent), m_routes(std::move(routes)), m_axisX(new QValueAxis()), m_axisY(new QValueAxis())
{
    auto *chart = new QChart();
    chart->legend()->hide();
    chart->setBackgroundBrush(kBackground);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins());
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->setAnimationDuration(150);
    chart->setAnimationEasingCurve(QEasingCurve(QEasingCurve::Linear));
    for (QValueAxis *axis : {m_axisX, m_axisY}) {
        axis->setVisible(false);
        axis->setGridLineVisible(false);
        axis->setLabelsVisible(false);
    }
    chart->addAxis(m_axisX, Qt::AlignBottom);
    chart->addAxis(m_axisY, Qt::AlignLeft);
    setChart(chart);
    setBackgroundBrush(kBackground);
    setFrameShape(QFrame::NoFrame);
    setRenderHint(QPainter::Antialiasing);
    setFixedHeight(kChartHeight);
    updateSeries();
}

void ElevationProfileChart::setRoutes(QList<std::shared_ptr<RouteData>> routes)
{
    m_routes = std::move(routes);
    updateSeries();
}

void ElevationProfileChart::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    if (width() != m_thinnedForWidth)
        updateSeries();
}

void ElevationProfileChart::updateSeries()
{
    m_thinnedForWidth = width();
    m_lines = elevationSeries(m_routes, std::max(1, width()));

    QChart *chart = this->chart();
    while (m_areas.size() > m_lines.size()) {
        QAreaSeries *area = m_areas.takeLast();
        chart->removeSeries(area);
        delete area->upperSeries();
        delete area;
    }
    double minX = 0.0, maxX = 1.0, minY = 0.0, maxY = 1.0;
    bool first = true;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const ElevationLine &line = m_lines[i];
        if (i == m_areas.size()) {
            auto *upper = new QLineSeries();
            auto *area = new QAreaSeries(upper);
            chart->addSeries(area);
            area->attachAxis(m_axisX);
            area->attachAxis(m_axisY);
            m_areas.append(area);
        }
        QAreaSeries *area = m_areas[i];
        area->upperSeries()->replace(line.points);
        area->setPen(QPen(line.color, 2));
        area->setBrush(kAreaFill);
        area->setPointsVisible(false);
        for (const QPointF &point : line.points) {
            if (first) {
                minX = maxX = point.x();
                minY = maxY = point.y();
                first = false;
            }
            minX = std::min(minX, point.x());
            maxX = std::max(maxX, point.x());
            minY = std::min(minY, point.y());
            maxY = std::max(maxY, point.y());
        }
    }
    // A single distance or height would give an empty range: open it a little.
    if (maxX <= minX)
        maxX = minX + 1.0;
    if (maxY <= minY)
        maxY = minY + 1.0;
    m_axisX->setRange(minX, maxX);
    m_axisY->setRange(minY, maxY);
}

} // namespace velumo
