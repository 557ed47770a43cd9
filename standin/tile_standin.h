#pragma once

#include "http_server.h"

#include <QByteArray>
#include <QHostAddress>
#include <QImage>
#include <QString>

#include <atomic>
#include <memory>

namespace velumo::standin {

/** The local stand-in of a raster tile server: "GET /{z}/{x}/{y}.png" answers a PNG it draws itself, a
 *  light grid with the tile's z/x/y written on it, with "Cache-Control: max-age" and an ETag (a request
 *  with that ETag in If-None-Match gets 304). Levels 0 to 19; anything else is 404. It counts the tile
 *  requests, and can refuse them (503) or be stopped to play a server that is down. */
class TileStandin {
public:
    explicit TileStandin(QHostAddress address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    ~TileStandin();
    TileStandin(const TileStandin &) = delete;
    TileStandin &operator=(const TileStandin &) = delete;

    /** Throws std::runtime_error when it cannot listen. */
    void start();
    void stop();

    /** "http://127.0.0.1:<port>/{z}/{x}/{y}.png", the value of VELUMO_TILES_URL; it stays the same while
     *  the server is stopped and after it is started again. */
    [[nodiscard]] QString urlTemplate() const;
    /** Requests for tiles since the last start (answered, refused or not modified). */
    [[nodiscard]] int requestCount() const;
    /** Refuses every tile request with 503 while true. */
    void setRefusing(bool refusing);
    /** The max-age the answers carry, in seconds (default one week); 0 makes every tile stale at once. */
    void setMaxAgeSeconds(int seconds);
    /** Changes every tile's content and ETag (a map update on the server). */
    void bumpVersion();

    /** The request log and fault injection of the server. */
    [[nodiscard]] HttpServer &server();

    /** The picture of a tile: 256 × 256, a light background with a grid every 32 pixels and the tile's
     *  z/x/y in the middle. */
    [[nodiscard]] static QImage drawTile(int z, int x, int y, int version = 0);

private:
    [[nodiscard]] HttpResponse answer(const HttpRequest &request);

    QHostAddress m_address;
    quint16 m_port;
    std::unique_ptr<HttpServer> m_server;
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_refusing{false};
    std::atomic<int> m_maxAgeSeconds{7 * 24 * 3600};
    std::atomic<int> m_version{0};
};

} // namespace velumo::standin
