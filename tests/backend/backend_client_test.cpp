#include "backend/api_keys.h"
#include "backend/backend_client.h"
#include "backend/database_backend_supabase.h"
#include "model/google_api_counter.h"
#include "model/uuid.h"
#include "platform/async.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QtTest>

#include <atomic>

#include <functional>
#include <limits>
#include <optional>

using namespace velumo;
using namespace Qt::StringLiterals;

// Lets a data table carry query-shaping functions as a column: addColumn and QFETCH move values
// through the meta-type system. The macro has to stand at global scope, hence its place before the
// unnamed namespace.
Q_DECLARE_METATYPE(std::function<void(velumo::RestQuery &)>)

namespace {

/** Hands out one fixed access token, as the authentication client would. */
class FixedToken final : public AccessTokenSource {
public:
    explicit FixedToken(QString token) : m_token(std::move(token)) {}
    // Returns a copy, so the stored token stays intact for the next request that asks.
    QCoro::Task<QString> accessTokenForRequest() override { co_return QString(m_token); }

private:
    QString m_token;
};

BackendConfig standinConfig()
{
    BackendConfig config;
    config.baseUrl = Test::BackendFixture::instance().url();
    config.anonKey = Test::BackendFixture::instance().anonKey();
    return config;
}

// Fills only the three columns named here. Tests rely on the rest being absent: a row without
// locationLat serves as the null case, and an untouched description is expected to read back as
// null.
Json placeRow(const QString &id, const QString &userId, const QString &name)
{
    Json row = Json::object();
    row["id"] = toStd(id);
    row["userId"] = toStd(userId);
    row["name"] = toStd(name);
    return row;
}

// Keeps the order of the rows, so comparing the list checks sorting as well as selection. A row
// without a text name throws here instead of being skipped.
QStringList namesOf(const Rows &rows)
{
    QStringList names;
    for (const Json &row : rows)
        names.append(fromStd(row.at("name").get<std::string>()));
    return names;
}

/** A table operation written the way every operation of the backend is: one guard, the first row
 *  taken, a required text column read strictly, one error line, the neutral value. */
QCoro::Task<QString> firstPlaceName(BackendClient &client, QString userId, QString city)
{
    // The strings are taken by value because the coroutine can suspend after the caller's
    // temporaries are gone; the client is only referenced and must outlive the task.
    QString name;
    try {
        RestQuery selection =
            client.from(u"placeData"_s).select(u"id, name"_s).eq(u"userId"_s, userId).eq(u"city"_s, city);
        // A failed request, an empty answer and an unusable name all leave through the one catch
        // below, which is what gives a single log line for each kind of failure.
        const Rows rows = require(co_await client.fetch(std::move(selection)));
        const MapReader reader(firstRow(rows), "placeData");
        name = reader.text("name");
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"placeLoad", std::current_exception());
        co_return QString();
    }
    co_return name;
}

// Joins all captured lines and searches them for each secret. Empty secrets are skipped because
// every string contains the empty string, which would report a leak on each call.
bool logHoldsSecrets(const Test::LogCapture &log, const QStringList &secrets)
{
    const QString all = log.lines().join(u'\n');
    for (const QString &secret : secrets)
        if (!secret.isEmpty() && all.contains(secret))
            return true;
    return false;
}

} // namespace

/** The REST queries as the client builds them, against the PostgreSQL-backed stand-in, run as a
 *  signed-in user so that the access rules apply. */
class BackendClientTest : public QObject {
    Q_OBJECT
private:
    Test::UserSession m_user;
    // The client holds a plain pointer to this token source. Members are destroyed in reverse
    // order, so declaring the token first keeps it alive for as long as the client.
    std::unique_ptr<FixedToken> m_token;
    std::unique_ptr<BackendClient> m_client;

    /** Four places of the user in a city of their own: alpha 1.0, beta 2.0, gamma 3.0, delta without. */
    QString seedPlaces()
    {
        // A fresh city per call separates the rows of one test from those of earlier ones, which
        // stay in the table under the same user.
        const QString city = newUuid();
        const QList<std::pair<QString, std::optional<double>>> places = {
            {u"alpha"_s, 1.0}, {u"beta"_s, 2.0}, {u"gamma"_s, 3.0}, {u"delta"_s, std::nullopt}};
        for (const auto &[name, lat] : places) {
            Json row = placeRow(newUuid(), m_user.userId, name);
            row["city"] = toStd(city);
            // For delta the column is left out of the JSON, so its latitude is stored as null. The
            // filter, ordering and delete tests depend on that.
            if (lat)
                row["locationLat"] = *lat;
            const auto done = Test::await(m_client->execute(m_client->from(u"placeData"_s).insert(row)));
            // A function that returns a value cannot use QVERIFY, whose failure path is a bare
            // return. Ending the process also keeps later checks from running on half-seeded data.
            if (!done.ok())
                qFatal("seeding failed: %s", qPrintable(done.failure().detail));
        }
        return city;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_user = Test::BackendFixture::instance().newUser(u"rest"_s);
        m_token = std::make_unique<FixedToken>(m_user.accessToken);
        m_client = std::make_unique<BackendClient>(standinConfig());
        // The same user's token accompanies the requests of this client, so rows written by the
        // tests must carry m_user.userId to pass the access rules.
        m_client->setAccessTokenSource(m_token.get());
    }
    void cleanupTestCase()
    {
        m_client.reset();
        resetDatabaseBackendForTests();
    }

