#pragma once

#include "http_server.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <utility>

namespace velumo::standin {

/** The local stand-in of the Google Routes, Elevation and Roads APIs, all three on one loopback HTTP
 *  server (the application's three base URLs may all name it):
 *
 *  - POST /directions/v2:computeRoutes: a route of straight legs between the requested points (origin,
 *    intermediates, destination), each leg in a few steps with instructions and encoded lines; with
 *    `computeAlternativeRoutes` and no intermediates, two alternatives that bend away from the straight
 *    line. Refuses a missing or unknown "X-Goog-Api-Key" with 403, and a travel mode the service does
 *    not know, or traffic options for anything but driving, with 400, as the service does.
 *  - GET /maps/api/elevation/json: the heights of a smooth made-up terrain at the "locations"; an
 *    unknown key gives the service's 200 answer with "REQUEST_DENIED" and no results, more than 512
 *    locations "INVALID_REQUEST".
 *  - GET /v1/snapToRoads: snaps the "path" position onto itself; an unknown key gives 403, a path that
 *    is not a position 400.
 *
 *  Tests serve recorded answers instead by injecting them as faults (`Fault::withStatus`), and read
 *  what the client sent from the request log. */
class GoogleStandin {
public:
    /** `acceptedKeys`: the keys it takes; empty accepts any non-empty key. */
    explicit GoogleStandin(QStringList acceptedKeys = {});
    ~GoogleStandin();
    GoogleStandin(const GoogleStandin &) = delete;
    GoogleStandin &operator=(const GoogleStandin &) = delete;

    /** Throws std::runtime_error when it cannot listen. */
    void start(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    void stop();

    /** "http://127.0.0.1:<port>" */
    [[nodiscard]] QUrl url() const;
    /** VELUMO_ROUTES_URL, VELUMO_ELEVATION_URL and VELUMO_ROADS_URL, each the server's URL. */
    [[nodiscard]] QList<std::pair<QString, QString>> settings() const;
    [[nodiscard]] HttpServer &server() { return m_server; }

    /** The made-up terrain, metres above sea level. */
    [[nodiscard]] static double terrainHeight(double latitude, double longitude);

    static constexpr const char *kRoutesPath = "/directions/v2:computeRoutes";
    static constexpr const char *kElevationPath = "/maps/api/elevation/json";
    static constexpr const char *kRoadsPath = "/v1/snapToRoads";

private:
    [[nodiscard]] bool accepts(const QByteArray &key) const;
    [[nodiscard]] HttpResponse computeRoutes(const HttpRequest &request) const;
    [[nodiscard]] HttpResponse elevation(const HttpRequest &request) const;
    [[nodiscard]] HttpResponse snapToRoads(const HttpRequest &request) const;

    QStringList m_acceptedKeys;
    HttpServer m_server;
};

} // namespace velumo::standin
