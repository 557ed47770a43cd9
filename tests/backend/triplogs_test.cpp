/*
 * Saves, loads and deletes trip logs through the client and compares the results with the database
 * rows, which the fixture reads and changes with plain SQL. One backend serves the whole run,
 * while init() empties the global lists and signs in a new user before each test, so rows left by
 * an earlier test belong to somebody else. The tests build records with trip() and station(), send
 * them through backend() or the list functions, and then check the returned data, the rows, the
 * global list or the captured error lines. Signing in another user changes the rights under which
 * the calls after it run.
 */
#include "backend/database_backend_supabase.h"
#include "backend/places.h"
#include "backend/triplogs.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "model/dates.h"
#include "model/uuid.h"
#include "routing/personal_routes.h"

#include "signed_in_backend.h"
#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

// Gives whole hours only. The backend stores dates as text down to the second, so a value with
// milliseconds would not come back equal from a round trip.
QDateTime at(int day, int month, int year, int hour = 12)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0));
}

// The numbers follow from `index`, so two stations that are swapped or mixed up no longer compare
// equal. Index 1 gives position 49.4 / 10.15, socReached 79.5, socLeaved 89.0, distance 12.25,
// arrival at 9:00 and departure at 10:00. The index has to stay below 15, because QTime is invalid
// from hour 24 on.
TriplogStation station(const QString &triplogId, int index, RoutePointType type, const QString &name)
{
    TriplogStation s = TriplogStation::create({
        .id = triplogId,
        .index = index,
        .triplogStationType = type,
        .name = name,
        .address = name + u"straße 1, Ulm"_s,
        .position = {48.4 + index, 9.9 + index / 4.0},
        .socReached = 80.5 - index,
        .socLeaved = 90.0 - index,
        .distanceToTriplogStation = 12.25 * index,
        .reachedTripStationDateTime = at(3, 2, 2026, 8 + index),
        .leaveTripStationDateTime = at(3, 2, 2026, 9 + index),
    });
    return s;
}

// A filled trip log whose fields hold distinct, non-default values, so that a column lost on the
// way shows up in a comparison. The figures agree with each other: 12120.0 - 12000.5 is the
// distance of 119.5. The id comes from Triplog::init().
Triplog trip(const QString &name, const QDateTime &changed)
{
    Triplog t = Triplog::init();
    t.modelState = ModelState::filled;
    t.name = name;
    t.startTripDateTime = at(3, 2, 2026, 8);
    t.endTripDateTime = at(3, 2, 2026, 11);
    // The one date a caller chooses, because the order of a loaded list depends on it.
    t.changeDateTime = changed;
    t.startKmMileage = 12000.5;
    t.endKmMileage = 12120.0;
    t.distance = 119.5;
    t.fromPlace = {48.77, 9.18};
    t.toPlace = {48.40, 9.99};
    t.fromPlaceAddress = u"Stuttgart"_s;
    t.toPlaceAddress = u"Ulm"_s;
    t.tripLogType = TriplogType::office;
    t.reasonForTrip = u"Customer"_s;
    t.carPlateNumber = u"S-VE 42"_s;
    t.carName = u"Blue"_s;
    t.carDescription = u"the small one"_s;
    t.carMilage = 12000.5;
    t.driverName = u"Ada"_s;
    t.driverPostcode = u"70173"_s;
    t.driverCity = u"Stuttgart"_s;
    t.driverUserId = u"driver"_s;
    t.consumptionSOC = 31.5;
    t.triplogColor = Color{0xFF102030};
    // Each station carries the id of its trip log, so this has to follow the creation of `t`. The
    // indexes run from 0 without a gap, in the order of the list.
    t.triplogStations = {station(t.id, 0, RoutePointType::start, u"Start"_s),
                         station(t.id, 1, RoutePointType::chargingStation, u"Charger"_s),
                         station(t.id, 2, RoutePointType::destination, u"Goal"_s)};
    return t;
}

// Reduces a list to its names in list order, so that one comparison checks membership and order
// together.
QStringList names(const QList<std::shared_ptr<Triplog>> &list)
{
    QStringList result;
    for (const auto &t : list)
        result.append(t->name);
    return result;
}

} // namespace

