/*
 * Checks loading and saving of one user's route configuration and global parameters against a test
 * server with an SQL database behind it. Tests put rows in with insertRow() or through the
 * backend's save calls, reload them into globalLists(), and compare the result with the expected
 * values. Recorded request lines and bodies show which calls were made, and SQL queries show what
 * was really stored. One session serves the whole run, while init() signs in a new user for each
 * test, so the order of the test functions does not matter.
 */
#include "backend/configuration_operations.h"
#include "standin/http_server.h"
#include "support/log_capture.h"
#include "support/test_data.h"
#include "table_test_support.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace velumo {

// No test here deletes its rows. Tests stay apart because every load, save and query is bound to
// the id of the current user, which init() replaces.
class ConfigurationBackendTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Test::TableSession> m_session;
    // Replaced before each test function and each data row, so rows from earlier runs never match
    // its userId.
    Test::UserSession m_me;

    // Reads the database directly instead of through the backend code, so a wrong save cannot be
    // hidden by an equally wrong load. The table name is put in with arg() because SQL cannot bind
    // an identifier as a parameter; the quotes keep its mixed case. The user id is bound as $1.
    Json rowsOf(const QString &table)
    {
        return m_session->fixture.sqlRows(u"SELECT * FROM \"%1\" WHERE \"userId\" = $1"_s.arg(table), {m_me.userId});
    }

    // Keys expected in a save body, in sending order. QStringList comparison respects order, so a
    // new option must be added at the position where the save writes it. An insert has id and
    // userId in front of these; an update has exactly these.
    const QStringList kRouteOptions = {u"moreThanOneRoute"_s,
                                       u"avoidUnpaved"_s,
                                       u"avoidCountryBorders"_s,
                                       u"avoidTolls"_s,
                                       u"avoidFerries"_s,
                                       u"avoidHighways"_s,
                                       u"showTrafficMarker"_s,
                                       u"showSpeedCameraMarker"_s,
                                       u"showSpeedCameraMarkerNavigation"_s,
                                       u"distanceSearchChargingStationsinKm"_s,
                                       u"routeCalculationForVehicle"_s,
                                       u"chargingProvider"_s,
                                       u"showChargingAC"_s,
                                       u"showChargingDC"_s,
                                       u"showChargingHPC"_s};

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_session = std::make_unique<Test::TableSession>();
    }

    // Qt Test calls this before every test function and again before every data row, so each of
    // the rows of routeConfigurationRows() gets its own user.
    void init()
    {
        resetGlobalData();
        m_me = m_session->fixture.newUser(u"settings"_s);
        m_session->signInAs(m_me);
        // Must stay last: tests compare the complete list of request lines, so nothing recorded
        // during set-up may remain in it.
        m_session->clearRequests();
    }

    // Qt Test runs this after a failed test too. The server is shared by all tests, so a fault
    // still registered when a test returns early would otherwise reach the next one.
    void cleanup() { m_session->fixture.backend().server().clearFaults(); }

    void cleanupTestCase() { m_session.reset(); }

    // Covers three outcomes: no row, a row that is read, and a row that is refused as a whole. The
    // columns text leaves out id and userId, which the test adds because they differ for each run.
    // A refused row expects the same values as no row at all.
    void routeConfigurationRows_data()
    {
        QTest::addColumn<QString>("columns"); // "" for no row
        QTest::addColumn<bool>("readsRow");   // false: the defaults, with a log line when a row existed
        QTest::addColumn<QStringList>("chargingProvider");
        QTest::addColumn<bool>("avoidTolls");
        QTest::addColumn<bool>("showChargingDC");
        QTest::addColumn<double>("distance");
        QTest::addColumn<RouteCalculationForVehicle>("vehicle");

        const auto all = QStringList{u"all"_s};
        QTest::newRow("no-row") << QString() << false << all << false << true << 100.0
                                << RouteCalculationForVehicle::electricCar;
        // Only the provider is stored. Its text is split at the semicolon, so "enbw;ionity"
        // becomes two entries, and the absent columns take their defaults, such as 100.0 for the
        // distance.
        QTest::newRow("only-required") << u"{\"chargingProvider\":\"enbw;ionity\"}"_s << true
                                       << QStringList{u"enbw"_s, u"ionity"_s} << false << true << 100.0
                                       << RouteCalculationForVehicle::electricCar;
        // Every expected value except the provider differs from the default, so a column that was
        // ignored would show. The number 4 reads as walking, and the integer 25 reads as the
        // double 25.0.
        QTest::newRow("filled") << u"{\"chargingProvider\":\"all\",\"avoidTolls\":true,\"showChargingDC\":false,"
                                   u"\"distanceSearchChargingStationsinKm\":25,\"routeCalculationForVehicle\":4}"_s
                                << true << all << true << false << 25.0 << RouteCalculationForVehicle::walking;
        // An empty text is present, so the row is accepted. Splitting it gives a list with one
        // empty string, neither an empty list nor the default "all".
        QTest::newRow("empty-provider-text") << u"{\"chargingProvider\":\"\"}"_s << true << QStringList{QString()}
                                             << false << true << 100.0 << RouteCalculationForVehicle::electricCar;
        // A vehicle number without a matching enum value refuses the whole row instead of
        // replacing just that field.
        QTest::newRow("vehicle-5-refused")
            << u"{\"chargingProvider\":\"all\",\"routeCalculationForVehicle\":5}"_s << false << all << false << true
            << 100.0 << RouteCalculationForVehicle::electricCar;
        // chargingProvider is the one column a row must have here. The row sets avoidTolls to true
        // but false is expected, so no value of a refused row gets through.
        QTest::newRow("no-provider-refused") << u"{\"avoidTolls\":true}"_s << false << all << false << true << 100.0
                                             << RouteCalculationForVehicle::electricCar;
    }

    void routeConfigurationRows()
    {
        QFETCH(QString, columns);
        QFETCH(bool, readsRow);
        QFETCH(QStringList, chargingProvider);
        QFETCH(bool, avoidTolls);
        QFETCH(bool, showChargingDC);
        QFETCH(double, distance);
        QFETCH(RouteCalculationForVehicle, vehicle);

        // Created even when no row is inserted, so that the id comparison below works for every
        // data row.
        const QString id = newUuid();
        if (!columns.isEmpty()) {
            Json row = Json::parse(columns.toStdString());
            row["id"] = id.toStdString();
            row["userId"] = m_me.userId.toStdString();
            m_session->insertRow(u"routeConfiguration"_s, row);
        }
        // Starts after the insert, so that only errors logged by the reload are counted.
        const Test::LogCapture log;
        // Kept to show that the reload puts a new object in place, also when it falls back to the
        // defaults, instead of changing the old one.
        const auto before = globalLists().currentRouteConfiguration;

        Test::await(reloadRouteConfiguration());

        const RouteConfiguration &loaded = *globalLists().currentRouteConfiguration;
        QVERIFY(globalLists().currentRouteConfiguration != before);
        // The id tells a row that was read from defaults with equal values: defaults carry an id
        // other than the stored one.
        QCOMPARE(loaded.id == id, readsRow);
        QCOMPARE(loaded.chargingProvider, chargingProvider);
        QCOMPARE(loaded.avoidTolls, avoidTolls);
        QCOMPARE(loaded.showChargingDC, showChargingDC);
        QCOMPARE(loaded.showChargingAC, true);
        QCOMPARE(loaded.distanceSearchChargingStationsinKm, distance);
        QCOMPARE(loaded.routeCalculationForVehicle, vehicle);
        // One error is expected only when a row existed and was refused. "vehicle-5-refused" gives
        // 1; "no-row" gives 0 because columns is empty, and "filled" gives 0 because readsRow is
        // true.
        QCOMPARE(log.errors().size(), !readsRow && !columns.isEmpty() ? 1 : 0);
        if (!log.errors().isEmpty())
            QVERIFY(log.errors().first().startsWith(
                u"DatabaseBackendSupabase - routeConfigurationLoad: routeConfiguration."_s));
        // Exactly one request in all cases: a refused or absent row is not asked for again, and
        // the defaults are not written back.
        QCOMPARE(m_session->requestLines(), QStringList{u"GET routeConfiguration?select=*&userId=eq."_s + m_me.userId});
    }

    // A save first asks for the user's row and then picks POST or PATCH from the answer. Two saves
    // therefore make four requests: GET, POST, GET, PATCH.
    void firstSaveInsertsLaterSavesUpdate()
    {
        RouteConfiguration configuration = RouteConfiguration::init();
        configuration.avoidFerries = true;
        configuration.chargingProvider = {u"enbw"_s, u"ionity"_s};
        configuration.routeCalculationForVehicle = RouteCalculationForVehicle::bike;
        Test::await(databaseBackend().routeConfigurationSave(configuration));
        configuration.avoidFerries = false;
        Test::await(databaseBackend().routeConfigurationSave(configuration));

        const QString mine = u"userId=eq."_s + m_me.userId;
        QCOMPARE(
            m_session->requestLines(),
            QStringList({u"GET routeConfiguration?select=id,userId&"_s + mine, u"POST routeConfiguration"_s,
                         u"GET routeConfiguration?select=id,userId&"_s + mine, u"PATCH routeConfiguration?"_s + mine}));
        const auto requests = m_session->requests();
        // Index 1 is the POST and index 3 the PATCH. The PATCH leaves out id and userId, so an
        // update cannot change which row this is or whom it belongs to.
        QCOMPARE(Test::keysOf(requests[1].body), QStringList({u"id"_s, u"userId"_s}) + kRouteOptions);
        QCOMPARE(Test::keysOf(requests[3].body), kRouteOptions);
        // The reverse of the load: the list is joined with a semicolon and the vehicle is sent as
        // its number, 3 for bike.
        QVERIFY(requests[1].body["chargingProvider"] == "enbw;ionity");
        QVERIFY(requests[1].body["routeCalculationForVehicle"] == 3);

        const Json rows = rowsOf(u"routeConfiguration"_s);
        QCOMPARE(rows.size(), size_t(1));
        QVERIFY(rows[0]["avoidFerries"] == false);
        Test::await(reloadRouteConfiguration());
        QCOMPARE(*globalLists().currentRouteConfiguration, configuration);
    }

    // After a failed load the configuration in memory holds defaults with a new id. Saving it must
    // still find the stored row by its user; a lookup by the configuration's id would find nothing
    // and insert a second row.
    void savesAfterAFailedLoadKeepOneRow()
    {
        const QString storedId = newUuid();
        m_session->insertRow(
            u"routeConfiguration"_s,
            {{"id", storedId.toStdString()}, {"userId", m_me.userId.toStdString()}, {"chargingProvider", "all"}});
        // Placed directly before the reload, so the load is the request that meets the 503.
        m_session->fixture.backend().server().addFault(standin::Fault::withStatus(
            "GET", u"/rest/v1/routeConfiguration"_s, 503, R"({"code":"x","message":"down"})"));
        Test::await(reloadRouteConfiguration());
        RouteConfiguration configuration = *globalLists().currentRouteConfiguration;
        // Confirms the starting point of this test: the ids differ, so the later saves cannot
        // match the row by id.
        QVERIFY(configuration.id != storedId);

        configuration.avoidHighways = true;
        Test::await(databaseBackend().routeConfigurationSave(configuration));
        configuration.moreThanOneRoute = true;
        Test::await(databaseBackend().routeConfigurationSave(configuration));

        const Json rows = rowsOf(u"routeConfiguration"_s);
        QCOMPARE(rows.size(), size_t(1));
        // The stored id survives because updates do not send one, and both changes end up in the
        // same row.
        QVERIFY(rows[0]["id"] == storedId.toStdString());
        QVERIFY(rows[0]["avoidHighways"] == true);
        QVERIFY(rows[0]["moreThanOneRoute"] == true);
    }

    void parametersWithoutRowAreTheDefaults()
    {
        // A value from before the reload, which must not survive it even though the backend has no
        // row to replace it.
        globalLists().globalParameters.darkMode = true;
        Test::await(reloadGlobalParameters());
        QCOMPARE(globalLists().globalParameters, GlobalParameter::init());
        QCOMPARE(globalLists().globalParameters.routeStepShowInstuctionsDistance, 100.0);
    }

    // A row may lack columns. Each missing one is filled separately, while the values that are
    // present are kept.
    void parameterColumnsMissingFromTheRowTakeTheirDefaults()
    {
        m_session->insertRow(u"globalParameter"_s, {{"userId", m_me.userId.toStdString()},
                                                    {"durationSaveTrip", 12.5},
                                                    {"maxCountLastRoutes", 4},
                                                    {"countDigitsSoc", 2},
                                                    {"darkMode", true},
                                                    {"backupAndExportPath", "/home/me/"}});
        Test::await(reloadGlobalParameters());
        GlobalParameter expected = GlobalParameter::init();
        expected.durationSaveTrip = 12.5;
        expected.maxCountLastRoutes = 4;
        expected.countDigitsSoc = 2;
        expected.darkMode = true;
        expected.backupAndExportPath = u"/home/me/"_s;
        // This default depends on whether a row exists: 100.0 without a row, as the test above
        // checks, but 1500.0 when the row is there and lacks the column. Taking init() unchanged
        // would make the comparison fail.
        expected.routeStepShowInstuctionsDistance = 1500.0; // missing from an existing row
        QCOMPARE(globalLists().globalParameters, expected);
    }

    // Follows the same GET, POST, GET, PATCH path as the route configuration, but the lookup
    // selects only the id and the inserted body begins with userId, without an id of its own.
    void parametersSaveInsertsThenUpdatesAndReadsBack()
    {
        GlobalParameter parameters = GlobalParameter::init();
        parameters.initialBatterySoc = 85.5;
        parameters.maxCountLastRoutes = 7;
        parameters.exportGPX = true;
        parameters.backupAndExportPath = u"/data/backup/"_s;
        Test::await(databaseBackend().globalParametersSave(parameters));
        parameters.darkMode = true;
        parameters.notificationsAccessTime = 20.0;
        Test::await(databaseBackend().globalParametersSave(parameters));

        const QString mine = u"userId=eq."_s + m_me.userId;
        QCOMPARE(m_session->requestLines(),
                 QStringList({u"GET globalParameter?select=id&"_s + mine, u"POST globalParameter"_s,
                              u"GET globalParameter?select=id&"_s + mine, u"PATCH globalParameter?"_s + mine}));
        const auto requests = m_session->requests();
        const QStringList inserted = Test::keysOf(requests[1].body);
        // The userId plus the 24 setting columns listed for the update below. A new setting
        // changes both this number and that list.
        QCOMPARE(inserted.size(), 25);
        QCOMPARE(inserted.first(), u"userId"_s);
        QVERIFY(inserted.contains(u"distanceRangeForChargingStations"_s));
        QCOMPARE(Test::keysOf(requests[3].body), QStringList({u"durationSaveTrip"_s,
                                                              u"maxCountLastRoutes"_s,
                                                              u"initialBatterySoc"_s,
                                                              u"luxFactorForNightMode"_s,
                                                              u"automaticNightDayMode"_s,
                                                              u"automaticMeasurement"_s,
                                                              u"debugMode"_s,
                                                              u"calculationWithElevation"_s,
                                                              u"speedCameraAndTrafficReportTimerSeconds"_s,
                                                              u"polylineThickness"_s,
                                                              u"distanceSearchForChargingStations"_s,
                                                              u"distanceRangeForChargingStations"_s,
                                                              u"distanceRangeForMeasurementPoint"_s,
                                                              u"distanceMarkerForChargingStations"_s,
                                                              u"distanceSpeedCameraWarningInMeter"_s,
                                                              u"routeStepShowInstuctionsDistance"_s,
                                                              u"notificationsAccessTime"_s,
                                                              u"countDigitsSoc"_s,
                                                              u"speechCommandMuteTime"_s,
                                                              u"speedAverageFactor"_s,
                                                              u"additionManualConsumption"_s,
                                                              u"backupAndExportPath"_s,
                                                              u"exportGPX"_s,
                                                              u"darkMode"_s}));
        // The JSON number type matters as well as the value: counts go out as integers, so 7 and
        // not 7.0, and durations as floating-point numbers.
        QVERIFY(requests[3].body["maxCountLastRoutes"].is_number_integer());
        QVERIFY(requests[3].body["durationSaveTrip"].is_number_float());

        QCOMPARE(rowsOf(u"globalParameter"_s).size(), size_t(1));
        Test::await(reloadGlobalParameters());
        QCOMPARE(globalLists().globalParameters, parameters);
    }

    // Unlike a failed reload, which falls back to defaults, a failed save reaches the caller as a
    // BackendError.
    void parametersSaveRaisesItsError()
    {
        m_session->signOut();
        // Without this flag the test would also pass if the save returned without throwing.
        bool raised = false;
        try {
            Test::await(databaseBackend().globalParametersSave(GlobalParameter::init()));
        } catch (const BackendError &error) {
            raised = QString::fromUtf8(error.what()).startsWith(u"HTTP 401"_s);
        }
        QVERIFY(raised);
    }
};

} // namespace velumo

// Runs the tests with a core application and no GUI. The moc output is included after it because a
// class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(velumo::ConfigurationBackendTest)
#include "configuration_backend_test.moc"
