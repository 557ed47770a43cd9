/*
 * Builds the GET requests for EnBW stations and turns the answers into ChargingStation values.
 * Both requests share one address path and one set of headers, and both answers go through the
 * same object reader, which is stricter for list entries. An off-globe position costs only the
 * station concerned, while a value of the wrong type fails the whole answer.
 */
#include "poi/enbw_api.h"

#include "model/stored_forms.h"
#include "poi/poi_text.h"
#include "routing/routes_api_request.h"

#include <string>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr std::string_view kAnswer = "EnBW";
const QString kStationsPath = u"emobility-public-api/api/v1/chargestations"_s;

// Reduces the web address to its origin, without path, query, fragment or closing slash, because
// an Origin header carries no path; Referer then gets exactly one slash back.
HttpCall getCall(QUrl url, const EnbwHeaders &headers)
{
    HttpCall call;
    call.verb = "GET";
    call.request.setUrl(url);
    // A non-null empty value: Qt leaves a header with a null value out, and the key header must be
    // sent even when it is empty.
    const QByteArray key = headers.subscriptionKey.toUtf8();
    call.request.setRawHeader("Ocp-Apim-Subscription-Key", key.isNull() ? QByteArray("") : key);
    const QByteArray origin = headers.webOrigin.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                                         QUrl::StripTrailingSlash)
                                  .toUtf8();
    call.request.setRawHeader("Origin", origin);
    call.request.setRawHeader("Referer", origin + '/');
    return call;
}

} // namespace

HttpCall enbwStationsCall(const QUrl &enbwUrl, const EnbwHeaders &headers, const LatLngBounds &bounds)
{
    QUrl url = serviceEndpoint(enbwUrl, kStationsPath);
    url.setQuery(u"grouping=true&groupingDivisor=15&fromLat="_s + doubleText(bounds.south) + u"&toLat="_s +
                     doubleText(bounds.north) + u"&fromLon="_s + doubleText(bounds.west) + u"&toLon="_s +
                     doubleText(bounds.east),
                 QUrl::StrictMode);
    return getCall(url, headers);
}

HttpCall enbwStationCall(const QUrl &enbwUrl, const EnbwHeaders &headers, const QString &stationId)
{
    QUrl url = serviceEndpoint(enbwUrl, kStationsPath);
    // Reading the path encoded and setting it strictly keeps percent sequences as they are: a %2F
    // in the identifier stays %2F and becomes neither a path separator nor %252F.
    url.setPath(url.path(QUrl::FullyEncoded) + u'/' + pathSegment(stationId), QUrl::StrictMode);
    return getCall(url, headers);
}

// Reads whose result is cast to void are there for their type check alone: a wrong type raises an
// error although the value is not kept. Missing optional texts become empty and missing numbers 0.
ChargingStation chargingStationFromEnbwJson(const AnswerJson &object, EnbwAnswerKind kind)
{
    const AnswerReader reader(object, "station");
    ChargingStation station;
    station.stationId = identifierText(reader, "stationId");
    station.position = reader.optPosition("lat", "lon");
    station.shortAddress = reader.optText("shortAddress").value_or(QString());
    station.operatorName = reader.optText("operator").value_or(QString());
    station.operatorCode = reader.optText("operatorCode").value_or(QString());
    station.numberOfChargePoints = reader.optInteger("numberOfChargePoints").value_or(0);
    station.availableChargePoints = reader.optInteger("availableChargePoints").value_or(0);
    station.maxPowerInKw = reader.optAnyNumber("maxPowerInKw").value_or(0.0);
    if (kind == EnbwAnswerKind::list) {
        station.grouped = reader.boolean("grouped");
        (void)reader.optBoolean("alwaysOpen");
    }
    if (reader.has("supportInfo")) {
        const AnswerReader support(reader.object("supportInfo"), "station.supportInfo");
        if (kind == EnbwAnswerKind::list)
            (void)support.text("supportHotLine");
        else
            (void)support.optText("supportHotLine");
    }
    return station;
}

QList<ChargingStation> enbwStationsFromAnswer(const HttpAnswer &answer)
{
    // Comes before the status check, so a body that is not UTF-8 raises an error even with a
    // status other than 200.
    requireUtf8(answer.body);
    if (answer.status != 200 || answer.body.isEmpty())
        return {};
    const AnswerJson json = parseAnswerText(answer.body, kAnswer);
    if (!json.is_array())
        throw MapFormError(std::string(kAnswer), {}, "expected a list");
    QList<ChargingStation> stations;
    stations.reserve(qsizetype(json.size()));
    std::size_t index = 0;
    for (const AnswerJson &element : json) {
        // An off-globe entry is logged and left out, so three entries with a bad second one give
        // two stations. Any other form error ends the reading and is raised again with the entry's
        // place in the list, such as [2] for the third.
        try {
            stations.append(chargingStationFromEnbwJson(element, EnbwAnswerKind::list));
        } catch (const OffGlobePositionError &error) {
            logSkippedEntry(kAnswer, "[" + std::to_string(index) + "]", error);
        } catch (const MapFormError &error) {
            throw MapFormError(std::string(kAnswer), "[" + std::to_string(index) + "]", error.what());
        }
        // Also counts skipped entries, so that the number in a message stays the position in the
        // answer.
        ++index;
    }
    return stations;
}

std::optional<ChargingStation> enbwStationFromAnswer(const HttpAnswer &answer)
{
    requireUtf8(answer.body);
    if (answer.status != 200 || answer.body.isEmpty())
        return std::nullopt;
    const AnswerJson json = parseAnswerText(answer.body, kAnswer);
    // Valid JSON of another shape, such as a list or an empty object, means no station here,
    // whereas the list reader raises an error for a wrong shape.
    if (!json.is_object() || json.empty())
        return std::nullopt;
    // Only the off-globe case is turned into nullopt; other form errors pass on to the caller.
    try {
        return chargingStationFromEnbwJson(json, EnbwAnswerKind::detail);
    } catch (const OffGlobePositionError &error) {
        logSkippedEntry(kAnswer, "station", error);
        return std::nullopt;
    }
}

} // namespace velumo
