/*
 * Exercises a REST backend as different callers and checks which rows of a PostgreSQL database
 * each caller can read or change. A test plants rows through superuser SQL or sends them over
 * HTTP, acts with the access token of one user or with none, and then compares the reply, the
 * stored state or both with the rule. The stored state counts because a write that reaches no row
 * can still be answered like a success. The users, their profiles and A's parent rows are created
 * once before the tests and shared by them, and a running counter keeps the planted ids apart. The
 * last test works below HTTP: it takes on a user's role on a database connection of its own and
 * examines the query plan.
 */
#include "support/backend_fixture.h"
#include "support/test_data.h"

#include "standin/pg_connection.h"

#include <QRegularExpression>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace velumo::standin {

namespace {

// Gives an empty string for JSON null and for anything that is not a string. A NULL column and an
// empty one therefore compare alike, which the checks on sharedDataId and trustedUsers rely on.
QString text(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

/** One row of a table as the matrix uses it: the row itself, the filter that finds it, and a text
 *  column that an update changes. */
struct Target {
    // Goes out unchanged as the request body in the insert cases and through insertAsSuperuser()
    // in the others, so it has to hold what the table requires.
    Json row;
    // Column and value pairs that together identify one row. Child rows need two of them because
    // their id column repeats the parent's id. Values are text even for number columns, see
    // stored().
    QList<std::pair<QString, QString>> key;
    // Must be a column whose planted value is not "changed", since the update cases recognise a
    // successful write by that word.
    QString changeColumn;
};

} // namespace

/** Who may read and change what, as the migrations' rules decide: two users and an anonymous
 *  caller against every table, the share grants and the notification rules. */
class BackendAccessRulesTest : public QObject {
    Q_OBJECT

private:
    // Points at the shared instance and is set in initTestCase(); this class neither creates nor
    // deletes it.
    Test::BackendFixture *m_fixture = nullptr;
    // A owns the planted rows, B is the other signed-in user who tries to reach them, and C is the
    // third party who must gain nothing from a share between A and B.
    Test::UserSession m_a;
    Test::UserSession m_b;
    Test::UserSession m_c;
    // Counts up over the whole run and is not reset between tests, so ids stay unique even though
    // planted rows are left in the database. It also supplies the point numbers and station
    // indexes of child rows.
    int m_counter = 0;

    // An empty token stands for a request without sign-in. Any name other than "A" and "B" ends up
    // there, "C" included, so a matrix row for C would need a branch of its own.
    QString tokenOf(const QString &actor) const
    {
        return actor == u"A" ? m_a.accessToken : actor == u"B" ? m_b.accessToken : QString();
    }

    /** A new row of `table` owned by user A (or a child of A's parent row), with a unique key. */
    Target targetFor(const QString &table)
    {
        // Raised on each call, so two calls for the same table give two separate rows: "acl-1",
        // then "acl-2".
        const std::string id = u"acl-%1"_s.arg(++m_counter).toStdString();
        const std::string a = m_a.userId.toStdString();
        const QString qid = QString::fromStdString(id);
        if (table == u"carData")
            return {{{"id", id}, {"userId", a}, {"name", "car"}}, {{u"id"_s, qid}}, u"name"_s};
        if (table == u"placeData")
            return {{{"id", id}, {"userId", a}, {"name", "place"}}, {{u"id"_s, qid}}, u"name"_s};
        if (table == u"placeDataShared")
            return {{{"id", id}, {"userId", a}, {"name", "published"}}, {{u"id"_s, qid}}, u"name"_s};
        if (table == u"personalRoutesHeader")
            return {{{"id", id}, {"userId", a}, {"routeName", "r"}, {"routeDescription", "d"}, {"lastRoute", false}},
                    {{u"id"_s, qid}},
                    u"routeName"_s};
        if (table == u"triplogs")
            return {{{"id", id}, {"userId", a}, {"name", "trip"}, {"tempTriplog", false}}, {{u"id"_s, qid}}, u"name"_s};
        if (table == u"routeConfiguration")
            return {{{"id", id}, {"userId", a}, {"chargingProvider", "enbw"}}, {{u"id"_s, qid}}, u"chargingProvider"_s};
        // This table is keyed by the user, so the counter cannot make the row unique and an
        // earlier one has to go first. Otherwise the row left by the insert case of A would still
        // be found in the insert case of B, where stored() must find nothing.
        if (table == u"globalParameter") {
            m_fixture->sqlExec(u"DELETE FROM \"globalParameter\" WHERE \"userId\" = $1"_s, {m_a.userId});
            return {{{"userId", a}, {"backupAndExportPath", "/tmp"}}, {{u"userId"_s, m_a.userId}}, u"backupAndExportPath"_s};
        }
        // The row has no userId of its own. It belongs to A only through carId, which names the
        // parent car planted in initTestCase(); the points and stations below hang on their
        // parents in the same way.
        if (table == u"carConsumptionMeasurement")
            return {{{"id", id}, {"carId", "acl-parent-car"}, {"carConfiguration", "111"}},
                    {{u"id"_s, qid}},
                    u"carConfiguration"_s};
        // All points made here share the parent's id, so the filter needs the number as well. With
        // the counter at 7 the key is id "acl-parent-route" and routePointNumber "7".
        if (table == u"personalRoutesPoints")
            return {{{"id", "acl-parent-route"}, {"routePointNumber", m_counter}, {"routePointIcon", "IconData(U+0E41E)"},
                     {"routePointName", "p"}},
                    {{u"id"_s, u"acl-parent-route"_s}, {u"routePointNumber"_s, QString::number(m_counter)}},
                    u"routePointName"_s};
        if (table == u"triplogsStations")
            return {{{"id", "acl-parent-trip"}, {"index", m_counter}, {"triplogStationId", id}, {"name", "s"}},
                    {{u"id"_s, u"acl-parent-trip"_s}, {u"triplogStationId"_s, qid}},
                    u"name"_s};
        // No owner column here: access depends on being signed in, not on whose row it is.
        if (table == u"apiKeys")
            return {{{"id", id}, {"key", "k"}, {"interfaceName", "google"}}, {{u"id"_s, qid}}, u"key"_s};
        if (table == u"googleApiCounter")
            return {{{"id", id}, {"userId", a}, {"accessDate", "01.01.2026 10:00:00"}, {"googleApiName", "routes"},
                     {"count", 1}},
                    {{u"id"_s, qid}},
                    u"googleApiName"_s};
        // Ends the whole run, so a table added to matrix_data() without a branch above is noticed
        // at once.
        qFatal("no target for %s", qPrintable(table));
    }

