/*
 * Tests the texts in both languages: filling them, switching them, storing the choice and
 * restoring it. The catalogue is expanded here into a table that pairs each text member with its
 * English and German text, and firstDifference() holds a filled set of texts against that table.
 * Such a table would repeat a mistake made in the catalogue itself, so other tests compare chosen
 * texts with literals written out here. Where the order of steps matters, a recording store takes
 * a snapshot of the texts at each write.
 */
#include "l10n/language_texts.h"

#include "platform/preferences.h"
#include "support/test_data.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

// Data columns need a type known to Qt's meta-type system, and this makes the lookup functions
// usable as one. The macro specialises a Qt template and so has to stand outside the velumo
// namespace.
Q_DECLARE_METATYPE(std::function<QString(const velumo::LanguageTexts &)>)

namespace velumo {
namespace {

using TextMember = QString LanguageTexts::*;

/** Every text member of the catalogue with its name and both texts, straight from the catalogue. */
struct CatalogueEntry {
    QString name;
    // Points to a member of the type and not into one object, so the same entry can read its text
    // from any set of texts with texts.*entry.member.
    TextMember member;
    QString english;
    QString german;
};

// The table is built on the first call and kept for the rest of the run, so the reference stays
// valid.
const QList<CatalogueEntry> &catalogue()
{
    // VELUMO_TEXT is defined just around the include, so each use of it in the catalogue becomes
    // one entry: #name gives the member's name as text, &LanguageTexts::name its pointer, and ##_s
    // joins the string suffix to both literals.
    static const QList<CatalogueEntry> entries = {
#define VELUMO_TEXT(name, english, german) {QString::fromLatin1(#name), &LanguageTexts::name, english##_s, german##_s},
#include "l10n/language_catalogue.inc"
#undef VELUMO_TEXT
    };
    return entries;
}

// Gives a copy of the entry, or nothing for an unknown name, so that a misspelt name in a test row
// can be reported as such.
std::optional<CatalogueEntry> entryNamed(const QString &name)
{
    for (const CatalogueEntry &entry : catalogue()) {
        if (entry.name == name)
            return entry;
    }
    return std::nullopt;
}

// Starts from a new object on each call, so no text from another language can be left over. No
// store is passed in, as the callers want just the texts.
LanguageTexts filled(AppLanguages language)
{
    LanguageTexts texts;
    setLanguageTexts(texts, language, nullptr);
    return texts;
}

/** A preferences store that keeps a copy of the watched texts as they are at the moment of each write. */
class RecordingPreferences final : public Preferences {
public:
    // Keeps a reference and no copy, so later changes to the watched texts are visible here. The
    // texts must therefore outlive this store.
    explicit RecordingPreferences(const LanguageTexts &watched) : m_watched(watched) {}
    std::optional<QString> getString(const QString &key) const override { return m_memory.getString(key); }
    void setString(const QString &key, const QString &value) override
    {
        writes.append({key, value});
        // The copy freezes the texts at this moment. A reference would show their final state and
        // hide a write that came too early.
        textsAtWrite.append(m_watched);
        m_memory.setString(key, value);
    }
    void remove(const QString &key) override { m_memory.remove(key); }

