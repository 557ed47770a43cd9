/*
 * Checks the icon catalogue against the fonts that draw it and the lookups that lead to an icon.
 * The fonts are loaded once, before the first test, because the glyph and weight checks read the
 * loaded faces. Two tests walk the whole catalogue, so a new entry is covered without a new row;
 * the others pin chosen codes, names and stored texts to the icon they must give. The last test
 * draws a few icons and counts their opaque pixels, which catches a glyph that exists but paints
 * nothing.
 */
#include "support/test_data.h"
#include "ui/icons.h"

#include <QApplication>
#include <QImage>
#include <QRawFont>
#include <QSet>
#include <QTest>

using namespace velumo;
using namespace Qt::StringLiterals;

class IconsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        // A failure in initTestCase() makes Qt Test skip the test functions, so missing fonts show
        // up as one failure here and not as one for each icon.
        QVERIFY(loadIconFonts());
    }

    void everyIconHasItsGlyphInItsFont()
    {
        for (const IconEntry &entry : iconCatalogue()) {
            const QRawFont raw = QRawFont::fromFont(iconFont(entry.icon, 32));
            QVERIFY2(raw.isValid(), qPrintable(QString::fromUtf16(entry.name)));
            // Font matching quietly substitutes another family when the one asked for is absent. A
            // valid font therefore proves little until its family name is compared too.
            QVERIFY2(raw.familyName() == iconFontFamily(entry.font), qPrintable(QString::fromUtf16(entry.name)));
            QVERIFY2(raw.supportsCharacter(entry.glyph), qPrintable(QString::fromUtf16(entry.name)));
        }
    }

    void everyNameAndCodeNamesOneIcon()
    {
        QSet<QString> names;
        QSet<quint64> codes;
        for (const IconEntry &entry : iconCatalogue()) {
            const QString name = QString::fromUtf16(entry.name);
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name);
            // The set goes into the upper 32 bits and the code into the lower 32, so one code may
            // occur in two sets: set value 1 with code 0xF011 gives 0x10000F011. The cast comes
            // before the shift because shifting a 32-bit value by 32 is undefined.
            const quint64 code = (quint64(entry.namedIn) << 32) | entry.namedCode;
            QVERIFY2(!codes.contains(code), qPrintable(name));
            codes.insert(code);
            QCOMPARE(iconFromCode(entry.namedIn, entry.namedCode), std::optional<Icon>(entry.icon));
        }
    }

    // The family name compared in the catalogue walk cannot separate these two faces, so the
    // weight decides: 900 for the solid one, 400 for the regular one.
    void fontAwesomeFacesAreTold()
    {
        // Both faces share one family name; the solid icons must come from the solid face.
        QCOMPARE(QRawFont::fromFont(iconFont(Icon::powerOff, 24)).weight(), int(QFont::Black));
        QCOMPARE(QRawFont::fromFont(iconFont(Icon::file, 24)).weight(), int(QFont::Normal));
    }

    void namedIconsAreFound_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<uint>("code");
        // An expected icon of -1 means that the lookup must find nothing.
        QTest::addColumn<int>("icon");
        QTest::newRow("unread-notifications")
            << int(IconSet::materialIcons) << 0xE260u << int(Icon::notificationsUnread);
        QTest::newRow("no-unread-notifications")
            << int(IconSet::materialIcons) << 0xE155u << int(Icon::notificationsRead);
        QTest::newRow("bluetooth") << int(IconSet::materialIcons) << 0xE0E4u << int(Icon::bluetooth);
        QTest::newRow("default-route-point") << int(IconSet::materialIcons) << 0xE41Eu << int(Icon::routePoint);
        QTest::newRow("unknown-stored-icon") << int(IconSet::materialIcons) << 0xE4C9u << int(Icon::unknownPoint);
        // The code needs more than 16 bits: cut to a char16_t it would become 0x055A and miss its
        // entry.
        QTest::newRow("five-digit-code-point") << int(IconSet::materialIcons) << 0xF055Au << int(Icon::recuperation);
        QTest::newRow("dialog-close") << int(IconSet::fontAwesomeSolid) << 0xF011u << int(Icon::powerOff);
        QTest::newRow("charging-stop") << int(IconSet::fontAwesomeSolid) << 0xF5E7u << int(Icon::chargingStation);
        QTest::newRow("regular-file") << int(IconSet::fontAwesomeRegular) << 0xF15Bu << int(Icon::file);
        // The solid set has 0xF011 as powerOff, as the row for dialog-close shows; the regular set
        // must not borrow it.
        QTest::newRow("same-code-other-set") << int(IconSet::fontAwesomeRegular) << 0xF011u << -1;
        QTest::newRow("not-in-catalogue") << int(IconSet::materialIcons) << 0xE000u << -1;
    }
    void namedIconsAreFound()
    {
        QFETCH(int, set);
        QFETCH(uint, code);
        QFETCH(int, icon);
        const std::optional<Icon> found = iconFromCode(static_cast<IconSet>(set), code);
        QCOMPARE(found ? int(*found) : -1, icon);
        if (found)
            QCOMPARE(iconEntry(*found).namedCode, char32_t(code));
    }

    void materialDesignIconsAreFoundByName()
    {
        QCOMPARE(iconFromName(u"reload"), std::optional<Icon>(Icon::reload));
        QCOMPARE(iconFromName(u"carElectricOutline"), std::optional<Icon>(Icon::carElectricOutline));
        QCOMPARE(iconFromName(u"cogOutline"), std::optional<Icon>(Icon::cogOutline));
        QCOMPARE(iconFromName(u"notificationsUnread"), std::nullopt); // a Material Icons glyph, not a name
        // Names are matched with their case, so a capital first letter finds nothing.
        QCOMPARE(iconFromName(u"Reload"), std::nullopt);
        // Code points beyond the basic plane are drawn as one character.
        QCOMPARE(iconGlyphText(Icon::reload).size(), 2);
        // The size counts UTF-16 units, and a code point above 0xFFFF takes two. toUcs4() joins
        // the pair again for the comparison with the catalogue.
        QCOMPARE(iconGlyphText(Icon::reload).toUcs4().value(0), iconEntry(Icon::reload).glyph);
    }

    void recordIconsAreDrawn()
    {
        // Every list icon a stored route point can carry has its glyph.
        for (const char16_t *stored : {u"IconData(U+0F2F5)", u"IconData(U+0F2F6)", u"IconData(U+0F601)",
                                       u"IconData(U+0F3C5)", u"IconData(U+0F5E7)", u"something else"}) {
            const IconRef ref = routePointIconFromText(QStringView(stored));
            QVERIFY2(iconFromRef(ref).has_value(), qPrintable(QString::fromUtf16(stored)));
        }
        QCOMPARE(iconFromRef(IconRef::material(0xE41E)), std::optional<Icon>(Icon::routePoint));
        QCOMPARE(iconFromRef(IconRef::solid(0xF041)), std::optional<Icon>(Icon::locationPin));
        QCOMPARE(iconFromRef(IconRef::regular(0xF15B)), std::optional<Icon>(Icon::file));
        // The set is part of the reference: 0xE41E is the route point in the material set and
        // nothing in the solid one.
        QCOMPARE(iconFromRef(IconRef::solid(0xE41E)), std::nullopt);
    }

    void glyphsDrawInk()
    {
        for (Icon icon : {Icon::reload, Icon::notificationsUnread, Icon::powerOff, Icon::file}) {
            const QImage image = iconPixmap(icon, 32, Qt::white).toImage();
            int inked = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    inked += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
            // An image of 32 by 32 has 1024 pixels; more than 30 of them must be over half opaque.
            // Faint edge pixels do not count as ink.
            QVERIFY2(inked > 30, qPrintable(QString::fromUtf16(iconEntry(icon).name)));
        }
    }
};

QTEST_MAIN(IconsTest)
#include "icons_test.moc"
