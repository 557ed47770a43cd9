/*
 * Turns mouse, wheel, touch and trackpad input into camera moves and paints the map for the
 * resulting camera. Mouse and single-finger touch share one press state that becomes a tap, a long
 * press or a drag; the drag and the zoom gestures meet in placeUnitAt, which holds a world point
 * under a view point. Each change of m_camera stores a normalized camera, then asks for a repaint
 * and emits cameraChanged. A frame is built from the background and tiles through the layers to
 * the texts and corners. Painting also tells the tile source which tiles are wanted, and a tile
 * that arrives triggers another frame.
 */
#include "map/map_view.h"

#include "map/tile_source.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QTouchEvent>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** Zoom levels per wheel notch. */
constexpr double kWheelZoomStep = 0.5;

} // namespace

QEasingCurve MapView::cameraCurve()
{
    return cubicCurve(0.42, 0.0, 0.58, 1.0);
}

MapView::MapView(TileSource *tiles, QWidget *parent)
    : QWidget(parent), m_tiles(tiles), m_attribution(u"© OpenStreetMap contributors"_s)
{
    // Qt does not clear the widget before an opaque paint, so paintMap has to cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(false);
    setFocusPolicy(Qt::ClickFocus);
    if (tiles) {
        m_minZoom = tiles->minZoom();
        m_maxZoom = tiles->maxZoom();
        connect(tiles, &TileSource::tileReady, this, [this](const TileKey &key) {
            // The scaled copy has to go: paintTiles compares sizes, not pixels, and would keep
            // showing the old one.
            m_scaledTiles.remove(key);
            update();
        });
    }
    m_settleTimer.setSingleShot(true);
    // paintMap restarts this timer on each frame with a new zoom, so it fires 150 ms after the
    // last of them.
    m_settleTimer.setInterval(150);
    connect(&m_settleTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_longPressTimer.setSingleShot(true);
    m_longPressTimer.setInterval(500);
    connect(&m_longPressTimer, &QTimer::timeout, this, [this] {
        if (!m_press || m_press->dragging)
            return;
        // Set before the signal, so that later moves do not pan and the release gives no tap.
        m_press->longPressed = true;
        const QPointF at = m_press->start;
        Q_EMIT longPressed(viewport().toPosition(at), at);
    });
}

MapView::~MapView() = default;

void MapView::attachLayer(MapLayer *layer)
{
    // The order of this list is the paint order from bottom to top; handleTap walks it backwards.
    m_layers.push_back(layer);
    connect(layer, &MapLayer::changed, this, qOverload<>(&QWidget::update));
    update();
}

Camera MapView::normalized(Camera camera) const
{
    // std::clamp lets a NaN through, so a zoom or centre that is not finite falls back to the
    // current camera before the clamping.
    if (!std::isfinite(camera.zoom))
        camera.zoom = m_camera.zoom;
    camera.zoom = std::clamp(camera.zoom, m_minZoom, m_maxZoom);
    if (!camera.center.isFinite())
        camera.center = m_camera.center;
    camera.center.latitude = std::clamp(camera.center.latitude, -kMaxMercatorLatitude, kMaxMercatorLatitude);
    // The longitude is clamped, not wrapped: 190 becomes 180, not -170.
    camera.center.longitude = std::clamp(camera.center.longitude, -180.0, 180.0);
    return camera;
}

void MapView::setCamera(const Camera &camera)
{
    // Stops a running animation even when the camera turns out to be equal; otherwise its next
    // value would move the map away again.
    stopAnimation();
    const Camera next = normalized(camera);
    if (next == m_camera)
        return;
    m_camera = next;
    update();
    Q_EMIT cameraChanged(m_camera);
}

void MapView::setZoomRange(double minZoom, double maxZoom)
{
    // The limits may come in either order. Passing the current camera through setCamera then
    // clamps it to the new range and ends an animation whose target was clamped to the old one.
    m_minZoom = std::min(minZoom, maxZoom);
    m_maxZoom = std::max(minZoom, maxZoom);
    setCamera(m_camera);
}

void MapView::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

void MapView::setCornerRadius(double radius, const QColor &outside)
{
    m_cornerRadius = std::max(0.0, radius);
    m_cornerColor = outside;
    // An invalid size differs from any real one, so the next paintCorners rebuilds the path for
    // the new radius.
    m_cornersSize = QSize();
    update();
}

void MapView::setAttribution(const QString &text)
{
    m_attribution = text;
    update();
}

void MapView::setNotice(const QString &text)
{
    if (text == m_notice)
        return;
    m_notice = text;
    update();
}

void MapView::setLongPressTime(std::chrono::milliseconds time)
{
    m_longPressTimer.setInterval(int(time.count()));
}

void MapView::stopAnimation()
{
    if (!m_animation)
        return;
    QVariantAnimation *animation = m_animation;
    // Cleared before stop(), because the animation's handlers compare themselves with m_animation
    // and so ignore whatever a stopped animation still emits. An interrupted move therefore gives
    // no animationFinished.
    m_animation = nullptr;
    animation->stop();
    // Deleted later because this can run inside one of the animation's own signals, for example
    // when a cameraChanged handler calls setCamera.
    animation->deleteLater();
}

bool MapView::isAnimating() const
{
    return m_animation != nullptr;
}

void MapView::animateTo(const Camera &target, std::chrono::milliseconds duration, const QEasingCurve &curve)
{
    stopAnimation();
    const Camera from = m_camera;
    const Camera to = normalized(target);
    // With nothing to animate, animationFinished comes before this call returns.
    if (duration.count() <= 0 || from == to) {
        setCamera(to);
        Q_EMIT animationFinished();
        return;
    }
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(int(duration.count()));
    m_animation->setEasingCurve(curve);
    QVariantAnimation *animation = m_animation;
    connect(animation, &QVariantAnimation::valueChanged, this, [this, animation, from, to](const QVariant &value) {
        if (animation != m_animation)
            return;
        const double t = value.toDouble();
        // Blends degrees and zoom linearly by the eased progress: from zoom 10 to 14, t = 0.5
        // gives 12. The longitude takes the plain difference, so a move from 170 to -170 passes
        // through 0 instead of crossing the 180 degree line.
        const Camera next = normalized({{from.center.latitude + (to.center.latitude - from.center.latitude) * t,
                                         from.center.longitude + (to.center.longitude - from.center.longitude) * t},
                                        from.zoom + (to.zoom - from.zoom) * t});
        if (next == m_camera)
            return;
        m_camera = next;
        update();
        Q_EMIT cameraChanged(m_camera);
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation, to] {
        if (animation != m_animation)
            return;
        // Cleared before the signals below, so their handlers see isAnimating() as false and may
        // start another move.
        m_animation = nullptr;
        animation->deleteLater();
        // Rounding in the blend can miss the target by a tiny amount; the end position is set
        // exactly.
        if (m_camera != to) {
            m_camera = to;
            update();
            Q_EMIT cameraChanged(m_camera);
        }
        Q_EMIT animationFinished();
    });
    animation->start();
}

void MapView::fitBounds(const LatLngBounds &bounds, double padding, bool animated)
{
    // A widget reports a default size before its first resize event, so width and height alone do
    // not tell whether it was laid out. The request waits for resizeEvent, a later one replaces
    // it, and `animated` is not kept.
    if (!m_sized || width() <= 0 || height() <= 0) {
        m_pendingFit = bounds;
        m_pendingFitPadding = padding;
        return;
    }
    m_pendingFit.reset();
    const Camera target = cameraToFit(bounds, QSizeF(size()), padding, m_minZoom, m_maxZoom);
    if (animated)
        animateTo(target);
    else
        setCamera(target);
}

void MapView::fitPoints(const QList<GeoPosition> &points, double padding, bool animated)
{
    if (const auto bounds = boundsOf(points))
        fitBounds(*bounds, padding, animated);
}

std::optional<LatLngBounds> MapView::visibleBounds() const
{
    if (!m_sized || width() <= 0 || height() <= 0)
        return std::nullopt;
    return viewport().visibleBounds();
}

MapViewport MapView::viewport() const
{
    return MapViewport(m_camera, QSizeF(size()));
}

// -- painting ---------------------------------------------------------------------------------------------------

void MapView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintMap(painter);
}