    // Both lists grow by one entry in each setString() call, so the same index in both belongs to
    // the same write.
    QList<QPair<QString, QString>> writes;
    QList<LanguageTexts> textsAtWrite;

private:
    const LanguageTexts &m_watched;
    MemoryPreferences m_memory;
};

/** Compares every member with the expected language; gives the first difference, or nothing. */
std::optional<QString> firstDifference(const LanguageTexts &texts, AppLanguages language)
{
    // Any language other than de is compared with the English texts.
    const bool german = language == AppLanguages::de;
    if (texts.language != language)
        return u"language"_s;
    for (const CatalogueEntry &entry : catalogue()) {
        // Stops at the first member that differs and gives its name, which the tests print as
        // their failure message.
        if (texts.*entry.member != (german ? entry.german : entry.english))
            return entry.name;
    }
    if (texts.speechLocale != (german ? u"de-DE"_s : u"en-US"_s))
        return u"speechLocale"_s;
    // The one network entry whose text depends on the language, which namesTheChargingNetworks()
    // checks. It is enough to show which language the map was filled in.
    if (texts.chargingProviderNames.value(ChargingProvider::all) != (german ? u"Alle"_s : u"All"_s))
        return u"chargingProviderNames"_s;
    // One list of command words stands for the group: German expects "navigation" and "beend",
    // English "navigation" and "close".
    if (texts.speechCommandWords.closeNavigation !=
        (german ? QStringList{u"navigation"_s, u"beend"_s} : QStringList{u"navigation"_s, u"close"_s}))
        return u"speechCommandWords"_s;
    return std::nullopt;
}

} // namespace

class LanguageTextsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void startsInTheStoredLanguage_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<AppLanguages>("expected");
        QTest::newRow("de") << std::optional<QString>(u"de"_s) << AppLanguages::de;
        QTest::newRow("en") << std::optional<QString>(u"en"_s) << AppLanguages::en;
        // The stored value has to be exactly "de" to give German. Upper case, a trailing blank or
        // any other text falls back to English.
        QTest::newRow("upper-case-DE") << std::optional<QString>(u"DE"_s) << AppLanguages::en;
        QTest::newRow("other-text") << std::optional<QString>(u"x"_s) << AppLanguages::en;
        QTest::newRow("de-with-blank") << std::optional<QString>(u"de "_s) << AppLanguages::en;
        QTest::newRow("empty-text") << std::optional<QString>(QString()) << AppLanguages::en;
        // Differs from the row before: there the key is written with an empty text, here it is not
        // written at all.
        QTest::newRow("missing") << std::optional<QString>() << AppLanguages::en;
    }
    void startsInTheStoredLanguage()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(AppLanguages, expected);
        MemoryPreferences preferences;
        if (stored)
            preferences.setString(u"lastLanguage"_s, *stored);
        LanguageTexts texts;

        restoreLastLanguage(texts, preferences);

        const auto difference = firstDifference(texts, expected);
        QVERIFY2(!difference, qPrintable(difference.value_or(QString())));
        // Restoring also writes the language back, so a stored "x" has become "en" afterwards and
        // the fallback is settled for the next start.
        QCOMPARE(preferences.getString(u"lastLanguage"_s),
                 std::optional<QString>(expected == AppLanguages::de ? u"de"_s : u"en"_s));
    }

    void languageSurvivesARestart_data()
    {
        QTest::addColumn<AppLanguages>("chosen");
        QTest::newRow("german") << AppLanguages::de;
        QTest::newRow("english") << AppLanguages::en;
    }
    void languageSurvivesARestart()
    {
        QFETCH(AppLanguages, chosen);
        const QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(u"preferences.ini"_s);
        // The opposite language is stored first, so the chosen one has to overwrite a value. For
        // German the file receives "en" and then "de".
        const AppLanguages other = chosen == AppLanguages::de ? AppLanguages::en : AppLanguages::de;
        {
            // The block ends the first store before another one opens the same file, as the end of
            // the program would.
            SettingsPreferences preferences(file);
            LanguageTexts texts;
            setLanguageTexts(texts, other, &preferences);
            setLanguageTexts(texts, chosen, &preferences); // the later choice wins
        }
        SettingsPreferences afterRestart(file);
        // A new object, so the language can reach it only through the file.
        LanguageTexts texts;

        restoreLastLanguage(texts, afterRestart);

        QCOMPARE(texts.language, chosen);
        QCOMPARE(texts.deleteEntry, chosen == AppLanguages::de ? u"Eintrag l\u00f6schen"_s : u"Delete entry"_s);
    }

    void switchFillsEveryMemberBeforeTheWrite_data()
    {
        QTest::addColumn<AppLanguages>("from");
        QTest::addColumn<AppLanguages>("to");
        QTest::newRow("english-to-german") << AppLanguages::en << AppLanguages::de;
        QTest::newRow("german-to-english") << AppLanguages::de << AppLanguages::en;
        // Choosing the language that is already set still has to fill the texts and write the
        // preference once.
        QTest::newRow("german-again") << AppLanguages::de << AppLanguages::de;
    }
    void switchFillsEveryMemberBeforeTheWrite()
    {
        QFETCH(AppLanguages, from);
        QFETCH(AppLanguages, to);
        LanguageTexts texts = filled(from);
        // Must watch the same object that is switched below, or the snapshots would say nothing
        // about the switch.
        RecordingPreferences preferences(texts);

        setLanguageTexts(texts, to, &preferences);

        // Exactly one write is allowed per switch, which also makes first() below the only
        // snapshot.
        QCOMPARE(preferences.writes.size(), 1);
        QCOMPARE(preferences.writes.first().first, u"lastLanguage"_s);
        QCOMPARE(preferences.writes.first().second, to == AppLanguages::de ? u"de"_s : u"en"_s);
        // The snapshot must already be complete in the new language. A member filled after the
        // write would fail here, while the check after the return would miss it.
        const auto atWrite = firstDifference(preferences.textsAtWrite.first(), to);
        QVERIFY2(!atWrite,
                 qPrintable(u"not yet switched when the preference was written: "_s + atWrite.value_or(QString())));
        const auto afterReturn = firstDifference(texts, to);
        QVERIFY2(!afterReturn, qPrintable(afterReturn.value_or(QString())));
    }

    void indexAboveZeroIsEnglish()
    {
        // Starting in German makes a call that changed nothing show up, since the texts would then
        // still be German.
        LanguageTexts texts = filled(AppLanguages::de);
        MemoryPreferences preferences;

        // No language has the value 7. The texts must end up with en itself, not with the 7 that
        // was passed, and "en" is what gets stored.
        setLanguageTexts(texts, static_cast<AppLanguages>(7), &preferences);

        QCOMPARE(texts.language, AppLanguages::en);
        QCOMPARE(texts.deleteEntry, u"Delete entry"_s);
        QCOMPARE(preferences.getString(u"lastLanguage"_s), std::optional<QString>(u"en"_s));
    }

    void everyMemberIsFilledInBothLanguages()
    {
        // Without this the loop below would pass without checking anything if the catalogue came
        // out empty.
        QVERIFY(catalogue().size() > 300);
        const LanguageTexts english = filled(AppLanguages::en);
        const LanguageTexts german = filled(AppLanguages::de);
        for (const CatalogueEntry &entry : catalogue()) {
            QVERIFY2(!(english.*entry.member).isEmpty(), qPrintable(entry.name));
            QVERIFY2(!(german.*entry.member).isEmpty(), qPrintable(entry.name));
        }
    }

    // Expected texts are written with \u escapes, so a wrong source charset cannot hide a broken umlaut.
    void readsTextsExactly_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("trustRequestSent")
            << u"trustRequestSent"_s
            << u"A notification has been sent to the user.\nOnly when the user confirms the assignment will they be added to the trusted users!"_s
            << u"Eine Benachrichtigung wurde an den Benutzer gesendet. \nErst wenn dieser die Zuordnung best\u00e4tigt, wird er zu den vertrauensw\u00fcrdigen Benutzer hinzugef\u00fcgt!"_s;
        QTest::newRow("fitNote")
            << u"fitNote"_s
            << u"Note:\nThe higher the error value, the worse the constant calculation. Please make sure to log many values as possible at different speeds."_s
            << u"Hinweis:\nJe h\u00f6her der Fehlerwert ist, desto schlechter ist die Konstantenberechnung. Bitte achten Sie darauf viele Werte mit unterschiedlichen Geschwindigkeiten zu protokollieren."_s;
        // Equal English texts do not mean equal German ones: "Cancel" has a different German text
        // in each of these three rows, so the members cannot be merged by their English wording.
        QTest::newRow("stopReachedNo") << u"stopReachedNo"_s << u"Cancel"_s << u"Abbrechen"_s;
        QTest::newRow("fitCancel") << u"fitCancel"_s << u"Cancel"_s << u"Nicht \u00fcbernehmen"_s;
        QTest::newRow("chargingStationInfoCancel") << u"chargingStationInfoCancel"_s << u"Cancel"_s << u"Zur\u00fcck"_s;
        QTest::newRow("routePointTypeEmpty") << u"routePointTypeEmpty"_s << u"Unkown"_s << u"Keine Zuordnung"_s;
        QTest::newRow("neverDriven") << u"neverDriven"_s << u"Unkown"_s << u"Nicht bekannt"_s;
        QTest::newRow("placeTypeEmpty") << u"placeTypeEmpty"_s << u"Unkown"_s << u"Keine Angabe"_s;
        QTest::newRow("triplogTypeEmpty") << u"triplogTypeEmpty"_s << u"unkown"_s << u"Unbekannt"_s;
        QTest::newRow("trustRequestTitle") << u"trustRequestTitle"_s << u"Trusted users"_s << u"Vertrauen"_s;
        QTest::newRow("trustedUsers") << u"trustedUsers"_s << u"Trusted users"_s << u"Vertrauenspersonen"_s;
        // The reverse case to a translated pair: the text is the same in both languages, and for
        // tripName the same English word has another German text.
        QTest::newRow("placeName") << u"placeName"_s << u"Name"_s << u"Name"_s;
        QTest::newRow("tripName") << u"tripName"_s << u"Name"_s << u"Bezeichnung"_s;
        QTest::newRow("tripDestination") << u"tripDestination"_s << u"Destination"_s << u"Zielort"_s;
        QTest::newRow("routePointTypeDestination") << u"routePointTypeDestination"_s << u"Destination"_s << u"Ziel"_s;
        QTest::newRow("routeRemarks") << u"routeRemarks"_s << u"Remarks"_s << u"Bemerkungen"_s;
        QTest::newRow("powerSymbol") << u"powerSymbol"_s << u"\u26a1"_s << u"\u26a1"_s;
        QTest::newRow("dateLabel") << u"dateLabel"_s << u"Date (DD.MM.YYYY HH:MM))"_s << u"Datum (TT.MM.JJJJ HH:MM))"_s;
        QTest::newRow("deleteRouteDataNo")
            << u"deleteRouteDataNo"_s << u"No, saved this route."_s << u"Nein, Route behalten."_s;
        QTest::newRow("deleteRouteDataYes")
            << u"deleteRouteDataYes"_s << u"Yes, delete the route data."_s << u"Ja, Routendaten l\u00f6schen."_s;
        QTest::newRow("savedRouteQuestion")
            << u"savedRouteQuestion"_s
            << u"A temporarily stored route has been found. If you want to load it, you can continue navigation using this route."_s
            << u"Es wurde eine tempor\u00e4r gespeicherte Route gefunden. Soll diese geladen werden, dann kann mit dieser Route die Navigaiton fortgesetzt werden?"_s;
        QTest::newRow("passwordMismatch")
            << u"passwordMismatch"_s
            << u"The passwords you entered do not match or is shorter than 6 characters, please check your input!"_s
            << u"Die eingegebenen Passw\u00f6rter stimmen nicht \u00fcberein oder sind k\u00fcrzer als 6 Zeichen, bitte \u00fcberpr\u00fcfen Sie Ihre Eingabe!"_s;
        QTest::newRow("chargingStationInfo")
            << u"chargingStationInfo"_s << u"Chargingstation information:"_s << u"Ladestation Information"_s;
        QTest::newRow("yes") << u"yes"_s << u"yes"_s << u"Ja"_s;
        QTest::newRow("navigationRefreshTimeInfo")
            << u"navigationRefreshTimeInfo"_s
            << u"Use this value to set the update time for the charging station data, speed cameras, location update, etc. (Unit: seconds). (Unit: seconds)"_s
            << u"Mit diesem Wert legen Sie die Aktualisierungszeit f\u00fcr die Ladestationsdaten, Blitzerkameras, Standortaktualisierung u.a in der Navigationsansicht fest. (Einheit: Sekunden)"_s;
    }
    void readsTextsExactly()
    {
        QFETCH(QString, member);
        QFETCH(QString, english);
        QFETCH(QString, german);
        const auto entry = entryNamed(member);
        // Has to come before the entry is used, as reading through an empty optional is undefined.
        // The message names the member that was not found.
        QVERIFY2(entry, qPrintable(member));

        QCOMPARE(filled(AppLanguages::en).*entry->member, english);
        QCOMPARE(filled(AppLanguages::de).*entry->member, german);
    }

    void lineBreaksAreRealLineBreaks()
    {
        const LanguageTexts german = filled(AppLanguages::de);
        // The break must arrive as a single line feed character, not as a backslash followed by an
        // n.
        QCOMPARE(german.trustRequestSent.count(u'\n'), 1);
        // The blank before the break is part of the German text and must not be trimmed.
        QVERIFY(german.trustRequestSent.contains(u". \nErst"_s));
        QVERIFY(!german.trustRequestSent.contains(u'\\'));
        QCOMPARE(filled(AppLanguages::en).fitNote.split(u'\n').first(), u"Note:"_s);
    }

    void displaysEnumValues_data()
    {
        // The column holds a function because displayName() is called with different enum types.
        // Wrapping each call lets one table cover them all.
        QTest::addColumn<std::function<QString(const LanguageTexts &)>>("lookup");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        using Lookup = std::function<QString(const LanguageTexts &)>;
        // Taking the lambda as a Lookup converts it to the column's type. Streamed directly it
        // would have its own closure type, which does not match the column.
        const auto row = [](const char *name, Lookup lookup, const QString &english, const QString &german) {
            QTest::newRow(name) << std::move(lookup) << english << german;
        };
        row(
            "tyre-winter", [](const LanguageTexts &t) { return t.displayName(CarConsumptionTyreType::winter); },
            u"Winter tyre"_s, u"Winterreifen"_s);
        row(
            "tyre-summer", [](const LanguageTexts &t) { return t.displayName(CarConsumptionTyreType::summer); },
            u"Summer tyre"_s, u"Sommerreifen"_s);
        row(
            "tyre-empty", [](const LanguageTexts &t) { return t.displayName(CarConsumptionTyreType::empty); },
            u"no allocation"_s, u"keine Zuordnung"_s);
        row(
            "roof-empty", [](const LanguageTexts &t) { return t.displayName(CarConsumptionRoofType::empty); },
            u"no allocation"_s, u"keine Zuordnung"_s);
        row(
            "roof-bicycle-rack",
            [](const LanguageTexts &t) { return t.displayName(CarConsumptionRoofType::bicycleRack); },
            u"Roof bike rack"_s, u"Fahrraddachtr\u00e4ger"_s);
        row(
            "trailer-empty", [](const LanguageTexts &t) { return t.displayName(CarConsumptionTrailerType::empty); },
            u"no allocation"_s, u"keine Zuordnung"_s);
        // The roof and trailer types both have a bicycleRack, and the type of the argument decides
        // which text is given.
        row(
            "trailer-bicycle-rack",
            [](const LanguageTexts &t) { return t.displayName(CarConsumptionTrailerType::bicycleRack); },
            u"Bike rack (trailer hitch)"_s, u"Fahrradtr\u00e4ger (Anh\u00e4ngekupplung)"_s);
        row(
            "place-preferred-location",
            [](const LanguageTexts &t) { return t.displayName(PlaceType::preferredLocation); }, u"Destination"_s,
            u"Ziel"_s);
        // The empty value has its own German text for each kind: "Keine Angabe" for a place,
        // "Keine Zuordnung" for a route point and "Unbekannt" for a trip.
        row(
            "place-empty", [](const LanguageTexts &t) { return t.displayName(PlaceType::empty); }, u"Unkown"_s,
            u"Keine Angabe"_s);
        row(
            "place-restaurant", [](const LanguageTexts &t) { return t.displayName(PlaceType::restaurant); },
            u"Restaurant"_s, u"Restaurant"_s);
        row(
            "route-point-empty", [](const LanguageTexts &t) { return t.displayName(RoutePointType::empty); },
            u"Unkown"_s, u"Keine Zuordnung"_s);
        row(
            "route-point-start", [](const LanguageTexts &t) { return t.displayName(RoutePointType::start); },
            u"Start"_s, u"Start"_s);
        row(
            "route-point-charging",
            [](const LanguageTexts &t) { return t.displayName(RoutePointType::chargingStation); },
            u"Chargingstations"_s, u"Ladestation"_s);
        row(
            "route-point-current-location",
            [](const LanguageTexts &t) { return t.displayName(RoutePointType::currentLocation); },
            u"Current position"_s, u"Aktuelle Position"_s);
        row(
            "trip-office", [](const LanguageTexts &t) { return t.displayName(TriplogType::office); }, u"Professional"_s,
            u"Beruflich"_s);
        row(
            "trip-empty", [](const LanguageTexts &t) { return t.displayName(TriplogType::empty); }, u"unkown"_s,
            u"Unbekannt"_s);
        // 42 matches no route point type. The lookup then gives an empty text in both languages
        // instead of the text of some other type.
        row(
            "value-outside-the-enum",
            [](const LanguageTexts &t) { return t.displayName(static_cast<RoutePointType>(42)); }, QString(),
            QString());
    }
    void displaysEnumValues()
    {
        QFETCH(std::function<QString(const LanguageTexts &)>, lookup);
        QFETCH(QString, english);
        QFETCH(QString, german);

        // Each language gets its own newly filled texts, so the second lookup cannot profit from
        // the first.
        QCOMPARE(lookup(filled(AppLanguages::en)), english);
        QCOMPARE(lookup(filled(AppLanguages::de)), german);
    }

    void namesTheChargingNetworks()
    {
        const LanguageTexts english = filled(AppLanguages::en);
        LanguageTexts texts = filled(AppLanguages::de);
        // Qt containers share their data between copies until one side is changed. These two
        // copies show that the switch leaves alone what a caller already holds.
        const QMap<ChargingProvider, QString> heldBeforeSwitch = texts.chargingProviderNames;
        const QStringList wordsHeldBeforeSwitch = texts.speechCommandWords.yes;

        setLanguageTexts(texts, AppLanguages::en, nullptr);

        // The counts have to be adjusted together with the map when a network is added or removed.
        QCOMPARE(english.chargingProviderNames.size(), 16);
        QCOMPARE(heldBeforeSwitch.size(), 16);
        QCOMPARE(heldBeforeSwitch.value(ChargingProvider::all), u"Alle"_s);
        QCOMPARE(texts.chargingProviderNames.value(ChargingProvider::all), u"All"_s);
        QCOMPARE(wordsHeldBeforeSwitch, QStringList{u"ja"_s});
        QCOMPARE(texts.speechCommandWords.yes, QStringList{u"yes"_s});
        for (auto it = english.chargingProviderNames.cbegin(); it != english.chargingProviderNames.cend(); ++it) {
            QVERIFY(!it.value().isEmpty());
            // Network names are proper names and stay the same in both languages. Only the entry
            // for all is translated, "Alle" against "All".
            if (it.key() != ChargingProvider::all)
                QCOMPARE(heldBeforeSwitch.value(it.key()), it.value());
        }
        QCOMPARE(english.chargingProviderNames.value(ChargingProvider::aldi), u"ALDI S\u00fcd"_s);
        QCOMPARE(english.chargingProviderNames.value(ChargingProvider::ewego), u"EWE Go"_s);
        // QMap keeps its keys sorted, so this is the highest provider in the map. An entry for a
        // provider placed after ewego would fail here.
        QCOMPARE(english.chargingProviderNames.lastKey(), ChargingProvider::ewego);
    }
};

} // namespace velumo

QTEST_GUILESS_MAIN(velumo::LanguageTextsTest)
#include "language_texts_test.moc"
