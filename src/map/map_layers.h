#pragma once

#include "map/map_geometry.h"
#include "model/map_shapes.h"

#include <QCache>
#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPolygonF>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

class QPainter;
class QVariantAnimation;

namespace velumo {

/** The cubic curve from (0, 0) to (1, 1) with the control points (x1, y1) and (x2, y2). */
[[nodiscard]] QEasingCurve cubicCurve(double x1, double y1, double x2, double y2);

/** One layer of a map view, drawn over the tiles and the layers added before it. A layer asks for a
 *  repaint with changed(); the view that holds it repaints. */
class MapLayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MapLayer() override;
    virtual void paint(QPainter &painter, const MapViewport &viewport) = 0;
    /** A tap at a view point; true when the layer handled it (the map then sees no tap). */
    virtual bool tap(const QPointF &viewPoint, const MapViewport &viewport);
    void setVisible(bool visible);
    [[nodiscard]] bool isVisible() const { return m_visible; }

Q_SIGNALS:
    void changed();

private:
    bool m_visible = true;
};

/** The drawing of a layer kept in tiles of 256 pixels over the world while the map rests at a zoom:
 *  each tile is drawn once, and a panning frame only copies the tiles in view. The first frame at a new
 *  zoom is drawn directly, and so is every frame of a zoom animation, whose frames never repeat a zoom;
 *  a layer whose drawing scales with the map (lines, circles) may instead show the tiles of the zoom it
 *  rested at, scaled (paintScaled). A layer clears the tiles whenever what it draws changes. */
class LayerTiles {
public:
    /** Draws the part `area` (world pixels at the frame's zoom) of the layer into a tile. `painter()`
     *  gives the tile's painter, its origin at the area's top left; it is made at the first call, so a
     *  tile without content stays empty and costs nothing to show. */
    using DrawTile = std::function<void(const QRectF &area, const std::function<QPainter &()> &painter)>;

    explicit LayerTiles(int maxTiles = 192);
    /** Whether this frame is drawn directly; also takes note of the frame's zoom. */
    [[nodiscard]] bool drawsDirectly(const MapViewport &viewport);
    /** Copies the tiles the viewport shows, drawing those not kept yet. */
    void paint(QPainter &painter, const MapViewport &viewport, const DrawTile &draw);
    /** A frame of a zoom animation within one level of the zoom the tiles are kept for: those tiles
     *  (drawing the ones not kept yet at that zoom) scaled to the frame, quickly. False, drawing nothing,
     *  when no tiles are kept or the frame's zoom is further away; `draw` gets areas at keptZoom(). */
    bool paintScaled(QPainter &painter, const MapViewport &viewport, const DrawTile &draw);
    /** The zoom the kept tiles are drawn for; negative before the first. */
    [[nodiscard]] double keptZoom() const { return m_zoom; }
    void clear();
    /** How many tiles with content were drawn so far. */
    [[nodiscard]] int tilesRendered() const { return m_rendered; }

private:
    /** The kept tile at (x, y), drawn first when it is not kept; null when it has no content. */
    const QImage *tile(int x, int y, const DrawTile &draw);

    QCache<TileKey, QImage> m_tiles; ///< a null image marks a tile without content
    double m_zoom = -1.0;            ///< the zoom the kept tiles are drawn for
    qreal m_ratio = 0.0;
    double m_lastZoom = -1.0; ///< the zoom of the frame before
    int m_rendered = 0;
};

/** A line through positions. */
struct MapPolyline {
    QList<GeoPosition> points;
    double width = 1.0; ///< logical pixels
    QColor color = QColor(0xFF, 0x21, 0x96, 0xF3);
    Qt::PenCapStyle cap = Qt::RoundCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;
};

/** Lines, drawn in list order (a later line lies over the earlier ones). Each line is reduced to the
 *  pixel grid of the zoom (points that fall into the pixel of the point before are left out, and so
 *  are points that bend it by less than half a pixel) and clipped to the view, so long lines cost
 *  what their visible part costs. While the zoom stays the same (the map rests or pans) the layer
 *  keeps what it drew in tiles of 256 pixels and only draws the tiles that come into view; while the
 *  zoom changes it draws the visible part directly. */
class PolylineLayer : public MapLayer {
    Q_OBJECT
public:
    explicit PolylineLayer(QObject *parent = nullptr);
    void setLines(QList<MapPolyline> lines);
    [[nodiscard]] const QList<MapPolyline> &lines() const { return m_lines; }
    void paint(QPainter &painter, const MapViewport &viewport) override;

    /** The pieces of the line that the viewport shows (view pixels), after the reduction and clipping
     *  to the view grown by `margin` pixels on every side. */
    [[nodiscard]] QList<QPolygonF> visibleRuns(int lineIndex, const MapViewport &viewport, double margin);
    /** How many cached tiles were drawn so far (each once while the lines stay the same). */
    [[nodiscard]] int tilesRendered() const { return m_tiles.tilesRendered(); }

private:
    struct Level {
        std::vector<QPointF> points;     ///< world pixels at the level's zoom
        std::vector<QRectF> chunkBounds; ///< bounds of each run of kChunk segments
    };
    struct Prepared {
        std::vector<QPointF> unit;   ///< the projected positions
        std::map<int, Level> levels; ///< by integer zoom, a few kept
    };
    const Level &level(Prepared &prepared, int zoom);
    /** The runs of a reduced line inside `clip` (world pixels of the level), mapped by `toTarget`. */
    template <typename Map> QList<QPolygonF> runsIn(const Level &level, const QRectF &clip, Map toTarget) const;
    void paintDirect(QPainter &painter, const MapViewport &viewport);
    void drawTile(const QRectF &area, double zoom, const std::function<QPainter &()> &painter);

