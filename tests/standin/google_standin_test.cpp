/*
 * Sends real HTTP requests to a GoogleStandin that runs inside the test and checks the status
 * codes and JSON it answers for routes, heights and snapped roads. post() and get() take the
 * server's URL, pass it to the exchange() coroutine and block in Test::await until an Answer is
 * there. initTestCase() has to start the server before either helper is used. Refusals look
 * different by service: routes and roads give an HTTP error status, while heights give HTTP 200
 * with a status word in the JSON.
 */
#include "standin/google_standin.h"

#include "support/await.h"
#include "support/test_data.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <qcoro/qcoronetworkreply.h>

#include <nlohmann/json.hpp>

#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace velumo::standin {

namespace {

constexpr auto kKey = "google-test-key";

// The status stays 0 when no HTTP status arrived, and the body is a discarded value when the text
// is not JSON.
struct Answer {
    int status = 0;
    Json body;
};

// The URL, method, body and key are taken by value because the coroutine goes on after its first
// co_await, when references to the caller's temporaries could dangle. The network manager is a
// bare pointer and must outlive the task.
QCoro::Task<Answer> exchange(QNetworkAccessManager *network, QUrl url, QByteArray method, QByteArray body,
                             QByteArray key)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(20000);
    // An empty key sends no header at all, so the "no-key" row tests a missing key and not an
    // empty one. get() relies on this too, as its key travels in the query.
    if (!key.isEmpty())
        request.setRawHeader("X-Goog-Api-Key", key);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // The caller owns a reply from QNetworkAccessManager, so the pointer deletes it when the
    // coroutine ends.
    std::unique_ptr<QNetworkReply> reply(network->sendCustomRequest(request, method, body));
    co_await reply.get();
    const QByteArray text = reply->readAll();
    // The last argument of parse() turns exceptions off, so an answer that is no JSON still
    // reaches the test with its status.
    co_return Answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                     Json::parse(text.constData(), text.constData() + text.size(), nullptr, false)};
}

Json waypoint(double latitude, double longitude)
{
    // nlohmann turns a list of string-first pairs into an object, which gives
    // {"location":{"latLng":{"latitude":48.1,"longitude":11.5}}} for the origin. A brace pair too
    // few would make an array instead.
    return {{"location", {{"latLng", {{"latitude", latitude}, {"longitude", longitude}}}}}};
}

Json routeRequest(const std::string &mode, bool trafficOptions, bool alternatives, int intermediates)
{
    Json body{
        {"origin", waypoint(48.1, 11.5)}, {"intermediates", Json::array()}, {"destination", waypoint(48.3, 11.9)}};
    for (int i = 0; i < intermediates; ++i) {
        // The stops lie between origin and destination: two of them get the longitudes 11.6 and
        // 11.7, on the way from 11.5 to 11.9.
        Json stop = waypoint(48.2, 11.6 + 0.1 * i);
        stop["via"] = false;
        stop["vehicleStopover"] = true;
        body["intermediates"].push_back(stop);
    }
    body["travelMode"] = mode;
    // Both traffic fields go in together, so that "bicycle-with-traffic" differs from the accepted
    // "bicycle" row in nothing else.
    if (trafficOptions) {
        body["routingPreference"] = "TRAFFIC_AWARE_OPTIMAL";
        body["extraComputations"] = Json::array({"TRAFFIC_ON_POLYLINE"});
    }
    body["computeAlternativeRoutes"] = alternatives;
    return body;
}

} // namespace

/** What the Google stand-in refuses and answers, as the services do. */
class GoogleStandinTest : public QObject {
    Q_OBJECT

private:
    GoogleStandin m_google{QStringList{QString::fromLatin1(kKey)}};
    QNetworkAccessManager m_network;

    Answer post(const Json &body, const QByteArray &key = kKey)
    {
        QUrl url = m_google.url();
        url.setPath(QString::fromLatin1(GoogleStandin::kRoutesPath));
        return Test::await(exchange(&m_network, url, "POST", QByteArray::fromStdString(body.dump()), key));
    }

    Answer get(const char *path, const QString &query)
    {
        QUrl url = m_google.url();
        url.setPath(QString::fromLatin1(path));
        url.setQuery(query);
        return Test::await(exchange(&m_network, url, "GET", {}, {}));
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_google.start();
    }

