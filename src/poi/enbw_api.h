#pragma once

#include "model/charging_station.h"
#include "model/lat_lng_bounds.h"
#include "model/map_form.h"
#include "platform/http_call.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace velumo {

// The requests to the EnBW e-mobility API and the reading of its answers. Pure: the client
// (`ChargingStationBackendEnbw`) sends and awaits. Readers raise `PoiError` (not UTF-8) or
// `MapFormError` (not JSON, or a value of the wrong JSON type, with its path) where the service's
// rules make the request fail; a whole number where a real is expected is read as that real.

/** The headers of both requests: the subscription key (an empty value when there is none, never left
 *  out), and the EnBW web site as "Origin" and, with "/", as "Referer". */
struct EnbwHeaders {
    QString subscriptionKey;
    QUrl webOrigin; ///< scheme and host of EnBW's public web site
};

/** GET <base>/emobility-public-api/api/v1/chargestations?grouping=true&groupingDivisor=15&fromLat=S
 *  &toLat=N&fromLon=W&toLon=E */
[[nodiscard]] HttpCall enbwStationsCall(const QUrl &enbwUrl, const EnbwHeaders &headers, const LatLngBounds &bounds);

/** GET <base>/emobility-public-api/api/v1/chargestations/<id>, the identifier encoded as one path
 *  segment: it comes from route points and places that other users may have made. */
[[nodiscard]] HttpCall enbwStationCall(const QUrl &enbwUrl, const EnbwHeaders &headers, const QString &stationId);

/** Whether a station object comes from the list (which must say "grouped" and may say "alwaysOpen",
 *  and whose "supportInfo" must hold "supportHotLine") or from the detail answer. */
enum class EnbwAnswerKind { list, detail };

/** One EnBW station object as a station: "stationId" (number or text) as text, "lat"/"lon",
 *  "shortAddress", "operator", "operatorCode", "numberOfChargePoints", "availableChargePoints"
 *  (0 when missing), "maxPowerInKw", and in list answers "grouped". `enbwStationId` stays empty. */
[[nodiscard]] ChargingStation chargingStationFromEnbwJson(const AnswerJson &object, EnbwAnswerKind kind);

/** Every station of a list answer, in answer order (grouped entries included). Empty for a status
 *  other than 200 or an empty body. */
[[nodiscard]] QList<ChargingStation> enbwStationsFromAnswer(const HttpAnswer &answer);

/** The station of a detail answer; nullopt when the answer is not usable (a status other than 200, an
 *  empty body, or not an object with at least one member). */
[[nodiscard]] std::optional<ChargingStation> enbwStationFromAnswer(const HttpAnswer &answer);

} // namespace velumo
