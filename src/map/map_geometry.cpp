/*
 * Converts between positions, the unit square, world pixels and view pixels, and works out which
 * tiles cover a view. The unit square is the hub: positions are projected into it, and multiplying
 * by worldSize gives pixels at a zoom. MapViewport fixes scale and origin once when it is
 * constructed, and tileCover repeats that calculation at a whole tile level. Longitudes are not
 * wrapped at 180 degrees.
 */
#include "map/map_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velumo {

namespace {

constexpr double kEarthCircumferenceM = 2.0 * std::numbers::pi * 6378137.0;

double clampLatitude(double latitude)
{
    return std::clamp(latitude, -kMaxMercatorLatitude, kMaxMercatorLatitude);
}

} // namespace

QPointF projectUnit(const GeoPosition &position)
{
    // Without the clamp, y would run off towards infinity near the poles; the equator gives y =
    // 0.5.
    const double lat = clampLatitude(position.latitude) * std::numbers::pi / 180.0;
    const double x = (position.longitude + 180.0) / 360.0;
    const double y = (1.0 - std::asinh(std::tan(lat)) / std::numbers::pi) / 2.0;
    return {x, y};
}

GeoPosition unprojectUnit(const QPointF &unit)
{
    const double longitude = unit.x() * 360.0 - 180.0;
    const double latitude = std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * unit.y()))) * 180.0 / std::numbers::pi;
    return {latitude, longitude};
}

double worldSize(double zoom)
{
    return kTileSize * std::exp2(zoom);
}

double metresPerPixel(double latitude, double zoom)
{
    // Mercator stretches away from the equator: at zoom 0 a pixel covers about 156,543 m at
    // latitude 0 and half that at 60.
    return kEarthCircumferenceM * std::cos(clampLatitude(latitude) * std::numbers::pi / 180.0) / worldSize(zoom);
}

TileKey tileAt(const GeoPosition &position, int zoom)
{
    const QPointF unit = projectUnit(position);
    const int count = 1 << zoom;
    // Longitude 180 gives u = 1, which at zoom 1 floors to column 2 although the last is 1; the
    // clamp puts it there.
    const auto index = [count](double u) { return std::clamp(int(std::floor(u * count)), 0, count - 1); };
    return {zoom, index(unit.x()), index(unit.y())};
}

Camera cameraToFit(const LatLngBounds &bounds, QSizeF viewSize, double padding, double minZoom, double maxZoom)
{
    const QPointF northWest = projectUnit({bounds.north, bounds.west});
    const QPointF southEast = projectUnit({bounds.south, bounds.east});
    const double width = std::abs(southEast.x() - northWest.x()) * kTileSize; // at zoom 0
    const double height = std::abs(southEast.y() - northWest.y()) * kTileSize;
    // Padding may use up the whole view; keeping at least one pixel keeps the logarithms below
    // finite.
    const double freeWidth = std::max(1.0, viewSize.width() - 2.0 * padding);
    const double freeHeight = std::max(1.0, viewSize.height() - 2.0 * padding);

    // A side without extent puts no limit on the zoom; with none on either side the bounds are a
    // single point, which the tile server's maximum zoom shows best.
    double zoom = maxZoom;
    // Each zoom level doubles the width: 90 degrees of longitude are 64 pixels at zoom 0, so 512
    // free pixels allow log2(512 / 64) = 3.
    if (width > 0.0)
        zoom = std::min(zoom, std::log2(freeWidth / width));
    if (height > 0.0)
        zoom = std::min(zoom, std::log2(freeHeight / height));
    zoom = std::clamp(zoom, minZoom, maxZoom);

    // The middle is taken in projected space, because the mean latitude would not sit halfway up
    // the view.
    const QPointF middle = (northWest + southEast) / 2.0;
    return {unprojectUnit(middle), zoom};
}

TileCover tileCover(const MapViewport &viewport, int minLevel, int maxLevel)
{
    TileCover cover;
    cover.z = std::clamp(int(std::lround(viewport.zoom())), minLevel, maxLevel);
    // Zoom 15.4 takes level 15 and draws its tiles 2^0.4, about 1.32, times larger; dividing the
    // view size by this gives tile pixels.
    cover.scale = std::exp2(viewport.zoom() - cover.z);
    const QSizeF size = viewport.size();
    cover.origin = projectUnit(viewport.camera().center) * worldSize(cover.z) -
                   QPointF(size.width(), size.height()) / (2.0 * cover.scale);
    const int count = 1 << cover.z;
    // The range is cut to the grid; a view wholly beside the world ends with last below first, for
    // which count() returns 0.
    cover.firstX = std::max(0, int(std::floor(cover.origin.x() / kTileSize)));
    cover.lastX = std::min(count - 1, int(std::floor((cover.origin.x() + size.width() / cover.scale) / kTileSize)));
    cover.firstY = std::max(0, int(std::floor(cover.origin.y() / kTileSize)));
    cover.lastY = std::min(count - 1, int(std::floor((cover.origin.y() + size.height() / cover.scale) / kTileSize)));
    return cover;
}

MapViewport::MapViewport(const Camera &camera, QSizeF size) : m_camera(camera), m_size(size)
{
    m_scale = worldSize(camera.zoom);
    const QPointF center = projectUnit(camera.center) * m_scale;
    m_origin = center - QPointF(size.width() / 2.0, size.height() / 2.0);
}

QPointF MapViewport::toView(const GeoPosition &position) const
{
    return unitToView(projectUnit(position));
}

GeoPosition MapViewport::toPosition(const QPointF &viewPoint) const
{
    return unprojectUnit((viewPoint + m_origin) / m_scale);
}

LatLngBounds MapViewport::visibleBounds() const
{
    const GeoPosition northWest = toPosition({0.0, 0.0});
    const GeoPosition southEast = toPosition({m_size.width(), m_size.height()});
    // A view wider than the world reaches past 180 degrees, so the edges are cut there.
    return {std::max(southEast.latitude, -90.0), std::max(northWest.longitude, -180.0),
            std::min(northWest.latitude, 90.0), std::min(southEast.longitude, 180.0)};
}

} // namespace velumo
