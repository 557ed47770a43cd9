#pragma once

#include "map/map_geometry.h"
#include "map/map_layers.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace velumo {

class TileSource;

/** The map: raster tiles of a TileSource under layers of lines, circles and markers.
 *
 *  Gestures: a drag pans, the wheel and a two-finger pinch zoom around the pointer or the fingers, a
 *  short press without movement is a tap, a press held still for the long-press time is a long press
 *  (and no tap follows). A tap goes to the topmost marker with a tap handler under it, otherwise to
 *  tapped(). The view takes every drag it starts, so a paged parent does not swipe under the map.
 *  The camera moves at once (setCamera) or animated (animateTo, fitBounds). The attribution the tile
 *  server asks for is drawn in the lower right corner. */
class MapView : public QWidget {
    Q_OBJECT
public:
    /** The camera's default motion: 500 ms on Cubic(0.42, 0, 0.58, 1). */
    static constexpr std::chrono::milliseconds kCameraDuration{500};
    [[nodiscard]] static QEasingCurve cameraCurve();

    /** `tiles` may be null (no tiles, the background only); it must outlive the view. */
    explicit MapView(TileSource *tiles, QWidget *parent = nullptr);
    ~MapView() override;

    [[nodiscard]] Camera camera() const { return m_camera; }
    /** Moves at once; the zoom is clamped to the zoom range, the centre to the Mercator square. */
    void setCamera(const Camera &camera);
    /** Moves along the curve; a gesture or another move stops it where it is. */
    void animateTo(const Camera &target, std::chrono::milliseconds duration = kCameraDuration,
                   const QEasingCurve &curve = cameraCurve());
    /** Shows the bounds with `padding` pixels free on every side; bounds of one point get the highest
     *  zoom. Before the view has a size the camera is computed for the size it gets first. */
    void fitBounds(const LatLngBounds &bounds, double padding, bool animated = true);
    /** fitBounds for the smallest bounds around the positions; nothing for an empty list. */
    void fitPoints(const QList<GeoPosition> &points, double padding, bool animated = true);
    [[nodiscard]] bool isAnimating() const;

    /** The part of the world the view shows; nullopt while the view has no size yet. */
    [[nodiscard]] std::optional<LatLngBounds> visibleBounds() const;
    [[nodiscard]] MapViewport viewport() const;

    [[nodiscard]] double minZoom() const { return m_minZoom; }
    [[nodiscard]] double maxZoom() const { return m_maxZoom; }
    /** By default the tile source's levels (0..19 without a source). */
    void setZoomRange(double minZoom, double maxZoom);

    void setBackgroundColor(const QColor &color);
    /** Rounds the view's corners: outside the rounding the view shows `outside` (what lies behind it). */
    void setCornerRadius(double radius, const QColor &outside);
    void setAttribution(const QString &text);
    [[nodiscard]] QString attribution() const { return m_attribution; }
    /** One short line along the top of the map (for example that the tile server cannot be reached);
     *  an empty text shows none. */
    void setNotice(const QString &text);
    [[nodiscard]] QString notice() const { return m_notice; }
    void setLongPressTime(std::chrono::milliseconds time);

    /** Adds a layer over the ones added before; the view owns it. */
    template <typename Layer> Layer *addLayer()
    {
        auto *layer = new Layer(this);
        attachLayer(layer);
        return layer;
    }
    [[nodiscard]] const std::vector<MapLayer *> &layers() const { return m_layers; }

    /** Paints tiles, layers and attribution with the painter (also used by render and benchmarks). */
    void paintMap(QPainter &painter);
    /** How many tiles are kept scaled for the zoom the view rests at. */
    [[nodiscard]] qsizetype scaledTileCount() const { return m_scaledTiles.size(); }

Q_SIGNALS:
    void tapped(const velumo::GeoPosition &position, const QPointF &viewPoint);
    void longPressed(const velumo::GeoPosition &position, const QPointF &viewPoint);
    /** The second press of a double click (each of its two presses still counts as a press, so its
     *  taps come as well). */
    void doubleTapped(const velumo::GeoPosition &position, const QPointF &viewPoint);
    void cameraChanged(const velumo::Camera &camera);
    /** The view's size changed (also when it gets its first size). */
    void sizeChanged(const QSize &size);
    void animationFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    void attachLayer(MapLayer *layer);
    void paintTiles(QPainter &painter, const MapViewport &viewport);
    void paintAttribution(QPainter &painter);
    void paintNotice(QPainter &painter);
    void paintCorners(QPainter &painter);
    void stopAnimation();
    void pressStarted(const QPointF &point);
    void pressMoved(const QPointF &point);
    void pressEnded(const QPointF &point);
    void pressCancelled();
    void handleTap(const QPointF &point);
    /** Moves the camera so that the unit point `anchor` lies under the view point `at`, at `zoom`. */
    void placeUnitAt(const QPointF &anchor, const QPointF &at, double zoom);
    [[nodiscard]] Camera normalized(Camera camera) const;

    QPointer<TileSource> m_tiles;
    Camera m_camera;
    double m_minZoom = 0.0;
    double m_maxZoom = 19.0;
    QColor m_background = QColor(0xE0, 0xE0, 0xE0);
    QString m_attribution;
    QString m_notice;
    double m_cornerRadius = 0.0;
    QColor m_cornerColor;
    QPainterPath m_corners; ///< the part outside the rounding, for m_cornersSize
    QSize m_cornersSize;
    std::vector<MapLayer *> m_layers;

    bool m_sized = false; ///< the view has been laid out at least once
    QVariantAnimation *m_animation = nullptr;
    std::optional<LatLngBounds> m_pendingFit; ///< a fit asked for before the view had a size
    double m_pendingFitPadding = 0.0;

    // The press being told apart: tap, long press or drag.
    struct Press {
        QPointF start;
        QPointF anchorUnit; ///< the world point under the finger when it went down
        bool dragging = false;
        bool longPressed = false;
    };
    std::optional<Press> m_press;
    QTimer m_longPressTimer;

    struct Pinch {
        double startDistance = 1.0;
        double startZoom = 0.0;
        QPointF anchorUnit;
    };
    std::optional<Pinch> m_pinch;

    double m_lastPaintZoom = -1.0;
    /** Frames of a moving zoom are drawn quickly (tiles and layers scaled); once the zoom has rested
     *  for a moment the map is drawn once more, properly. */
    QTimer m_settleTimer;
    double m_lastFrameZoom = -1.0;
    /** Tiles scaled for a zoom between two levels, kept while the zoom rests there. */
    QHash<TileKey, QImage> m_scaledTiles;
    double m_scaledZoom = -1.0;
};

} // namespace velumo
