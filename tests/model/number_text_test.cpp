/*
 * Checks how numbers are shown and how typed numbers are read back. doubleText gives the shortest
 * text that still yields the same double, fixedText gives a set number of decimals, and
 * parseTypedDecimal and parseTypedInteger return an empty optional for input they refuse. The
 * tests are table-driven, with each table filled by the slot whose name ends in _data. The
 * shortest texts are also fed to the decimal parser, which ties the two directions together.
 */
#include "model/number_text.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace velumo {

/** The shown forms of numbers and the reading of typed numbers, which every editing screen shares. */
class NumberTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shortestTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Whole values keep a ".0", so the text still shows that the number is a decimal.
        QTest::newRow("battery") << 75.0 << u"75.0"_s;
        QTest::newRow("small-fraction") << 0.05 << u"0.05"_s;
        QTest::newRow("weight") << 5000.0 << u"5000.0"_s;
        // The sum is not the same double as 0.3, so the text needs all these digits to lead back
        // to the same value.
        QTest::newRow("sum-of-tenths") << 0.1 + 0.2 << u"0.30000000000000004"_s;
        // The exponent form starts at 1e21. The next row, 1e20, is still written out in full with
        // its ".0".
        QTest::newRow("exponent-from-1e21") << 1e21 << u"1e+21"_s;
        QTest::newRow("just-below-1e21") << 1e20 << u"100000000000000000000.0"_s;
    }
    void shortestTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(doubleText(value), text);
        // The optionals are compared with ==, so the round trip has to be exact and not merely
        // close.
        QCOMPARE(parseTypedDecimal(text), std::optional(value));
    }

    void fixedTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("air-resistance") << 0.0004 << 5 << u"0.00040"_s;
        QTest::newRow("rolling-resistance") << 0.02 << 3 << u"0.020"_s;
        QTest::newRow("basis") << 11.0 << 2 << u"11.00"_s;
        QTest::newRow("no-decimals-rounds") << 12345.6 << 0 << u"12346"_s;
        QTest::newRow("no-decimals-no-point") << 80.0 << 0 << u"80"_s;
        // A tie goes away from zero, giving 3. Rounding half to even, as many formatting functions
        // do, would give 2.
        QTest::newRow("exact-half-away-from-zero") << 2.5 << 0 << u"3"_s;
        // 0.125 is one eighth, which a double holds exactly, so this is a true tie.
        QTest::newRow("exact-quarter-half-up") << 0.125 << 2 << u"0.13"_s;
        QTest::newRow("negative-half-away") << -0.125 << 2 << u"-0.13"_s;
        QTest::newRow("below-half-stays") << 1.005 << 2 << u"1.00"_s; // the double lies below 1.005
        // The rounding carries through the point and adds a digit: 9.996 becomes 10.00.
        QTest::newRow("carry-into-whole") << 9.996 << 2 << u"10.00"_s;
        // The value rounds to zero, and the minus sign is dropped so that "-0.00" is never shown
        // for it.
        QTest::newRow("rounded-zero-unsigned") << -0.004 << 2 << u"0.00"_s;
        QTest::newRow("negative-zero-unsigned") << -0.0 << 1 << u"0.0"_s;
        // With five decimals this is 49.9999 units of the last place, which rounds to 50 and keeps
        // its closing zero.
        QTest::newRow("fit-figure") << 0.000499999 << 5 << u"0.00050"_s;
        // At this size the number of decimals is ignored and the exponent form of doubleText is
        // used.
        QTest::newRow("large-falls-back") << 1e21 << 2 << u"1e+21"_s;
        QTest::newRow("nan") << std::nan("") << 2 << u"NaN"_s;
    }
    void fixedTexts()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(fixedText(value, decimals), text);
    }

    void typedDecimals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("value");
        QTest::newRow("whole") << u"75"_s << true << 75.0;
        QTest::newRow("fraction") << u"0.0005"_s << true << 0.0005;
        // Blanks are ignored at both ends but not inside the number, as the "inner-blank" row
        // shows.
        QTest::newRow("blanks-around") << u" 7 "_s << true << 7.0;
        QTest::newRow("trailing-point") << u"1."_s << true << 1.0;
        QTest::newRow("leading-point") << u".5"_s << true << 0.5;
        QTest::newRow("signs") << u"-2.5"_s << true << -2.5;
        QTest::newRow("plus") << u"+3"_s << true << 3.0;
        QTest::newRow("exponent") << u"1e3"_s << true << 1000.0;
        // A value too small for a double is accepted as zero, whereas one too large is refused:
        // treating 1e-400 as 0 loses almost nothing, but 1e400 would become infinity.
        QTest::newRow("underflow-is-zero") << u"1e-400"_s << true << 0.0;
        QTest::newRow("decimal-comma") << u"12,5"_s << false << 0.0;
        // Common number parsers accept these words, so they have to be ruled out explicitly.
        // Otherwise a typed "nan" or "inf" would enter later calculations.
        QTest::newRow("nan") << u"nan"_s << false << 0.0;
        QTest::newRow("NaN") << u"NaN"_s << false << 0.0;
        QTest::newRow("inf") << u"inf"_s << false << 0.0;
        QTest::newRow("Infinity") << u"Infinity"_s << false << 0.0;
        QTest::newRow("overflow") << u"1e400"_s << false << 0.0;
        // The exponent itself does not fit a 32-bit integer. It must still count as an overflow,
        // despite the small leading 0.001.
        QTest::newRow("long-overflow") << u"0.001e999999999999"_s << false << 0.0;
        QTest::newRow("empty") << QString() << false << 0.0;
        QTest::newRow("blank") << u"   "_s << false << 0.0;
        QTest::newRow("point-alone") << u"."_s << false << 0.0;
        QTest::newRow("sign-alone") << u"-"_s << false << 0.0;
        QTest::newRow("inner-blank") << u"1 000"_s << false << 0.0;
        QTest::newRow("trailing-text") << u"12km"_s << false << 0.0;
        QTest::newRow("two-points") << u"1.2.3"_s << false << 0.0;
        QTest::newRow("bare-exponent") << u"1e"_s << false << 0.0;
        QTest::newRow("hex") << u"0x10"_s << false << 0.0;
        // These are the Arabic-Indic digits one and two. Unicode classes them as digits, but just
        // ASCII digits are read as numbers.
        QTest::newRow("arabic-digits") << u"\u0661\u0662"_s << false << 0.0;
    }
    void typedDecimals()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(double, value);
        const auto parsed = parseTypedDecimal(text);
        QCOMPARE(parsed.has_value(), accepted);
        // Refused rows carry 0.0 as filler, so the value is compared after acceptance alone.
        if (accepted)
            QCOMPARE(*parsed, value);
    }

    void typedIntegers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("value");
        QTest::newRow("speed") << u"160"_s << true << 160;
        QTest::newRow("blanks-around") << u" 7 "_s << true << 7;
        QTest::newRow("signed") << u"-12"_s << true << -12;
        // This is 2 to the power of 31 minus 1, the top of a 32-bit int. The next row is one
        // higher and must be refused, not wrapped to a negative number.
        QTest::newRow("largest") << u"2147483647"_s << true << std::numeric_limits<int>::max();
        QTest::newRow("too-large") << u"2147483648"_s << false << 0;
        QTest::newRow("fraction") << u"12.5"_s << false << 0;
        // A point rules the text out even if the value is whole, so integer fields and decimal
        // fields accept different input.
        QTest::newRow("whole-with-point") << u"12.0"_s << false << 0;
        QTest::newRow("exponent") << u"1e3"_s << false << 0;
        QTest::newRow("hex") << u"0x10"_s << false << 0;
        QTest::newRow("empty") << QString() << false << 0;
        QTest::newRow("sign-alone") << u"+"_s << false << 0;
    }
    void typedIntegers()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(int, value);
        // Acceptance and value are checked in one comparison: a refused text must equal the empty
        // optional, whatever the value column holds.
        QCOMPARE(parseTypedInteger(text), accepted ? std::optional(value) : std::nullopt);
    }
};

} // namespace velumo

QTEST_GUILESS_MAIN(velumo::NumberTextTest)
#include "number_text_test.moc"
