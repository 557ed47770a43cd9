#pragma once

#include "model/color.h"
#include "model/geo_position.h"
#include "model/icon_ref.h"
#include "model/lat_lng.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace velumo {

// Drawable things held by records, as plain data. The map widget turns them into pictures; the model
// never touches a widget or a pixmap.

/** A line on the map: its positions and its drawing style. A default-constructed line is "an empty
 *  line" with the map view's default style. */
struct Polyline {
    QList<GeoPosition> points{};
    double strokeWidth = 1.0;        ///< logical pixels
    Color color = Color{0xFF2196F3}; ///< the map view's default line colour

    [[nodiscard]] bool isEmpty() const { return points.isEmpty(); }
    bool operator==(const Polyline &) const = default;
};

/** An image from the application's assets shown by a marker. */
struct MarkerImage {
    QString assetPath{}; ///< e.g. "assets/images/start-location.png"
    /** Image pixels per logical pixel: 2.0 shows the image at half its pixel size; nullopt resolves it at
     *  the display's own pixel ratio, as usual. */
    std::optional<double> scale{};

    bool operator==(const MarkerImage &) const = default;
};

/** A map marker: centred on `position`, `width` × `height` logical pixels, showing an icon glyph or an
 *  asset image. */
struct MarkerSpec {
    LatLng position{};
    double width = 30.0;
    double height = 30.0;
    std::variant<IconRef, MarkerImage> content = IconRef{};

    bool operator==(const MarkerSpec &) const = default;
};

} // namespace velumo
