#include "goingelectric_standin.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

namespace velumo::standin {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

QByteArray dump(const Json &json)
{
    const std::string text = json.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::string text(const QString &value)
{
    return value.toStdString();
}

/** A power as GoingElectric writes it: whole numbers without a fraction. */
Json powerJson(double kw)
{
    if (kw == std::floor(kw) && std::abs(kw) < 1e9)
        return Json(static_cast<long long>(kw));
    return Json(kw);
}

Json stationJson(const StandinStation &station)
{
    Json chargePoints = Json::array();
    for (const StandinChargePoint &point : station.chargePoints)
        chargePoints.push_back({{"count", point.count}, {"power", powerJson(point.powerKw)}, {"type", text(point.type)}});
    Json json = Json::object();
    json["ge_id"] = station.goingElectricId;
    json["name"] = text(station.name);
    json["coordinates"] = {{"lat", station.latitude}, {"lng", station.longitude}};
    json["address"] = {{"city", text(station.city)},
                       {"country", "Deutschland"},
                       {"postcode", text(station.postcode)},
                       {"street", text(station.street)}};
    json["chargepoints"] = std::move(chargePoints);
    json["network"] = station.network.isEmpty() ? Json(false) : Json(text(station.network));
    json["operator"] = text(station.operatorName);
    json["cost"] = {{"freecharging", false}, {"freeparking", station.goingElectricId % 3 == 0}};
    json["openinghours"] = {{"24/7", station.alwaysOpen}};
    json["fault_report"] = station.faultReport.isEmpty()
                               ? Json(false)
                               : Json{{"created", 1767225600}, {"description", text(station.faultReport)}};
    json["verified"] = station.goingElectricId % 5 != 0;
    return json;
}

std::optional<double> number(const HttpRequest &request, QStringView key)
{
    bool ok = false;
    const double value = request.queryItem(key).toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

HttpResponse serviceError(const char *message)
{
    return HttpResponse::json(200, dump(Json{{"status", "error"}, {"message", message}}));
}

} // namespace

int StandinStation::chargePointCount() const
{
    int count = 0;
    for (const StandinChargePoint &point : chargePoints)
        count += point.count;
    return count;
}

double StandinStation::maxPowerKw() const
{
    double power = 0.0;
    for (const StandinChargePoint &point : chargePoints)
        power = std::max(power, point.powerKw);
    return power;
}

GoingElectricStandin::GoingElectricStandin(QStringList acceptedKeys, QList<StandinStation> stations,
                                           QStringList networks)
    : PoiStandin(u"goingelectric"_s, std::move(acceptedKeys)), m_stations(std::move(stations)),
      m_networks(std::move(networks))
{
    route("GET", QString::fromLatin1(kChargePointsPath), [this](const HttpRequest &r) { return chargePoints(r); });
    route("GET", QString::fromLatin1(kNetworkListPath), [this](const HttpRequest &r) { return networkList(r); });
}

QList<std::pair<QString, QString>> GoingElectricStandin::settings() const
{
    return {{u"VELUMO_GOINGELECTRIC_URL"_s, url().toString()}};
}

HttpResponse GoingElectricStandin::chargePoints(const HttpRequest &request) const
{
    if (!accepts(request.queryItem(u"key").toUtf8()))
        return serviceError("Invalid API key");
    Json locations = Json::array();
    const QString byId = request.queryItem(u"ge_id");
    if (!byId.isEmpty()) {
        for (const StandinStation &station : m_stations)
            if (QString::number(station.goingElectricId) == byId)
                locations.push_back(stationJson(station));
        return HttpResponse::json(200, dump(Json{{"status", "ok"}, {"chargelocations", std::move(locations)}}));
    }
    const auto south = number(request, u"sw_lat");
    const auto west = number(request, u"sw_lng");
    const auto north = number(request, u"ne_lat");
    const auto east = number(request, u"ne_lng");
    if (!south || !west || !north || !east)
        return serviceError("Missing or invalid bounding box");
    const QString networkText = request.queryItem(u"networks");
    const QStringList networks = networkText.isEmpty() ? QStringList() : networkText.split(u',');
    const double minPower = number(request, u"min_power").value_or(0.0);
    for (const StandinStation &station : m_stations) {
        if (station.latitude < *south || station.latitude > *north || station.longitude < *west ||
            station.longitude > *east)
            continue;
        if (!networks.isEmpty() && !networks.contains(station.network))
            continue;
        if (station.maxPowerKw() < minPower)
            continue;
        locations.push_back(stationJson(station));
    }
    Json answer{{"status", "ok"}, {"chargelocations", std::move(locations)}};
    answer["startkey"] = 500;
    return HttpResponse::json(200, dump(answer));
}

HttpResponse GoingElectricStandin::networkList(const HttpRequest &request) const
{
    if (!accepts(request.queryItem(u"key").toUtf8()))
        return serviceError("Invalid API key");
    Json result = Json::array();
    for (const QString &network : m_networks)
        result.push_back(text(network));
    return HttpResponse::json(200, dump(Json{{"status", "ok"}, {"result", std::move(result)}}));
}

} // namespace velumo::standin
