#include "support/backend_fixture.h"
#include "support/test_data.h"

#include "standin/jwt.h"

#include <QDateTime>
#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace velumo::standin {

namespace {

/** "key=value" items, decoded, as one percent-encoded query. */
QString queryOf(const QStringList &items)
{
    QStringList encodedItems;
    for (const QString &item : items) {
        // Splits at the first equals sign, so a value may contain further ones, and an item has to
        // have at least one. Name and value are encoded apart to keep the separator plain, while
        // the ampersand in "name=eq.Alpha & Omega" stays part of the value instead of starting a
        // new item.
        const qsizetype equals = item.indexOf(u'=');
        encodedItems.append(Test::encoded(item.left(equals)) + u'=' + Test::encoded(item.mid(equals + 1)));
    }
    return encodedItems.join(u'&');
}

// Cuts as many characters as the prefix has, without checking that the id starts with it:
// "rest-c1" becomes "c1". The order of the rows is kept, which the order tests rely on.
QStringList idsOf(const Json &rows, const QString &prefix)
{
    QStringList ids;
    for (const auto &row : rows)
        ids.append(QString::fromStdString(row["id"].get<std::string>()).mid(prefix.size()));
    return ids;
}

// Throws when the value is not a string, so a null does not pass for an empty text.
QString text(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

/** The REST interface over raw HTTP: filters, order, writes, upserts, cascades, functions and the
 *  error answers, against the real schema. */
class BackendRestTest : public QObject {
    Q_OBJECT

private:
    Test::BackendFixture *m_fixture = nullptr;
    // Set once in initTestCase. The data slots may use it too, since they run after that.
    Test::UserSession m_user;
    QString m_prefix; ///< keeps this program's car ids apart

    // Takes decoded items, because queryOf encodes them; text that is already encoded would be
    // encoded twice. The owner filter comes first and the items narrow it further, so an update or
    // delete through this query needs its own id item to hit a single car.
    QString carsQuery(const QStringList &items)
    {
        return u"/rest/v1/carData?"_s + queryOf(QStringList{u"userId=eq."_s + m_user.userId} + items);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_fixture = &Test::BackendFixture::instance();
        m_user = m_fixture->newUser(u"rest"_s);
        m_prefix = u"rest-"_s;
        const QString me = m_user.userId;
        // The names hold characters with a meaning in URLs, patterns or lists, and the nulls are
        // spread on purpose: make in c4, mileage in c3 and c4, speed in c2. Absent values are
        // written as null because the objects of one insert must have the same keys, as the
        // "keys-differ" row shows.
        const Json cars = Json::array({
            {{"id", "rest-c1"}, {"userId", me.toStdString()}, {"name", "Alpha & Omega"}, {"make", "VW"},
             {"mileage", 100.5}, {"maximumSpeedKmh", 150}, {"activeCar", "TRUE"}},
            {{"id", "rest-c2"}, {"userId", me.toStdString()}, {"name", "100% electric"}, {"make", "BMW"},
             {"mileage", 2000}, {"maximumSpeedKmh", nullptr}, {"activeCar", "FALSE"}},
            {{"id", "rest-c3"}, {"userId", me.toStdString()}, {"name", "a,b"}, {"make", "O'Neil \"quoted\""},
             {"mileage", nullptr}, {"maximumSpeedKmh", 120}, {"activeCar", "FALSE"}},
            {{"id", "rest-c4"}, {"userId", me.toStdString()}, {"name", "x+y"}, {"make", nullptr},
             {"mileage", nullptr}, {"maximumSpeedKmh", 90}, {"activeCar", "FALSE"}},
        });
        const Test::HttpReply inserted = m_fixture->post(u"/rest/v1/carData"_s, cars, m_user.accessToken);
        QCOMPARE(inserted.status, 201);
        QVERIFY(inserted.body.isEmpty());

        // These three functions cover the kinds of result callsDatabaseFunctions looks at: a
        // single value with an optional argument, a set of rows, and no result.
        m_fixture->sqlExec(u"CREATE FUNCTION public.\"standinTestAdd\"(a integer, b integer DEFAULT 1) "
                           u"RETURNS integer LANGUAGE sql AS 'SELECT a + b'"_s);
        // The query has no user filter, so what a caller gets back depends on the rights the
        // function runs with.
        m_fixture->sqlExec(u"CREATE FUNCTION public.\"standinTestMyCars\"() RETURNS SETOF public.\"carData\" "
                           u"LANGUAGE sql STABLE AS 'SELECT * FROM public.\"carData\" ORDER BY id'"_s);
        m_fixture->sqlExec(u"CREATE FUNCTION public.\"standinTestNothing\"(note text) RETURNS void "
                           u"LANGUAGE sql AS 'SELECT NULL'"_s);
        // Has to follow the CREATE FUNCTION statements, so that the backend's view of the schema
        // includes them.
        m_fixture->backend().reloadSchema();
    }

    // Expected ids are written without the prefix. A row without an order item has to list them in
    // ascending order, because filtersRows sorts the answer in that case.
    void filtersRows_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("ids");

        QTest::newRow("eq-with-ampersand") << QStringList{u"name=eq.Alpha & Omega"_s} << QStringList{u"c1"_s};
        QTest::newRow("eq-with-percent") << QStringList{u"name=eq.100% electric"_s} << QStringList{u"c2"_s};
        QTest::newRow("eq-with-comma") << QStringList{u"name=eq.a,b"_s} << QStringList{u"c3"_s};
        QTest::newRow("eq-with-quotes") << QStringList{u"make=eq.O'Neil \"quoted\""_s} << QStringList{u"c3"_s};
        // A plus in a query string is often read as a space; here "x+y" has to arrive unchanged.
        QTest::newRow("eq-plus-is-literal") << QStringList{u"name=eq.x+y"_s} << QStringList{u"c4"_s};
        // Equality respects case, so the lower-case spelling of c1's name finds no row.
        QTest::newRow("eq-no-match") << QStringList{u"name=eq.alpha & omega"_s} << QStringList{};
        QTest::newRow("eq-integer") << QStringList{u"maximumSpeedKmh=eq.120"_s} << QStringList{u"c3"_s};
        QTest::newRow("eq-boolean") << QStringList{u"activeCar=eq.true"_s} << QStringList{u"c1"_s};
        // c4 has no make, and in SQL a comparison with null is neither true nor false, so c4 is
        // missing although its make is not VW.
        QTest::newRow("neq-skips-nulls") << QStringList{u"make=neq.VW"_s, u"order=id"_s}
                                         << QStringList{u"c2"_s, u"c3"_s};
        // The star stands for any run of characters. "Alpha & Omega" and "a,b" contain a small a;
        // "100% electric" and "x+y" do not.
        QTest::newRow("like-star-is-any-run") << QStringList{u"name=like.*a*"_s, u"order=id"_s}
                                              << QStringList{u"c1"_s, u"c3"_s};
        // The percent sign acts as a wildcard here: taken literally, "100%" would have to equal
        // the whole name and c2 would not be found.
        QTest::newRow("like-percent-is-any-run") << QStringList{u"name=like.100%"_s} << QStringList{u"c2"_s};
        QTest::newRow("like-skips-nulls") << QStringList{u"make=like.*"_s, u"order=id"_s}
                                          << QStringList{u"c1"_s, u"c2"_s, u"c3"_s};
        // The bound is inclusive, so c1 with exactly 100.5 counts beside c2 with 2000. The null
        // mileages of c3 and c4 drop out.
        QTest::newRow("gte-skips-nulls") << QStringList{u"mileage=gte.100.5"_s, u"order=id"_s}
                                         << QStringList{u"c1"_s, u"c2"_s};
        QTest::newRow("lte") << QStringList{u"mileage=lte.100.5"_s} << QStringList{u"c1"_s};
        // Both filters have to hold: 100.5 lies between 100 and 1000, 2000 does not. If the first
        // one alone were applied, c2 would appear here and in the next row as well.
        QTest::newRow("same-column-twice") << QStringList{u"mileage=gte.100"_s, u"mileage=lte.1000"_s}
                                           << QStringList{u"c1"_s};
        QTest::newRow("same-column-twice-empty") << QStringList{u"mileage=gte.1000"_s, u"mileage=lte.100"_s}
                                                 << QStringList{};
        // 2000 comes before 100.5, then the two nulls, which id puts in a fixed order. PostgreSQL
        // puts nulls first in a descending order by default, so the nullslast word has to get
        // through.
        QTest::newRow("order-desc-nulls-last") << QStringList{u"order=mileage.desc.nullslast,id.asc"_s}
                                               << QStringList{u"c2"_s, u"c1"_s, u"c3"_s, u"c4"_s};
        // Here c3 and c4 tie on a null mileage and id.desc puts c4 first; then follow 100.5 and
        // 2000. The default for an ascending order would be nulls last.
        QTest::newRow("order-asc-nulls-first") << QStringList{u"order=mileage.asc.nullsfirst,id.desc"_s}
                                               << QStringList{u"c4"_s, u"c3"_s, u"c1"_s, u"c2"_s};
        QTest::newRow("order-asc-nulls-last") << QStringList{u"order=maximumSpeedKmh.asc.nullslast"_s}
                                              << QStringList{u"c4"_s, u"c3"_s, u"c1"_s, u"c2"_s};
        // Expects order by character code: x, then small a, then capital A, then the digit 1. A
        // language-aware collation would sort "a,b" before "Alpha" and so swap c3 and c1 in this
        // descending list.
        QTest::newRow("order-text") << QStringList{u"order=name.desc"_s}
                                    << QStringList{u"c4"_s, u"c3"_s, u"c1"_s, u"c2"_s};
        // An id in the list that no row has is no error; it adds no row.
        QTest::newRow("in-plain") << QStringList{u"id=in.(rest-c1,rest-c4,rest-none)"_s}
                                  << QStringList{u"c1"_s, u"c4"_s};
        // The quotes keep the comma inside the first value, so the list has two entries and not
        // three.
        QTest::newRow("in-quoted-comma") << QStringList{u"name=in.(\"a,b\",x+y)"_s} << QStringList{u"c3"_s, u"c4"_s};
        // Without the C++ escapes the first entry reads "O'Neil \"quoted\"": inside a quoted
        // value, a backslash keeps the next quote from ending it.
        QTest::newRow("in-escaped-quotes") << QStringList{u"make=in.(\"O'Neil \\\"quoted\\\"\",VW)"_s}
                                           << QStringList{u"c1"_s, u"c3"_s};
        // The closing bracket inside the quotes must not end the list, or the second value, the
        // one that matches c1, would be lost.
        QTest::newRow("in-bracket-inside-quotes") << QStringList{u"name=in.(\"no (such) car\",\"Alpha & Omega\")"_s}
                                                  << QStringList{u"c1"_s};
        QTest::newRow("in-integer") << QStringList{u"maximumSpeedKmh=in.(90,120)"_s} << QStringList{u"c3"_s, u"c4"_s};
        // An empty list is valid and matches no row, so the answer is 200 with an empty array and
        // not a parse error.
        QTest::newRow("in-empty-list") << QStringList{u"id=in.()"_s} << QStringList{};
    }

    void filtersRows()
    {
        QFETCH(QStringList, items);
        QFETCH(QStringList, ids);
        const Test::HttpReply reply = m_fixture->get(carsQuery(QStringList{u"select=id"_s} + items), m_user.accessToken);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("content-type"), QByteArray("application/json; charset=utf-8"));
        const Json rows = reply.json();
        QVERIFY(rows.is_array());
        QStringList actual = idsOf(rows, m_prefix);
        if (items.filter(u"order="_s).isEmpty())
            actual.sort(); // without an order the backend's order is any
        QCOMPARE(actual, ids);
    }

