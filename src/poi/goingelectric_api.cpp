/*
 * Builds the GET requests for the charge-point service and turns its answers into stations or
 * network names, without sending anything itself. The three answer readers pass the same gates in
 * the same order: the body must be UTF-8, then a status other than 200 or an empty body gives an
 * empty result, then the body must be a JSON object whose "status" is "ok". Station entries from
 * the area and by-identifier answers both go through one entry parser, whose errors the readers
 * either log and skip or raise again with the entry's index in the path.
 */
#include "poi/goingelectric_api.h"

#include "model/stored_forms.h"
#include "poi/charging_stations.h"
#include "poi/poi_text.h"
#include "routing/routes_api_request.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// Names this service as the source in raised errors and in the log of skipped entries.
constexpr std::string_view kAnswer = "GoingElectric";

// The query must arrive with its values already encoded: strict mode takes it as it stands and
// does not repair stray percent signs, so each caller encodes its free text first.
HttpCall getCall(const QUrl &goingElectricUrl, const QString &path, const QString &query)
{
    QUrl url = serviceEndpoint(goingElectricUrl, path);
    url.setQuery(query, QUrl::StrictMode);
    HttpCall call;
    call.verb = "GET";
    call.request.setUrl(url);
    return call;
}

/** The value when it is text, else nothing (a value of another type is ignored, not refused). */
std::optional<QString> textIfText(const AnswerReader &reader, std::string_view key)
{
    const AnswerJson *value = reader.find(key);
    if (!value || !value->is_string())
        return std::nullopt;
    // get_ref raises on a value of another type, so the is_string test above has to stay in front
    // of it.
    return fromStd(value->get_ref<const std::string &>());
}

/** An optional member that must be a JSON object when present; null counts as missing. */
const AnswerJson *optObject(const AnswerReader &reader, std::string_view key)
{
    return reader.has(key) ? &reader.object(key) : nullptr;
}

