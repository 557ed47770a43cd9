#include "charging_fixture.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "poi/route_charging_station_details.h"

#include "support/await.h"
#include "support/log_capture.h"

#include <QtTest>

#include <cmath>

using namespace velumo;
using namespace velumo::standin;
using namespace Qt::StringLiterals;

namespace {

// Both identifiers are passed through unchecked, so a test can build a stop that lacks either one.
// The position is the same for every stop, so nothing may be told apart by it.
RoutePoint stop(const char *goingElectricId, const char *enbwId)
{
    RoutePointShortOptions options;
    options.chargingStationId = QString::fromLatin1(goingElectricId);
    options.chargingStationEnbwId = QString::fromLatin1(enbwId);
    return RoutePoint::createShort(u"stop"_s, LatLng{48.7, 9.1}, QString(), RoutePointType::chargingStation, {},
                                   Polyline{}, options);
}

// Text that is not a number becomes 0 here. That is far from the bounds compared below, so an
// unreadable parameter fails the test instead of slipping through.
double queryNumber(const LoggedRequest &request, const char *key)
{
    return request.queryItem(QString::fromLatin1(key)).toDouble();
}

} // namespace

// Qt Test finds its work by name: a private slot ending in _data fills the rows for the slot of
// the same name without the suffix, and init and cleanup run around each row. Renaming only one of
// a pair breaks the link between them.
class ChargingStationDetailsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }
    // Runs before every test function and every data row, so answers, faults and request logs
    // never carry over. The counts checked below rely on that.
    void init()
    {
        resetGlobalData();
        m_fixture = std::make_unique<Test::ChargingFixture>();
    }
    void cleanup() { m_fixture.reset(); }

    // ---- one station ------------------------------------------------------------------------------

    void loadsStationWithEnbwData()
    {
        m_fixture->serveGoingElectric(u"goingelectric/station-41523.in.json"_s);
        m_fixture->serveEnbwList(u"enbw/list.in.json"_s);
        // The capture has to exist before the call, or errors logged during the call would be
        // missed.
        Test::LogCapture log;
        const ChargingStation station = Test::await(m_fixture->client->getChargingStationDataWithID(u"41523"_s));
        QCOMPARE(station.stationId, u"41523"_s);
        QCOMPARE(station.enbwStationId, u"160233"_s);
        QCOMPARE(station.availableChargePoints, 1);
        QCOMPARE(station.shortAddress, u"Königstraße 26, Stuttgart"_s);

        const auto goingElectric = m_fixture->goingElectricStandin.server().requestLog();
        QCOMPARE(goingElectric.size(), 1);
        // The whole query is compared, so the order of the parameters counts as well as their
        // values.
        QCOMPARE(goingElectric[0].query, "key=" + Test::ChargingFixture::kGoingElectricKey.toUtf8() + "&ge_id=41523");
        // EnBW is asked for 0.001° around the station, without a correction for the latitude.
        const auto enbw = m_fixture->enbwStandin.server().requestLog();
        QCOMPARE(enbw.size(), 1);
        // The four bounds lie around 48.778321, 9.179442: 48.778321 - 0.001 = 48.777321 and
        // 48.778321 + 0.001 = 48.779321. The small tolerance allows for rounding in floating-point
        // sums while still catching a wrong digit.
        QVERIFY(std::abs(queryNumber(enbw[0], "fromLat") - 48.777321) < 1e-12);
        QVERIFY(std::abs(queryNumber(enbw[0], "toLat") - 48.779321) < 1e-12);
        QVERIFY(std::abs(queryNumber(enbw[0], "fromLon") - 9.178442) < 1e-12);
        QVERIFY(std::abs(queryNumber(enbw[0], "toLon") - 9.180442) < 1e-12);
        QVERIFY(log.errors().isEmpty());
    }

    void loadsStationDespiteFailures_data()
    {
        QTest::addColumn<QString>("goingElectricFile");
        QTest::addColumn<bool>("enbwDropped");
        QTest::addColumn<QString>("stationId");
        // Two values stand for a missing figure: 0 belongs to the empty station returned when none
        // was found, -1 to a station that was found but got no figure from EnBW.
        QTest::addColumn<int>("available");
        // Start of the one error line expected; an empty text means that no error may be logged at
        // all.
        QTest::addColumn<QString>("logged");
        QTest::newRow("unknown-identifier") << u"goingelectric/unknown-station.in.json"_s << false << QString() << 0
                                            << QString();
        QTest::newRow("service-error") << u"goingelectric/error-invalid-key.json"_s << false << QString() << 0
                                       << QString();
        QTest::newRow("not-utf8") << u"goingelectric/broken-not-utf8.json"_s << false << QString() << 0
                                  << u"GoingElectric - getChargingStationDataWithID: "_s;
        // Losing EnBW must not lose the station: it still comes back with its own identifier, and
        // the failure is logged under a separate prefix for the enrichment step.
        QTest::newRow("enbw-unreachable") << u"goingelectric/station-41523.in.json"_s << true << u"41523"_s << -1
                                          << u"GoingElectric - getChargingStationDataWithID EnBW enrichment: "_s;
        // EnBW's station lies inside the box but 55.6 m away.
        QTest::newRow("enbw-too-far") << u"goingelectric/station-60001.in.json"_s << false << u"60001"_s << -1
                                      << QString();
    }
    void loadsStationDespiteFailures()
    {
        QFETCH(QString, goingElectricFile);
        QFETCH(bool, enbwDropped);
        QFETCH(QString, stationId);
        QFETCH(int, available);
        QFETCH(QString, logged);
        m_fixture->serveGoingElectric(goingElectricFile);
        if (enbwDropped)
            m_fixture->enbwStandin.server().addFault(Fault::dropped("GET", QString::fromLatin1(EnbwStandin::kStationsPath)));
        else
            m_fixture->serveEnbwList(u"enbw/list.in.json"_s);
        Test::LogCapture log;
        // The same identifier is asked for in each row; the file served decides which station
        // comes back, which is why one row expects 60001.
        const ChargingStation station = Test::await(m_fixture->client->getChargingStationDataWithID(u"41523"_s));
        QCOMPARE(station.stationId, stationId);
        QCOMPARE(station.enbwStationId, QString());
        QCOMPARE(station.availableChargePoints, available);
        // Compares the whole object, so a partly filled station would fail here even with an empty
        // identifier.
        if (stationId.isEmpty())
            QCOMPARE(station, ChargingStation::init());
        // A failed QCOMPARE returns from the test, so front() below is reached only when there is
        // exactly one line to read.
        QCOMPARE(log.errors().size(), logged.isEmpty() ? 0 : 1);
        if (!logged.isEmpty())
            QVERIFY2(log.errors().front().startsWith(logged), qPrintable(log.errors().front()));
    }

    void refusesAStationOffTheGlobe_data()
    {
        QTest::addColumn<QByteArray>("coordinates");
        // These are valid JSON numbers that fit a double, so parsing accepts them and only a check
        // of the range can refuse them. -91 lies just one degree past the pole.
        QTest::newRow("latitude-1e300") << QByteArray(R"({"lat":1e300,"lng":9.18})");
        QTest::newRow("longitude-1e17") << QByteArray(R"({"lat":48.78,"lng":1e17})");
        QTest::newRow("latitude-minus-91") << QByteArray(R"({"lat":-91,"lng":9.18})");
    }
    void refusesAStationOffTheGlobe()
    {
        QFETCH(QByteArray, coordinates);
        // The row's coordinates are spliced into the body; the closing text then ends the
        // location, the list and the outer object, in that order.
        m_fixture->goingElectricStandin.serve(
            recordedAnswer(QString::fromLatin1(GoingElectricStandin::kChargePointsPath),
                           R"({"status":"ok","chargelocations":[{"ge_id":41523,"coordinates":)" + coordinates + "}]}"));
        m_fixture->serveEnbwList(u"enbw/list.in.json"_s);
        Test::LogCapture log;

        const ChargingStation station = Test::await(m_fixture->client->getChargingStationDataWithID(u"41523"_s));

        QCOMPARE(station, ChargingStation::init());
        QVERIFY(m_fixture->enbwStandin.server().requestLog().isEmpty()); // no box around a position off the globe
        // The skipped entry is reported in the log but not as an error, so both checks are needed.
        QVERIFY(log.errors().isEmpty());
        QVERIFY2(log.contains(u"GoingElectric - skipped chargelocations[0]: chargelocation.coordinates."_s),
                 qPrintable(log.lines().join(u'\n')));
    }

    void encodesIdentifiersFromOutside()
    {
        // Identifiers come from places and routes other users made: they stay one value, one segment.
        (void)Test::await(m_fixture->client->getChargingStationDataWithID(u"1&networks=x&key=y"_s));
        (void)Test::await(m_fixture->client->getAvailabilityByEnbwId(u"../x?y=1#z"_s));
        // With & sent as %26 and = as %3D, the text stays the value of ge_id. Unescaped, it would
        // add a networks parameter and a second key.
        QCOMPARE(m_fixture->goingElectricStandin.server().requestLog().front().query,
                 "key=" + Test::ChargingFixture::kGoingElectricKey.toUtf8() + "&ge_id=1%26networks%3Dx%26key%3Dy");
        const LoggedRequest enbw = m_fixture->enbwStandin.server().requestLog().front();
        // The ? and # are found in the path and the query is empty, so neither one ended the path
        // early.
        QCOMPARE(enbw.path, QString::fromLatin1(EnbwStandin::kStationsPath) + u"/../x?y=1#z"_s);
        QCOMPARE(enbw.query, QByteArray());
    }

    // ---- availability -----------------------------------------------------------------------------

    void readsAvailability_data()
    {
        QTest::addColumn<QString>("enbwId");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); ///< "drop": no answer
        QTest::addColumn<int>("available");
        // Requests EnBW should see. Only the row without an identifier expects 0, as the client
        // must answer -1 without asking.
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("logged");
        const QByteArray detail = Test::readData(u"enbw/detail-160233.in.json"_s);
        QTest::newRow("station") << u"160233"_s << 200 << detail << 2 << 1 << false;
        QTest::newRow("no-identifier") << QString() << 200 << detail << -1 << 0 << false;
        // An answer that says nothing is "not known" (-1, shown as "?"), not "nothing free" (0).
        QTest::newRow("not-found") << u"160233"_s << 404 << Test::readData(u"enbw/error-not-found.json"_s) << -1 << 1
                                   << false;
        QTest::newRow("empty-object") << u"160233"_s << 200 << QByteArray("{}") << -1 << 1 << false;
        QTest::newRow("empty-body") << u"160233"_s << 200 << QByteArray() << -1 << 1 << false;
        // An object that names its station but gives no count reads as 0, unlike the bare {}
        // above, which gives -1.
        QTest::newRow("without-count") << u"160233"_s << 200 << QByteArray(R"({"stationId":160233})") << 0 << 1
                                       << false;
        // The status is not used in this row, because the test sets a fault instead of serving an
        // answer.
        QTest::newRow("dropped") << u"160233"_s << 0 << QByteArray("drop") << -1 << 1 << true;
        // A field of the wrong type fails the whole answer and is logged as an error, while a
        // number out of range in the next row is not.
        QTest::newRow("lat-as-text") << u"160233"_s << 200 << QByteArray(R"({"stationId":1,"lat":"48.7"})") << -1 << 1
                                     << true;
        // A station off the globe is skipped with a warning: its figures say nothing.
        QTest::newRow("latitude-off-the-globe")
            << u"160233"_s << 200
            << QByteArray(R"({"stationId":160233,"lat":1e300,"lon":9.1,"availableChargePoints":2})") << -1 << 1
            << false;
    }
    void readsAvailability()
    {
        QFETCH(QString, enbwId);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, available);
        QFETCH(int, requests);
        QFETCH(bool, logged);
        // The wildcard takes any identifier, so the exact path is checked afterwards from the
        // request log.
        const QString path = QString::fromLatin1(EnbwStandin::kStationsPath) + u"/*"_s;
        if (body == "drop") {
            m_fixture->enbwStandin.server().addFault(Fault::dropped("GET", path));
        } else {
            m_fixture->enbwStandin.serve(recordedAnswer(path, body, status));
        }
        Test::LogCapture log;
        QCOMPARE(Test::await(m_fixture->client->getAvailabilityByEnbwId(enbwId)), available);
        const auto log_ = m_fixture->enbwStandin.server().requestLog();
        if (body == "drop")
            QVERIFY(!log_.isEmpty()); // Qt's network access sends a dropped request once more
        else
            QCOMPARE(int(log_.size()), requests);
        // The row without a request leaves the log empty, so front() may only be read when a
        // request was expected.
        if (requests > 0)
            QCOMPARE(log_.front().path, QString::fromLatin1(EnbwStandin::kStationsPath) + u'/' + enbwId);
        // A dropped request may be sent twice, yet the caller's failure is logged once.
        QCOMPARE(log.errors().size(), logged ? 1 : 0);
        if (logged)
            QVERIFY(log.errors().front().startsWith(u"GoingElectric - getAvailabilityByEnbwId: "_s));
    }

    // ---- network list -----------------------------------------------------------------------------

    void cachesNetworkList()
    {
        const char *path = GoingElectricStandin::kNetworkListPath;
        // An empty list is not kept: the next call asks again.
        RecordedAnswer empty = Test::ChargingFixture::answer(path, u"goingelectric/networklist.in.json"_s);
        empty.body = R"({"status":"ok","result":[]})";
        // Used up after one request, so that the next call gets the answer served after it. The
        // three stages of this test depend on this.
        empty.times = 1;
        m_fixture->goingElectricStandin.serve(empty);
        QCOMPARE(Test::await(m_fixture->client->getNetworkList()), QStringList());

        // A list with a name that is no text is refused and logged; nothing is kept.
        RecordedAnswer broken = Test::ChargingFixture::answer(path, u"goingelectric/broken-networklist-number.json"_s);
        broken.times = 1;
        m_fixture->goingElectricStandin.serve(broken);
        {
            // Captures only this stage, so the count of one belongs to the refused list alone.
            Test::LogCapture log;
            QCOMPARE(Test::await(m_fixture->client->getNetworkList()), QStringList());
            QCOMPARE(log.errors().size(), 1);
            QVERIFY(log.errors().front().startsWith(u"GoingElectric - getNetworkList: "_s));
        }

        m_fixture->goingElectricStandin.serve(Test::ChargingFixture::answer(path, u"goingelectric/networklist.in.json"_s));
        const QStringList networks = Test::await(m_fixture->client->getNetworkList());
        QCOMPARE(networks.size(), 12);
        QCOMPARE(networks[10], u"Stadtwerke München"_s);
        QCOMPARE(Test::await(m_fixture->client->getNetworkList()), networks);

        // Four calls, three requests: the empty list, the refused list and the good one each cost
        // a request, and the fourth call cost none.
        const auto requests = m_fixture->goingElectricStandin.server().requestLog();
        QCOMPARE(requests.size(), 3); // the kept list is given without a request
        QCOMPARE(requests.back().path, QString::fromLatin1(path));
        QCOMPARE(requests.back().query, "key=" + Test::ChargingFixture::kGoingElectricKey.toUtf8());
    }

    // ---- the charging stops of a route ------------------------------------------------------------

    void loadsChargingStopsInRouteOrder()
    {
        // A stale entry of an earlier run must go.
        globalLists().routeChargingStationDetails = {ChargingStation::init()};
        // Answers are tied to the ge_id in the query, so a station can't receive another one's
        // data, whatever order the requests come in.
        m_fixture->serveGoingElectric(u"goingelectric/station-41523.in.json"_s, "ge_id=41523");
        m_fixture->serveGoingElectric(u"goingelectric/station-60001.in.json"_s, "ge_id=60001");
        m_fixture->serveGoingElectric(u"goingelectric/unknown-station.in.json"_s, "ge_id=99999");
        m_fixture->serveEnbwList(u"enbw/list.in.json"_s);
        RecordedAnswer detail = Test::ChargingFixture::answer(EnbwStandin::kStationsPath, u"enbw/detail-160233.in.json"_s);
        // Narrows the recorded answer from the list path to this one station, so it does not stand
        // in for the list served above.
        detail.path = QString::fromLatin1(EnbwStandin::kStationsPath) + u"/160233"_s;
        m_fixture->enbwStandin.serve(detail);
        m_fixture->enbwStandin.server().addFault(
            Fault::dropped("GET", QString::fromLatin1(EnbwStandin::kStationsPath) + u"/GONE"_s));

        RouteData route;
        // The keys 1 to 4 give the order of the route, and the results and requests are checked
        // against that order.
        route.routePoints.insert(1, stop("41523", "160233"));
        route.routePoints.insert(2, stop("60001", ""));
        route.routePoints.insert(3, stop("99999", "GONE"));
        route.routePoints.insert(4, stop("", "160233")); // no GoingElectric id: not a charging stop here
        Test::LogCapture log;
        const auto stations =
            Test::await(loadRouteChargingStationDetails(route.routePoints, m_fixture->client.get()));
        // The loader both returns the stations and stores them globally; the two must agree.
        QCOMPARE(stations, globalLists().routeChargingStationDetails);
        // Four stops less the one without a GoingElectric identifier gives three; the stale entry
        // would have made it four.
        QCOMPARE(stations.size(), 3);
        QCOMPARE(stations[0].stationId, u"41523"_s);
        QCOMPARE(stations[0].enbwStationId, u"160233"_s);
        // The list alone gives 1 for this station, as loadsStationWithEnbwData shows, so 2 proves
        // that the detail request was made and won.
        QCOMPARE(stations[0].availableChargePoints, 2); // the detail answer's figure, not the list's
        QCOMPARE(stations[1].stationId, u"60001"_s);
        QCOMPARE(stations[1].availableChargePoints, -1);
        // An unknown station stays in its place; the stop's EnBW id is kept, its availability unknown.
        QCOMPARE(stations[2].stationId, QString());
        QCOMPARE(stations[2].enbwStationId, u"GONE"_s);
        QCOMPARE(stations[2].availableChargePoints, -1);
        QCOMPARE(log.errors().size(), 1); // the failed availability

        QStringList order;
        for (const LoggedRequest &request : m_fixture->goingElectricStandin.server().requestLog())
            order.append(request.queryItem(u"ge_id"_s));
        // Each charging stop is asked for once, in route order; the fourth stop causes no request.
        QCOMPARE(order, (QStringList{u"41523"_s, u"60001"_s, u"99999"_s}));
        QCOMPARE(routeChargingStationDetail(u"60001"_s).stationId, u"60001"_s);
        // The lookup reads the list just stored; an identifier that is not in it gives the empty
        // station.
        QCOMPARE(routeChargingStationDetail(u"12345"_s), ChargingStation::init());

        (void)Test::await(loadRouteChargingStationDetails(RouteData().routePoints, m_fixture->client.get()));
        // A route without stops must clear the list, or stations of the previous route would still
        // be found.
        QVERIFY(globalLists().routeChargingStationDetails.isEmpty());
    }

private:
    std::unique_ptr<Test::ChargingFixture> m_fixture;
};

// Provides an application object without a GUI, which is enough for the event loop that network
// calls need. The .moc include below is required because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(ChargingStationDetailsTest)
#include "charging_station_details_test.moc"