    void selectsColumnsAndKeepsTypes()
    {
        // The blanks around column names are deliberate: they must not become part of a name or
        // make the column unknown.
        const Test::HttpReply reply = m_fixture->get(
            carsQuery({u"select=id, name,activeCar,mileage ,maximumSpeedKmh"_s, u"id=eq.rest-c1"_s}), m_user.accessToken);
        QCOMPARE(reply.status, 200);
        const Json rows = reply.json();
        QCOMPARE(rows.size(), size_t(1));
        const Json &row = rows[0];
        QCOMPARE(row.size(), size_t(5));
        QVERIFY(row["activeCar"].is_boolean()); // written as the text "TRUE", stored as a boolean
        QCOMPARE(row["activeCar"].get<bool>(), true);
        // The parser tells the two kinds apart by how a number is written: 100.5 is a float, while
        // the speed has to come as 150, since 150.0 would be read as a float too.
        QVERIFY(row["mileage"].is_number_float());
        QCOMPARE(row["mileage"].get<double>(), 100.5);
        QVERIFY(row["maximumSpeedKmh"].is_number_integer());
        QCOMPARE(text(row["name"]), u"Alpha & Omega"_s);

        const Test::HttpReply all = m_fixture->get(carsQuery({u"select=*"_s, u"id=eq.rest-c2"_s}), m_user.accessToken);
        const Json full = all.json()[0];
        // Tied to the number of columns in carData, so a schema change that adds or drops one has
        // to change this count.
        QCOMPARE(full.size(), size_t(26)); // every column, null where there is no value
        QVERIFY(full["description"].is_null());
        QVERIFY(full["maximumSpeedKmh"].is_null());
    }

