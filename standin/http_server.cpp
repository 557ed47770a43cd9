#include "http_server.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <deque>
#include <optional>
#include <stdexcept>

namespace velumo::standin {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
constexpr qsizetype kMaxBodyBytes = 64 * 1024 * 1024;
/** At most one complete request waits in a connection's buffer; the rest stays with the client. */
constexpr qsizetype kMaxBufferedBytes = kMaxHeaderBytes + 4 + kMaxBodyBytes;
/** Answers a client has not read yet, beyond which its next request waits. */
constexpr qsizetype kMaxUnreadAnswerBytes = 8 * 1024 * 1024;

QByteArray findHeader(const HttpHeaders &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

bool isSecretHeader(QByteArrayView name)
{
    static const QByteArrayView secret[] = {"authorization", "apikey", "x-api-key", "x-goog-api-key",
                                            "ocp-apim-subscription-key", "cookie", "set-cookie",
                                            "proxy-authorization"};
    for (const auto candidate : secret)
        if (name.compare(candidate, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

/** Keeps the scheme of an Authorization value ("Bearer ***"), masks everything else. */
QByteArray maskedValue(QByteArrayView name, const QByteArray &value)
{
    if (name.compare("authorization", Qt::CaseInsensitive) == 0 ||
        name.compare("proxy-authorization", Qt::CaseInsensitive) == 0) {
        const qsizetype blank = value.indexOf(' ');
        if (blank > 0)
            return value.left(blank) + " ***";
    }
    return "***";
}

} // namespace

QByteArray HttpRequest::header(QByteArrayView name) const
{
    return findHeader(headers, name);
}

bool HttpRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString HttpRequest::queryItem(QStringView key) const
{
    for (const auto &[itemKey, value] : parseQuery(query))
        if (itemKey == key)
            return value;
    return {};
}

bool pathMatches(const QString &pattern, const QString &path)
{
    if (pattern.endsWith(u'*'))
        return path.startsWith(QStringView(pattern).chopped(1));
    return pattern == path;
}

QList<std::pair<QString, QString>> parseQuery(QByteArrayView rawQuery)
{
    QList<std::pair<QString, QString>> items;
    if (rawQuery.isEmpty())
        return items;
    for (const QByteArray &part : QByteArray(rawQuery.data(), rawQuery.size()).split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype equals = part.indexOf('=');
        QByteArray key = equals < 0 ? part : part.left(equals);
        QByteArray value = equals < 0 ? QByteArray() : part.mid(equals + 1);
        key.replace('+', ' ');
        value.replace('+', ' ');
        items.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return items;
}

HttpRequestRead readHttpRequest(QByteArrayView buffer)
{
    HttpRequestRead read;
    const auto refuse = [&read](int status, QByteArray message) {
        read.outcome = HttpRequestRead::Outcome::Refused;
        read.status = status;
        read.message = std::move(message);
        return read;
    };
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (buffer.size() > kMaxHeaderBytes)
            return refuse(431, "request header too large");
        return read;
    }
    if (headerEnd > kMaxHeaderBytes)
        return refuse(431, "request header too large");
    const QList<QByteArray> lines = buffer.first(headerEnd).toByteArray().split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return refuse(400, "malformed request line");
    HttpRequest &request = read.request;
    request.method = requestLine[0];
    const QByteArray target = requestLine[1];
    const qsizetype question = target.indexOf('?');
    request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(question < 0 ? target : target.left(question)));
    request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return refuse(400, "malformed header line");
        request.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    if (!request.header("transfer-encoding").isEmpty())
        return refuse(501, "chunked request bodies are not supported; send a Content-Length");
    qsizetype contentLength = 0;
    if (request.hasHeader("content-length")) {
        bool ok = false;
        contentLength = request.header("content-length").toLongLong(&ok);
        if (!ok || contentLength < 0)
            return refuse(400, "bad Content-Length");
    }
    if (contentLength > kMaxBodyBytes)
        return refuse(413, "request body too large");
    const qsizetype bodyStart = headerEnd + 4;
    if (buffer.size() - bodyStart < contentLength) {
        read.expectsContinue = request.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0;
        read.request = HttpRequest();
        return read;
    }
    request.body = buffer.sliced(bodyStart, contentLength).toByteArray();
    read.length = bodyStart + contentLength;
    const QByteArray connectionHeader = request.header("connection").toLower();
    read.closeAfter = connectionHeader.contains("close") ||
                      (requestLine[2] == "HTTP/1.0" && !connectionHeader.contains("keep-alive"));
    read.outcome = HttpRequestRead::Outcome::Complete;
    return read;
}

HttpResponse HttpResponse::json(int status, QByteArray body)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.setHeader("Content-Type", "application/json; charset=utf-8");
    return response;
}

HttpResponse HttpResponse::text(int status, QByteArray body)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    return response;
}

HttpResponse HttpResponse::empty(int status)
{
    HttpResponse response;
    response.status = status;
    return response;
}

HttpResponse HttpResponse::redirect(const QByteArray &location)
{
    HttpResponse response;
    response.status = 303;
    response.setHeader("Location", location);
    return response;
}

void HttpResponse::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &[key, existing] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            existing = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray LoggedRequest::header(QByteArrayView name) const
{
    return findHeader(headers, name);
}

QString LoggedRequest::queryItem(QStringView key) const
{
    for (const auto &[itemKey, value] : parseQuery(query))
        if (itemKey == key)
            return value;
    return {};
}

Fault Fault::withStatus(QByteArray method, QString path, int status, QByteArray body)
{
    Fault fault;
    fault.method = std::move(method);
    fault.path = std::move(path);
    fault.status = status;
    fault.body = body.isNull() ? R"({"message":"injected fault"})"_ba : std::move(body);
    return fault;
}

Fault Fault::malformed(QByteArray method, QString path)
{
    Fault fault;
    fault.method = std::move(method);
    fault.path = std::move(path);
    fault.truncateBody = true;
    return fault;
}

Fault Fault::delayed(QByteArray method, QString path, std::chrono::milliseconds delay)
{
    Fault fault;
    fault.method = std::move(method);
    fault.path = std::move(path);
    fault.delay = delay;
    return fault;
}

Fault Fault::dropped(QByteArray method, QString path)
{
    Fault fault;
    fault.method = std::move(method);
    fault.path = std::move(path);
    fault.drop = true;
    return fault;
}

struct Route {
    QByteArray method;
    QString path;
    HttpHandler handler;
};

/** A dropped request that a client may send again (Qt's network access resends once when a
 *  connection closes before any answer). The resend is dropped too, so that the client sees the drop. */
struct Resend {
    QByteArray method;
    QString path;
    QByteArray query;
    QByteArray body;
    QDateTime expiresUtc;
};

/** What the owning thread and the server thread share; every member is guarded by `mutex`. */
struct HttpServer::Shared {
    mutable QMutex mutex;
    QString name;
    QList<Route> routes;
    QList<Fault> faults;
    QList<Resend> resends;
    std::deque<LoggedRequest> log;
    int logLimit = 10000;
    qsizetype logByteLimit = 64 * 1024 * 1024;
    qsizetype logBytes = 0; ///< the bodies in `log`
    qint64 nextSequence = 1;
    // Set before start(), read by the server thread only after.
    int idleTimeout = 60'000;
    int requestTimeout = 30'000;
    int maxConnections = 1000;
    int handlerThreads = 1;
    std::atomic<int> connections{0};