/** Trip logs against the backend stand-in: the round trip with stations, rewriting the stations,
 *  temporary and regular trip logs, the rows a load refuses, and a bad row during the loads of a
 *  log-in. */
class TriplogsTest : public QObject {
    Q_OBJECT

private:
    // Built in initTestCase() and not with the test object, because the test environment has to be
    // set up first.
    std::unique_ptr<Test::SignedInBackend> m_backend;
    // The user that init() made for the running test. Signing in somebody else does not change it,
    // so it keeps naming the owner of the first rows.
    Test::UserSession m_user;

    Test::BackendFixture &fixture() { return m_backend->fixture(); }
    DatabaseBackendSupabase &backend() { return databaseBackend(); }

    // Reads with SQL, so the result does not depend on who is signed in. The `id` column of a
    // station holds the id of its trip log, hence one id selects the whole set. Sorted by index,
    // element 1 is the charging station that trip() made.
    nlohmann::json stationRows(const QString &triplogId)
    {
        return fixture().sqlRows(u"SELECT * FROM \"triplogsStations\" WHERE id = $1 ORDER BY index"_s, {triplogId});
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_backend = std::make_unique<Test::SignedInBackend>();
    }

    // A new user owns no rows, which is why the tests can expect exact counts such as one loaded
    // trip log, whatever ran before them.
    void init()
    {
        resetGlobalLists();
        m_user = fixture().newUser(u"trips"_s);
        m_backend->signIn(m_user);
    }

    void cleanupTestCase() { m_backend.reset(); }

    void roundTripKeepsTheTripAndItsStations()
    {
        Triplog sent = trip(u"To Ulm"_s, at(3, 2, 2026, 11));
        sent.driverAddress = u"not stored"_s;
        // A station copied from another trip log is still stored under this one.
        sent.triplogStations[1].id = u"another trip log"_s;
        // The first argument marks a temporary trip log; the `tempTriplog` column checked below
        // shows how it is stored.
        Test::await(backend().tripLogSaveAndChange(false, sent));

        const QList<Triplog> loaded = Test::await(backend().tripLogLoad());
        QCOMPARE(loaded.size(), 1);
        // Starts from what was sent and changes just the two fields that are meant to differ, so
        // any other difference after the round trip fails the comparison.
        Triplog expected = sent;
        expected.driverAddress.clear();
        expected.triplogStations[1].id = sent.id;
        QCOMPARE(loaded.first(), expected);

        // The comparison above would also pass if save and load shared the same wrong format. The
        // raw row pins the stored form: the type by its name, the date as day-first text, and the
        // station type as a number.
        const auto row = fixture().sqlRows(u"SELECT * FROM triplogs WHERE id = $1"_s, {sent.id})[0];
        QCOMPARE(row["tripLogType"].get<std::string>(), std::string("office"));
        QCOMPARE(row["userId"].get<std::string>(), m_user.userId.toStdString());
        QCOMPARE(row["tempTriplog"].get<bool>(), false);
        QCOMPARE(row["changeDateTime"].get<std::string>(), std::string("03.02.2026 11:00:00"));
        QVERIFY(row["driverAddress"].is_null());
        const auto stations = stationRows(sent.id);
        QCOMPARE(stations.size(), std::size_t(3));
        QCOMPARE(stations[1]["address"].get<std::string>(), std::string("Chargerstraße 1, Ulm"));
        QCOMPARE(stations[1]["triplogStationType"].get<int>(), 1);
    }

