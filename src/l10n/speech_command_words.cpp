#include "l10n/speech_command_words.h"

#include <QString>

#include <algorithm>

namespace velumo {

bool speechCommandMatches(const QStringList &words, QStringView phrase)
{
    // An empty set would match every phrase; none exists once the texts are filled, and before that
    // no command may fire.
    if (words.isEmpty())
        return false;
    QStringList pieces;
    for (QStringView piece : phrase.tokenize(u' ', Qt::SkipEmptyParts)) {
        const QString word = piece.trimmed().toString().toLower();
        if (!word.isEmpty())
            pieces.append(word);
    }
    for (const QString &word : words) {
        const bool found =
            std::any_of(pieces.cbegin(), pieces.cend(), [&word](const QString &piece) { return piece.contains(word); });
        if (!found)
            return false;
    }
    return true;
}

} // namespace velumo
