/*
 * Fetches EnBW stations for an area or for one identifier and hands each answer to the matching
 * reader of poi/enbw_api.h. A call is built from the stored settings and a key fetched at that
 * moment, awaited, then read. Errors raised while sending or reading pass through the returned
 * task to whoever awaits it.
 */
#include "poi/charging_station_backend_enbw.h"

#include "poi/enbw_api.h"
#include "poi/poi_text.h"

namespace velumo {

namespace {

// Calling an empty std::function throws std::bad_function_call, so a client made without a key
// source gets an empty key instead.
EnbwHeaders headersOf(const ServiceSettings &settings, const std::function<QString()> &subscriptionKey)
{
    return EnbwHeaders{subscriptionKey ? subscriptionKey() : QString(), settings.enbwWebUrl};
}

} // namespace

ChargingStationBackendEnbw::ChargingStationBackendEnbw(QNetworkAccessManager *network, ServiceSettings settings,
                                                       std::function<QString()> subscriptionKey)
    : m_network(network), m_settings(std::move(settings)), m_subscriptionKey(std::move(subscriptionKey))
{
}

QCoro::Task<QList<ChargingStation>> ChargingStationBackendEnbw::enbwStationsInBounds(LatLngBounds bounds)
{
    HttpCall call = enbwStationsCall(m_settings.enbwUrl, headersOf(m_settings, m_subscriptionKey), bounds);
    const HttpAnswer answer = co_await sendPoiRequest(m_network, std::move(call), kEnbwLimits);
    co_return enbwStationsFromAnswer(answer);
}

QCoro::Task<ChargingStation> ChargingStationBackendEnbw::enbwStationById(QString stationId)
{
    // From here on an unusable answer looks like a station with no data; callers that must tell
    // them apart use enbwStationDetail.
    const std::optional<ChargingStation> station = co_await enbwStationDetail(std::move(stationId));
    co_return station.value_or(ChargingStation::init());
}

QCoro::Task<std::optional<ChargingStation>> ChargingStationBackendEnbw::enbwStationDetail(QString stationId)
{
    HttpCall call = enbwStationCall(m_settings.enbwUrl, headersOf(m_settings, m_subscriptionKey), stationId);
    const HttpAnswer answer = co_await sendPoiRequest(m_network, std::move(call), kEnbwLimits);
    co_return enbwStationFromAnswer(answer);
}

} // namespace velumo
