// The loopback redirect server (LocalHttpServer) on any bytes a local client may send: the bytes go
// over a real loopback connection to the running server, the client then closes its side, and the
// server must end the connection. Whatever arrives, the one answer is the constant text.
//
// The server listens on a free port, not on 3000 (which a running application may hold): the input's
// "localhost:3000" stands for its address, so that the links the authentication service sends
// ("http://localhost:3000/callback?code=…") reach the callback handling as they do in the application.

#include "fuzz_support.h"

#include "auth/local_http_server.h"
#include "platform/log.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <spdlog/spdlog.h>

#include <sys/socket.h>

using namespace velumo;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::ensureCoreApplication();
    appLogger()->set_level(spdlog::level::off); // a request without a query is logged as an error
    LocalHttpServer::setPort(0);
    QCoro::waitFor(LocalHttpServer::startLocalRedirectServer());
    fuzz::require(localRedirectServerRunning(), "the redirect server starts");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QTcpSocket client;
    client.connectToHost(QHostAddress(QHostAddress::LocalHost), LocalHttpServer::port());
    fuzz::require(client.waitForConnected(5000), "the client connects");
    QByteArray request = fuzz::inputView(data, size).toByteArray();
    request.replace("localhost:3000", "localhost:" + QByteArray::number(LocalHttpServer::port()));
    client.write(request);
    while (client.bytesToWrite() > 0)
        fuzz::require(client.waitForBytesWritten(5000), "the server takes what the client sends");
    ::shutdown(int(client.socketDescriptor()), SHUT_WR);

    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&client, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    limit.start(5000);
    if (client.state() != QAbstractSocket::UnconnectedState)
        loop.exec();
    fuzz::require(client.state() == QAbstractSocket::UnconnectedState,
                  "the server ends the connection once the client has sent everything");
    const QByteArray answer = client.readAll();
    fuzz::require(answer.isEmpty() || answer.startsWith("HTTP/1.1 "), "an answer is HTTP");
    return 0;
}