    QList<MapPolyline> m_lines;
    std::vector<Prepared> m_prepared;
    LayerTiles m_tiles;
};

/** A circle whose radius is a distance on the ground. */
struct MapCircle {
    GeoPosition center;
    double radiusM = 0.0;
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    double borderWidth = 0.0;
};

/** Circles, drawn in list order; kept in tiles while the map rests at a zoom. */
class CircleLayer : public MapLayer {
    Q_OBJECT
public:
    using MapLayer::MapLayer;
    void setCircles(QList<MapCircle> circles);
    [[nodiscard]] const QList<MapCircle> &circles() const { return m_circles; }
    void paint(QPainter &painter, const MapViewport &viewport) override;
    /** The radius in view pixels of a circle under a viewport. */
    [[nodiscard]] static double radiusInPixels(const MapCircle &circle, const MapViewport &viewport);

private:
    /** Draws the circles that reach into `area` (world pixels at the viewport's zoom). */
    void drawCircles(const QRectF &area, const MapViewport &viewport, const std::function<QPainter &()> &painter);

    QList<MapCircle> m_circles;
    std::vector<QPointF> m_units; ///< the projected centres
    LayerTiles m_tiles;
};

/** A glyph of an icon font as a marker's content. */
struct MarkerGlyph {
    QFont font; ///< with its pixel size
    QString text;
    QColor color = Qt::white;
};

/** Draws a marker's content into its box (for content made of several parts). */
using MarkerPainter = std::function<void(QPainter &painter, const QRectF &box)>;

/** How a marker moves when it gets a new position under the same id. */
struct MarkerMotion {
    std::chrono::milliseconds duration{300};
    QEasingCurve curve = QEasingCurve::Linear;
};

/** Where a marker's box sits: the fraction of the box (0..1 across, 0..1 down) that lies on the
 *  position. */
namespace MarkerAnchor {
inline const QPointF center{0.5, 0.5};
inline const QPointF above{0.5, 1.0}; ///< the position at the bottom centre: the marker stands on it
inline const QPointF below{0.5, 0.0}; ///< the position at the top centre: the marker hangs below it
} // namespace MarkerAnchor

/** A marker: a box of `size` logical pixels placed by its anchor on the position. An asset image
 *  keeps its own size (its pixels divided by its scale), shrunk to fit the box when larger, centred;
 *  a QImage is stretched over the box; a glyph is centred in it. */
struct MapMarker {
    QString id; ///< identifies the marker across setMarkers calls (for motion); may be empty
    GeoPosition position;
    QSizeF size{30.0, 30.0};
    QPointF anchor = MarkerAnchor::center;
    std::variant<std::monostate, MarkerImage, MarkerGlyph, QImage, MarkerPainter> content;
    std::optional<MarkerMotion> motion;
    std::function<void()> onTap;
};

/** Markers, drawn in list order. A marker with a motion that gets a new position under its id moves
 *  there along the motion's curve instead of jumping. While none moves and the map rests at a zoom,
 *  the markers are kept in tiles (many markers cost a panning frame no more than a few). */
class MarkerLayer : public MapLayer {
    Q_OBJECT
public:
    using MapLayer::MapLayer;
    ~MarkerLayer() override;
    void setMarkers(QList<MapMarker> markers);
    [[nodiscard]] const QList<MapMarker> &markers() const { return m_markers; }
    /** Where a marker is drawn now (between two positions while it moves). */
    [[nodiscard]] GeoPosition shownPosition(int index) const;
    [[nodiscard]] bool isMoving() const;
    /** The box of a marker in view pixels. */
    [[nodiscard]] QRectF boxOf(int index, const MapViewport &viewport) const;
    void paint(QPainter &painter, const MapViewport &viewport) override;
    bool tap(const QPointF &viewPoint, const MapViewport &viewport) override;

private:
    struct Motion {
        GeoPosition from;
        GeoPosition to;
        double progress = 0.0;
        QVariantAnimation *animation = nullptr;
    };
    struct Prepared {
        QPointF unit;
        /** The asset, ready to draw at `imageRatio` (0: not prepared yet). Held by value: the shared
         *  cache of rendered assets moves its entries when it grows. */
        QImage image;
        qreal imageRatio = 0.0;
    };
    void paintContent(QPainter &painter, int index, const QRectF &box);
    /** Draws the markers whose boxes reach into `area` (world pixels at the viewport's zoom). */
    void drawMarkers(const QRectF &area, const MapViewport &viewport, const std::function<QPainter &()> &painter);

    QList<MapMarker> m_markers;
    std::vector<Prepared> m_prepared;
    QHash<QString, Motion> m_motions;
    LayerTiles m_tiles;
};

/** An asset image as a marker draws it: the pixels of ":/<assetPath>" (or of the file), at its size
 *  (pixels ÷ scale, 1 when the scale is not given) shrunk to fit `box`, rendered for `deviceRatio`.
 *  Cached; a null image when the asset cannot be read. The reference is valid only until the next
 *  call (the cache moves its entries as it grows): keep a copy, which shares the pixels. UI thread
 *  only. */
[[nodiscard]] const QImage &markerAssetImage(const MarkerImage &asset, QSizeF box, qreal deviceRatio);

} // namespace velumo
