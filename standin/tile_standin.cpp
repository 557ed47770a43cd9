/*
 * Serves map tiles that are drawn on request, so that a map can be tried without a real tile
 * server. Starting creates an HTTP server whose catch-all route leads to one handler; it counts
 * the request, applies the refusal switch, checks the path and draws the picture only when the
 * client's tag is out of date. The switches and counters are atomic because they can be changed
 * while the handler runs. The server object exists only from the first start on, so start() must
 * come before server().
 */
#include "tile_standin.h"

#include <QBuffer>
#include <QPainter>
#include <QRegularExpression>

#include <array>

namespace velumo::standin {

using namespace Qt::StringLiterals;

namespace {

/** Seven segments per digit (a–g, clockwise from the top, g in the middle): the tile's numbers are
 *  drawn without fonts, so the stand-in needs no GUI application. */
constexpr std::array<quint8, 10> kSegments{0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Each character takes a cell of half the height plus a gap of 0.3 of it. "3/4/2" at height 16 has
// five steps of 12.8 less the last gap, 59.2 in all, and so starts 29.6 left of the centre. A
// character other than a digit or a slash leaves its cell blank.
void drawText(QPainter &painter, const QString &text, QPointF centre, double height)
{
    const double w = height * 0.5;
    const double gap = height * 0.3;
    const double total = text.size() * (w + gap) - gap;
    double x = centre.x() - total / 2.0;
    const double top = centre.y() - height / 2.0;
    const double mid = centre.y();
    const double bottom = centre.y() + height / 2.0;
    for (const QChar c : text) {
        if (c == u'/') {
            painter.drawLine(QPointF(x, bottom), QPointF(x + w, top));
        } else if (c.isDigit()) {
            const quint8 on = kSegments[size_t(c.digitValue())];
            const QPointF tl(x, top), tr(x + w, top), ml(x, mid), mr(x + w, mid), bl(x, bottom), br(x + w, bottom);
            const std::array<QLineF, 7> segments{QLineF(tl, tr), QLineF(tr, mr), QLineF(mr, br), QLineF(bl, br),
                                                 QLineF(ml, bl), QLineF(tl, ml), QLineF(ml, mr)};
            // Bit i of the mask switches on segments[i], so the order of this array must match the
            // order described at kSegments.
            for (size_t i = 0; i < segments.size(); ++i) {
                if (on & (1u << i))
                    painter.drawLine(segments[i]);
            }
        }
        x += w + gap;
    }
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TileStandin::TileStandin(QHostAddress address, quint16 port) : m_address(std::move(address)), m_port(port) {}

TileStandin::~TileStandin()
{
    // Members are destroyed in reverse order, so the atomics that answer() reads would go before
    // m_server; the server is stopped while they still exist.
    stop();
}

void TileStandin::start()
{
    // Starting a running server changes nothing, not even the count. Otherwise a new HttpServer
    // replaces the old one, and references obtained from server() before are no longer valid.
    if (m_server && m_server->isRunning())
        return;
    m_server = std::make_unique<HttpServer>(u"tiles"_s);
    m_server->route("GET", u"/*"_s, [this](const HttpRequest &request) { return answer(request); });
    // A restart listens on the port of the first start, so the tiles keep their addresses.
    m_port = m_server->start(m_address, m_port);
    m_requests = 0;
}

// m_server and m_port are kept, so server() and urlTemplate() still work after the stop, and the
// count can still be read.
void TileStandin::stop()
{
    if (m_server)
        m_server->stop();
}

QString TileStandin::urlTemplate() const
{
    if (m_port == 0)
        return {};
    QUrl base;
    base.setScheme(u"http"_s);
    base.setHost(m_address.toString());
    base.setPort(m_port);
    // The placeholders are appended as plain text, so QUrl's encoding never touches the braces.
    return base.toString() + u"/{z}/{x}/{y}.png"_s;
}

int TileStandin::requestCount() const
{
    return m_requests.load();
}

void TileStandin::setRefusing(bool refusing)
{
    m_refusing = refusing;
}

void TileStandin::setMaxAgeSeconds(int seconds)
{
    m_maxAgeSeconds = std::max(0, seconds);
}

void TileStandin::bumpVersion()
{
    ++m_version;
}

HttpServer &TileStandin::server()
{
    return *m_server;
}

QImage TileStandin::drawTile(int z, int x, int y, int version)
{
    QImage image(256, 256, QImage::Format_RGB32);
    // Only odd or even matters for the colour: version 2 looks like version 0 again, though its
    // ETag differs.
    image.fill(version % 2 ? QColor(0xE9, 0xF0, 0xF4) : QColor(0xF4, 0xF1, 0xEA));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(0xDD, 0xD8, 0xCE), 1.0));
    // The half pixel centres the one-pixel pen on a pixel column or row, so antialiasing does not
    // smear it over two.
    for (int i = 32; i < 256; i += 32) {
        painter.drawLine(QPointF(i + 0.5, 0), QPointF(i + 0.5, 256));
        painter.drawLine(QPointF(0, i + 0.5), QPointF(256, i + 0.5));
    }
    painter.setPen(QPen(QColor(0xB8, 0xB0, 0xA0), 1.0));
    painter.drawRect(QRectF(0.5, 0.5, 255, 255));
    painter.setPen(QPen(QColor(0x8A, 0x84, 0x78), 2.0, Qt::SolidLine, Qt::RoundCap));
    drawText(painter, u"%1/%2/%3"_s.arg(z).arg(x).arg(y), QPointF(128, 128), 16.0);
    return image;
}

HttpResponse TileStandin::answer(const HttpRequest &request)
{
    static const QRegularExpression pattern(u"^/(\\d{1,2})/(\\d{1,7})/(\\d{1,7})\\.png$"_s);
    // Counted before any check, so refused requests and paths that match no tile count too.
    ++m_requests;
    if (m_refusing)
        return HttpResponse::text(503, "tile server busy");
    const auto match = pattern.match(request.path);
    if (!match.hasMatch())
        return HttpResponse::text(404, "no such tile");
    const int z = match.captured(1).toInt();
    const qint64 x = match.captured(2).toLongLong();
    const qint64 y = match.captured(3).toLongLong();
    // The level is checked before the shift, as the pattern lets through up to 99 and shifting a
    // 64-bit value that far is undefined. Level 3 has x and y from 0 to 7; level 19 ends at
    // 524287, which fits the int casts below.
    if (z > 19 || x >= (qint64(1) << z) || y >= (qint64(1) << z))
        return HttpResponse::text(404, "no such tile");

    // Read once, so the tag and the picture belong to the same version even if bumpVersion() runs
    // meanwhile. Tile 5/16/10 in version 2 has the tag "5-16-10-v2", quotes included.
    const int version = m_version.load();
    const QByteArray etag = '"' + QByteArray::number(z) + '-' + QByteArray::number(x) + '-' + QByteArray::number(y) +
                            "-v" + QByteArray::number(version) + '"';
    const QByteArray cacheControl = "max-age=" + QByteArray::number(m_maxAgeSeconds.load());
    // The 304 carries max-age again, so the client can treat its stored copy as fresh for another
    // period, and no picture is drawn.
    if (request.header("If-None-Match") == etag) {
        HttpResponse notModified = HttpResponse::empty(304);
        notModified.setHeader("Cache-Control", cacheControl);
        notModified.setHeader("ETag", etag);
        return notModified;
    }
    HttpResponse response;
    response.status = 200;
    response.body = png(drawTile(z, int(x), int(y), version));
    response.setHeader("Content-Type", "image/png");
    response.setHeader("Cache-Control", cacheControl);
    response.setHeader("ETag", etag);
    return response;
}

} // namespace velumo::standin
