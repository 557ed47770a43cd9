#pragma once

#include <QByteArray>
#include <QStringList>

namespace velumo {

/** What the English recogniser listens for: the answers yes and no and each spoken command in the
 *  word orders a driver is likely to use. Every phrase matches the word set of its command. */
[[nodiscard]] const QStringList &englishCommandPhrases();

/** A JSGF grammar whose public rule `<command>` is one of the phrases (lower case, words separated
 *  by single blanks). */
[[nodiscard]] QByteArray commandGrammar(const QStringList &phrases);

} // namespace velumo