    // Each value holds characters that mean something in a URL or a filter. Sent unescaped, %41
    // would decode to A, # would start a fragment, and eq.x&id=neq.y would split into a second
    // filter. The values must also differ from any other name stored for this user, because the
    // lookup is not limited to a city and expects exactly one row.
    void valuesArriveIntact_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("ampersand-equals") << u"a&b=c"_s;
        QTest::newRow("percent") << u"100% sure %41"_s;
        QTest::newRow("comma") << u"x,y"_s;
        QTest::newRow("quotes") << u"O'Neil \"quoted\""_s;
        QTest::newRow("plus-hash") << u"a+b#c"_s;
        QTest::newRow("operator-lookalike") << u"eq.x&id=neq.y"_s;
        QTest::newRow("brackets-blanks") << u"  (a) [b] {c}  "_s;
        QTest::newRow("non-ascii") << u"Jürgen Straße ⚡"_s;
    }
    void valuesArriveIntact()
    {
        QFETCH(QString, value);
        const QString id = newUuid();
        QVERIFY(
            Test::await(m_client->execute(m_client->from(u"placeData"_s).insert(placeRow(id, m_user.userId, value))))
                .ok());
        // Stored exactly as given …
        const auto stored = Test::BackendFixture::instance().sqlRows(
            u"SELECT \"name\" FROM public.\"placeData\" WHERE id = $1"_s, {id});
        QCOMPARE(QString::fromStdString(stored.at(0).at("name").get<std::string>()), value);
        // … and found again by an eq filter on that value, and by nothing else.
        const auto rows = Test::await(m_client->fetch(
            m_client->from(u"placeData"_s).select(u"id,name"_s).eq(u"userId"_s, m_user.userId).eq(u"name"_s, value)));
        QVERIFY(rows.ok());
        QCOMPARE(int(rows.value().size()), 1);
        QCOMPARE(fromStd(rows.value()[0].at("id").get<std::string>()), id);
        QCOMPARE(fromStd(rows.value()[0].at("name").get<std::string>()), value);
    }

    void filtersAndOrderSelectTheirRows_data()
    {
        QTest::addColumn<std::function<void(RestQuery &)>>("shape");
        QTest::addColumn<QStringList>("names");
        using Shape = std::function<void(RestQuery &)>;
        // The expected lists come from the four places of seedPlaces. Rows that can return more
        // than one name also set an order, since a select without one promises no sequence.
        QTest::newRow("neq") << Shape([](RestQuery &q) { q.neq(u"name"_s, u"beta"_s).order(u"name"_s); })
                             << QStringList{u"alpha"_s, u"delta"_s, u"gamma"_s};
        QTest::newRow("like") << Shape([](RestQuery &q) { q.like(u"name"_s, u"%mm%"_s); }) << QStringList{u"gamma"_s};
        // The underscore stands for exactly one character, so _eta finds beta. Were it escaped as
        // a literal, nothing would match.
        QTest::newRow("like-underscore") << Shape([](RestQuery &q) { q.like(u"name"_s, u"_eta"_s); })
                                         << QStringList{u"beta"_s};
        // Both bounds are inclusive, so beta at 2.0 appears here and under lte. Delta appears in
        // neither, because a comparison with null is not true.
        QTest::newRow("gte") << Shape([](RestQuery &q) { q.gte(u"locationLat"_s, 2.0).order(u"name"_s); })
                             << QStringList{u"beta"_s, u"gamma"_s};
        QTest::newRow("lte") << Shape([](RestQuery &q) { q.lte(u"locationLat"_s, 2.0).order(u"name"_s); })
                             << QStringList{u"alpha"_s, u"beta"_s};
        QTest::newRow("gte-lte") << Shape([](RestQuery &q) { q.gte(u"locationLat"_s, 1.5).lte(u"locationLat"_s, 2.5); })
                                 << QStringList{u"beta"_s};
        // All pairs have to hold at once, and the map mixes a text value with a number, so both
        // forms are rendered into filters.
        QTest::newRow("match") << Shape([](RestQuery &q) {
            q.match({{u"name"_s, u"alpha"_s}, {u"locationLat"_s, 1.0}});
        }) << QStringList{u"alpha"_s};
        QTest::newRow("order-ascending-nulls-last") << Shape([](RestQuery &q) { q.order(u"locationLat"_s, true); })
                                                    << QStringList{u"alpha"_s, u"beta"_s, u"gamma"_s, u"delta"_s};
        // PostgreSQL puts nulls first when sorting downwards unless told otherwise, so this row
        // shows that the query asks for nulls last explicitly. The ascending row alone could not
        // show it.
        QTest::newRow("order-descending-nulls-last") << Shape([](RestQuery &q) { q.order(u"locationLat"_s, false); })
                                                     << QStringList{u"gamma"_s, u"beta"_s, u"alpha"_s, u"delta"_s};
    }
    void filtersAndOrderSelectTheirRows()
    {
        using Shape = std::function<void(RestQuery &)>;
        QFETCH(Shape, shape);
        QFETCH(QStringList, names);
        const QString city = seedPlaces();
        RestQuery query = m_client->from(u"placeData"_s).select(u"name, locationLat"_s);
        // The user and city filters go on first and the row's own filters are added to the same
        // query. Without the city, places seeded for earlier data rows would be selected too.
        query.eq(u"userId"_s, m_user.userId).eq(u"city"_s, city);
        shape(query);
        const auto rows = Test::await(m_client->fetch(query));
        QVERIFY2(rows.ok(), rows.ok() ? "" : qPrintable(rows.failure().detail));
        QCOMPARE(namesOf(rows.value()), names);
        for (const Json &row : rows.value())
            QCOMPARE(int(row.size()), 2); // only the selected columns
    }

    void updateChangesOnlyTheNamedColumnsOfTheFilteredRows()
    {
        const QString city = seedPlaces();
        Json change = Json::object();
        change["description"] = "changed";
        QVERIFY(
            Test::await(
                m_client->execute(
                    m_client->from(u"placeData"_s).update(change).match({{u"city"_s, city}, {u"name"_s, u"beta"_s}})))
                .ok());
        const auto rows = Test::await(m_client->fetch(m_client->from(u"placeData"_s)
                                                          .select(u"name,description,locationLat"_s)
                                                          .eq(u"city"_s, city)
                                                          .order(u"name"_s)));
        QVERIFY(rows.ok());
        QCOMPARE(namesOf(rows.value()), (QStringList{u"alpha"_s, u"beta"_s, u"delta"_s, u"gamma"_s}));
        for (const Json &row : rows.value()) {
            const bool isBeta = row.at("name") == "beta";
            // The comparison works both ways: beta must have a description and the other three
            // must still have null, so an update that ignored one of its filters fails here.
            QCOMPARE(row.at("description").is_null(), !isBeta);
            if (isBeta) {
                QCOMPARE(row.at("description").get<std::string>(), std::string("changed"));
                QCOMPARE(row.at("locationLat").get<double>(), 2.0); // not named: unchanged
            }
        }
    }

    void deleteRemovesTheFilteredRows()
    {
        // With the bound at 2.0, alpha (1.0) and beta (2.0) go. Gamma (3.0) lies above it, and
        // delta stays because its null latitude does not satisfy the comparison.
        const QString city = seedPlaces();
        QVERIFY(
            Test::await(m_client->execute(
                            m_client->from(u"placeData"_s).deleteRows().eq(u"city"_s, city).lte(u"locationLat"_s, 2.0)))
                .ok());
        const auto rows = Test::await(
            m_client->fetch(m_client->from(u"placeData"_s).select(u"name"_s).eq(u"city"_s, city).order(u"name"_s)));
        QVERIFY(rows.ok());
        QCOMPARE(namesOf(rows.value()), (QStringList{u"delta"_s, u"gamma"_s}));
    }

    void upsertMergesIntoTheRowWithTheSameConflictColumns()
    {
        const QString other = Test::BackendFixture::instance().newUser(u"friend"_s).userId;
        // The first round inserts the row and the second meets the same pair of userId and
        // sharedToUser. One row with 48.2 means it was merged; two rows would mean the conflict
        // columns were ignored, and 48.1 that the new values were dropped.
        for (const double latitude : {48.1, 48.2}) {
            Json row = Json::object();
            row["userId"] = toStd(m_user.userId);
            row["sharedToUser"] = toStd(other);
            row["actualPositionLatitude"] = latitude;
            row["actualPositionLongitude"] = 11.5;
            row["actualPositionDateTime"] = "01.02.2026 10:00:00";
            const auto done = Test::await(
                m_client->execute(m_client->from(u"userDataSocial"_s).upsert(row, {u"userId"_s, u"sharedToUser"_s})));
            QVERIFY2(done.ok(), done.ok() ? "" : qPrintable(done.failure().detail));
        }
        // Filters by userId alone, so a stray second row for this user would be counted even if
        // its other columns were wrong.
        const auto rows = Test::BackendFixture::instance().sqlRows(
            u"SELECT \"actualPositionLatitude\" AS lat FROM public.\"userDataSocial\" WHERE \"userId\" = $1"_s,
            {m_user.userId});
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(rows.at(0).at("lat").get<double>(), 48.2);
    }

    void requestsCarryTheKeyAndTheSessionsToken()
    {
        auto &fixture = Test::BackendFixture::instance();
        // Emptying the log first makes entry 0 this request, and the size check then proves that
        // one fetch causes exactly one request.
        fixture.clearRequestLog();
        QVERIFY(Test::await(m_client->fetch(m_client->from(u"apiKeys"_s).select(u"*"_s))).ok());
        const auto log = fixture.requestLog();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].method, QByteArray("GET"));
        QCOMPARE(log[0].path, u"/rest/v1/apiKeys"_s);
        QVERIFY(!log[0].header("apikey").isEmpty());
        QVERIFY(log[0].header("authorization").startsWith("Bearer "));
        QVERIFY(log[0].note.contains(m_user.userId)); // ran as the signed-in user

        // Without a session the public key is the bearer, and the user's rows stay closed.
        BackendClient anonymous(standinConfig());
        const auto refused = Test::await(anonymous.fetch(anonymous.from(u"placeData"_s).select(u"*"_s)));
        // Both outcomes are accepted: the server may refuse the request outright or answer with no
        // rows. What must not happen is a success that holds rows.
        QVERIFY(!refused.ok() || refused.value().empty());
    }

    // The text column is the expected start of the log line. Where it stops after a colon, as in
    // "placeData.name: ", only the operation and the column are fixed and the wording that follows
    // is left open. The cases reach the same catch from different depths: the connection, the HTTP
    // status, the JSON syntax, the row count and the column type.
    void failedRequestsGiveOneLineAndTheNeutralValue_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("text");
        QTest::newRow("http-error") << 500 << QByteArray(R"({"code":"XX000","message":"internal error"})") << false
                                    << u"DatabaseBackendSupabase - placeLoad: HTTP 500 XX000: internal error"_s;
        QTest::newRow("no-row") << 200 << QByteArray("[]") << false
                                << u"DatabaseBackendSupabase - placeLoad: the answer holds no row"_s;
        QTest::newRow("missing-required-column") << 200 << QByteArray(R"([{"id":"p1"}])") << false
                                                 << u"DatabaseBackendSupabase - placeLoad: placeData.name: "_s;
        QTest::newRow("wrong-type") << 200 << QByteArray(R"([{"id":"p1","name":12}])") << false
                                    << u"DatabaseBackendSupabase - placeLoad: placeData.name: "_s;
        QTest::newRow("not-json") << 200 << QByteArray("<html>") << false
                                  << u"DatabaseBackendSupabase - placeLoad: the answer is not JSON"_s;
        QTest::newRow("connection-dropped") << 0 << QByteArray() << true << u"DatabaseBackendSupabase - placeLoad: "_s;
    }
    void failedRequestsGiveOneLineAndTheNeutralValue()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        QFETCH(QString, text);
        auto &server = Test::BackendFixture::instance().backend().server();
        // The fault answers in place of the table, so no rows are needed and the city "nowhere" is
        // arbitrary.
        server.addFault(drop ? standin::Fault::dropped("GET", u"/rest/v1/placeData"_s)
                             : standin::Fault::withStatus("GET", u"/rest/v1/placeData"_s, status, body));
        Test::LogCapture log;
        const QString name = Test::await(firstPlaceName(*m_client, m_user.userId, u"nowhere"_s));
        // Cleared before the checks, because a failing QCOMPARE returns at once and would leave
        // the fault in place for the tests that follow.
        server.clearFaults();
        QCOMPARE(name, QString());
        QCOMPARE(log.errors().size(), 1);
        QVERIFY2(log.errors().first().startsWith(text), qPrintable(log.errors().first()));
        QVERIFY(!logHoldsSecrets(log, {m_user.accessToken, Test::BackendFixture::instance().anonKey()}));
    }

    void operationReadsTheFirstRow()
    {
        const QString city = seedPlaces();
        Test::LogCapture log;
        const QString name = Test::await(firstPlaceName(*m_client, m_user.userId, city));
        // The query sets no order, so any of the four seeded names may come first. The test
        // therefore asks only for a name and a clean error log.
        QVERIFY(!name.isEmpty());
        QVERIFY(log.errors().isEmpty());
    }

    void refusesRowsWithNumbersThatAreNotFinite()
    {
        Json row = placeRow(newUuid(), m_user.userId, u"nan"_s);
        // JSON has no notation for NaN, and nlohmann::json writes it as null. Sent on, the row
        // would be stored with an empty latitude and no error, so the client has to refuse it
        // before the request.
        row["locationLat"] = std::numeric_limits<double>::quiet_NaN();
        Test::BackendFixture::instance().clearRequestLog();
        const auto done = Test::await(m_client->execute(m_client->from(u"placeData"_s).insert(row)));
        QVERIFY(!done.ok());
        QCOMPARE(done.failure().kind, FailureKind::Invalid);
        QVERIFY(Test::BackendFixture::instance().requestLog().isEmpty()); // nothing was sent
    }
};

