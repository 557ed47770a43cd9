/*
 * Checks that dates survive the trip between QDateTime and two text forms: ISO text, and the
 * backend's day-first text, which carries no zone. The table-driven tests come in pairs: Qt Test
 * runs a slot once per row that the slot of the same name ending in _data has filled in, and
 * QFETCH picks up the columns by name. Readers return an empty optional for text they refuse, and
 * accepted dates are written back and compared as text. The remaining slots cover year 0, the
 * empty date, UTC values and the hour skipped by daylight saving.
 */
#include "model/dates.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace velumo {

/** Runs under TZ=UTC and again under TZ=Europe/Berlin: local texts must not depend on the zone. */
class DatesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesIsoText_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty-date") << emptyDate() << u"1900-01-01T00:00:00.000"_s;
        // Milliseconds are padded to three digits, so 42 ms becomes .042 and not .42.
        QTest::newRow("local-with-ms") << QDateTime(QDate(2024, 7, 3), QTime(14, 5, 9, 42), Qt::LocalTime)
                                       << u"2024-07-03T14:05:09.042"_s;
        QTest::newRow("utc-gets-z") << QDateTime(QDate(2024, 7, 3), QTime(14, 5, 9), Qt::UTC)
                                    << u"2024-07-03T14:05:09.000Z"_s;
        // An offset date is converted to UTC before it is written: 7200 seconds are two hours, so
        // 14:00 becomes 12:00 with a Z.
        QTest::newRow("offset-as-utc") << QDateTime(QDate(2024, 7, 3), QTime(14, 0), QTimeZone(7200))
                                       << u"2024-07-03T12:00:00.000Z"_s;
        QTest::newRow("year-zero") << yearZeroDate() << u"0000-01-01T00:00:00.000"_s;
        // An invalid date gives empty text instead of an error, so callers can tell it from the
        // empty date, which has a text of its own.
        QTest::newRow("invalid") << QDateTime() << QString();
    }
    void writesIsoText()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, text);
        QCOMPARE(toIsoText(date), text);
    }

    void readsIsoText_data()
    {
        QTest::addColumn<QString>("text");
        // For refused rows the last two columns are filler, because the test returns before it
        // looks at them.
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("utc");
        QTest::addColumn<QString>("written"); // toIsoText of the result
        QTest::newRow("local-ms") << u"2024-07-03T14:05:09.042"_s << true << false << u"2024-07-03T14:05:09.042"_s;
        QTest::newRow("empty-date") << u"1900-01-01T00:00:00.000"_s << true << false << u"1900-01-01T00:00:00.000"_s;
        QTest::newRow("zulu") << u"2024-07-03T14:05:09.000Z"_s << true << true << u"2024-07-03T14:05:09.000Z"_s;
        QTest::newRow("offset") << u"2024-07-03T14:05:09+02:00"_s << true << true << u"2024-07-03T12:05:09.000Z"_s;
        // The offset is subtracted to reach UTC: 14:05 minus (-1:30) is 15:35. The row also shows
        // that seconds may be left out and then count as zero.
        QTest::newRow("offset-no-colon") << u"2024-07-03T14:05-0130"_s << true << true << u"2024-07-03T15:35:00.000Z"_s;
        QTest::newRow("microseconds-cut")
            << u"2024-07-03T14:05:09.123456"_s << true << false << u"2024-07-03T14:05:09.123"_s;
        // A fraction is read by place value, so .5 means 500 ms and not 5 ms. A blank is also
        // accepted in place of the T.
        QTest::newRow("one-fraction-digit")
            << u"2024-07-03 14:05:09.5"_s << true << false << u"2024-07-03T14:05:09.500"_s;
        QTest::newRow("date-only") << u"2024-07-03"_s << true << false << u"2024-07-03T00:00:00.000"_s;
        QTest::newRow("year-zero") << u"0000-01-01T00:00:00.000"_s << true << false << u"0000-01-01T00:00:00.000"_s;
        QTest::newRow("largest-year")
            << u"+999999-12-31T23:59:59.999"_s << true << false << u"+999999-12-31T23:59:59.999"_s;
        // An offset of -01:00 adds an hour in UTC, which carries the last moment of 9999 to
        // 00:59:59.999 in year 10000. Years beyond four digits are written with a sign and six
        // digits.
        QTest::newRow("offset-into-six-digit-year")
            << u"9999-12-31T23:59:59.999-01:00"_s << true << true << u"+010000-01-01T00:59:59.999Z"_s;
        // Written back, these would need a seventh year digit, which no reader takes.
        QTest::newRow("offset-past-largest-year") << u"+999999-12-31T23:59:59.999-14:00"_s << false << false << QString();
        // Midnight at +14:00 is 10:00 UTC on the day before, which falls in year -1000000.
        QTest::newRow("offset-past-smallest-year") << u"-999999-01-01T00:00:00+14:00"_s << false << false << QString();
        QTest::newRow("empty") << QString() << false << false << QString();
        QTest::newRow("garbage") << u"x"_s << false << false << QString();
        QTest::newRow("backend-pattern") << u"01.01.1900 00:00:00"_s << false << false << QString();
        // 2023 is no leap year. The day is refused, not rolled over to 1 March.
        QTest::newRow("no-such-day") << u"2023-02-29T00:00:00.000"_s << false << false << QString();
        QTest::newRow("hour-24") << u"2024-07-03T24:00:00"_s << false << false << QString();
        QTest::newRow("trailing-blank") << u"2024-07-03T14:05:09.000 "_s << false << false << QString();
        QTest::newRow("bad-zone") << u"2024-07-03T14:05:09+2"_s << false << false << QString();
        QTest::newRow("two-digit-year") << u"24-07-03"_s << false << false << QString();
        QTest::newRow("empty-fraction") << u"2024-07-03T14:05:09."_s << false << false << QString();
    }
    void readsIsoText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(bool, utc);
        QFETCH(QString, written);
        const auto date = parseIsoText(text);
        QCOMPARE(date.has_value(), valid);
        // A refused text has no date to inspect, and reading the empty optional below would be
        // undefined behaviour.
        if (!date)
            return;
        QVERIFY(date->isValid());
        // Text with a Z or an offset must come back as a UTC date, and text without either as
        // local time.
        QCOMPARE(date->timeSpec() == Qt::UTC, utc);
        // The written text may differ from the text read, since offsets, short fractions and
        // missing parts are normalised, hence the separate column.
        QCOMPARE(toIsoText(*date), written);
    }

    // Valid rows must come back character for character, so one column serves as both input and
    // expected output.
    void writesAndReadsBackendText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty-date") << kEmptyBackendDateText.toString() << true;
        QTest::newRow("ordinary") << u"31.12.2023 23:59:58"_s << true;
        QTest::newRow("year-zero") << u"01.01.0000 00:00:00"_s << true;
        QTest::newRow("iso-text") << u"2023-12-31T23:59:58.000"_s << false;
        QTest::newRow("one-digit-day") << u"1.12.2023 23:59:58"_s << false;
        QTest::newRow("no-seconds") << u"31.12.2023 23:59"_s << false;
        QTest::newRow("no-such-day") << u"31.11.2023 10:00:00"_s << false;
        QTest::newRow("minute-60") << u"30.11.2023 10:60:00"_s << false;
        QTest::newRow("empty") << QString() << false;
        // The year "-900" fills the four places of a year, so a check of length alone would let it
        // through.
        QTest::newRow("sign-in-year") << u"01.01.-900 00:00:00"_s << false;
    }
    void writesAndReadsBackendText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto date = parseBackendDateText(text);
        QCOMPARE(date.has_value(), valid);
        if (date) {
            QCOMPARE(date->timeSpec(), Qt::LocalTime);
            QCOMPARE(toBackendDateText(*date), text);
        }
    }

    void emptyAndYearZeroDates()
    {
        QCOMPARE(toBackendDateText(emptyDate()), kEmptyBackendDateText.toString());
        QCOMPARE(parseBackendDateText(kEmptyBackendDateText), std::optional(emptyDate()));
        QVERIFY(isEmptyDate(emptyDate()));
        QVERIFY(!isEmptyDate(yearZeroDate()));
        // QDate has no year 0 and refuses to build one, so this shows that the year-zero date is
        // represented by some other, valid value.
        QVERIFY(yearZeroDate().isValid());
        QCOMPARE(toBackendDateText(yearZeroDate()), u"01.01.0000 00:00:00"_s);
        QCOMPARE(parseIsoText(toIsoText(yearZeroDate())), std::optional(yearZeroDate()));
        QCOMPARE(parseBackendDateText(toBackendDateText(yearZeroDate())), std::optional(yearZeroDate()));
        // The year before year 0 keeps its sign when written.
        const QDateTime beforeZero(QDate(-2, 6, 1), QTime(0, 0), Qt::LocalTime);
        // QDate numbers its years without a zero: its year -1 is ISO year 0, so its year -2 is ISO
        // year -1, written as -000001.
        QCOMPARE(toIsoText(beforeZero), u"-000001-06-01T00:00:00.000"_s);
        QCOMPARE(parseIsoText(toIsoText(beforeZero)), std::optional(beforeZero));
    }

    void utcValueWrittenAsLocalBackendText()
    {
        const QDateTime utc(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC);
        // Backend text has no place for a zone, so a UTC value is turned into local time first. In
        // Berlin, 12:00 UTC in January gives 13:00 on both sides of this comparison.
        QCOMPARE(toBackendDateText(utc), toBackendDateText(utc.toLocalTime()));
        // Reading assumes local time, so converting back to UTC restores the original moment. A
        // written UTC clock time would come back shifted by the zone's offset.
        QCOMPARE(parseBackendDateText(toBackendDateText(utc))->toUTC(), utc);
    }

    void localTimeInDaylightSavingGapMovesForward()
    {
        // Berlin clocks jump from 02:00 to 03:00 on this night, so 02:30 does not exist there.
        // Under UTC it does, the probe is valid and the test is skipped.
        const QDateTime gapProbe(QDate(2024, 3, 31), QTime(2, 30), Qt::LocalTime);
        if (gapProbe.isValid())
            QSKIP("this zone has no gap on 2024-03-31 02:30");
        const auto parsed = parseBackendDateText(u"31.03.2024 02:30:00");
        QVERIFY(parsed);
        // The missing time is pushed on by the length of the gap: 02:30 plus one hour is 03:30.
        QCOMPARE(toBackendDateText(*parsed), u"31.03.2024 03:30:00"_s);
        // The ISO reader must accept the skipped time as well; the time it yields is not compared
        // here.
        QVERIFY(parseIsoText(u"2024-03-31T02:30:00"));
    }
};

} // namespace velumo

// The guiless main creates a QCoreApplication, so no display is needed. Because the Q_OBJECT class
// is defined in a .cpp file, its moc output has to be included after it, or the meta-object code
// would be missing at link time.
QTEST_GUILESS_MAIN(velumo::DatesTest)
#include "dates_test.moc"
