#include "google_standin.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>

namespace velumo::standin {

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace {

struct Position {
    double latitude = 0.0;
    double longitude = 0.0;
};

constexpr double kDriveSpeedMs = 22.0; // about 80 km/h
constexpr double kBicycleSpeedMs = 5.0;
constexpr double kWalkSpeedMs = 1.4;
constexpr double kLineSpacingM = 250.0; // at most this far between two points of a line

double distanceM(const Position &a, const Position &b)
{
    constexpr double toRadians = std::numbers::pi / 180.0;
    const double h = 0.5 - std::cos((b.latitude - a.latitude) * toRadians) / 2.0 +
                     std::cos(a.latitude * toRadians) * std::cos(b.latitude * toRadians) *
                         (1.0 - std::cos((b.longitude - a.longitude) * toRadians)) / 2.0;
    return std::asin(std::sqrt(std::clamp(h, 0.0, 1.0))) * 12742.0 * 1000.0;
}

Position onGrid(const Position &p)
{
    return {std::round(p.latitude * 1e5) / 1e5, std::round(p.longitude * 1e5) / 1e5};
}

/** Google's encoded-polyline format; written here independently of the application's decoder. */
std::string encode(const QList<Position> &points)
{
    std::string out;
    std::int64_t lastLat = 0;
    std::int64_t lastLng = 0;
    const auto put = [&out](std::int64_t value) {
        std::uint64_t v = value < 0 ? ~(std::uint64_t(value) << 1) : std::uint64_t(value) << 1;
        while (v >= 0x20) {
            out.push_back(char((0x20 | (v & 0x1F)) + 63));
            v >>= 5;
        }
        out.push_back(char(v + 63));
    };
    for (const Position &p : points) {
        const auto lat = std::int64_t(std::llround(p.latitude * 1e5));
        const auto lng = std::int64_t(std::llround(p.longitude * 1e5));
        put(lat - lastLat);
        put(lng - lastLng);
        lastLat = lat;
        lastLng = lng;
    }
    return out;
}

/** Points from a to b (both included), on the 1e-5 grid, at most kLineSpacingM apart. */
QList<Position> straightLine(const Position &a, const Position &b)
{
    const int pieces = std::max(1, int(std::ceil(distanceM(a, b) / kLineSpacingM)));
    QList<Position> line;
    line.reserve(pieces + 1);
    for (int i = 0; i <= pieces; ++i) {
        const double t = double(i) / pieces;
        line.append(
            onGrid({a.latitude + (b.latitude - a.latitude) * t, a.longitude + (b.longitude - a.longitude) * t}));
    }
    return line;
}

double lineLengthM(const QList<Position> &line)
{
    double metres = 0.0;
    for (qsizetype i = 1; i < line.size(); ++i)
        metres += distanceM(line[i - 1], line[i]);
    return metres;
}

Json latLngJson(const Position &p)
{
    return Json{{"latLng", {{"latitude", p.latitude}, {"longitude", p.longitude}}}};
}

std::string durationText(double seconds)
{
    return std::to_string(std::llround(seconds)) + "s";
}

std::optional<Position> waypoint(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto location = value.find("location");
    if (location == value.end() || !location->is_object())
        return std::nullopt;
    const auto latLng = location->find("latLng");
    if (latLng == location->end() || !latLng->is_object())
        return std::nullopt;
    const double lat = latLng->value("latitude", 0.0);
    const double lng = latLng->value("longitude", 0.0);
    if (!std::isfinite(lat) || !std::isfinite(lng) || std::abs(lat) > 90 || std::abs(lng) > 180)
        return std::nullopt;
    return Position{lat, lng};
}

std::optional<Position> parsePosition(QStringView text)
{
    const auto parts = text.split(u',');
    if (parts.size() != 2)
        return std::nullopt;
    bool latOk = false;
    bool lngOk = false;
    const double lat = parts[0].trimmed().toDouble(&latOk);
    const double lng = parts[1].trimmed().toDouble(&lngOk);
    if (!latOk || !lngOk || std::abs(lat) > 90 || std::abs(lng) > 180)
        return std::nullopt;
    return Position{lat, lng};
}

QByteArray dump(const Json &json)
{
    const std::string text = json.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

HttpResponse googleError(int status, const char *statusName, const std::string &message)
{
    return HttpResponse::json(status,
                              dump(Json{{"error", {{"code", status}, {"message", message}, {"status", statusName}}}}));
}

const char *compassWord(const Position &a, const Position &b)
{
    const double north = b.latitude - a.latitude;
    const double east = (b.longitude - a.longitude) * std::cos(a.latitude * std::numbers::pi / 180.0);
    if (std::abs(north) >= std::abs(east))
        return north >= 0 ? "Norden" : "Süden";
    return east >= 0 ? "Osten" : "Westen";
}

/** One leg from a to b through `via`: a departure step, a step per via point and an arrival step. */
Json makeLeg(const QList<Position> &corners, double speedMs, int legIndex, bool lastLeg, QList<Position> &routeLine)
{
    Json steps = Json::array();
    QList<Position> legLine;
    double legMetres = 0.0;
    for (qsizetype i = 0; i + 1 < corners.size(); ++i) {
        const QList<Position> stepLine = straightLine(corners[i], corners[i + 1]);
        const double metres = lineLengthM(stepLine);
        legMetres += metres;
        legLine.append(legLine.isEmpty() ? stepLine : stepLine.mid(1));
        Json step = Json::object();
        if (metres >= 0.5)
            step["distanceMeters"] = std::llround(metres);
        step["staticDuration"] = durationText(metres / speedMs);
        step["polyline"] = {{"encodedPolyline", encode(stepLine)}};
        step["startLocation"] = latLngJson(stepLine.front());
        step["endLocation"] = latLngJson(stepLine.back());
        const bool finalStep = i + 2 == corners.size();
        // The service leaves the instruction out now and then; the client must cope.
        if (!(finalStep && legIndex % 2 == 1)) {
            std::string text = i == 0 ? std::string("Nach ") + compassWord(corners[i], corners[i + 1]) + " starten"
                                      : std::string("Weiter nach ") + compassWord(corners[i], corners[i + 1]);
            if (finalStep)
                text += lastLeg ? "\nDas Ziel befindet sich auf der rechten Seite" : "\nZwischenstopp erreicht";
            step["navigationInstruction"] = {{"maneuver", i == 0 ? "DEPART" : "STRAIGHT"}, {"instructions", text}};
        }
        step["travelMode"] = "DRIVE";
        steps.push_back(std::move(step));
    }
    routeLine.append(routeLine.isEmpty() ? legLine : legLine.mid(1));
    Json leg = Json::object();
    if (legMetres >= 0.5)
        leg["distanceMeters"] = std::llround(legMetres);
    leg["duration"] = durationText(legMetres / speedMs);
    leg["staticDuration"] = durationText(legMetres / speedMs);
    leg["polyline"] = {{"encodedPolyline", encode(legLine)}};
    leg["startLocation"] = latLngJson(legLine.front());
    leg["endLocation"] = latLngJson(legLine.back());
    leg["steps"] = std::move(steps);
    return leg;
}

/** The corners of a leg: its ends and, for legs longer than 2 km, two turns in between; `bend`
 *  moves the turns sideways (alternative routes). */
QList<Position> legCorners(const Position &a, const Position &b, double bend)
{
    if (distanceM(a, b) < 2000.0 && bend == 0.0)
        return {onGrid(a), onGrid(b)};
    const double dLat = b.latitude - a.latitude;
    const double dLng = b.longitude - a.longitude;
    const auto at = [&](double t) {
        return onGrid({a.latitude + dLat * t - dLng * bend, a.longitude + dLng * t + dLat * bend});
    };
    return {onGrid(a), at(1.0 / 3.0), at(2.0 / 3.0), onGrid(b)};
}

} // namespace

GoogleStandin::GoogleStandin(QStringList acceptedKeys) : m_acceptedKeys(std::move(acceptedKeys)), m_server(u"google"_s)
{
    m_server.route("POST", QString::fromLatin1(kRoutesPath), [this](const HttpRequest &r) { return computeRoutes(r); });
    m_server.route("GET", QString::fromLatin1(kElevationPath), [this](const HttpRequest &r) { return elevation(r); });
    m_server.route("GET", QString::fromLatin1(kRoadsPath), [this](const HttpRequest &r) { return snapToRoads(r); });
}

GoogleStandin::~GoogleStandin()
{
    stop();
}

void GoogleStandin::start(const QHostAddress &address, quint16 port)
{
    m_server.start(address, port);
}

void GoogleStandin::stop()
{
    m_server.stop();
}

QUrl GoogleStandin::url() const
{
    return m_server.baseUrl();
}

QList<std::pair<QString, QString>> GoogleStandin::settings() const
{
    const QString base = url().toString();
    return {{u"VELUMO_ROUTES_URL"_s, base}, {u"VELUMO_ELEVATION_URL"_s, base}, {u"VELUMO_ROADS_URL"_s, base}};
}

double GoogleStandin::terrainHeight(double latitude, double longitude)
{
    return 450.0 + 300.0 * std::sin(latitude * 3.1) * std::cos(longitude * 2.3) + 40.0 * std::sin(latitude * 41.0) +
           25.0 * std::cos(longitude * 57.0);
}

bool GoogleStandin::accepts(const QByteArray &key) const
{
    if (key.isEmpty())
        return false;
    return m_acceptedKeys.isEmpty() || m_acceptedKeys.contains(QString::fromUtf8(key));
}

HttpResponse GoogleStandin::computeRoutes(const HttpRequest &request) const
{
    if (!accepts(request.header("X-Goog-Api-Key")))
        return googleError(403, "PERMISSION_DENIED", "The request is missing a valid API key.");
    if (jsonNestsDeeperThan(request.body))
        return googleError(400, "INVALID_ARGUMENT", "Invalid JSON payload received.");
    const Json body = Json::parse(request.body.begin(), request.body.end(), nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return googleError(400, "INVALID_ARGUMENT", "Invalid JSON payload received.");
    const std::string mode = body.value("travelMode", std::string("DRIVE"));
    double speedMs = kDriveSpeedMs;
    if (mode == "BICYCLE")
        speedMs = kBicycleSpeedMs;
    else if (mode == "WALK")
        speedMs = kWalkSpeedMs;
    else if (mode != "DRIVE" && mode != "TWO_WHEELER")
        return googleError(
            400, "INVALID_ARGUMENT",
            "Invalid value at 'travel_mode' (type.googleapis.com/google.maps.routing.v2.RouteTravelMode), \"" + mode +
                "\"");
    const bool drives = mode == "DRIVE" || mode == "TWO_WHEELER";
    if (!drives && body.contains("routingPreference"))
        return googleError(400, "INVALID_ARGUMENT", "Routing preference cannot be set for non-driving travel modes.");
    if (!drives && body.contains("extraComputations"))
        return googleError(400, "INVALID_ARGUMENT", "Traffic on polyline is only available for driving.");

    QList<Position> points;
    const auto origin = waypoint(body.value("origin", Json()));
    const auto destination = waypoint(body.value("destination", Json()));
    if (!origin || !destination)
        return googleError(400, "INVALID_ARGUMENT", "Origin and destination must be set.");
    points.append(*origin);
    const Json intermediates = body.value("intermediates", Json::array());
    for (const Json &stop : intermediates) {
        const auto position = waypoint(stop);
        if (!position)
            return googleError(400, "INVALID_ARGUMENT", "Invalid intermediate waypoint.");
        points.append(*position);
    }
    points.append(*destination);

    const bool alternatives = body.value("computeAlternativeRoutes", false) && intermediates.empty();
    const QList<double> bends = alternatives ? QList<double>{0.0, 0.08, -0.1} : QList<double>{0.0};
    Json routes = Json::array();
    for (qsizetype k = 0; k < bends.size(); ++k) {
        Json legs = Json::array();
        QList<Position> routeLine;
        for (qsizetype i = 0; i + 1 < points.size(); ++i)
            legs.push_back(makeLeg(legCorners(points[i], points[i + 1], bends[k]), speedMs, int(i),
                                   i + 2 == points.size(), routeLine));
        const double metres = lineLengthM(routeLine);
        Json route = Json::object();
        route["legs"] = std::move(legs);
        if (metres >= 0.5)
            route["distanceMeters"] = std::llround(metres);
        route["duration"] = durationText(metres / speedMs);
        route["staticDuration"] = durationText(metres / speedMs);
        route["polyline"] = {{"encodedPolyline", encode(routeLine)}};
        if (drives) // the service gives a token only for traffic-aware driving
            route["routeToken"] = "standin-route-token-" + std::to_string(k) + "-" + std::to_string(points.size());
        route["routeLabels"] = Json::array({k == 0 ? "DEFAULT_ROUTE" : "DEFAULT_ROUTE_ALTERNATE"});
        routes.push_back(std::move(route));
    }
    return HttpResponse::json(200, dump(Json{{"routes", std::move(routes)}}));
}

HttpResponse GoogleStandin::elevation(const HttpRequest &request) const
{
    // The service answers its errors with status 200 and an empty result list.
    const auto refused = [](const char *status, const char *message) {
        return HttpResponse::json(
            200, dump(Json{{"error_message", message}, {"results", Json::array()}, {"status", status}}));
    };
    if (!accepts(request.queryItem(u"key").toUtf8()))
        return refused("REQUEST_DENIED", "The provided API key is invalid.");
    const QString locations = request.queryItem(u"locations");
    if (locations.isEmpty())
        return refused("INVALID_REQUEST", "Invalid request. Missing the 'locations' parameter.");
    const auto items = QStringView(locations).split(u'|');
    if (items.size() > 512)
        return refused("INVALID_REQUEST", "Invalid request. Too many locations.");
    Json results = Json::array();
    for (const QStringView item : items) {
        const auto position = parsePosition(item);
        if (!position)
            return refused("INVALID_REQUEST", "Invalid request. Invalid 'locations' parameter.");
        results.push_back(
            {{"elevation", std::round(terrainHeight(position->latitude, position->longitude) * 1000.0) / 1000.0},
             {"location", {{"lat", position->latitude}, {"lng", position->longitude}}},
             {"resolution", 9.543951988220215}});
    }
    return HttpResponse::json(200, dump(Json{{"results", std::move(results)}, {"status", "OK"}}));
}

HttpResponse GoogleStandin::snapToRoads(const HttpRequest &request) const
{
    if (!accepts(request.queryItem(u"key").toUtf8()))
        return googleError(403, "PERMISSION_DENIED", "The provided API key is invalid.");
    const auto position = parsePosition(request.queryItem(u"path"));
    if (!position)
        return googleError(400, "INVALID_ARGUMENT", "Invalid request. Invalid 'path' parameter.");
    Json point{{"location", {{"latitude", position->latitude}, {"longitude", position->longitude}}},
               {"originalIndex", 0},
               {"placeId", "standin-place-" + std::to_string(std::llround(position->latitude * 1e5)) + "-" +
                               std::to_string(std::llround(position->longitude * 1e5))}};
    return HttpResponse::json(200, dump(Json{{"snappedPoints", Json::array({std::move(point)})}}));
}

} // namespace velumo::standin
