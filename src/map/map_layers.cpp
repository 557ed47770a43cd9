/*
 * Projects lines, circles and markers once into unit coordinates that no zoom affects, then
 * multiplies them by the world's size in pixels whenever they are painted. At a resting zoom the
 * layers paint through LayerTiles, which calls back into the layer for a tile it does not hold and
 * reuses the image in later frames. While the zoom changes, lines and circles stretch the tiles of
 * the last resting zoom or draw directly if those are too far off, and markers are drawn directly
 * at their own size. The setters replace the data, rebuild the prepared arrays that are matched to
 * it by index, drop the tiles and then emit changed(). drawsDirectly() remembers the zoom it was
 * last given, so a paint asks it once per frame.
 */
#include "map/map_layers.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** Segments per chunk of a prepared line: chunks outside the view are skipped whole. */
constexpr size_t kChunk = 64;
/** Zoom levels of a line kept prepared at once. */
constexpr size_t kLevelsKept = 4;
/** How far (in pixels of the level) a reduced line may stray from the full one. */
constexpr double kSimplifyTolerance = 0.5;

/** Douglas–Peucker: keeps the points that matter for the shape within `tolerance`. */
std::vector<QPointF> simplify(const std::vector<QPointF> &points, double tolerance)
{
    if (points.size() < 3)
        return points;
    // One flag per point lets the spans be handled in any order while the result keeps the order
    // of the line. Both ends are flagged from the start, so they survive whatever the tolerance
    // is.
    std::vector<char> keep(points.size(), 0);
    keep.front() = keep.back() = 1;
    // Spans still to be checked, held in a vector rather than in recursive calls, so a very long
    // line cannot exhaust the call stack.
    std::vector<std::pair<size_t, size_t>> stack{{0, points.size() - 1}};
    // Distances are compared squared, which saves a square root per point. With a tolerance of 0.5
    // the limit is 0.25: between (0,0) and (10,0) the point (5,0.4) gives 0.16 and is dropped,
    // while (5,0.6) gives 0.36 and is kept.
    const double limit = tolerance * tolerance;
    while (!stack.empty()) {
        const auto [first, last] = stack.back();
        stack.pop_back();
        const QPointF a = points[first];
        const QPointF d = points[last] - a;
        const double length2 = d.x() * d.x() + d.y() * d.y();
        // Starts below any real distance, so a span without inner points stays at -1 and is not
        // split further.
        double worst = -1.0;
        size_t worstIndex = first;
        for (size_t i = first + 1; i < last; ++i) {
            const QPointF v = points[i] - a;
            double distance2;
            // A closed line starts and ends at the same point, so there is no direction to project
            // on and the division below would be by zero. The distance to that point is used
            // instead.
            if (length2 == 0.0) {
                distance2 = v.x() * v.x() + v.y() * v.y();
            } else {
                // The clamp measures to the segment and not to the endless line through it, so a
                // spike that runs back past an end still counts as far away.
                const double t = std::clamp((v.x() * d.x() + v.y() * d.y()) / length2, 0.0, 1.0);
                const QPointF off = v - d * t;
                distance2 = off.x() * off.x() + off.y() * off.y();
            }
            if (distance2 > worst) {
                worst = distance2;
                worstIndex = i;
            }
        }
        if (worst > limit) {
            keep[worstIndex] = 1;
            stack.emplace_back(first, worstIndex);
            stack.emplace_back(worstIndex, last);
        }
    }
    std::vector<QPointF> kept;
    for (size_t i = 0; i < points.size(); ++i) {
        if (keep[i])
            kept.push_back(points[i]);
    }
    return kept;
}

