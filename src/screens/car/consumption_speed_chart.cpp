/*
 * Shows consumption over speed through a chart view that a separately loaded module creates.
 * `setData` stores the points, passes on the two curves, settles the value range and then thins
 * the measurements to it; a change of the plot area repeats only the thinning. Hovering the curve
 * looks up its nearest stored point and places a label above it. Without the module the data and
 * the range are still kept, but no chart is drawn.
 */
#include "screens/car/consumption_speed_chart.h"

#include "model/number_text.h"
#include "modules/charts/chart_views.h"
#include "screens/shared/chart_module.h"
#include "ui/app_colors.h"
#include "ui/app_text_styles.h"

#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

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
// The leading byte is the opacity: FF is opaque, while B4 (180 of 255, about 71 %) lets the grid
// and overlapping dots show through.
const QColor kCurveColour = QColor::fromRgba(0xFF2196F3);
const QColor kAreaColour = QColor::fromRgba(0xB43F4A72);
const QColor kMeasurementColour = QColor::fromRgba(0xB4FFC107);
const QColor kFittedColour = QColor::fromRgba(0xFF69F0AE);

} // namespace

QList<QPointF> thinToPixelGrid(const QList<QPointF> &points, const QRectF &values, const QSizeF &pixels, double cellPx)
{
    // Empty sizes would lead to a division by zero below. The negated comparison also catches a
    // cell size that is not a number.
    if (values.width() <= 0 || values.height() <= 0 || pixels.width() < 1 || pixels.height() < 1 || !(cellPx > 0))
        return points;
    // Cells per unit of value. For 300 km/h on 600 pixels with cells of 3 this is 2/3, so speeds
    // 100 and 100.2 from the left edge share column 66, while 101 falls into column 67.
    const double xScale = pixels.width() / values.width() / cellPx;
    const double yScale = pixels.height() / values.height() / cellPx;
    // The extra column is for points exactly on the right edge, which count as inside. With 200
    // cells across they get column 200, which without it would have the same key as column 0 of
    // the next row.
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
        // Row and column form one key: with 201 columns, row 2 and column 5 give 407.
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

ConsumptionSpeedChart::ConsumptionSpeedChart(QWidget *parent) : QWidget(parent), m_tooltip(new QLabel(this))
{
    setObjectName(u"consumptionSpeedChart"_s);
    // If no factory is found, `m_view` stays null, and every later use of it has to allow for
    // that.
    if (const auto create = chartModuleFactory<CreateConsumptionChartView>(kCreateConsumptionChartView)) {
        m_view = create(ConsumptionChartStyle{kCurveColour, kAreaColour, kMeasurementColour, kFittedColour,
                                              AppColors::white, AppColors::grey, kMeasurementDotPx, kAnimationMs});
    }
    if (m_view != nullptr) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view->widget());
        m_view->onCurveHovered([this](const QPointF &point, bool entered) {
            if (!entered) {
                hideTooltip();
                return;
            }
            // The nearest point of the curve, as the tooltip is that of a point.
            const auto nearest = std::min_element(m_curve.cbegin(), m_curve.cend(), [&point](QPointF a, QPointF b) {
                // Only the distance in speed counts, not the height of the pointer; of two equally
                // near points the earlier one wins.
                return std::abs(a.x() - point.x()) < std::abs(b.x() - point.x());
            });
            // An empty curve has no nearest point, so no tooltip appears.
            if (nearest != m_curve.cend())
                showTooltip(*nearest);
        });
        // The cells are measured in pixels, so a resized plot needs a new selection.
        m_view->onPlotAreaChanged([this] { thinMeasurements(); });
    }

    m_tooltip->setObjectName(u"chartTooltip"_s);
    m_tooltip->setTextFormat(Qt::PlainText);
    m_tooltip->setAlignment(Qt::AlignCenter);
    m_tooltip->setMaximumWidth(120);
    m_tooltip->setStyleSheet(
        u"QLabel { background: rgba(0, 0, 0, 160); color: white; border-radius: 4px; padding: 8px 16px; }"_s);
    AppTextStyles::body().applyTo(m_tooltip);
    // The label is not part of the layout: it floats over the chart and would appear together with
    // its parent if it were not hidden here.
    m_tooltip->hide();
}

