#pragma once

#include "map/map_layers.h"
#include "map/map_view.h"
#include "model/charging_station.h"
#include "model/notification_data.h"
#include "model/route_configuration.h"
#include "model/route_data.h"
#include "model/shared_position.h"
#include "navigation/map_page_hooks.h"
#include "poi/speed_cameras_along_route.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace velumo {

class IconButton;
class TileSource;

/** The map page, the first tab of the home screen: the map with the lines of the calculated
 *  alternatives, the markers of the shown route's points, the own position and, on request, charging
 *  stations with their search circles and speed cameras; a trusted user's shared position as a moving
 *  marker; under the map the elevation chart of the alternatives. Its app bar holds the six buttons
 *  (plan or edit the route, navigate, route-calculation properties, charging stations on or off,
 *  delete the route, recentre).
 *
 *  A tap opens the route summary while a route is shown, and otherwise makes the tapped place the
 *  current position; a long press adds a stop-over there and recalculates.
 *
 *  The page holds the global route objects themselves (the current route, the calculated routes, the
 *  route configuration); the calculation and the refresh replace its references. Every handler that
 *  changes what is drawn ends with redraw(). */
class MapScreen : public QWidget, public SpeedCameraMapPage {
    Q_OBJECT
public:
    /** `tiles`: the tile layer (the shared one of the run when null). */
    explicit MapScreen(TileSource *tiles = nullptr, QWidget *parent = nullptr);
    ~MapScreen() override;

    // -- state -------------------------------------------------------------------------------------------------
    [[nodiscard]] MapView *mapController() const { return m_map; }
    [[nodiscard]] bool chargingStationsShown() const { return m_chargingStationsShown; }
    void setChargingStationsShown(bool shown) { m_chargingStationsShown = shown; }
    [[nodiscard]] const std::shared_ptr<RouteData> &shownRoute() const { return m_shownRoute; }
    void setShownRoute(std::shared_ptr<RouteData> route);
    [[nodiscard]] const RouteList &calculatedRoutes() const { return m_calculatedRoutes; }
    void setCalculatedRoutes(RouteList routes) { m_calculatedRoutes = std::move(routes); }
    [[nodiscard]] const std::shared_ptr<RouteConfiguration> &routeConfiguration() const { return m_routeConfiguration; }
    /** True while the shown route holds data (its model state is not `empty`). */
    [[nodiscard]] bool isRouteShown() const;

    QList<MapMarker> chargingStationMarkers;
    /** The stations behind `chargingStationMarkers`, in the same order; each marker's tap holds its
     *  station object, which the tap brings up to date. */
    QList<std::shared_ptr<ChargingStation>> loadedStations;
    QList<MapMarker> speedCameraMarkers;
    QList<MapCircle> searchCircles;
    std::optional<MapMarker> sharedPositionMarker;
    MapMarker ownPositionMarker;

    /** Draws the page again from its state. */
    void redraw();
    /** Sizes the markers by the current scale factors and redraws. */
    void applyScale();
    /** A fresh position fix came after the page was made: the own-position marker moves there, and
     *  so does the map while it still shows the start position. */
    void onPositionFix(const GeoPosition &position);

    // -- handlers ----------------------------------------------------------------------------------------------
    void onMapTap(GeoPosition position);
    QCoro::Task<> onMapLongPress(GeoPosition position);
    /** The map's size changed: fits the shown route after the next frame, and, once the size has
     *  settled, loads the speed cameras along it when the configuration shows them. */
    void onMapSizeChanged();
    /** The speed-camera hook of the page (its settle time is what tests change). */
    [[nodiscard]] SpeedCameraMapHook *speedCameraHook() const { return m_speedCameraHook; }
    void fitToShownRoute();
    void openRoutePlanning();
    QCoro::Task<> startNavigation();
    /** The route-calculation properties for the page's route configuration; a change of the speed-camera
     *  option shows or removes the cameras along the shown route at once. */
    QCoro::Task<> openRouteCalculationProperties();
    /** Switches the charging-station layer; switched on, it loads the stations of the visible area and
     *  the search circles along the shown route. */
    QCoro::Task<> toggleChargingStations();
    void clearRoute();
    void recenter();