/** Clips the segment a–b to the rectangle (Liang–Barsky); false when nothing of it is inside. */
bool clipSegment(QPointF &a, QPointF &b, const QRectF &rect)
{
    // The segment is a + t * (dx, dy) with t from 0 to 1, and each edge narrows the range t0 to
    // t1. From (0,0) to (10,0) with a rectangle spanning x from 2 to 5, the left edge raises t0 to
    // 0.2 and the right edge lowers t1 to 0.5, leaving (2,0) to (5,0).
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    double t0 = 0.0;
    double t1 = 1.0;
    const auto edge = [&](double p, double q) {
        // The segment runs parallel to this edge, so it has no crossing: it lies wholly on the
        // inner side (q of zero or more) or wholly outside.
        if (p == 0.0)
            return q >= 0.0;
        const double t = q / p;
        // A negative p means the segment enters across this edge and a positive one that it
        // leaves. Entering after it has left, or leaving before it has entered, means that it
        // misses the rectangle.
        if (p < 0.0) {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    if (!edge(-dx, a.x() - rect.left()) || !edge(dx, rect.right() - a.x()) || !edge(-dy, a.y() - rect.top()) ||
        !edge(dy, rect.bottom() - a.y()))
        return false;
    // Both cuts are measured from the original start. An end that needs no cut is left untouched,
    // which runsIn() relies on: it compares the ends with the stored points to learn whether the
    // line was cut there.
    const QPointF start = a;
    if (t1 < 1.0)
        b = start + QPointF(dx * t1, dy * t1);
    if (t0 > 0.0)
        a = start + QPointF(dx * t0, dy * t0);
    return true;
}

/** The pieces of one line as one path: stroked at once, where pieces overlap (the two sides of a sharp
 *  bend cut by the clip) a translucent line is still covered only once. */
QPainterPath joined(const QList<QPolygonF> &runs)
{
    QPainterPath path;
    for (const QPolygonF &run : runs)
        path.addPolygon(run);
    return path;
}

// Straight interpolation in degrees. The factor is not limited to 0..1, so an easing curve that
// overshoots carries the position past its target for a moment: from 10 to 20, a t of 1.1 gives
// 21.
GeoPosition interpolate(const GeoPosition &from, const GeoPosition &to, double t)
{
    return {from.latitude + (to.latitude - from.latitude) * t, from.longitude + (to.longitude - from.longitude) * t};
}

} // namespace

// The arguments are the two inner control points. The curve starts at (0,0) implicitly and is
// closed at (1,1) here, because an easing curve has to end at full progress.
QEasingCurve cubicCurve(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1.0, 1.0));
    return curve;
}

// ---------------------------------------------------------------------------------------------------------------

MapLayer::~MapLayer() = default;

// False tells the caller that the tap was not used. Layers that react to taps override this, as
// MarkerLayer does.
bool MapLayer::tap(const QPointF &, const MapViewport &)
{
    return false;
}

// Emits changed() only for a real change, so setting the same value again causes no repaint.
void MapLayer::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    Q_EMIT changed();
}

// ---------------------------------------------------------------------------------------------------------------

LayerTiles::LayerTiles(int maxTiles) : m_tiles(maxTiles) {}

// True only while the zoom differs both from the previous call and from the zoom of the tiles.
// Rested at 10, frames at 10.2 and 10.4 give true; a second frame at 10.4 gives false, and paint()
// then builds tiles for 10.4. Panning at a fixed zoom gives false throughout. A second call within
// the same frame would see an unchanged zoom and end the animation path too early.
bool LayerTiles::drawsDirectly(const MapViewport &viewport)
{
    const bool zoomChanging = viewport.zoom() != m_lastZoom;
    m_lastZoom = viewport.zoom();
    return zoomChanging && viewport.zoom() != m_zoom;
}

// Drops the images but keeps the zoom and ratio they were made for, so paintScaled() can still
// redraw the missing tiles at the kept zoom.
void LayerTiles::clear()
{
    m_tiles.clear();
}

void LayerTiles::paint(QPainter &painter, const MapViewport &viewport, const DrawTile &draw)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Tile indices mean a place only at one zoom, and the images fit only one pixel ratio, so a
    // change of either makes the whole cache useless.
    if (ratio != m_ratio || viewport.zoom() != m_zoom) {
        m_tiles.clear();
        m_ratio = ratio;
        m_zoom = viewport.zoom();
    }
    // The tiles are a grid over the world at the camera's zoom, placed on whole pixels as the map's
    // tiles are.
    const QPointF origin = viewport.origin();
    // The side of the square world in pixels. Tiles outside it are not asked for: negative indices
    // are raised to 0, and the 1.0 taken off below keeps the far edge from naming one tile too
    // many. With tiles of 256 and a world of 1024, 1023 / 256 gives tile 3, where 1024 / 256 would
    // give 4.
    const double world = viewport.scale();
    const int firstX = std::max(0, int(std::floor(origin.x() / kTileSize)));
    const int lastX = int(std::floor(std::min(world - 1.0, origin.x() + viewport.size().width()) / kTileSize));
    const int firstY = std::max(0, int(std::floor(origin.y() / kTileSize)));
    const int lastY = int(std::floor(std::min(world - 1.0, origin.y() + viewport.size().height()) / kTileSize));
    // The origin is rounded once for the whole grid, so neighbouring tiles stay exactly adjacent
    // and are not resampled.
    const QPoint shift(int(std::lround(origin.x())), int(std::lround(origin.y())));
    for (int y = firstY; y <= lastY; ++y) {
        for (int x = firstX; x <= lastX; ++x) {
            if (const QImage *image = tile(x, y, draw))
                painter.drawImage(QPoint(x * kTileSize, y * kTileSize) - shift, *image);
        }
    }
}

