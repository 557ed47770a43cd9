#include "backend/database_backend_supabase.h"
#include "backend/rest_answer.h"
#include "backend/rest_query.h"
#include "model/json_depth.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

using namespace velumo;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::function<velumo::RestQuery()>)

namespace {

BackendConfig config()
{
    BackendConfig c;
    c.baseUrl = QUrl(u"http://127.0.0.1:54321"_s);
    c.anonKey = u"anon-key-value"_s;
    return c;
}

using Build = std::function<RestQuery()>;

} // namespace

/** What the client puts on the wire for each kind of query. The stand-in tests show that the
 *  backend reads it back as meant; these pin the exact bytes. */
class RestQueryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void buildsTheCall_data()
    {
        QTest::addColumn<Build>("build");
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("prefer");

        const QByteArray base = "http://127.0.0.1:54321/rest/v1/";
        QTest::newRow("select-all") << Build([] { return RestQuery(u"apiKeys"_s).select(u"*"_s); }) << QByteArray("GET")
                                    << base + "apiKeys?select=*" << QByteArray() << QByteArray();
        QTest::newRow("select-columns-with-blanks")
            << Build([] { return RestQuery(u"userData"_s).select(u"id, email,  name"_s).eq(u"id"_s, u"u1"_s); })
            << QByteArray("GET") << base + "userData?select=id,email,name&id=eq.u1" << QByteArray() << QByteArray();
        QTest::newRow("order-nulls-last")
            << Build([] {
                   return RestQuery(u"personalRoutesPoints"_s)
                       .select(u"*"_s)
                       .eq(u"id"_s, u"r1"_s)
                       .order(u"id"_s)
                       .order(u"routePointNumber"_s, true);
               })
            << QByteArray("GET")
            << base + "personalRoutesPoints?select=*&id=eq.r1&order=id.asc.nullslast,routePointNumber.asc.nullslast"
            << QByteArray() << QByteArray();
        QTest::newRow("order-descending")
            << Build([] { return RestQuery(u"triplogs"_s).select(u"*"_s).order(u"changeDateTime"_s, false); })
            << QByteArray("GET") << base + "triplogs?select=*&order=changeDateTime.desc.nullslast" << QByteArray()
            << QByteArray();
        QTest::newRow("every-filter") << Build([] {
            return RestQuery(u"carConsumptionMeasurement"_s)
                .select(u"*"_s)
                .neq(u"id"_s, u"c1"_s)
                .like(u"name"_s, u"%ab_%"_s)
                .gte(u"measurementTimeStamp"_s, u"2026-01-01T00:00:00.000Z"_s)
                .lte(u"measurementTimeStamp"_s, u"2026-02-01T00:00:00.000Z"_s);
        }) << QByteArray("GET")
                                      << base + "carConsumptionMeasurement?select=*&id=neq.c1&name=like.%25ab_%25"
                                                "&measurementTimeStamp=gte.2026-01-01T00%3A00%3A00.000Z"
                                                "&measurementTimeStamp=lte.2026-02-01T00%3A00%3A00.000Z"
                                      << QByteArray() << QByteArray();
        QTest::newRow("value-with-url-syntax")
            << Build([] { return RestQuery(u"userData"_s).select(u"id"_s).eq(u"email"_s, u"a+b&c=%41#x@y.de"_s); })
            << QByteArray("GET") << base + "userData?select=id&email=eq.a%2Bb%26c%3D%2541%23x%40y.de" << QByteArray()
            << QByteArray();
        QTest::newRow("value-with-commas-quotes-brackets")
            << Build([] { return RestQuery(u"placeData"_s).select(u"*"_s).eq(u"name"_s, u"O'Neil, \"Haus\" (1)"_s); })
            << QByteArray("GET") << base + "placeData?select=*&name=eq.O%27Neil%2C%20%22Haus%22%20%281%29"
            << QByteArray() << QByteArray();
        QTest::newRow("value-non-ascii") << Build([] {
            return RestQuery(u"userData"_s).select(u"id"_s).eq(u"name"_s, u"Jürgen Straße"_s);
        }) << QByteArray("GET") << base + "userData?select=id&name=eq.J%C3%BCrgen%20Stra%C3%9Fe"
                                         << QByteArray() << QByteArray();
        QTest::newRow("typed-values") << Build([] {
            return RestQuery(u"triplogs"_s)
                .select(u"id"_s)
                .eq(u"tempTriplog"_s, true)
                .eq(u"carConfiguration"_s, 12)
                .gte(u"speed"_s, 0.5);
        }) << QByteArray("GET") << base + "triplogs?select=id&tempTriplog=eq.true&carConfiguration=eq.12&speed=gte.0.5"
                                      << QByteArray() << QByteArray();
        QTest::newRow("in-plain-values")
            << Build([] { return RestQuery(u"triplogsStations"_s).select(u"*"_s).in(u"id"_s, {u"t-1"_s, u"t_2"_s}); })
            << QByteArray("GET") << base + "triplogsStations?select=*&id=in.(t-1,t_2)" << QByteArray() << QByteArray();
        QTest::newRow("in-values-with-commas-quotes-brackets")
            << Build([] {
                   return RestQuery(u"placeData"_s)
                       .select(u"id"_s)
                       .in(u"name"_s, {u"a,b"_s, u"say \"hi\""_s, u"(x)"_s, u"back\\slash"_s, QString(), u"a.b"_s});
               })
            << QByteArray("GET")
            << base + "placeData?select=id&name=in.(%22a,b%22,%22say%20%5C%22hi%5C%22%22,%22(x)%22,"
                      "%22back%5C%5Cslash%22,%22%22,%22a.b%22)"
            << QByteArray() << QByteArray();
        QTest::newRow("in-no-value") << Build([] { return RestQuery(u"carData"_s).select(u"id"_s).in(u"id"_s, {}); })
                                     << QByteArray("GET") << base + "carData?select=id&id=in.()" << QByteArray()
                                     << QByteArray();
        QTest::newRow("range-and-count")
            << Build([] { return RestQuery(u"triplogs"_s).select(u"id"_s).order(u"id"_s).range(1000, 1999).countAll(); })
            << QByteArray("GET") << base + "triplogs?select=id&order=id.asc.nullslast" << QByteArray()
            << QByteArray("count=exact");
        QTest::newRow("insert") << Build([] {
            Json row = Json::object();
            row["id"] = "g1";
            row["count"] = 1;
            row["ratio"] = 11.0;
            return RestQuery(u"googleApiCounter"_s).insert(row);
        }) << QByteArray("POST") << base + "googleApiCounter"
                                << QByteArray(R"({"id":"g1","count":1,"ratio":11.0})") << QByteArray("return=minimal");
        QTest::newRow("update-match") << Build([] {
            Json row = Json::object();
            row["activeCar"] = "TRUE";
            return RestQuery(u"carData"_s).update(row).match({{u"id"_s, u"c&1"_s}, {u"userId"_s, u"u1"_s}});
        }) << QByteArray("PATCH") << base + "carData?id=eq.c%261&userId=eq.u1"
                                      << QByteArray(R"({"activeCar":"TRUE"})") << QByteArray("return=minimal");
        QTest::newRow("upsert-with-conflict-columns") << Build([] {
            Json row = Json::object();
            row["userId"] = "u1";
            row["sharedToUser"] = "u2";
            return RestQuery(u"userDataSocial"_s).upsert(row, {u"userId"_s, u"sharedToUser"_s});
        }) << QByteArray("POST") << base + "userDataSocial?on_conflict=userId,sharedToUser"
                                                      << QByteArray(R"({"userId":"u1","sharedToUser":"u2"})")
                                                      << QByteArray("resolution=merge-duplicates,return=minimal");
        QTest::newRow("delete") << Build([] {
            return RestQuery(u"triplogs"_s).deleteRows().eq(u"tempTriplog"_s, true).eq(u"userId"_s, u"u1"_s);
        }) << QByteArray("DELETE")
                                << base + "triplogs?tempTriplog=eq.true&userId=eq.u1" << QByteArray()
                                << QByteArray("return=minimal");
    }
    void buildsTheCall()
    {
        QFETCH(Build, build);
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, url);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, prefer);
        const HttpCall call = buildRestCall(build(), config(), u"user-token"_s);
        QCOMPARE(call.verb, verb);
        QCOMPARE(call.request.url().toEncoded(), url);
        QCOMPARE(call.body, body);
        QCOMPARE(call.request.rawHeader("Prefer"), prefer);
        QCOMPARE(call.request.rawHeader("apikey"), QByteArray("anon-key-value"));
        QCOMPARE(call.request.rawHeader("Authorization"), QByteArray("Bearer user-token"));
        QCOMPARE(call.request.rawHeader("Content-Type"),
                 body.isEmpty() ? QByteArray() : QByteArray("application/json"));
    }

    void asksForARangeOfRows()
    {
        const HttpCall paged =
            buildRestCall(RestQuery(u"triplogs"_s).select(u"*"_s).range(1000, 1999), config(), u"t"_s);
        QCOMPARE(paged.request.rawHeader("Range"), QByteArray("1000-1999"));
        QCOMPARE(paged.request.rawHeader("Range-Unit"), QByteArray("items"));
        const HttpCall whole = buildRestCall(RestQuery(u"triplogs"_s).select(u"*"_s), config(), u"t"_s);
        QVERIFY(!whole.request.hasRawHeader("Range"));
    }

    void splitsLongInListsIntoChunks_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<QList<int>>("sizes");
        // Each 36-character id costs 37 bytes with its comma; the brackets cost 2.
        QStringList ids;
        for (int i = 0; i < 5; ++i)
            ids.append(u"%1"_s.arg(i, 36, 10, QChar(u'0')));
        QTest::newRow("none") << QStringList{} << 100 << QList<int>{};
        QTest::newRow("all-fit") << ids << 6000 << QList<int>{5};
        QTest::newRow("two-per-chunk") << ids << 76 << QList<int>{2, 2, 1};
        QTest::newRow("one-per-chunk") << ids << 1 << QList<int>{1, 1, 1, 1, 1};
        // A quoted value is longer on the wire than its text.
        QTest::newRow("quoted-values-count-encoded") << QStringList{u"a,b"_s, u"c,d"_s, u"e,f"_s} << 30
                                                     << QList<int>{2, 1};
    }
    void splitsLongInListsIntoChunks()
    {
        QFETCH(QStringList, values);
        QFETCH(int, maxBytes);
        QFETCH(QList<int>, sizes);
        const QList<QStringList> chunks = RestQuery::inChunks(values, maxBytes);
        QList<int> actual;
        QStringList joined;
        for (const QStringList &chunk : chunks) {
            actual.append(int(chunk.size()));
            joined += chunk;
            if (chunk.size() > 1) {
                const QByteArray query = RestQuery(u"t"_s).select(u"id"_s).in(u"id"_s, chunk).encodedQuery();
                QVERIFY2(query.size() - query.indexOf("in.") - 3 <= maxBytes, query.constData());
            }
        }
        QCOMPARE(actual, sizes);
        QCOMPARE(joined, values); // every value once, in order
    }

    void readsContentRange_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<qint64>("total");
        // -1: none
        QTest::newRow("page-of-known-total") << QByteArray("0-999/2500") << true << 0LL << 999LL << 2500LL;
        QTest::newRow("unknown-total") << QByteArray("1000-1999/*") << true << 1000LL << 1999LL << -1LL;
        QTest::newRow("no-rows") << QByteArray("*/0") << true << -1LL << -1LL << 0LL;
        QTest::newRow("nothing-known") << QByteArray("*/*") << true << -1LL << -1LL << -1LL;
        QTest::newRow("missing") << QByteArray() << false << -1LL << -1LL << -1LL;
        QTest::newRow("backwards") << QByteArray("9-3/10") << false << -1LL << -1LL << -1LL;
        QTest::newRow("garbage") << QByteArray("rows 0-9") << false << -1LL << -1LL << -1LL;
    }
    void readsContentRange()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, valid);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        QFETCH(qint64, total);
        const auto range = parseContentRange(header);
        QCOMPARE(range.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(range->rows ? range->rows->first : -1, first);
        QCOMPARE(range->rows ? range->rows->second : -1, last);
        QCOMPARE(range->total.value_or(-1), total);
    }

    void sendsThePublicKeyAsBearerWithoutSession()
    {
        const HttpCall call = buildRestCall(RestQuery(u"apiKeys"_s).select(u"*"_s), config(), QString());
        QCOMPARE(call.request.rawHeader("Authorization"), QByteArray("Bearer anon-key-value"));
    }

    void readsRows_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("failure");
        QTest::newRow("two-rows") << QByteArray(R"([{"id":"a","n":12.0},{"id":"b","n":null}])") << 2 << QString();
        QTest::newRow("none") << QByteArray("[]") << 0 << QString();
        QTest::newRow("not-json") << QByteArray("[{") << -1 << u"not JSON"_s;
        QTest::newRow("object") << QByteArray(R"({"id":"a"})") << -1 << u"not a list"_s;
        QTest::newRow("row-not-object") << QByteArray(R"([{"id":"a"},3])") << -1 << u"/1:"_s;
        // Parsed, the deep column was copied once per level as the row grew, and overflowed the stack.
        QTest::newRow("deeply-nested-column")
            << QByteArray(R"([{"map":)" + QByteArray(100000, '[') + QByteArray(100000, ']') + R"(,"id":"a"}])") << -1
            << u"not JSON"_s;
        QTest::newRow("nested-as-deep-as-allowed")
            << QByteArray(R"([{"map":)" + QByteArray(kMaxJsonDepth - 2, '[') + QByteArray(kMaxJsonDepth - 2, ']') +
                          R"(,"id":"a"}])")
            << 1 << QString();
    }
    void readsRows()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, rows);
        QFETCH(QString, failure);
        const auto parsed = parseRows(body);
        if (rows < 0) {
            QVERIFY(!parsed.ok());
            QCOMPARE(parsed.failure().kind, FailureKind::Parse);
            QVERIFY2(parsed.failure().detail.contains(failure), qPrintable(parsed.failure().detail));
            return;
        }
        QVERIFY(parsed.ok());
        QCOMPARE(int(parsed.value().size()), rows);
        if (rows == 2) {
            QVERIFY(parsed.value()[0]["n"].is_number_float()); // 12.0 stays a real
            QVERIFY(parsed.value()[1]["n"].is_null());
        }
    }

    void describesErrorAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("postgrest-error")
            << 409
            << QByteArray(
                   R"({"code":"23505","message":"duplicate key value violates unique constraint","details":"Key (id)=(x) already exists.","hint":null})")
            << int(FailureKind::Http)
            << u"HTTP 409 23505: duplicate key value violates unique constraint (Key (id)=(x) already exists.)"_s;
        QTest::newRow("unauthorized") << 401 << QByteArray(R"({"code":"PGRST301","message":"JWT expired"})")
                                      << int(FailureKind::Unauthorized) << u"HTTP 401 PGRST301: JWT expired"_s;
        QTest::newRow("plain-text") << 502 << QByteArray("Bad Gateway") << int(FailureKind::Http)
                                    << u"HTTP 502: Bad Gateway"_s;
        QTest::newRow("no-body") << 500 << QByteArray() << int(FailureKind::Http) << u"HTTP 500"_s;
        QTest::newRow("numeric-code") << 400 << QByteArray(R"({"code":42,"message":"odd"})") << int(FailureKind::Http)
                                      << u"HTTP 400 42: odd"_s;
        // Written out in full, a code nested this deep overflowed the stack.
        QTest::newRow("deeply-nested-code")
            << 500 << QByteArray(R"({"code":)" + QByteArray(100000, '[') + QByteArray(100000, ']') + R"(,"message":"boom"})")
            << int(FailureKind::Http) << u"HTTP 500: boom"_s;
    }
    void describesErrorAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, text);
        const Failure failure = restFailure(HttpAnswer{status, body, {}});
        QCOMPARE(int(failure.kind), kind);
        QCOMPARE(failure.httpStatus, status);
        QCOMPARE(failure.detail, text);
    }

    void errorTextHidesSecretsEchoedByTheServer()
    {
        const Failure failure = restFailure(HttpAnswer{
            400,
            R"({"message":"bad request apikey=anon-key-value Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln"})",
            {}});
        QVERIFY(!failure.detail.contains(u"anon-key-value"_s));
        QVERIFY(!failure.detail.contains(u"eyJ"_s));
    }

    void findsNonFiniteNumbers()
    {
        Json map = Json::object();
        map["0"] = Json::array({0.0004, 0.02, 11.0, 1.0});
        QCOMPARE(nonFiniteNumberPath(map), QString());
        map["1"] = Json::array({0.0004, std::numeric_limits<double>::quiet_NaN()});
        QCOMPARE(nonFiniteNumberPath(map), u"/1/1"_s);
    }
};

