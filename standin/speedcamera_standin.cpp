/*
 * Answers map queries for speed cameras from a fixed list given at construction. The constructor
 * registers one GET route, whose handler reads the box from the query, picks the cameras within it
 * and writes them as JSON. No request changes any state here, so equal queries get equal answers.
 */
#include "speedcamera_standin.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace velumo::standin {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

std::string text(const QString &value)
{
    return value.toStdString();
}

/** A coordinate as the service writes it: text with five decimals. */
std::string coordinateText(double value)
{
    // Fixed notation pads and rounds and never gives an exponent: 48.7758 becomes "48.77580".
    return QString::number(value, 'f', 5).toStdString();
}

} // namespace

SpeedCameraStandin::SpeedCameraStandin(QList<StandinSpeedCamera> cameras)
    : PoiStandin(u"speedcameras"_s, {}), m_cameras(std::move(cameras))
{
    // The route keeps `this`, so the object must stay alive while requests can arrive.
    route("GET", QString::fromLatin1(kPoisPath), [this](const HttpRequest &r) { return pois(r); });
}

QList<std::pair<QString, QString>> SpeedCameraStandin::settings() const
{
    return {{u"VELUMO_SPEEDCAMERA_URL"_s, url().toString()}};
}

HttpResponse SpeedCameraStandin::pois(const HttpRequest &request) const
{
    Json pois = Json::array();
    const QStringList box = request.queryItem(u"box").split(u',');
    QList<double> edges;
    for (const QString &edge : box) {
        bool ok = false;
        edges.append(edge.toDouble(&ok));
        if (!ok || !std::isfinite(edges.back()))
            edges.clear();
    }
    // Any other number of edges, as for a request without a box, still answers 200, with an empty
    // list. The box 48,9,49,10 takes in a camera at 48.7758, 9.1829; one exactly on an edge counts
    // as inside.
    if (edges.size() == 4) {
        const double south = edges[0];
        const double west = edges[1];
        const double north = edges[2];
        const double east = edges[3];
        for (const StandinSpeedCamera &camera : m_cameras) {
            if (camera.latitude < south || camera.latitude > north || camera.longitude < west ||
                camera.longitude > east)
                continue;
            Json address = Json::object();
            address["country"] = "DE";
            address["state"] = text(camera.state);
            // An empty zip code or city leaves its key out instead of sending an empty text.
            if (!camera.zipCode.isEmpty())
                address["zip_code"] = text(camera.zipCode);
            if (!camera.city.isEmpty())
                address["city"] = text(camera.city);
            address["street"] = text(camera.street);
            // The list of pairs becomes one JSON object with its keys in this order, as
            // ordered_json keeps it. Numbers go out as texts except `style`: id 17 gives "17", and
            // its backend "0-17".
            pois.push_back({{"id", std::to_string(camera.id)},
                            {"lat", coordinateText(camera.latitude)},
                            {"lng", coordinateText(camera.longitude)},
                            {"address", std::move(address)},
                            {"content", ""},
                            {"backend", "0-" + std::to_string(camera.id)},
                            {"type", text(camera.type)},
                            {"vmax", std::to_string(camera.vmax)},
                            {"counter", "0"},
                            {"create_date", "2026-01-01 08:00:00"},
                            {"confirm_date", "2026-01-01 09:00:00"},
                            {"gps_status", "-"},
                            {"info", "{}"},
                            {"polyline", ""},
                            {"style", 0}});
        }
    }
    const std::string body = Json{{"pois", std::move(pois)}, {"grid", Json::array()}}.dump();
    HttpResponse response = HttpResponse::json(200, QByteArray(body.data(), qsizetype(body.size())));
    response.setHeader("Content-Type", "application/json; charset=UTF-8");
    return response;
}

} // namespace velumo::standin
