#pragma once

#include "model/json_depth.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

class QThread;

namespace velumo::standin {

/** Header lines in the order they came; names are lower case on requests. */
using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

/** One request as the server received it. */
struct HttpRequest {
    QByteArray method;
    QString path;     ///< percent-decoded, without the query
    QByteArray query; ///< as received: still percent-encoded, without the "?"
    HttpHeaders headers;
    QByteArray body;

    /** The first value of a header (name in any case); empty when there is none. */
    [[nodiscard]] QByteArray header(QByteArrayView name) const;
    [[nodiscard]] bool hasHeader(QByteArrayView name) const;
    /** The decoded value of the first query item with this key; empty when there is none. */
    [[nodiscard]] QString queryItem(QStringView key) const;
};

/** What a server takes of one request. A request beyond them is refused before its body is read:
 *  a request line longer than `maxRequestLineBytes` with 414, a head larger than `maxHeaderBytes` with
 *  431, a Content-Length above `maxBodyBytes` with 413. */
struct HttpLimits {
    qsizetype maxRequestLineBytes = 64 * 1024; ///< with its CRLF
    qsizetype maxHeaderBytes = 64 * 1024;
    qsizetype maxBodyBytes = 64 * 1024 * 1024;

    /** The limits of the gateway in front of the hosted backend (docs/DEVELOPING.md says why these):
     *  a request line of 8 KiB as nginx's large header buffers take it, and bodies up to 100 MiB, the
     *  cap of the proxy in front of the hosted services. */
    static HttpLimits hostedGateway() { return {8 * 1024, 64 * 1024, 100 * 1024 * 1024}; }
};

/** What the start of a connection's buffer holds: a whole request, too few bytes yet, or bytes the
 *  server refuses (answered with `status` and `message`, after which the connection is closed). */
struct HttpRequestRead {
    enum class Outcome { Incomplete, Complete, Refused };
    Outcome outcome = Outcome::Incomplete;
    HttpRequest request;          ///< Complete: the request
    qsizetype length = 0;         ///< Complete: the bytes of its head and body, to take from the buffer
    bool closeAfter = false;      ///< Complete: the connection closes after the answer
    bool expectsContinue = false; ///< Incomplete: the head is whole and asks for "100 Continue"
    int status = 0;               ///< Refused: the status to answer with
    QByteArray message;           ///< Refused: the reason, for the answer's body
    qsizetype bodyStart = 0;      ///< once the head is whole: where the body starts in the buffer
    qsizetype contentLength = 0;  ///< once the head is whole: the body's length
};

/** Reads the first request of a connection's buffer: an HTTP/1.x request line, header lines and
 *  a body of Content-Length bytes. Refused: a body whose length is in doubt (more than one
 *  Content-Length, one that is not digits, or one beside a Transfer-Encoding), folded header lines,
 *  blanks before a header's colon, and chunked bodies (501). */
[[nodiscard]] HttpRequestRead readHttpRequest(QByteArrayView buffer, const HttpLimits &limits = {});
/** As readHttpRequest, but leaves a complete request's body empty: the caller takes the
 *  `contentLength` bytes from `bodyStart` itself (a connection moves its buffer instead of copying). */
[[nodiscard]] HttpRequestRead readHttpRequestHead(QByteArrayView buffer, const HttpLimits &limits = {});

/** Splits a raw query at "&" and the first "=" of each item and percent-decodes both sides as UTF-8.
 *  A "+" is a space, as in every form-encoded query and as the hosted REST interface reads it; a
 *  literal plus comes as "%2B". */
[[nodiscard]] QList<std::pair<QString, QString>> parseQuery(QByteArrayView rawQuery);

/** Whether a request path fits a route or fault pattern: the exact path, or a prefix ending with "*". */
[[nodiscard]] bool pathMatches(const QString &pattern, const QString &path);

// JSON request bodies nested deeper than kMaxJsonDepth are refused before they are parsed
// (jsonNestsDeeperThan, model/json_depth.h): copying or writing out a parsed value recurses once per
// level, so a body of a few hundred kilobytes could overflow the server thread's stack.

struct HttpResponse {
    int status = 200;
    HttpHeaders headers;
    QByteArray body;
    QString note; ///< a remark for the request log (for example who the request ran as); never sent

    static HttpResponse json(int status, QByteArray body);
    static HttpResponse text(int status, QByteArray body);
    static HttpResponse empty(int status);
    static HttpResponse redirect(const QByteArray &location);
    void setHeader(const QByteArray &name, const QByteArray &value);
};

using HttpHandler = std::function<HttpResponse(const HttpRequest &)>;

/** A request as the request log keeps it. Secret headers (Authorization, apikey, API-key headers,
 *  cookies) are masked; query and body are kept as they came, for tests to read. */
struct LoggedRequest {
    qint64 sequence = 0; ///< counts from 1 per server
    QDateTime receivedUtc;
    QByteArray method;
    QString path;
    QByteArray query;
    HttpHeaders headers;
    QByteArray body;     ///< at most the first kMaxLoggedBodyBytes of it
    qsizetype bodySize = 0; ///< the body's whole size as it came
    int status = 0; ///< 0 while unanswered, and for a request that was dropped
    QString note;

