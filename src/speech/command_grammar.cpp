/*
 * Turns a fixed list of English phrases into the text of a JSGF grammar with one public rule. The
 * pocketsphinx backend passes the list from the first function to the second when it loads its
 * decoder.
 */
#include "speech/command_grammar.h"

using namespace Qt::StringLiterals;

namespace velumo {

const QStringList &englishCommandPhrases()
{
    static const QStringList phrases{
        u"yes"_s,
        u"no"_s,
        u"all messages"_s,
        u"play all messages"_s,
        u"last message"_s,
        u"play last message"_s,
        u"show charging stations"_s,
        u"hide charging stations"_s,
        u"close navigation"_s,
        u"navigation close"_s,
        u"start navigation"_s,
        u"navigation start"_s,
        u"stop navigation"_s,
        u"navigation stop"_s,
        u"speech output on"_s,
        u"speech output off"_s,
        u"navigation instructions on"_s,
        u"navigation instructions off"_s,
    };
    return phrases;
}

QByteArray commandGrammar(const QStringList &phrases)
{
    QByteArray grammar = "#JSGF V1.0;\ngrammar commands;\npublic <command> = ";
    for (qsizetype i = 0; i < phrases.size(); ++i) {
        // The bar stands only between alternatives: "yes" and "no" become "yes | no". An empty
        // list leaves the rule without a body.
        if (i > 0)
            grammar += " | ";
        grammar += phrases[i].toLower().simplified().toUtf8();
    }
    grammar += ";\n";
    return grammar;
}

} // namespace velumo