    void answersRoutes_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("trafficOptions");
        QTest::addColumn<bool>("alternatives");
        QTest::addColumn<int>("intermediates");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("routes");
        QTest::newRow("drive") << QByteArray("DRIVE") << true << false << 2 << QByteArray(kKey) << 200 << 1;
        // Three routes are expected for a drive without stops; the next row adds a single stop,
        // and the same wish for alternatives then gives one route.
        QTest::newRow("alternatives") << QByteArray("DRIVE") << true << true << 0 << QByteArray(kKey) << 200 << 3;
        QTest::newRow("no-alternatives-with-stops")
            << QByteArray("DRIVE") << true << true << 1 << QByteArray(kKey) << 200 << 1;
        QTest::newRow("bicycle") << QByteArray("BICYCLE") << false << false << 0 << QByteArray(kKey) << 200 << 1;
        // Only the name of the mode differs from the row before, so the 400 must come from
        // checking that name.
        QTest::newRow("bike-unknown-mode") << QByteArray("BIKE") << false << false << 0 << QByteArray(kKey) << 400 << 0;
        QTest::newRow("bicycle-with-traffic")
            << QByteArray("BICYCLE") << true << false << 0 << QByteArray(kKey) << 400 << 0;
        QTest::newRow("no-key") << QByteArray("DRIVE") << true << false << 0 << QByteArray() << 403 << 0;
        QTest::newRow("unknown-key") << QByteArray("DRIVE") << true << false << 0 << QByteArray("guess") << 403 << 0;
    }
    void answersRoutes()
    {
        QFETCH(QByteArray, mode);
        QFETCH(bool, trafficOptions);
        QFETCH(bool, alternatives);
        QFETCH(int, intermediates);
        QFETCH(QByteArray, key);
        QFETCH(int, status);
        QFETCH(int, routes);
        const Answer answer = post(routeRequest(mode.toStdString(), trafficOptions, alternatives, intermediates), key);
        QCOMPARE(answer.status, status);
        if (status != 200) {
            // A refusal repeats the HTTP status in its JSON error object. The test returns after
            // this, as a refused request has no routes to look at.
            QCOMPARE(answer.body["error"]["code"].get<int>(), status);
            return;
        }
        QCOMPARE(answer.body["routes"].size(), std::size_t(routes));
        for (const Json &route : answer.body["routes"]) {
            // Each stop splits the route once more: two intermediates give three legs, none gives
            // one.
            QCOMPARE(route["legs"].size(), std::size_t(intermediates + 1));
            QCOMPARE(route.contains("routeToken"), mode == "DRIVE");
            for (const Json &leg : route["legs"])
                QVERIFY(!leg["steps"].empty());
        }
    }

    void refusesDeeplyNestedRouteRequests()
    {
        // Nesting this deep would overflow the stack where the request's waypoints are copied.
        QUrl url = m_google.url();
        url.setPath(QString::fromLatin1(GoogleStandin::kRoutesPath));
        // These are 200000 brackets of well-formed JSON, joined as text so that the test itself
        // never builds a value this deep.
        const QByteArray deep = QByteArray("[").repeated(100000) + QByteArray("]").repeated(100000);
        const Answer answer = Test::await(exchange(&m_network, url, "POST", "{\"origin\":" + deep + "}", kKey));
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.body["error"]["status"].get<std::string>(), "INVALID_ARGUMENT");
        // An ordinary request afterwards shows that the server is still alive and serving.
        QCOMPARE(post(routeRequest("DRIVE", false, false, 0)).status, 200);
    }

    void answersHeights()
    {
        // arg() replaces the lowest numbered marker, which is %1, so the %7 in the encoded bar
        // between the two positions survives.
        const Answer answer = get(GoogleStandin::kElevationPath,
                                  u"key=%1&locations=48.1,11.5%7C-33.86,151.2"_s.arg(QString::fromLatin1(kKey)));
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body["status"].get<std::string>(), std::string("OK"));
        QCOMPARE(answer.body["results"].size(), std::size_t(2));
        // The expected height is rounded to three decimals, as in the answer. Taking the second
        // result also checks that results keep the order of the positions.
        QCOMPARE(answer.body["results"][1]["elevation"].get<double>(),
                 std::round(GoogleStandin::terrainHeight(-33.86, 151.2) * 1000.0) / 1000.0);
    }

    void refusesHeights_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("status");
        QString many = u"key=%1&locations="_s.arg(QString::fromLatin1(kKey));
        // The separator is left out before the first of the 513 positions, so their number is the
        // only thing wrong with the query.
        for (int i = 0; i < 513; ++i)
            many += (i ? u"%7C"_s : QString()) + u"48.0,11.0"_s;
        QTest::newRow("unknown-key") << u"key=guess&locations=48.1,11.5"_s << u"REQUEST_DENIED"_s;
        QTest::newRow("too-many-locations") << many << u"INVALID_REQUEST"_s;
        QTest::newRow("not-a-position") << u"key=%1&locations=north"_s.arg(QString::fromLatin1(kKey))
                                        << u"INVALID_REQUEST"_s;
    }
    void refusesHeights()
    {
        QFETCH(QString, query);
        QFETCH(QString, status);
        // The service reports these with HTTP 200 and no results.
        const Answer answer = get(GoogleStandin::kElevationPath, query);
        QCOMPARE(answer.status, 200);
        QCOMPARE(QString::fromStdString(answer.body["status"].get<std::string>()), status);
        QVERIFY(answer.body["results"].empty());
    }

    void snapsRoads_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::newRow("snapped") << u"path=48.1,11.5&interpolate=false&key=%1"_s.arg(QString::fromLatin1(kKey)) << 200;
        QTest::newRow("unknown-key") << u"path=48.1,11.5&interpolate=false&key=guess"_s << 403;
        // The path holds a latitude without its longitude, while the key is valid, so the 400 can
        // only be about the path.
        QTest::newRow("bad-path") << u"path=48.1&interpolate=false&key=%1"_s.arg(QString::fromLatin1(kKey)) << 400;
    }
    void snapsRoads()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        const Answer answer = get(GoogleStandin::kRoadsPath, query);
        QCOMPARE(answer.status, status);
        if (status == 200)
            QCOMPARE(answer.body["snappedPoints"][0]["location"]["longitude"].get<double>(), 11.5);
    }
};

} // namespace velumo::standin

// The main function made here runs a QCoreApplication, whose event loop the network replies need,
// without asking for a display.
QTEST_GUILESS_MAIN(velumo::standin::GoogleStandinTest)
#include "google_standin_test.moc"