    /** Drops the oldest requests beyond the limits; the newest stays. Called with `mutex` held. */
    void trimLog()
    {
        while (log.size() > 1 && (qsizetype(log.size()) > logLimit || logBytes > logByteLimit)) {
            logBytes -= log.front().body.size();
            log.pop_front();
        }
    }

    std::optional<Fault> takeFault(const HttpRequest &request)
    {
        const QMutexLocker lock(&mutex);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (qsizetype i = 0; i < resends.size(); ++i) {
            const Resend &resend = resends[i];
            if (resend.expiresUtc < now) {
                resends.removeAt(i--);
                continue;
            }
            if (resend.method == request.method && resend.path == request.path && resend.query == request.query &&
                resend.body == request.body) {
                resends.removeAt(i);
                Fault again;
                again.drop = true;
                return again;
            }
        }
        for (qsizetype i = 0; i < faults.size(); ++i) {
            Fault &fault = faults[i];
            if (!fault.method.isEmpty() && fault.method != request.method)
                continue;
            if (!pathMatches(fault.path, request.path))
                continue;
            if (!fault.query.isEmpty() && !request.query.contains(fault.query))
                continue;
            Fault taken = fault;
            if (fault.times > 0 && --fault.times == 0)
                faults.removeAt(i);
            if (taken.drop || taken.dropAfterHandling)
                resends.append({request.method, request.path, request.query, request.body, now.addSecs(10)});
            return taken;
        }
        return std::nullopt;
    }