// Draws the tiles of the kept zoom stretched to the current one. False means that nothing was
// drawn and the caller has to paint the frame itself.
bool LayerTiles::paintScaled(QPainter &painter, const MapViewport &viewport, const DrawTile &draw)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A negative kept zoom counts as having no tiles yet. The limit of one level keeps the factor
    // between 0.5 and 2, which bounds both how coarse the picture gets and how many small tiles
    // are needed to fill the view.
    if (m_zoom < 0.0 || ratio != m_ratio || std::abs(viewport.zoom() - m_zoom) > 1.0)
        return false;
    // The frame's part of the world in pixels of the kept zoom.
    const double factor = std::exp2(viewport.zoom() - m_zoom);
    const QPointF origin = viewport.origin() / factor;
    const QSizeF size = viewport.size() / factor;
    const double world = viewport.scale() / factor;
    const int firstX = std::max(0, int(std::floor(origin.x() / kTileSize)));
    const int lastX = int(std::floor(std::min(world - 1.0, origin.x() + size.width()) / kTileSize));
    const int firstY = std::max(0, int(std::floor(origin.y() / kTileSize)));
    const int lastY = int(std::floor(std::min(world - 1.0, origin.y() + size.height()) / kTileSize));
    painter.save();
    // Smooth filtering costs time on each tile and would gain little in a frame that is replaced
    // at once. The save and restore around the loop keep the changed hint from reaching whatever
    // is painted next.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int y = firstY; y <= lastY; ++y) {
        for (int x = firstX; x <= lastX; ++x) {
            // Tiles missing from the cache are drawn here at the kept zoom, so parts that come
            // into view while zooming out are filled as well.
            const QImage *image = tile(x, y, draw);
            if (image == nullptr)
                continue;
            // The position is worked out in pixels of the kept zoom and scaled last. With a kept
            // zoom of 10 and a current one of 10.5 the factor is about 1.41, and both the tile's
            // offset and its side grow by it.
            const QPointF topLeft = (QPointF(x * double(kTileSize), y * double(kTileSize)) - origin) * factor;
            painter.drawImage(QRectF(topLeft, QSizeF(kTileSize, kTileSize) * factor), *image);
        }
    }
    painter.restore();
    return true;
}

// Gives the tile's image, drawing it on a miss, or null when there is nothing to paint. The cache
// owns the image and may drop it at a later insertion, so the pointer is to be used before the
// next tile is asked for.
const QImage *LayerTiles::tile(int x, int y, const DrawTile &draw)
{
    // The zoom part of the key is fixed, since the cache holds one zoom at a time and paint()
    // empties it when that changes.
    const TileKey key{0, x, y};
    const QImage *image = m_tiles.object(key);
    if (image == nullptr) {
        QImage drawn;
        std::optional<QPainter> tilePainter;
        // The image and its painter are created on the first call only. A tile on which the layer
        // draws nothing therefore costs no pixel memory.
        const auto begin = [&]() -> QPainter & {
            if (!tilePainter) {
                drawn = QImage(QSize(kTileSize, kTileSize) * m_ratio, QImage::Format_ARGB32_Premultiplied);
                drawn.setDevicePixelRatio(m_ratio);
                drawn.fill(Qt::transparent);
                tilePainter.emplace(&drawn);
            }
            return *tilePainter;
        };
        draw(QRectF(x * double(kTileSize), y * double(kTileSize), kTileSize, kTileSize), begin);
        // Painting has to end before the image is moved into the cache, because a painter must not
        // outlive its device.
        tilePainter.reset();
        if (!drawn.isNull())
            ++m_rendered;
        // An empty tile is stored too, as a null image, so an area without content is not examined
        // again in each frame. The entry is then looked up anew because the cache takes ownership
        // and may refuse the image, in which case the lookup gives null.
        m_tiles.insert(key, new QImage(std::move(drawn)));
        image = m_tiles.object(key);
    }
    return image && !image->isNull() ? image : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------

void PolylineLayer::setLines(QList<MapPolyline> lines)
{
    m_lines = std::move(lines);
    m_tiles.clear();
    // Cleared before the resize so that no reduced level of an old line survives under the index
    // of a new one.
    m_prepared.clear();
    m_prepared.resize(size_t(m_lines.size()));
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        auto &unit = m_prepared[size_t(i)].unit;
        unit.reserve(size_t(m_lines[i].points.size()));
        for (const GeoPosition &p : std::as_const(m_lines[i].points)) {
            // Positions that are not finite are left out, so this array can be shorter than the
            // line's points and their indices need not match. The neighbours of a dropped point
            // become joined directly.
            if (p.isFinite())
                unit.push_back(projectUnit(p));
        }
    }
    Q_EMIT changed();
}

