#include "auth/local_http_server.h"

#include "core/global_data.h"
#include "platform/log.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>

#include <memory>
#include <stdexcept>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** Answers every request through redirectRequestHandler. */
class RedirectServer final : public QAbstractHttpServer {
public:
    using QAbstractHttpServer::QAbstractHttpServer;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        // The URL is rebuilt from the request line and the Host header, percent escapes kept.
        const QString answer = LocalHttpServer::redirectRequestHandler(request.url().toString(QUrl::FullyEncoded));
        makeResponder(request, socket)
            .write(answer.toUtf8(), "text/plain; charset=utf-8", QHttpServerResponder::StatusCode::Ok);
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}
};

struct ServerState {
    quint16 configuredPort = LocalHttpServer::kDefaultPort;
    bool running = false;
    std::unique_ptr<RedirectServer> server; ///< the server last started; kept after a stop
    quint16 boundPort = 0;                  ///< the port of that server
    RedirectKind lastKind = RedirectKind::none;
    QString startError; ///< why the last start failed; empty after a successful one
};

ServerState &state()
{
    static ServerState instance;
    return instance;
}

const QString kHost = u"localhost"_s;

QString baseUrl(quint16 port)
{
    return u"http://"_s + kHost + u':' + QString::number(port);
}

/** Listens on `address`; gives the listening server or null with the reason in `error`. */
QTcpServer *listenOn(QObject *parent, const QHostAddress &address, quint16 port, QString &error)
{
    auto *tcp = new QTcpServer(parent);
    if (tcp->listen(address, port))
        return tcp;
    error = tcp->errorString();
    delete tcp;
    return nullptr;
}

QString switchBackText()
{
    const QString &text = globalData().languageTexts.switchBackToApp;
    return text.isEmpty() ? u"You can now switch back to the app."_s : text;
}

} // namespace

Observable<bool> &signUpCallbackReceived()
{
    static Observable<bool> value(false);
    return value;
}

Observable<bool> &passwordResetCompleted()
{
    static Observable<bool> value(false);
    return value;
}

Observable<QString> &redirectCode()
{
    static Observable<QString> value;
    return value;
}

RedirectKind lastRedirectKind()
{
    return state().lastKind;
}

bool localRedirectServerRunning()
{
    return state().running;
}

void LocalHttpServer::setPort(quint16 port)
{
    state().configuredPort = port;
}

quint16 LocalHttpServer::port()
{
    const ServerState &s = state();
    return s.running && s.boundPort != 0 ? s.boundPort : s.configuredPort;
}

QString LocalHttpServer::callbackUrl()
{
    return baseUrl(port()) + u"/callback"_s;
}

QString LocalHttpServer::resetCallbackUrl()
{
    return baseUrl(port()) + u"/reset-callback"_s;
}

QCoro::Task<> LocalHttpServer::startLocalRedirectServer()
{
    ServerState &s = state();
    try {
        auto server = std::make_unique<RedirectServer>();
        QString error;
        // Loopback only: a browser resolves "localhost" to either address, nothing else may reach it.
        QTcpServer *v4 = listenOn(server.get(), QHostAddress(QHostAddress::LocalHost), s.configuredPort, error);
        if (!v4)
            throw std::runtime_error(error.toStdString());
        const quint16 bound = v4->serverPort();
        server->bind(v4);
        QString v6Error;
        if (QTcpServer *v6 = listenOn(server.get(), QHostAddress(QHostAddress::LocalHostIPv6), bound, v6Error))
            server->bind(v6);
        else
            appLogger()->debug("LocalHttpServer - startLocalRedirectServer: no IPv6 loopback: {}", v6Error);
        s.server = std::move(server);
        s.boundPort = bound;
        s.running = true;
        s.startError.clear();
        appLogger()->info("LocalHttpServer - startLocalRedirectServer: 🚀 Local redirect server runs on http://{}:{}",
                          kHost, bound);
    } catch (const std::exception &e) {
        s.startError = QString::fromUtf8(e.what());
        appLogger()->info("LocalHttpServer - startLocalRedirectServer: ❌ Error on start the local redirect server: {}",
                          e.what());
    }
    co_return;
}

QCoro::Task<> LocalHttpServer::stopLocalRedirectServer()
{
    ServerState &s = state();
    try {
        if (s.server) {
            const QList<QTcpServer *> listeners = s.server->servers();
            for (QTcpServer *tcp : listeners)
                tcp->close(); // connections already accepted finish on their own
        }
        s.running = false;
        appLogger()->info("LocalHttpServer - stopLocalRedirectServer: Local server on http://{}:{} would be stopped ",
                          kHost, s.boundPort);
    } catch (const std::exception &e) {
        appLogger()->error("LocalHttpServer - stopLocalRedirectServer: {}", e.what());
    }
    co_return;
}

QString LocalHttpServer::redirectRequestHandler(const QString &url)
{
    try {
        const qsizetype query = url.indexOf(u'?');
        if (query < 0)
            throw std::runtime_error("the URL has no query");
        const QString base = url.left(query);
        const qsizetype equals = url.indexOf(u'=');
        const QString code = url.mid(equals + 1); // no "=": the whole URL, as the link service would
        const quint16 servedPort = state().boundPort != 0 ? state().boundPort : state().configuredPort;
        const QString ownBase = baseUrl(servedPort);
        if (base == ownBase + u"/callback"_s) {
            state().lastKind = RedirectKind::signUp;
            signUpCallbackReceived().set(true);
            redirectCode().set(code);
        } else if (base == ownBase + u"/reset-callback"_s) {
            state().lastKind = RedirectKind::passwordReset;
            redirectCode().set(code);
        }
    } catch (const std::exception &e) {
        appLogger()->error("❌ Error on process the redirection: {}", e.what());
    }
    return switchBackText();
}

void LocalHttpServer::shutdown()
{
    ServerState &s = state();
    s.server.reset();
    s.running = false;
    s.boundPort = 0;
}

void LocalHttpServer::resetForTests()
{
    shutdown();
    ServerState &s = state();
    s.configuredPort = kDefaultPort;
    s.lastKind = RedirectKind::none;
    signUpCallbackReceived().reset(false);
    passwordResetCompleted().reset(false);
    redirectCode().reset(QString());
}

QString LocalHttpServer::startError()
{
    return state().startError;
}

QCoro::Task<> ensureLocalRedirectServer()
{
    if (!localRedirectServerRunning())
        co_await LocalHttpServer::startLocalRedirectServer();
}

} // namespace velumo
