/*
 * Checks which spoken phrases trigger which command in German and English. A test fills a
 * LanguageTexts through setLanguageTexts, hands its word sets and a phrase to matchingSets, and
 * compares the names that come back with the expected list. One phrase may match several sets, so
 * the result is a list and not a single command. The other tests pin the words and their order,
 * and what texts that were never filled do.
 */
#include "l10n/language_texts.h"
#include "l10n/speech_command_words.h"

#include "support/test_data.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace velumo {
namespace {

/** The names of the word sets that match the phrase, in member order. */
QStringList matchingSets(const SpeechCommandWords &words, const QString &phrase)
{
    // The order here is part of the result: QStringList compares element by element, so the
    // expected lists in the rows have to name their sets in this same order.
    const std::pair<const char *, const QStringList *> sets[] = {
        {"yes", &words.yes},
        {"no", &words.no},
        {"lastMessage", &words.lastMessage},
        {"allMessages", &words.allMessages},
        {"showChargingStations", &words.showChargingStations},
        {"hideChargingStations", &words.hideChargingStations},
        {"closeNavigation", &words.closeNavigation},
        {"startNavigation", &words.startNavigation},
        {"stopNavigation", &words.stopNavigation},
        {"speechOutputOn", &words.speechOutputOn},
        {"speechOutputOff", &words.speechOutputOff},
        {"instructionsOn", &words.instructionsOn},
        {"instructionsOff", &words.instructionsOff},
    };
    QStringList names;
    for (const auto &[name, set] : sets) {
        if (speechCommandMatches(*set, phrase))
            names.append(QString::fromLatin1(name));
    }
    return names;
}

} // namespace

class SpeechCommandWordsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void matchesSpokenPhrases_data()
    {
        QTest::addColumn<AppLanguages>("language");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QStringList>("expected");
        const auto de = AppLanguages::de;
        const auto en = AppLanguages::en;
        QTest::newRow("de-close-navigation") << de << u"Navigation beenden"_s << QStringList{u"closeNavigation"_s};
        QTest::newRow("en-speech-output-off") << en << u"Speech output off"_s << QStringList{u"speechOutputOff"_s};
        // "on" lies inside "navigation" and "instructions": both sets match, and the caller toggles once.
        QTest::newRow("en-instructions-off")
            << en << u"Navigation instructions off"_s << QStringList{u"instructionsOn"_s, u"instructionsOff"_s};
        // "aus" lies inside "sprachausgabe".
        QTest::newRow("de-speech-output-on")
            << de << u"Sprachausgabe ein"_s << QStringList{u"speechOutputOn"_s, u"speechOutputOff"_s};
        // Blanks hold no word, so a phrase of them has to behave like the empty one below.
        QTest::newRow("en-blanks-only") << en << u"  "_s << QStringList{};
        QTest::newRow("de-blanks-only") << de << u"  "_s << QStringList{};
        QTest::newRow("en-empty") << en << QString() << QStringList{};
        QTest::newRow("de-upper-case-yes") << de << u"JA"_s << QStringList{u"yes"_s};
        // "nein" contains "ein", yet that alone must not switch anything on: the other words of
        // such a command are missing from the phrase.
        QTest::newRow("de-nein-is-not-ein") << de << u"Nein"_s << QStringList{u"no"_s};
        QTest::newRow("en-extra-blanks") << en << u"  play   the LAST  message "_s << QStringList{u"lastMessage"_s};
        QTest::newRow("en-words-in-any-order") << en << u"message all"_s << QStringList{u"allMessages"_s};
        QTest::newRow("de-show-stations") << de << u"Zeige Ladestationen"_s << QStringList{u"showChargingStations"_s};
        // One phrase may carry two commands; both names are expected, in the order of
        // matchingSets.
        QTest::newRow("en-close-and-start")
            << en << u"close navigation and start"_s << QStringList{u"closeNavigation"_s, u"startNavigation"_s};
        QTest::newRow("en-half-a-command") << en << u"show"_s << QStringList{};
        // "navigation" is understood in English too, but "beenden" is not, so closeNavigation
        // stays unmatched.
        QTest::newRow("german-phrase-in-english") << en << u"Navigation beenden"_s << QStringList{};
    }
    void matchesSpokenPhrases()
    {
        QFETCH(AppLanguages, language);
        QFETCH(QString, phrase);
        QFETCH(QStringList, expected);
        LanguageTexts texts;
        setLanguageTexts(texts, language, nullptr);

        // Comparing the whole list also catches a set that matches although it should not.
        QCOMPARE(matchingSets(texts.speechCommandWords, phrase), expected);
    }

    void wordListsKeepTheirOrder()
    {
        LanguageTexts texts;
        setLanguageTexts(texts, AppLanguages::en, nullptr);
        QCOMPARE(texts.speechCommandWords.yes.first(), u"yes"_s);
        QCOMPARE(texts.speechCommandWords.lastMessage.mid(0, 2).join(u' '), u"last message"_s);
        QCOMPARE(texts.speechLocale, u"en-US"_s);

        // The same object is filled a second time. The German words have to replace the English
        // ones: if they were appended, first() would still give "yes".
        setLanguageTexts(texts, AppLanguages::de, nullptr);
        QCOMPARE(texts.speechCommandWords.yes.first(), u"ja"_s);
        QCOMPARE(texts.speechCommandWords.lastMessage.mid(0, 2).join(u' '), u"letzte nachricht"_s);
        // With "Sprachausgabe ein" these three parts are all found, "aus" within "ausgabe", which
        // is why that phrase matches the off set as well.
        QCOMPARE(texts.speechCommandWords.speechOutputOff, (QStringList{u"sprach"_s, u"ausgab"_s, u"aus"_s}));
        QCOMPARE(texts.speechLocale, u"de-DE"_s);
    }

    void unfilledTextsMatchNoCommand()
    {
        // A default LanguageTexts has no words in its sets. A rule that asks whether every word of
        // a set occurs would be true for an empty set, so that case needs its own answer: no
        // match.
        const LanguageTexts texts;
        QCOMPARE(matchingSets(texts.speechCommandWords, u"yes no navigation close"_s), QStringList{});
    }
};

} // namespace velumo

QTEST_GUILESS_MAIN(velumo::SpeechCommandWordsTest)
#include "speech_command_words_test.moc"