// Builds the line's points for a whole zoom on first use, in pixels of that zoom, together with
// the bounds of each chunk. A later call may evict a level, so the returned reference is meant for
// immediate use.
const PolylineLayer::Level &PolylineLayer::level(Prepared &prepared, int zoom)
{
    const auto found = prepared.levels.find(zoom);
    if (found != prepared.levels.end())
        return found->second;
    // The level farthest from the wanted zoom is the least likely to be needed soon. With 8, 9, 10
    // and 11 held and 12 asked for, 8 goes.
    if (prepared.levels.size() >= kLevelsKept) {
        auto farthest = std::max_element(prepared.levels.begin(), prepared.levels.end(), [zoom](auto &a, auto &b) {
            return std::abs(a.first - zoom) < std::abs(b.first - zoom);
        });
        prepared.levels.erase(farthest);
    }
    Level &level = prepared.levels[zoom];
    const double scale = worldSize(zoom);
    const auto &unit = prepared.unit;
    level.points.reserve(std::min<size_t>(unit.size(), 1 << 16));
    qint64 lastX = 0;
    qint64 lastY = 0;
    for (size_t i = 0; i < unit.size(); ++i) {
        const QPointF p = unit[i] * scale;
        const qint64 x = qint64(std::floor(p.x()));
        const qint64 y = qint64(std::floor(p.y()));
        // Consecutive points in the same pixel cell are merged into the first of them: of
        // (10.2,5.1), (10.8,5.9) and (11.1,5.9) the second is dropped. The first point needs its
        // own test, as its cell may equal the initial 0,0.
        if (i == 0 || x != lastX || y != lastY) {
            level.points.push_back(p);
            lastX = x;
            lastY = y;
        } else if (i + 1 == unit.size()) {
            level.points.back() = p; // the line still ends where it ends
        }
    }
    // The branch above has already moved the single point to the line's end, so both points are
    // now equal. Two are needed because runsIn() ignores anything shorter.
    if (level.points.size() == 1 && unit.size() >= 2)
        level.points.push_back(unit.back() * scale); // a line within one pixel still shows as a dot
    // Jitter below a pixel only adds joins: drop the points that do not change the drawn shape.
    level.points = simplify(level.points, kSimplifyTolerance);
    // Chunks count segments, not points, and neighbouring chunks share a point: 130 points make
    // 129 segments in chunks of 64, 64 and 1. That is why the loop over a chunk's points below
    // includes `last`.
    const size_t segments = level.points.empty() ? 0 : level.points.size() - 1;
    for (size_t first = 0; first < segments; first += kChunk) {
        const size_t last = std::min(first + kChunk, segments);
        double left = level.points[first].x();
        double right = left;
        double top = level.points[first].y();
        double bottom = top;
        for (size_t i = first + 1; i <= last; ++i) {
            left = std::min(left, level.points[i].x());
            right = std::max(right, level.points[i].x());
            top = std::min(top, level.points[i].y());
            bottom = std::max(bottom, level.points[i].y());
        }
        level.chunkBounds.emplace_back(QPointF(left, top), QPointF(right, bottom));
    }
    return level;
}

// Cuts the line to the clip and returns the connected pieces, mapped by `toTarget`. With a clip
// ending at x = 5, the line (0,0), (10,0), (0,2) gives two pieces: (0,0) to (5,0) and (5,1) to
// (0,2).
template <typename Map> QList<QPolygonF> PolylineLayer::runsIn(const Level &lv, const QRectF &clip, Map toTarget) const
{
    QList<QPolygonF> runs;
    if (lv.points.size() < 2)
        return runs;
    QPolygonF run;
    const auto flush = [&] {
        // A piece of one point has no segment to stroke and is dropped.
        if (run.size() >= 2)
            runs.append(run);
        run.clear();
    };
    const size_t segments = lv.points.size() - 1;
    for (size_t chunk = 0; chunk < lv.chunkBounds.size(); ++chunk) {
        const QRectF &bounds = lv.chunkBounds[chunk];
        // Compared edge by edge because the bounds of a level or upright stretch have no height or
        // width, and QRectF::intersects() reports no overlap for such rectangles.
        if (bounds.right() < clip.left() || bounds.left() > clip.right() || bounds.bottom() < clip.top() ||
            bounds.top() > clip.bottom()) {
            // The line continues somewhere else after a skipped chunk. Without ending the piece
            // here, a false straight stroke would bridge the gap.
            flush();
            continue;
        }
        const size_t first = chunk * kChunk;
        const size_t last = std::min(first + kChunk, segments);
        for (size_t i = first; i < last; ++i) {
            QPointF a = lv.points[i];
            QPointF b = lv.points[i + 1];
            if (!clipSegment(a, b, clip)) {
                flush();
                continue;
            }
            // A moved start means that the line has just come in across the clip's edge, so a new
            // piece begins there. Otherwise the start is already in the run as the end of the
            // previous segment.
            if (run.isEmpty() || a != lv.points[i]) {
                flush();
                run.append(toTarget(a));
            }
            run.append(toTarget(b));
            // A moved end means that the line leaves the clip here.
            if (b != lv.points[i + 1])
                flush();
        }
    }
    flush();
    return runs;
}

