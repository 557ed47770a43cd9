/*
 * Drives the route calls of the Supabase backend, and the routing functions built on them, against
 * a local HTTP server with a SQL database behind it. One backend lives for the whole run, while
 * each test function and data row starts with a fresh account, reset global lists and no injected
 * faults. Tests put data in either through a real save or through direct SQL inserts, then check
 * it from three sides: a load, the raw rows, and the captured request or error log. Rows of
 * earlier accounts are not removed between tests, so queries have to filter by user or route id.
 * Tests that switch accounts keep a copy of the earlier session to return to it.
 */
#include "backend/database_backend_supabase.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "model/dates.h"
#include "model/uuid.h"
#include "routing/personal_routes.h"
#include "standin/http_server.h"

#include "signed_in_backend.h"
#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;

// Makes IconRef usable as a test data column, which readingStoredRows_data needs. The macro
// specialises a Qt template, so it has to stand outside namespace velumo.
Q_DECLARE_METATYPE(velumo::IconRef)

namespace velumo {

namespace {

// Derives the text fields from the name but gives them different values, so that two columns
// swapped in a save or load would fail a comparison. For "Lake" the texts are "about Lake", "lake"
// and "Lake, Stuttgart".
RoutePoint point(const QString &name, RoutePointType type, IconRef icon, double lat, double lng)
{
    RoutePoint p = RoutePoint::createShort(name, LatLng{lat, lng}, u"about "_s + name, type, {}, Polyline{});
    p.modelState = ModelState::filled;
    p.routePointInputName = name.toLower();
    p.routePointFormattedAddress = name + u", Stuttgart"_s;
    p.routePointIcon = icon;
    return p;
}

/** A route whose points cover every point type and every icon text the backend knows. */
RouteData everyKindOfPoint()
{
    RouteData route = RouteData::create(newUuid(), QString(), u"To the lake"_s, u"Sunday & more"_s, Color{0xFF00FF00},
                                        RecordColors::routeLine, {}, std::nullopt);
    // The order matters, because tests pick points by index: 0 is the start, 3 is the bakery with
    // its place id, 6 is the destination. The failure test, for example, keeps 0, 2 and 6 and
    // expects Home, Aunt and Lake.
    route.routePoints = {
        point(u"Home"_s, RoutePointType::start, IconRef::solid(0xF3C5), 48.7758, 9.1829),
        point(u"Fast charger"_s, RoutePointType::chargingStation, IconRef::solid(0xF5E7), 48.5, 9.5),
        point(u"Aunt"_s, RoutePointType::stopover, IconRef::solid(0xF2F5), 48.25, 9.75),
        point(u"Bakery"_s, RoutePointType::empty, IconRef::solid(0xF2F6), 48.1, 9.8),
        point(u"Here"_s, RoutePointType::currentLocation, IconRef::solid(0xF601), 48.0, 9.9),
        point(u"Lake charger"_s, RoutePointType::destinationWithChargingStation, IconRef::regular(0xF15B), 47.7, 9.2),
        point(u"Lake"_s, RoutePointType::destination, IconRef::solid(0xF041), 47.66, 9.17),
    };
    route.routePoints[1].chargingStationId = u"ge-123"_s;
    route.routePoints[1].chargingStationEnbwId = u"enbw-9"_s;
    route.routePoints[3].placeId = u"place-7"_s;
    // A point's id is the id of its route, which ties the point rows to their header row. What
    // tells the points of one route apart is routePointId.
    for (RoutePoint &p : route.routePoints)
        p.id = route.id;
    return route;
}

// Keeps the order of the points, so comparing the result checks their sequence as well as which
// ones are there.
QStringList pointNames(const RouteData &route)
{
    QStringList names;
    for (const RoutePoint &p : route.routePoints)
        names.append(p.routePointName);
    return names;
}

// Returns a copy rather than a pointer or reference, because callers pass the temporary list of a
// load, which is gone by the next statement. The result is empty when no route has the id, so
// check it before use.
std::optional<RouteData> findRoute(const QList<RouteData> &routes, const QString &id)
{
    for (const RouteData &route : routes)
        if (route.id == id)
            return route;
    return std::nullopt;
}

} // namespace

/** Personal and last routes against the backend stand-in: round trips, replacing a stored route,
 *  failures in the middle of a save, the surplus purge, what a bad row does to a load, and routes
 *  shared between two users. */
class PersonalRoutesTest : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that it can be built in initTestCase, after the test environment is set
    // up, and torn down in cleanupTestCase instead of with the test object.
    std::unique_ptr<Test::SignedInBackend> m_backend;
    // The account made for the current test, under which insertHeader stores its rows. Signing in
    // another session through m_backend does not change it, but signInNewUser replaces it, so copy
    // it first if the earlier user is needed again.
    Test::UserSession m_user;

