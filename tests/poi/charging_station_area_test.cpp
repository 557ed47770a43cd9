#include "charging_fixture.h"

#include "poi/charging_stations.h"
#include "poi/poi_geometry.h"

#include "support/await.h"
#include "support/log_capture.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>

using namespace velumo;
using namespace velumo::standin;
using namespace Qt::StringLiterals;

namespace {

// Shows all three power classes unless told otherwise, so a row names only what it narrows.
RouteConfiguration configuration(QStringList providers, bool ac = true, bool dc = true, bool hpc = true)
{
    RouteConfiguration result;
    result.chargingProvider = std::move(providers);
    result.showChargingAC = ac;
    result.showChargingDC = dc;
    result.showChargingHPC = hpc;
    return result;
}

/** The box of the recorded answers (central Stuttgart). */
const LatLngBounds kStuttgart{48.76, 9.16, 48.80, 9.21};

// Keeps the order of the list, so comparing ids also checks the order of the stations.
QStringList idsOf(const QList<ChargingStation> &stations)
{
    QStringList ids;
    for (const ChargingStation &station : stations)
        ids.append(station.stationId);
    return ids;
}

// Builds a station with only the fields the merge looks at. Zero available points is a real count
// here; tests that need "unknown" pass -1.
ChargingStation at(const char *id, double latitude, double longitude, int available = 0, bool grouped = false)
{
    ChargingStation station;
    station.stationId = QString::fromLatin1(id);
    station.position = {latitude, longitude};
    station.availableChargePoints = available;
    station.grouped = grouped;
    return station;
}

/** The merge as its rule reads, station by station over every EnBW station: the reference for the
 *  indexed one. */
void mergeByScanning(QList<ChargingStation> &stations, const QList<ChargingStation> &enbw)
{
    // Stations without a partner are left untouched; their id and count are not reset.
    for (ChargingStation &station : stations) {
        int best = -1;
        double bestDistance = 0.0;
        for (qsizetype i = 0; i < enbw.size(); ++i) {
            // Groups are passed over before any distance is measured, so a near group cannot hide
            // a single station behind it.
            if (enbw[i].grouped)
                continue;
            const double d = haversineDistanceMeters(station.position, enbw[i].position);
            // The strict comparison keeps the earlier entry when two are equally far away; the
            // indexed merge has to settle ties the same way.
            if (best < 0 || d < bestDistance) {
                best = int(i);
                bestDistance = d;
            }
        }
        // The limit is applied to the nearest station only, after the search, and exactly 50 m
        // still counts.
        if (best >= 0 && bestDistance <= 50.0) {
            station.enbwStationId = enbw[best].stationId;
            station.availableChargePoints = enbw[best].availableChargePoints;
        }
    }
}

} // namespace

// Lets QtTest carry a list of stations as a data column; it has to stand at global scope, before
// the first test that uses such a column.
Q_DECLARE_METATYPE(QList<ChargingStation>)

class ChargingStationAreaTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    // QtTest runs this before each test function and each data row, so every row starts with empty
    // request logs and no served answers.
    void init()
    {
        m_fixture = std::make_unique<Test::ChargingFixture>();
    }
    void cleanup() { m_fixture.reset(); }

    // ---- requests ---------------------------------------------------------------------------------

    void sendsAreaRequests_data()
    {
        QTest::addColumn<LatLngBounds>("bounds");
        QTest::addColumn<RouteConfiguration>("config");
        QTest::addColumn<QByteArray>("goingElectricQuery");
        QTest::addColumn<QByteArray>("enbwQuery");
        const QByteArray key = "key=" + Test::ChargingFixture::kGoingElectricKey.toUtf8();
        // The box around (48, 9) reaching 500 m each way. 500 m is about 0.0044916 degrees of
        // latitude, giving 47.9955084 to 48.0044916. At 48° north the same length spans 0.0044916
        // / cos 48° = 0.0067126 degrees of longitude, giving 8.9932874 to 9.0067126.
        const QByteArray example = "&sw_lat=47.9955084235794&sw_lng=8.993287444367493&ne_lat=48.0044915764206"
                                   "&ne_lng=9.006712555632507&clustering=0";
        // EnBW gets the same box, but as a latitude pair followed by a longitude pair, where
        // GoingElectric gets two corners.
        const QByteArray exampleEnbw = "grouping=true&groupingDivisor=15&fromLat=47.9955084235794"
                                       "&toLat=48.0044915764206&fromLon=8.993287444367493&toLon=9.006712555632507";
        const LatLngBounds around = boundsAroundPoint({48.0, 9.0}, 500.0);
        // With AC hidden, the lowest class still shown is DC, so the query asks for at least 50
        // kW. Provider keys become network names, joined by an encoded comma, and ü is sent as its
        // UTF-8 bytes C3 BC.
        QTest::newRow("networks-and-dc") << around << configuration({u"enbw"_s, u"aldi"_s}, false, true, true)
                                         << key + example + "&networks=EnBW%2CALDI%20S%C3%BCd&min_power=50"
                                         << exampleEnbw;
        // A provider that is no known key is sent as it was written, only encoded.
        QTest::newRow("free-network-name")
            << around << configuration({u"enbw"_s, u"aldi"_s, u"Stadtwerke München"_s})
            << key + example + "&networks=EnBW%2CALDI%20S%C3%BCd%2CStadtwerke%20M%C3%BCnchen" << exampleEnbw;
        // "all" overrides the names next to it: the networks parameter is left out, just as for an
        // empty list.
        QTest::newRow("all-sends-no-networks") << around << configuration({u"all"_s, u"enbw"_s}) << key + example
                                               << exampleEnbw;
        QTest::newRow("empty-sends-no-networks") << around << configuration({}) << key + example << exampleEnbw;
        QTest::newRow("hpc-only") << around << configuration({u"all"_s}, false, false, true)
                                  << key + example + "&min_power=100" << exampleEnbw;
        // The query can only set a lower limit, and AC alone would need an upper one. It is
        // therefore sent without a limit, and stronger stations are dropped after the answer
        // arrives, as keepsShownPowerClasses checks.
        QTest::newRow("ac-only") << around << configuration({u"all"_s}, true, false, false) << key + example
                                 << exampleEnbw;
        // Whole numbers keep a ".0", and fractions are written with the digits needed to read the
        // same double back; 0.0001 is still written without an exponent.
        QTest::newRow("whole-and-small-numbers")
            << LatLngBounds{48.0, -0.004491576420597608, 49.0, 0.0001} << configuration({u"all"_s})
            << key + "&sw_lat=48.0&sw_lng=-0.004491576420597608&ne_lat=49.0&ne_lng=0.0001&clustering=0"
            << QByteArray("grouping=true&groupingDivisor=15&fromLat=48.0&toLat=49.0&fromLon=-0.004491576420597608"
                          "&toLon=0.0001");
        // Very small and very large values switch to an exponent without padding zeros: 1.5e-7
        // rather than 1.5e-07, and 1e+21 with its plus sign left as it is.
        QTest::newRow("exponent-numbers") << LatLngBounds{1.5e-7, 0.0, 1e21, 1.0} << configuration({u"all"_s})
                                          << key + "&sw_lat=1.5e-7&sw_lng=0.0&ne_lat=1e+21&ne_lng=1.0&clustering=0"
                                          << QByteArray("grouping=true&groupingDivisor=15&fromLat=1.5e-7"
                                                        "&toLat=1e+21&fromLon=0.0&toLon=1.0");
    }
    void sendsAreaRequests()
    {
        QFETCH(LatLngBounds, bounds);
        QFETCH(RouteConfiguration, config);
        QFETCH(QByteArray, goingElectricQuery);
        QFETCH(QByteArray, enbwQuery);
        Test::LogCapture log;
        (void)Test::await(m_fixture->client->getChargingStationsWithLatLngBounds(bounds, config));

        const auto goingElectric = m_fixture->goingElectricStandin.server().requestLog();
        // One call makes exactly one request to each service.
        QCOMPARE(goingElectric.size(), 1);
        QCOMPARE(goingElectric[0].method, QByteArray("GET"));
        QCOMPARE(goingElectric[0].path, QString::fromLatin1(GoingElectricStandin::kChargePointsPath));
        // The raw query is compared, so the order of the parameters and their encoding count as
        // well as their values.
        QCOMPARE(goingElectric[0].query, goingElectricQuery);

        const auto enbw = m_fixture->enbwStandin.server().requestLog();
        QCOMPARE(enbw.size(), 1);
        QCOMPARE(enbw[0].path, QString::fromLatin1(EnbwStandin::kStationsPath));
        QCOMPARE(enbw[0].query, enbwQuery);
        // Both headers come from the fixture's enbwWebUrl: Origin has no trailing slash, Referer
        // has one.
        QCOMPARE(enbw[0].header("Origin"), QByteArray("https://www.enbw.example"));
        QCOMPARE(enbw[0].header("Referer"), QByteArray("https://www.enbw.example/"));
        QVERIFY(log.errors().isEmpty());
    }

    // The clients get functions that return the fixture's key fields, so changing a field between
    // two calls shows whether the key is fetched anew or kept from construction.
    void readsKeysAtEveryRequest()
    {
        Test::LogCapture log;
        m_fixture->goingElectricKey = u"a&b=c"_s; // encoded, so it cannot add parameters
        m_fixture->enbwKey = QString();
        (void)Test::await(m_fixture->client->getChargingStationsWithLatLngBounds(kStuttgart, RouteConfiguration{}));
        m_fixture->goingElectricKey = Test::ChargingFixture::kGoingElectricKey;
        m_fixture->enbwKey = Test::ChargingFixture::kEnbwKey;
        (void)Test::await(m_fixture->client->getChargingStationsWithLatLngBounds(kStuttgart, RouteConfiguration{}));

        const auto goingElectric = m_fixture->goingElectricStandin.server().requestLog();
        QCOMPARE(goingElectric.size(), 2);
        // The key a&b=c arrives as a%26b%3Dc, still one value, and the box parameters follow it
        // intact.
        QVERIFY(goingElectric[0].query.startsWith("key=a%26b%3Dc&sw_lat="));
        QVERIFY(goingElectric[1].query.startsWith("key=" + Test::ChargingFixture::kGoingElectricKey.toUtf8() + "&"));
        const auto enbw = m_fixture->enbwStandin.server().requestLog();
        QCOMPARE(enbw.size(), 2);
        // An empty key is sent as an empty header, never left out (the log masks every key value).
        QVERIFY(enbw[0].headers.contains(std::pair<QByteArray, QByteArray>("ocp-apim-subscription-key", "***")));
        QCOMPARE(enbw[0].status, 401);
        // The key loaded later is the one sent next.
        QCOMPARE(enbw[1].status, 200);
        // Keys the services turn down are not logged as errors.
        QVERIFY(log.errors().isEmpty());
        // Neither key may appear in any captured line, whatever its level.
        QVERIFY(!log.contains(Test::ChargingFixture::kGoingElectricKey));
        QVERIFY(!log.contains(Test::ChargingFixture::kEnbwKey));
    }

    void asksBothServicesAtOnce()
    {
        // GoingElectric answers only after a while; EnBW must be asked before that answer comes.
        m_fixture->goingElectricStandin.server().addFault(
            Fault::delayed("GET", QString::fromLatin1(GoingElectricStandin::kChargePointsPath), std::chrono::milliseconds(300)));
        // Stays at -1 if EnBW is never asked, which fails the check at the end.
        int goingElectricStatusWhenEnbwAsked = -1;
        // The direct connection runs the lambda while the signal is being emitted, so it sees
        // GoingElectric's log as it stands when EnBW's request comes in, not after the 300 ms have
        // passed.
        QObject::connect(&m_fixture->enbwStandin.server(), &HttpServer::requestReceived, &m_fixture->enbwStandin.server(),
                         [&](qint64, QByteArray, QString) {
                             const auto log = m_fixture->goingElectricStandin.server().requestLog();
                             // Had the client waited for GoingElectric first, this entry would
                             // already carry the status of an answered request.
                             goingElectricStatusWhenEnbwAsked = log.isEmpty() ? -2 : log.front().status;
                         }, Qt::DirectConnection);
        (void)Test::await(m_fixture->client->getChargingStationsWithLatLngBounds(kStuttgart, RouteConfiguration{}));
        // GoingElectric's request was not answered yet (0), or had not even arrived (-2).
        QVERIFY2(goingElectricStatusWhenEnbwAsked == 0 || goingElectricStatusWhenEnbwAsked == -2,
                 qPrintable(QString::number(goingElectricStatusWhenEnbwAsked)));
    }

    // ---- answers ----------------------------------------------------------------------------------

    void readsAndMergesStations()
    {
        m_fixture->serveGoingElectric(u"goingelectric/area.in.json"_s);
        m_fixture->serveEnbwList(u"enbw/list.in.json"_s);
        Test::LogCapture log;
        const auto stations =
            Test::await(m_fixture->client->getChargingStationsWithLatLngBounds(kStuttgart, RouteConfiguration{}));
        QCOMPARE(idsOf(stations), (QStringList{u"41523"_s, u"58810"_s, u"60001"_s, u"70001"_s}));

        ChargingStation first;
        first.stationId = u"41523"_s;
        first.enbwStationId = u"160233"_s; // 20.35 m away
        first.position = {48.778321, 9.179442};
        first.shortAddress = u"Königstraße 26, Stuttgart"_s;
        first.operatorName = u"EnBW"_s;
        first.numberOfChargePoints = 3;
        first.availableChargePoints = 1;
        first.maxPowerInKw = 50.0;
        QCOMPARE(stations[0], first);

        // The nearest EnBW entry of 58810 is grouped: skipped. 60001's EnBW station is 55.6 m away.
        QCOMPARE(stations[1].enbwStationId, QString());
        // -1 marks a station without EnBW figures, as opposed to 0, which would mean that no point
        // is free.
        QCOMPARE(stations[1].availableChargePoints, -1);
        QCOMPARE(stations[1].shortAddress, u"Stuttgart"_s);
        QCOMPARE(stations[1].operatorName, u"IONITY GmbH"_s);
        QCOMPARE(stations[1].numberOfChargePoints, 4);
        QCOMPARE(stations[1].maxPowerInKw, 300.0);
        QCOMPARE(stations[2].enbwStationId, QString());
        QCOMPARE(stations[2].availableChargePoints, -1);
        QCOMPARE(stations[2].shortAddress, u"Neckarstraße 5"_s);
        QCOMPARE(stations[2].operatorName, QString());
        QCOMPARE(stations[3].shortAddress, QString());
        QVERIFY(log.errors().isEmpty());
    }

    // Every row is served the same sample, so the differences come from the client's own filter.
    // The 50 kW station 41523 appears only in the DC row and the 300 kW station 58810 only in the
    // HPC row, so each class has an upper bound as well as a lower one.
    void keepsShownPowerClasses_data()
    {
        QTest::addColumn<RouteConfiguration>("config");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("all") << configuration({u"all"_s}) << QStringList{u"41523"_s, u"58810"_s, u"60001"_s, u"70001"_s};
        QTest::newRow("ac") << configuration({u"all"_s}, true, false, false) << QStringList{u"70001"_s};
        QTest::newRow("dc-50-kw") << configuration({u"all"_s}, false, true, false) << QStringList{u"41523"_s};
        QTest::newRow("hpc-100-kw") << configuration({u"all"_s}, false, false, true)
                                    << QStringList{u"58810"_s, u"60001"_s};
        // With every class hidden nothing is left, although the services answered normally.
        QTest::newRow("none") << configuration({u"all"_s}, false, false, false) << QStringList{};
    }
    void keepsShownPowerClasses()
    {
        QFETCH(RouteConfiguration, config);
        QFETCH(QStringList, ids);
        m_fixture->serveGoingElectric(u"goingelectric/area.in.json"_s);
        m_fixture->serveEnbwList(u"enbw/list.in.json"_s);
        QCOMPARE(idsOf(Test::await(m_fixture->client->getChargingStationsWithLatLngBounds(kStuttgart, config))), ids);
    }

    // The two services fail differently: without EnBW the GoingElectric stations are still
    // returned, only without live figures, while a failure of GoingElectric leaves no stations at
    // all. A plain error status is not logged; a dropped connection or an unreadable body is.
    void handlesFailures_data()
    {
        QTest::addColumn<int>("goingElectricStatus");
        QTest::addColumn<QByteArray>("goingElectricBody"); ///< empty: the sample; "drop": no answer
        QTest::addColumn<int>("enbwStatus");
        QTest::addColumn<QByteArray>("enbwBody"); ///< empty: the sample; "drop": no answer
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("enbwIdOfFirst");
        QTest::addColumn<QString>("logged"); ///< the start of the one error line; empty: none
        const QStringList all{u"41523"_s, u"58810"_s, u"60001"_s, u"70001"_s};
        const QString area = u"GoingElectric - getChargingStationsWithLatLngBounds: "_s;
        const QString enrichment = u"GoingElectric - getChargingStationsWithLatLngBounds EnBW enrichment: "_s;
        QTest::newRow("enbw-500") << 200 << QByteArray() << 500 << QByteArray("{}") << all << QString() << QString();
        // The body is one space because an empty column stands for the sample answer.
        QTest::newRow("enbw-blank-body") << 200 << QByteArray() << 200 << QByteArray(" ") << all << QString()
                                         << enrichment;
        QTest::newRow("enbw-dropped") << 200 << QByteArray() << 0 << QByteArray("drop") << all << QString()
                                      << enrichment;
        // This EnBW station lies about 20 m from 41523 and would be merged if it were read. The
        // empty id shows that a missing "grouped" field discards the answer.
        QTest::newRow("enbw-without-grouped")
            << 200 << QByteArray() << 200 << QByteArray(R"([{"stationId":1,"lat":48.7785,"lon":9.1795}])") << all
            << QString() << enrichment;
        // supportInfo may be absent, as in the next row, but when present it needs its hotline.
        QTest::newRow("enbw-support-info-without-hotline")
            << 200 << QByteArray() << 200
            << QByteArray(R"([{"stationId":1,"lat":48.7785,"lon":9.1795,"grouped":false,"supportInfo":{}}])") << all
            << QString() << enrichment;
        // A whole number is accepted where a real one is expected, so the 50 here does not spoil
        // the answer. W1 lies about 10 m from 41523 and is merged.
        QTest::newRow("enbw-whole-number-reals")
            << 200 << QByteArray() << 200
            << QByteArray(R"([{"stationId":"W1","lat":48.7784,"lon":9.1795,"grouped":false,"maxPowerInKw":50}])")
            << all << u"W1"_s << QString();
        // The service reports its error inside an answer with status 200; the result is an empty
        // list and no log line.
        QTest::newRow("ge-service-error") << 200 << Test::readData(u"goingelectric/error-invalid-key.json"_s) << 200
                                          << QByteArray() << QStringList() << QString() << QString();
        QTest::newRow("ge-404") << 404 << QByteArray("{}") << 200 << QByteArray() << QStringList() << QString()
                                << QString();
        QTest::newRow("ge-no-locations") << 200 << QByteArray(R"({"status":"ok","chargelocations":null})") << 200
                                         << QByteArray() << QStringList() << QString() << QString();
        QTest::newRow("ge-not-utf8") << 200 << Test::readData(u"goingelectric/broken-not-utf8.json"_s) << 200
                                     << QByteArray() << QStringList() << QString() << area;
        // Unlike the readable 404 above, this one is logged: a body that is not valid text counts
        // as an error even when the status already says failure.
        QTest::newRow("ge-404-not-utf8") << 404 << Test::readData(u"goingelectric/broken-not-utf8.json"_s) << 200
                                         << QByteArray() << QStringList() << QString() << area;
        QTest::newRow("ge-not-json") << 200 << QByteArray("<html>busy</html>") << 200 << QByteArray()
                                     << QStringList() << QString() << area;
        // A coordinate of the wrong type fails the whole answer, and the log line names the entry.
        // A number outside the globe skips only its own station, as skipsStationsOffTheGlobe
        // checks.
        QTest::newRow("ge-lat-as-text")
            << 200 << QByteArray(R"({"status":"ok","chargelocations":[{"ge_id":1,"coordinates":{"lat":"48.7"}}]})")
            << 200 << QByteArray() << QStringList() << QString() << area + u"GoingElectric.chargelocations[0]"_s;
        QTest::newRow("ge-type-not-text")
            << 200 << QByteArray(R"({"status":"ok","chargelocations":[{"ge_id":1,"chargepoints":[{"type":2}]}]})")
            << 200 << QByteArray() << QStringList() << QString() << area;
        QTest::newRow("ge-entry-not-object") << 200 << QByteArray(R"({"status":"ok","chargelocations":[7]})") << 200
                                             << QByteArray() << QStringList() << QString() << area;
        QTest::newRow("ge-dropped") << 0 << QByteArray("drop") << 200 << QByteArray() << QStringList() << QString()
                                    << area;
        // Values the rules ignore when they have another type: a "network" of false, a street that is
        // no text, a fault report that is no object, whole-number coordinates.
        QTest::newRow("ge-tolerated-types")
            << 200
            << QByteArray(R"({"status":"ok","chargelocations":[{"ge_id":5,"coordinates":{"lat":48,"lng":9},)"
                          R"("address":{"street":7,"city":"Ulm"},"network":false,"operator":null,"fault_report":false,)"
                          R"("chargepoints":[{"count":2.9,"power":22.5},{"power":11}]}]})")
            << 200 << QByteArray() << QStringList{u"5"_s} << QString() << QString();
    }
    void handlesFailures()
    {
        QFETCH(int, goingElectricStatus);
        QFETCH(QByteArray, goingElectricBody);
        QFETCH(int, enbwStatus);
        QFETCH(QByteArray, enbwBody);
        QFETCH(QStringList, ids);
        QFETCH(QString, enbwIdOfFirst);
        QFETCH(QString, logged);
        const auto prepare = [](PoiStandin &standin, const char *path, int status, const QByteArray &body,
                                const QString &sample) {
            if (body == "drop") {
                standin.server().addFault(Fault::dropped("GET", QString::fromLatin1(path)));
                return;
            }
            RecordedAnswer answer = Test::ChargingFixture::answer(path, sample, {}, status);
            // A given body replaces the sample's; path and status stay as they were built.
            if (!body.isEmpty())
                answer.body = body;
            standin.serve(answer);
        };
        prepare(m_fixture->goingElectricStandin, GoingElectricStandin::kChargePointsPath, goingElectricStatus,
                goingElectricBody, u"goingelectric/area.in.json"_s);
        prepare(m_fixture->enbwStandin, EnbwStandin::kStationsPath, enbwStatus, enbwBody, u"enbw/list.in.json"_s);
        Test::LogCapture log;
        const auto stations =
            Test::await(m_fixture->client->getChargingStationsWithLatLngBounds(kStuttgart, RouteConfiguration{}));
        QCOMPARE(idsOf(stations), ids);
        // Rows in which GoingElectric fails expect an empty list, where front() must not be
        // called.
        if (!stations.isEmpty()) {
            QCOMPARE(stations.front().enbwStationId, enbwIdOfFirst);
            if (enbwIdOfFirst.isEmpty())
                QCOMPARE(stations.front().availableChargePoints, -1);
        }
        if (logged.isEmpty()) {
            QCOMPARE(log.errors(), QStringList());
        } else {
            // One failed request gives one line, not one for every layer it passes through.
            QCOMPARE(log.errors().size(), 1);
            QVERIFY2(log.errors().front().startsWith(logged), qPrintable(log.errors().front()));
        }
        // Only this row carries values worth checking field by field. The comparison of ids above
        // ends the test on a mismatch, so the list is known to hold station 5 here.
        if (qstrcmp(QTest::currentDataTag(), "ge-tolerated-types") == 0) {
            QCOMPARE(stations.front().position, (LatLng{48.0, 9.0}));
            // The street is a number and is ignored, so the city stands alone, without a
            // separator.
            QCOMPARE(stations.front().shortAddress, u"Ulm"_s);
            QCOMPARE(stations.front().operatorName, QString());
            QCOMPARE(stations.front().numberOfChargePoints, 2); // 2.9 cut to 2, a missing count adds nothing
            // The larger of the two powers, 22.5 and 11.
            QCOMPARE(stations.front().maxPowerInKw, 22.5);
        }
    }

    // ---- positions off the globe --------------------------------------------------------------------

    void skipsStationsOffTheGlobe_data()
    {
        QTest::addColumn<QByteArray>("goingElectricBody");
        QTest::addColumn<QByteArray>("enbwBody");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("enbwIdOfFirst");
        QTest::addColumn<QStringList>("warnings"); ///< the start of each warning
        // The first station gets the coordinates under test; the second is always valid and shows
        // that reading goes on after a skipped entry.
        const auto ge = [](const char *firstCoordinates) {
            return QByteArray(R"({"status":"ok","chargelocations":[{"ge_id":1,"coordinates":)") + firstCoordinates +
                   R"(},{"ge_id":2,"coordinates":{"lat":48.7784,"lng":9.1795}}]})";
        };
        // E1 takes the position under test. E2 is fixed about 7 m east of the second GoingElectric
        // station, so that pair merges in every row.
        const auto enbw = [](const char *firstPosition) {
            return QByteArray(R"([{"stationId":"E1",)") + firstPosition +
                   R"(,"grouped":false,"availableChargePoints":3},)"
                   R"({"stationId":"E2","lat":48.7784,"lon":9.1796,"grouped":false,"availableChargePoints":5}])";
        };
        // E1 is valid here but many kilometres away, so it is never a partner.
        const QByteArray goodEnbw = enbw(R"("lat":48.0,"lon":9.0)");
        const QString geSkipped = u"GoingElectric - skipped chargelocations[0]: chargelocation.coordinates.lat"_s;
        const QString geSkippedLongitude =
            u"GoingElectric - skipped chargelocations[0]: chargelocation.coordinates.lng"_s;
        // 1e300 is a valid JSON number and a finite double, so only a range check can catch it.
        // The warning names the field and the value.
        QTest::newRow("ge-latitude-1e300") << ge(R"({"lat":1e300,"lng":9.18})") << goodEnbw << QStringList{u"2"_s}
                                           << u"E2"_s << QStringList{geSkipped + u": latitude 1e+300"_s};
        QTest::newRow("ge-longitude-1e17") << ge(R"({"lat":48.77,"lng":1e17})") << goodEnbw << QStringList{u"2"_s}
                                           << u"E2"_s << QStringList{geSkippedLongitude};
        // The limit is sharp: a millionth of a degree past the pole is already refused.
        QTest::newRow("ge-latitude-just-past-90") << ge(R"({"lat":90.000001,"lng":9.18})") << goodEnbw
                                                  << QStringList{u"2"_s} << u"E2"_s << QStringList{geSkipped};
        QTest::newRow("ge-longitude-below-minus-180")
            << ge(R"({"lat":48.77,"lng":-180.5})") << goodEnbw << QStringList{u"2"_s} << u"E2"_s
            << QStringList{geSkippedLongitude};
        // -90 and 180 themselves belong to the globe, so the station is kept and nothing is
        // logged. It has no EnBW station near it.
        QTest::newRow("ge-on-the-edges") << ge(R"({"lat":-90,"lng":180})") << goodEnbw << QStringList{u"1"_s, u"2"_s}
                                         << QString() << QStringList{};
        // The EnBW station that would be nearest lies off the globe: the next one lends its figures.
        QTest::newRow("enbw-latitude-1e300")
            << ge(R"({"lat":48.77,"lng":9.18})") << enbw(R"("lat":1e300,"lon":9.1795)") << QStringList{u"1"_s, u"2"_s}
            << QString() << QStringList{u"EnBW - skipped [0]: station.lat: latitude 1e+300"_s};
        QTest::newRow("enbw-longitude-minus-1e300")
            << ge(R"({"lat":48.77,"lng":9.18})") << enbw(R"("lat":48.7784,"lon":-1e300)") << QStringList{u"1"_s, u"2"_s}
            << QString() << QStringList{u"EnBW - skipped [0]: station.lon: longitude -1e+300"_s};
    }
    void skipsStationsOffTheGlobe()
    {
        QFETCH(QByteArray, goingElectricBody);
        QFETCH(QByteArray, enbwBody);
        QFETCH(QStringList, ids);
        QFETCH(QString, enbwIdOfFirst);
        QFETCH(QStringList, warnings);
        m_fixture->goingElectricStandin.serve(
            recordedAnswer(QString::fromLatin1(GoingElectricStandin::kChargePointsPath), goingElectricBody));
        m_fixture->enbwStandin.serve(recordedAnswer(QString::fromLatin1(EnbwStandin::kStationsPath), enbwBody));
        Test::LogCapture log;

        const auto stations =
            Test::await(m_fixture->client->getChargingStationsWithLatLngBounds(kStuttgart, RouteConfiguration{}));

        QCOMPARE(idsOf(stations), ids);
        QCOMPARE(stations.front().enbwStationId, enbwIdOfFirst);
        // The last station is the valid one in every row, whether or not the first was skipped.
        QCOMPARE(stations.back().enbwStationId, u"E2"_s); // the rest of each answer is read and merged
        QCOMPARE(stations.back().availableChargePoints, 5);
        // Skipping a station is a warning, not an error.
        QCOMPARE(log.errors(), QStringList());
        QStringList logged;
        for (const QString &line : log.lines())
            if (line.startsWith(u"warning: "_s))
                logged.append(line.mid(9));
        // Comparing the sizes first keeps the loop below within both lists and catches extra
        // warnings.
        QCOMPARE(logged.size(), warnings.size());
        for (qsizetype i = 0; i < warnings.size(); ++i)
            QVERIFY2(logged[i].startsWith(warnings[i]), qPrintable(logged[i]));
    }

    /** Stations off the globe on either side are never merged, and the grid arithmetic never meets them
     *  (the sanitizer build shows an overflow of the cell numbers). */
    void mergesNothingOffTheGlobe_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::newRow("latitude-1e300") << 1e300 << 9.1888;
        QTest::newRow("latitude-minus-1e300") << -1e300 << 9.1888;
        QTest::newRow("longitude-1e17") << 48.7801 << 1e17;
        QTest::newRow("latitude-90.5") << 90.5 << 9.1888;
        QTest::newRow("longitude-181") << 48.7801 << 181.0;
        // Comparisons with NaN are false, so a test for "outside the range" would let it pass,
        // while a test for "inside the range" refuses it.
        QTest::newRow("nan") << std::nan("") << 9.1888;
    }
    void mergesNothingOffTheGlobe()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        const ChargingStation off = at("off", latitude, longitude, 7);
        const ChargingStation on = at("on", 48.7801, 9.1888, 2);

        // First the bad position is on the GoingElectric side. It stays unmerged, and the valid
        // station after it still finds its partner at the same spot.
        QList<ChargingStation> stations{off, at("ge", 48.7801, 9.1888)};
        mergeEnbwAvailability(stations, {on});
        QCOMPARE(stations[0].enbwStationId, QString());
        QCOMPARE(stations[1].enbwStationId, u"on"_s);

        QList<ChargingStation> near{at("ge", 48.7801, 9.1888)};
        // Then it is on the EnBW side and listed first, so it would become the first candidate if
        // it were not left out.
        mergeEnbwAvailability(near, {off, on});
        QCOMPARE(near[0].enbwStationId, u"on"_s);
        QCOMPARE(near[0].availableChargePoints, 2);
    }

    // ---- merge ------------------------------------------------------------------------------------

    void mergesNearestEnbwStation_data()
    {
        QTest::addColumn<QList<ChargingStation>>("enbw");
        QTest::addColumn<QString>("mergedId");
        QTest::addColumn<int>("available");
        // The station is at (48.7801, 9.1888).
        QTest::newRow("49.95-m") << QList<ChargingStation>{at("in", 48.78054921114215, 9.1888, 4)} << u"in"_s << 4;
        // 0.00045011 degrees of latitude at about 111,195 m per degree is 50.05 m, just over the
        // limit; the row above is 49.95 m away, just under it.
        QTest::newRow("50.05-m") << QList<ChargingStation>{at("out", 48.78055011046376, 9.1888, 4)} << QString() << -1;
        // The group lies at distance 0 and the single station about 11 m away; the single one must
        // win.
        QTest::newRow("nearer-grouped-skipped")
            << QList<ChargingStation>{at("group", 48.7801, 9.1888, 9, true), at("near", 48.7802, 9.1888, 2)}
            << u"near"_s << 2;
        // The farther station comes first, about 22 m away against 11 m, so taking the first one
        // within 50 m would fail.
        QTest::newRow("nearest-wins") << QList<ChargingStation>{at("far", 48.7803, 9.1888, 1), at("near", 48.7802, 9.1888, 2)}
                                      << u"near"_s << 2;
        QTest::newRow("tie-first-wins")
            << QList<ChargingStation>{at("first", 48.7802, 9.1888, 1), at("second", 48.7802, 9.1888, 2)} << u"first"_s
            << 1;
        // About 100 m away: being the nearest is not enough.
        QTest::newRow("nearest-too-far-hides-none")
            << QList<ChargingStation>{at("far", 48.7810, 9.1888, 1)} << QString() << -1;
        QTest::newRow("no-enbw-stations") << QList<ChargingStation>{} << QString() << -1;
    }
    void mergesNearestEnbwStation()
    {
        QFETCH(QList<ChargingStation>, enbw);
        QFETCH(QString, mergedId);
        QFETCH(int, available);
        // Starts at -1, so rows without a partner expect the count to stay unchanged.
        QList<ChargingStation> stations{at("ge", 48.7801, 9.1888, -1)};
        // A marker that shows the merge leaves the other fields alone.
        stations.front().operatorName = u"kept"_s;
        mergeEnbwAvailability(stations, enbw);
        QCOMPARE(stations.front().enbwStationId, mergedId);
        QCOMPARE(stations.front().availableChargePoints, available);
        QCOMPARE(stations.front().operatorName, u"kept"_s);
        QCOMPARE(stations.front().position, (LatLng{48.7801, 9.1888}));
    }

    // Each row puts the points where a grid of cells is hardest to get right; the plain scan has
    // no cells and serves as the measure.
    void indexedMergeMatchesScanning_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::newRow("stuttgart") << 48.78 << 9.18;
        // The points spread 0.002 degrees to both sides, so some fall beyond 180 and wrap to about
        // -180. Neighbours a few metres apart then have longitudes almost 360 degrees apart.
        QTest::newRow("across-the-date-line") << 10.0 << 179.9995;
        // At this latitude a degree of longitude is only about 1 m long, so 50 m reaches across
        // dozens of degrees.
        QTest::newRow("near-the-pole") << 89.9995 << 40.0;
        QTest::newRow("on-cell-edges") << 48.001 << 9.001;
    }
    void indexedMergeMatchesScanning()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        // Dense points in a few hundred metres, so that many pairs lie around 50 m apart.
        QRandomGenerator random(20240611);
        // Spreads points over 0.004 degrees each way, about 440 m from north to south. The
        // generator has a fixed seed and is shared by both calls, so the order of the calls
        // decides the points, and a failure can be repeated.
        const auto scatter = [&](const char *prefix, int count, bool someGrouped) {
            QList<ChargingStation> stations;
            for (int i = 0; i < count; ++i) {
                double lng = longitude + (random.generateDouble() - 0.5) * 0.004;
                // Only the upper edge needs wrapping, because no row lies near -180.
                if (lng > 180.0)
                    lng -= 360.0;
                // Near the pole, latitudes past 90 are cut to 90, which puts many points on the
                // pole itself.
                const double lat = std::min(90.0, latitude + (random.generateDouble() - 0.5) * 0.004);
                // Every seventh station is a group when asked for, 58 of 400. The count equals the
                // index, so a wrong partner shows in the figures as well as in the id.
                stations.append(at(prefix, lat, lng, i, someGrouped && i % 7 == 0));
                stations.back().stationId += QString::number(i);
            }
            return stations;
        };
        const QList<ChargingStation> enbw = scatter("e", 400, true);
        QList<ChargingStation> indexed = scatter("g", 400, false);
        // Copied before either merge runs, so both start from the same stations.
        QList<ChargingStation> scanned = indexed;
        mergeEnbwAvailability(indexed, enbw);
        mergeByScanning(scanned, enbw);
        QCOMPARE(indexed, scanned);
        // Guards against agreement on nothing: the two lists would also be equal if neither merge
        // had found a partner.
        QVERIFY(std::count_if(indexed.cbegin(), indexed.cend(),
                              [](const ChargingStation &s) { return !s.enbwStationId.isEmpty(); }) > 50);
    }

private:
    std::unique_ptr<Test::ChargingFixture> m_fixture;
};

QTEST_GUILESS_MAIN(ChargingStationAreaTest)
#include "charging_station_area_test.moc"