void MapView::paintMap(QPainter &painter)
{
    painter.fillRect(rect(), m_background);
    const MapViewport view = viewport();
    // The frame requested by the settle timer has the same zoom as the one before, so it does not
    // restart the timer and the repainting ends.
    if (view.zoom() != m_lastFrameZoom) {
        m_lastFrameZoom = view.zoom();
        m_settleTimer.start();
    }
    paintTiles(painter, view);
    for (MapLayer *layer : m_layers) {
        if (!layer->isVisible())
            continue;
        // Keeps a layer's pen, transform or clip from reaching the layers and texts painted after
        // it.
        painter.save();
        layer->paint(painter, view);
        painter.restore();
    }
    paintAttribution(painter);
    paintNotice(painter);
    paintCorners(painter);
}

void MapView::paintCorners(QPainter &painter)
{
    if (m_cornerRadius <= 0.0)
        return;
    // Painting the four corners over the map costs less than clipping every layer to a rounded shape.
    if (m_cornersSize != size()) {
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath inside;
        inside.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        // The path is the rectangle minus the rounded rectangle, kept until the size or radius
        // changes.
        m_corners = outside.subtracted(inside);
        m_cornersSize = size();
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(m_corners, m_cornerColor);
    painter.restore();
}

void MapView::paintTiles(QPainter &painter, const MapViewport &view)
{
    if (!m_tiles || width() <= 0 || height() <= 0)
        return;
    const TileCover cover = tileCover(view, m_tiles->minZoom(), m_tiles->maxZoom());
    const int z = cover.z;
    const double scale = cover.scale;
    const bool exact = std::abs(scale - 1.0) < 1e-9;
    const QPointF origin = cover.origin;

    // Rounds tile edges, not tile widths, so neighbours share an edge without gap or overlap. With
    // a tile size of 256, origin 0 and scale 1.3 the edges are 0, 333, 666 and 998, giving widths
    // of 333, 333 and 332.
    const auto edge = [&](int index, double originAxis) {
        return int(std::lround((index * double(kTileSize) - originAxis) * scale));
    };
    // While the zoom changes (an animation, a pinch) tiles are scaled quickly; once it rests between two
    // levels they are scaled smoothly, once per tile.
    const bool zooming = view.zoom() != m_lastPaintZoom;
    m_lastPaintZoom = view.zoom();
    // The scaled copies fit one zoom only.
    if (view.zoom() != m_scaledZoom) {
        m_scaledTiles.clear();
        m_scaledZoom = view.zoom();
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    QSet<TileKey> wanted;
    for (int y = cover.firstY; y <= cover.lastY; ++y) {
        const int top = edge(y, origin.y());
        const int bottom = edge(y + 1, origin.y());
        for (int x = cover.firstX; x <= cover.lastX; ++x) {
            const TileKey key{z, x, y};
            wanted.insert(key);
            // The corners of a QRect are inclusive, hence the -1 on the right and bottom.
            const QRect target(QPoint(edge(x, origin.x()), top), QPoint(edge(x + 1, origin.x()) - 1, bottom - 1));
            if (const QImage *image = m_tiles->image(key)) {
                // At scale 1 a tile of the standard size is copied pixel for pixel; an image of
                // another size still needs scaling.
                if (exact && image->size() == QSize(kTileSize, kTileSize)) {
                    painter.drawImage(target.topLeft(), *image);
                } else if (zooming) {
                    painter.drawImage(target, *image);
                } else {
                    QImage &scaled = m_scaledTiles[key];
                    // A new entry is a null image, so its size differs and it is filled here.
                    // Panning can also shift a rounded edge and change the target by a pixel,
                    // which makes a new copy.
                    if (scaled.size() != target.size())
                        scaled = image->scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                    painter.drawImage(target.topLeft(), scaled);
                }
                continue;
            }
            // Until the tile arrives, a part of a coarser tile in memory stands in for it.
            for (int up = 1; up <= 3 && up <= z; ++up) {
                // Each level up halves the tile coordinates. Tile (13, 6) two levels up lies in
                // (3, 1), at column 1 and row 2 of its 4 by 4 parts; for a parent 256 pixels wide
                // the source is the 64 pixel square at (64, 128).
                const QImage *parent = m_tiles->image({z - up, x >> up, y >> up});
                if (!parent)
                    continue;
                const double part = double(parent->width()) / (1 << up);
                const QRectF source((x & ((1 << up) - 1)) * part, (y & ((1 << up) - 1)) * part, part, part);
                painter.save();
                painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                painter.drawImage(QRectF(target), *parent, source);
                painter.restore();
                break;
            }
        }
    }
    // Panning at a resting zoom brings new tiles into view: the scaled copies of those that left it go.
    if (m_scaledTiles.size() > wanted.size())
        m_scaledTiles.removeIf([&wanted](const auto &entry) { return !wanted.contains(entry.key()); });
    // The set also holds tiles that are not loaded yet.
    m_tiles->setWanted(this, wanted);
}

void MapView::paintAttribution(QPainter &painter)
{
    if (m_attribution.isEmpty())
        return;
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QSize text = metrics.size(Qt::TextSingleLine, m_attribution);
    // Leaves 4 pixels beside the text and 2 above and below. A text of 150 by 14 in a view of 400
    // by 300 gets a box at (242, 282) that ends at the view's corner.
    const QRect box(width() - text.width() - 8, height() - text.height() - 4, text.width() + 8, text.height() + 4);
    painter.fillRect(box, QColor(255, 255, 255, 200));
    painter.setPen(QColor(0x33, 0x33, 0x33));
    painter.drawText(box, Qt::AlignCenter, m_attribution);
}

void MapView::paintNotice(QPainter &painter)
{
    if (m_notice.isEmpty())
        return;
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QRect band(0, 0, width(), metrics.height() + 8);
    painter.fillRect(band, QColor(0, 0, 0, 150));
    painter.setPen(Qt::white);
    painter.drawText(band.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     metrics.elidedText(m_notice, Qt::ElideRight, std::max(0, band.width() - 16)));
}

void MapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Set before the camera moves, so a cameraChanged handler already gets an answer from
    // visibleBounds().
    m_sized = true;
    // A fit stays pending through a resize to an empty size. It is applied before sizeChanged,
    // whose listeners then see the fitted camera.
    if (m_pendingFit && width() > 0 && height() > 0) {
        const LatLngBounds bounds = *m_pendingFit;
        m_pendingFit.reset();
        setCamera(cameraToFit(bounds, QSizeF(size()), m_pendingFitPadding, m_minZoom, m_maxZoom));
    }
    if (event->size() != event->oldSize())
        Q_EMIT sizeChanged(event->size());
}

// -- gestures ---------------------------------------------------------------------------------------------------

void MapView::placeUnitAt(const QPointF &anchor, const QPointF &at, double zoom)
{
    // Clamped before the scale is computed; a scale for a zoom the camera cannot take would let
    // the anchor slide at the limits.
    zoom = std::clamp(zoom, m_minZoom, m_maxZoom);
    const double scale = worldSize(zoom);
    // Works in world pixels, then returns to unit coordinates. For a world of 1024 pixels, anchor
    // (0.5, 0.5), `at` (100, 150) and a view of 400 by 300, the centre is (612, 512) / 1024, 100
    // pixels right of the anchor. Near the world's edge normalized() may limit it, and the anchor
    // then leaves `at`.
    const QPointF center = (anchor * scale - at + QPointF(width(), height()) / 2.0) / scale;
    const Camera next = normalized({unprojectUnit(center), zoom});
    if (next == m_camera)
        return;
    m_camera = next;
    update();
    Q_EMIT cameraChanged(m_camera);
}

void MapView::pressStarted(const QPointF &point)
{
    stopAnimation();
    const MapViewport view = viewport();
    // The view point plus the origin is a world pixel; divided by the scale it is a unit point
    // that stays valid at any zoom.
    m_press = Press{point, (point + view.origin()) / view.scale()};
    m_longPressTimer.start();
}

void MapView::pressMoved(const QPointF &point)
{
    if (!m_press || m_press->longPressed)
        return;
    if (!m_press->dragging) {
        const int slop = QGuiApplication::styleHints()->startDragDistance();
        // The distance is |dx| + |dy|: with a slop of 10, a move of (5, 5) is still a tap and (6,
        // 5) starts a drag. Once started, a drag stays one even if the pointer returns.
        if ((point - m_press->start).manhattanLength() <= slop)
            return;
        m_press->dragging = true;
        m_longPressTimer.stop();
    }
    // Places the original anchor instead of adding up steps, so no error accumulates and the map
    // catches up with the slop.
    placeUnitAt(m_press->anchorUnit, point, m_camera.zoom);
}

void MapView::pressEnded(const QPointF &point)
{
    m_longPressTimer.stop();
    if (!m_press)
        return;
    const Press press = *m_press;
    // Reset before handleTap, so the tap handlers run with no press in progress.
    m_press.reset();
    if (press.dragging || press.longPressed)
        return;
    handleTap(point);
}

void MapView::pressCancelled()
{
    m_longPressTimer.stop();
    m_press.reset();
}

void MapView::handleTap(const QPointF &point)
{
    const MapViewport view = viewport();
    // Topmost layer first, and the first one to handle the tap ends the search. Hidden layers are
    // skipped as they are in painting.
    for (auto layer = m_layers.rbegin(); layer != m_layers.rend(); ++layer) {
        if ((*layer)->isVisible() && (*layer)->tap(point, view))
            return;
    }
    Q_EMIT tapped(view.toPosition(point), point);
}

void MapView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressStarted(event->position());
    event->accept();
}