ConsumptionSpeedChart::~ConsumptionSpeedChart()
{
    // The module's chart calls back into this object: it goes while the data it reads are still here.
    if (m_view != nullptr)
        delete m_view->widget();
}

// The order matters: thinning uses `m_range`, which `updateRanges` sets. A tooltip still open
// would describe a point of the old curve, so it goes first. The curve has to be sorted by rising
// speed, as the range is read from its first and last point.
void ConsumptionSpeedChart::setData(QList<QPointF> curve, QList<QPointF> measurements, QList<QPointF> fitted)
{
    hideTooltip();
    m_curve = std::move(curve);
    m_fitted = std::move(fitted);
    m_allMeasurements = std::move(measurements);
    if (m_view != nullptr)
        m_view->setCurves(m_curve, m_fitted);
    updateRanges();
    thinMeasurements();
}

qsizetype ConsumptionSpeedChart::drawnMeasurementCount() const
{
    return m_view != nullptr ? m_view->measurementCount() : 0;
}

void ConsumptionSpeedChart::setAnimated(bool animated)
{
    if (m_view != nullptr)
        m_view->setAnimated(animated);
}

void ConsumptionSpeedChart::updateRanges()
{
    double xMin = m_curve.isEmpty() ? 0.0 : m_curve.first().x();
    double xMax = m_curve.isEmpty() ? 300.0 : m_curve.last().x();
    // A curve with a single point at 100 gets the axis 100 to 101, as a range without width could
    // not be drawn or thinned.
    if (!(xMax > xMin))
        xMax = xMin + 1.0;
    // Both limits start at zero, so the axis includes zero and goes below it only for negative
    // consumptions.
    double yMin = 0.0;
    double yMax = 0.0;
    for (const QList<QPointF> *points : {&m_curve, &m_allMeasurements}) {
        for (const QPointF &p : *points) {
            // One infinite value would otherwise stretch the axis beyond use.
            if (!std::isfinite(p.y()))
                continue;
            yMin = std::min(yMin, p.y());
            yMax = std::max(yMax, p.y());
        }
    }
    // The fitted curve can only raise the upper limit; the lower one comes from the curve and the
    // measurements.
    for (const QPointF &p : m_fitted) {
        if (std::isfinite(p.y()))
            yMax = std::max(yMax, p.y());
    }
    // Reached when there are no values or all are zero; the axis then runs from 0 to 10.
    if (!(yMax > yMin))
        yMax = yMin + 10.0;
    // The rectangle's top is the lowest consumption, which keeps its height positive as
    // `thinToPixelGrid` requires. The view may widen the range, and the result is kept so that the
    // cells match what is drawn.
    const QRectF wanted(QPointF(xMin, yMin), QPointF(xMax, yMax));
    m_range = m_view != nullptr ? m_view->setRange(wanted) : wanted;
}

// Starts from the full set each time, so a larger plot brings back points that a smaller one had
// dropped.
void ConsumptionSpeedChart::thinMeasurements()
{
    if (m_view == nullptr)
        return;
    m_view->setMeasurements(thinToPixelGrid(m_allMeasurements, m_range, m_view->plotAreaSize(), kMeasurementCellPx));
}

void ConsumptionSpeedChart::showTooltip(const QPointF &point)
{
    m_tooltip->setText(consumptionTooltipText(point));
    // The label needs its new size before it can be placed.
    m_tooltip->adjustSize();
    const QPointF at = m_view != nullptr ? m_view->positionOf(point) : QPointF();
    const int margin = 16;
    int x = int(at.x()) - m_tooltip->width() / 2;
    int y = int(at.y()) - m_tooltip->height() - margin;
    // Keeps the label inside the chart: for a point at (100, 50) and a label of 80 x 40, x is 60
    // and y would be -6, so it becomes 0. The inner maximum keeps the clamp's limits in order when
    // the label is wider than the chart.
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
