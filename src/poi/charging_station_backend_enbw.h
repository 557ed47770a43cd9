#pragma once

#include "model/charging_station.h"
#include "model/lat_lng_bounds.h"
#include "platform/service_settings.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace velumo {

/** The kind of the two charging-station clients; it has no operations of its own. */
class ChargingStationBackend {
public:
    virtual ~ChargingStationBackend() = default;
};

/** The client of the EnBW e-mobility API's public station list. The application uses it only to
 *  enrich GoingElectric stations with EnBW's identifiers and live free charge points.
 *
 *  Holds no state that changes: requests may overlap freely. The subscription key is read for every
 *  request (a key captured while the key list was still empty would stay empty until a restart).
 *  Neither operation catches an error: a failed connection, an answer that is not UTF-8 or not JSON,
 *  or a value of the wrong JSON type raises `PoiError`/`MapFormError` for the caller to handle. */
class ChargingStationBackendEnbw : public ChargingStationBackend {
public:
    /** `network` must outlive the client; `subscriptionKey` is asked at every request. */
    ChargingStationBackendEnbw(QNetworkAccessManager *network, ServiceSettings settings,
                               std::function<QString()> subscriptionKey);

    /** Every station of the area, grouped entries included, in the order of the answer; empty for an
     *  answer with a status other than 200 or an empty body. */
    QCoro::Task<QList<ChargingStation>> enbwStationsInBounds(LatLngBounds bounds);

    /** The station with this identifier; the empty station (`ChargingStation::init`) when the answer is
     *  not usable (status other than 200, empty body, no object with members). */
    QCoro::Task<ChargingStation> enbwStationById(QString stationId);

    /** As `enbwStationById`, but nullopt instead of the empty station for an unusable answer, so that a
     *  caller can tell "not known" from a station without free charge points. */
    QCoro::Task<std::optional<ChargingStation>> enbwStationDetail(QString stationId);

private:
    QNetworkAccessManager *m_network;
    ServiceSettings m_settings;
    std::function<QString()> m_subscriptionKey;
};

} // namespace velumo
