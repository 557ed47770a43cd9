/*
 * Sends HTTP requests to a small server on the local machine and checks what comes back: an
 * answer, or a failure of a certain kind. RawServer writes raw response bytes, so a test can also
 * produce broken, slow or endless answers. Each test sets the server's mode and response first,
 * then awaits send() with limits for time and size. Server and client share one thread, so the
 * server acts only while the event loop runs during that wait.
 */
#include "platform/http_call.h"
#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
/** Answers each connection with a fixed raw response, or never answers, or drops the connection; or
 *  sends the response and then bytes without end, at once (Endless) or one every 20 ms (Trickle). */
class RawServer : public QObject {
public:
    enum class Mode { Answer, Silent, Drop, Endless, Trickle };
    // Read when the head of a request is complete, so it has to be set before the request is sent,
    // as does the response.
    Mode mode = Mode::Answer;
    QByteArray response;
    // Collects what all connections sent and is not emptied between them, so a test makes one
    // request per server.
    QByteArray lastRequest;
    qint64 endlessBytesSent = 0;

    RawServer()
    {
        // Port 0 lets the system choose a free port, which url() then asks for. Tests running side
        // by side do not collide.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            // The socket is also the context object, so this connection ends with it.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                lastRequest += socket->readAll();
                // A request may arrive in pieces. The blank line ends its head, and a GET has
                // nothing after that, so nothing is sent before it is seen.
                if (!lastRequest.contains("\r\n\r\n"))
                    return;
                if (mode == Mode::Drop)
                    socket->abort();
                else if (mode == Mode::Answer) {
                    socket->write(response);
                    // Closes only after the pending bytes have gone out. For a response without a
                    // length this close is what marks the end of the body.
                    socket->disconnectFromHost();
                } else if (mode == Mode::Endless) {
                    socket->write(response);
                    // More as soon as the last went out, until the client hangs up (or 256 MB went out,
                    // far past any limit of these tests).
                    connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
                        // One block can be reported in several bytesWritten signals. Waiting for
                        // an empty buffer keeps a single block queued instead of adding one per
                        // signal. After 256 MB, which is 4096 blocks, sending stops but the
                        // connection stays open.
                        if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState &&
                            endlessBytesSent < 256 * 1024 * 1024) {
                            endlessBytesSent += 64 * 1024;
                            socket->write(QByteArray(64 * 1024, 'x'));
                        }
                    });
                } else if (mode == Mode::Trickle) {
                    socket->write(response);
                    // A child of the socket, which itself belongs to m_server, so the timer goes
                    // with them.
                    auto *timer = new QTimer(socket);
                    connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
                    timer->start(20);
                }
            });
        });
    }
    QUrl url(const QString &path) const { return QUrl(u"http://127.0.0.1:%1%2"_s.arg(m_server.serverPort()).arg(path)); }

private:
    QTcpServer m_server;
};

/** A timeout, a deadline well after it, and room for any answer of these tests. */
HttpLimits limits(std::chrono::milliseconds timeout, qint64 maxAnswerBytes = 1024 * 1024)
{
    // The deadline is ten times the timeout: limits(300ms) gives 300 ms and 3 s, so a test can
    // tell from the time taken which of the two ended the wait.
    return HttpLimits{timeout, timeout * 10, maxAnswerBytes};
}