    qint64 logRequest(const HttpRequest &request)
    {
        LoggedRequest entry;
        entry.receivedUtc = QDateTime::currentDateTimeUtc();
        entry.method = request.method;
        entry.path = request.path;
        entry.query = request.query;
        entry.body = request.body.left(kMaxLoggedBodyBytes);
        entry.bodySize = request.body.size();
        for (const auto &[key, value] : request.headers)
            entry.headers.append({key, isSecretHeader(key) ? maskedValue(key, value) : value});
        const QMutexLocker lock(&mutex);
        entry.sequence = nextSequence++;
        logBytes += entry.body.size();
        log.push_back(std::move(entry));
        trimLog();
        return log.back().sequence;
    }

    void logAnswer(qint64 sequence, int status, const QString &note)
    {
        const QMutexLocker lock(&mutex);
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            if (it->sequence == sequence) {
                it->status = status;
                it->note = note;
                return;
            }
        }
    }

    /** The handler for a request; a 404 or 405 handler when none fits. */
    HttpHandler handlerFor(const QByteArray &method, const QString &path) const
    {
        const QMutexLocker lock(&mutex);
        bool pathKnown = false;
        for (const Route &route : routes) {
            if (!pathMatches(route.path, path))
                continue;
            pathKnown = true;
            if (route.method.isEmpty() || route.method == method)
                return route.handler;
        }
        if (pathKnown)
            return [](const HttpRequest &) {
                return HttpResponse::json(405, R"({"message":"method not allowed"})"_ba);
            };
        return [](const HttpRequest &) {
            return HttpResponse::json(404, R"({"message":"no Route matched with those values"})"_ba);
        };
    }
};

/** One client connection: reads requests one after the other and answers them in order. It closes
 *  itself when it stays idle too long, when a request does not arrive whole in time, and when its
 *  client stops reading a pending answer for as long. */
class Connection : public QObject {
public:
    Connection(QTcpSocket *socket, HttpServer *server, std::shared_ptr<HttpServer::Shared> shared, QThreadPool *pool,
               QObject *parent)
        : QObject(parent), m_socket(socket), m_server(server), m_shared(std::move(shared)), m_pool(pool)
    {
        ++m_shared->connections;
        m_socket->setParent(this);
        // Bounded, so that a client that sends faster than it reads its answers is held back by TCP.
        m_socket->setReadBufferSize(1024 * 1024);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &Connection::onTimeout);
        connect(m_socket, &QTcpSocket::readyRead, this, &Connection::processBuffer);
        connect(m_socket, &QTcpSocket::bytesWritten, this, &Connection::processBuffer);
        connect(m_socket, &QTcpSocket::disconnected, this, &Connection::finish);
        m_idleSince.start();
        rearm();
    }
    ~Connection() override
    {
        if (!m_finished)
            --m_shared->connections;
    }

    /** True while the connection waits for its client's next request with nothing under way. */
    [[nodiscard]] bool isIdle() const { return m_wait == Wait::idle; }
    [[nodiscard]] qint64 idleMs() const { return m_idleSince.elapsed(); }

    /** Closes the connection at once (a newer one needs its place). */
    void evict()
    {
        m_socket->abort();
        finish();
    }