// Drops the fraction toward zero and limits the result to the range of int, because converting a
// larger double would be undefined: 2.9 gives 2, -2.9 gives -2, 1e12 gives 2147483647.
int cutToInt(double value)
{
    return int(std::clamp(std::trunc(value), double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

/** Parses an answer body that must be a JSON object. */
AnswerJson answerObject(const HttpAnswer &answer)
{
    AnswerJson json = parseAnswerText(answer.body, kAnswer);
    // A bare list or number is valid JSON and passes the parser, so the outer type needs its own
    // check.
    if (!json.is_object())
        throw MapFormError(std::string(kAnswer), {}, "expected an object");
    return json;
}

// A missing "status" or one that is not text counts as not ok and leads to an empty result rather
// than an error.
bool statusOk(const AnswerJson &json)
{
    const auto status = json.find("status");
    return status != json.end() && status->is_string() && status->get_ref<const std::string &>() == "ok";
}

// Null and missing are treated alike. The pointer refers into `json`, which must outlive it, and
// the value may still be of any other type: callers check for a list themselves.
const AnswerJson *chargeLocations(const AnswerJson &json)
{
    const auto locations = json.find("chargelocations");
    if (locations == json.end() || locations->is_null())
        return nullptr;
    return &*locations;
}

} // namespace

HttpCall goingElectricAreaCall(const QUrl &goingElectricUrl, const QString &apiKey, const LatLngBounds &bounds,
                               const RouteConfiguration &configuration)
{
    QString query = u"key="_s + uriComponent(apiKey) + u"&sw_lat="_s + doubleText(bounds.south) + u"&sw_lng="_s +
                    doubleText(bounds.west) + u"&ne_lat="_s + doubleText(bounds.north) + u"&ne_lng="_s +
                    doubleText(bounds.east) + u"&clustering=0"_s;
    const QStringList &providers = configuration.chargingProvider;
    // One "all" among the providers switches the network filter off, even when other names stand
    // beside it.
    if (!providers.isEmpty() && !providers.contains(enumName(ChargingProvider::all))) {
        QStringList networks;
        networks.reserve(providers.size());
        for (const QString &provider : providers)
            networks.append(goingElectricNetworkName(provider));
        // Joined first and encoded as one value, so a special character in a free name cannot end
        // the parameter.
        query += u"&networks="_s + uriComponent(networks.join(u','));
    }
    // With AC on, or with all three classes off, no minimum is sent. DC without AC asks for 50
    // whether HPC is on or not. This only narrows the answer: `powerClassShown` still decides on
    // each station when it is read.
    if (!configuration.showChargingAC && configuration.showChargingDC)
        query += u"&min_power=50"_s;
    else if (!configuration.showChargingAC && !configuration.showChargingDC && configuration.showChargingHPC)
        query += u"&min_power=100"_s;
    return getCall(goingElectricUrl, u"chargepoints/"_s, query);
}

HttpCall goingElectricStationCall(const QUrl &goingElectricUrl, const QString &apiKey, const QString &stationId)
{
    return getCall(goingElectricUrl, u"chargepoints/"_s,
                   u"key="_s + uriComponent(apiKey) + u"&ge_id="_s + uriComponent(stationId));
}

HttpCall goingElectricNetworkListCall(const QUrl &goingElectricUrl, const QString &apiKey)
{
    return getCall(goingElectricUrl, u"chargepoints/networklist/"_s, u"key="_s + uriComponent(apiKey));
}

// The error paths built here start at "chargelocation" because the entry does not know its place
// in the list; the callers add the index.
ChargingStation chargingStationFromGoingElectricJson(const AnswerJson &entry)
{
    const AnswerReader reader(entry, "chargelocation");
    ChargingStation station;
    station.stationId = identifierText(reader, "ge_id");
    if (const AnswerJson *coordinates = optObject(reader, "coordinates")) {
        const AnswerReader position(*coordinates, "chargelocation.coordinates");
        station.position = position.optPosition("lat", "lng");
    }
    if (const AnswerJson *address = optObject(reader, "address")) {
        const AnswerReader lines(*address, "chargelocation.address");
        const QString street = textIfText(lines, "street").value_or(QString());
        const QString city = textIfText(lines, "city").value_or(QString());
        // The comma appears only when both parts exist: "Ring 1" and "Ulm" give "Ring 1, Ulm",
        // "Ulm" alone stays "Ulm", and two empty parts end in the second branch with an empty
        // address.
        if (!street.isEmpty() && !city.isEmpty())
            station.shortAddress = street + u", "_s + city;
        else if (street.isEmpty())
            station.shortAddress = city;
        else
            station.shortAddress = street;
    }
    if (const AnswerJson *chargePoints = reader.optArray("chargepoints")) {
        // Summed in 64 bits because each count may be as large as an int; the total is limited to
        // int only after the loop.
        qint64 count = 0;
        double power = 0.0;
        bool first = true;
        for (const AnswerJson &chargePoint : *chargePoints) {
            const AnswerReader point(chargePoint, "chargelocation.chargepoints[]");
            count += cutToInt(point.optAnyNumber("count").value_or(0.0));
            const double pointPower = point.optAnyNumber("power").value_or(0.0);
            // The first power is taken as it is instead of being compared with the initial 0.
            // Charge points of 22 and 150 give 150; one without "power" takes part as 0.
            power = first ? pointPower : std::max(power, pointPower);
            first = false;
            (void)point.optText("type");
        }
        station.numberOfChargePoints = int(std::clamp<qint64>(count, std::numeric_limits<int>::min(),
                                                              std::numeric_limits<int>::max()));
        station.maxPowerInKw = power;
    }
    const QString network = textIfText(reader, "network").value_or(QString());
    // A "network" that is not text is ignored just like an empty one, so the operator still gets
    // its turn.
    station.operatorName = !network.isEmpty() ? network : textIfText(reader, "operator").value_or(QString());
    (void)optObject(reader, "openinghours");
    (void)optObject(reader, "cost");
    // Unlike "openinghours" and "cost", a "fault_report" that is no object is passed over; only
    // the description inside an object is type-checked.
    if (const AnswerJson *faultReport = reader.find("fault_report"); faultReport && faultReport->is_object())
        (void)AnswerReader(*faultReport, "chargelocation.fault_report").optText("description");
    station.availableChargePoints = -1;
    return station;
}

QList<ChargingStation> goingElectricStationsFromAnswer(const HttpAnswer &answer,
                                                       const RouteConfiguration &configuration)
{
    // Comes before the status test, so a body that is not UTF-8 raises even when the status would
    // have given an empty list.
    requireUtf8(answer.body);
    if (answer.status != 200 || answer.body.isEmpty())
        return {};
    const AnswerJson json = answerObject(answer);
    const AnswerJson *locations = chargeLocations(json);
    // Tested before the list type, so an answer that is not ok never raises over the shape of its
    // "chargelocations".
    if (!statusOk(json) || !locations)
        return {};
    if (!locations->is_array())
        throw MapFormError(std::string(kAnswer), "chargelocations", "expected a list");
    QList<ChargingStation> stations;
    stations.reserve(qsizetype(locations->size()));
    std::size_t index = 0;
    for (const AnswerJson &entry : *locations) {
        try {
            ChargingStation station = chargingStationFromGoingElectricJson(entry);
            if (powerClassShown(station, configuration))
                stations.append(std::move(station));
        } catch (const OffGlobePositionError &error) {
            // A position off the globe costs only this entry, while the form error below fails the
            // whole answer.
            logSkippedEntry(kAnswer, "chargelocations[" + std::to_string(index) + "]", error);
        } catch (const MapFormError &error) {
            throw MapFormError(std::string(kAnswer), "chargelocations[" + std::to_string(index) + "]",
                               error.what());
        }
        // Reached after a skipped entry too, so the index remains the position in the service's
        // list: if entry 0 is skipped, an error in the next one is reported as chargelocations[1].
        ++index;
    }
    return stations;
}

std::optional<ChargingStation> goingElectricStationFromAnswer(const HttpAnswer &answer)
{
    requireUtf8(answer.body);
    if (answer.status != 200 || answer.body.isEmpty())
        return std::nullopt;
    const AnswerJson json = answerObject(answer);
    const AnswerJson *locations = chargeLocations(json);
    // The emptiness test precedes the list test, so an empty object also means no station, whereas
    // an object with members raises below.
    if (!statusOk(json) || !locations || locations->empty())
        return std::nullopt;
    if (!locations->is_array())
        throw MapFormError(std::string(kAnswer), "chargelocations", "expected a list");
    try {
        return chargingStationFromGoingElectricJson(locations->front());
    } catch (const OffGlobePositionError &error) {
        logSkippedEntry(kAnswer, "chargelocations[0]", error);
        // Later entries are not tried when the first one is skipped.
        return std::nullopt;
    } catch (const MapFormError &error) {
        throw MapFormError(std::string(kAnswer), "chargelocations[0]", error.what());
    }
}

QStringList goingElectricNetworkListFromAnswer(const HttpAnswer &answer)
{
    requireUtf8(answer.body);
    if (answer.status != 200 || answer.body.isEmpty())
        return {};
    const AnswerJson json = answerObject(answer);
    const AnswerReader reader(json, kAnswer);
    if (!statusOk(json) || !reader.has("result"))
        return {};
    return reader.textArray("result");
}

} // namespace velumo