/** A table server that answers selects as the hosted service does (its row cap per answer, the
 *  count in the Content-Range), but claims the count and sizes the pages as a test row says. */
class PagedTable {
public:
    qint64 rowCount = 0;         ///< the rows it really has: {"n": 0}, {"n": 1}, …
    qint64 cap = 1;              ///< the most rows an answer holds
    QByteArray claimedTotal;     ///< after the slash of the first answer's Content-Range
    qint64 extraRowsPerPage = 0; ///< rows a page answer holds beyond what was asked for

    // Routes each table path to answer and counts open requests through the server's signals. The
    // public fields are read when a request arrives, so a test sets them after construction but
    // before its first fetch.
    PagedTable() : m_server(u"paged-table"_s)
    {
        m_server.route("GET", u"/rest/v1/*"_s, [this](const standin::HttpRequest &request) { return answer(request); });
        QObject::connect(
            &m_server, &standin::HttpServer::requestReceived, &m_server,
            [this] {
                // Raises the high-water mark without a lock. On failure compare_exchange_weak
                // reloads seen, so the loop ends either when this count is stored or when another
                // thread has stored one at least as high. The direct connection runs this in the
                // thread that emits the signal, which is why the counters are atomic and why an
                // open request is counted at once.
                const int now = ++m_open;
                int seen = m_mostOpen.load();
                while (now > seen && !m_mostOpen.compare_exchange_weak(seen, now)) {
                }
            },
            Qt::DirectConnection);
        QObject::connect(
            &m_server, &standin::HttpServer::requestAnswered, &m_server, [this] { --m_open; }, Qt::DirectConnection);
        m_server.start();
    }