private:
    enum class Wait { none, idle, request, writing };

    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        --m_shared->connections; // it no longer holds a place, even while its object waits to go
        m_wait = Wait::none;
        m_timer.stop();
        if (!m_busy) // a handler under way hands its answer back first (see deliver)
            deleteLater();
    }

    void fail(int status, const QByteArray &message)
    {
        HttpResponse response = HttpResponse::json(status, R"({"message":")" + message + R"("})");
        m_closeAfter = true;
        write(response);
    }

    /** Starts the timer of what the connection waits for now. The deadline of a request that is
     *  arriving is not moved by more of its bytes, so a client cannot keep a connection by trickling. */
    void rearm()
    {
        Wait next = Wait::idle;
        if (m_finished || m_busy)
            next = Wait::none;
        else if (m_socket->bytesToWrite() > 0)
            next = Wait::writing; // each piece the client reads restarts it
        else if (m_closing)
            next = Wait::none;
        else if (!m_buffer.isEmpty() || m_socket->bytesAvailable() > 0)
            next = Wait::request;
        if (next == m_wait && next != Wait::writing)
            return;
        m_wait = next;
        if (next == Wait::idle)
            m_idleSince.start();
        if (next == Wait::none)
            m_timer.stop();
        else
            m_timer.start(next == Wait::request ? m_shared->requestTimeout : m_shared->idleTimeout);
    }

    void onTimeout()
    {
        if (m_finished)
            return;
        if (m_wait == Wait::request) {
            fail(408, "the request did not arrive in time");
            if (m_socket->bytesToWrite() == 0)
                finish();
            return;
        }
        evict();
    }

    /** Answers the complete requests that arrived, one after the other. A loop, not a recursion
     *  through answer(): a client that pipelines many requests in one write must not exhaust the
     *  server thread's stack. */
    void processBuffer()
    {
        if (m_processing)
            return; // the loop below goes on with the next request
        m_processing = true;
        do {
            const qsizetype room = kMaxBufferedBytes - m_buffer.size();
            if (room > 0 && m_socket->bytesAvailable() > 0)
                m_buffer += m_socket->read(room);
        } while (processOneRequest());
        m_processing = false;
        rearm();
    }
    /** Parses and dispatches the first request of the buffer; false when none can be taken now. */
    bool processOneRequest()
    {
        if (m_busy || m_finished || m_closing)
            return false;
        m_head = false; // a refusal of the next request carries its body
        // A client that does not read its answers gets no more until it does (bytesWritten resumes).
        if (m_socket->bytesToWrite() > kMaxUnreadAnswerBytes)
            return false;
        HttpRequestRead read = readHttpRequest(m_buffer);
        if (read.outcome == HttpRequestRead::Outcome::Refused) {
            fail(read.status, read.message);
            return false;
        }
        if (read.outcome == HttpRequestRead::Outcome::Incomplete) {
            if (read.expectsContinue && !m_sentContinue) {
                m_sentContinue = true;
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return false;
        }
        m_buffer.remove(0, read.length);
        m_sentContinue = false;
        m_closeAfter = read.closeAfter;
        m_head = read.request.method == "HEAD";
        m_busy = true;
        dispatch(std::move(read.request));
        return true;
    }

    void dispatch(HttpRequest request)
    {
        const qint64 sequence = m_shared->logRequest(request);
        Q_EMIT m_server->requestReceived(sequence, request.method, request.path);
        std::optional<Fault> fault = m_shared->takeFault(request);
        if (m_head)
            request.method = "GET"; // the handler answers as for GET; write() leaves the body out
        if (fault && fault->delay.count() > 0) {
            QTimer::singleShot(fault->delay, this, [this, request = std::move(request), sequence, fault]() {
                answer(request, sequence, fault);
            });
            return;
        }
        answer(std::move(request), sequence, std::move(fault));
    }

    static HttpResponse runHandler(const HttpHandler &handler, const HttpRequest &request)
    {
        try {
            return handler(request);
        } catch (const std::exception &error) {
            HttpResponse response = HttpResponse::json(500, R"({"message":"internal error of the stand-in"})"_ba);
            response.note = QString::fromUtf8(error.what());
            return response;
        }
    }

    void answer(HttpRequest request, qint64 sequence, std::optional<Fault> fault)
    {
        if (m_finished) {
            m_busy = false;
            deleteLater();
            return;
        }
        if (fault && fault->drop) {
            drop(sequence, u"dropped before handling"_s);
            return;
        }
        if (fault && fault->status > 0) {
            HttpResponse response = HttpResponse::json(fault->status, fault->body);
            response.note = u"injected status"_s;
            deliver(std::move(response), sequence, std::move(fault));
            return;
        }
        HttpHandler handler = m_shared->handlerFor(request.method, request.path);
        if (m_pool == nullptr) {
            deliver(runHandler(handler, request), sequence, std::move(fault));
            return;
        }
        // On a handler thread, so that a long request holds up no other connection. The connection
        // stays until the answer is back (finish() waits while busy), and the server waits for the
        // pool before it deletes its connections.
        Connection *self = this;
        m_pool->start([self, handler = std::move(handler), request = std::move(request), sequence,
                       fault = std::move(fault)]() mutable {
            HttpResponse response = runHandler(handler, request);
            QMetaObject::invokeMethod(
                self,
                [self, response = std::move(response), sequence, fault = std::move(fault)]() mutable {
                    self->deliver(std::move(response), sequence, std::move(fault));
                },
                Qt::QueuedConnection);
        });
    }

    void deliver(HttpResponse response, qint64 sequence, std::optional<Fault> fault)
    {
        if (m_finished) { // the client went away meanwhile
            m_shared->logAnswer(sequence, response.status, response.note);
            m_busy = false;
            deleteLater();
            return;
        }
        if (fault && fault->dropAfterHandling) {
            drop(sequence, u"dropped after handling"_s);
            return;
        }
        if (fault && fault->truncateBody) {
            if (response.body.isEmpty())
                response.body = "{";
            else
                response.body.truncate(response.body.size() / 2);
        }
        m_shared->logAnswer(sequence, response.status, response.note);
        write(response);
        Q_EMIT m_server->requestAnswered(sequence, response.status);
        m_busy = false;
        if (!m_finished && !m_closeAfter)
            processBuffer();
        else
            rearm();
    }

    void drop(qint64 sequence, const QString &note)
    {
        m_shared->logAnswer(sequence, 0, note);
        Q_EMIT m_server->requestAnswered(sequence, 0);
        m_busy = false;
        m_socket->abort();
        finish();
    }

    void write(const HttpResponse &response)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        for (const auto &[key, value] : response.headers)
            head += key + ": " + value + "\r\n";
        if (response.status != 204 && response.status >= 200)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        if (m_closeAfter)
            head += "Connection: close\r\n";
        head += "\r\n";
        m_socket->write(head);
        // The body on its own: a large one is not copied once more behind the head.
        if (response.status != 204 && !m_head && !response.body.isEmpty())
            m_socket->write(response.body);
        if (m_closeAfter) {
            m_closing = true; // whatever else arrives on this connection is not read
            m_socket->disconnectFromHost();
        }
    }

    QTcpSocket *m_socket;
    HttpServer *m_server;
    std::shared_ptr<HttpServer::Shared> m_shared;
    QThreadPool *m_pool;
    QTimer m_timer;
    QElapsedTimer m_idleSince;
    Wait m_wait = Wait::none;
    QByteArray m_buffer;
    bool m_busy = false;
    bool m_head = false;
    bool m_closeAfter = false;
    bool m_sentContinue = false;
    bool m_finished = false;
    bool m_closing = false;
    bool m_processing = false;
};