    // Plants a row past the access rules, which PostgreSQL does not apply to a superuser. The
    // database itself turns the JSON values into the column types through json_populate_record, so
    // callers need no casts.
    void insertAsSuperuser(const QString &table, const Json &row)
    {
        // Only the columns present in the row are named. A column left out gets the table's
        // default, whereas selecting the whole populated record would write NULL into it.
        QStringList columns;
        for (const auto &item : row.items())
            columns.append(u"\""_s + QString::fromStdString(item.key()) + u'"');
        const QString list = columns.join(u", "_s);
        // The same list serves as target and as selection, so the two orders cannot differ. For a
        // row with id and userId this gives INSERT INTO "carData" ("id", "userId") SELECT "id",
        // "userId" FROM the record. The quotes keep the mixed-case names, which PostgreSQL would
        // otherwise fold to lower case.
        m_fixture->sqlExec(u"INSERT INTO \"%1\" (%2) SELECT %2 FROM json_populate_record(NULL::\"%1\", $1::json)"_s.arg(
                               table, list),
                           {QString::fromStdString(row.dump())});
    }

    // Joins the key pairs into a query string, apart from encoding for example
    // id=eq.acl-parent-route&routePointNumber=eq.7. Leaving out a pair would let an update or
    // delete reach the sibling rows too.
    QString restFilter(const Target &target) const
    {
        QStringList items;
        for (const auto &[column, value] : target.key)
            items.append(Test::encoded(column) + u"=eq."_s + Test::encoded(value));
        return items.join(u'&');
    }

    /** The target's change column as the database holds it; nothing when the row is gone. */
    std::optional<QString> stored(const QString &table, const Target &target)
    {
        // Reads as superuser, so the answer shows what is really stored and not what the acting
        // user may see.
        QStringList conditions;
        QStringList values;
        for (const auto &[column, value] : target.key) {
            // Appending first makes the list size the one-based number of the placeholder: the
            // first pair becomes $1, the second $2.
            values.append(value);
            // The cast to text lets number columns such as routePointNumber be compared with the
            // text values of the key.
            conditions.append(u"\"%1\"::text = $%2"_s.arg(column).arg(values.size()));
        }
        const Json rows = m_fixture->sqlRows(
            u"SELECT \"%1\"::text AS value FROM \"%2\" WHERE %3"_s.arg(target.changeColumn, table, conditions.join(u" AND "_s)),
            values);
        if (rows.empty())
            return std::nullopt;
        // A row whose column is NULL still gives a value, the empty string, so has_value() tells
        // whether the row exists and nothing else.
        return text(rows[0]["value"]);
    }

    // Sends as the user whose token is given. The sender named in the fields is a separate claim,
    // and the tests set the two apart on purpose to try a forged one.
    Test::HttpReply sendNotification(const Test::UserSession &as, const Json &fields)
    {
        Json row = {{"id", u"acl-n-%1"_s.arg(++m_counter).toStdString()},
                    {"read", false},
                    {"notificationPlatformSend", false},
                    {"notificationDateTime", "01.03.2026 12:00:00"},
                    {"messageTitle", "t"},
                    {"messageText", "m"}};
        // Copied over the defaults afterwards, so a field given by the caller wins over the one
        // above, the generated id included.
        for (const auto &item : fields.items())
            row[item.key()] = item.value();
        return m_fixture->post(u"/rest/v1/notifications"_s, row, as.accessToken);
    }

    // A refused request and one that finds nothing both come back as an empty array: either way
    // the user sees no rows. Tests that need to know which of the two happened look at the status
    // of get() themselves.
    Json read(const QString &path, const Test::UserSession &as)
    {
        const Test::HttpReply reply = m_fixture->get(path, as.accessToken);
        return reply.status == 200 ? reply.json() : Json::array();
    }

private Q_SLOTS:
    // Qt Test runs this once before the test functions. The users have to exist before the rows,
    // since the rows carry their ids.
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_fixture = &Test::BackendFixture::instance();
        m_a = m_fixture->newUser(u"anna"_s);
        m_b = m_fixture->newUser(u"ben"_s);
        m_c = m_fixture->newUser(u"carl"_s);
        // The name and picture set here are what aNotificationCarriesItsRealSender() later expects
        // to find on a delivered notification. The false flag makes all three profiles match the
        // filter in usersReachOnlyTheirOwnProfile().
        for (const Test::UserSession *user : {&m_a, &m_b, &m_c})
            insertAsSuperuser(u"userData"_s, {{"id", user->userId.toStdString()},
                                              {"email", user->email.toStdString()},
                                              {"name", u"Name of %1"_s.arg(user->email).toStdString()},
                                              {"imageUint8ListString", "cGljdHVyZQ=="},
                                              {"denyAllSocialContacts", false}});
        const std::string a = m_a.userId.toStdString();
        // These three parents have fixed ids because targetFor() names them when it builds child
        // rows. The car is also the record that the forged offers try to open up.
        insertAsSuperuser(u"carData"_s, {{"id", "acl-parent-car"}, {"userId", a}});
        insertAsSuperuser(u"personalRoutesHeader"_s, {{"id", "acl-parent-route"}, {"userId", a}, {"routeName", "r"},
                                                      {"routeDescription", "d"}, {"lastRoute", false}});
        insertAsSuperuser(u"triplogs"_s, {{"id", "acl-parent-trip"}, {"userId", a}, {"name", "t"}, {"tempTriplog", false}});
    }

    void matrix_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("actor");
        QTest::addColumn<bool>("allowed");