    [[nodiscard]] BackendConfig config() const
    {
        return BackendConfig{.baseUrl = m_server.baseUrl(), .anonKey = u"anon"_s};
    }
    [[nodiscard]] qsizetype requests() const { return m_server.requestLog().size(); }
    /** The most requests that were under way at once, as the server saw them. */
    [[nodiscard]] int mostOpen() const { return m_mostOpen.load(); }

private:
    standin::HttpResponse answer(const standin::HttpRequest &request)
    {
        const QByteArray range = request.header("range");
        qint64 first = 0;
        qint64 last = cap - 1;
        qint64 extra = 0;
        if (!range.isEmpty()) {
            const qsizetype dash = range.indexOf('-');
            first = range.left(dash).toLongLong();
            // The cap applies to ranged requests as well, as a client asking for more than one
            // page's worth would find.
            last = std::min(range.mid(dash + 1).toLongLong(), first + cap - 1);
            extra = extraRowsPerPage;
        }
        // The extra rows are added after the cap, so a page can exceed what was asked for: range
        // 2-3 with one extra row gives 2, 3 and 4. The final limit keeps the server from inventing
        // rows beyond rowCount, and makes last smaller than first when the range starts past the
        // end.
        last = std::min(last + extra, rowCount - 1);
        QByteArray body = "[";
        for (qint64 n = first; n <= last; ++n)
            body += (n > first ? ",{\"n\":" : "{\"n\":") + QByteArray::number(n) + '}';
        body += ']';
        standin::HttpResponse response = standin::HttpResponse::json(200, body);
        const QByteArray total = range.isEmpty() ? claimedTotal : QByteArray::number(rowCount);
        response.setHeader("Content-Range", (last >= first ? QByteArray::number(first) + '-' + QByteArray::number(last)
                                                           : QByteArray("*")) +
                                                '/' + total);
        return response;
    }