    Test::BackendFixture &fixture() { return m_backend->fixture(); }
    DatabaseBackendSupabase &backend() { return databaseBackend(); }

    /** A new account, signed in, with no routes. */
    void signInNewUser()
    {
        m_user = fixture().newUser(u"routes"_s);
        m_backend->signIn(m_user, u"Route Tester"_s);
    }

    // Asks the database directly, so the count does not depend on who is signed in. That lets a
    // test see another user's rows after a delete attempt.
    int pointRowCount(const QString &routeId)
    {
        return int(fixture().sqlRows(u"SELECT 1 FROM \"personalRoutesPoints\" WHERE id = $1"_s, {routeId}).size());
    }

    /** Inserts a header row for the signed-in user directly (the rule-free way a test sets up data). */
    void insertHeader(const QString &id, const QString &name, bool lastRoute, const QString &lastDriven, int secondsAgo)
    {
        // The parameters are passed as text, hence the casts for the boolean and the seconds.
        // lastAccess is counted back from the database's own clock, so a larger secondsAgo means a
        // route used longer ago. lastDriven is stored as text in the form "01.01.2026 10:00:00".
        fixture().sqlExec(
            u"INSERT INTO \"personalRoutesHeader\" (id, \"userId\", \"routeName\", \"routeDescription\", "
            "\"lastRoute\", \"lastDriven\", \"lastAccess\") "
            "VALUES ($1, $2, $3, '', $4::boolean, $5, now() - make_interval(secs => $6::int))"_s,
            {id, m_user.userId, name, lastRoute ? u"true"_s : u"false"_s, lastDriven, QString::number(secondsAgo)});
    }

    // An empty type or pointId is stored as NULL through nullif, which is how a test gets a row
    // with a missing value. The icon is passed on as it is. A test that adds a second point to a
    // route can give it another pointId than the default, as the off-the-globe test does.
    void insertPoint(const QString &routeId, int number, const QString &type, const QString &icon,
                     const QString &pointId = u"p"_s)
    {
        fixture().sqlExec(u"INSERT INTO \"personalRoutesPoints\" (id, \"routePointId\", \"routePointNumber\", "
                          "\"routePointType\", \"routePointIcon\", \"routePointName\") "
                          "VALUES ($1, nullif($2, ''), $3::int, nullif($4, '')::int, $5, $6)"_s,
                          {routeId, pointId, QString::number(number), type, icon, u"point %1"_s.arg(number)});
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_backend = std::make_unique<Test::SignedInBackend>();
    }

    // Qt Test calls this before each test function and again for each data row, so surplusPurge
    // gets four separate accounts. Faults are cleared here too because a failed check returns from
    // the test at once and would skip the test's own clearFaults.
    void init()
    {
        resetGlobalLists();
        fixture().backend().server().clearFaults();
        signInNewUser();
    }

    void cleanupTestCase() { m_backend.reset(); }