/** Lives on the server thread: owns the listening socket, the connections and the handler threads. */
class HttpServer::Worker : public QObject {
public:
    Worker(HttpServer *server, std::shared_ptr<Shared> shared) : m_server(server), m_shared(std::move(shared)) {}

    /** Runs on the server thread. Gives the port, or 0 with the error text. */
    quint16 listen(const QHostAddress &address, quint16 port, QString *error)
    {
        if (m_shared->handlerThreads > 1) {
            m_pool = new QThreadPool(this);
            m_pool->setMaxThreadCount(m_shared->handlerThreads);
            m_pool->setExpiryTimeout(-1);
        }
        m_tcp = new QTcpServer(this);
        connect(m_tcp, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_tcp->nextPendingConnection())
                accept(socket);
        });
        if (!m_tcp->listen(address, port)) {
            *error = m_tcp->errorString();
            return 0;
        }
        return m_tcp->serverPort();
    }

    /** Runs on the server thread: closes everything and hands the worker back to `home`. */
    void close(QThread *home)
    {
        delete m_tcp;
        m_tcp = nullptr;
        if (m_pool)
            m_pool->waitForDone(); // their answers go to connections deleted below, and are dropped
        const auto children = this->children();
        for (QObject *child : children)
            if (child != m_pool)
                delete child;
        delete m_pool;
        m_pool = nullptr;
        moveToThread(home);
    }

