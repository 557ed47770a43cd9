/*
 * Checks how HTTP response headers become a tile's storable flag and expiry time, and how HTTP
 * date text is parsed. Qt Test runs each test slot once per row of the function with the same name
 * plus "_data". The header rows are measured against a fixed clock, so the expected seconds don't
 * depend on when the test runs.
 */
#include "map/tile_freshness.h"
#include "support/test_data.h"

#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;
using Headers = QList<std::pair<QByteArray, QByteArray>>;

class TileFreshnessTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void readsCacheHeaders_data()
    {
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<bool>("storable");
        QTest::addColumn<qint64>("freshSeconds");
        QTest::newRow("max-age") << Headers{{"Cache-Control", "max-age=604800"}} << true << qint64(604800);
        QTest::newRow("max-age-minus-age")
            << Headers{{"cache-control", "public, max-age=3600"}, {"Age", "600"}} << true << qint64(3000);
        // 60 - 120 would be -60 seconds, but the expected expiry is clamped to the present moment.
        QTest::newRow("age-beyond-max-age")
            << Headers{{"Cache-Control", "max-age=60"}, {"Age", "120"}} << true << qint64(0);
        QTest::newRow("no-cache-revalidates")
            << Headers{{"Cache-Control", "no-cache, max-age=600"}} << true << qint64(0);
        // The mixed case requires directive names to match regardless of case.
        QTest::newRow("no-store") << Headers{{"Cache-Control", "No-Store"}} << false << qint64(0);
        QTest::newRow("max-age-beats-expires")
            << Headers{{"Expires", "Thu, 01 Jan 2026 12:00:00 GMT"}, {"Cache-Control", "max-age=10"}} << true
            << qint64(10);
        QTest::newRow("expires") << Headers{{"Expires", "Sun, 04 Jan 2026 12:00:00 GMT"}} << true << qint64(3 * 86400);
        QTest::newRow("expires-in-the-past")
            << Headers{{"Expires", "Wed, 31 Dec 2025 12:00:00 GMT"}} << true << qint64(0);
        QTest::newRow("expires-before-1970") << Headers{{"Expires", "Sun, 06 Nov 1960 08:49:37 GMT"}} << true << qint64(0);
        // An unreadable Expires counts as already expired, whereas an unreadable max-age in the
        // next row yields the 24-hour default.
        QTest::newRow("expires-not-a-date") << Headers{{"Expires", "0"}} << true << qint64(0);
        QTest::newRow("bad-max-age-falls-back") << Headers{{"Cache-Control", "max-age=soon"}} << true << qint64(86400);
        // Delta seconds beyond what can be counted are taken as 2^31.
        QTest::newRow("max-age-beyond-any-date")
            << Headers{{"Cache-Control", "max-age=99999999999999999"}} << true << qint64(2147483648);
        // Unlike the 17-digit value above, this one overflows a 64-bit integer, so the cap must
        // also hold when the number itself can't be converted.
        QTest::newRow("max-age-beyond-64-bits")
            << Headers{{"Cache-Control", "max-age=999999999999999999999999"}} << true << qint64(2147483648);
        QTest::newRow("age-beyond-64-bits")
            << Headers{{"Cache-Control", "max-age=60"}, {"Age", "999999999999999999999999"}} << true << qint64(0);
        // With neither Cache-Control nor Expires, the lifetime is the default passed by the test:
        // 24 hours, or 86400 seconds.
        QTest::newRow("nothing") << Headers{{"Content-Type", "image/png"}} << true << qint64(86400);
    }
    void readsCacheHeaders()
    {
        // QFETCH is a macro, so the type needs the comma-free alias; the commas in the full
        // template type would split its arguments.
        QFETCH(Headers, headers);
        QFETCH(bool, storable);
        QFETCH(qint64, freshSeconds);
        const QDateTime now(QDate(2026, 1, 1), QTime(12, 0), QTimeZone::utc());
        const TileFreshness freshness = tileFreshness(headers, now, std::chrono::hours(24));
        QCOMPARE(freshness.storable, storable);
        // secsTo is negative for an expiry before now, so the zero rows fail if a past time is
        // returned unclamped.
        QCOMPARE(now.secsTo(freshness.staleAfterUtc), freshSeconds);
    }

    void parsesHttpDates_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime date(QDate(1994, 11, 6), QTime(8, 49, 37), QTimeZone::utc());
        QTest::newRow("imf-fixdate") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << date;
        QTest::newRow("rfc850") << QByteArray("Sunday, 06-Nov-94 08:49:37 GMT") << date;
        // This form names no zone and pads the day with a space; it must still be read as UTC.
        QTest::newRow("asctime") << QByteArray("Sun Nov  6 08:49:37 1994") << date;
        const QDateTime before1970(QDate(1960, 11, 6), QTime(8, 49, 37), QTimeZone::utc());
        QTest::newRow("imf-fixdate-before-1970") << QByteArray("Sun, 06 Nov 1960 08:49:37 GMT") << before1970;
        QTest::newRow("asctime-before-1970") << QByteArray("Sun Nov  6 08:49:37 1960") << before1970;
        QTest::newRow("imf-fixdate-year-1") << QByteArray("Mon, 01 Jan 0001 00:00:00 GMT")
                                            << QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
        // Two-digit years need a century chosen: 94 above means 1994, but 30 means 2030.
        QTest::newRow("rfc850-century-2000")
            << QByteArray("Thursday, 06-Nov-30 08:49:37 GMT")
            << QDateTime(QDate(2030, 11, 6), QTime(8, 49, 37), QTimeZone::utc());
        QTest::newRow("garbage") << QByteArray("yesterday") << QDateTime();
    }
    void parsesHttpDates()
    {
        QFETCH(QByteArray, text);
        QFETCH(QDateTime, expected);
        const QDateTime parsed = parseHttpDate(text);
        // Validity is compared first, because the garbage row expects an invalid date and has no
        // time to compare.
        QCOMPARE(parsed.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(parsed.toUTC(), expected);
    }
};

QTEST_GUILESS_MAIN(TileFreshnessTest)
#include "tile_freshness_test.moc"
