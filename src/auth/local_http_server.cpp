/*
 * Runs the loopback server that the e-mail links lead back to and publishes what they bring as
 * observable values. A start loads the server's module, binds it and only then replaces the shared
 * ServerState; the server calls redirectRequestHandler with each URL, which sets the observables
 * and so runs their listeners before the answer text is returned. The callback addresses are built
 * from the same port and host that the handler compares against, so the two must change together.
 */
#include "auth/local_http_server.h"

#include "core/global_data.h"
#include "modules/http_server/redirect_http_server.h"
#include "platform/feature_module.h"
#include "platform/log.h"

#include <memory>
#include <stdexcept>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// `running` and `boundPort` are separate because a stop clears only the flag: the port is still
// needed to recognise requests on connections accepted earlier.
struct ServerState {
    quint16 configuredPort = LocalHttpServer::kDefaultPort;
    bool running = false;
    std::unique_ptr<RedirectHttpServer> server; ///< the server last started; kept after a stop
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

// Handed out by reference so that setModuleName can change it; the name is read at each start, so
// a change affects the next one.
QString &moduleName()
{
    static QString name = QString::fromLatin1(kHttpServerModule);
    return name;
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
    // With a configured port of 0 the real number is known only after binding, so addresses for
    // links should be asked for while the server runs: bound to 49321, this gives 49321, and after
    // a stop 0 again.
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
        // QtHttpServer lives in a module of its own, loaded by the first start: most runs never need it.
        QString error;
        const auto create = featureModuleFunctionAs<CreateRedirectHttpServer>(moduleName(), kCreateRedirectHttpServer,
                                                                             &error);
        if (create == nullptr)
            throw std::runtime_error(error.toStdString());
        std::unique_ptr<RedirectHttpServer> server(create(&LocalHttpServer::redirectRequestHandler));
        QString v6Error;
        // A failure here drops only the local server object, since the shared state has not been
        // touched yet. A missing IPv6 loopback is reported separately and does not stop the start.
        if (!server->listen(s.configuredPort, error, v6Error))
            throw std::runtime_error(error.toStdString());
        const quint16 bound = server->port();
        if (!v6Error.isEmpty())
            appLogger()->debug("LocalHttpServer - startLocalRedirectServer: no IPv6 loopback: {}", v6Error);
        // The former server is destroyed here, once its successor is bound.
        s.server = std::move(server);
        s.boundPort = bound;
        s.running = true;
        s.startError.clear();
        appLogger()->info("LocalHttpServer - startLocalRedirectServer: 🚀 Local redirect server runs on http://{}:{}",
                          kHost, bound);
    } catch (const std::exception &e) {
        // Errors end here as text for startError, so a caller that awaits the start must check the
        // flag or that text to learn of a failure.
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
        // Closed but not destroyed; the object goes away at the next successful start or in
        // shutdown.
        if (s.server)
            s.server->close(); // connections already accepted finish on their own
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
        // The bound port is used even after a stop, unlike in port(), because an accepted
        // connection may still deliver its redirect.
        const quint16 servedPort = state().boundPort != 0 ? state().boundPort : state().configuredPort;
        const QString ownBase = baseUrl(servedPort);
        if (base == ownBase + u"/callback"_s) {
            // The kind is set before the code, because the listener for reset codes reads it while
            // redirectCode().set() is still running.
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
    // With 0 here, port() and the handler fall back to the configured port, which shutdown leaves
    // alone.
    s.boundPort = 0;
}

void LocalHttpServer::resetForTests()
{
    shutdown();
    ServerState &s = state();
    s.configuredPort = kDefaultPort;
    moduleName() = QString::fromLatin1(kHttpServerModule);
    s.lastKind = RedirectKind::none;
    // reset() also drops the listeners, without calling them; CallbackHandler still holds their
    // ids until its own resetForTests runs.
    signUpCallbackReceived().reset(false);
    passwordResetCompleted().reset(false);
    redirectCode().reset(QString());
}

QString LocalHttpServer::startError()
{
    return state().startError;
}

void LocalHttpServer::setModuleName(const QString &name)
{
    moduleName() = name;
}

QCoro::Task<> ensureLocalRedirectServer()
{
    // A failed start leaves the flag false, so the next call tries again.
    if (!localRedirectServerRunning())
        co_await LocalHttpServer::startLocalRedirectServer();
}

} // namespace velumo