    void updatesOnlyTheNamedColumnsOfTheFilteredRows()
    {
        const QString me = m_user.userId;
        QCOMPARE(m_fixture->post(u"/rest/v1/carData"_s,
                                 {{"id", "rest-u1"}, {"userId", me.toStdString()}, {"name", "before"}, {"make", "Kia"}},
                                 m_user.accessToken)
                     .status,
                 201);
        const Test::HttpReply patched = m_fixture->patch(carsQuery({u"id=eq.rest-u1"_s}), {{"name", "after"}},
                                                         m_user.accessToken);
        QCOMPARE(patched.status, 204);
        // Read back by SQL, so the check does not depend on the REST reads. The make has to stay
        // Kia although the body of the update did not mention it.
        const Json row = m_fixture->sqlRows(u"SELECT name, make FROM \"carData\" WHERE id = 'rest-u1'"_s)[0];
        QCOMPARE(text(row["name"]), u"after"_s);
        QCOMPARE(text(row["make"]), u"Kia"_s);

        QCOMPARE(m_fixture->remove(carsQuery({u"id=eq.rest-u1"_s}), m_user.accessToken).status, 204);
        QCOMPARE(m_fixture->sqlRows(u"SELECT id FROM \"carData\" WHERE id = 'rest-u1'"_s).size(), size_t(0));
    }

