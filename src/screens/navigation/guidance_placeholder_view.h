#pragma once

#include "map/map_layers.h"
#include "model/charging_station.h"
#include "model/map_shapes.h"
#include "navigation/map_charging_layer.h"
#include "model/geo_position.h"
#include "model/route_data.h"
#include "platform/guidance.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velumo {

class IconButton;
class MapView;
class TileSource;

/** What stands where the turn-by-turn guidance view would be, on a platform without one: the map
 *  with the route and the own position, a card saying that guidance is not available here, and the
 *  desktop stand-ins for the platform's gestures: press and hold on the map (the next point is
 *  reached), a double click (listen for a spoken command), the microphone button (the voice-message
 *  event) and the leave button (the platform's back action).
 *
 *  Like a guidance view it reports its creation once, when it is first shown, with the controller of
 *  the guidance it stands for (on this platform one whose every call fails). */
class GuidancePlaceholderView : public QWidget {
    Q_OBJECT
public:
    /** `tiles`: the tile layer (the shared one of the run when null). */
    GuidancePlaceholderView(std::shared_ptr<GuidanceService> guidance, TileSource *tiles = nullptr,
                            QWidget *parent = nullptr);

    /** Shows the route's line and the markers of its points; the first call fits the map to the line. */
    void showRoute(const RouteData &route);
    /** Moves the own-position marker; with `follow`, the map is centred on it. */
    void showOwnPosition(const GeoPosition &position, bool follow);
    /** The charging stations and speed cameras around the own position, drawn over the route (where
     *  the platform has guidance, its view shows them instead). Stations show the map page's icons by
     *  power class. */
    void showLayerMarkers(const QList<ChargingStation> &stations, const QList<MarkerSpec> &speedCameras);
    /** Keeps the top `inset` pixels free for what the screen lays over them (the stop overview). */
    void setTopInset(int inset);
    /** Sizes the markers and buttons by the current scale factors. */
    void applyScale();

    [[nodiscard]] MapView *map() const { return m_map; }
    [[nodiscard]] MarkerLayer *markerLayer() const { return m_markers; }
    [[nodiscard]] PolylineLayer *routeLineLayer() const { return m_lines; }
    [[nodiscard]] QPushButton *leaveButton() const { return m_leave; }
    [[nodiscard]] IconButton *microphoneButton() const { return m_microphone; }
    [[nodiscard]] QLabel *noticeLabel() const { return m_notice; }

Q_SIGNALS:
    void viewCreated(std::shared_ptr<velumo::GuidanceViewController> controller);
    void pointReachedRequested();
    void commandRequested();
    void voiceMessageRequested();
    void leaveRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateMarkers();
    /** The station icons arrived: the station markers are drawn with them. */
    void takeStationIcons(ChargingStationIcons icons);
    friend QCoro::Task<> loadPlaceholderStationIcons(QPointer<GuidancePlaceholderView> view, qreal ratio);

    std::shared_ptr<GuidanceService> m_guidance;
    MapView *m_map;
    PolylineLayer *m_lines = nullptr;
    MarkerLayer *m_markers = nullptr;
    QLabel *m_notice = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_leave = nullptr;
    IconButton *m_microphone = nullptr;
    QList<MapMarker> m_pointMarkers;
    QList<ChargingStation> m_stations;
    QList<MarkerSpec> m_speedCameras;
    QList<MapMarker> m_layerMarkers; ///< the stations', then the cameras'
    ChargingStationIcons m_stationIcons;
    bool m_stationIconsAsked = false;
    bool m_layersDrawn = false; ///< the layer markers were built from m_stations and m_speedCameras
    MapMarker m_ownMarker;
    QVBoxLayout *m_column = nullptr;
    bool m_created = false;
    bool m_fitted = false;
    const void *m_drawnLine = nullptr; ///< the line the layer holds, to skip setting it again
};

} // namespace velumo