    // Saves the same id with three, then two, then no stations. The shrinking row count proves
    // that stations missing from the new list are deleted, and not merely that the remaining ones
    // are overwritten.
    void savingAgainUpdatesTheRowAndRewritesItsStations()
    {
        Triplog t = trip(u"First"_s, at(1, 2, 2026));
        Test::await(backend().tripLogSaveAndChange(true, t));
        t.name = u"Second"_s;
        t.triplogStations.removeLast();
        Test::await(backend().tripLogSaveAndChange(true, t));
        QCOMPARE(fixture().sqlRows(u"SELECT name FROM triplogs WHERE id = $1"_s, {t.id})[0]["name"].get<std::string>(),
                 std::string("Second"));
        QCOMPARE(stationRows(t.id).size(), std::size_t(2));

        // An empty list must still clear the two rows left by the save before it.
        t.triplogStations.clear();
        Test::await(backend().tripLogSaveAndChange(true, t));
        QCOMPARE(stationRows(t.id).size(), std::size_t(0));
        const QList<Triplog> temporary = Test::await(backend().tripLogLoad(true));
        QCOMPARE(temporary.size(), 1);
        QVERIFY(temporary.first().triplogStations.isEmpty());
        QVERIFY(Test::await(backend().tripLogLoad(false)).isEmpty());
    }

    void storeTriplogKeepsTemporaryTripLogsOutOfTheList()
    {
        auto other = std::make_shared<Triplog>(trip(u"Other"_s, at(1, 1, 2026)));
        // This entry exists in the global list alone and is never saved, so the loads below count
        // one trip log and not two.
        globalLists().triplogList = {other};
        auto recorded = std::make_shared<Triplog>(trip(u"Recording"_s, at(2, 1, 2026)));

        QCOMPARE(names(Test::await(storeTriplog(recorded, true))), (QStringList{u"Other"_s}));
        QCOMPARE(Test::await(backend().tripLogLoad(true)).size(), 1);

        // The same id is now stored without the temporary flag. The counts go from one temporary
        // to none and one regular, so the row changes its kind and no second row appears.
        recorded->name = u"Arrived"_s;
        QCOMPARE(names(Test::await(storeTriplog(recorded))), (QStringList{u"Other"_s, u"Arrived"_s}));
        QCOMPARE(Test::await(backend().tripLogLoad(true)).size(), 0);
        QCOMPARE(Test::await(backend().tripLogLoad(false)).size(), 1);

        // Stored again, it replaces its entry in place.
        auto edited = std::make_shared<Triplog>(*recorded);
        // The copy keeps the id but is a different object. Comparing the pointers further down
        // shows that the list then holds the object passed in, not the old one with new values.
        edited->name = u"Edited"_s;
        const auto list = Test::await(storeTriplog(edited));
        QCOMPARE(names(list), (QStringList{u"Other"_s, u"Edited"_s}));
        QCOMPARE(globalLists().triplogList[1], edited);
    }

    // Covers three limits of a deletion: the kind given must match the row, the bulk deletion
    // takes temporary trip logs only, and it takes only those of the signed-in user.
    void deletionsKeepToTheirKind()
    {
        const Triplog temporary = trip(u"Temporary"_s, at(1, 1, 2026));
        const Triplog regular = trip(u"Regular"_s, at(1, 1, 2026));
        Test::await(backend().tripLogSaveAndChange(true, temporary));
        Test::await(backend().tripLogSaveAndChange(false, regular));
        const Test::UserSession owner = m_user;
        const Test::UserSession other = fixture().newUser(u"other"_s);
        m_backend->signIn(other);
        const Triplog othersTemporary = trip(u"Theirs"_s, at(1, 1, 2026));
        Test::await(backend().tripLogSaveAndChange(true, othersTemporary));
        m_backend->signIn(owner);

        // Deleting a temporary trip log as a regular one finds no match, so the row stays.
        Test::await(backend().triplogDelete(temporary, false));
        QCOMPARE(Test::await(backend().tripLogLoad(true)).size(), 1);

        Test::await(deleteTempTriplogs());
        QCOMPARE(Test::await(backend().tripLogLoad(true)).size(), 0);
        QCOMPARE(stationRows(temporary.id).size(), std::size_t(0));
        QCOMPARE(Test::await(backend().tripLogLoad(false)).size(), 1);
        // Needs SQL, since the owner who is signed in again cannot load the other user's row.
        QCOMPARE(fixture().sqlRows(u"SELECT 1 FROM triplogs WHERE id = $1"_s, {othersTemporary.id}).size(),
                 std::size_t(1));

        Test::await(backend().triplogDelete(regular));
        QCOMPARE(Test::await(backend().tripLogLoad(false)).size(), 0);
    }

