/*
 * Queries GoingElectric for stations, single stations and network names, and adds EnBW data where
 * it can be had. Operations that must not fail catch errors around their awaits, keep the text,
 * then log it and return a neutral value. GoingElectric data decides whether there is a result at
 * all; EnBW data is merged into it afterwards by mergeEnbwAvailability. The client and its EnBW
 * client must live until running tasks end, as the coroutines use members after they resume.
 */
#include "poi/going_electric.h"

#include "platform/log.h"
#include "poi/charging_stations.h"
#include "poi/goingelectric_api.h"
#include "poi/poi_text.h"

#include <exception>
#include <optional>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// Distance from the station to each side of the query box. At latitude 50 this is about 111 m
// north and 71 m east, which covers the 50 m merge distance.
constexpr double kEnrichmentBoxDegrees = 0.001;

/** The text of the error being handled; safe to log (the points-of-interest errors hold no key). */
QString currentErrorText()
{
    // Rethrows the current exception to find its type, so this may be called only from within a
    // catch block; elsewhere the bare throw would end the program.
    try {
        throw;
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

void logError(const char *operation, const QString &text)
{
    appLogger()->error("GoingElectric - {}: {}", operation, text);
}

} // namespace

GoingElectric::GoingElectric(QNetworkAccessManager *network, ServiceSettings settings, std::function<QString()> apiKey,
                             ChargingStationBackendEnbw *enbw)
    : m_network(network), m_settings(std::move(settings)), m_apiKey(std::move(apiKey)), m_enbw(enbw)
{
}

QString GoingElectric::apiKey() const
{
    return m_apiKey ? m_apiKey() : QString();
}

QCoro::Task<QList<ChargingStation>> GoingElectric::goingElectricStationsInBounds(LatLngBounds bounds,
                                                                                RouteConfiguration configuration)
{
    // The configuration serves twice, for building the request and again for reading the answer.
    HttpCall call = goingElectricAreaCall(m_settings.goingElectricUrl, apiKey(), bounds, configuration);
    const HttpAnswer answer = co_await sendPoiRequest(m_network, std::move(call), kGoingElectricLimits);
    co_return goingElectricStationsFromAnswer(answer, configuration);
}

QCoro::Task<QList<ChargingStation>> GoingElectric::getChargingStationsWithLatLngBounds(LatLngBounds bounds,
                                                                                      RouteConfiguration configuration)
{
    // Both requests are under way before either is awaited (tasks start at once), and both are awaited
    // to their end whatever the first gives.
    auto goingElectricTask = goingElectricStationsInBounds(bounds, configuration);
    auto enbwTask = m_enbw->enbwStationsInBounds(bounds);
    QList<ChargingStation> stations;
    QList<ChargingStation> enbwStations;
    std::optional<QString> goingElectricError;
    std::optional<QString> enbwError;
    // An error inside either task is stored there and comes out at its co_await, so only the
    // awaits need guarding. Separate try blocks keep a GoingElectric failure from skipping the
    // second await.
    try {
        stations = co_await std::move(goingElectricTask);
    } catch (...) {
        goingElectricError = currentErrorText();
    }
    try {
        enbwStations = co_await std::move(enbwTask);
    } catch (...) {
        enbwError = currentErrorText();
    }
    // Without GoingElectric stations there is nothing to enrich, so the EnBW result is dropped
    // here, and an EnBW error of the same query is not logged.
    if (goingElectricError) {
        logError("getChargingStationsWithLatLngBounds", *goingElectricError);
        co_return QList<ChargingStation>();
    }
    if (enbwError)
        logError("getChargingStationsWithLatLngBounds EnBW enrichment", *enbwError);
    else
        mergeEnbwAvailability(stations, enbwStations);
    co_return stations;
}

QCoro::Task<ChargingStation> GoingElectric::getChargingStationDataWithID(QString stationId)
{
    std::optional<ChargingStation> station;
    std::optional<QString> error;
    // Building the call is inside the block too, so an error thrown while fetching the key is also
    // logged rather than passed to the caller.
    try {
        HttpCall call = goingElectricStationCall(m_settings.goingElectricUrl, apiKey(), stationId);
        const HttpAnswer answer = co_await sendPoiRequest(m_network, std::move(call), kGoingElectricLimits);
        station = goingElectricStationFromAnswer(answer);
    } catch (...) {
        error = currentErrorText();
    }
    if (error) {
        logError("getChargingStationDataWithID", *error);
        co_return ChargingStation::init();
    }
    // The answer was read without an error but holds no station; this is not logged.
    if (!station)
        co_return ChargingStation::init();

    const LatLng at = station->position;
    const LatLngBounds box{at.latitude - kEnrichmentBoxDegrees, at.longitude - kEnrichmentBoxDegrees,
                           at.latitude + kEnrichmentBoxDegrees, at.longitude + kEnrichmentBoxDegrees};
    // The merge works on a list and changes it in place. It starts with the plain station, so
    // front() is valid and still holds that station if the enrichment fails.
    QList<ChargingStation> enriched{*station};
    try {
        const QList<ChargingStation> enbwStations = co_await m_enbw->enbwStationsInBounds(box);
        mergeEnbwAvailability(enriched, enbwStations);
    } catch (...) {
        error = currentErrorText();
    }
    if (error)
        logError("getChargingStationDataWithID EnBW enrichment", *error);
    co_return enriched.front();
}

QCoro::Task<int> GoingElectric::getAvailabilityByEnbwId(QString enbwStationId)
{
    if (enbwStationId.isEmpty())
        co_return -1;
    std::optional<ChargingStation> station;
    std::optional<QString> error;
    try {
        // Uses the optional form, because the empty station of enbwStationById would hide that the
        // answer was unusable.
        station = co_await m_enbw->enbwStationDetail(enbwStationId);
    } catch (...) {
        error = currentErrorText();
    }
    if (error) {
        logError("getAvailabilityByEnbwId", *error);
        co_return -1;
    }
    // An unusable answer says nothing about the free charge points: -1 ("?"), never 0.
    co_return station ? station->availableChargePoints : -1;
}

QCoro::Task<QStringList> GoingElectric::getNetworkList()
{
    // Calls made before the first answer has arrived find the cache empty and each send their own
    // request.
    if (!m_networkCache.isEmpty())
        co_return QStringList(m_networkCache);
    QStringList networks;
    std::optional<QString> error;
    try {
        HttpCall call = goingElectricNetworkListCall(m_settings.goingElectricUrl, apiKey());
        const HttpAnswer answer = co_await sendPoiRequest(m_network, std::move(call), kGoingElectricLimits);
        networks = goingElectricNetworkListFromAnswer(answer);
    } catch (...) {
        error = currentErrorText();
    }
    if (error) {
        logError("getNetworkList", *error);
        co_return QStringList();
    }
    // Storing an empty list leaves the cache empty, so the next call asks the service again. A
    // failure returns earlier and does not touch the cache.
    m_networkCache = networks;
    co_return networks;
}

} // namespace velumo