private:
    /** Takes a new connection; at the limit it makes room by closing the connection idle the longest,
     *  and refuses the new one when none is idle. */
    void accept(QTcpSocket *socket)
    {
        if (m_shared->connections >= m_shared->maxConnections) {
            Connection *longest = nullptr;
            for (QObject *child : children()) {
                auto *connection = dynamic_cast<Connection *>(child);
                if (connection != nullptr && connection->isIdle() &&
                    (longest == nullptr || connection->idleMs() > longest->idleMs()))
                    longest = connection;
            }
            if (longest == nullptr) {
                socket->abort();
                delete socket;
                return;
            }
            longest->evict();
        }
        new Connection(socket, m_server, m_shared, m_pool, this);
    }

    HttpServer *m_server;
    std::shared_ptr<Shared> m_shared;
    QTcpServer *m_tcp = nullptr;
    QThreadPool *m_pool = nullptr;
};

HttpServer::HttpServer(QString name, QObject *parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->name = std::move(name);
}

HttpServer::~HttpServer()
{
    stop();
}

void HttpServer::route(QByteArray method, QString path, HttpHandler handler)
{
    const QMutexLocker lock(&m_shared->mutex);
    m_shared->routes.append({std::move(method), std::move(path), std::move(handler)});
}

quint16 HttpServer::start(const QHostAddress &address, quint16 port)
{
    if (m_thread)
        throw std::runtime_error("the server is already running");
    m_thread = new QThread;
    m_thread->setObjectName(m_shared->name);
    m_worker = new Worker(this, m_shared);
    m_worker->moveToThread(m_thread);
    m_thread->start();
    QString error;
    quint16 bound = 0;
    QMetaObject::invokeMethod(
        m_worker, [&] { bound = m_worker->listen(address, port, &error); }, Qt::BlockingQueuedConnection);
    if (bound == 0) {
        stop();
        throw std::runtime_error(QStringLiteral("%1 cannot listen on %2:%3: %4")
                                     .arg(m_shared->name, address.toString())
                                     .arg(port)
                                     .arg(error)
                                     .toStdString());
    }
    m_address = address;
    m_port = bound;
    return bound;
}

void HttpServer::stop()
{
    if (!m_thread)
        return;
    QThread *home = QThread::currentThread();
    QMetaObject::invokeMethod(m_worker, [this, home] { m_worker->close(home); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    m_worker = nullptr;
    delete m_thread;
    m_thread = nullptr;
    m_port = 0;
}

bool HttpServer::isRunning() const
{
    return m_thread != nullptr;
}

quint16 HttpServer::port() const
{
    return m_port;
}

QUrl HttpServer::baseUrl() const
{
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(m_address.toString());
    url.setPort(m_port);
    return url;
}

QString HttpServer::name() const
{
    return m_shared->name;
}

void HttpServer::addFault(Fault fault)
{
    const QMutexLocker lock(&m_shared->mutex);
    m_shared->faults.append(std::move(fault));
}

void HttpServer::clearFaults()
{
    const QMutexLocker lock(&m_shared->mutex);
    m_shared->faults.clear();
    m_shared->resends.clear();
}

QList<LoggedRequest> HttpServer::requestLog() const
{
    const QMutexLocker lock(&m_shared->mutex);
    return QList<LoggedRequest>(m_shared->log.begin(), m_shared->log.end());
}

void HttpServer::clearRequestLog()
{
    const QMutexLocker lock(&m_shared->mutex);
    m_shared->log.clear();
    m_shared->logBytes = 0;
}

void HttpServer::setRequestLogLimit(int limit)
{
    const QMutexLocker lock(&m_shared->mutex);
    m_shared->logLimit = qMax(1, limit);
    m_shared->trimLog();
}

void HttpServer::setRequestLogByteLimit(qsizetype bytes)
{
    const QMutexLocker lock(&m_shared->mutex);
    m_shared->logByteLimit = qMax<qsizetype>(0, bytes);
    m_shared->trimLog();
}

void HttpServer::setConnectionLimits(std::chrono::milliseconds idleTimeout, std::chrono::milliseconds requestTimeout,
                                     int maxConnections)
{
    m_shared->idleTimeout = int(std::max<qint64>(1, idleTimeout.count()));
    m_shared->requestTimeout = int(std::max<qint64>(1, requestTimeout.count()));
    m_shared->maxConnections = std::max(1, maxConnections);
}

void HttpServer::setHandlerThreads(int count)
{
    m_shared->handlerThreads = std::max(1, count);
}

int HttpServer::openConnections() const
{
    return m_shared->connections;
}

} // namespace velumo::standin
