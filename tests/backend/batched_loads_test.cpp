#include "backend/child_rows.h"
#include "backend/database_backend_supabase.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "model/uuid.h"

#include "signed_in_backend.h"
#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QSet>
#include <QtTest>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

enum class Load { triplogs, routes };

/** What one load gave: its records, the error it raised, the error lines it wrote and how many
 *  requests read child rows. */
struct Outcome {
    QList<Triplog> triplogs;
    QList<RouteData> routes;
    QString raised;
    QStringList errors;
    int childRequests = 0;
};

/** The ids of 36 characters each: two fit into a chunk of 76 bytes ("(", 2 × 36, ",", ")" and the
 *  comma counted after each), a third does not. */
constexpr qsizetype kTwoIdsPerChunk = 76;
constexpr qsizetype kOneIdPerChunk = 1;

} // namespace

/** The loads of trip logs and stored routes read the children of all their parents with one request
 *  per chunk of parent ids, and every list read pages past the service's row cap. */
class BatchedLoadsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Test::SignedInBackend> m_backend;
    Test::UserSession m_user;

    Test::BackendFixture &fixture() { return m_backend->fixture(); }

    /** Parent ids of 36 characters, in the order the load gives them. */
    QString parentId(int index) const
    {
        return m_user.userId.left(27) + u"-parent-"_s + QString::number(index);
    }

    void insertParents(Load load, const QList<int> &childCounts, int badChildOf)
    {
        for (int k = 0; k < childCounts.size(); ++k) {
            const QString id = parentId(k);
            if (load == Load::triplogs) {
                // Newest first: a later parent was changed on an earlier day.
                fixture().sqlExec(u"INSERT INTO triplogs (id, \"userId\", name, \"tempTriplog\", \"changeDateTime\") "
                                  u"VALUES ($1, $2, $3, false, $4)"_s,
                                  {id, m_user.userId, u"trip %1"_s.arg(k), u"%1.01.2026 10:00:00"_s.arg(28 - k)});
            } else {
                fixture().sqlExec(u"INSERT INTO \"personalRoutesHeader\" (id, \"userId\", \"routeName\", "
                                  u"\"routeDescription\", \"lastRoute\") VALUES ($1, $2, $3, '', false)"_s,
                                  {id, m_user.userId, u"route %1"_s.arg(k)});
            }
            for (int c = 0; c < childCounts[k]; ++c) {
                const QString type = k == badChildOf && c == childCounts[k] - 1 ? u"9"_s : u"4"_s;
                if (load == Load::triplogs)
                    fixture().sqlExec(u"INSERT INTO \"triplogsStations\" (id, index, \"triplogStationId\", name, "
                                      u"\"triplogStationType\") VALUES ($1, $2::int, $3, $4, $5::int)"_s,
                                      {id, QString::number(c), u"s%1"_s.arg(c), u"station %1.%2"_s.arg(k).arg(c), type});
                else
                    fixture().sqlExec(u"INSERT INTO \"personalRoutesPoints\" (id, \"routePointNumber\", "
                                      u"\"routePointIcon\", \"routePointName\", \"routePointType\", \"routePointId\") "
                                      u"VALUES ($1, $2::int, 'IconData(U+0E41E)', $3, $4::int, 'p' || $2)"_s,
                                      {id, QString::number(c), u"point %1.%2"_s.arg(k).arg(c), type});
            }
        }
    }

    Outcome runLoad(Load load, qsizetype chunkBytes)
    {
        ChildRows::setMaxChunkBytes(chunkBytes);
        fixture().clearRequestLog();
        Outcome outcome;
        Test::LogCapture log;
        if (load == Load::triplogs) {
            try {
                outcome.triplogs = Test::await(databaseBackend().tripLogLoad(false));
            } catch (const std::exception &error) {
                outcome.raised = QString::fromUtf8(error.what());
            }
        } else {
            outcome.routes = Test::await(databaseBackend().personalRoutesLoad(false));
        }
        ChildRows::setMaxChunkBytes(RestQuery::kMaxInListBytes);
        outcome.errors = log.errors();
        const QString childPath = load == Load::triplogs ? u"/rest/v1/triplogsStations"_s
                                                         : u"/rest/v1/personalRoutesPoints"_s;
        for (const auto &request : fixture().requestLog())
            outcome.childRequests += request.path == childPath ? 1 : 0;
        return outcome;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_backend = std::make_unique<Test::SignedInBackend>();
    }

    void init()
    {
        resetGlobalLists();
        fixture().backend().server().clearFaults();
        m_user = fixture().newUser(u"batched"_s);
        m_backend->signIn(m_user, u"Batch"_s);
    }

    void cleanup() { fixture().backend().server().clearFaults(); }

    void cleanupTestCase() { m_backend.reset(); }

    void chunkedChildReadsGiveWhatReadsPerParentGive_data()
    {
        QTest::addColumn<int>("load");
        QTest::addColumn<QList<int>>("childCounts");
        QTest::addColumn<int>("failingParent"); ///< whose chunk the service refuses; -1: none
        QTest::addColumn<int>("badChildOf");    ///< whose last child row no load can read; -1: none
        for (const auto &[name, load] : {std::pair{"triplogs", Load::triplogs}, std::pair{"routes", Load::routes}}) {
            QTest::addRow("%s-no-child-at-all", name) << int(load) << QList<int>{0, 0, 0, 0} << -1 << -1;
            QTest::addRow("%s-a-parent-without-children", name) << int(load) << QList<int>{2, 0, 3, 1} << -1 << -1;
            QTest::addRow("%s-a-failing-chunk", name) << int(load) << QList<int>{2, 1, 0, 3, 2} << 2 << -1;
            QTest::addRow("%s-a-child-no-load-reads", name) << int(load) << QList<int>{1, 2, 2, 1, 1} << -1 << 3;
        }
    }
    void chunkedChildReadsGiveWhatReadsPerParentGive()
    {
        QFETCH(int, load);
        QFETCH(QList<int>, childCounts);
        QFETCH(int, failingParent);
        QFETCH(int, badChildOf);
        const auto kind = Load(load);
        insertParents(kind, childCounts, badChildOf);
        if (failingParent >= 0) {
            standin::Fault fault = standin::Fault::withStatus(
                "GET", kind == Load::triplogs ? u"/rest/v1/triplogsStations"_s : u"/rest/v1/personalRoutesPoints"_s,
                500, R"({"code":"XX000","message":"the disk is tired","details":null,"hint":null})");
            fault.query = parentId(failingParent).toUtf8();
            fault.times = 0;
            fixture().backend().server().addFault(fault);
        }

        const Outcome perParent = runLoad(kind, kOneIdPerChunk);
        const Outcome chunked = runLoad(kind, kTwoIdsPerChunk);

        const int parents = int(childCounts.size());
        QCOMPARE(perParent.childRequests, parents);
        QCOMPARE(chunked.childRequests, (parents + 1) / 2);
        QCOMPARE(chunked.triplogs, perParent.triplogs);
        QCOMPARE(chunked.routes, perParent.routes);
        QCOMPARE(chunked.raised, perParent.raised);
        QCOMPARE(chunked.errors, perParent.errors);

        // What both give: every parent in order with its children in order, up to a failing one.
        const int stop = failingParent >= 0 ? failingParent : badChildOf >= 0 ? badChildOf : parents;
        // A failing trip-log load raises and gives nothing; a route load keeps the routes before.
        const int shown = kind == Load::routes || stop == parents ? stop : 0;
        QCOMPARE(kind == Load::triplogs ? chunked.triplogs.size() : chunked.routes.size(), shown);
        QCOMPARE(chunked.raised.isEmpty(), kind == Load::routes || stop == parents);
        for (int k = 0; k < shown; ++k) {
            QStringList children;
            if (kind == Load::triplogs) {
                QCOMPARE(chunked.triplogs[k].name, u"trip %1"_s.arg(k));
                for (const TriplogStation &station : chunked.triplogs[k].triplogStations)
                    children.append(station.name);
            } else {
                QCOMPARE(chunked.routes[k].routeName, u"route %1"_s.arg(k));
                for (const RoutePoint &point : chunked.routes[k].routePoints)
                    children.append(point.routePointName);
            }
            QStringList expected;
            for (int c = 0; c < childCounts[k]; ++c)
                expected.append((kind == Load::triplogs ? u"station %1.%2"_s : u"point %1.%2"_s).arg(k).arg(c));
            QCOMPARE(children, expected);
        }
        QCOMPARE(chunked.errors.size(), stop == parents ? 0 : 1);
        if (failingParent >= 0)
            QVERIFY2(chunked.errors.first().contains(u"HTTP 500 XX000: the disk is tired"_s),
                     qPrintable(chunked.errors.first()));
    }

    /** The children of hundreds of parents: in chunks, each address stays below the request line that
     *  the gateway in front of the hosted service takes; in one list the gateway refuses it (414). */
    void childReadsStayBelowTheGatewaysRequestLine_data()
    {
        QTest::addColumn<bool>("oneList"); // every parent id in one `in` list instead of the client's chunks
        QTest::newRow("the-clients-chunks") << false;
        QTest::newRow("one-list-of-every-id") << true;
    }
    void childReadsStayBelowTheGatewaysRequestLine()
    {
        QFETCH(bool, oneList);
        const bool loaded = !oneList;
        const qsizetype chunkBytes = oneList ? std::numeric_limits<qsizetype>::max() / 2 : RestQuery::kMaxInListBytes;
        QList<int> childCounts(300, 1);
        insertParents(Load::routes, childCounts, -1);

        const Outcome outcome = runLoad(Load::routes, chunkBytes);

        if (loaded) {
            QCOMPARE(outcome.routes.size(), 300);
            QVERIFY(outcome.childRequests > 1);
            QVERIFY(outcome.errors.isEmpty());
            for (const auto &request : fixture().requestLog())
                QVERIFY(request.path.size() + request.query.size() < standin::HttpLimits::hostedGateway().maxRequestLineBytes);
        } else {
            QCOMPARE(outcome.childRequests, 0); // refused before it was read: not in the request log
            QCOMPARE(outcome.errors.size(), 1);
            QVERIFY2(outcome.errors.first().contains(u"HTTP 414"_s), qPrintable(outcome.errors.first()));
        }
    }

    /** More trip logs than the row cap, many changed at the same moment: every one comes back once,
     *  newest first, each with its station. */
    void tripLogsBeyondTheRowCapComeBackWhole()
    {
        const QString prefix = m_user.userId.left(8);
        fixture().sqlExec(u"INSERT INTO triplogs (id, \"userId\", name, \"tempTriplog\", \"changeDateTime\") "
                          u"SELECT $1 || '-' || lpad(g::text, 4, '0'), $2, 'trip ' || g, false, "
                          u"lpad((1 + g % 7)::text, 2, '0') || '.01.2026 10:00:00' FROM generate_series(1, 2500) g"_s,
                          {prefix, m_user.userId});
        fixture().sqlExec(u"INSERT INTO \"triplogsStations\" (id, index, \"triplogStationId\", name) "
                          u"SELECT id, 0, 's', 'at ' || name FROM triplogs WHERE \"userId\" = $1"_s,
                          {m_user.userId});
        fixture().clearRequestLog();

        const QList<Triplog> loaded = Test::await(databaseBackend().tripLogLoad(false));

        QCOMPARE(loaded.size(), 2500);
        QStringList ids;
        for (const Triplog &triplog : loaded) {
            ids.append(triplog.id);
            QCOMPARE(triplog.triplogStations.size(), 1);
            QCOMPARE(triplog.triplogStations.first().name, u"at "_s + triplog.name);
        }
        QStringList expected = ids;
        // Newest day first; trip logs of one moment in the order of their ids.
        std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
            const int dayA = 1 + a.right(4).toInt() % 7;
            const int dayB = 1 + b.right(4).toInt() % 7;
            return dayA != dayB ? dayA > dayB : a < b;
        });
        QCOMPARE(ids, expected);
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 2500);

        QList<QByteArray> ranges;
        for (const auto &request : fixture().requestLog()) {
            if (request.path == u"/rest/v1/triplogs"_s)
                ranges.append(request.header("range"));
        }
        QCOMPARE(ranges, QList<QByteArray>({QByteArray(), "1000-1999", "2000-2499"}));
    }

    void placesBeyondTheRowCapComeBackWhole()
    {
        fixture().sqlExec(u"INSERT INTO \"placeData\" (id, \"userId\", name) "
                          u"SELECT $1 || '-' || lpad(g::text, 4, '0'), $2, 'place ' || g FROM generate_series(1, 1001) g"_s,
                          {m_user.userId.left(8), m_user.userId});
        fixture().clearRequestLog();

        const QList<PlaceData> places = Test::await(databaseBackend().placeLoad());

        QCOMPARE(places.size(), 1001);
        QCOMPARE(places.first().name, u"place 1"_s);
        QCOMPARE(places.last().name, u"place 1001"_s);
        QCOMPARE(fixture().requestLog().size(), 2);
    }

    /** A value holding the characters of the list syntax finds its rows through the client's `in`. */
    void inReadsValuesWithCommasQuotesAndBrackets()
    {
        const QStringList names{u"a,b"_s, u"(x)"_s, u"say \"hi\""_s, u"back\\slash"_s, u")\",("_s, u"plain"_s};
        for (qsizetype i = 0; i < names.size(); ++i)
            fixture().sqlExec(u"INSERT INTO \"placeData\" (id, \"userId\", name) VALUES ($1, $2, $3)"_s,
                              {m_user.userId.left(8) + u"-in-"_s + QString::number(i), m_user.userId, names[i]});
        BackendClient &client = *databaseBackend().client;
        const Rows rows = Test::await(
            client.fetch(client.from(u"placeData"_s).select(u"name"_s).in(u"name"_s, names).order(u"id"_s)))
                              .value();
        QStringList found;
        for (const Json &row : rows)
            found.append(QString::fromStdString(row["name"].get<std::string>()));
        QCOMPARE(found, names);
    }
};

} // namespace velumo

QTEST_GUILESS_MAIN(velumo::BatchedLoadsTest)
#include "batched_loads_test.moc"