    void roundTripKeepsEveryPointTypeAndIcon()
    {
        const RouteData route = everyKindOfPoint();
        Test::await(backend().personalRouteSaveAndChange(route));

        const QList<RouteData> loaded = Test::await(backend().personalRoutesLoad());
        QCOMPARE(loaded.size(), 1);
        const RouteData &back = loaded.first();
        QCOMPARE(back.id, route.id);
        QCOMPARE(back.userId, m_user.userId);
        QCOMPARE(back.routeName, u"To the lake"_s);
        QCOMPARE(back.routeDescription, u"Sunday & more"_s);
        QCOMPARE(back.routeCardColor, Color{0xFF00FF00});
        QCOMPARE(back.routeLineColor, RecordColors::routeLine);
        QCOMPARE(back.modelState, ModelState::filled);
        QCOMPARE(back.routeState, RouteState::notCalculated);
        // No drive date was set on the route. It is stored as the text 01.01.1900 00:00:00,
        // checked further down, and comes back as a present value that counts as empty, not as a
        // missing optional.
        QVERIFY(back.lastDriven && isEmptyDate(*back.lastDriven));
        QCOMPARE(pointNames(back), pointNames(route));

        // The stored icon text keeps only the code point; it reads back through the icon table.
        const QList<IconRef> expectedIcons{
            IconRef::solid(0xF3C5),    IconRef::solid(0xF5E7),    IconRef::solid(0xF2F5),   IconRef::solid(0xF2F6),
            IconRef::material(0xE418), IconRef::material(0xE4C9), IconRef::material(0xE4C9)};
        // Icons are compared with expectedIcons instead of the sent ones because the last three
        // change on the way. Solid 0xF601 comes back as material 0xE418, while regular 0xF15B and
        // solid 0xF041 both come back as material 0xE4C9, the same icon an unknown text gets in
        // readingStoredRows.
        for (qsizetype i = 0; i < route.routePoints.size(); ++i) {
            const RoutePoint &sent = route.routePoints[i];
            const RoutePoint &got = back.routePoints[i];
            QCOMPARE(got.id, route.id);
            QCOMPARE(got.routePointId, sent.routePointId);
            QCOMPARE(got.routePointType, sent.routePointType);
            QCOMPARE(got.routePointCoordinates, sent.routePointCoordinates);
            QCOMPARE(got.routePointInputName, sent.routePointInputName);
            QCOMPARE(got.routePointFormattedAddress, sent.routePointFormattedAddress);
            QCOMPARE(got.routePointDescription, sent.routePointDescription);
            QCOMPARE(got.chargingStationId, sent.chargingStationId);
            QCOMPARE(got.chargingStationEnbwId, sent.chargingStationEnbwId);
            QCOMPARE(got.placeId, sent.placeId);
            QCOMPARE(got.routePointIcon, expectedIcons[i]);
            // A plain load leaves the marker at the default position even though the point has
            // coordinates. Placing it is left to reloadPersonalRoutes, tested at the end.
            QCOMPARE(got.routePointMarker, (MarkerSpec{LatLng{}, 30.0, 30.0, expectedIcons[i]}));
            QVERIFY(isEmptyDate(got.routePointReachedDateTime));
        }

        // Reads the raw columns because the load converts them back and would hide a change in the
        // stored form. The colour is eight hex digits without a prefix, so 0xFF00FF00 becomes
        // FF00FF00.
        const auto header = fixture().sqlRows(u"SELECT \"lastDriven\", \"lastRoute\", \"routeCardColor\" "
                                              "FROM \"personalRoutesHeader\" WHERE id = $1"_s,
                                              {route.id})[0];
        QCOMPARE(header["lastDriven"].get<std::string>(), std::string("01.01.1900 00:00:00"));
        QCOMPARE(header["lastRoute"].get<bool>(), false);
        QCOMPARE(header["routeCardColor"].get<std::string>(), std::string("FF00FF00"));
        // Point numbers start at 0, so number 1 is the fast charger, the second point. Its code
        // 0xF5E7 is padded to five hex digits, giving U+0F5E7.
        QCOMPARE(fixture()
                     .sqlRows(u"SELECT \"routePointIcon\" FROM \"personalRoutesPoints\" WHERE id = $1 "
                              "AND \"routePointNumber\" = 1"_s,
                              {route.id})[0]["routePointIcon"]
                     .get<std::string>(),
                 std::string("IconData(U+0F5E7)"));
    }