QList<QPolygonF> PolylineLayer::visibleRuns(int lineIndex, const MapViewport &viewport, double margin)
{
    if (lineIndex < 0 || size_t(lineIndex) >= m_prepared.size() || m_prepared[size_t(lineIndex)].unit.size() < 2)
        return {};
    // Reduce on the grid of the next integer zoom: drawn at the camera's zoom a grid cell is at most
    // one pixel.
    const int gridZoom = std::clamp(int(std::ceil(viewport.zoom() - 1e-9)), 0, 30);
    const double factor = std::exp2(viewport.zoom() - gridZoom);
    const Level &lv = level(m_prepared[size_t(lineIndex)], gridZoom);
    // On whole pixels, as the cached tiles are: a line looks the same drawn either way.
    const QPointF origin(std::round(viewport.origin().x()), std::round(viewport.origin().y()));
    // The level's points are in grid pixels, so the view and the margin, both given in pixels of
    // the camera's zoom, are divided by the factor before clipping.
    const QRectF clip = QRectF(origin / factor, viewport.size() / factor)
                            .adjusted(-margin / factor, -margin / factor, margin / factor, margin / factor);
    return runsIn(lv, clip, [&](const QPointF &p) { return p * factor - origin; });
}

PolylineLayer::PolylineLayer(QObject *parent) : MapLayer(parent) {}

void PolylineLayer::paint(QPainter &painter, const MapViewport &viewport)
{
    if (m_tiles.drawsDirectly(viewport)) {
        // A frame of a zoom animation shows the lines of the zoom the map rested at, scaled (thicker or
        // thinner for a moment): stroking every line afresh at each zoom costs more than a frame may.
        const auto drawKept = [this](const QRectF &area, const auto &tilePainter) {
            // Uses the kept zoom and not the frame's, since the tile will be stored among those of
            // the kept zoom and must match them.
            drawTile(area, m_tiles.keptZoom(), tilePainter);
        };
        if (!m_tiles.paintScaled(painter, viewport, drawKept))
            paintDirect(painter, viewport);
        return;
    }
    m_tiles.paint(painter, viewport, [this, zoom = viewport.zoom()](const QRectF &area, const auto &tilePainter) {
        drawTile(area, zoom, tilePainter);
    });
}

void PolylineLayer::paintDirect(QPainter &painter, const MapViewport &viewport)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const MapPolyline &line = m_lines[i];
        if (line.width <= 0.0 || line.color.alpha() == 0)
            continue;
        // Half the width is how far the stroke reaches from its middle, and two more pixels leave
        // room for smoothed edges. The cut ends with their caps thus fall outside the view.
        const auto runs = visibleRuns(int(i), viewport, line.width / 2.0 + 2.0);
        if (runs.isEmpty())
            continue;
        painter.setPen(QPen(line.color, line.width, Qt::SolidLine, line.cap, line.join));
        painter.drawPath(joined(runs));
    }
}

// Draws the part of each line that touches one tile, with `area` in world pixels at `zoom`. Lines
// are clipped with a margin around the tile, so a thick line near a border is painted into both
// neighbours and shows no seam.
void PolylineLayer::drawTile(const QRectF &area, double zoom, const std::function<QPainter &()> &tilePainter)
{
    // Lines are reduced on the grid of the next whole zoom (at most one pixel of this zoom).
    const int gridZoom = std::clamp(int(std::ceil(zoom - 1e-9)), 0, 30);
    const double factor = std::exp2(zoom - gridZoom);
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const MapPolyline &line = m_lines[i];
        Prepared &prepared = m_prepared[size_t(i)];
        if (line.width <= 0.0 || line.color.alpha() == 0 || prepared.unit.size() < 2)
            continue;
        const double margin = line.width / 2.0 + 2.0;
        const QRectF clip(area.topLeft() / factor, area.size() / factor);
        const auto runs = runsIn(level(prepared, gridZoom),
                                 clip.adjusted(-margin / factor, -margin / factor, margin / factor, margin / factor),
                                 [&](const QPointF &p) { return p * factor - area.topLeft(); });
        if (runs.isEmpty())
            continue;
        // Asked for only once there is something to stroke, because this call is what allocates
        // the tile's image.
        QPainter &painter = tilePainter();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(line.color, line.width, Qt::SolidLine, line.cap, line.join));
        painter.drawPath(joined(runs));
    }
}

// ---------------------------------------------------------------------------------------------------------------

void CircleLayer::setCircles(QList<MapCircle> circles)
{
    m_circles = std::move(circles);
    m_units.clear();
    m_units.reserve(size_t(m_circles.size()));
    // One projected centre per circle in the same order, which drawCircles() relies on when it
    // reads both lists with one index.
    for (const MapCircle &circle : std::as_const(m_circles))
        m_units.push_back(projectUnit(circle.center));
    m_tiles.clear();
    Q_EMIT changed();
}

