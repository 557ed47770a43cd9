#include "auth/email_check.h"

#include <QRegularExpression>

namespace velumo {

bool isValidEmail(const QString &text)
{
    // \w is ASCII here (no Unicode properties). The pattern is anchored as a whole: "$" alone would
    // also accept a final line break.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(R"(^[\w-]+(\.[\w-]+)*@[a-zA-Z0-9-]+(\.[a-zA-Z0-9-]+)*(\.[a-zA-Z]{2,})$)")));
    return pattern.match(text).hasMatch();
}

} // namespace velumo