    void savingAgainLeavesExactlyTheRoutesPoints()
    {
        RouteData route = everyKindOfPoint();
        Test::await(backend().personalRouteSaveAndChange(route));
        const auto firstAccess = fixture().sqlRows(
            u"SELECT \"lastAccess\" FROM \"personalRoutesHeader\" WHERE id = $1"_s, {route.id})[0]["lastAccess"];

        route.routeName = u"Shorter"_s;
        // Going from seven points to two makes leftovers visible: if the old rows were not removed
        // first, five of them would still belong to the route.
        route.routePoints = {route.routePoints.first(), route.routePoints.last()};
        fixture().clearRequestLog();
        Test::await(backend().personalRouteSaveAndChange(route));

        // The header is written in place, never deleted first.
        QStringList calls;
        for (const auto &request : fixture().requestLog())
            calls.append(QString::fromLatin1(request.method) + u' ' + request.path);
        // The expected order is header, removal of the old points, then one POST for each of the
        // two remaining points. As these are separate requests, a save can stop between them,
        // which the next test covers.
        QCOMPARE(calls,
                 (QStringList{u"POST /rest/v1/personalRoutesHeader"_s, u"DELETE /rest/v1/personalRoutesPoints"_s,
                              u"POST /rest/v1/personalRoutesPoints"_s, u"POST /rest/v1/personalRoutesPoints"_s}));
        // This preference turns the POST into an upsert: a row with the same key is updated
        // instead of being refused as a duplicate.
        QVERIFY(fixture().requestLog().first().header("prefer").contains("resolution=merge-duplicates"));
        QCOMPARE(pointRowCount(route.id), 2);
        const QList<RouteData> loaded = Test::await(backend().personalRoutesLoad());
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().routeName, u"Shorter"_s);
        QCOMPARE(pointNames(loaded.first()), (QStringList{u"Home"_s, u"Lake"_s}));
        // A save counts as the route's latest use, which the surplus purge orders by.
        QVERIFY(fixture().sqlRows(u"SELECT \"lastAccess\" FROM \"personalRoutesHeader\" WHERE id = $1"_s,
                                  {route.id})[0]["lastAccess"] != firstAccess);
    }

    void aFailureAfterTheHeaderLeavesTheRouteLoadable_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QStringList>("pointsAfter");
        // The old points stay when they cannot be deleted; once deleted, the route has none until
        // a save succeeds.
        QTest::newRow("deleting-the-old-points")
            << QByteArray("DELETE") << QStringList{u"Home"_s, u"Aunt"_s, u"Lake"_s};
        QTest::newRow("writing-the-first-point") << QByteArray("POST") << QStringList{};
    }

    void aFailureAfterTheHeaderLeavesTheRouteLoadable()
    {
        QFETCH(QByteArray, method);
        QFETCH(QStringList, pointsAfter);

        RouteData route = everyKindOfPoint();
        route.routePoints = {route.routePoints[0], route.routePoints[2], route.routePoints[6]};
        Test::await(backend().personalRouteSaveAndChange(route));

        route.routeName = u"Renamed"_s;
        // The fault is bound to the points path, so the header POST still goes through. That is
        // why the route is expected under its new name while its points are the old ones or none.
        fixture().backend().server().addFault(
            standin::Fault::withStatus(method, u"/rest/v1/personalRoutesPoints"_s, 503));
        Test::LogCapture log;
        // A failed save does not throw to the caller. It ends as a single error in the log, so the
        // log has to be captured before the call.
        Test::await(backend().personalRouteSaveAndChange(route));
        fixture().backend().server().clearFaults();

        QCOMPARE(log.errors().size(), 1);
        QVERIFY(log.errors().first().startsWith(u"DatabaseBackenSupabase - personalRouteSaveAndChange: "_s));
        const QList<RouteData> loaded = Test::await(backend().personalRoutesLoad());
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().routeName, u"Renamed"_s);
        QCOMPARE(pointNames(loaded.first()), pointsAfter);
    }

    void aPointThatCannotBeStoredStopsTheSaveBeforeAnythingIsSent()
    {
        RouteData route = everyKindOfPoint();
        // JSON has no way to write NaN. The bad value sits in the third point, yet the request log
        // must stay empty, so the whole route has to be converted before the header is sent.
        // Otherwise a stored route could lose its old points to a save that cannot finish.
        route.routePoints[2].routePointCoordinates.latitude = std::numeric_limits<double>::quiet_NaN();
        fixture().clearRequestLog();
        Test::LogCapture log;
        Test::await(backend().personalRouteSaveAndChange(route));
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(fixture().requestLog().isEmpty());
    }

    void surplusPurge_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("kept");
        QTest::newRow("ten-of-twelve") << 10 << 10;
        QTest::newRow("twelve-of-twelve") << 12 << 12;
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("negative-counts-as-zero") << -1 << 0;
    }

    void surplusPurge()
    {
        QFETCH(int, maximum);
        QFETCH(int, kept);
        // Twelve last routes; route 1 was used last, route 12 first.
        for (int i = 1; i <= 12; ++i)
            insertHeader(u"%1-last-%2"_s.arg(m_user.userId).arg(i), u"Last %1"_s.arg(i), true, u"01.01.2026 10:00:00"_s,
                         i * 60);
        // This route is older than the twelve last routes, so a purge that ignored the lastRoute
        // flag would remove it first. The other user's last route below guards the limit to the
        // signed-in user in the same way.
        insertHeader(m_user.userId + u"-personal"_s, u"Mine"_s, false, u"01.01.2026 10:00:00"_s, 99999);
        const Test::UserSession other = fixture().newUser(u"other"_s);
        fixture().sqlExec(u"INSERT INTO \"personalRoutesHeader\" (id, \"userId\", \"routeName\", \"routeDescription\", "
                          "\"lastRoute\") VALUES ($1, $2, 'theirs', '', true)"_s,
                          {other.userId + u"-last"_s, other.userId});

        // The purge takes its limit from the global parameters, not from an argument. With 10,
        // routes 1 to 10, used 60 to 600 seconds ago, stay, and routes 11 and 12, at 660 and 720
        // seconds, go. A limit of -1 works like 0 and leaves none.
        globalLists().globalParameters.maxCountLastRoutes = maximum;
        Test::LogCapture log;
        Test::await(backend().personalLastRouteDeleteAll(true));
        QVERIFY(log.errors().isEmpty());

        const auto rows = fixture().sqlRows(u"SELECT \"routeName\" FROM \"personalRoutesHeader\" WHERE \"userId\" = $1 "
                                            "AND \"lastRoute\" ORDER BY \"lastAccess\" DESC"_s,
                                            {m_user.userId});
        QCOMPARE(int(rows.size()), kept);
        // Checks which routes survived, not just how many. The rows come newest first, so row 0
        // has to be "Last 1".
        for (int i = 0; i < kept; ++i)
            QCOMPARE(QString::fromStdString(rows[std::size_t(i)]["routeName"].get<std::string>()),
                     u"Last %1"_s.arg(i + 1));
        QCOMPARE(
            fixture()
                .sqlRows(u"SELECT 1 FROM \"personalRoutesHeader\" WHERE id = $1"_s, {m_user.userId + u"-personal"_s})
                .size(),
            std::size_t(1));
        QCOMPARE(fixture()
                     .sqlRows(u"SELECT 1 FROM \"personalRoutesHeader\" WHERE id = $1"_s, {other.userId + u"-last"_s})
                     .size(),
                 std::size_t(1));
    }

    void purgeLastRoutesKeepsTheShownListInStep_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("onlySurplus");
        QTest::addColumn<QStringList>("listAfter");
        QTest::newRow("personal-routes-shown") << false << true << QStringList{u"kept"_s};
        // The list is emptied even though the single stored route is under the limit of 5 and
        // stays in the database. The list is cleared here, not filled again from the database.
        QTest::newRow("last-routes-shown-surplus") << true << true << QStringList{};
        QTest::newRow("last-routes-shown-all") << true << false << QStringList{};
    }

    void purgeLastRoutesKeepsTheShownListInStep()
    {
        QFETCH(bool, shown);
        QFETCH(bool, onlySurplus);
        QFETCH(QStringList, listAfter);
        insertHeader(newUuid(), u"Last"_s, true, u"01.01.2026 10:00:00"_s, 10);
        globalLists().globalParameters.maxCountLastRoutes = 5;
        globalLists().lastRoutesShown = shown;
        auto kept = std::make_shared<RouteData>();
        kept->routeName = u"kept"_s;
        // This entry has no row in the database, so finding it afterwards shows that the purge
        // left the list untouched.
        globalLists().personalRouteList = {kept};

        Test::await(purgeLastRoutes(onlySurplus));

        QStringList names;
        for (const auto &route : globalLists().personalRouteList)
            names.append(route->routeName);
        QCOMPARE(names, listAfter);
        const std::size_t lastRoutesLeft = onlySurplus ? 1 : 0;
        QCOMPARE(fixture()
                     .sqlRows(u"SELECT 1 FROM \"personalRoutesHeader\" WHERE \"userId\" = $1"_s, {m_user.userId})
                     .size(),
                 lastRoutesLeft);
    }

    void lastRoutesComeNewestFirst()
    {
        // As text, "20.01.2026" sorts before "05.03.2026" and "01.12.2025".
        insertHeader(newUuid(), u"December"_s, true, u"01.12.2025 08:00:00"_s, 30);
        insertHeader(newUuid(), u"March"_s, true, u"05.03.2026 08:00:00"_s, 20);
        insertHeader(newUuid(), u"January"_s, true, u"20.01.2026 08:00:00"_s, 10);
        const QList<RouteData> loaded = Test::await(backend().personalRoutesLoad(true));
        QStringList names;
        for (const RouteData &route : loaded)
            names.append(route.routeName);
        QCOMPARE(names, (QStringList{u"March"_s, u"January"_s, u"December"_s}));
    }

    void readingStoredRows_data()
    {
        QTest::addColumn<QString>("thirdType");
        QTest::addColumn<QString>("thirdIcon");
        QTest::addColumn<int>("routesLoaded");
        QTest::addColumn<IconRef>("thirdRouteIcon");
        QTest::newRow("unknown-icon-text") << u"4"_s << u"IconData(U+0E000)"_s << 3 << IconRef::material(0xE4C9);
        // This row and the next expect the load to end at the bad point and still return the two
        // routes before it. The empty IconRef is a filler there, since the icon is compared just
        // when three routes load.
        QTest::newRow("type-seven-stops-the-load") << u"7"_s << u"IconData(U+0F5E7)"_s << 2 << IconRef{};
        QTest::newRow("no-icon-stops-the-load") << u"4"_s << QString() << 2 << IconRef{};
    }

    void readingStoredRows()
    {
        QFETCH(QString, thirdType);
        QFETCH(QString, thirdIcon);
        QFETCH(int, routesLoaded);
        QFETCH(IconRef, thirdRouteIcon);
        // Personal routes load ordered by id: a, b, c.
        const QString prefix = m_user.userId;
        insertHeader(prefix + u"-a"_s, u"First"_s, false, u"01.01.2026 10:00:00"_s, 0);
        insertHeader(prefix + u"-b"_s, u"Second"_s, false, u"01.01.2026 10:00:00"_s, 0);
        insertHeader(prefix + u"-c"_s, u"Third"_s, false, u"01.01.2026 10:00:00"_s, 0);
        insertPoint(prefix + u"-a"_s, 0, QString(), u"IconData(U+0F3C5)"_s);
        insertPoint(prefix + u"-c"_s, 0, u"2"_s, u"IconData(U+0F3C5)"_s);
        // The column normally refuses NULL, so the rule is lifted for this one data row.
        if (thirdIcon.isEmpty())
            fixture().sqlExec(u"ALTER TABLE \"personalRoutesPoints\" ALTER \"routePointIcon\" DROP NOT NULL"_s);
        // Written without insertPoint because routePointId and the name are to be left out
        // entirely. The missing id is what makes the load create one.
        fixture().sqlExec(u"INSERT INTO \"personalRoutesPoints\" (id, \"routePointNumber\", \"routePointType\", "
                          "\"routePointIcon\") VALUES ($1, 1, $2::int, nullif($3, ''))"_s,
                          {prefix + u"-c"_s, thirdType, thirdIcon});

        Test::LogCapture log;
        const QList<RouteData> loaded = Test::await(backend().personalRoutesLoad());
        // The table is restored before the first check, because a failed QCOMPARE returns at once
        // and would leave later tests with the changed table. The NULL rows go first, as SET NOT
        // NULL fails while one exists.
        if (thirdIcon.isEmpty()) {
            fixture().sqlExec(u"DELETE FROM \"personalRoutesPoints\" WHERE \"routePointIcon\" IS NULL"_s);
            fixture().sqlExec(u"ALTER TABLE \"personalRoutesPoints\" ALTER \"routePointIcon\" SET NOT NULL"_s);
        }

        QCOMPARE(loaded.size(), routesLoaded);
        QCOMPARE(log.errors().size(), routesLoaded == 3 ? 0 : 1);
        if (routesLoaded < 3)
            QVERIFY(log.errors().first().startsWith(u"DatabaseBackendSupabase - personalRoutesLoad: "_s));
        // Missing columns take their defaults.
        const RouteData &first = loaded[0];
        QCOMPARE(first.routeCardColor, RecordColors::transparentBlack);
        QCOMPARE(first.routePoints.size(), 1);
        QCOMPARE(first.routePoints[0].routePointType, RoutePointType::destination);
        QCOMPARE(first.routePoints[0].routePointCoordinates, LatLng{});
        // The second route has a header but no point rows. It still loads, with an empty list, and
        // does not disappear.
        QCOMPARE(loaded[1].routePoints.size(), 0);
        if (routesLoaded == 3) {
            QCOMPARE(loaded[2].routePoints[1].routePointIcon, thirdRouteIcon);
            // A point stored without an id gets a new one at every load.
            const QString firstId = loaded[2].routePoints[1].routePointId;
            QVERIFY(isUuidText(firstId));
            const QList<RouteData> again = Test::await(backend().personalRoutesLoad());
            QVERIFY(again[2].routePoints[1].routePointId != firstId);
        }
    }

    /** A route with a point off the globe is left out with a warning; the routes around it load. */
    void aRouteWithAPointOffTheGlobeIsSkipped_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value"); ///< SQL literal
        QTest::addColumn<QString>("warning");
        QTest::newRow("latitude-1e300") << u"routePointLat"_s << u"1e300"_s
                                        << u"personalRoutesPoints.routePointLat: latitude 1e+300 is off the globe"_s;
        // The expected text stops before the number here, so the check does not depend on how such
        // a value is printed. The warning is matched by its beginning.
        QTest::newRow("latitude-just-past-the-pole")
            << u"routePointLat"_s << u"-90.0000001"_s << u"personalRoutesPoints.routePointLat: latitude"_s;
        QTest::newRow("longitude-1e17") << u"routePointLng"_s << u"1e17"_s
                                        << u"personalRoutesPoints.routePointLng: longitude"_s;
        QTest::newRow("longitude-180.5") << u"routePointLng"_s << u"180.5"_s
                                         << u"personalRoutesPoints.routePointLng: longitude 180.5 is off the globe"_s;
    }
    void aRouteWithAPointOffTheGlobeIsSkipped()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, warning);
        const QString prefix = m_user.userId;
        for (const QString &name : {u"a"_s, u"b"_s, u"c"_s}) {
            insertHeader(prefix + u'-' + name, name, false, u"01.01.2026 10:00:00"_s, 0);
            insertPoint(prefix + u'-' + name, 0, u"1"_s, u"IconData(U+0F3C5)"_s);
            insertPoint(prefix + u'-' + name, 1, u"2"_s, u"IconData(U+0F3C5)"_s, u"q"_s);
        }
        // A column name cannot be a bound parameter, so column and value are put into the
        // statement as text and the id alone is bound. The change hits the second point of route
        // b, the middle one, which shows that the load carries on to c after skipping it.
        fixture().sqlExec(
            u"UPDATE \"personalRoutesPoints\" SET \"%1\" = %2 WHERE id = $1 AND \"routePointNumber\" = 1"_s.arg(column,
                                                                                                                value),
            {prefix + u"-b"_s});

        Test::LogCapture log;
        const QList<RouteData> loaded = Test::await(backend().personalRoutesLoad());

        QStringList names;
        for (const RouteData &route : loaded)
            names.append(route.routeName);
        QCOMPARE(names, (QStringList{u"a"_s, u"c"_s}));
        // Skipping a route is a warning, unlike the unknown type or missing icon in
        // readingStoredRows, which end the load with an error.
        QVERIFY(log.errors().isEmpty());
        QVERIFY2(log.contains(u"DatabaseBackendSupabase - personalRoutesLoad: skipped a row: "_s + warning),
                 qPrintable(log.lines().join(u'\n')));

        // The route shared with another user is refused as a whole, with its one error line.
        const Test::UserSession owner = m_user;
        const Test::UserSession receiver = fixture().newUser(u"receiver"_s);
        m_backend->sendShare(owner, receiver, u"routeShare"_s, prefix + u"-b"_s);
        m_backend->signIn(receiver);
        Test::LogCapture sharedLog;
        // A shared load has no other routes to fall back on, so it throws where the list load
        // skips.
        QVERIFY_THROWS_EXCEPTION(BackendError,
                                 Test::await(backend().personalRouteLoadShared(prefix + u"-b"_s, owner.userId)));
        QCOMPARE(sharedLog.errors().size(), 1);
        QVERIFY2(
            sharedLog.errors().first().startsWith(u"SupaBaseDatabaseBackend - personalRouteLoadShared: "_s + warning),
            qPrintable(sharedLog.errors().first()));
    }

    void deletingTouchesOnlyTheSignedInUsersRoute()
    {
        const RouteData route = everyKindOfPoint();
        Test::await(backend().personalRouteSaveAndChange(route));
        const Test::UserSession owner = m_user;

        signInNewUser();
        // For a user who does not own the route, the delete comes back without throwing and
        // changes nothing. The raw row count has to show this, as all seven points must still be
        // there.
        Test::await(backend().personalRouteDelete(route.id));
        QCOMPARE(pointRowCount(route.id), int(route.routePoints.size()));

        m_backend->signIn(owner);
        Test::await(backend().personalRouteDelete(route.id));
        QCOMPARE(fixture().sqlRows(u"SELECT 1 FROM \"personalRoutesHeader\" WHERE id = $1"_s, {route.id}).size(),
                 std::size_t(0));
        QCOMPARE(pointRowCount(route.id), 0);
    }

    void aSharedRouteReachesOnlyItsReceiver()
    {
        RouteData route = everyKindOfPoint();
        // A real drive date is set so that the copy can be seen to drop it while the owner's route
        // keeps it.
        route.lastDriven = QDateTime(QDate(2026, 2, 14), QTime(9, 30));
        Test::await(backend().personalRouteSaveAndChange(route));
        const Test::UserSession owner = m_user;
        const Test::UserSession receiver = fixture().newUser(u"receiver"_s);

        // Without a share the route stays the owner's: the load raises after its log line.
        m_backend->signIn(receiver);
        {
            Test::LogCapture log;
            QVERIFY_THROWS_EXCEPTION(BackendError,
                                     Test::await(backend().personalRouteLoadShared(route.id, owner.userId)));
            QCOMPARE(log.errors().size(), 1);
            QVERIFY(log.errors().first().startsWith(u"SupaBaseDatabaseBackend - personalRouteLoadShared: "_s));
        }
        // A receiver cannot take the route over by saving under its id.
        {
            Test::LogCapture log;
            RouteData forged = route;
            forged.routeName = u"Mine now"_s;
            // The refusal shows up as one logged error, because a save does not throw. That the
            // owner's route kept its name is checked further down, after signing in as the owner.
            Test::await(backend().personalRouteSaveAndChange(forged));
            QCOMPARE(log.errors().size(), 1);
        }

        m_backend->sendShare(owner, receiver, u"routeShare"_s, route.id);
        const RouteData copy = Test::await(backend().personalRouteLoadShared(route.id, owner.userId));
        // The shared load returns a new route for the receiver, with its own id and an empty drive
        // date. The points have to carry the new id too, or saving the copy would store them under
        // the owner's route.
        QVERIFY(copy.id != route.id);
        QCOMPARE(copy.userId, receiver.userId);
        QCOMPARE(copy.routeName, route.routeName);
        QVERIFY(copy.lastDriven && isEmptyDate(*copy.lastDriven));
        QCOMPARE(pointNames(copy), pointNames(route));
        for (const RoutePoint &p : copy.routePoints)
            QCOMPARE(p.id, copy.id);

        // Stored, the copy is the receiver's own; the owner's route is as it was.
        Test::await(backend().personalRouteSaveAndChange(copy));
        // A count of one also shows that the earlier attempt to save under the owner's id left
        // nothing in the receiver's list.
        QCOMPARE(Test::await(backend().personalRoutesLoad()).size(), 1);
        m_backend->signIn(owner);
        const auto ownerRoute = findRoute(Test::await(backend().personalRoutesLoad()), route.id);
        QVERIFY(ownerRoute);
        QCOMPARE(ownerRoute->routeName, u"To the lake"_s);
        QCOMPARE(*ownerRoute->lastDriven, *route.lastDriven);

        // Once the owner deletes it, the share reaches nothing.
        Test::await(backend().personalRouteDelete(route.id));
        m_backend->signIn(receiver);
        Test::LogCapture log;
        QVERIFY_THROWS_EXCEPTION(BackendError, Test::await(backend().personalRouteLoadShared(route.id, owner.userId)));
        QCOMPARE(log.errors().size(), 1);
    }

    void saveAsLastRouteNamesAndMarksTheRoute()
    {
        auto route = std::make_shared<RouteData>(everyKindOfPoint());
        // With no name, the route takes the name of its last point, here "Lake". saveAsLastRoute
        // changes the object it is given, so the name, the start marker and the bakery's icon are
        // checked on route itself before the load.
        route->routeName.clear();
        Test::await(saveAsLastRoute(route));
        QCOMPARE(route->routeName, u"Lake"_s);
        QCOMPARE(route->routePoints.first().routePointMarker.content,
                 (std::variant<IconRef, MarkerImage>{MarkerImage{u"assets/images/start-location.png"_s, 2.0}}));
        QCOMPARE(route->routePoints[3].routePointIcon, IconRef::regular(0xF15B));
        QVERIFY(globalLists().personalRouteList.isEmpty());

        // Without points there is nothing to take a name from. The route is still stored, with an
        // empty name.
        auto empty = std::make_shared<RouteData>();
        empty->routePoints.clear();
        Test::await(saveAsLastRoute(empty));

        const QList<RouteData> last = Test::await(backend().personalRoutesLoad(true));
        QCOMPARE(last.size(), 2);
        const auto named = findRoute(last, route->id);
        QVERIFY(named);
        QCOMPARE(named->routeName, u"Lake"_s);
        QVERIFY(findRoute(last, empty->id));
        QCOMPARE(findRoute(last, empty->id)->routeName, QString());
        // Both routes were saved as last routes, so they must not turn up among the personal ones.
        QVERIFY(Test::await(backend().personalRoutesLoad(false)).isEmpty());
    }

    void reloadPersonalRoutesSetsMarkers()
    {
        Test::await(backend().personalRouteSaveAndChange(everyKindOfPoint()));
        const auto routes = Test::await(reloadPersonalRoutes());
        QCOMPARE(routes.size(), 1);
        // The entries are shared pointers, so equality means the returned list and the global list
        // hold the same route objects, not equal copies.
        QCOMPARE(globalLists().personalRouteList, routes);
        const RoutePoint &start = routes.first()->routePoints.first();
        QCOMPARE(start.routePointMarker.position, start.routePointCoordinates);
        QCOMPARE(start.routePointMarker.content,
                 (std::variant<IconRef, MarkerImage>{MarkerImage{u"assets/images/start-location.png"_s, 2.0}}));
    }
};

} // namespace velumo

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(velumo::PersonalRoutesTest)
#include "personal_routes_test.moc"
