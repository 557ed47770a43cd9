#pragma once

#include "model/charging_station.h"
#include "model/lat_lng_bounds.h"
#include "model/route_configuration.h"
#include "platform/service_settings.h"
#include "poi/charging_station_backend_enbw.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

class QNetworkAccessManager;

namespace velumo {

/** The client of the GoingElectric charge-point service: the stations of an area (enriched with EnBW's
 *  live availability), one station by its identifier, the free charge points of an EnBW station, and
 *  the list of all networks, which it caches.
 *
 *  The key is asked for at every request and travels in the query, so no request address and no raw
 *  error text of the network layer is ever logged. The operations the map, the places and the
 *  navigation call (`getChargingStationsWithLatLngBounds`, `getChargingStationDataWithID`,
 *  `getAvailabilityByEnbwId`, `getNetworkList`) never fail: each logs its error as
 *  "GoingElectric - <operation>: <error>" and gives its neutral value. UI thread only; the only state is
 *  the network cache. */
class GoingElectric : public ChargingStationBackend {
public:
    /** `network` and `enbw` must outlive the client; `apiKey` is asked at every request. */
    GoingElectric(QNetworkAccessManager *network, ServiceSettings settings, std::function<QString()> apiKey,
                  ChargingStationBackendEnbw *enbw);

    /** The GoingElectric stations of the area whose networks and power classes the configuration
     *  shows, each with the identifier and free charge points of an EnBW station within 50 m. Both
     *  services are asked at the same time. A GoingElectric failure gives an empty list and one log
     *  line; an EnBW failure is logged and leaves the stations without EnBW data ("" and -1), since
     *  EnBW only enriches. Never fails. */
    QCoro::Task<QList<ChargingStation>> getChargingStationsWithLatLngBounds(LatLngBounds bounds,
                                                                            RouteConfiguration configuration);

    /** The GoingElectric part of the area query alone; fails with the error of the request or of the
     *  answer (`PoiError`, `MapFormError`). */
    QCoro::Task<QList<ChargingStation>> goingElectricStationsInBounds(LatLngBounds bounds,
                                                                      RouteConfiguration configuration);

    /** The station with this GoingElectric identifier, enriched from the EnBW stations within 0.001°
     *  around it (an enrichment failure is logged and the station returned without); the empty station
     *  when it cannot be loaded (unknown identifiers are not logged). Never fails. */
    QCoro::Task<ChargingStation> getChargingStationDataWithID(QString stationId);

    /** The free charge points of an EnBW station; -1 when they cannot be known: no identifier (no
     *  request is sent), an unusable answer, or a failed request (logged). Never fails. */
    QCoro::Task<int> getAvailabilityByEnbwId(QString enbwStationId);

    /** The names of every network GoingElectric knows. The first non-empty list is kept for the rest of
     *  the run and returned without a request; an empty answer is not kept. Empty on failure (logged).
     *  Never fails. */
    QCoro::Task<QStringList> getNetworkList();

private:
    [[nodiscard]] QString apiKey() const;

    QNetworkAccessManager *m_network;
    ServiceSettings m_settings;
    std::function<QString()> m_apiKey;
    ChargingStationBackendEnbw *m_enbw;
    QStringList m_networkCache;
};

} // namespace velumo