HttpCall get(const QUrl &url)
{
    HttpCall call;
    call.request = QNetworkRequest(url);
    // The value carries the same marker word as the key in the address used below, so one search
    // finds either of them in an error or a log line.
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
        // ok() means that an answer arrived, whatever its status: the 500 and 403 rows are results
        // with a status and body, not failures.
        const auto result = Test::await(send(nam, get(server.url(u"/rest/v1/carData"_s)), limits(5s)));
        QVERIFY(result.ok());
        QCOMPARE(result.value().status, status);
        QCOMPARE(result.value().body, body);
        QVERIFY(server.lastRequest.startsWith("GET /rest/v1/carData HTTP/1.1"));
        // Only the first row sends this header. It is asked for in lower case although the server
        // wrote "X-Test".
        if (status == 200)
            QCOMPARE(result.value().header("x-test"), QByteArray("yes"));
    }

    void failsWithoutSecretsWhenTheServerIsGone()
    {
        // Listening for a moment and closing again yields a port that was free just now, without
        // relying on a fixed number.
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        } // closed: the port refuses connections now
        Test::LogCapture capture;
        QNetworkAccessManager nam;
        const QUrl url(u"http://127.0.0.1:%1/maps/api/elevation/json?locations=1,2&key=AIzaSECRET"_s.arg(port));
        const auto result = Test::await(send(nam, get(url), limits(5s)));
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, FailureKind::Network);
        QVERIFY(!result.failure().detail.contains(u"SECRET"_s));
        // The key must be missing from the log as well as from the failure text, because either
        // can be shown or stored elsewhere.
        QVERIFY(!capture.lines().join(u'\n').contains(u"SECRET"_s));
    }

    void droppedConnectionIsANetworkFailure()
    {
        RawServer server;
        server.mode = RawServer::Mode::Drop;
        QNetworkAccessManager nam;
        const auto result = Test::await(send(nam, get(server.url(u"/x"_s)), limits(5s)));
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
        const auto result = Test::await(send(nam, get(server.url(u"/slow"_s)), limits(300ms)));
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, FailureKind::Timeout);
        // Well above the 300 ms timeout and well below the 3 s deadline, so passing shows that the
        // timeout ended the wait.
        QVERIFY(clock.elapsed() < 1300);
    }

    void refusesAnswersLongerThanTheLimit_data()
    {
        QTest::addColumn<int>("modeIndex");
        QTest::addColumn<QByteArray>("response");
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        // The limit in this test is 1000 bytes, so 1001 is the smallest body that must be refused.
        QTest::newRow("announced-length")
            << int(RawServer::Mode::Answer) << ok + "Content-Length: 1001\r\n\r\n" + QByteArray(1001, 'x');
        // Without a length only the bytes received can show that the answer is too long.
        QTest::newRow("unannounced-length")
            << int(RawServer::Mode::Answer) << ok + "Connection: close\r\n\r\n" + QByteArray(1001, 'x');
        // The first chunk is hexadecimal 3e8, which is 1000 bytes and just within the limit. The
        // second chunk adds one byte and breaks it, so the sizes have to be summed over chunks.
        QTest::newRow("chunks") << int(RawServer::Mode::Answer)
                                << ok + "Transfer-Encoding: chunked\r\n\r\n3e8\r\n" + QByteArray(1000, 'x') +
                                       "\r\n1\r\nx\r\n0\r\n\r\n";
        // The limit holds for error answers too, although their status alone already tells that
        // the request failed.
        QTest::newRow("error-status") << int(RawServer::Mode::Answer)
                                      << "HTTP/1.1 500 Oops\r\nContent-Length: 1001\r\n\r\n" + QByteArray(1001, 'x');
        QTest::newRow("announced-but-endless") << int(RawServer::Mode::Endless) << ok + "Content-Length: 900\r\n\r\n";
        // This body has no end, so the refusal must come while bytes are still arriving. Waiting
        // for the whole answer first would end in a timeout instead.
        QTest::newRow("endless") << int(RawServer::Mode::Endless) << ok + "Connection: close\r\n\r\n";
    }
    void refusesAnswersLongerThanTheLimit()
    {
        QFETCH(int, modeIndex);
        const auto mode = RawServer::Mode(modeIndex);
        QFETCH(QByteArray, response);
        RawServer server;
        server.mode = mode;
        server.response = response;
        QNetworkAccessManager nam;
        const auto result = Test::await(send(nam, get(server.url(u"/big"_s)), limits(5s, 1000)));
        // Picks out the "announced-but-endless" row: "announced-length" has the header too but
        // another mode, and "endless" has the mode but no length.
        if (mode == RawServer::Mode::Endless && response.contains("Content-Length")) {
            // Qt reads no more than the announced length: the answer ends there, within the limit.
            QVERIFY(result.ok());
            QCOMPARE(result.value().body.size(), 900);
            return;
        }
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, FailureKind::TooLarge);
        QCOMPARE(result.failure().detail, u"the answer is longer than 1000 bytes"_s);
    }

    void takesAnAnswerOfExactlyTheLimit()
    {
        RawServer server;
        // The limit itself is allowed: 1000 bytes pass here, while 1001 are refused above.
        server.response = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + QByteArray(1000, 'x');
        QNetworkAccessManager nam;
        const auto result = Test::await(send(nam, get(server.url(u"/exact"_s)), limits(5s, 1000)));
        QVERIFY(result.ok());
        QCOMPARE(result.value().body.size(), 1000);
    }

    void aTrickleEndsAtTheDeadline()
    {
        RawServer server;
        server.mode = RawServer::Mode::Trickle;
        server.response = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
        QNetworkAccessManager nam;
        // Bytes keep coming well within the timeout: only the deadline ends the wait.
        const auto result = Test::await(send(nam, get(server.url(u"/trickle"_s)), HttpLimits{10s, 300ms, 1000000}));
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, FailureKind::Timeout);
        QCOMPARE(result.failure().detail, u"no whole answer within 300 ms"_s);
    }

    void errorDescriptionIsShortAndRedacted()
    {
        // The key stands near the start of a body of 1037 bytes, so cutting the text short would
        // not be enough to hide it: it has to be redacted as well.
        HttpAnswer answer{401, QByteArray(R"({"message":"bad apikey: anon-SECRET"})") + QByteArray(1000, 'x'), {}};
        const QString text = describeHttpError(answer);
        QVERIFY(text.startsWith(u"HTTP 401"_s));
        QVERIFY(!text.contains(u"SECRET"_s));
        QVERIFY(text.size() < 260);
    }
};

QTEST_GUILESS_MAIN(HttpCallTest)
#include "http_call_test.moc"