    standin::HttpServer m_server;
    std::atomic_int m_open{0};
    std::atomic_int m_mostOpen{0};
};

/** `BackendClient::fetch` over pages, against a server that may lie about the count and the pages. */
class PagingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    // The request count includes the first, unranged one: 40 rows at 2 each take 20 requests. In
    // rows-end-early the first answer holds rows 0 and 1 and two pages hold rows 2 to 5. Each of
    // those two frees a place for another request, so by the time an empty page stops the
    // planning, kPagesInFlight further requests have gone out.
    void readsPagesAFewAtATime_data()
    {
        QTest::addColumn<qint64>("rowCount");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<QByteArray>("claimedTotal");
        QTest::addColumn<qint64>("expectedRows");
        QTest::addColumn<qsizetype>("expectedRequests");
        QTest::newRow("one-answer") << qint64(3) << qint64(5) << QByteArray("3") << qint64(3) << qsizetype(1);
        QTest::newRow("twenty-pages") << qint64(40) << qint64(2) << QByteArray("40") << qint64(40) << qsizetype(20);
        // A star instead of a total gives the client nothing to plan pages from, so the read ends
        // with the 2 rows of the first answer.
        QTest::newRow("count-unknown") << qint64(40) << qint64(2) << QByteArray("*") << qint64(2) << qsizetype(1);
        // The count said 40, but the rows end after 6: the pages under way when the first empty one
        // came back are the last.
        QTest::newRow("rows-end-early") << qint64(6) << qint64(2) << QByteArray("40") << qint64(6)
                                        << qsizetype(1 + 2 + BackendClient::kPagesInFlight);
        // The limit itself is still accepted: 100000 rows in pages of 1000 take 100 requests. One
        // row more is refused in the test below.
        QTest::newRow("count-at-the-bound")
            << BackendClient::kMaxRowsPerRead << qint64(1000) << QByteArray::number(BackendClient::kMaxRowsPerRead)
            << BackendClient::kMaxRowsPerRead << qsizetype(BackendClient::kMaxRowsPerRead / 1000);
    }
    void readsPagesAFewAtATime()
    {
        QFETCH(qint64, rowCount);
        QFETCH(qint64, cap);
        QFETCH(QByteArray, claimedTotal);
        QFETCH(qint64, expectedRows);
        QFETCH(qsizetype, expectedRequests);
        PagedTable table;
        table.rowCount = rowCount;
        table.cap = cap;
        table.claimedTotal = claimedTotal;
        BackendClient client(table.config());

        const Result<Rows> rows = Test::await(client.fetch(client.from(u"t"_s).select(u"*"_s).order(u"n"_s)));

        QVERIFY2(rows.ok(), qPrintable(rows.ok() ? QString() : rows.failure().detail));
        QCOMPARE(qint64(rows.value().size()), expectedRows);
        // Each row carries its own position, so this finds gaps, duplicates and pages joined in
        // the order they arrived instead of the order of their rows.
        for (qint64 n = 0; n < expectedRows; ++n)
            QCOMPARE(rows.value()[std::size_t(n)].at("n").get<qint64>(), n);
        QCOMPARE(table.requests(), expectedRequests);
        // Checks an upper limit only; a client that fetched one page after the other would pass as
        // well.
        QVERIFY2(table.mostOpen() <= BackendClient::kPagesInFlight, qPrintable(QString::number(table.mostOpen())));
    }

    // The expected request count shows how early the client stops. An excessive total is refused
    // after the first answer, with no page requested. An oversized page is noticed only once the
    // first batch is under way, which gives 1 + kPagesInFlight and nothing after it.
    void refusesImplausibleAnswers_data()
    {
        QTest::addColumn<QByteArray>("claimedTotal");
        QTest::addColumn<qint64>("extraRowsPerPage");
        QTest::addColumn<qsizetype>("expectedRequests");
        QTest::addColumn<QString>("detail");
        // One row and a count of 2^63 - 1 once made the client plan a page per row before it sent any.
        QTest::newRow("count-of-int64-max")
            << QByteArray("9223372036854775807") << qint64(0) << qsizetype(1)
            << u"the answer claims 9223372036854775807 rows, more than the 100000 one read takes"_s;
        QTest::newRow("count-above-the-bound") << QByteArray::number(BackendClient::kMaxRowsPerRead + 1) << qint64(0)
                                               << qsizetype(1) << u"the answer claims 100001 rows"_s;
        QTest::newRow("pages-larger-than-asked")
            << QByteArray("40") << qint64(1) << qsizetype(1 + BackendClient::kPagesInFlight)
            << u"a page holds 3 rows, more than the 2 asked for"_s;
    }
    void refusesImplausibleAnswers()
    {
        QFETCH(QByteArray, claimedTotal);
        QFETCH(qint64, extraRowsPerPage);
        QFETCH(qsizetype, expectedRequests);
        QFETCH(QString, detail);
        PagedTable table;
        table.rowCount = 40;
        table.cap = 2;
        table.claimedTotal = claimedTotal;
        table.extraRowsPerPage = extraRowsPerPage;
        BackendClient client(table.config());

        const Result<Rows> rows = Test::await(client.fetch(client.from(u"t"_s).select(u"*"_s).order(u"n"_s)));

        QVERIFY(!rows.ok());
        // The HTTP exchange succeeded with status 200, so the failure is classed as an unusable
        // answer and no partial rows are returned.
        QCOMPARE(rows.failure().kind, FailureKind::Parse);
        QVERIFY2(rows.failure().detail.startsWith(detail), qPrintable(rows.failure().detail));
        QCOMPARE(table.requests(), expectedRequests);
    }
};