    // Neither call raises an error. The refused save logs one line, while the deletion changes
    // nothing and logs none, which gives the single error counted below.
    void anotherUsersTripLogStaysTheirs()
    {
        const Triplog mine = trip(u"Mine"_s, at(1, 1, 2026));
        Test::await(backend().tripLogSaveAndChange(false, mine));
        m_backend->signIn(fixture().newUser(u"intruder"_s));
        QVERIFY(Test::await(backend().tripLogLoad()).isEmpty());

        Triplog forged = mine;
        forged.name = u"Taken"_s;
        // Without stations, a save that rewrote them despite the refusal would wipe the three
        // stored ones; the last check would then find zero.
        forged.triplogStations.clear();
        Test::LogCapture log;
        Test::await(backend().tripLogSaveAndChange(false, forged));
        Test::await(backend().triplogDelete(mine));
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(log.errors().first().startsWith(u"DatabaseBackendSupabase - tripLogSaveAndChange: "_s));
        QCOMPARE(
            fixture().sqlRows(u"SELECT name FROM triplogs WHERE id = $1"_s, {mine.id})[0]["name"].get<std::string>(),
            std::string("Mine"));
        QCOMPARE(stationRows(mine.id).size(), std::size_t(3));
    }

    // The saving order is December, March, January, which is also the ascending text order. Its
    // reverse differs from the expected result too, so only sorting by the real date passes.
    void newestChangeComesFirst()
    {
        // As text, "20.01.2026" sorts before "05.03.2026" and "01.12.2025".
        Test::await(backend().tripLogSaveAndChange(false, trip(u"December"_s, at(1, 12, 2025))));
        Test::await(backend().tripLogSaveAndChange(false, trip(u"March"_s, at(5, 3, 2026))));
        Test::await(backend().tripLogSaveAndChange(false, trip(u"January"_s, at(20, 1, 2026))));
        QVERIFY(Test::await(reloadTriplogs()));
        QCOMPARE(names(globalLists().triplogList), (QStringList{u"March"_s, u"January"_s, u"December"_s}));
    }

