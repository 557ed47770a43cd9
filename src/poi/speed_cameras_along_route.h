#pragma once

#include "model/map_shapes.h"
#include "model/route_data.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace velumo {

class SpeedCameraPoiBackend;

/** What the speed cameras along a route need of the map page. The map page (src/navigation)
 *  implements it; this library knows no widget. */
class SpeedCameraMapPage {
public:
    virtual ~SpeedCameraMapPage() = default;
    /** The route the page shows (never null). */
    [[nodiscard]] virtual std::shared_ptr<RouteData> speedCameraRoute() const = 0;
    /** Whether the page's route configuration shows speed cameras (`showSpeedCameraMarker`). */
    [[nodiscard]] virtual bool showsSpeedCameras() const = 0;
    /** Fits the map camera to the points of the shown route's line after the next frame. */
    virtual void fitCameraToRouteLater() = 0;
    /** Replaces the camera markers of the route `routeId` by `markers`; the markers of other routes
     *  stay. Does not redraw. */
    virtual void setRouteSpeedCameraMarkers(const QString &routeId, QList<MarkerSpec> markers) = 0;
    /** Draws the page again. */
    virtual void redrawSpeedCameraPage() = 0;
};

/** The events of the map view that the speed-camera hook tells apart. */
enum class MapEventKind {
    sizeChanged,           ///< the map's size changed (a window resize)
    sizeChangedByRotation, ///< the map's size changed because the screen turned
    other,
};

/** The map page's speed-camera hook (`onMapEventLoadSpeedCameras`): when the map's size changes (not by
 *  a rotation) while a route is shown, the map is fitted to the route after the next frame, and, when
 *  the page shows speed cameras, the cameras along the route are loaded (`loadSpeedCamerasAlongRoute`).
 *
 *  A window drag gives a size change per mouse move, and a load sends a request per sample point one
 *  after the other: the load waits until the size has settled (no change for `settleTime`) and runs
 *  once. A run for a route replaces that route's camera markers, so that resizing does not add every
 *  marker again; a run started later makes an earlier one stop at its next request. The hook belongs
 *  to the page object (its parent) and ends with it; a run checks after every wait that it still is. */
class SpeedCameraMapHook : public QObject {
    Q_OBJECT
public:
    /** `pageObject` owns the hook and is the object `page` lives in; `client` null: the single
     *  `speedCameraPoiBackend()`. */
    SpeedCameraMapHook(SpeedCameraMapPage *page, QObject *pageObject, SpeedCameraPoiBackend *client = nullptr);

    /** How long the size must stay unchanged before the cameras load (default 400 ms; tests use 0). */
    void setSettleTime(std::chrono::milliseconds settleTime);

    /** The listener for every map event. */
    void onMapEventLoadSpeedCameras(MapEventKind event);
    /** True while a size change waits to settle before the cameras load. */
    [[nodiscard]] bool isWaitingForSettledSize() const { return m_settle.isActive(); }

    /** Samples the shown route's line at `routeSampleIntervalKm` of its length and, for every sample
     *  point one after the other, loads the cameras of the 20 km square around it and writes the
     *  markers found so far as the route's camera markers; then redraws the page. An error ends the
     *  run at that sample point (the markers written stay, the page is not redrawn) and is raised. */
    QCoro::Task<> loadSpeedCamerasAlongRoute();

Q_SIGNALS:
    /** A run started by a settled size has ended (also by an error or by a later run). */
    void settledRunEnded();

private:
    void onSettled();
    QCoro::Task<> runAfterSettling();
    [[nodiscard]] SpeedCameraPoiBackend &client() const;

    SpeedCameraMapPage *m_page;
    QPointer<QObject> m_pageObject;
    SpeedCameraPoiBackend *m_client;
    QTimer m_settle;
    quint64 m_run = 0; ///< counts the runs; a run whose number is no longer the last one stops
};

} // namespace velumo
