#include "enbw_standin.h"

#include <QHash>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace velumo::standin {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

constexpr int kGroupingDivisor = 15;
constexpr double kGroupingSpanDegrees = 0.3;

QByteArray dump(const Json &json)
{
    const std::string text = json.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::string text(const QString &value)
{
    return value.toStdString();
}

std::optional<double> number(const HttpRequest &request, QStringView key)
{
    bool ok = false;
    const double value = request.queryItem(key).toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

/** The station's id as EnBW sends it: a number when it is one. */
Json idJson(const QString &id)
{
    bool ok = false;
    const qlonglong number = id.toLongLong(&ok);
    return ok ? Json(number) : Json(text(id));
}

HttpResponse notFound()
{
    return HttpResponse::json(404, R"({"statusCode":404,"message":"Resource not found"})"_ba);
}

} // namespace

EnbwStandin::EnbwStandin(QStringList acceptedKeys, const QList<StandinStation> &stations)
    : PoiStandin(u"enbw"_s, std::move(acceptedKeys))
{
    for (const StandinStation &station : stations)
        if (!station.enbwId.isEmpty())
            m_stations.append(station);
    route("GET", QString::fromLatin1(kStationsPath), [this](const HttpRequest &r) { return listAnswer(r); });
    route("GET", QString::fromLatin1(kStationsPath) + u"/*"_s, [this](const HttpRequest &r) { return detailAnswer(r); });
}

QList<std::pair<QString, QString>> EnbwStandin::settings() const
{
    return {{u"VELUMO_ENBW_URL"_s, url().toString()}};
}

int EnbwStandin::freeChargePoints(const StandinStation &station, qint64 call) const
{
    const int points = station.chargePointCount();
    return int((qHash(station.enbwId) + quint64(call) * 7u) % quint64(points + 1));
}

HttpResponse EnbwStandin::listAnswer(const HttpRequest &request)
{
    if (!accepts(request.header("Ocp-Apim-Subscription-Key")))
        return HttpResponse::json(401, R"({"statusCode":401,"message":"Access denied due to invalid subscription key."})"_ba);
    const auto south = number(request, u"fromLat");
    const auto north = number(request, u"toLat");
    const auto west = number(request, u"fromLon");
    const auto east = number(request, u"toLon");
    if (!south || !north || !west || !east)
        return HttpResponse::json(400, R"({"statusCode":400,"message":"Invalid bounding box"})"_ba);
    const qint64 call = ++m_calls;
    const bool grouping = request.queryItem(u"grouping") == u"true"_s && *north - *south > kGroupingSpanDegrees;
    std::map<int, QList<const StandinStation *>> cells;
    for (const StandinStation &station : m_stations) {
        if (station.enbwLatitude < *south || station.enbwLatitude > *north || station.enbwLongitude < *west ||
            station.enbwLongitude > *east)
            continue;
        const int row = std::clamp(int((station.enbwLatitude - *south) / (*north - *south) * kGroupingDivisor), 0,
                                   kGroupingDivisor - 1);
        const int column = std::clamp(int((station.enbwLongitude - *west) / (*east - *west) * kGroupingDivisor), 0,
                                      kGroupingDivisor - 1);
        cells[grouping ? row * kGroupingDivisor + column : int(cells.size())].append(&station);
    }
    Json answer = Json::array();
    for (const auto &[cell, members] : cells) {
        if (members.size() > 1) {
            double latitude = 0.0;
            double longitude = 0.0;
            int points = 0;
            int free = 0;
            double power = 0.0;
            for (const StandinStation *member : members) {
                latitude += member->enbwLatitude / double(members.size());
                longitude += member->enbwLongitude / double(members.size());
                points += member->chargePointCount();
                free += freeChargePoints(*member, call);
                power = std::max(power, member->maxPowerKw());
            }
            answer.push_back({{"lat", latitude},
                              {"lon", longitude},
                              {"grouped", true},
                              {"numberOfChargePoints", points},
                              {"availableChargePoints", free},
                              {"maxPowerInKw", power}});
            continue;
        }
        const StandinStation &station = *members.front();
        answer.push_back({{"stationId", idJson(station.enbwId)},
                          {"lat", station.enbwLatitude},
                          {"lon", station.enbwLongitude},
                          {"grouped", false},
                          {"shortAddress", text(station.street + u", "_s + station.postcode + u' ' + station.city)},
                          {"operator", text(station.operatorName)},
                          {"operatorCode", text(station.network.left(3).toUpper())},
                          {"numberOfChargePoints", station.chargePointCount()},
                          {"availableChargePoints", freeChargePoints(station, call)},
                          {"maxPowerInKw", station.maxPowerKw()},
                          {"alwaysOpen", station.alwaysOpen},
                          {"supportInfo", {{"supportHotLine", "+49 721 0000000"}}}});
    }
    HttpResponse response = HttpResponse::json(200, dump(answer));
    return response;
}

HttpResponse EnbwStandin::detailAnswer(const HttpRequest &request)
{
    if (!accepts(request.header("Ocp-Apim-Subscription-Key")))
        return HttpResponse::json(401, R"({"statusCode":401,"message":"Access denied due to invalid subscription key."})"_ba);
    const QString id = request.path.mid(qsizetype(std::char_traits<char>::length(kStationsPath)) + 1);
    const qint64 call = ++m_calls;
    for (const StandinStation &station : m_stations) {
        if (station.enbwId != id)
            continue;
        Json chargePoints = Json::array();
        const int free = freeChargePoints(station, call);
        for (int i = 0; i < station.chargePointCount(); ++i)
            chargePoints.push_back({{"evseId", text(u"DE*EBW*E%1*%2"_s.arg(station.enbwId).arg(i + 1))},
                                    {"status", i < free ? "AVAILABLE" : "OCCUPIED"}});
        Json answer{{"stationId", idJson(station.enbwId)},
                    {"lat", station.enbwLatitude},
                    {"lon", station.enbwLongitude},
                    {"shortAddress", text(station.street + u", "_s + station.postcode + u' ' + station.city)},
                    {"operator", text(station.operatorName)},
                    {"operatorCode", text(station.network.left(3).toUpper())},
                    {"numberOfChargePoints", station.chargePointCount()},
                    {"availableChargePoints", free},
                    {"maxPowerInKw", station.maxPowerKw()},
                    {"supportInfo", Json::object()},
                    {"chargePoints", std::move(chargePoints)}};
        return HttpResponse::json(200, dump(answer));
    }
    return notFound();
}

} // namespace velumo::standin