    // Each row replaces one stored column. A missing value loads as a default, whereas a value
    // that is present but unreadable makes the load fail.
    void storedValuesALoadRefuses_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value"); ///< SQL literal; NULL for a missing value
        QTest::addColumn<bool>("loads");
        QTest::newRow("type-privat") << u"triplogs"_s << u"tripLogType"_s << u"'privat'"_s << true;
        QTest::newRow("type-missing-is-empty") << u"triplogs"_s << u"tripLogType"_s << u"NULL"_s << true;
        // Trip log types are stored by name, so the text of a number is refused, although station
        // types are stored as numbers.
        QTest::newRow("type-index-is-no-name") << u"triplogs"_s << u"tripLogType"_s << u"'1'"_s << false;
        QTest::newRow("type-unknown-name") << u"triplogs"_s << u"tripLogType"_s << u"'business'"_s << false;
        QTest::newRow("colour-missing") << u"triplogs"_s << u"triplogColor"_s << u"NULL"_s << true;
        QTest::newRow("date-iso-text") << u"triplogs"_s << u"startTripDateTime"_s << u"'2026-02-03T08:00:00'"_s
                                       << false;
        QTest::newRow("station-type-missing-is-empty")
            << u"triplogsStations"_s << u"triplogStationType"_s << u"NULL"_s << true;
        // One unreadable station value refuses the load of the trip logs as a whole, not just that
        // station.
        QTest::newRow("station-type-nine") << u"triplogsStations"_s << u"triplogStationType"_s << u"9"_s << false;
        QTest::newRow("station-soc-missing") << u"triplogsStations"_s << u"socReached"_s << u"NULL"_s << true;
    }

    void storedValuesALoadRefuses()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(bool, loads);
        const Triplog t = trip(u"Stored"_s, at(1, 1, 2026));
        Test::await(backend().tripLogSaveAndChange(false, t));
        // Table and column names cannot be bound as SQL parameters, so they are put into the text,
        // while the id stays a parameter. For `triplogsStations` the update hits all three
        // stations, since they share the id.
        fixture().sqlExec(u"UPDATE \"%1\" SET \"%2\" = %3 WHERE id = $1"_s.arg(table, column, value), {t.id});

        // Created after the save, so that only lines logged by the load are counted.
        Test::LogCapture log;
        if (!loads) {
            try {
                (void)Test::await(backend().tripLogLoad());
                QFAIL("the load did not raise");
            } catch (const BackendError &error) {
                // The raised text starts with a different prefix than the logged line. The log-in
                // test below uses this to tell the two apart.
                QVERIFY(QString::fromUtf8(error.what()).startsWith(u"SupaBaseDatabaseBackend - tripLogLoad: "_s));
            }
            QCOMPARE(log.errors().size(), 1);
            QVERIFY(log.errors().first().startsWith(u"DatabaseBackendSupabase - tripLogLoad: "_s));
            return;
        }
        const QList<Triplog> loaded = Test::await(backend().tripLogLoad());
        QVERIFY(log.errors().isEmpty());
        QCOMPARE(loaded.size(), 1);
        const Triplog &back = loaded.first();
        // Only the column changed by the current data row is checked; the other conditions are
        // false and skip their comparison.
        if (column == u"tripLogType")
            QCOMPARE(back.tripLogType, value == u"NULL" ? TriplogType::empty : TriplogType::privat);
        if (column == u"triplogColor")
            QCOMPARE(back.triplogColor, RecordColors::transparentBlack);
        if (column == u"triplogStationType")
            QCOMPARE(back.triplogStations.first().triplogStationType, RoutePointType::empty);
        if (column == u"socReached")
            QCOMPARE(back.triplogStations.first().socReached, 0.0);
    }

    void aBadTripLogRowDoesNotStopTheLogInLoads()
    {
        auto earlier = std::make_shared<Triplog>(trip(u"Loaded before"_s, at(1, 1, 2026)));
        // Never saved, so it can only still be in the list afterwards if the failed reload leaves
        // the old content alone.
        globalLists().triplogList = {earlier};
        const Triplog t = trip(u"Broken"_s, at(1, 1, 2026));
        Test::await(backend().tripLogSaveAndChange(false, t));
        fixture().sqlExec(u"UPDATE triplogs SET \"tripLogType\" = 'business' WHERE id = $1"_s, {t.id});
        PlaceData place = PlaceData::create({.id = newUuid(),
                                             .userId = m_user.userId,
                                             .name = u"Home"_s,
                                             .shortAddress = u"Ulm"_s,
                                             .remarks = QString(),
                                             .location = {48.4, 9.9}});
        Test::await(backend().placeSaveAndChange(place));

        // The loads of a log-in, in their order; the trip logs fail and the rest still runs.
        Test::LogCapture log;
        Test::await(purgeLastRoutes(true));
        (void)Test::await(reloadPlaces());
        (void)Test::await(reloadSharedPlaces());
        (void)Test::await(reloadPersonalRoutes());
        // The reload turns the raised error into a false result and a log line, which is what lets
        // the calls after it run.
        QVERIFY(!Test::await(reloadTriplogs()));
        // The unreadable row is a regular trip log, so a load of the temporary ones does not meet
        // it and succeeds.
        const QList<Triplog> temporary = Test::await(backend().tripLogLoad(true));

        QVERIFY(temporary.isEmpty());
        QCOMPARE(globalLists().placeList.size(), 1);
        QCOMPARE(names(globalLists().triplogList), (QStringList{u"Loaded before"_s}));
        // The load's own line, and the line of the error it raised.
        QCOMPARE(log.errors().size(), 2);
        QVERIFY(log.errors().value(0).startsWith(u"DatabaseBackendSupabase - tripLogLoad: "_s));
        QVERIFY(log.errors().value(1).startsWith(u"SupaBaseDatabaseBackend - tripLogLoad: "_s));
    }
};

} // namespace velumo

// Runs the test slots under a QCoreApplication, without GUI classes. The include below it brings
// in the moc output, which a Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(velumo::TriplogsTest)
#include "triplogs_test.moc"