    // -- parts, for the areas that extend the page and for tests ---------------------------------------------
    [[nodiscard]] IconButton *routePlanningButton() const { return m_planButton; }
    [[nodiscard]] IconButton *navigationButton() const { return m_navigateButton; }
    [[nodiscard]] IconButton *propertiesButton() const { return m_propertiesButton; }
    [[nodiscard]] IconButton *chargingStationsButton() const { return m_chargingButton; }
    [[nodiscard]] IconButton *clearRouteButton() const { return m_clearButton; }
    [[nodiscard]] IconButton *recenterButton() const { return m_recenterButton; }
    [[nodiscard]] PolylineLayer *routeLineLayer() const { return m_lines; }
    [[nodiscard]] MarkerLayer *markerLayer() const { return m_markers; }
    [[nodiscard]] MarkerLayer *sharedPositionLayer() const { return m_shared; }
    [[nodiscard]] CircleLayer *searchCircleLayer() const { return m_circles; }
    [[nodiscard]] QWidget *elevationChart() const { return m_elevationChart; }

    // -- what the speed cameras along the route need ----------------------------------------------------------
    [[nodiscard]] std::shared_ptr<RouteData> speedCameraRoute() const override { return m_shownRoute; }
    [[nodiscard]] bool showsSpeedCameras() const override;
    void fitCameraToRouteLater() override;
    /** Replaces the markers of `speedCameraMarkers` that belong to the route (their ids start with
     *  "speedCamera/<routeId>/"). */
    void setRouteSpeedCameraMarkers(const QString &routeId, QList<MarkerSpec> markers) override;
    void redrawSpeedCameraPage() override { redraw(); }

private:
    void buildLayout();
    void updateRouteLines();
    void updateElevationChart();

    QPointer<MapView> m_map;
    PolylineLayer *m_lines = nullptr;
    CircleLayer *m_circles = nullptr;
    MarkerLayer *m_shared = nullptr;
    MarkerLayer *m_markers = nullptr;
    QLabel *m_title = nullptr;
    IconButton *m_planButton = nullptr;
    IconButton *m_navigateButton = nullptr;
    IconButton *m_propertiesButton = nullptr;
    IconButton *m_chargingButton = nullptr;
    IconButton *m_clearButton = nullptr;
    IconButton *m_recenterButton = nullptr;
    QWidget *m_gap = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_elevationChart = nullptr;
    SpeedCameraMapHook *m_speedCameraHook = nullptr;

    bool m_chargingStationsShown = false;
    std::shared_ptr<RouteData> m_shownRoute;
    RouteList m_calculatedRoutes;
    std::shared_ptr<RouteConfiguration> m_routeConfiguration;
    struct LineKey {
        const void *points = nullptr;
        qsizetype count = 0;
        quint32 color = 0;
        bool operator==(const LineKey &) const = default;
    };
    QList<LineKey> m_drawnLines; ///< what the line layer holds, to skip setting it again
    RouteList m_chartRoutes;     ///< the routes the elevation chart was made for
};

/** The own-position marker at a position: 40 × icon factor, the image "current-location-overview.png"
 *  at the icon factor as its scale, standing on the position. */
[[nodiscard]] MapMarker ownPositionMarkerAt(const GeoPosition &position);

/** The shared-position marker's size: 130 × width factor by 130 × height factor. */
[[nodiscard]] QSizeF sharedPositionMarkerSize();

/** The map marker of a route point's marker record (asset image or icon glyph). */
[[nodiscard]] MapMarker mapMarkerFrom(const MarkerSpec &spec);

/** An animated camera fit to the smallest bounds around the positions with 50 pixels free on every
 *  side; nothing for an empty list. One position (or positions all alike) gets the tile server's
 *  highest zoom. */
void fitCameraToPoints(const QList<GeoPosition> &positions, MapView &mapController);

/** Removes the shared-position marker, moves the camera to the own position keeping the zoom, and
 *  cancels the position-share refresh. */
void centerOnCurrentPosition(MapScreen &page);

/** Shows where the trusted user of the share selection is: asks the backend for the position, and
 *  unless it is exactly (0, 0), snaps it to the road, shows it as a moving marker and moves the
 *  camera to the position as shared. */
QCoro::Task<> showSharedPosition(QPointer<MapScreen> page);

/** The content of the shared-position marker: the sharing user's picture (base64 of the newest
 *  position-share notification, decoded under a size limit), the trusted user's name, the share's
 *  date with "o'clock", and the image "shared-location.png". Texts are drawn as plain text. */
[[nodiscard]] MarkerPainter sharedPositionMarkerContent(const SharedPosition &position);

/** Decodes a picture sent as base64 text under the limits of `decodePictureText` (another user's
 *  data); a null image when it cannot be read. */
[[nodiscard]] QImage decodeSharedPicture(const QString &base64);

/** The route summary: a dialog titled `title` over the overview of `routes`, 600 wide, with one close
 *  button, which closes it and then calls `onClosed`. Completes when the dialog is gone. */
QCoro::Task<> showRouteSummaryDialog(QWidget *context, std::function<void()> onClosed, RouteList routes, QString title);

} // namespace velumo
