/*
 * Signs and verifies HS256 JSON Web Tokens. Signing joins the base64url header and claims with a
 * dot and appends an HMAC-SHA256 over that text. Verification recomputes the HMAC with the same
 * secret and hands out claims only after the structure, algorithm, signature and expiry checks
 * pass in turn.
 */
#include "jwt.h"

#include <QCryptographicHash>
#include <QList>
#include <QMessageAuthenticationCode>

namespace velumo::standin {

namespace {

QByteArray signature(const QByteArray &signingInput, const QByteArray &secret)
{
    return base64Url(QMessageAuthenticationCode::hash(signingInput, secret, QCryptographicHash::Sha256));
}

// Differences are OR-ed together without an early exit, so the time taken does not reveal where
// the first mismatch lies; only unequal lengths return at once.
bool equalInConstantTime(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

std::optional<nlohmann::json> decodePart(const QByteArray &part)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(part, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray &bytes = decoded.decoded;
    // With exceptions turned off, bad JSON comes back as a discarded value instead of throwing.
    auto json = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return json;
}

} // namespace

QByteArray base64Url(const QByteArray &data)
{
    // Without padding, a 32-byte digest becomes 43 characters.
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray signJwt(const nlohmann::json &claims, const QByteArray &secret)
{
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    // dump() throws if a string in the claims is not valid UTF-8.
    const std::string payloadText = claims.dump();
    const QByteArray payload = base64Url(QByteArray(payloadText.data(), qsizetype(payloadText.size())));
    const QByteArray signingInput = header + '.' + payload;
    return signingInput + '.' + signature(signingInput, secret);
}

JwtCheck verifyJwt(const QByteArray &token, const QByteArray &secret, qint64 nowSeconds)
{
    JwtCheck check;
    // split() keeps empty parts, so "a.b." yields three and is caught by the emptiness test.
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty() || parts[2].isEmpty())
        return check;
    const auto header = decodePart(parts[0]);
    auto claims = decodePart(parts[1]);
    if (!header || !claims)
        return check;
    const auto algorithm = header->find("alg");
    if (algorithm == header->end() || !algorithm->is_string() || algorithm->template get<std::string>() != "HS256") {
        check.error = JwtError::BadAlgorithm;
        return check;
    }
    // The HMAC covers the parts as received, since re-serialising the JSON could change its bytes.
    if (!equalInConstantTime(signature(parts[0] + '.' + parts[1], secret), parts[2])) {
        check.error = JwtError::BadSignature;
        return check;
    }
    const auto expiry = claims->find("exp");
    if (expiry != claims->end()) {
        // A token expires at the very second of "exp": with 1000, it passes at 999 and fails at
        // 1000. Without "exp" it never expires.
        if (!expiry->is_number() || expiry->template get<double>() <= double(nowSeconds)) {
            check.error = JwtError::Expired;
            return check;
        }
    }
    check.claims = std::move(claims);
    return check;
}

} // namespace velumo::standin