/** `_getMap`, `_setMap` and the error line of an operation. */
class BackendConventionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void getMapReadsJsonText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("value");
        QTest::addColumn<QString>("kind");
        QTest::newRow("empty-object") << u"{}"_s << true << u"object"_s;
        QTest::newRow("constants") << uR"({"0":[0.0004,0.02,11.0,1.0]})"_s << true << u"object"_s;
        QTest::newRow("list") << u"[]"_s << true << u"array"_s;
        QTest::newRow("not-json") << u"x"_s << false << QString();
        QTest::newRow("empty-text") << QString() << false << QString();
    }
    void getMapReadsJsonText()
    {
        QFETCH(QString, text);
        QFETCH(bool, value);
        QFETCH(QString, kind);
        Test::LogCapture log;
        const DatabaseBackendSupabase backend(std::make_unique<BackendClient>(config()));
        const auto map = backend._getMap(text);
        QCOMPARE(map.has_value(), value);
        if (value) {
            QCOMPARE(QString::fromUtf8(map->type_name()), kind);
            QVERIFY(log.errors().isEmpty());
        } else {
            QCOMPARE(log.errors().size(), 1);
            QVERIFY(log.errors().first().startsWith(u"DatabaseBackendSupabase - _getMap: "_s));
        }
    }

    void setMapWritesJsonText()
    {
        Test::LogCapture log;
        const DatabaseBackendSupabase backend(std::make_unique<BackendClient>(config()));
        Json map = Json::object();
        map["1"] = Json::array({0.0004, 0.02, 11.0, 1.0});
        map["0"] = Json::array({0.00048, 0.05, 11.0, 1.0});
        QCOMPARE(backend._setMap(map), uR"({"1":[0.0004,0.02,11.0,1.0],"0":[0.00048,0.05,11.0,1.0]})"_s);
        QVERIFY(log.errors().isEmpty());

        map["2"] = Json::array({std::numeric_limits<double>::infinity()});
        QCOMPARE(backend._setMap(map), u"{}"_s);
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(log.errors().first().startsWith(u"DatabaseBackendSupabase - _setMap: "_s));
    }

    void writesOneLineWithTheOperationsPrefix_data()
    {
        QTest::addColumn<int>("prefix");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("line");
        QTest::newRow("default") << int(LogPrefix::DatabaseBackendSupabase) << u"placeLoad"_s
                                 << u"DatabaseBackendSupabase - placeLoad: boom"_s;
        QTest::newRow("backen") << int(LogPrefix::DatabaseBackenSupabase) << u"carMeasurementDataLoad"_s
                                << u"DatabaseBackenSupabase - carMeasurementDataLoad: boom"_s;
        QTest::newRow("supabase-capital-b")
            << int(LogPrefix::SupaBaseDatabaseBackend) << u"carLoad"_s << u"SupaBaseDatabaseBackend - carLoad: boom"_s;
        QTest::newRow("supabase-first") << int(LogPrefix::SupabaseDatabaseBackend) << u"carDelete"_s
                                        << u"SupabaseDatabaseBackend - carDelete: boom"_s;
        QTest::newRow("blank-before-colon")
            << int(LogPrefix::DatabaseBackendSupabase) << u"userDataRemoveFromAllTrustedUser "_s
            << u"DatabaseBackendSupabase - userDataRemoveFromAllTrustedUser : boom"_s;
    }
    void writesOneLineWithTheOperationsPrefix()
    {
        QFETCH(int, prefix);
        QFETCH(QString, operation);
        QFETCH(QString, line);
        Test::LogCapture log;
        logOperationError(LogPrefix(prefix), operation, std::make_exception_ptr(BackendError(u"boom"_s)));
        QCOMPARE(log.errors(), QStringList{line});
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        RestQueryTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        BackendConventionsTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "rest_query_test.moc"