// The ground length of a pixel depends on latitude as well as zoom, so circles of equal radius can
// differ in size on the map. At 2 metres per pixel, 100 m become 50 pixels.
double CircleLayer::radiusInPixels(const MapCircle &circle, const MapViewport &viewport)
{
    return circle.radiusM / metresPerPixel(circle.center.latitude, viewport.zoom());
}

void CircleLayer::paint(QPainter &painter, const MapViewport &viewport)
{
    const auto draw = [this, &viewport](const QRectF &area, const std::function<QPainter &()> &target) {
        drawCircles(area, viewport, target);
    };
    if (!m_tiles.drawsDirectly(viewport)) {
        m_tiles.paint(painter, viewport, draw);
        return;
    }
    // A frame of a zoom animation: the circles of the zoom the map rested at, scaled.
    const MapViewport kept(Camera{viewport.camera().center, m_tiles.keptZoom()}, viewport.size());
    const auto drawKept = [this, &kept](const QRectF &area, const std::function<QPainter &()> &target) {
        drawCircles(area, kept, target);
    };
    if (m_tiles.paintScaled(painter, viewport, drawKept))
        return;
    // The view's part of the world, on whole pixels as the tiles are: a circle looks the same drawn
    // either way.
    const QPointF origin(std::round(viewport.origin().x()), std::round(viewport.origin().y()));
    // With the view itself as the area, positions relative to its corner are already view
    // positions, and the same code can draw straight to the given painter.
    draw(QRectF(origin, viewport.size()), [&painter]() -> QPainter & { return painter; });
}

void CircleLayer::drawCircles(const QRectF &area, const MapViewport &viewport,
                              const std::function<QPainter &()> &target)
{
    for (qsizetype i = 0; i < m_circles.size(); ++i) {
        const MapCircle &circle = m_circles[i];
        const double radius = radiusInPixels(circle, viewport);
        // Also catches a radius that is not a number, which would pass the comparisons below and
        // reach the painter.
        if (!std::isfinite(radius) || radius <= 0.0)
            continue;
        const QPointF center = m_units[size_t(i)] * viewport.scale() - area.topLeft();
        // Generous by half a border, since a stroke is centred on the outline. With a radius of 20
        // and a border of 2, a centre at x = -21 is still drawn and one at -23 is skipped. A
        // circle across a tile border is drawn into each tile it reaches.
        const double reach = radius + circle.borderWidth;
        if (center.x() + reach < 0.0 || center.x() - reach > area.width() || center.y() + reach < 0.0 ||
            center.y() - reach > area.height())
            continue;
        QPainter &painter = target();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(circle.fill);
        // The pen is set in both cases because the painter is shared: without it a borderless
        // circle would get the previous circle's pen.
        if (circle.borderWidth > 0.0 && circle.border.alpha() > 0)
            painter.setPen(QPen(circle.border, circle.borderWidth));
        else
            painter.setPen(Qt::NoPen);
        painter.drawEllipse(center, radius, radius);
    }
}

// ---------------------------------------------------------------------------------------------------------------

const QImage &markerAssetImage(const MarkerImage &asset, QSizeF box, qreal deviceRatio)
{
    // Shared by all callers for the life of the program, so markers with the same asset decode and
    // scale it once. The result refers to an entry of the hash, which a later insertion may move;
    // paintContent() therefore keeps its own QImage.
    static QHash<QString, QImage> sources;
    static QHash<QString, QImage> rendered;
    static const QImage none;

    const double scale = asset.scale.value_or(1.0) > 0.0 ? asset.scale.value_or(1.0) : 1.0;
    // Holds each input that affects the pixels, so two markers share an image only if it would
    // come out the same.
    const QString key =
        u"%1|%2|%3|%4|%5"_s.arg(asset.assetPath).arg(scale).arg(box.width()).arg(box.height()).arg(deviceRatio);
    const auto done = rendered.constFind(key);
    if (done != rendered.cend())
        return *done;

    auto source = sources.find(asset.assetPath);
    if (source == sources.end()) {
        // The path is tried as a Qt resource first and as a file second. A failed load is stored
        // as a null image, which spares another search for a missing asset on later calls.
        QImage image(u":/"_s + asset.assetPath);
        if (image.isNull() && QFile::exists(asset.assetPath))
            image = QImage(asset.assetPath);
        source = sources.insert(asset.assetPath, image);
    }
    if (source->isNull())
        return none;

    // A 96x48 source at scale 2 is naturally 48x24. In a 24x24 box it shrinks by 0.5 to 24x12,
    // which at a device ratio of 2 makes 48x24 pixels. The 1.0 in the minimum prevents enlarging
    // beyond the natural size, and at least one pixel is kept each way.
    const QSizeF natural = QSizeF(source->size()) / scale;
    const double shrink = std::min({1.0, box.width() / natural.width(), box.height() / natural.height()});
    const QSize pixels(std::max(1, int(std::lround(natural.width() * shrink * deviceRatio))),
                       std::max(1, int(std::lround(natural.height() * shrink * deviceRatio))));
    QImage image =
        source->size() == pixels ? *source : source->scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(deviceRatio);
    return *rendered.insert(key, image);
}

