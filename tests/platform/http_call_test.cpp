#include "platform/http_call.h"
#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
/** Answers each connection with a fixed raw response, or never answers, or drops the connection. */
class RawServer : public QObject {
public:
    enum class Mode { Answer, Silent, Drop };
    Mode mode = Mode::Answer;
    QByteArray response;
    QByteArray lastRequest;

    RawServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                lastRequest += socket->readAll();
                if (!lastRequest.contains("\r\n\r\n"))
                    return;
                if (mode == Mode::Drop)
                    socket->abort();
                else if (mode == Mode::Answer) {
                    socket->write(response);
                    socket->disconnectFromHost();
                }
            });
        });
    }
    QUrl url(const QString &path) const { return QUrl(u"http://127.0.0.1:%1%2"_s.arg(m_server.serverPort()).arg(path)); }

private:
    QTcpServer m_server;
};

HttpCall get(const QUrl &url)
{
    HttpCall call;
    call.request = QNetworkRequest(url);
    call.request.setRawHeader("apikey", "anon-SECRET");
    return call;
}
} // namespace

class HttpCallTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void answersWithAnyStatus_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("ok") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Test: yes\r\n\r\n[]") << 200 << QByteArray("[]");
        QTest::newRow("server-error") << QByteArray("HTTP/1.1 500 Oops\r\nContent-Length: 5\r\n\r\nbroke") << 500
                                      << QByteArray("broke");
        QTest::newRow("forbidden") << QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n") << 403 << QByteArray();
    }
    void answersWithAnyStatus()
    {
        QFETCH(QByteArray, response);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        RawServer server;
        server.response = response;
        QNetworkAccessManager nam;
        const auto result = Test::await(send(nam, get(server.url(u"/rest/v1/carData"_s)), 5s));
        QVERIFY(result.ok());
        QCOMPARE(result.value().status, status);
        QCOMPARE(result.value().body, body);
        QVERIFY(server.lastRequest.startsWith("GET /rest/v1/carData HTTP/1.1"));
        if (status == 200)
            QCOMPARE(result.value().header("x-test"), QByteArray("yes"));
    }

    void failsWithoutSecretsWhenTheServerIsGone()
    {
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        } // closed: the port refuses connections now
        Test::LogCapture capture;
        QNetworkAccessManager nam;
        const QUrl url(u"http://127.0.0.1:%1/maps/api/elevation/json?locations=1,2&key=AIzaSECRET"_s.arg(port));
        const auto result = Test::await(send(nam, get(url), 5s));
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, FailureKind::Network);
        QVERIFY(!result.failure().detail.contains(u"SECRET"_s));
        QVERIFY(!capture.lines().join(u'\n').contains(u"SECRET"_s));
    }

    void droppedConnectionIsANetworkFailure()
    {
        RawServer server;
        server.mode = RawServer::Mode::Drop;
        QNetworkAccessManager nam;
        const auto result = Test::await(send(nam, get(server.url(u"/x"_s)), 5s));
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, FailureKind::Network);
    }

    void slowServerTimesOut()
    {
        RawServer server;
        server.mode = RawServer::Mode::Silent;
        QNetworkAccessManager nam;
        QElapsedTimer clock;
        clock.start();
        const auto result = Test::await(send(nam, get(server.url(u"/slow"_s)), 300ms));
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, FailureKind::Timeout);
        QVERIFY(clock.elapsed() < 1300);
    }

    void errorDescriptionIsShortAndRedacted()
    {
        HttpAnswer answer{401, QByteArray(R"({"message":"bad apikey: anon-SECRET"})") + QByteArray(1000, 'x'), {}};
        const QString text = describeHttpError(answer);
        QVERIFY(text.startsWith(u"HTTP 401"_s));
        QVERIFY(!text.contains(u"SECRET"_s));
        QVERIFY(text.size() < 260);
    }
};

QTEST_GUILESS_MAIN(HttpCallTest)
#include "http_call_test.moc"