void MapView::mouseMoveEvent(QMouseEvent *event)
{
    pressMoved(event->position());
    event->accept();
}

void MapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressEnded(event->position());
    event->accept();
}

void MapView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Qt sends this event in place of the second press, so the press has to be started here for
    // its release to count.
    pressStarted(event->position());
    Q_EMIT doubleTapped(viewport().toPosition(event->position()), event->position());
    event->accept();
}

void MapView::wheelEvent(QWheelEvent *event)
{
    // A usual wheel notch is 120 units, so 120 gives half a zoom level. Without a vertical angle,
    // 100 pixels of scrolling count as a notch.
    double notches = event->angleDelta().y() / 120.0;
    if (notches == 0.0 && !event->pixelDelta().isNull())
        notches = event->pixelDelta().y() / 100.0;
    // Sideways scrolling goes on to the parent and leaves a running animation alone.
    if (notches == 0.0) {
        event->ignore();
        return;
    }
    stopAnimation();
    const MapViewport view = viewport();
    const QPointF at = event->position();
    placeUnitAt((at + view.origin()) / view.scale(), at, m_camera.zoom + notches * kWheelZoomStep);
    event->accept();
}

bool MapView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto *touch = static_cast<QTouchEvent *>(event);
        QList<QPointF> down;
        for (const QEventPoint &point : touch->points()) {
            if (point.state() != QEventPoint::Released)
                down.append(point.position());
        }
        if (down.size() >= 2) {
            const QPointF centre = (down[0] + down[1]) / 2.0;
            // At least 1, so that fingers on the same spot cause neither a division by zero nor a
            // logarithm of zero.
            const double distance = std::max(1.0, QLineF(down[0], down[1]).length());
            if (!m_pinch) {
                // The first finger had begun a press; without this it could still become a long
                // press during the pinch.
                pressCancelled();
                stopAnimation();
                const MapViewport view = viewport();
                m_pinch = Pinch{distance, m_camera.zoom, (centre + view.origin()) / view.scale()};
            } else {
                // Doubling the finger distance adds one zoom level and halving it takes one away,
                // counted from the start of the pinch. The anchor follows the moving centre, so
                // two fingers also pan.
                placeUnitAt(m_pinch->anchorUnit, centre,
                            m_pinch->startZoom + std::log2(distance / m_pinch->startDistance));
            }
        } else if (m_pinch) {
            // The fingers left one by one: the pinch ends when the last one is up.
            if (down.isEmpty())
                m_pinch.reset();
        } else if (!touch->points().isEmpty()) {
            // Taken from all points, not from `down`, which is empty when the last finger lifts.
            const QPointF at = touch->points().first().position();
            if (event->type() == QEvent::TouchBegin)
                pressStarted(at);
            else if (event->type() == QEvent::TouchUpdate)
                pressMoved(at);
            else
                pressEnded(at);
        }
        // Accepting the begin event is what brings the updates and the end; Qt may turn an
        // unaccepted touch into mouse events.
        event->accept();
        return true;
    }
    case QEvent::TouchCancel:
        pressCancelled();
        m_pinch.reset();
        event->accept();
        return true;
    case QEvent::NativeGesture: {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            stopAnimation();
            const MapViewport view = viewport();
            const QPointF at = gesture->position();
            // The value is a relative change: 0.25 means a factor of 1.25, about 0.32 zoom levels.
            placeUnitAt((at + view.origin()) / view.scale(), at, m_camera.zoom + std::log2(1.0 + gesture->value()));
            event->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

} // namespace velumo
