// The QtHttpServer side of the loopback redirect server. Everything here is hidden but the factory;
// what a request means is the application's handler's business.
#include "modules/http_server/redirect_http_server.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>

namespace velumo {

namespace {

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

class Server final : public QAbstractHttpServer, public RedirectHttpServer {
public:
    explicit Server(RedirectRequestHandler handler) : m_handler(std::move(handler)) {}

    bool listen(quint16 port, QString &error, QString &ipv6Error) override
    {
        // Loopback only: a browser resolves "localhost" to either address, nothing else may reach it.
        QTcpServer *v4 = listenOn(this, QHostAddress(QHostAddress::LocalHost), port, error);
        if (v4 == nullptr)
            return false;
        m_port = v4->serverPort();
        bind(v4);
        if (QTcpServer *v6 = listenOn(this, QHostAddress(QHostAddress::LocalHostIPv6), m_port, ipv6Error))
            bind(v6);
        return true;
    }

    quint16 port() const override { return m_port; }

    void close() override
    {
        const QList<QTcpServer *> listeners = servers();
        for (QTcpServer *tcp : listeners)
            tcp->close(); // connections already accepted finish on their own
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        // The URL is rebuilt from the request line and the Host header, percent escapes kept.
        const QString answer = m_handler(request.url().toString(QUrl::FullyEncoded));
        makeResponder(request, socket)
            .write(answer.toUtf8(), "text/plain; charset=utf-8", QHttpServerResponder::StatusCode::Ok);
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    RedirectRequestHandler m_handler;
    quint16 m_port = 0;
};

} // namespace

} // namespace velumo

extern "C" Q_DECL_EXPORT velumo::RedirectHttpServer *
velumoCreateRedirectHttpServer(velumo::RedirectRequestHandler handler)
{
    return new velumo::Server(std::move(handler));
}