    void upsertMergesIntoTheRowWithTheSameKey()
    {
        const std::string me = m_user.userId.toStdString();
        const QString path = u"/rest/v1/userDataSocial?on_conflict=userId,sharedToUser"_s;
        // Both bodies share userId and sharedToUser, the key named in on_conflict, and differ in
        // position and time. The latitude, 48.1 or 48.2, later tells which of them is stored.
        const Json first = {{"userId", me}, {"sharedToUser", "viewer-1"}, {"actualPositionLatitude", 48.1},
                            {"actualPositionLongitude", 9.1}, {"actualPositionDateTime", "01.02.2026 10:00:00"}};
        const Json second = {{"userId", me}, {"sharedToUser", "viewer-1"}, {"actualPositionLatitude", 48.2},
                             {"actualPositionLongitude", 9.2}, {"actualPositionDateTime", "01.02.2026 10:05:00"}};
        const QByteArray merge = "resolution=merge-duplicates,return=minimal";
        QCOMPARE(m_fixture->post(path, first, m_user.accessToken, merge).status, 201);
        // The status is 201 here too, although this request changes a stored row and creates none,
        // so the row count below is what shows the merge.
        QCOMPARE(m_fixture->post(path, second, m_user.accessToken, merge).status, 201);
        Json rows = m_fixture->get(u"/rest/v1/userDataSocial?select=*&userId=eq."_s + m_user.userId, m_user.accessToken).json();
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0]["actualPositionLatitude"].get<double>(), 48.2);
        QCOMPARE(text(rows[0]["actualPositionDateTime"]), u"01.02.2026 10:05:00"_s);

        // Ignoring duplicates keeps the stored row; a plain insert of the same key is a conflict.
        QCOMPARE(m_fixture->post(path, first, m_user.accessToken, "resolution=ignore-duplicates").status, 201);
        // This path has no on_conflict and the call asks for no resolution, so PostgreSQL's unique
        // violation, 23505, reaches the client as status 409.
        const Test::HttpReply conflict = m_fixture->post(u"/rest/v1/userDataSocial"_s, first, m_user.accessToken);
        QCOMPARE(conflict.status, 409);
        QCOMPARE(text(conflict.json()["code"]), u"23505"_s);
        // Read again after both attempts: had either of them written its body, the latitude would
        // be back at 48.1.
        rows = m_fixture->get(u"/rest/v1/userDataSocial?select=*&userId=eq."_s + m_user.userId, m_user.accessToken).json();
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0]["actualPositionLatitude"].get<double>(), 48.2);
    }

    void deletingAHeaderDeletesItsRows()
    {
        const std::string me = m_user.userId.toStdString();
        const QString &token = m_user.accessToken;
        // The header is stored before its points, and the trip before its stations, as the child
        // rows refer to them by id.
        QCOMPARE(m_fixture->post(u"/rest/v1/personalRoutesHeader"_s,
                                 {{"id", "rest-r1"}, {"userId", me}, {"routeName", "r"}, {"routeDescription", "d"},
                                  {"lastRoute", false}},
                                 token)
                     .status,
                 201);
        Json points = Json::array();
        for (int i = 0; i < 3; ++i)
            points.push_back({{"id", "rest-r1"}, {"routePointNumber", i}, {"routePointIcon", "IconData(U+0E41E)"}});
        QCOMPARE(m_fixture->post(u"/rest/v1/personalRoutesPoints"_s, points, token).status, 201);
        QCOMPARE(m_fixture->post(u"/rest/v1/triplogs"_s,
                                 {{"id", "rest-t1"}, {"userId", me}, {"name", "trip"}, {"tempTriplog", false}}, token)
                     .status,
                 201);
        QCOMPARE(m_fixture->post(u"/rest/v1/triplogsStations"_s,
                                 Json::array({{{"id", "rest-t1"}, {"index", 0}, {"triplogStationId", "s0"}},
                                              {{"id", "rest-t1"}, {"index", 1}, {"triplogStationId", "s1"}}}),
                                 token)
                     .status,
                 201);
        // Ordered by point number, so the last of the three rows has to be number 2. The read also
        // shows that the points existed before the delete, without which the empty result at the
        // end would mean little.
        const Json loaded = m_fixture
                                ->get(u"/rest/v1/personalRoutesPoints?select=*&id=eq.rest-r1"
                                      u"&order=id.asc.nullslast,routePointNumber.asc.nullslast"_s,
                                      token)
                                .json();
        QCOMPARE(loaded.size(), size_t(3));
        QCOMPARE(loaded[2]["routePointNumber"].get<int>(), 2);

        // Only the two parent rows are deleted by request; the points and stations have to go with
        // them inside the database.
        QCOMPARE(m_fixture->remove(u"/rest/v1/personalRoutesHeader?id=eq.rest-r1&userId=eq."_s + m_user.userId, token).status, 204);
        QCOMPARE(m_fixture->remove(u"/rest/v1/triplogs?id=eq.rest-t1&tempTriplog=eq.false"_s, token).status, 204);
        // The child tables are counted by SQL, because a 204 for the parent says nothing about
        // them.
        QCOMPARE(m_fixture->sqlRows(u"SELECT 1 FROM \"personalRoutesPoints\" WHERE id = 'rest-r1'"_s).size(), size_t(0));
        QCOMPARE(m_fixture->sqlRows(u"SELECT 1 FROM \"triplogsStations\" WHERE id = 'rest-t1'"_s).size(), size_t(0));
    }

    void fillsDefaultsOfColumnsNeverWritten()
    {
        const std::string me = m_user.userId.toStdString();
        QCOMPARE(m_fixture->post(u"/rest/v1/globalParameter"_s, {{"userId", me}, {"darkMode", true}}, m_user.accessToken).status,
                 201);
        const Json parameter = m_fixture->get(u"/rest/v1/globalParameter?select=id&userId=eq."_s + m_user.userId,
                                              m_user.accessToken)
                                   .json();
        QCOMPARE(parameter.size(), size_t(1));
        // The id was not sent, so the database had to generate it. 36 is the length of a UUID as
        // text: 32 hex digits and four hyphens.
        QCOMPARE(text(parameter[0]["id"]).size(), 36);

        // This car stays in the table. The filter tests have already run by now, and
        // capsAndRangesReads leaves it out with its rest-c* pattern.
        QCOMPARE(m_fixture->post(u"/rest/v1/carData"_s, {{"id", "rest-d1"}, {"userId", me}}, m_user.accessToken).status, 201);
        const Json car = m_fixture->get(carsQuery({u"select=activeCar"_s, u"id=eq.rest-d1"_s}), m_user.accessToken).json();
        // A column left out of the body takes its default, false, and not null; get<bool> would
        // throw on a null.
        QCOMPARE(car[0]["activeCar"].get<bool>(), false);
    }

    // An empty message means that the text is not compared. GET-RANGE, GET-PROFILE and
    // POST-REPRESENTATION are no HTTP methods but marks that make refusesWithTheErrorBody add a
    // header. Codes starting with PGRST belong to the REST layer, while five-character ones such
    // as 42703 are PostgreSQL error codes.
    void refusesWithTheErrorBody_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");

        QTest::newRow("unknown-table") << QByteArray("GET") << u"/rest/v1/cars?select=*"_s << QByteArray() << 404
                                       << u"PGRST205"_s
                                       << u"Could not find the table 'public.cars' in the schema cache"_s;
        QTest::newRow("unknown-column-in-select")
            << QByteArray("GET") << u"/rest/v1/carData?select=id,milage"_s << QByteArray() << 400 << u"42703"_s
            << u"column carData.milage does not exist"_s;
        QTest::newRow("unknown-column-in-filter")
            << QByteArray("GET") << u"/rest/v1/carData?select=id&plate=eq.x"_s << QByteArray() << 400 << u"42703"_s
            << u"column carData.plate does not exist"_s;
        QTest::newRow("unknown-column-in-order")
            << QByteArray("GET") << u"/rest/v1/carData?select=id&order=speed.asc"_s << QByteArray() << 400
            << u"42703"_s << u"column carData.speed does not exist"_s;
        // An unknown column in a body gets a different code and wording from one in the URL, where
        // the three rows above expect 42703.
        QTest::newRow("unknown-column-in-body")
            << QByteArray("POST") << u"/rest/v1/carData"_s << QByteArray("{\"id\":\"x\",\"carMilage\":1}") << 400
            << u"PGRST204"_s << u"Could not find the 'carMilage' column of 'carData' in the schema cache"_s;
        QTest::newRow("unsupported-operator")
            << QByteArray("GET") << u"/rest/v1/carData?select=id&name=ilike.x"_s << QByteArray() << 400
            << u"PGRST100"_s << u"\"failed to parse filter (ilike.x)\" (line 1, column 6)"_s;
        QTest::newRow("filter-without-operator")
            << QByteArray("GET") << u"/rest/v1/carData?select=id&name=x"_s << QByteArray() << 400 << u"PGRST100"_s
            << QString();
        QTest::newRow("in-without-brackets")
            << QByteArray("GET") << u"/rest/v1/carData?select=id&id=in.rest-c1"_s << QByteArray() << 400
            << u"PGRST100"_s << QString();
        // %22 is an encoded quote. It is never closed, so the bracket after it belongs to the
        // value and the list has no end.
        QTest::newRow("in-unclosed-quote")
            << QByteArray("GET") << u"/rest/v1/carData?select=id&id=in.(%22rest-c1)"_s << QByteArray() << 400
            << u"PGRST100"_s << QString();
        // For this method the body column holds the value of the Range header, here a word where
        // two positions are expected.
        QTest::newRow("range-not-a-range") << QByteArray("GET-RANGE") << u"/rest/v1/carData?select=id"_s
                                           << QByteArray("rows") << 416 << u"PGRST103"_s
                                           << u"Requested range not satisfiable"_s;
        // The parameter is refused instead of ignored, so a client cannot take a full result for a
        // limited one.
        QTest::newRow("limit-unsupported") << QByteArray("GET") << u"/rest/v1/carData?select=id&limit=1"_s
                                           << QByteArray() << 400 << u"PGRST100"_s << QString();
        // The name "all" serves as a marker: refusesWithTheErrorBody looks for it after each row
        // to see that no car was changed.
        QTest::newRow("update-without-filter") << QByteArray("PATCH") << u"/rest/v1/carData"_s
                                               << QByteArray("{\"name\":\"all\"}") << 400 << u"21000"_s
                                               << u"UPDATE requires a WHERE clause"_s;
        QTest::newRow("delete-without-filter") << QByteArray("DELETE") << u"/rest/v1/carData"_s << QByteArray()
                                               << 400 << u"21000"_s << u"DELETE requires a WHERE clause"_s;
        // The message quotes 12.0 as it was sent, so the number has to keep its written form on
        // the way; turned into 12 it would be accepted.
        QTest::newRow("real-for-an-integer")
            << QByteArray("PATCH") << u"/rest/v1/carData?id=eq.rest-c1"_s << QByteArray("{\"maximumSpeedKmh\":12.0}")
            << 400 << u"22P02"_s << u"invalid input syntax for type integer: \"12.0\""_s;
        QTest::newRow("text-for-a-boolean")
            << QByteArray("PATCH") << u"/rest/v1/carData?id=eq.rest-c1"_s << QByteArray("{\"activeCar\":\"maybe\"}")
            << 400 << u"22P02"_s << u"invalid input syntax for type boolean: \"maybe\""_s;
        // The body leaves out the name, and 23502 is PostgreSQL's code for a null in a required
        // column. It carries the test user's own id, so that the row's owner is not the reason for
        // the refusal.
        QTest::newRow("missing-required-column")
            << QByteArray("POST") << u"/rest/v1/triplogs"_s
            << (u"{\"id\":\"rest-x\",\"tempTriplog\":true,\"userId\":\""_s + m_user.userId + u"\"}"_s).toUtf8() << 400
            << u"23502"_s << QString();
        QTest::newRow("broken-json") << QByteArray("POST") << u"/rest/v1/carData"_s << QByteArray("{\"id\":")
                                     << 400 << u"PGRST102"_s << u"Empty or invalid json"_s;
        // Each object is valid alone, but one insert has a single column list, so both would need
        // the same keys.
        QTest::newRow("keys-differ") << QByteArray("POST") << u"/rest/v1/carData"_s
                                     << QByteArray("[{\"id\":\"a\"},{\"name\":\"b\"}]") << 400 << u"PGRST102"_s
                                     << u"All object keys must match"_s;
        // Nesting this deep would overflow the stack where a parsed body is copied or written again.
        const QByteArray deep = QByteArray("[").repeated(100000) + QByteArray("]").repeated(100000);
        // The nesting sits in the value of a known column, inside valid JSON, so depth is the
        // reason left for refusing it.
        QTest::newRow("deeply-nested-row") << QByteArray("POST") << u"/rest/v1/carData"_s
                                           << QByteArray("{\"id\":\"deep\",\"name\":") + deep + "}" << 400
                                           << u"PGRST102"_s << u"JSON nested too deeply"_s;
        // Function arguments take another path than table rows and need the same limit.
        QTest::newRow("deeply-nested-argument") << QByteArray("POST") << u"/rest/v1/rpc/userEmailExists"_s
                                                << QByteArray("{\"email\":") + deep + "}" << 400 << u"PGRST102"_s
                                                << u"JSON nested too deeply"_s;
        QTest::newRow("other-schema") << QByteArray("GET-PROFILE") << u"/rest/v1/carData?select=id"_s << QByteArray()
                                      << 406 << u"PGRST106"_s << u"The schema must be one of the following: public"_s;
        QTest::newRow("representation-unsupported")
            << QByteArray("POST-REPRESENTATION") << u"/rest/v1/carData"_s << QByteArray("{\"id\":\"r\"}") << 400
            << u"PGRST100"_s << QString();
    }

    void refusesWithTheErrorBody()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        // The fields are method, path, body, token, whether the API key goes along, and extra
        // headers. The method may still be one of the marks, which the branches below replace
        // before sending.
        Test::RawRequest request{method, path, body, m_user.accessToken, true, {}};
        if (method == "GET-PROFILE") {
            request.method = "GET";
            request.headers.append({QByteArray("Accept-Profile"), QByteArray("auth")});
        }
        // Moves the value from the body column into the header and clears the body, so that a
        // plain GET goes out.
        if (method == "GET-RANGE") {
            request.method = "GET";
            request.headers.append({QByteArray("Range"), body});
            request.body.clear();
        }
        if (method == "POST-REPRESENTATION") {
            request.method = "POST";
            request.headers.append({QByteArray("Prefer"), QByteArray("return=representation")});
        }
        const Test::HttpReply reply = m_fixture->send(request);
        QCOMPARE(reply.status, status);
        const Json error = reply.json();
        QVERIFY2(error.is_object(), reply.body.constData());
        QCOMPARE(text(error["code"]), code);
        // Checks that the keys are there, whatever they hold: a null passes, a missing key does
        // not.
        QVERIFY(error.contains("details"));
        QVERIFY(error.contains("hint"));
        if (!message.isEmpty())
            QCOMPARE(text(error["message"]), message);
        // Nothing was changed on the way.
        QCOMPARE(m_fixture->sqlRows(u"SELECT 1 FROM \"carData\" WHERE name = 'all'"_s).size(), size_t(0));
    }

    /** Values with the characters of the list syntax, written as the client writes them, come back
     *  as stored. */
    void inFilterTakesValuesWithCommasQuotesAndBrackets()
    {
        const std::string me = m_user.userId.toStdString();
        // The last name, made of a bracket, a quote, a comma and an opening bracket, imitates the
        // end of a quoted value and of the list, and so tests the escaping hardest.
        const QStringList names{u"a,b"_s, u"(x)"_s, u"say \"hi\""_s, u"back\\slash"_s, u")\",("_s};
        Json places = Json::array();
        // The index in the id makes order=id return the places in the order of the names. This
        // holds for single digits: as text, "rest-in-10" would sort before "rest-in-2".
        for (qsizetype i = 0; i < names.size(); ++i)
            places.push_back({{"id", "rest-in-" + std::to_string(i)}, {"userId", me}, {"name", names[i].toStdString()}});
        // Would be found if the list were split at the comma inside "a,b", so it must not appear
        // in the answer.
        places.push_back({{"id", "rest-in-other"}, {"userId", me}, {"name", "a"}});
        QCOMPARE(m_fixture->post(u"/rest/v1/placeData"_s, places, m_user.accessToken).status, 201);

        QStringList quoted;
        // Backslashes are doubled before quotes are escaped. The other way round, the backslash
        // put before a quote would be doubled as well and the quote would end the value. The loop
        // variable is a copy because replace changes the string in place.
        for (QString name : names)
            quoted.append(u'"' + name.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s) + u'"');
        // The whole bracketed list is encoded as one value, while the operator before it stays
        // plain.
        const Json rows = m_fixture
                              ->get(u"/rest/v1/placeData?select=id,name&order=id&name=in."_s +
                                        Test::encoded(u'(' + quoted.join(u',') + u')'),
                                    m_user.accessToken)
                              .json();
        QStringList found;
        for (const auto &row : rows)
            found.append(text(row["name"]));
        QCOMPARE(found, names);
    }

    /** The row cap of a read, the rows a Range header asks for, and what the Content-Range says. */
    void capsAndRangesReads_data()
    {
        // A cap of 0 stands for no cap, and an empty range for no Range header. With status 416,
        // ids and contentRange are not compared.
        QTest::addColumn<int>("maxRows");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<bool>("count");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QByteArray>("contentRange");

        const QStringList all{u"c1"_s, u"c2"_s, u"c3"_s, u"c4"_s};
        QTest::newRow("below-the-cap") << 10 << QByteArray() << false << 200 << all << QByteArray("0-3/*");
        QTest::newRow("no-cap") << 0 << QByteArray() << false << 200 << all << QByteArray("0-3/*");
        // Without a count the total is given as a star and the status stays 200, so the answer
        // does not show that c4 was cut off.
        QTest::newRow("cut-at-the-cap") << 3 << QByteArray() << false << 200 << all.mid(0, 3) << QByteArray("0-2/*");
        // With a count the total of 4 is known, and three rows out of four make the answer
        // partial: 206 instead of 200.
        QTest::newRow("cut-with-count") << 3 << QByteArray() << true << 206 << all.mid(0, 3) << QByteArray("0-2/4");
        QTest::newRow("whole-with-count") << 10 << QByteArray() << true << 200 << all << QByteArray("0-3/4");
        // Positions count from 0 and both ends are included. Of 3 to 5 only position 3 exists, so
        // the answer says 3-3 and not the range asked for.
        QTest::newRow("second-page") << 3 << QByteArray("3-5") << true << 206 << all.mid(3) << QByteArray("3-3/4");
        QTest::newRow("range-within-the-cap") << 3 << QByteArray("1-2") << false << 200 << all.mid(1, 2)
                                              << QByteArray("1-2/*");
        // The range has no end, so the cap of 2 sets it: positions 1 and 2.
        QTest::newRow("range-beyond-the-cap") << 2 << QByteArray("1-") << false << 200 << all.mid(1, 2)
                                              << QByteArray("1-2/*");
        // Four rows end at position 3, so a range from 4 is empty. Without a count that is an
        // ordinary empty answer; the next row, with a count, expects 416.
        QTest::newRow("past-the-end") << 3 << QByteArray("4-9") << false << 200 << QStringList{} << QByteArray("*/*");
        QTest::newRow("past-the-end-counted") << 3 << QByteArray("5-9") << true << 416 << QStringList{} << QByteArray();
    }
    void capsAndRangesReads()
    {
        QFETCH(int, maxRows);
        QFETCH(QByteArray, range);
        QFETCH(bool, count);
        QFETCH(int, status);
        QFETCH(QStringList, ids);
        QFETCH(QByteArray, contentRange);
        m_fixture->backend().setMaxRows(maxRows);
        // The pattern keeps the range to the four cars of the setup, whatever other cars the user
        // has by now, and the order gives each position a fixed row.
        Test::RawRequest request{"GET", carsQuery({u"select=id"_s, u"order=id"_s, u"id=like.rest-c*"_s}), {},
                                 m_user.accessToken, true, {}};
        if (!range.isEmpty()) {
            request.headers.append({QByteArray("Range-Unit"), QByteArray("items")});
            request.headers.append({QByteArray("Range"), range});
        }
        if (count)
            request.headers.append({QByteArray("Prefer"), QByteArray("count=exact")});
        const Test::HttpReply reply = m_fixture->send(request);
        // Puts the default cap back before the first comparison: a failing QCOMPARE leaves the
        // function at once, and the shared backend would keep the small cap for the tests that
        // follow.
        m_fixture->backend().setMaxRows(standin::BackendStandin::Options().maxRows);
        QCOMPARE(reply.status, status);
        // A 416 does not carry a list of rows, so idsOf has no ids to read from it.
        if (status == 416)
            return;
        QCOMPARE(idsOf(reply.json(), m_prefix), ids);
        QCOMPARE(reply.header("content-range"), contentRange);
    }

    void callsDatabaseFunctions()
    {
        const QString &token = m_user.accessToken;
        // A single value comes back as bare JSON, just 5, with no object or array around it.
        Test::HttpReply reply = m_fixture->post(u"/rest/v1/rpc/standinTestAdd"_s, {{"a", 2}, {"b", 3}}, token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("5"));
        reply = m_fixture->post(u"/rest/v1/rpc/standinTestAdd"_s, {{"a", 2}}, token); // b has a default
        QCOMPARE(reply.body, QByteArray("3"));

        // The argument names take part in finding the function. With an unknown c and no a there
        // is no match, so the answer is 404, as for something that does not exist, and not 400.
        reply = m_fixture->post(u"/rest/v1/rpc/standinTestAdd"_s, {{"c", 2}}, token);
        QCOMPARE(reply.status, 404);
        QCOMPARE(text(reply.json()["code"]), u"PGRST202"_s);

        // A function runs as the caller: it sees only the caller's rows.
        reply = m_fixture->post(u"/rest/v1/rpc/standinTestMyCars"_s, Json::object(), token);
        QCOMPARE(reply.status, 200);
        // Counted by SQL instead of written as a number, because tests before this one may have
        // left cars behind, such as rest-d1.
        QCOMPARE(idsOf(reply.json(), m_prefix).size(),
                 qsizetype(m_fixture->sqlRows(u"SELECT id FROM \"carData\" WHERE \"userId\" = $1"_s, {m_user.userId}).size()));
        // A new user has no cars, so any row in this answer would belong to somebody else. An
        // empty set is still an array.
        const Test::UserSession other = m_fixture->newUser(u"rest-other"_s);
        QCOMPARE(m_fixture->post(u"/rest/v1/rpc/standinTestMyCars"_s, Json::object(), other.accessToken).body,
                 QByteArray("[]"));

        reply = m_fixture->post(u"/rest/v1/rpc/standinTestNothing"_s, {{"note", "x"}}, token);
        QCOMPARE(reply.status, 204);
    }

    // The field column names the key of the error body that holds the expected text: the missing
    // API key is recognised by its message, the bad tokens by their code.
    void refusesRequestsWithoutValidKeys_data()
    {
        QTest::addColumn<bool>("apiKey");
        QTest::addColumn<QString>("bearer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");

        const QByteArray otherSecret = "another-secret-another-secret-another-secret";
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The token is well formed and runs for another 600 seconds, so expiry cannot be the
        // reason for refusing it; it is signed with a different secret.
        const QString forged = QString::fromLatin1(
            signJwt({{"role", "authenticated"}, {"sub", "x"}, {"exp", now + 600}}, otherSecret));
        QTest::newRow("no-api-key") << false << QString() << 401 << u"message"_s << u"No API key found in request"_s;
        QTest::newRow("foreign-token") << true << forged << 401 << u"code"_s << u"PGRST301"_s;
        QTest::newRow("garbage-token") << true << u"not-a-token"_s << 401 << u"code"_s << u"PGRST301"_s;
    }

    void refusesRequestsWithoutValidKeys()
    {
        QFETCH(bool, apiKey);
        QFETCH(QString, bearer);
        QFETCH(int, status);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const Test::HttpReply reply =
            m_fixture->send({"GET", u"/rest/v1/apiKeys?select=*"_s, {}, bearer, apiKey, {}});
        QCOMPARE(reply.status, status);
        QCOMPARE(text(reply.json()[field.toStdString()]), expected);

        // Leaves out the fixture's own key and sends a wrong one in its place. This has to give
        // another message than a request with no key. It does not depend on the data row and is
        // repeated for each.
        Test::RawRequest wrongKey{"GET", u"/rest/v1/apiKeys?select=*"_s, {}, {}, false, {{"apikey", "wrong"}}};
        const Test::HttpReply refused = m_fixture->send(wrongKey);
        QCOMPARE(refused.status, 401);
        QCOMPARE(text(refused.json()["message"]), u"Invalid API key"_s);
    }

    void logsWhoEachRequestRanAs()
    {
        // Emptied first, so that entries 0 and 1 belong to the two requests below.
        m_fixture->clearRequestLog();
        m_fixture->get(u"/rest/v1/carData?select=id&id=eq.none"_s, m_user.accessToken);
        // Sent without a user token, so it has to be logged as anon, while the first one shows the
        // role and the user's id.
        m_fixture->get(u"/rest/v1/carData?select=id&id=eq.none"_s);
        const QList<LoggedRequest> log = m_fixture->requestLog();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0].note, u"authenticated "_s + m_user.userId);
        // The log keeps the kind of authorization but masks the token itself.
        QCOMPARE(log[0].header("authorization"), QByteArray("Bearer ***"));
        QCOMPARE(log[1].note, u"anon"_s);
        QCOMPARE(log[0].queryItem(u"id"), u"eq.none"_s);
    }
};

} // namespace velumo::standin

QTEST_GUILESS_MAIN(velumo::standin::BackendRestTest)
#include "backend_rest_test.moc"