    [[nodiscard]] QByteArray header(QByteArrayView name) const;
    [[nodiscard]] QString queryItem(QStringView key) const;
};

/** A fault the server injects into matching requests, in place of or around the normal answer. */
struct Fault {
    QByteArray method; ///< empty: every method
    QString path;      ///< the exact path, or a prefix when it ends with "*"
    QByteArray query;  ///< when not empty: only requests whose raw query holds this text
    int times = 1;     ///< how many matching requests it affects; 0: every one until cleared
    std::chrono::milliseconds delay{0}; ///< wait this long before answering (the server keeps serving others)
    int status = 0;                     ///< answer this status with `body`; the handler does not run
    QByteArray body;
    bool truncateBody = false;      ///< run the handler and send only the first half of its body
    bool drop = false;              ///< close the connection without an answer; the handler does not run
    bool dropAfterHandling = false; ///< run the handler, then close the connection without an answer
    // A client that sends a dropped request again at once (Qt's network access does, once) has the
    // resend dropped too, without running the handler: the client sees the drop, the handler ran at
    // most once.

    static Fault withStatus(QByteArray method, QString path, int status, QByteArray body = {});
    static Fault malformed(QByteArray method, QString path);
    static Fault delayed(QByteArray method, QString path, std::chrono::milliseconds delay);
    static Fault dropped(QByteArray method, QString path);
};

/** The part of a request body that the request log keeps. */
constexpr qsizetype kMaxLoggedBodyBytes = 1024 * 1024;

/** A small HTTP/1.1 server for the local stand-ins of the hosted services.
 *
 *  It runs on a thread of its own, so that a test's main thread can await a client's request while
 *  the server answers, and a delayed answer never blocks anyone. Handlers run on that thread, one
 *  request at a time, or on a pool of handler threads (setHandlerThreads), so that one long request
 *  does not hold up the others. Routes are registered before start(). Every request is kept in a log
 *  bounded by count and by bytes that tests read, and faults (status codes, malformed bodies, delays,
 *  dropped connections) can be injected per method and path. Connections are kept alive until they
 *  stay idle too long; a request that does not arrive whole in time is refused; bodies need a
 *  Content-Length. HEAD is answered as GET without the body. */
class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(QString name, QObject *parent = nullptr);
    ~HttpServer() override;

    /** Adds a route: `method` empty for every method; `path` exact, or a prefix ending with "*". */
    void route(QByteArray method, QString path, HttpHandler handler);

    /** Listens and starts serving; gives the port. Throws std::runtime_error when it cannot listen. */
    quint16 start(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    /** Closes every connection and stops the thread. Safe to call twice. */
    void stop();

    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] quint16 port() const;
    /** "http://127.0.0.1:<port>" while running. */
    [[nodiscard]] QUrl baseUrl() const;
    [[nodiscard]] QString name() const;

    void addFault(Fault fault);
    void clearFaults();

    [[nodiscard]] QList<LoggedRequest> requestLog() const;
    void clearRequestLog();
    /** The log keeps at most this many requests, dropping the oldest (default 10000). */
    void setRequestLogLimit(int limit);
    /** The bodies in the log add up to at most this many bytes, dropping the oldest requests
     *  (default 64 MiB). */
    void setRequestLogByteLimit(qsizetype bytes);

    /** How long a connection may stay without a request (default 60 s), how long a request may take
     *  to arrive whole (default 30 s), and how many connections may be open at once (default 1000;
     *  a new one beyond it closes the longest idle one, or is refused when none is idle). Set before
     *  start(). */
    void setConnectionLimits(std::chrono::milliseconds idleTimeout, std::chrono::milliseconds requestTimeout,
                             int maxConnections);
    /** What the server takes of one request (default: HttpLimits{}). Set before start(). */
    void setLimits(const HttpLimits &limits);
    /** Runs the handlers on a pool of this many threads (default 1: on the server thread). Set before
     *  start(); the handlers must then be safe to run at the same time. */
    void setHandlerThreads(int count);
    /** The connections open now. */
    [[nodiscard]] int openConnections() const;

    struct Shared;

Q_SIGNALS:
    /** Emitted from the server thread when a request has been read, before it is answered. */
    void requestReceived(qint64 sequence, QByteArray method, QString path);
    /** Emitted from the server thread when a request has been answered or dropped. */
    void requestAnswered(qint64 sequence, int status);

private:
    class Worker;
    std::shared_ptr<Shared> m_shared;
    QThread *m_thread = nullptr;
    Worker *m_worker = nullptr;
    QHostAddress m_address;
    quint16 m_port = 0;
};

} // namespace velumo::standin
