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
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace velumo::standin {

using namespace Qt::StringLiterals;

namespace {

/** Answers a client has not read yet, beyond which its next request waits. */
constexpr qsizetype kMaxUnreadAnswerBytes = 8 * 1024 * 1024;
/** Bodies and answers from this size on hand their memory back to the system once they are done: the
 *  allocator would otherwise keep it for the process, a few hundred megabytes after a few large ones. */
constexpr qsizetype kLargeBytes = 4 * 1024 * 1024;
/** Connections the kernel completes and keeps while the server thread has not taken them yet. */
constexpr int kListenBacklog = 1024;

void giveMemoryBack()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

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
    case 414: return "URI Too Long";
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

HttpRequestRead readHttpRequestHead(QByteArrayView buffer, const HttpLimits &limits)
{
    HttpRequestRead read;
    const auto refuse = [&read](int status, QByteArray message) {
        read.outcome = HttpRequestRead::Outcome::Refused;
        read.status = status;
        read.message = std::move(message);
        read.request = HttpRequest();
        return read;
    };
    // The request line first: a gateway refuses a long one before it waits for the rest of the head.
    const qsizetype lineEnd = buffer.indexOf('\n');
    if ((lineEnd < 0 ? buffer.size() : lineEnd + 1) > limits.maxRequestLineBytes)
        return refuse(414, "request line too long");
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (buffer.size() > limits.maxHeaderBytes)
            return refuse(431, "request header too large");
        return read;
    }
    if (headerEnd > limits.maxHeaderBytes)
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
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // A line folded onto the one before, or blanks between a name and its colon, are refused
        // (RFC 9112): a server in front that read them otherwise would see other requests.
        if (line.startsWith(' ') || line.startsWith('\t'))
            return refuse(400, "folded header line");
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.left(colon).contains(' ') || line.left(colon).contains('\t'))
            return refuse(400, "malformed header line");
        request.headers.append({line.left(colon).toLower(), line.mid(colon + 1).trimmed()});
    }
    // The body's length must be beyond doubt, or the rest of the bytes would run as a request of its
    // own (request smuggling): one Content-Length of digits, and no Transfer-Encoding beside it.
    QList<QByteArray> lengths;
    bool transferEncoding = false;
    for (const auto &[name, value] : std::as_const(request.headers)) {
        if (name == "content-length")
            lengths.append(value);
        else if (name == "transfer-encoding")
            transferEncoding = true;
    }
    if (transferEncoding && !lengths.isEmpty())
        return refuse(400, "both Content-Length and Transfer-Encoding");
    if (transferEncoding)
        return refuse(501, "chunked request bodies are not supported; send a Content-Length");
    if (lengths.size() > 1)
        return refuse(400, "more than one Content-Length");
    qsizetype contentLength = 0;
    if (!lengths.isEmpty()) {
        const QByteArray &text = lengths.first();
        const bool digits =
            !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits)
            return refuse(400, "bad Content-Length");
        if (text.size() > 18) // beyond any limit, and beyond what a qsizetype holds
            return refuse(413, "request body too large");
        contentLength = text.toLongLong();
    }
    if (contentLength > limits.maxBodyBytes)
        return refuse(413, "request body too large");
    read.bodyStart = headerEnd + 4;
    read.contentLength = contentLength;
    if (buffer.size() - read.bodyStart < contentLength) {
        read.expectsContinue = request.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0;
        read.request = HttpRequest();
        return read;
    }
    read.length = read.bodyStart + contentLength;
    const QByteArray connectionHeader = request.header("connection").toLower();
    read.closeAfter = connectionHeader.contains("close") ||
                      (requestLine[2] == "HTTP/1.0" && !connectionHeader.contains("keep-alive"));
    read.outcome = HttpRequestRead::Outcome::Complete;
    return read;
}

HttpRequestRead readHttpRequest(QByteArrayView buffer, const HttpLimits &limits)
{
    HttpRequestRead read = readHttpRequestHead(buffer, limits);
    if (read.outcome == HttpRequestRead::Outcome::Complete)
        read.request.body = buffer.sliced(read.bodyStart, read.contentLength).toByteArray();
    return read;
}

