/*
 * Keeps two separately maintained sources in step: the phrases offered to the recogniser and the
 * English word sets that turn a heard phrase into a command. It also pins down the exact grammar
 * text made from a list of phrases.
 */
#include "l10n/language_texts.h"
#include "speech/command_grammar.h"

#include "support/test_data.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace velumo {

class CommandGrammarTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    // Each phrase the recogniser can give must run its command through the English word sets, and
    // each command must have a phrase: the grammar and the word sets are kept apart and could drift.
    void everyPhraseReachesItsCommand()
    {
        LanguageTexts texts;
        setLanguageTexts(texts, AppLanguages::en, nullptr);
        const SpeechCommandWords &w = texts.speechCommandWords;
        // Written by hand, one row for each word set with its phrases. The pointers lead into the
        // local texts, which must therefore outlive the table. A phrase added to the grammar needs
        // an entry here too.
        const std::pair<const QStringList *, QStringList> commands[] = {
            {&w.yes, {u"yes"_s}},
            {&w.no, {u"no"_s}},
            {&w.allMessages, {u"all messages"_s, u"play all messages"_s}},
            {&w.lastMessage, {u"last message"_s, u"play last message"_s}},
            {&w.showChargingStations, {u"show charging stations"_s}},
            {&w.hideChargingStations, {u"hide charging stations"_s}},
            {&w.closeNavigation, {u"close navigation"_s, u"navigation close"_s}},
            {&w.startNavigation, {u"start navigation"_s, u"navigation start"_s}},
            {&w.stopNavigation, {u"stop navigation"_s, u"navigation stop"_s}},
            {&w.speechOutputOn, {u"speech output on"_s}},
            {&w.speechOutputOff, {u"speech output off"_s}},
            {&w.instructionsOn, {u"navigation instructions on"_s}},
            {&w.instructionsOff, {u"navigation instructions off"_s}},
        };
        QStringList covered;
        for (const auto &[words, phrases] : commands) {
            for (const QString &phrase : phrases) {
                QVERIFY2(speechCommandMatches(*words, phrase), qPrintable(phrase));
                covered.append(phrase);
            }
        }
        // Comparing the full lists works both ways: a grammar phrase missing from the table fails
        // as much as a table phrase missing from the grammar, and so does a duplicate on one side.
        // Sorting both makes their order irrelevant.
        QStringList grammarPhrases = englishCommandPhrases();
        grammarPhrases.sort();
        covered.sort();
        QCOMPARE(grammarPhrases, covered);
    }

    void grammarListsThePhrases()
    {
        // Capitals are lowered and runs of spaces shrink to one, so "navigation   start" is
        // written with a single space; a bar separates the alternatives.
        const QByteArray grammar = commandGrammar({u"Yes"_s, u"navigation   start"_s});
        QCOMPARE(grammar, QByteArray("#JSGF V1.0;\ngrammar commands;\npublic <command> = yes | navigation start;\n"));
    }
};

} // namespace velumo

QTEST_GUILESS_MAIN(velumo::CommandGrammarTest)
#include "command_grammar_test.moc"