/** `databaseBackend`, the API keys and the Google usage counter against the stand-in. */
class ApiKeysTest : public QObject {
    Q_OBJECT
private:
    Test::UserSession m_user;
    std::unique_ptr<FixedToken> m_token;

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        auto &fixture = Test::BackendFixture::instance();
        m_user = fixture.newUser(u"keys"_s);
        m_token = std::make_unique<FixedToken>(m_user.accessToken);
        // The deployment's settings reach the single backend through the environment.
        resetDatabaseBackendForTests();
        // These have to be set before the first call of databaseBackend(), which builds the
        // backend from them and then keeps it.
        qputenv("VELUMO_BACKEND_URL", fixture.url().toString().toUtf8());
        qputenv("VELUMO_BACKEND_ANON_KEY", fixture.anonKey().toUtf8());
    }
    void cleanupTestCase()
    {
        // The backend may still point at m_token, so it is dropped while the token exists. The key
        // list and the variables are process-wide too and must not reach whatever runs next.
        resetDatabaseBackendForTests();
        apiKeyList().clear();
        qunsetenv("VELUMO_BACKEND_URL");
        qunsetenv("VELUMO_BACKEND_ANON_KEY");
    }

    void singleBackendIsCreatedOnce()
    {
        DatabaseBackendSupabase &first = databaseBackend();
        QCOMPARE(&databaseBackend(), &first);
        QCOMPARE(first.client->config().baseUrl, Test::BackendFixture::instance().url());
        // The shared backend keeps this token source for the functions below. Qt Test runs them in
        // order of declaration, so this one has to stay ahead of those that need a signed-in user.
        first.client->setAccessTokenSource(m_token.get());
    }

    void loadsTheKeysAndLooksThemUpByInterface()
    {
        apiKeyList().clear();
        QCOMPARE(apiKeyFor(Interfaces::google), QString()); // before the first log-in
        Test::LogCapture log;
        const QList<ApiKey> keys = Test::await(reloadApiKeys());
        QVERIFY(log.errors().isEmpty());
        // The loaded keys are both returned and kept in the process-wide list, which is where
        // apiKeyFor looks them up.
        QCOMPARE(apiKeyList(), keys);
        QCOMPARE(apiKeyFor(Interfaces::google), u"standin-google-key"_s);
        QCOMPARE(apiKeyFor(Interfaces::enbw), u"standin-enbw-key"_s);
        QCOMPARE(apiKeyFor(Interfaces::goingelectric), u"standin-goingelectric-key"_s);
        // An interface without a key gives an empty string and not an error, the same answer as
        // before any load.
        QCOMPARE(apiKeyFor(Interfaces::mapbox), QString());
        QVERIFY(!logHoldsSecrets(log, {u"standin-google-key"_s}));
    }

    void takesTheFirstKeyOfAnInterfaceInListOrder_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("interface");
        QTest::addColumn<QString>("key");
        QTest::newRow("first-of-two")
            << QByteArray(
                   R"([{"id":"1","key":"g1","interfaceName":"google"},{"id":"2","key":"g2","interfaceName":"google"}])")
            << int(Interfaces::google) << u"g1"_s;
        // Names are compared exactly, so "Google" does not count as google.
        QTest::newRow("other-case-is-unknown") << QByteArray(R"([{"id":"1","key":"g1","interfaceName":"Google"}])")
                                               << int(Interfaces::google) << QString();
        QTest::newRow("missing-interface-is-unknown")
            << QByteArray(R"([{"id":"1","key":"u1"}])") << int(Interfaces::unknown) << u"u1"_s;
        // The first row of the interface decides even when it has no key: the result is empty, and
        // the lookup does not move on to e2.
        QTest::newRow("missing-key-is-empty")
            << QByteArray(R"([{"interfaceName":"enbw"},{"key":"e2","interfaceName":"enbw"}])") << int(Interfaces::enbw)
            << QString();
        QTest::newRow("no-row-of-interface") << QByteArray(R"([{"id":"1","key":"g1","interfaceName":"google"}])")
                                             << int(Interfaces::goingelectric) << QString();
    }
    void takesTheFirstKeyOfAnInterfaceInListOrder()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, interface);
        QFETCH(QString, key);
        auto &server = Test::BackendFixture::instance().backend().server();
        server.addFault(standin::Fault::withStatus("GET", u"/rest/v1/apiKeys"_s, 200, answer));
        (void)Test::await(reloadApiKeys());
        server.clearFaults();
        QCOMPARE(apiKeyFor(Interfaces(interface)), key);
    }

    void failedLoadEmptiesTheList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        // One bad row fails the whole load. The first row is valid, yet g1 must not be kept, since
        // the numeric id of the second makes the answer unusable.
        QTest::newRow("id-is-a-number")
            << 200 << QByteArray(R"([{"id":"1","key":"g1","interfaceName":"google"},{"id":2,"key":"g2"}])");
        QTest::newRow("http-error") << 503 << QByteArray();
    }
    void failedLoadEmptiesTheList()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        (void)Test::await(reloadApiKeys());
        // Starts from a filled list, so finding it empty later proves that the failed load cleared
        // the earlier keys and did not merely add none.
        QVERIFY(!apiKeyList().isEmpty());
        auto &server = Test::BackendFixture::instance().backend().server();
        server.addFault(standin::Fault::withStatus("GET", u"/rest/v1/apiKeys"_s, status, answer));
        Test::LogCapture log;
        const QList<ApiKey> keys = Test::await(reloadApiKeys());
        server.clearFaults();
        QVERIFY(keys.isEmpty());
        QVERIFY(apiKeyList().isEmpty());
        QCOMPARE(apiKeyFor(Interfaces::google), QString());
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(log.errors().first().startsWith(u"DatabaseBackendSupabase - apiKeysLoad: "_s));
    }

    void counterWritesOneRowWithoutBeingAwaited()
    {
        auto &fixture = Test::BackendFixture::instance();
        // Day, month and time parts all differ, so a swapped field would show in the stored text
        // "04.03.2026 05:06:07", which puts the day first.
        const GoogleApiCounter counter(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), 1, GoogleApiNames::routes,
                                       m_user.userId);
        // Hold the answer back: the caller must be on its way long before the insert is done.
        fixture.backend().server().addFault(
            standin::Fault::delayed("POST", u"/rest/v1/googleApiCounter"_s, std::chrono::milliseconds(300)));
        OneShot answered;
        // Connected before the insert starts, so the signal cannot be missed. The queued
        // connection delivers it in the thread of answered, where the waiting test can handle it.
        const auto connection = connect(
            &fixture.backend().server(), &standin::HttpServer::requestAnswered, &answered,
            [&answered] { answered.fire(); }, Qt::QueuedConnection);
        Test::LogCapture log;
        fireAndForget(databaseBackend().googleApiCounterAdd(counter));
        QVERIFY(!answered.hasFired());
        // With the answer delayed by 300 ms the row must still be absent here, which shows that
        // fireAndForget returned without waiting for the insert.
        QVERIFY(fixture.sqlRows(u"SELECT id FROM public.\"googleApiCounter\" WHERE id = $1"_s, {counter.id}).empty());
        Test::await(answered.wait());
        disconnect(connection);
        fixture.backend().server().clearFaults();
        // Polls instead of checking once, so the test does not depend on the row being visible at
        // the very moment the answer is signalled.
        QTRY_VERIFY(
            !fixture.sqlRows(u"SELECT id FROM public.\"googleApiCounter\" WHERE id = $1"_s, {counter.id}).empty());
        const auto rows = fixture.sqlRows(
            u"SELECT \"userId\", \"accessDate\", \"googleApiName\", \"count\" FROM public.\"googleApiCounter\" WHERE id = $1"_s,
            {counter.id});
        QCOMPARE(rows.at(0).at("userId").get<std::string>(), m_user.userId.toStdString());
        QCOMPARE(rows.at(0).at("accessDate").get<std::string>(), std::string("04.03.2026 05:06:07"));
        QCOMPARE(rows.at(0).at("googleApiName").get<std::string>(), std::string("routes"));
        QCOMPARE(rows.at(0).at("count").get<int>(), 1);
        QVERIFY(log.errors().isEmpty());
    }

    void counterFailureIsOnlyLogged()
    {
        // Counting for someone else is refused by the access rules; the caller never hears of it.
        const GoogleApiCounter counter(QDateTime::currentDateTime(), 1, GoogleApiNames::routes, newUuid());
        Test::LogCapture log;
        // Awaited here, unlike above, so that the error line exists when it is checked. That the
        // await returns without throwing is itself part of the test.
        Test::await(databaseBackend().googleApiCounterAdd(counter));
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(log.errors().first().startsWith(u"DatabaseBackendSupabase - googleApiCounterAdd: HTTP "_s));
        QVERIFY(!logHoldsSecrets(log, {m_user.accessToken}));
    }
};

// Qt's own main macros run a single test class, so this one runs three. Combining the results with
// a bitwise or keeps a failure of an early class visible in the exit code. Each object lives in
// its own block and is destroyed before the next is built. The same arguments go to each class, so
// a test function named on the command line is looked up in all three.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        BackendClientTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        PagingTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        ApiKeysTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "backend_client_test.moc"