namespace {

QByteArray refusalPage(int status)
{
    // As the hosted gateway answers them: a small HTML page, not the JSON of the services behind it.
    const QByteArray title = QByteArray::number(status) + ' ' +
                             (status == 414 ? QByteArray("Request-URI Too Large") : QByteArray("Request Entity Too Large"));
    return "<html>\r\n<head><title>" + title + "</title></head>\r\n<body>\r\n<center><h1>" + title +
           "</h1></center>\r\n</body>\r\n</html>\r\n";
}

} // namespace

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
    HttpLimits limits;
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
        m_waitingSince.start();
        rearm();
    }
    ~Connection() override
    {
        if (!m_finished)
            --m_shared->connections;
    }

    /** True while the connection waits for its client's next request with nothing under way. */
    [[nodiscard]] bool isIdle() const { return m_wait == Wait::idle; }
    /** True while part of a request has come and the rest has not. */
    [[nodiscard]] bool isUnfinished() const { return m_wait == Wait::request; }
    /** How long it has been idle, or waiting for the rest of its request. */
    [[nodiscard]] qint64 waitingMs() const { return m_waitingSince.elapsed(); }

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
        HttpResponse response = status == 413 || status == 414
                                    ? HttpResponse::text(status, refusalPage(status))
                                    : HttpResponse::json(status, R"({"message":")" + message + R"("})");
        if (status == 413 || status == 414)
            response.setHeader("Content-Type", "text/html");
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
        if (next != m_wait)
            m_waitingSince.start();
        m_wait = next;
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
            pull();
        } while (processOneRequest());
        m_processing = false;
        if (m_largeAnswer && m_socket->bytesToWrite() == 0) {
            m_largeAnswer = false;
            giveMemoryBack();
        }
        rearm();
    }

    /** Takes what the socket holds into the buffer: while the head is not whole, no more than a head
     *  may be long (what lies beyond is refused from these bytes); then exactly the rest of the
     *  request, into the buffer reserved at the request's size when its head was read. Nothing more
     *  waits here: the rest stays with the socket, and beyond its bounded buffer with the client. */
    void pull()
    {
        const HttpLimits &limits = m_shared->limits;
        const qsizetype wanted =
            m_needed > 0 ? m_needed : std::max(limits.maxHeaderBytes, limits.maxRequestLineBytes) + 5;
        const qint64 available = m_socket->bytesAvailable();
        const qsizetype count = qsizetype(std::min<qint64>(wanted - m_buffer.size(), available));
        if (count <= 0)
            return;
        const qsizetype before = m_buffer.size();
        m_buffer.resize(before + count); // within the reserved size: no copy of what came before
        const qint64 read = m_socket->read(m_buffer.data() + before, count);
        m_buffer.resize(before + qsizetype(std::max<qint64>(read, 0)));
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
        HttpRequestRead read = readHttpRequestHead(m_buffer, m_shared->limits);
        if (read.outcome == HttpRequestRead::Outcome::Refused) {
            fail(read.status, read.message);
            return false;
        }
        if (read.outcome == HttpRequestRead::Outcome::Incomplete) {
            if (read.bodyStart > 0 && m_needed == 0) {
                // The head is whole: the buffer gets the request's whole size at once, so that a large
                // body is neither copied as it grows nor given twice the room it needs.
                m_needed = read.bodyStart + read.contentLength;
                if (m_buffer.capacity() < m_needed)
                    m_buffer.reserve(m_needed);
            }
            if (read.expectsContinue && !m_sentContinue) {
                m_sentContinue = true;
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return false;
        }
        HttpRequest request = std::move(read.request);
        if (read.length == m_buffer.size()) {
            // The buffer holds this request alone (always so for a large body): its bytes become the
            // body, and dropping the head from the front copies nothing.
            request.body = std::exchange(m_buffer, QByteArray());
            request.body.remove(0, read.bodyStart);
        } else {
            request.body = m_buffer.sliced(read.bodyStart, read.contentLength);
            m_buffer.remove(0, read.length);
            if (m_buffer.capacity() > kLargeBytes)
                m_buffer.squeeze();
        }
        m_needed = 0;
        m_sentContinue = false;
        m_closeAfter = read.closeAfter;
        m_head = request.method == "HEAD";
        m_busy = true;
        dispatch(std::move(request));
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

    /** Frees a request that was handled; the memory of a large one goes back to the system. */
    static void releaseRequest(HttpRequest &request)
    {
        const bool large = request.body.size() >= kLargeBytes;
        request = HttpRequest();
        if (large)
            giveMemoryBack();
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
            HttpResponse response = runHandler(handler, request);
            releaseRequest(request);
            deliver(std::move(response), sequence, std::move(fault));
            return;
        }
        // On a handler thread, so that a long request holds up no other connection. The connection
        // stays until the answer is back (finish() waits while busy), and the server waits for the
        // pool before it deletes its connections.
        Connection *self = this;
        m_pool->start([self, handler = std::move(handler), request = std::move(request), sequence,
                       fault = std::move(fault)]() mutable {
            HttpResponse response = runHandler(handler, request);
            releaseRequest(request);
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
        if (response.status != 204 && !m_head && !response.body.isEmpty()) {
            m_socket->write(response.body);
            m_largeAnswer = m_largeAnswer || response.body.size() >= kLargeBytes;
        }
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
    QElapsedTimer m_waitingSince; ///< since the connection went idle or began to wait for the rest of a request
    Wait m_wait = Wait::none;
    QByteArray m_buffer;
    qsizetype m_needed = 0;      ///< the bytes of the request under way once its head is whole, else 0
    bool m_largeAnswer = false;  ///< a large answer is still being written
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
        // A burst of new connections waits in the kernel while the server thread is busy, instead of
        // being dropped beyond the default 50 and retried by the client a second later.
        m_tcp->setListenBacklogSize(kListenBacklog);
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
    /** Takes a new connection. At the limit it makes room by closing the connection idle the longest,
     *  else the one that has waited the longest for the rest of a request (a client that opens many
     *  connections and never finishes a request must not lock out the others); it refuses the new one
     *  only when every connection is being answered. */
    void accept(QTcpSocket *socket)
    {
        if (m_shared->connections >= m_shared->maxConnections) {
            Connection *idle = nullptr;
            Connection *unfinished = nullptr;
            for (QObject *child : children()) {
                auto *connection = dynamic_cast<Connection *>(child);
                if (connection == nullptr || (!connection->isIdle() && !connection->isUnfinished()))
                    continue;
                Connection *&longest = connection->isIdle() ? idle : unfinished;
                if (longest == nullptr || connection->waitingMs() > longest->waitingMs())
                    longest = connection;
            }
            Connection *victim = idle != nullptr ? idle : unfinished;
            if (victim == nullptr) {
                socket->abort();
                delete socket;
                return;
            }
            victim->evict();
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

void HttpServer::setLimits(const HttpLimits &limits)
{
    m_shared->limits = limits;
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