// The animations are children of this layer and would be deleted by QObject later, but by then
// m_motions is gone. Deleting them here happens while everything their handlers touch still
// exists.
MarkerLayer::~MarkerLayer()
{
    for (auto &motion : m_motions)
        delete motion.animation;
}

void MarkerLayer::setMarkers(QList<MapMarker> markers)
{
    // Taken before the list is replaced, as shownPosition() reads the old markers. It records
    // where a marker appears now, even in the middle of a motion, so a new target is approached
    // from that spot without a jump.
    QHash<QString, GeoPosition> shownBefore;
    for (qsizetype i = 0; i < m_markers.size(); ++i) {
        if (!m_markers[i].id.isEmpty())
            shownBefore.insert(m_markers[i].id, shownPosition(int(i)));
    }
    m_markers = std::move(markers);
    m_prepared.assign(size_t(m_markers.size()), Prepared{});
    m_tiles.clear();

    QSet<QString> ids;
    for (qsizetype i = 0; i < m_markers.size(); ++i) {
        const MapMarker &marker = m_markers[i];
        m_prepared[size_t(i)].unit = projectUnit(marker.position);
        if (marker.id.isEmpty())
            continue;
        ids.insert(marker.id);
        const auto before = shownBefore.constFind(marker.id);
        // A motion starts only for an id that was already on the map, now shown elsewhere and
        // given a motion. An id seen for the first time has no earlier place to come from.
        if (!marker.motion || before == shownBefore.cend() || *before == marker.position)
            continue;
        Motion &motion = m_motions[marker.id];
        // An earlier animation of the same id would go on writing its progress into this entry, so
        // it is removed before the new one is set up.
        delete motion.animation;
        motion.from = *before;
        motion.to = marker.position;
        motion.progress = 0.0;
        motion.animation = new QVariantAnimation(this);
        motion.animation->setStartValue(0.0);
        motion.animation->setEndValue(1.0);
        motion.animation->setDuration(int(marker.motion->duration.count()));
        motion.animation->setEasingCurve(marker.motion->curve);
        const QString id = marker.id;
        // The handlers capture the id and look the entry up each time, because a reference into
        // the hash could be invalid by the time they run.
        connect(motion.animation, &QVariantAnimation::valueChanged, this, [this, id](const QVariant &value) {
            const auto found = m_motions.find(id);
            if (found != m_motions.end())
                found->progress = value.toDouble();
            Q_EMIT changed();
        });
        connect(motion.animation, &QVariantAnimation::finished, this, [this, id] {
            const auto found = m_motions.find(id);
            if (found == m_motions.end())
                return;
            // The animation is still emitting this signal, so it must not be deleted on the spot.
            // With the entry erased before changed() goes out, the next paint can return to the
            // tiles.
            found->animation->deleteLater();
            m_motions.erase(found);
            Q_EMIT changed();
        });
        // Started last: with a duration of zero the finished handler can run inside this call and
        // erase the entry that `motion` refers to.
        motion.animation->start();
    }
    // Motions of markers that are gone are ended. A leftover entry would keep isMoving() true and
    // the tiles unused.
    for (auto it = m_motions.begin(); it != m_motions.end();) {
        if (ids.contains(it.key())) {
            ++it;
        } else {
            delete it->animation;
            it = m_motions.erase(it);
        }
    }
    Q_EMIT changed();
}

GeoPosition MarkerLayer::shownPosition(int index) const
{
    const MapMarker &marker = m_markers.at(index);
    if (!marker.id.isEmpty()) {
        const auto motion = m_motions.constFind(marker.id);
        if (motion != m_motions.cend())
            return interpolate(motion->from, motion->to, motion->progress);
    }
    return marker.position;
}

bool MarkerLayer::isMoving() const
{
    return !m_motions.isEmpty();
}

QRectF MarkerLayer::boxOf(int index, const MapViewport &viewport) const
{
    const MapMarker &marker = m_markers.at(index);
    QPointF unit = m_prepared[size_t(index)].unit;
    // Only a moving marker is projected again; the others use the position prepared by
    // setMarkers().
    if (!m_motions.isEmpty() && !marker.id.isEmpty() && m_motions.contains(marker.id))
        unit = projectUnit(shownPosition(index));
    const QPointF at = viewport.unitToView(unit);
    // The anchor is a fraction of the size. A 20x30 marker with anchor (0.5, 1) at (100,100) gets
    // its top left corner at (90,70), so the middle of its bottom edge marks the place.
    const QPointF topLeft(at.x() - marker.anchor.x() * marker.size.width(),
                          at.y() - marker.anchor.y() * marker.size.height());
    return {topLeft, marker.size};
}

