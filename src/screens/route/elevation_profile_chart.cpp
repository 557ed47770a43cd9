/*
 * Turns the stored height profiles of routes into coloured lines of kilometres against whole
 * metres and hands them to a chart view that draws them. The constructor, setRoutes and a change
 * of width all end in updateSeries, which builds the lines first and then measures their range, so
 * both match what is passed to the view. Lines and range are kept in the widget and are up to date
 * even when there is no view.
 */
#include "screens/route/elevation_profile_chart.h"

#include "modules/charts/chart_views.h"
#include "screens/shared/chart_module.h"

#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

constexpr int kChartHeight = 80;
constexpr int kAnimationMs = 150;
const QColor kBackground = QColor::fromRgba(0xFF27385C);
const QColor kAreaFill = QColor::fromRgba(0xB43F4A72);

/** Keeps the lowest and the highest point of every pixel column, in their order along the line. */
QList<QPointF> thinned(const QList<QPointF> &points, double minX, double maxX, int columns)
{
    // The negated test also turns away a range of zero width, which would make the scale below
    // divide by zero.
    if (columns <= 0 || points.size() <= 2 * qsizetype(columns) || !(maxX > minX))
        return points;
    QList<QPointF> result;
    result.reserve(2 * columns + 2);
    // The last column is columns - 1, so the largest x still falls inside the grid: with 5 columns
    // over 0 to 8 km the scale is 0.5, x = 3 lands in column 1 and x = 8 in column 4.
    const double scale = (columns - 1) / (maxX - minX);
    qsizetype i = 0;
    while (i < points.size()) {
        const int column = int((points[i].x() - minX) * scale);
        qsizetype low = i;
        qsizetype high = i;
        qsizetype j = i + 1;
        for (; j < points.size() && int((points[j].x() - minX) * scale) == column; ++j) {
            // Strict comparisons keep the first of equal heights, so a flat column leaves low and
            // high on the same point and adds it once.
            if (points[j].y() < points[low].y())
                low = j;
            if (points[j].y() > points[high].y())
                high = j;
        }
        // The earlier of the two goes first, so the line does not run backwards: heights 210, 205,
        // 230, 220 in one column become 205, 230.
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
    // Shared by all routes, so that their lines are thinned on one column grid. The infinities
    // give way to the first point found.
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
            // A NaN or infinite value would spoil the range and make the cast to a column number
            // undefined.
            if (!std::isfinite(x) || !std::isfinite(y))
                continue;
            line.points.append({x, y});
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
        }
        if (!line.points.isEmpty())
            lines.append(std::move(line));
    }
    // A second pass, because the shared x range is known only once all routes have been read.
    if (pixelColumns > 0) {
        for (ElevationLine &line : lines)
            line.points = thinned(line.points, minX, maxX, pixelColumns);
    }
    return lines;
}

QRectF elevationRange(const QList<ElevationLine> &lines)
{
    // Without any point this unit square is the result, so the chart still gets a range with an
    // extent.
    double minX = 0.0, maxX = 1.0, minY = 0.0, maxY = 1.0;
    bool first = true;
    for (const ElevationLine &line : lines) {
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
    // A level route at 250 m gets the range 250 to 251.
    if (maxY <= minY)
        maxY = minY + 1.0;
    // The lowest height becomes top() and the highest bottom(), the reverse of how the chart reads
    // on screen.
    return {QPointF(minX, minY), QPointF(maxX, maxY)};
}

ElevationProfileChart::ElevationProfileChart(QList<std::shared_ptr<RouteData>> routes, QWidget *parent)
    : QWidget(parent), m_routes(std::move(routes))
{
    setFixedHeight(kChartHeight);
    // Both the factory and the view it creates may be null; the code below then skips the layout
    // and the drawing.
    if (const auto create = chartModuleFactory<CreateElevationChartView>(kCreateElevationChartView))
        m_view = create(ElevationChartStyle{kBackground, kAreaFill, kAnimationMs});
    if (m_view != nullptr) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view->widget());
    }
    updateSeries();
}

void ElevationProfileChart::setRoutes(QList<std::shared_ptr<RouteData>> routes)
{
    m_routes = std::move(routes);
    updateSeries();
}

void ElevationProfileChart::setAnimated(bool animated)
{
    // Without a view the setting is dropped, not remembered.
    if (m_view != nullptr)
        m_view->setAnimated(animated);
}

void ElevationProfileChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Thinning depends on the width alone, so a change of height needs no new series.
    if (width() != m_thinnedForWidth)
        updateSeries();
}

void ElevationProfileChart::updateSeries()
{
    m_thinnedForWidth = width();
    // At least one column, since 0 would switch thinning off: a width of 0 reduces a long line to
    // its lowest and highest point.
    m_lines = elevationSeries(m_routes, std::max(1, width()));
    m_range = elevationRange(m_lines);
    if (m_view == nullptr)
        return;
    QList<ElevationChartLine> lines;
    lines.reserve(m_lines.size());
    for (const ElevationLine &line : m_lines)
        lines.append({line.color, line.points});
    m_view->setLines(lines, m_range);
}

} // namespace velumo
