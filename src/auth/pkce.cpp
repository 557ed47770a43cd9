/*
 * Makes the random verifier that starts a PKCE exchange and the challenge derived from it; neither
 * function keeps any state.
 */
#include "auth/pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace velumo {

QString newCodeVerifier()
{
    // 54 of the 56 bytes encode to 72 characters and the last 2 to 3 more, hence 75, within the 43
    // to 128 that PKCE allows.
    std::array<quint32, 14> words{}; // 56 bytes
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), qsizetype(sizeof(words)));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString codeChallenge(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace velumo
