#pragma once

#include "model/geo_position.h"
#include "model/lat_lng_bounds.h"

#include <QHashFunctions>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <algorithm>
#include <optional>

namespace velumo {

// Web-Mercator (EPSG:3857) as raster tile servers use it: square tiles of 256 pixels, zoom z shows
// the world as 2^z × 2^z tiles, tile (0, 0) in the north-west corner.

inline constexpr int kTileSize = 256;
/** The latitude where the Mercator square ends (atan(sinh(π)) in degrees). */
inline constexpr double kMaxMercatorLatitude = 85.0511287798066;

/** The smallest bounds holding every position; nullopt for an empty range. Non-finite positions are
 *  skipped. */
template <typename Range> [[nodiscard]] std::optional<LatLngBounds> boundsOf(const Range &positions)
{
    std::optional<LatLngBounds> bounds;
    for (const auto &p : positions) {
        if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude))
            continue;
        if (!bounds) {
            bounds = LatLngBounds{p.latitude, p.longitude, p.latitude, p.longitude};
            continue;
        }
        bounds->south = std::min(bounds->south, p.latitude);
        bounds->north = std::max(bounds->north, p.latitude);
        bounds->west = std::min(bounds->west, p.longitude);
        bounds->east = std::max(bounds->east, p.longitude);
    }
    return bounds;
}

/** Where the map looks: the position in the middle of the view and the zoom (fractional zooms scale
 *  the tiles of the nearest level). */
struct Camera {
    GeoPosition center;
    double zoom = 16.0;
    bool operator==(const Camera &) const = default;
};

/** A tile of the server's grid. */
struct TileKey {
    int z = 0;
    int x = 0;
    int y = 0;
    bool operator==(const TileKey &) const = default;
};

inline size_t qHash(const TileKey &key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.z, key.x, key.y);
}

/** The position as a point of the unit square: x from west (0) to east (1), y from north (0) to south
 *  (1). Latitudes beyond the Mercator square are clamped to its edge. */
[[nodiscard]] QPointF projectUnit(const GeoPosition &position);
/** The inverse of projectUnit. */
[[nodiscard]] GeoPosition unprojectUnit(const QPointF &unit);

/** The width of the whole world in pixels at a zoom: 256 · 2^zoom. */
[[nodiscard]] double worldSize(double zoom);

/** Metres on the ground that one pixel covers at a latitude and zoom. */
[[nodiscard]] double metresPerPixel(double latitude, double zoom);

/** The tile that holds a position at an integer zoom. */
[[nodiscard]] TileKey tileAt(const GeoPosition &position, int zoom);

/** The camera that shows the bounds with `padding` pixels free on every side of a view of `viewSize`,
 *  at the largest zoom that fits, clamped to [minZoom, maxZoom]. Bounds of one point (or of identical
 *  points) have no extent: they get maxZoom, the closest the tile server can show. */
[[nodiscard]] Camera cameraToFit(const LatLngBounds &bounds, QSizeF viewSize, double padding, double minZoom,
                                 double maxZoom);

class MapViewport;

/** The tiles that cover a view: the level nearest the camera's zoom (within the server's levels),
 *  how much they are scaled, and the range of tile columns and rows. */
struct TileCover {
    int z = 0;
    double scale = 1.0; ///< view pixels per tile pixel
    QPointF origin;     ///< the tile pixel of the level in the view's top-left corner
    int firstX = 0;
    int lastX = -1;
    int firstY = 0;
    int lastY = -1;

    [[nodiscard]] int count() const { return std::max(0, lastX - firstX + 1) * std::max(0, lastY - firstY + 1); }
};
[[nodiscard]] TileCover tileCover(const MapViewport &viewport, int minLevel, int maxLevel);

/** A camera on a view of a given size: converts between positions and view pixels. */
class MapViewport {
public:
    MapViewport() = default;
    MapViewport(const Camera &camera, QSizeF size);

    [[nodiscard]] const Camera &camera() const { return m_camera; }
    [[nodiscard]] QSizeF size() const { return m_size; }
    [[nodiscard]] double zoom() const { return m_camera.zoom; }
    /** The world's size in pixels at the camera's zoom. */
    [[nodiscard]] double scale() const { return m_scale; }
    /** The world pixel (at the camera's zoom) in the view's top-left corner. */
    [[nodiscard]] QPointF origin() const { return m_origin; }

    [[nodiscard]] QPointF toView(const GeoPosition &position) const;
    [[nodiscard]] QPointF unitToView(const QPointF &unit) const
    {
        return {unit.x() * m_scale - m_origin.x(), unit.y() * m_scale - m_origin.y()};
    }
    [[nodiscard]] GeoPosition toPosition(const QPointF &viewPoint) const;
    /** The positions of the view's corners (south-west to north-east). */
    [[nodiscard]] LatLngBounds visibleBounds() const;

private:
    Camera m_camera;
    QSizeF m_size;
    double m_scale = kTileSize;
    QPointF m_origin;
};

} // namespace velumo