void MarkerLayer::paint(QPainter &painter, const MapViewport &viewport)
{
    // Asked before the branch on motions, so the remembered zoom stays current in frames that do
    // not use the tiles.
    const bool direct = m_tiles.drawsDirectly(viewport);
    const auto draw = [this, &viewport](const QRectF &area, const std::function<QPainter &()> &target) {
        drawMarkers(area, viewport, target);
    };
    if (m_motions.isEmpty()) {
        if (!direct) {
            m_tiles.paint(painter, viewport, draw);
            return;
        }
        // On whole pixels of the world, as the tiles are: a marker does not shift when they take over.
        const QPointF origin(std::round(viewport.origin().x()), std::round(viewport.origin().y()));
        draw(QRectF(origin, viewport.size()), [&painter]() -> QPainter & { return painter; });
        return;
    }
    m_tiles.clear(); // a moving marker is somewhere else in the next frame
    const QRectF view(QPointF(0, 0), viewport.size());
    for (qsizetype i = 0; i < m_markers.size(); ++i) {
        // A marker without content has nothing to draw, yet tap() still considers it.
        if (std::holds_alternative<std::monostate>(m_markers[i].content))
            continue;
        const QRectF box = boxOf(int(i), viewport);
        if (!view.intersects(box))
            continue;
        paintContent(painter, int(i), box);
    }
}

// Uses the prepared positions and ignores motions, so paint() calls it only when none is running.
// A marker across a tile border is painted into each tile it touches, and later markers cover
// earlier ones.
void MarkerLayer::drawMarkers(const QRectF &area, const MapViewport &viewport,
                              const std::function<QPainter &()> &target)
{
    const double scale = viewport.scale();
    for (qsizetype i = 0; i < m_markers.size(); ++i) {
        const MapMarker &marker = m_markers[i];
        if (std::holds_alternative<std::monostate>(marker.content))
            continue;
        const QPointF at = m_prepared[size_t(i)].unit * scale - area.topLeft();
        const QRectF box(QPointF(at.x() - marker.anchor.x() * marker.size.width(),
                                 at.y() - marker.anchor.y() * marker.size.height()),
                         marker.size);
        if (box.right() < 0.0 || box.left() > area.width() || box.bottom() < 0.0 || box.top() > area.height())
            continue;
        paintContent(target(), int(i), box);
    }
}

void MarkerLayer::paintContent(QPainter &painter, int index, const QRectF &box)
{
    const MapMarker &marker = m_markers[index];
    if (const auto *asset = std::get_if<MarkerImage>(&marker.content)) {
        Prepared &prepared = m_prepared[size_t(index)];
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // The scaled image is kept per marker until the device ratio changes, which avoids
        // building the cache key in each paint. setMarkers() resets it along with the rest of the
        // prepared data.
        if (prepared.imageRatio != ratio) {
            prepared.image = markerAssetImage(*asset, marker.size, ratio);
            prepared.imageRatio = ratio;
        }
        const QImage &image = prepared.image;
        if (image.isNull())
            return;
        const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
        const QPointF topLeft = box.center() - QPointF(size.width() / 2.0, size.height() / 2.0);
        // The image may be smaller than the box, so it is centred, then rounded to whole units to
        // stay sharp: a 20 wide image in a box from 0 to 25 lands at 3 instead of 2.5.
        painter.drawImage(QPointF(std::round(topLeft.x()), std::round(topLeft.y())), image);
    } else if (const auto *glyph = std::get_if<MarkerGlyph>(&marker.content)) {
        painter.setFont(glyph->font);
        painter.setPen(glyph->color);
        painter.drawText(box, Qt::AlignCenter, glyph->text);
    } else if (const auto *image = std::get_if<QImage>(&marker.content)) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(box, *image);
        painter.restore();
    } else if (const auto *draw = std::get_if<MarkerPainter>(&marker.content)) {
        if (*draw) {
            // The callback may change any painter state; restoring it keeps the markers drawn
            // after this one unaffected.
            painter.save();
            (*draw)(painter, box);
            painter.restore();
        }
    }
}

// Searches from the last marker back, because later ones are painted on top, and only the topmost
// hit is called. Markers without a handler let the tap through to those beneath. The box is the
// one currently shown, so a moving marker can be tapped where it is seen.
bool MarkerLayer::tap(const QPointF &viewPoint, const MapViewport &viewport)
{
    for (qsizetype i = m_markers.size() - 1; i >= 0; --i) {
        if (m_markers[i].onTap && boxOf(int(i), viewport).contains(viewPoint)) {
            // Copied: the handler may replace the markers.
            const auto handler = m_markers[i].onTap;
            handler();
            return true;
        }
    }
    return false;
}

} // namespace velumo
