#pragma once

#include "model/charging_station.h"
#include "model/lat_lng_bounds.h"
#include "model/map_form.h"
#include "model/route_configuration.h"
#include "platform/http_call.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace velumo {

// The requests to the GoingElectric charge-point service and the reading of its answers. Pure: the
// client (`GoingElectric`) sends and awaits. Readers raise `PoiError` (an answer that is not UTF-8)
// or `MapFormError` (not JSON, or a value of the wrong JSON type, with its path) where the service's
// rules make the request fail; a whole number where a real is expected is read as that real.

/** GET <base>/chargepoints/?key=…&sw_lat=S&sw_lng=W&ne_lat=N&ne_lng=E&clustering=0, then
 *  "&networks=" with the configuration's networks (value names through `goingElectricNetworkNames`,
 *  free names unchanged, joined with "," and URI-component encoded) unless the list is empty or holds
 *  "all", then "&min_power=50" when only DC and maybe HPC are on, "&min_power=100" when only HPC is. */
[[nodiscard]] HttpCall goingElectricAreaCall(const QUrl &goingElectricUrl, const QString &apiKey,
                                             const LatLngBounds &bounds, const RouteConfiguration &configuration);

/** GET <base>/chargepoints/?key=…&ge_id=… with the identifier URI-component encoded: it comes from
 *  route points and places that other users may have made, and must not add query parameters. */
[[nodiscard]] HttpCall goingElectricStationCall(const QUrl &goingElectricUrl, const QString &apiKey,
                                                const QString &stationId);

/** GET <base>/chargepoints/networklist/?key=… */
[[nodiscard]] HttpCall goingElectricNetworkListCall(const QUrl &goingElectricUrl, const QString &apiKey);

/** One "chargelocations" entry as a station: position from "coordinates", "street, city" (or
 *  either), the summed "count" and the largest "power" of the charge points, "network" when it is
 *  non-empty text else "operator", "ge_id" as text; `availableChargePoints` -1 (not reported).
 *  Unused values are type-checked too ("type", "openinghours", "cost", "fault_report"."description"). */
[[nodiscard]] ChargingStation chargingStationFromGoingElectricJson(const AnswerJson &entry);

/** The stations of an area answer whose power class the configuration shows, in answer order. Empty
 *  for a status other than 200, an empty body, a "status" other than "ok" or no "chargelocations". */
[[nodiscard]] QList<ChargingStation> goingElectricStationsFromAnswer(const HttpAnswer &answer,
                                                                     const RouteConfiguration &configuration);

/** The first station of a by-identifier answer; nullopt when there is none (status, empty body,
 *  "status" not "ok", no or empty "chargelocations"). */
[[nodiscard]] std::optional<ChargingStation> goingElectricStationFromAnswer(const HttpAnswer &answer);

/** The network names of a network-list answer; empty when the answer has none. Every element of
 *  "result" must be text. */
[[nodiscard]] QStringList goingElectricNetworkListFromAnswer(const HttpAnswer &answer);

} // namespace velumo
