/*
 * Checks the small text and JSON forms in which colours, numbers, lists, positions, icons and ids
 * are stored. Most rows pin exact characters, because a changed digit, case or padding would no
 * longer match text that was stored earlier. Where a form can be read as well as written, the
 * tests also show which inputs are refused, which fall back to a default and which do not return
 * to the value they came from.
 */
#include "model/color.h"
#include "model/icon_ref.h"
#include "model/map_form.h"
#include "model/stored_forms.h"
#include "model/uuid.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace velumo {

class StoredFormsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesColors_data()
    {
        QTest::addColumn<quint32>("argb");
        QTest::addColumn<QString>("text");
        QTest::newRow("transparent-black") << 0x00000000u << u"00000000"_s;
        QTest::newRow("opaque-black") << 0xFF000000u << u"FF000000"_s;
        QTest::newRow("opaque-white") << 0xFFFFFFFFu << u"FFFFFFFF"_s;
        QTest::newRow("card-default") << Color::fromArgb(255, 39, 56, 92).argb << u"FF27385C"_s;
        QTest::newRow("low-alpha-padded") << 0x0000000Au << u"0000000A"_s;
        // A channel of 0.5 is 127.5 out of 255 and rounds up to 128, hence 80 in hex and not 7F.
        QTest::newRow("half-channel") << Color::fromArgbF(1.0, 0.5, 0.0, 0.0).argb << u"FF800000"_s;
    }
    void writesColors()
    {
        QFETCH(quint32, argb);
        QFETCH(QString, text);
        QCOMPARE(colorToHexString(Color{argb}), text);
        QCOMPARE(colorFromHexString(text), std::optional(Color{argb}));
    }

    void readsColors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<quint32>("argb");
        QTest::newRow("opaque-green") << u"FF00FF00"_s << true << 0xFF00FF00u;
        QTest::newRow("lower-case") << u"c83574f0"_s << true << 0xC83574F0u;
        // Fewer than eight digits are read as a plain number, so FF is blue with alpha 0, not an
        // opaque colour. Nine digits, a prefix, a sign or a blank make the text invalid.
        QTest::newRow("short-number") << u"FF"_s << true << 0x000000FFu;
        QTest::newRow("empty") << QString() << false << 0u;
        QTest::newRow("hex-prefix") << u"0x12"_s << false << 0u;
        QTest::newRow("hash") << u"#FF00FF00"_s << false << 0u;
        QTest::newRow("too-long") << u"1FF00FF00"_s << false << 0u;
        QTest::newRow("sign") << u"-1"_s << false << 0u;
        QTest::newRow("blank") << u"FF00FF0 "_s << false << 0u;
        QTest::newRow("not-hex") << u"GG00FF00"_s << false << 0u;
    }
    void readsColors()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(quint32, argb);
        const auto color = colorFromHexString(text);
        QCOMPARE(color.has_value(), valid);
        if (color)
            QCOMPARE(color->argb, argb);
    }

    void colorChannels()
    {
        const Color green = *colorFromHexString(u"FF00FF00");
        QCOMPARE(green.alpha(), 255);
        QCOMPARE(green.red(), 0);
        QCOMPARE(green.green(), 255);
        QCOMPARE(green.blue(), 0);
        // Channels outside 0 to 1 are clamped and NaN counts as 0: 2.0 gives FF, -1.0 and NaN give
        // 00.
        QCOMPARE(Color::fromArgbF(2.0, -1.0, std::nan(""), 1.0).argb, 0xFF0000FFu);
    }

    void integerPart_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("12.99") << 12.99 << u"12"_s;
        QTest::newRow("3.0") << 3.0 << u"3"_s;
        QTest::newRow("0.0") << 0.0 << u"0"_s;
        QTest::newRow("99.999") << 99.999 << u"99"_s;
        QTest::newRow("-12.7") << -12.7 << u"-12"_s;
        QTest::newRow("-0.5") << -0.5 << u"-0"_s;
        // The result is the text before the dot, not a rounded number: 1.5e-7 gives 1, and -0.5
        // keeps its sign as -0. 1e21 has no dot in its text, so it comes back whole.
        QTest::newRow("1.5e-7") << 1.5e-7 << u"1"_s;
        QTest::newRow("1e21") << 1e21 << u"1e+21"_s;
        QTest::newRow("1e20") << 1e20 << u"100000000000000000000"_s;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << u"NaN"_s;
    }
    void integerPart()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(integerPartText(value), text);
    }

    void doubleTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 48.0 << u"48.0"_s;
        QTest::newRow("fraction") << 12.5 << u"12.5"_s;
        QTest::newRow("small") << 0.0001 << u"0.0001"_s;
        // The smallest power of ten still written with plain digits; 1.5e-7 in the next row
        // already takes an exponent.
        QTest::newRow("just-positional") << 1e-6 << u"0.000001"_s;
        QTest::newRow("exponent-small") << 1.5e-7 << u"1.5e-7"_s;
        QTest::newRow("exponent-large") << 1.25e22 << u"1.25e+22"_s;
        QTest::newRow("shortest-digits") << 0.1 + 0.2 << u"0.30000000000000004"_s;
        QTest::newRow("negative") << -0.00005 << u"-0.00005"_s;
        QTest::newRow("negative-zero") << -0.0 << u"-0.0"_s;
        QTest::newRow("infinity") << -std::numeric_limits<double>::infinity() << u"-Infinity"_s;
    }
    void doubleTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(doubleText(value), text);
    }

    void lists()
    {
        QCOMPARE(joinList({u"a"_s, u"b"_s, u""_s}), u"a;b;"_s);
        QCOMPARE(splitList(u"a;b;"_s), QStringList({u"a"_s, u"b"_s, u""_s}));
        // Splitting empty text gives one empty entry, not an empty list. An empty list therefore
        // does not survive a round trip: joinList({}) gives empty text, which splits into a list
        // of size 1.
        QCOMPARE(splitList(QString()), QStringList({QString()}));
        QCOMPARE(joinList({}), QString());
    }

    void positions()
    {
        QCOMPARE(toJsonText(positionToJson(GeoPosition{48.0, 11.5})), "{\"latitude\":48.0,\"longitude\":11.5}"_ba);
        QCOMPARE(toJsonText(latLngToJson(LatLng{0.0, -0.25})), "{\"lat\":0.0,\"lng\":-0.25}"_ba);
        // One non-finite coordinate is enough to refuse the whole position, whichever of the two
        // it is.
        QVERIFY_THROWS_EXCEPTION(MapFormError, (void)positionToJson(GeoPosition{std::nan(""), 1.0}));
        QVERIFY_THROWS_EXCEPTION(MapFormError,
                                 (void)latLngToJson(LatLng{1.0, std::numeric_limits<double>::infinity()}));
    }

    void icons()
    {
        QCOMPARE(iconText(IconRef::solid(0xF5E7)), u"IconData(U+0F5E7)"_s);
        QCOMPARE(iconText(IconRef::material(0xE41E)), u"IconData(U+0E41E)"_s);
        QCOMPARE(iconText(IconRef::regular(0x10FFFF)), u"IconData(U+10FFFF)"_s);
        QCOMPARE(routePointIconFromText(u"IconData(U+0F5E7)"), IconRef::solid(0xF5E7));
        QCOMPARE(routePointIconFromText(u"IconData(U+0F3C5)"), IconRef::solid(0xF3C5));
        // The text holds a code point but not the icon set, so the reader picks the set itself. It
        // may also pick another code: 0F601 returns as material 0xE418, so writing that icon again
        // gives different text.
        QCOMPARE(routePointIconFromText(u"IconData(U+0F601)"), IconRef::material(0xE418));
        QCOMPARE(routePointIconFromText(u"IconData(U+0F2F6)"), IconRef::solid(0xF2F6));
        // Exact comparison: lower case and anything unknown give the fallback.
        QCOMPARE(routePointIconFromText(u"IconData(U+0f5e7)"), IconRef::material(0xE4C9));
        QCOMPARE(routePointIconFromText(u""), IconRef::material(0xE4C9));
        // Every list icon the routes use reads back from its own text.
        for (const IconRef icon : {IconRef::solid(0xF2F5), IconRef::solid(0xF3C5), IconRef::solid(0xF5E7)})
            QCOMPARE(routePointIconFromText(iconText(icon)), icon);
    }

    void uuids()
    {
        const QString a = newUuid();
        const QString b = newUuid();
        QVERIFY(a != b);
        QVERIFY(isUuidText(a));
        QCOMPARE(a, a.toLower());
        QCOMPARE(a.at(14), u'4'); // version 4
        // Index 19 opens the fourth group and holds the variant bits, which limit it to 8, 9, a or
        // b.
        QVERIFY(QStringView(u"89ab").contains(a.at(19)));
        QVERIFY(!isUuidText(u"{"_s + a + u"}"_s));
        // The length stays 36 here, so this fails because x is no hex digit and not because of the
        // size.
        QVERIFY(!isUuidText(a.left(35) + u"x"_s));
    }
};

} // namespace velumo

QTEST_GUILESS_MAIN(velumo::StoredFormsTest)
#include "stored_forms_test.moc"