        // Four operations by three actors give 12 cases for a table. With nine owner-only tables
        // and three special ones that makes 144 rows, named like "carData-read-A".
        const QStringList operations = {u"read"_s, u"insert"_s, u"update"_s, u"delete"_s};
        const QStringList actors = {u"A"_s, u"B"_s, u"anon"_s};
        const auto add = [](const QString &table, const QString &operation, const QString &actor, bool allowed) {
            QTest::addRow("%s-%s-%s", qPrintable(table), qPrintable(operation), qPrintable(actor))
                << table << operation << actor << allowed;
        };
        // Rows of their owner (A) alone, and rows that belong to such a row.
        for (const QString &table : {u"carData"_s, u"placeData"_s, u"personalRoutesHeader"_s, u"triplogs"_s,
                                     u"routeConfiguration"_s, u"globalParameter"_s, u"carConsumptionMeasurement"_s,
                                     u"personalRoutesPoints"_s, u"triplogsStations"_s})
            for (const QString &operation : operations)
                for (const QString &actor : actors)
                    add(table, operation, actor, actor == u"A");
        // Published places: every signed-in user reads them, only the publisher changes them.
        for (const QString &operation : operations)
            for (const QString &actor : actors)
                add(u"placeDataShared"_s, operation, actor, actor == u"A" || (actor == u"B" && operation == u"read"));
        // Keys: read by signed-in users only, written by nobody through the interface.
        for (const QString &operation : operations)
            for (const QString &actor : actors)
                add(u"apiKeys"_s, operation, actor, actor != u"anon" && operation == u"read");
        // The usage counter: written by its own user, read by nobody.
        for (const QString &operation : operations)
            for (const QString &actor : actors)
                add(u"googleApiCounter"_s, operation, actor, actor == u"A" && operation == u"insert");
    }

    // Each case builds a target of its own, so none depends on what an earlier one left behind.
    // The status alone is not enough: inserts, updates and deletes are also judged by what
    // stored() finds afterwards.
    void matrix()
    {
        QFETCH(QString, table);
        QFETCH(QString, operation);
        QFETCH(QString, actor);
        QFETCH(bool, allowed);
        const Target target = targetFor(table);
        const QString token = tokenOf(actor);
        // Names exactly one row. The read case appends its select to it, which works because the
        // filter already opened the query string.
        const QString rowPath = u"/rest/v1/%1?%2"_s.arg(table, restFilter(target));

        // The insert is the one operation that must start without the row, so it is handled before
        // the row is planted.
        if (operation == u"insert") {
            const Test::HttpReply reply = m_fixture->post(u"/rest/v1/"_s + table, target.row, token);
            // A refusal depends on who asks: 401 without a token, 403 for a signed-in user. A
            // storing an API key, for instance, expects 403.
            QCOMPARE(reply.status, allowed ? 201 : actor == u"anon" ? 401 : 403);
            // Looked up as superuser because the writer may not be able to read the row back: A
            // may insert into googleApiCounter but not read from it.
            QCOMPARE(stored(table, target).has_value(), allowed);
            return;
        }
        // Planted past the rules, since some tables let no actor insert, apiKeys for one. The
        // operation under test then meets an existing row whoever acts.
        insertAsSuperuser(table, target.row);
        const std::optional<QString> before = stored(table, target);
        // Without this check a row that was never planted would pass as one that is rightly
        // hidden, or as one that was deleted.
        QVERIFY(before.has_value());
        if (operation == u"read") {
            const Test::HttpReply reply = m_fixture->get(rowPath + u"&select=*"_s, token);
            // Rules that filter rows answer 200 with an empty list, so the status does not show
            // whether the row was visible. B reading A's car gets such an answer and counts as not
            // having seen it.
            const bool seen = reply.status == 200 && reply.json().size() == 1;
            QCOMPARE(seen, allowed);
            if (!allowed)
                QVERIFY2(reply.status == 200 || reply.status == 401 || reply.status == 403, reply.body.constData());
        } else if (operation == u"update") {
            const Test::HttpReply reply =
                m_fixture->patch(rowPath, {{target.changeColumn.toStdString(), "changed"}}, token);
            // 204 is accepted for forbidden updates too, because a write whose rows are all
            // filtered out succeeds without touching any. The next check decides.
            QVERIFY2(reply.status == 204 || reply.status == 401 || reply.status == 403, reply.body.constData());
            QCOMPARE(stored(table, target) == u"changed"_s, allowed);
        } else {
            const Test::HttpReply reply = m_fixture->remove(rowPath, token);
            QVERIFY2(reply.status == 204 || reply.status == 401 || reply.status == 403, reply.body.constData());
            // A refused delete leaves the row in place, so a value is still stored and the left
            // side is false, as expected for B and for the anonymous caller.
            QCOMPARE(!stored(table, target).has_value(), allowed);
        }
    }

    // The attempts by the wrong user are sent without looking at their status. What counts is the
    // state read as superuser afterwards.
    void usersReachOnlyTheirOwnProfile()
    {
        const QString byIdA = u"/rest/v1/userData?select=*&id=eq."_s + m_a.userId;
        QCOMPARE(read(byIdA, m_a).size(), size_t(1));
        QCOMPARE(read(byIdA, m_b).size(), size_t(0));
        // Asked through get() and not read(), as the refusal itself is expected here and not
        // merely an empty list.
        QCOMPARE(m_fixture->get(byIdA).status, 401);
        // B sees its own row only, whatever it filters by.
        const Json everything = read(u"/rest/v1/userData?select=id&denyAllSocialContacts=eq.false"_s, m_b);
        // The profiles of A, B and C all carry the flag the filter asks for, so a single row shows
        // that the rule narrows the result beyond the filter.
        QCOMPARE(everything.size(), size_t(1));
        QCOMPARE(text(everything[0]["id"]), m_b.userId);

        // A writes first, so B's attempt has a known value to overwrite: the city must still be
        // "Ulm" and not "Bonn".
        QCOMPARE(m_fixture->patch(u"/rest/v1/userData?id=eq."_s + m_a.userId, {{"city", "Ulm"}}, m_a.accessToken).status, 204);
        m_fixture->patch(u"/rest/v1/userData?id=eq."_s + m_a.userId, {{"city", "Bonn"}}, m_b.accessToken);
        // Moving one's own row onto another id is refused as well.
        m_fixture->patch(u"/rest/v1/userData?id=eq."_s + m_b.userId, {{"id", m_a.userId.toStdString()}}, m_b.accessToken);
        QCOMPARE(text(m_fixture->sqlRows(u"SELECT city FROM \"userData\" WHERE id = $1"_s, {m_a.userId})[0]["city"]), u"Ulm"_s);
        // If the move had worked, no row would be left under B's id.
        QCOMPARE(m_fixture->sqlRows(u"SELECT 1 FROM \"userData\" WHERE id = $1"_s, {m_b.userId}).size(), size_t(1));

        // Nobody deletes a profile through the interface, nor writes one for somebody else.
        m_fixture->remove(byIdA, m_a.accessToken);
        QCOMPARE(m_fixture->sqlRows(u"SELECT 1 FROM \"userData\" WHERE id = $1"_s, {m_a.userId}).size(), size_t(1));
        // Has an account but no profile row yet, so its id is free for both attempts below. The
        // refused one by A comes first, while no existing row could be the reason for the refusal.
        const Test::UserSession newcomer = m_fixture->newUser(u"newcomer"_s);
        QCOMPARE(m_fixture->post(u"/rest/v1/userData"_s, {{"id", newcomer.userId.toStdString()}}, m_a.accessToken).status, 403);
        QCOMPARE(m_fixture->post(u"/rest/v1/userData"_s, {{"id", newcomer.userId.toStdString()}}, newcomer.accessToken).status,
                 201);
    }

    void aShareNotificationGrantsExactlyTheSharedRecord_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("shareClass");

        // Each table is paired with the one class of offer that opens it. The test body needs
        // tables with both an id and a userId column.
        QTest::newRow("car") << u"carData"_s << u"carShare"_s;
        QTest::newRow("place") << u"placeData"_s << u"placeShare"_s;
        QTest::newRow("route") << u"personalRoutesHeader"_s << u"routeShare"_s;
    }

    // Walks one offer through its life: no access before it, none through an offer of the wrong
    // class, read access to one record while it exists, and none once it is deleted.
    void aShareNotificationGrantsExactlyTheSharedRecord()
    {
        QFETCH(QString, table);
        QFETCH(QString, shareClass);
        const Target shared = targetFor(table);
        // A second record of the same owner that is never offered. It would show up if the grant
        // covered the owner's rows and not just the one record.
        const Target kept = targetFor(table);
        insertAsSuperuser(table, shared.row);
        insertAsSuperuser(table, kept.row);
        const QString sharedId = text(shared.row["id"]);
        // Asks for all of A's rows in the table and not for the shared id, so an access that is
        // too wide shows up as additional rows.
        const QString ofA = u"/rest/v1/%1?select=id&userId=eq.%2&order=id"_s.arg(table, m_a.userId);
        QCOMPARE(read(ofA, m_b).size(), size_t(0));

        // An offer of another class, or one for another record, grants nothing.
        const QString wrongClass = shareClass == u"carShare" ? u"placeShare"_s : u"carShare"_s;
        // The notification itself is accepted with 201; only its effect is missing. For a car the
        // wrong class is "placeShare", for a place or a route it is "carShare".
        QCOMPARE(sendNotification(m_a, {{"userId", m_b.userId.toStdString()}, {"sharedUserId", m_a.userId.toStdString()},
                                        {"sharedDataId", sharedId.toStdString()}, {"notificationClass", wrongClass.toStdString()}})
                     .status,
                 201);
        QCOMPARE(read(ofA, m_b).size(), size_t(0));

        const Test::HttpReply offer =
            sendNotification(m_a, {{"userId", m_b.userId.toStdString()}, {"sharedUserId", m_a.userId.toStdString()},
                                   {"sharedDataId", sharedId.toStdString()}, {"notificationClass", shareClass.toStdString()}});
        QCOMPARE(offer.status, 201);
        const Json seen = read(ofA, m_b);
        // A owns at least two rows here, the shared and the kept one, so exactly one proves the
        // limit.
        QCOMPARE(seen.size(), size_t(1));
        QCOMPARE(text(seen[0]["id"]), sharedId);
        QCOMPARE(read(ofA, m_c).size(), size_t(0)); // the offer is B's alone

        if (table == u"personalRoutesHeader") {
            // A shared route comes with its points; the points of A's other routes stay hidden.
            insertAsSuperuser(u"personalRoutesPoints"_s, {{"id", sharedId.toStdString()}, {"routePointNumber", 0},
                                                          {"routePointIcon", "IconData(U+0E41E)"}});
            // Both routes get a point with the same number, so the two reads below differ only in
            // the route they ask for.
            insertAsSuperuser(u"personalRoutesPoints"_s, {{"id", text(kept.row["id"]).toStdString()},
                                                          {"routePointNumber", 0}, {"routePointIcon", "IconData(U+0E41E)"}});
            QCOMPARE(read(u"/rest/v1/personalRoutesPoints?select=id&id=eq."_s + sharedId, m_b).size(), size_t(1));
            QCOMPARE(read(u"/rest/v1/personalRoutesPoints?select=id&id=eq."_s + text(kept.row["id"]), m_b).size(), size_t(0));
            m_fixture->remove(u"/rest/v1/personalRoutesPoints?id=eq."_s + sharedId, m_b.accessToken);
            // Checked as superuser, since B's delete may be answered without an error even though
            // it removed nothing.
            QCOMPARE(m_fixture->sqlRows(u"SELECT 1 FROM \"personalRoutesPoints\" WHERE id = $1"_s, {sharedId}).size(), size_t(1));
        }

        // Reading is all the grant gives.
        m_fixture->patch(u"/rest/v1/%1?id=eq.%2"_s.arg(table, sharedId), {{shared.changeColumn.toStdString(), "changed"}},
                         m_b.accessToken);
        m_fixture->remove(u"/rest/v1/%1?id=eq.%2"_s.arg(table, sharedId), m_b.accessToken);
        // Has to come before the comparison below: an empty optional also differs from "changed",
        // so a row deleted by B would pass that one unnoticed.
        QVERIFY(stored(table, shared).has_value());
        QVERIFY(stored(table, shared) != u"changed"_s);

        // When the receiver deletes the offer, the grant goes with it.
        const QString offerId = text(m_fixture
                                         ->sqlRows(u"SELECT id FROM notifications WHERE \"userId\" = $1 AND \"sharedDataId\" = $2 "
                                                   u"AND \"notificationClass\" = $3"_s,
                                                   {m_b.userId, sharedId, shareClass})[0]["id"]);
        // The class was part of the lookup because the earlier offer of the wrong class has the
        // same receiver and record. That one stays behind, and the check below shows that it still
        // grants nothing.
        QCOMPARE(m_fixture->remove(u"/rest/v1/notifications?id=eq."_s + offerId, m_b.accessToken).status, 204);
        QCOMPARE(read(ofA, m_b).size(), size_t(0));
    }

    void aNotificationCarriesItsRealSender_data()
    {
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("status");

        // B is the real sender in each row, so only the one that names B as sender is accepted.
        QTest::newRow("own-name") << u"A"_s << u"B"_s << 201;
        QTest::newRow("forged-sender") << u"A"_s << u"C"_s << 403;
        // The receiver is B itself here: if this went through, B could write its own permission to
        // read A's car.
        QTest::newRow("forged-sender-to-oneself") << u"B"_s << u"A"_s << 403;
        QTest::newRow("no-sender") << u"A"_s << QString() << 403;
    }

    void aNotificationCarriesItsRealSender()
    {
        QFETCH(QString, receiver);
        QFETCH(QString, sender);
        QFETCH(int, status);
        const auto idOf = [this](const QString &who) {
            return who == u"A" ? m_a.userId : who == u"B" ? m_b.userId : who == u"C" ? m_c.userId : QString();
        };
        // The name and the picture are made up, so the checks at the end can tell them from the
        // values of B's profile.
        Json fields = {{"userId", idOf(receiver).toStdString()},
                       {"notificationClass", "carShare"},
                       {"sharedDataId", "acl-parent-car"},
                       {"sharedUserName", "Somebody Else"},
                       {"sharedUserImageUint8ListString", "Zm9yZ2Vk"}};
        // For the "no-sender" row the field is left out altogether and not sent as an empty
        // string.
        if (!sender.isEmpty())
            fields["sharedUserId"] = idOf(sender).toStdString();
        const Test::HttpReply reply = sendNotification(m_b, fields); // B sends every one of them
        QCOMPARE(reply.status, status);
        if (status != 201) {
            // PostgreSQL's code for insufficient privilege, which shows that the database refused
            // the row and not some earlier step.
            QCOMPARE(text(reply.json()["code"]), u"42501"_s);
            // A forged offer of A's car to B would have let B read it.
            QCOMPARE(read(u"/rest/v1/carData?select=id&id=eq.acl-parent-car"_s, m_b).size(), size_t(0));
            return;
        }
        // Name and picture come from the sender's own profile, not from the request.
        const Json received = read(u"/rest/v1/notifications?select=*&userId=eq."_s + m_a.userId +
                                       u"&sharedUserId=eq."_s + m_b.userId + u"&order=createTimestamp.desc"_s,
                                   m_a);
        // Sorted newest first, so the first entry is the notification just sent, even if B sent A
        // others before.
        QVERIFY(!received.empty());
        QCOMPARE(text(received[0]["sharedUserName"]), u"Name of "_s + m_b.email);
        QCOMPARE(text(received[0]["sharedUserImageUint8ListString"]), u"cGljdHVyZQ=="_s);
    }

    void onlyTheReceiverMarksANotificationAndOnlyItsFlags()
    {
        // A is the sender and B the receiver throughout this test. The shared record id starts
        // empty, so an attempt to fill it in later is easy to see.
        QCOMPARE(sendNotification(m_a, {{"userId", m_b.userId.toStdString()}, {"sharedUserId", m_a.userId.toStdString()},
                                        {"notificationClass", "textMessage"}, {"sharedDataId", ""}})
                     .status,
                 201);
        // sendNotification() makes up the id and returns only the reply, so the row is looked up
        // by its receiver and class, taking the newest.
        const QString id = text(m_fixture->sqlRows(u"SELECT id FROM notifications WHERE \"userId\" = $1 AND "
                                                   u"\"notificationClass\" = 'textMessage' ORDER BY \"createTimestamp\" DESC"_s,
                                                   {m_b.userId})[0]["id"]);
        const QString path = u"/rest/v1/notifications?id=eq."_s + id;
        // Queries again on each call, so every check sees the state after the requests before it.
        const auto flags = [&] { return m_fixture->sqlRows(u"SELECT read, \"sharedDataId\" FROM notifications WHERE id = $1"_s, {id})[0]; };

        m_fixture->patch(path, {{"read", true}}, m_a.accessToken); // the sender
        m_fixture->patch(path, {{"read", true}}, m_c.accessToken); // a stranger
        // One look covers both attempts above, since either of them would have set the flag.
        QCOMPARE(flags()["read"].get<bool>(), false);
        // Marking is allowed to the receiver alone, and both flags may be set in one request.
        QCOMPARE(m_fixture->patch(path, {{"read", true}, {"notificationPlatformSend", true}}, m_b.accessToken).status, 204);
        QCOMPARE(flags()["read"].get<bool>(), true);
        // Pointing a received offer at another record of the sender would forge a grant.
        const Test::HttpReply retarget = m_fixture->patch(path, {{"sharedDataId", "acl-parent-car"}}, m_b.accessToken);
        QCOMPARE(retarget.status, 403);
        QCOMPARE(text(flags()["sharedDataId"]), QString());

        // A stranger cannot delete it; its sender can (withdrawing an offer).
        m_fixture->remove(path, m_c.accessToken);
        // Must be checked before the sender deletes, as afterwards the row is gone in any case.
        QCOMPARE(m_fixture->sqlRows(u"SELECT 1 FROM notifications WHERE id = $1"_s, {id}).size(), size_t(1));
        // Deletes by sender and class and not by id, so it would take any other text message of A
        // along as well.
        QCOMPARE(m_fixture->remove(u"/rest/v1/notifications?sharedUserId=eq."_s + m_a.userId +
                                       u"&notificationClass=eq.textMessage"_s,
                                   m_a.accessToken)
                     .status,
                 204);
        QCOMPARE(m_fixture->sqlRows(u"SELECT 1 FROM notifications WHERE id = $1"_s, {id}).size(), size_t(0));
    }

    // Works with users of its own, as it changes trust lists and needs closed profiles, which
    // would disturb the tests that use A, B and C.
    void onlyAnAcceptedRequestPutsAUserOnAnothersTrustList()
    {
        const Test::UserSession asker = m_fixture->newUser(u"asker"_s);
        const Test::UserSession stranger = m_fixture->newUser(u"stranger"_s);
        const Test::UserSession friendly = m_fixture->newUser(u"friendly"_s);
        insertAsSuperuser(u"userData"_s, {{"id", asker.userId.toStdString()}, {"email", asker.email.toStdString()},
                                          {"name", "Asker"}, {"trustedUsers", ""}, {"denyAllSocialContacts", false}});
        // Both refuse social contacts, so they are absent from the asker's directory until a trust
        // link exists. Only one of them will accept a request; the other is the control.
        for (const Test::UserSession *closed : {&stranger, &friendly})
            insertAsSuperuser(u"userData"_s, {{"id", closed->userId.toStdString()}, {"email", closed->email.toStdString()},
                                              {"name", "Closed"}, {"userName", "closed"}, {"denyAllSocialContacts", true}});
        const QString ownRow = u"/rest/v1/userData?id=eq."_s + asker.userId;
        // Reads as superuser and goes through text(), so a list that is NULL and one that is empty
        // both compare equal to QString().
        const auto listOf = [this](const QString &id) {
            return text(m_fixture->sqlRows(u"SELECT \"trustedUsers\" FROM \"userData\" WHERE id = $1"_s, {id})[0]["trustedUsers"]);
        };
        // Asks with the asker's token, since what the directory shows depends on who looks.
        const auto seesInDirectory = [&](const QString &id) {
            return read(u"/rest/v1/userDirectory?select=id,name&id=eq."_s + id, asker).size() == 1;
        };

        // Listing somebody through one's own row is not a trust link: the rest of the save is kept.
        QCOMPARE(m_fixture->patch(ownRow, {{"trustedUsers", (stranger.userId + u';' + friendly.userId).toStdString()},
                                           {"city", "Ulm"}},
                                  asker.accessToken)
                     .status,
                 204);
        // The request was answered with 204 although its list was dropped: the column is corrected
        // without failing the save, and the city from the same request is stored.
        QCOMPARE(listOf(asker.userId), QString());
        QCOMPARE(text(m_fixture->sqlRows(u"SELECT city FROM \"userData\" WHERE id = $1"_s, {asker.userId})[0]["city"]),
                 u"Ulm"_s);
        QVERIFY(!seesInDirectory(stranger.userId));
        QVERIFY(!seesInDirectory(friendly.userId));
        // Nor is a new row that arrives with a list.
        const Test::UserSession newcomer = m_fixture->newUser(u"newcomer-list"_s);
        QCOMPARE(m_fixture->post(u"/rest/v1/userData"_s,
                                 {{"id", newcomer.userId.toStdString()}, {"trustedUsers", stranger.userId.toStdString()}},
                                 newcomer.accessToken)
                     .status,
                 201);
        // The same holds for an insert: the row is created and only its list is discarded.
        QCOMPARE(listOf(newcomer.userId), QString());

        // Accepting the asker's request lists the accepting user, who then shows in the directory.
        QCOMPARE(sendNotification(asker, {{"userId", friendly.userId.toStdString()},
                                          {"sharedUserId", asker.userId.toStdString()},
                                          {"notificationClass", "trustedUserAdded"}})
                     .status,
                 201);
        // The argument names whose list grows, and the token decides who is put on it. Here
        // friendly calls with the asker's id and so lands on the asker's list. The asker's request
        // has to be sent before this call.
        QCOMPARE(m_fixture->post(u"/rest/v1/rpc/userAddToTrustedUser"_s, {{"userId", asker.userId.toStdString()}},
                                 friendly.accessToken)
                     .status,
                 204);
        QCOMPARE(listOf(asker.userId), friendly.userId);
        QVERIFY(seesInDirectory(friendly.userId));

        // A save keeps the accepted entry, drops a new one, and may drop the accepted one too.
        QCOMPARE(m_fixture->patch(ownRow, {{"trustedUsers", (stranger.userId + u';' + friendly.userId).toStdString()}},
                                  asker.accessToken)
                     .status,
                 204);
        // Two ids were sent, stranger and friendly joined by a semicolon. Only the second was
        // already accepted, so it alone remains.
        QCOMPARE(listOf(asker.userId), friendly.userId);
        QVERIFY(!seesInDirectory(stranger.userId));
        // Taking somebody off needs no consent from the other side, and the directory entry
        // disappears with the trust link.
        QCOMPARE(m_fixture->patch(ownRow, {{"trustedUsers", ""}}, asker.accessToken).status, 204);
        QCOMPARE(listOf(asker.userId), QString());
        QVERIFY(!seesInDirectory(friendly.userId));
    }

    void aSharedPositionIsSeenByItsViewerAlone()
    {
        // One position is kept for each pair of sharer and viewer. With the merge preference on
        // the request, a further post for the same pair updates the row instead of failing as a
        // duplicate.
        const QString path = u"/rest/v1/userDataSocial?on_conflict=userId,sharedToUser"_s;
        const Json share = {{"userId", m_a.userId.toStdString()}, {"sharedToUser", m_b.userId.toStdString()},
                            {"actualPositionLatitude", 48.7}, {"actualPositionLongitude", 9.1},
                            {"actualPositionDateTime", "01.03.2026 12:00:00"}};
        QCOMPARE(m_fixture->post(path, share, m_a.accessToken, "resolution=merge-duplicates").status, 201);
        const QString ofA = u"/rest/v1/userDataSocial?select=*&userId=eq."_s + m_a.userId;
        QCOMPARE(read(ofA + u"&sharedToUser=eq."_s + m_b.userId, m_b).size(), size_t(1));
        // C sees nothing even without naming a viewer in the filter, so the rule and not the query
        // hides the row.
        QCOMPARE(read(ofA, m_c).size(), size_t(0));
        QCOMPARE(m_fixture->get(ofA).status, 401);

        // The viewer can neither move nor withdraw the sharer's position, nor share in the sharer's name.
        m_fixture->patch(u"/rest/v1/userDataSocial?userId=eq."_s + m_a.userId, {{"actualPositionLatitude", 0.0}},
                         m_b.accessToken);
        m_fixture->remove(u"/rest/v1/userDataSocial?userId=eq."_s + m_a.userId, m_b.accessToken);
        // Covers both attempts of B: at(0) throws if the row was withdrawn, and the latitude would
        // be 0.0 if it was moved.
        QCOMPARE(read(ofA, m_a).at(0)["actualPositionLatitude"].get<double>(), 48.7);
        // Keeps A as the sharer but names C as the viewer, a pair not stored yet. The post is
        // therefore a real insert and not a merge into the existing row.
        Json forged = share;
        forged["sharedToUser"] = m_c.userId.toStdString();
        QCOMPARE(m_fixture->post(path, forged, m_b.accessToken, "resolution=merge-duplicates").status, 403);

        QCOMPARE(m_fixture->remove(u"/rest/v1/userDataSocial?userId=eq."_s + m_a.userId, m_a.accessToken).status, 204);
        QCOMPARE(read(ofA, m_a).size(), size_t(0));
    }

    void measurementsOfADeletedCarReachNoLaterOwnerOfItsId()
    {
        // B shares a car with A, so A knows its id; B records a drive, then deletes the car.
        const std::string carId = u"acl-gone-car-%1"_s.arg(++m_counter).toStdString();
        QCOMPARE(m_fixture->post(u"/rest/v1/carData"_s, {{"id", carId}, {"userId", m_b.userId.toStdString()}}, m_b.accessToken)
                     .status,
                 201);
        QCOMPARE(m_fixture->post(u"/rest/v1/carConsumptionMeasurement"_s,
                                 {{"id", carId + "-drive"}, {"carId", carId}, {"speed", 88.0}, {"carConfiguration", "111"}},
                                 m_b.accessToken)
                     .status,
                 201);
        const QString ofCar = u"/rest/v1/carConsumptionMeasurement?select=*&carId=eq."_s + QString::fromStdString(carId);
        // Makes sure the drive was there and visible to its owner, as the empty reads further down
        // would otherwise prove nothing.
        QCOMPARE(read(ofCar, m_b).size(), size_t(1));
        // Frees the id, so that the next insert by another user can succeed with 201.
        QCOMPARE(m_fixture->remove(u"/rest/v1/carData?id=eq."_s + QString::fromStdString(carId), m_b.accessToken).status, 204);

        // A stores a car of its own under that id: B's drive must not come with it.
        QCOMPARE(m_fixture->post(u"/rest/v1/carData"_s, {{"id", carId}, {"userId", m_a.userId.toStdString()}}, m_a.accessToken)
                     .status,
                 201);
        // Measurements are reached through the car they name, so a drive left behind would now
        // count as A's.
        QCOMPARE(read(ofCar, m_a).size(), size_t(0));
        // Shows that the drive is gone from the table and not merely hidden from A.
        QCOMPARE(m_fixture->sqlRows(u"SELECT 1 FROM \"carConsumptionMeasurement\" WHERE \"carId\" = $1"_s,
                                    {QString::fromStdString(carId)})
                     .size(),
                 size_t(0));
    }

    /** The plan of a child read as the stand-in runs it for a signed-in user (the rows of a chunk of
     *  parents): the child rows come through the index of their parent column, the rule's list of
     *  the caller's parents once per statement through the owner index. Among other owners' rows,
     *  as a database shared by many users holds them. */
    void childReadsUseTheIndexesOfTheirRules_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("childIndex");
        QTest::addColumn<QString>("parentIndex"); ///< a pattern
        QTest::addColumn<QStringList>("tables");  ///< none of them read from start to end

        // The 1000 in the limit lies above the 450 rows expected, so it cuts nothing off.
        QTest::newRow("trip-log-stations")
            << u"SELECT * FROM \"public\".\"triplogsStations\" WHERE \"public\".\"triplogsStations\".\"id\" = ANY($1) "
               u"ORDER BY \"id\" ASC NULLS LAST, \"index\" ASC NULLS LAST LIMIT 1000"_s
            << u"triplogsStations_id_idx"_s << u"triplogs_userId_idx"_s
            << QStringList{u"triplogsStations"_s, u"triplogs"_s};
        // The pattern accepts either of two indexes on the header table, as both avoid reading it
        // from start to end.
        QTest::newRow("route-points")
            << u"SELECT * FROM \"public\".\"personalRoutesPoints\" WHERE \"public\".\"personalRoutesPoints\".\"id\" = "
               u"ANY($1) ORDER BY \"id\" ASC NULLS LAST, \"routePointNumber\" ASC NULLS LAST LIMIT 1000"_s
            << u"personalRoutesPoints_pkey"_s << u"personalRoutesHeader_(userId|lastAccess)_idx"_s
            << QStringList{u"personalRoutesPoints"_s, u"personalRoutesHeader"_s};
        // Takes just the first id out of the array, so the test can bind the same kind of
        // parameter to all three statements although this one asks for a single car.
        QTest::newRow("car-measurements")
            << u"SELECT * FROM \"public\".\"carConsumptionMeasurement\" WHERE \"carId\" = ($1::text[])[1] "
               u"AND \"carConfiguration\" = '111' ORDER BY \"id\" ASC NULLS LAST LIMIT 1000"_s
            << u"carConsumptionMeasurement_carId_idx"_s << u"carData_userId_idx"_s
            << QStringList{u"carConsumptionMeasurement"_s, u"carData"_s};
    }
    void childReadsUseTheIndexesOfTheirRules()
    {
        QFETCH(QString, read);
        QFETCH(QString, childIndex);
        QFETCH(QString, parentIndex);
        QFETCH(QStringList, tables);
        // A fresh user for each data row, so the row counts below are exact and not mixed with
        // rows of an earlier run.
        const Test::UserSession owner = m_fixture->newUser(u"plan"_s);
        // Begins each planted id and so ties the child rows below to the parents of this run
        // through their LIKE conditions.
        const QString prefix = owner.userId.left(8);
        // The owner's rows among those of twenty other owners.
        m_fixture->sqlExec(
            u"INSERT INTO triplogs (id, \"userId\", name, \"tempTriplog\") "
            u"SELECT $1 || '-t' || o || '-' || g, CASE o WHEN 0 THEN $2 ELSE $1 || '-other-' || o END, 'trip', false "
            u"FROM generate_series(0, 20) o, generate_series(1, 1000) g"_s,
            {prefix, owner.userId});
        // Three stations for each of the 21,000 trip logs just added (21 owners with 1,000 each)
        // make 63,000 rows, of which 3,000 are the owner's.
        m_fixture->sqlExec(u"INSERT INTO \"triplogsStations\" (id, index, \"triplogStationId\") "
                           u"SELECT t.id, i, 's' FROM triplogs t, generate_series(0, 2) i WHERE t.id LIKE $1 || '-t%'"_s,
                           {prefix});
        // Owner number 0 is the real user, 1 to 20 are made-up ids. With 300 routes each that
        // gives 6,300 rows.
        m_fixture->sqlExec(
            u"INSERT INTO \"personalRoutesHeader\" (id, \"userId\", \"routeName\", \"routeDescription\", \"lastRoute\") "
            u"SELECT $1 || '-r' || o || '-' || g, CASE o WHEN 0 THEN $2 ELSE $1 || '-other-' || o END, 'r', '', false "
            u"FROM generate_series(0, 20) o, generate_series(1, 300) g"_s,
            {prefix, owner.userId});
        // Five points for each route, numbered 0 to 4.
        m_fixture->sqlExec(u"INSERT INTO \"personalRoutesPoints\" (id, \"routePointNumber\", \"routePointIcon\") "
                           u"SELECT h.id, i, 'IconData(U+0E41E)' FROM \"personalRoutesHeader\" h, generate_series(0, 4) i "
                           u"WHERE h.id LIKE $1 || '-r%'"_s,
                           {prefix});
        m_fixture->sqlExec(
            u"INSERT INTO \"carData\" (id, \"userId\") "
            u"SELECT $1 || '-c' || o || '-' || g, CASE o WHEN 0 THEN $2 ELSE $1 || '-other-' || o END "
            u"FROM generate_series(0, 20) o, generate_series(1, 100) g"_s,
            {prefix, owner.userId});
        // The configuration is 100 plus the remainder of i by 20, so "111" occurs for i = 11 and i
        // = 31: two of the 40 measurements of each car.
        m_fixture->sqlExec(u"INSERT INTO \"carConsumptionMeasurement\" (id, \"carId\", \"carConfiguration\") "
                           u"SELECT c.id || '-m' || i, c.id, (100 + i % 20)::text FROM \"carData\" c, "
                           u"generate_series(1, 40) i WHERE c.id LIKE $1 || '-c%'"_s,
                           {prefix});
        // Refreshes the planner's statistics after the bulk inserts. Without it the plan could
        // rest on outdated row counts and differ from run to run.
        for (const QString &table : {u"triplogs"_s, u"triplogsStations"_s, u"personalRoutesHeader"_s,
                                     u"personalRoutesPoints"_s, u"carData"_s, u"carConsumptionMeasurement"_s})
            m_fixture->sqlExec(u"ANALYZE public.\"%1\""_s.arg(table));

        // A chunk of 150 of the owner's parents, as the loads ask for them.
        const QString kind = childIndex.startsWith(u"triplogs") ? u"t"_s : childIndex.startsWith(u"personal") ? u"r"_s : u"c"_s;
        // The 0 in each id is the real owner's number, for example prefix-t0-1 to prefix-t0-150.
        // Only 100 cars exist per owner, but the car statement uses just the first id, so the
        // surplus ones do not matter.
        QStringList ids;
        for (int g = 1; g <= 150; ++g)
            ids.append(u"\"%1-%2%3-%4\""_s.arg(prefix, kind, u"0"_s).arg(g));
        // An array literal as PostgreSQL reads it, with braces around the quoted ids, bound as one
        // parameter.
        const QByteArray idArray = '{' + ids.join(u',').toUtf8() + '}';

        auto connection = m_fixture->backend().connectAsSuperuser();
        // The role and claims set below last only until the end of the transaction, so they and
        // the reads have to stay inside it.
        connection->exec(u"BEGIN"_s);
        // Builds the token content that tells the rules who is asking, with the owner's id as
        // "sub".
        const QByteArray claims =
            QByteArray(R"({"role":"authenticated","sub":")") + owner.userId.toUtf8() + QByteArray(R"("})");
        // From here on the statements run as the signed-in role and no longer as superuser.
        // Without this step the rules would not apply and would not appear in the plan either.
        connection->exec(u"SELECT set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)"_s,
                         {claims});
        const PgResult rows = connection->exec(read, {idArray});
        // Plans the same statement with the same parameter and under the same role, so the plan
        // includes the conditions the rules add.
        const PgResult explained = connection->exec(u"EXPLAIN "_s + read, {idArray});
        // Done before the checks, because a failing check returns from the function at once.
        connection->exec(u"ROLLBACK"_s);
        QStringList plan;
        // EXPLAIN returns one row for each line of the plan. They are joined so that names can be
        // searched for and a failure prints the whole plan.
        for (int row = 0; row < explained.rowCount(); ++row)
            plan.append(explained.text(row, 0));
        const QString planText = plan.join(u'\n');

        // 150 trip logs with 3 stations give 450, 150 routes with 5 points give 750, and one car
        // has 2 measurements with configuration 111. A smaller count would mean that the rule
        // hides rows from their owner.
        QCOMPARE(rows.rowCount(), kind == u"t" ? 450 : kind == u"r" ? 750 : 2); // the owner's rows, all of them
        QVERIFY2(planText.contains(childIndex), qPrintable(planText));
        QVERIFY2(planText.contains(QRegularExpression(parentIndex)), qPrintable(planText));
        // A hashed subplan is computed once and then probed for each row, while a plain one may
        // run again for every child row.
        QVERIFY2(planText.contains(u"hashed SubPlan"_s), qPrintable(planText)); // the rule's list, once
        // The plan quotes mixed-case names but not a lower-case one such as triplogs, hence two
        // spellings. The trailing space in the second keeps it from matching a longer name that
        // begins the same.
        for (const QString &table : tables)
            QVERIFY2(!planText.contains(u"Seq Scan on \"%1\""_s.arg(table)) &&
                         !planText.contains(u"Seq Scan on %1 "_s.arg(table)),
                     qPrintable(planText));
    }
};

} // namespace velumo::standin

// Runs the tests in an application without a GUI. The class is declared in a source file, so the
// generated moc code has to be included after it.
QTEST_GUILESS_MAIN(velumo::standin::BackendAccessRulesTest)
#include "backend_access_rules_test.moc"
