/*
 * Checks HttpServer from the client's side over loopback, with QNetworkAccessManager for ordinary
 * calls and raw QTcpSockets where exact bytes, pipelining or broken requests matter. One shared
 * server is started in initTestCase() with a few routes, whose handlers count their calls in
 * atomics that the tests read from the main thread. init() clears faults, log and the main counter
 * before each test, but not the log limits, so a test that changes those sets them back. Tests of
 * size limits, connection limits or handler threads start a server of their own and stop it at the
 * end.
 */
#include "standin/http_server.h"

#include "support/await.h"
#include "support/test_data.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <qcoro/qcoronetworkreply.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <vector>

// Lets a Fault travel through the QVariant-based test table of injectsFaults_data(). The macro
// specialises a template of Qt's, so it stands outside the project's namespace.
Q_DECLARE_METATYPE(velumo::standin::Fault)

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace velumo::standin {

namespace {

// A status of 0 means that no HTTP answer arrived, as after a dropped connection; the error then
// tells that the call failed.
struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
};

// A QCoro task runs at once up to its first co_await, so calling this already issues the request,
// even if the task is awaited much later. The tests with a slow request build on that. Parameters
// are values because the coroutine's frame outlives the caller's temporaries.
QCoro::Task<Answer> exchange(QNetworkAccessManager *network, QUrl url, QByteArray method, QByteArray body,
                             QByteArray authorization)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(20000);
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    // These two headers go with each request: the first must come out masked in the log, the
    // second unchanged, both there and in the echo of GET /items.
    request.setRawHeader("apikey", "very-secret-key");
    request.setRawHeader("X-Trace", "kept");
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    std::unique_ptr<QNetworkReply> reply(network->sendCustomRequest(request, method, body));
    co_await reply.get();
    // An HTTP error or a lost connection is returned in the Answer and not thrown, so tests can
    // compare failures like any other result.
    co_return Answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(), reply->readAll()};
}

/** Reads from a blocking socket until `count` complete answers (headers + Content-Length body) are in. */
QList<QByteArray> readAnswers(QTcpSocket &socket, int count)
{
    // Holds what has been received but not yet cut into answers. One read may bring several
    // answers or a piece of one, so the rest is kept for the next round.
    QByteArray buffer;
    QList<QByteArray> answers;
    while (answers.size() < count) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QByteArray head = buffer.left(end);
            // An answer without a Content-Length header counts as having no body.
            qsizetype length = 0;
            // The name with its colon is 15 characters long, and trimmed() also removes the
            // carriage return that splitting at the line feed leaves behind.
            for (const QByteArray &line : head.split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            // The 4 is the blank line that ends the head. With the head ending at 40 and a length
            // of 2, the answer is complete at 46 bytes.
            if (buffer.size() >= end + 4 + length) {
                answers.append(buffer.left(end + 4 + length));
                buffer.remove(0, end + 4 + length);
                // Looks at the buffer again before reading: the next answer may already be there
                // complete, and waiting for more bytes would then run into the timeout.
                continue;
            }
        }
        // Generous: between two writes the server may answer up to 8 MiB of a burst, which takes a
        // while on a busy machine under the sanitizers.
        if (!socket.waitForReadyRead(60000))
            break;
        buffer += socket.readAll();
    }
    // On a timeout or a closed connection this holds fewer answers than asked for, which is why
    // callers compare the size first.
    return answers;
}

} // namespace

class HttpServerTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<HttpServer> m_server;
    QNetworkAccessManager m_network;
    // Atomic because handlers count on the server's side while the test reads on the main thread.
    std::atomic<int> m_handled{0};
    // Kept apart from m_handled so that other requests do not disturb the count of large answers.
    // init() does not reset it; the test that needs it does.
    std::atomic<int> m_largeHandled{0};
    // Starts true and is cleared by a GET /items handler that finds itself on the main thread, so
    // it says something only after such a request has been answered.
    std::atomic<bool> m_handledOffMainThread{true};
    QThread *m_mainThread = nullptr;

    // Blocks the test until the answer is in. The path is appended as text, so it must already be
    // percent-encoded where that matters.
    Answer call(const QString &pathAndQuery, QByteArray method = "GET", QByteArray body = {},
                QByteArray authorization = {})
    {
        return Test::await(exchange(&m_network, QUrl(m_server->baseUrl().toString() + pathAndQuery), method, body,
                                    authorization));
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_mainThread = QThread::currentThread();
        m_server = std::make_unique<HttpServer>(u"test server"_s);
        m_server->route("GET", u"/items"_s, [this](const HttpRequest &request) {
            ++m_handled;
            if (QThread::currentThread() == m_mainThread)
                m_handledOffMainThread = false;
            // Gives back the decoded path, the raw query, one decoded query item and a header, so
            // a test can see from outside what the handler was given.
            const nlohmann::json echo = {{"path", request.path.toStdString()},
                                         {"query", request.query.toStdString()},
                                         {"name", request.queryItem(u"name").toStdString()},
                                         {"trace", request.header("x-trace").toStdString()}};
            HttpResponse response = HttpResponse::json(200, QByteArray::fromStdString(echo.dump()));
            // The note does not go to the client's checks but is expected in the log entry of the
            // request.
            response.note = u"listed"_s;
            return response;
        });
        // Returns the body unchanged, which lets tests prove that the bytes sent are the bytes the
        // handler got.
        m_server->route("POST", u"/items"_s, [this](const HttpRequest &request) {
            ++m_handled;
            return HttpResponse::json(201, request.body);
        });
        m_server->route("GET", u"/large"_s, [this](const HttpRequest &) {
            ++m_largeHandled;
            return HttpResponse::text(200, QByteArray(1024 * 1024, 'x'));
        });
        // An empty method stands for any method and the trailing star for any rest of the path, so
        // PATCH /any/deep/er is answered with its own method and path.
        m_server->route({}, u"/any/*"_s, [this](const HttpRequest &request) {
            ++m_handled;
            return HttpResponse::text(200, request.method + ' ' + request.path.toUtf8());
        });
        const quint16 port = m_server->start();
        QVERIFY(port > 0);
        QCOMPARE(m_server->port(), port);
    }

    void cleanupTestCase()
    {
        m_server->stop();
        QVERIFY(!m_server->isRunning());
        m_server->stop(); // twice is harmless
    }

    // Qt Test runs this before each test function and each data row. A fault left over from one
    // row would otherwise hit the next, and checks for exactly one or no handler call need the
    // counter at 0.
    void init()
    {
        m_server->clearFaults();
        m_server->clearRequestLog();
        m_handled = 0;
    }

    void routesByMethodAndPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("exact-path") << u"/items"_s << QByteArray("GET") << 200 << QByteArray();
        QTest::newRow("other-method-same-path") << u"/items"_s << QByteArray("POST") << 201 << QByteArray("{}");
        // A known path with the wrong method gives 405, an unknown path 404. The "/itemsx" row
        // also shows that a route without a star does not match as a prefix.
        QTest::newRow("method-without-route") << u"/items"_s << QByteArray("DELETE") << 405 << QByteArray();
        QTest::newRow("prefix-route") << u"/any/deep/er"_s << QByteArray("PATCH") << 200 << QByteArray("PATCH /any/deep/er");
        QTest::newRow("unknown-path") << u"/itemsx"_s << QByteArray("GET") << 404 << QByteArray();
    }

    void routesByMethodAndPath()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const Answer answer = call(path, method, method == "POST" ? QByteArray("{}") : QByteArray());
        QCOMPARE(answer.status, status);
        // An empty expectation means that the body is not compared, as for the JSON echo of GET
        // /items.
        if (!body.isEmpty())
            QCOMPARE(answer.body, body);
    }

    void handsTheRequestToTheHandlerOnTheServerThread()
    {
        // The encoded signs must be decoded after the query is split into items. If the whole
        // query were decoded first, the "&" from %26 would end the value early and "c=d" would
        // become an item of its own.
        const Answer answer = call(u"/it%65ms?name=a%2Bb%26c%3Dd&x=%25"_s, "GET");
        QCOMPARE(answer.status, 200);
        const auto echo = nlohmann::json::parse(answer.body.toStdString());
        const auto text = [&](const char *key) { return QString::fromStdString(echo[key].get<std::string>()); };
        QCOMPARE(text("path"), u"/items"_s);                    // the path is decoded
        QCOMPARE(text("query"), u"name=a%2Bb%26c%3Dd&x=%25"_s); // the query stays as sent
        QCOMPARE(text("name"), u"a+b&c=d"_s);                  // and decodes item by item
        QCOMPARE(text("trace"), u"kept"_s);
        QVERIFY(m_handledOffMainThread);
        // A plain "+" is a space, as in any form-encoded query.
        const auto spaced = nlohmann::json::parse(call(u"/items?name=eq.x+y%2Bz"_s).body.toStdString());
        QCOMPARE(QString::fromStdString(spaced["name"].get<std::string>()), u"eq.x y+z"_s);
    }

    void answersHeadAsGetWithoutTheBody()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(socket.waitForConnected(5000));
        // The HEAD answer carries no body: the GET after it on the same connection reads cleanly.
        socket.write("HEAD /large HTTP/1.1\r\nHost: x\r\n\r\nGET /any/next HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QByteArray received;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
            received += socket.readAll();
        // Bytes may still be waiting when the loop ends because the state changed, so they are
        // fetched once more.
        received += socket.readAll();
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        QVERIFY(received.startsWith("HTTP/1.1 200 OK\r\n"));
        // The head announces the 1024 * 1024 bytes that a GET would bring, although none follow.
        QVERIFY(received.left(headEnd).contains("Content-Length: 1048576"));
        // The next status line must start right behind the blank line; a body sent by mistake
        // would show up here as a run of "x".
        QVERIFY2(received.mid(headEnd + 4).startsWith("HTTP/1.1 200 OK\r\n"), received.mid(headEnd + 4, 80).constData());
        QVERIFY(received.endsWith("GET /any/next"));
        // The GET handler serves the request, but the log keeps the method the client used.
        QCOMPARE(m_server->requestLog().constFirst().method, QByteArray("HEAD"));
    }

    void logsRequestsWithSecretsMasked()
    {
        QSignalSpy received(m_server.get(), &HttpServer::requestReceived);
        call(u"/items?key=v"_s, "GET", {}, "Bearer eyJ.secret.token");
        call(u"/items"_s, "POST", "{\"a\":1}");
        const QList<LoggedRequest> log = m_server->requestLog();
        QCOMPARE(log.size(), 2);
        QCOMPARE(received.size(), 2);
        QCOMPARE(log[0].method, QByteArray("GET"));
        QCOMPARE(log[0].path, u"/items"_s);
        QCOMPARE(log[0].query, QByteArray("key=v"));
        // The scheme stays readable and the token is replaced, while a bare key is masked whole.
        QCOMPARE(log[0].header("authorization"), QByteArray("Bearer ***"));
        QCOMPARE(log[0].header("apikey"), QByteArray("***"));
        QCOMPARE(log[0].header("x-trace"), QByteArray("kept"));
        QCOMPARE(log[0].status, 200);
        QCOMPARE(log[0].note, u"listed"_s);
        QCOMPARE(log[1].body, QByteArray("{\"a\":1}"));
        QCOMPARE(log[1].status, 201);
        QVERIFY(log[0].sequence < log[1].sequence);

        // With room for a single entry, the next request must push the older ones out. The limit
        // is put back afterwards because the following tests share this server.
        m_server->setRequestLogLimit(1);
        call(u"/items"_s);
        QCOMPARE(m_server->requestLog().size(), 1);
        m_server->setRequestLogLimit(10000);
    }

    void boundsTheRequestLogByBytes()
    {
        // Large bodies sent again and again must not pile up in the log: each is cut, and the oldest
        // requests go when the bodies add up to more than the limit.
        m_server->setRequestLogByteLimit(3 * kMaxLoggedBodyBytes);
        const QByteArray large(2 * kMaxLoggedBodyBytes, 'b');
        for (int i = 0; i < 6; ++i)
            QCOMPARE(call(u"/items"_s, "POST", large).status, 201);
        const QList<LoggedRequest> log = m_server->requestLog();
        QCOMPARE(log.size(), 3);
        for (const LoggedRequest &entry : log) {
            QCOMPARE(entry.body.size(), kMaxLoggedBodyBytes);
            // The entry still tells the full size of the body, although only a part of it is
            // stored.
            QCOMPARE(entry.bodySize, large.size());
        }
        // Three entries in a row differ by 2 from first to last, so none between them is missing.
        QCOMPARE(log.constLast().sequence - log.constFirst().sequence, 2); // the newest are kept
        m_server->setRequestLogByteLimit(64 * 1024 * 1024);
    }

    // "answered" tells whether the client gets an HTTP answer, "handled" whether the route's
    // handler ran. The two are separate because a connection can drop before or after the
    // handling.
    void injectsFaults_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("status-instead-of-handler")
            << Fault::withStatus("POST", u"/items"_s, 503, "{\"message\":\"down\"}") << 503 << true << false
            << QByteArray("{\"message\":\"down\"}");
        // The handler runs and the status stays 201, but of the 14 bytes of {"value":1234} only
        // the first 7 arrive.
        QTest::newRow("malformed-body") << Fault::malformed("POST", u"/items"_s) << 201 << true << true
                                        << QByteArray("{\"value");
        QTest::newRow("dropped-before-handling") << Fault::dropped("POST", u"/items"_s) << 0 << false << false
                                                 << QByteArray();
        // Built field by field to cover a path with a star: "/it*" has to match /items. The
        // handler runs here, yet the client sees no status.
        Fault afterHandling;
        afterHandling.method = "POST";
        afterHandling.path = u"/it*"_s;
        afterHandling.dropAfterHandling = true;
        QTest::newRow("dropped-after-handling") << afterHandling << 0 << false << true << QByteArray();
        // A fault for GET must leave a POST alone. It stays unused and is cleared by init() before
        // the next test.
        QTest::newRow("other-method-unaffected") << Fault::withStatus("GET", u"/items"_s, 500) << 201 << true << true
                                                 << QByteArray("{\"value\":1234}");
    }

    void injectsFaults()
    {
        QFETCH(Fault, fault);
        QFETCH(int, status);
        QFETCH(bool, answered);
        QFETCH(bool, handled);
        QFETCH(QByteArray, body);
        m_server->addFault(fault);

        const Answer faulty = call(u"/items"_s, "POST", "{\"value\":1234}");
        QCOMPARE(faulty.status, status);
        // Qt reports an error for a status such as 503 too, so the error alone cannot tell an
        // answer from a lost connection. With 503 the second half makes this true; with a drop the
        // status is 0 and both halves are false.
        QCOMPARE(faulty.error == QNetworkReply::NoError || faulty.status >= 400, answered);
        // Has to be read before the second request below, which raises the counter again.
        QCOMPARE(m_handled.load() == 1, handled);
        if (answered)
            QCOMPARE(faulty.body, body);
        // The log shows what the client got: 0 for a dropped connection, even if the handler had
        // already returned its 201.
        QCOMPARE(m_server->requestLog().constLast().status, status);

        // A fault affects one request unless told otherwise.
        const Answer next = call(u"/items"_s, "POST", "{\"value\":1234}");
        QCOMPARE(next.status, 201);
        QCOMPARE(next.body, QByteArray("{\"value\":1234}"));
    }

    void repeatsAFaultAsOftenAsAsked()
    {
        // With no method given the fault applies to any method. It is used up after two requests,
        // so the third gets through.
        Fault fault = Fault::withStatus({}, u"/items"_s, 429);
        fault.times = 2;
        m_server->addFault(fault);
        QCOMPARE(call(u"/items"_s).status, 429);
        QCOMPARE(call(u"/items"_s).status, 429);
        QCOMPARE(call(u"/items"_s).status, 200);

        // Zero means without end, not never: the three refusals are more than the earlier two, and
        // only clearing the faults stops them.
        fault.times = 0; // until cleared
        m_server->addFault(fault);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(call(u"/items"_s).status, 429);
        m_server->clearFaults();
        QCOMPARE(call(u"/items"_s).status, 200);
    }

    void aDelayedAnswerBlocksNoOtherRequest()
    {
        m_server->addFault(Fault::delayed("GET", u"/any/slow"_s, 400ms));
        // The request is issued here, ahead of the fast one, and the task is kept to be awaited at
        // the end.
        auto slow = exchange(&m_network, QUrl(m_server->baseUrl().toString() + u"/any/slow"_s), "GET", {}, {});
        QSignalSpy answered(m_server.get(), &HttpServer::requestAnswered);
        // The server keeps serving while the slow answer waits.
        const Answer fast = call(u"/any/fast"_s);
        QCOMPARE(fast.status, 200);
        QVERIFY(!m_server->requestLog().isEmpty());
        QCOMPARE(m_server->requestLog().constFirst().path, u"/any/slow"_s);
        // The request is logged when it arrives, and its status is filled in with the answer. A 0
        // here therefore proves that the fast answer overtook the slow one.
        QCOMPARE(m_server->requestLog().constFirst().status, 0); // not answered yet
        const Answer late = Test::await(std::move(slow));
        QCOMPARE(late.status, 200);
        QCOMPARE(late.body, QByteArray("GET /any/slow"));
        // One signal for the fast answer and one for the delayed one.
        QCOMPARE(answered.size(), 2);
    }

    void answersRequestsOfOneConnectionInOrder()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(socket.waitForConnected(5000));
        // Two requests in one write, then one with "Expect: 100-continue" that sends its body late.
        socket.write("GET /any/one HTTP/1.1\r\nHost: x\r\n\r\n"
                     "POST /items HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n[]");
        // Answers in HTTP/1.1 carry no mark of the request they belong to, so the client can match
        // them by order alone. The different status codes and bodies show that the order was kept.
        const QList<QByteArray> first = readAnswers(socket, 2);
        QCOMPARE(first.size(), 2);
        QVERIFY(first[0].startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(first[0].endsWith("GET /any/one"));
        QVERIFY(first[1].startsWith("HTTP/1.1 201 Created\r\n"));
        QVERIFY(first[1].endsWith("[]"));

        socket.write("POST /items HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
        QVERIFY(socket.waitForReadyRead(5000));
        // Read by hand because readAnswers() would take this interim reply for a full answer: it
        // ends in a blank line and has no length. The body is held back until it has come.
        QCOMPARE(socket.readAll(), QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
        socket.write("[42]");
        const QList<QByteArray> second = readAnswers(socket, 1);
        QCOMPARE(second.size(), 1);
        QVERIFY(second[0].endsWith("[42]"));
    }

    void answersManyPipelinedRequestsOfOneWrite()
    {
        // One write with very many requests: each is answered, and the server survives the burst.
        constexpr int count = 200000;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(QByteArray("GET /any/p HTTP/1.1\r\nHost: x\r\n\r\n").repeated(count));
        const QList<QByteArray> answers = readAnswers(socket, count);
        QCOMPARE(answers.size(), count);
        QVERIFY(answers.constLast().endsWith("GET /any/p"));
        // A new request after the burst shows that the server did more than empty its buffer and
        // still takes work.
        QCOMPARE(call(u"/any/after"_s).status, 200);
    }

    void waitsForAClientThatDoesNotReadItsAnswers()
    {
        // Many requests for large answers in one write, and no reading: the server must not pile up
        // every answer in its memory, but go on as the client reads.
        constexpr int count = 64;
        m_largeHandled = 0;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(QByteArray("GET /large HTTP/1.1\r\nHost: x\r\n\r\n").repeated(count));
        QVERIFY(socket.waitForBytesWritten(5000));
        // An answer on another connection shows that the server thread has taken up the burst.
        QCOMPARE(call(u"/any/other"_s).status, 200);
        // All 64 answers together would be 64 MiB. Fewer than 32 may have been made so far, as the
        // client has read nothing yet.
        QVERIFY2(m_largeHandled.load() < count / 2, QByteArray::number(m_largeHandled.load()).constData());

        // Reading makes room again, so the server takes up the rest and the handler ends at
        // exactly 64 calls, none lost and none run twice.
        const QList<QByteArray> answers = readAnswers(socket, count);
        QCOMPARE(answers.size(), count);
        QVERIFY(answers.constLast().endsWith(QByteArray(1024, 'x')));
        QCOMPARE(m_largeHandled.load(), count);
    }

    void refusesMalformedRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("statusLine");

        QTest::newRow("no-version") << QByteArray("GET /items\r\n\r\n") << QByteArray("HTTP/1.1 400");
        // A chunked body alone is understood but not supported, hence 501; together with a length
        // it is a contradiction and gives 400 further down.
        QTest::newRow("chunked-body") << QByteArray("POST /items HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")
                                      << QByteArray("HTTP/1.1 501");
        QTest::newRow("bad-length") << QByteArray("POST /items HTTP/1.1\r\nContent-Length: x\r\n\r\n")
                                    << QByteArray("HTTP/1.1 400");
        // The body is never sent, so the refusal has to come from the announced length.
        QTest::newRow("huge-body") << QByteArray("POST /items HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n")
                                   << QByteArray("HTTP/1.1 413");
        // The number has 23 digits and does not fit into 64 bits. It must still count as too large
        // and not as unreadable, which would be 400 as for "x".
        QTest::newRow("length-beyond-any-number")
            << QByteArray("POST /items HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n")
            << QByteArray("HTTP/1.1 413");
        // A body whose length is in doubt: what one reader takes for the rest of the body, another
        // would run as a request of its own (request smuggling). The bytes after the head hold one.
        const QByteArray smuggled = "GET /items?name=smuggled HTTP/1.1\r\nHost: x\r\n\r\n";
        const QByteArray length = QByteArray::number(smuggled.size());
        // Going by the first length, the bytes after the head are a new request; going by the
        // second, they are the body.
        QTest::newRow("two-different-lengths")
            << "POST /items HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: " + length + "\r\n\r\n" + smuggled
            << QByteArray("HTTP/1.1 400");
        // Even two equal lengths are refused, so the server never has to decide which one counts.
        QTest::newRow("one-length-twice")
            << "POST /items HTTP/1.1\r\nContent-Length: " + length + "\r\nContent-Length: " + length + "\r\n\r\n" + smuggled
            << QByteArray("HTTP/1.1 400");
        QTest::newRow("a-list-of-lengths")
            << "POST /items HTTP/1.1\r\nContent-Length: 0, " + length + "\r\n\r\n" + smuggled << QByteArray("HTTP/1.1 400");
        // By the chunked reading the body ends at the "0" line and the next request begins; by the
        // length the same bytes are body.
        QTest::newRow("length-and-chunked")
            << "POST /items HTTP/1.1\r\nContent-Length: " + length + "\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" +
                   smuggled
            << QByteArray("HTTP/1.1 400");
        // Many number parsers accept a leading plus sign, but a length in HTTP consists of digits
        // alone.
        QTest::newRow("signed-length") << "POST /items HTTP/1.1\r\nContent-Length: +" + length + "\r\n\r\n" + smuggled
                                       << QByteArray("HTTP/1.1 400");
        // One reader may trim the name and find a length, another may see an unknown header and
        // assume no body.
        QTest::newRow("blank-before-the-colon")
            << "POST /items HTTP/1.1\r\nContent-Length : " + length + "\r\n\r\n" + smuggled << QByteArray("HTTP/1.1 400");
        // A line that starts with a blank used to continue the header above it, so the length is
        // either part of X-Note or a header of its own, depending on the reader.
        QTest::newRow("folded-length")
            << "POST /items HTTP/1.1\r\nX-Note: a\r\n Content-Length: " + length + "\r\n\r\n" + smuggled
            << QByteArray("HTTP/1.1 400");
    }

    void refusesMalformedRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, statusLine);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(request);
        const QList<QByteArray> answers = readAnswers(socket, 1);
        QCOMPARE(answers.size(), 1);
        QVERIFY2(answers[0].startsWith(statusLine), answers[0].constData());
        QVERIFY(answers[0].contains("Connection: close"));
        // Nothing after the refused head runs: the connection closes without reading on.
        QVERIFY(socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(10000));
        // Both the refused request and the one hidden behind it name routes that would raise this
        // counter.
        QCOMPARE(m_handled.load(), 0);
    }

    void refusesALongRequestLineAndALargeBodyBeforeTheRest_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("statusLine");

        const HttpLimits limits = HttpLimits::hostedGateway();
        // Builds a request line of exactly the given length, CRLF included. The fixed parts take
        // 16 and 11 bytes, so 8192 leaves 8165 for the "x" filling.
        const auto line = [](qsizetype length) {
            const QByteArray start = "GET /items?name=";
            const QByteArray end = " HTTP/1.1\r\n";
            return start + QByteArray(length - start.size() - end.size(), 'x') + end;
        };
        // The request line with its CRLF: 8 KiB pass, a byte more is refused, before the head ends.
        QTest::newRow("line-at-the-limit") << line(limits.maxRequestLineBytes) + "\r\n" << QByteArray("HTTP/1.1 200");
        QTest::newRow("line-beyond-the-limit") << line(limits.maxRequestLineBytes + 1) << QByteArray("HTTP/1.1 414");
        // There is no line end at all, and the 16 bytes at the start already push the line over
        // the limit. A server that waited for the CRLF before checking would never answer.
        QTest::newRow("unending-line") << QByteArray("GET /items?name=") + QByteArray(limits.maxRequestLineBytes, 'y')
                                       << QByteArray("HTTP/1.1 414");
        QTest::newRow("body-beyond-the-limit")
            << "POST /items HTTP/1.1\r\nContent-Length: " + QByteArray::number(limits.maxBodyBytes + 1) + "\r\n\r\n"
            << QByteArray("HTTP/1.1 413");
    }

    void refusesALongRequestLineAndALargeBodyBeforeTheRest()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, statusLine);
        // A server of its own, because these limits would also change what the shared one accepts.
        HttpServer gateway(u"gateway"_s);
        gateway.route({}, u"/items"_s, [](const HttpRequest &) { return HttpResponse::text(200, "ok"); });
        gateway.setLimits(HttpLimits::hostedGateway());
        gateway.start();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, gateway.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(head); // the head alone, or not even that: the answer comes all the same
        const QList<QByteArray> answers = readAnswers(socket, 1);
        QCOMPARE(answers.size(), 1);
        QVERIFY2(answers[0].startsWith(statusLine), answers[0].left(200).constData());
        // Only the row at the limit is accepted; for the others the error page is checked as well.
        if (!statusLine.endsWith("200")) {
            // As the gateway answers: a small page, not the JSON of the service behind it.
            QVERIFY(answers[0].contains("Content-Type: text/html"));
            // "HTTP/1.1 " is 9 characters long, so "HTTP/1.1 414" leaves "414" for the title.
            QVERIFY(answers[0].contains("<title>" + statusLine.mid(9)));
        }
        gateway.stop();
    }

    void closesIdleAndUnfinishedConnectionsAndKeepsRoomForNewOnes()
    {
        HttpServer limited(u"limited"_s);
        limited.route("GET", u"/items"_s, [](const HttpRequest &) { return HttpResponse::text(200, "ok"); });
        // Short times let the test see both timeouts quickly, and room for four connections is
        // easy to exceed.
        limited.setConnectionLimits(300ms, 300ms, 4);
        limited.start();

        // A connection that sends nothing is closed after the idle time.
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, limited.port());
        QVERIFY(idle.waitForConnected(5000));
        QVERIFY(idle.waitForDisconnected(5000));

        // A request that never ends is refused with 408 after the request time, however it trickles.
        QTcpSocket unfinished;
        unfinished.connectToHost(QHostAddress::LocalHost, limited.port());
        QVERIFY(unfinished.waitForConnected(5000));
        // The head breaks off inside a header, so the server cannot treat the request as complete.
        unfinished.write("GET /items HTTP/1.1\r\nHost:");
        QByteArray refused;
        // Collects until the server closes the connection, which has to follow the 408.
        while (unfinished.state() == QAbstractSocket::ConnectedState && unfinished.waitForReadyRead(5000))
            refused += unfinished.readAll();
        refused += unfinished.readAll();
        QVERIFY2(refused.startsWith("HTTP/1.1 408 "), refused.constData());

        // More idle connections than the limit: the longest idle ones make room, and a real client is
        // still served.
        std::vector<std::unique_ptr<QTcpSocket>> crowd;
        for (int i = 0; i < 12; ++i) {
            crowd.push_back(std::make_unique<QTcpSocket>());
            crowd.back()->connectToHost(QHostAddress::LocalHost, limited.port());
            // This succeeds beyond the limit too, because the kernel completes the connection
            // before the server decides whether to keep it.
            QVERIFY(crowd.back()->waitForConnected(5000));
        }
        const Answer served = Test::await(exchange(&m_network, QUrl(limited.baseUrl().toString() + u"/items"_s), "GET", {}, {}));
        QCOMPARE(served.status, 200);
        // Twelve idle clients and the real one came in, but the count may be at most one above the
        // limit of four.
        QVERIFY2(limited.openConnections() <= 5, QByteArray::number(limited.openConnections()).constData());
        // Nothing is sent any more, so the idle time must close the remaining connections, that of
        // the network manager included.
        QTRY_COMPARE_WITH_TIMEOUT(limited.openConnections(), 0, 5000);
        limited.stop();
    }

    void unfinishedRequestsHoldUpNoRealOne()
    {
        // More clients than the server takes connections, each holding a request it never finishes
        // (long before the request time runs out): a real client is still answered at once.
        HttpServer crowded(u"crowded"_s);
        crowded.route("GET", u"/items"_s, [](const HttpRequest &) { return HttpResponse::text(200, "ok"); });
        // With a minute for both times, no timeout can free a place during the test. Room for the
        // real client has to come from closing others.
        crowded.setConnectionLimits(60s, 60s, 20);
        crowded.setHandlerThreads(2);
        crowded.start();
        std::vector<std::unique_ptr<QTcpSocket>> unfinished;
        for (int i = 0; i < 40; ++i) {
            unfinished.push_back(std::make_unique<QTcpSocket>());
            unfinished.back()->connectToHost(QHostAddress::LocalHost, crowded.port());
            QVERIFY(unfinished.back()->waitForConnected(5000));
            // Even clients stop inside the head, odd ones inside the body with 3 of 10 bytes sent,
            // so both kinds of unfinished request hold connections.
            unfinished.back()->write(i % 2 == 0 ? "GET /items HTTP/1.1\r\nHost:" : "POST /items HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
            QVERIFY(unfinished.back()->waitForBytesWritten(5000));
        }
        // The server takes connections in its own time, so the count is polled until the 40
        // clients have been brought down to 20.
        QTRY_VERIFY_WITH_TIMEOUT(crowded.openConnections() == 20, 10000);
        for (int i = 0; i < 3; ++i) {
            const Answer served =
                Test::await(exchange(&m_network, QUrl(crowded.baseUrl().toString() + u"/items"_s), "GET", {}, {}));
            QCOMPARE(served.status, 200);
        }
        QVERIFY(crowded.openConnections() <= 20);
        crowded.stop();
    }

    void aBurstOfConnectionsWaitsForTheBusyServerThread()
    {
        // While the server thread is busy, new connections wait in the kernel's queue of the listening
        // socket; beyond its length the kernel drops them, and their clients try again a second later.
        HttpServer busy(u"busy"_s);
        QSemaphore release;
        std::atomic<bool> blocking{false};
        // The flag is set before the wait, so once the test sees it, the server thread is about to
        // block or blocked. The semaphore starts empty, so acquire() returns only after the test
        // releases it.
        busy.route("GET", u"/block"_s, [&](const HttpRequest &) {
            blocking = true;
            release.acquire();
            return HttpResponse::text(200, "done");
        });
        busy.start(); // handlers on the server thread itself
        auto releaseOnFailure = qScopeGuard([&] { release.release(); }); // else stop() would wait for ever
        auto blocked = exchange(&m_network, QUrl(busy.baseUrl().toString() + u"/block"_s), "GET", {}, {});
        // The burst may start only now; earlier connections could still be accepted at once and
        // would not test the queue.
        QTRY_VERIFY_WITH_TIMEOUT(blocking.load(), 5000);
        std::vector<std::unique_ptr<QTcpSocket>> burst;
        std::atomic<int> connected{0};
        // More than the 50 of a default queue, and fewer than the 128 that older kernels allow at most.
        for (int i = 0; i < 100; ++i) {
            burst.push_back(std::make_unique<QTcpSocket>());
            connect(burst.back().get(), &QTcpSocket::connected, this, [&connected] { ++connected; });
            burst.back()->connectToHost(QHostAddress::LocalHost, busy.port());
        }
        // All hundred clients count as connected while the server thread has accepted none of
        // them, since the kernel finishes the handshakes. The wait also runs the event loop that
        // delivers the signals.
        QTRY_COMPARE_WITH_TIMEOUT(connected.load(), 100, 10000);
        // The normal path releases the handler itself on the next line, so the guard is no longer
        // needed.
        releaseOnFailure.dismiss();
        release.release();
        QCOMPARE(Test::await(std::move(blocked)).body, QByteArray("done"));
        // Once free, the thread works off the queue. The count may be above 100, as the connection
        // of the blocked request can still be open.
        QTRY_VERIFY_WITH_TIMEOUT(busy.openConnections() >= 100, 10000);
        burst.clear();
        busy.stop();
    }

    void aLongHandlerHoldsUpNoOtherRequestOnHandlerThreads()
    {
        HttpServer pooled(u"pooled"_s);
        QSemaphore release;
        std::atomic<bool> slowRunning{false};
        pooled.route("GET", u"/slow"_s, [&](const HttpRequest &) {
            slowRunning = true;
            release.acquire(); // until the test lets it go
            return HttpResponse::text(200, "slow");
        });
        pooled.route("GET", u"/fast"_s, [](const HttpRequest &) { return HttpResponse::text(200, "fast"); });
        // One thread is held by /slow, which leaves the other for /fast. With a single one, the
        // fast request would wait for a release that comes only after it.
        pooled.setHandlerThreads(2);
        pooled.start();

        auto slow = exchange(&m_network, QUrl(pooled.baseUrl().toString() + u"/slow"_s), "GET", {}, {});
        // Makes sure the slow handler really occupies a thread before the fast request is sent;
        // otherwise the fast one could simply come first.
        QTRY_VERIFY_WITH_TIMEOUT(slowRunning.load(), 5000);
        const Answer fast = Test::await(exchange(&m_network, QUrl(pooled.baseUrl().toString() + u"/fast"_s), "GET", {}, {}));
        QCOMPARE(fast.body, QByteArray("fast"));
        // The slow answer is let go only after the fast one has been received, so the order does
        // not depend on timing.
        release.release();
        QCOMPARE(Test::await(std::move(slow)).body, QByteArray("slow"));
        pooled.stop();
    }

    void refusesASecondStartAndAPortInUse()
    {
        // Starting a running server throws and does not quietly bind it again.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_server->start());
        HttpServer other(u"other"_s);
        // The port is the one the shared server listens on, so binding must fail, and the failed
        // server must not report that it runs.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, other.start(QHostAddress::LocalHost, m_server->port()));
        QVERIFY(!other.isRunning());
    }
};

} // namespace velumo::standin

// Sockets and network replies on the test's side need an application object and its event loop,
// but no display.
QTEST_GUILESS_MAIN(velumo::standin::HttpServerTest)
#include "http_server_test.moc"
