#pragma once

#include "map/map_layers.h"
#include "model/charging_station.h"
#include "model/route_point.h"
#include "poi/charging_stations.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QWidget;

namespace velumo {

class AppDialog;
class MapScreen;

// The charging-station layer of the map page: the stations of the visible area as markers by power
// class, the search circles along the shown route, and the tap on a station, which shows its free
// charge points and can add it to the route as a stop-over.

/** The image of an asset decoded at `width` pixels (the height follows its aspect ratio), first frame,
 *  as PNG bytes; empty (and logged) when the asset cannot be read. */
QCoro::Task<QByteArray> loadMarkerIconBytes(QString assetPath, int width);

/** The three station icons, each 30 logical pixels wide, rendered for a screen of `deviceRatio`. */
struct ChargingStationIcons {
    QImage ac;
    QImage dc;
    QImage hpc;
    [[nodiscard]] const QImage &of(PowerClass powerClass) const;
};

/** Loads the three icons with `loadMarkerIconBytes` at 30 × `deviceRatio` pixels. */
QCoro::Task<ChargingStationIcons> loadChargingStationIcons(qreal deviceRatio);

/** The station's marker: 40 × 40, centred on the station, its class's icon at its own size in the
 *  middle; a tap runs `onTap`. */
[[nodiscard]] MapMarker chargingStationMarker(const ChargingStation &station, const ChargingStationIcons &icons,
                                              std::function<void()> onTap);

/** A search circle: `radiusM` metres on the ground, white at opacity 100/255, a border of 2 in
 *  0xB43F4A72. */
[[nodiscard]] MapCircle chargingSearchCircle(const GeoPosition &center, double radiusM);

/** Free and total charge points, "3 / 8"; the free count reads "?" while it is not known (below 0). */
[[nodiscard]] QString chargePointsText(const ChargingStation &station);
/** "⚡ 150 kW": the strongest charge point rounded to a whole number, halves away from zero. */
[[nodiscard]] QString chargingPowerText(const ChargingStation &station);

/** The stop-over a station becomes: a found `chargingStation` point named by the operator, at the
 *  station, with its address, both station identifiers and one default route step. */
[[nodiscard]] RoutePoint chargingStationStopOver(const ChargingStation &station);

/** Empties the page's station markers and loaded stations, loads the icons, asks GoingElectric for the
 *  stations of the map's visible bounds under the page's route configuration, and makes one marker per
 *  station; its tap runs `onChargingStationMarkerTap` for that station object. Fails while the map has
 *  no size yet (its visible bounds are not known). Does not redraw. */
QCoro::Task<> loadChargingStationMarkers(QPointer<MapScreen> page);

/** Replaces the page's search circles by one circle per sample point of the shown route's line, every
 *  `distanceSearchChargingStationsinKm` of the page's route configuration, with the radius
 *  `distanceMarkerForChargingStations` of the global parameters. No line: no circles. Does not
 *  redraw. */
QCoro::Task<> chargingSearchCirclesAlongRoute(QPointer<MapScreen> page);

/** The tap on a station marker: brings the station's free charge points up to date (from EnBW when it
 *  has an EnBW identifier, otherwise from its GoingElectric details, whose EnBW identifier it keeps for
 *  the next tap), shows `showChargingStationInfoDialog`, and on "as stop over destination" inserts the
 *  station after the route's start and recalculates (`routeInsertStopAndRecalculate`). The updates
 *  stay on `station`, the object behind the marker. Ends quietly when the page is gone. */
QCoro::Task<> onChargingStationMarkerTap(QPointer<MapScreen> page, std::shared_ptr<ChargingStation> station);

/** The station information: the operator, a divider, the address and a row with the free and total
 *  charge points and the power, in a box of 300 × 150 (following the box factors); "Cancel" ends it
 *  with false, "as stop over destination" with true. */
[[nodiscard]] AppDialog *buildChargingStationInfoDialog(const ChargingStation &station);
/** Shows buildChargingStationInfoDialog; false when dismissed. */
QCoro::Task<bool> showChargingStationInfoDialog(QWidget *context, ChargingStation station);

} // namespace velumo
