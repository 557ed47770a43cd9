/*
 * Turns the token answer of the authentication service, or the text stored from an earlier one,
 * into an AuthSession and back. Text goes through parseSession into sessionFromJson, which takes
 * the fields in a fixed order and stops at the first required one that is absent, so a failure
 * names one gap. The chosen expiry is put into the kept JSON, and sessionJsonText writes out just
 * that JSON, so later changes to the other struct fields don't reach the stored text.
 */
#include "auth/auth_session.h"

#include "model/json_depth.h"

#include <QtNumeric>

#include <limits>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

QString textOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// A missing key, a fraction and a number sent as a string all give nothing, which callers can tell
// apart from a real 0.
std::optional<qint64> integerOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

/** `nowS` + `lifetimeS`, held inside the range of qint64: a lifetime too long to count with must not
 *  wrap round into a session that expired long ago. */
qint64 expiryAfter(qint64 nowS, qint64 lifetimeS)
{
    qint64 expiresAt = 0;
    // A sum overflows only when both operands have the same sign, so the sign of the lifetime
    // tells which end of the range was passed.
    if (qAddOverflow(nowS, lifetimeS, &expiresAt))
        return lifetimeS > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return expiresAt;
}

Failure invalid(const QString &what)
{
    return Failure{FailureKind::Parse, 0, u"the session is not usable: "_s + what};
}

} // namespace

std::optional<qint64> jwtExpiry(const QString &token)
{
    const QStringList parts = token.split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const auto claims = parseJsonOrDiscard(decoded.decoded);
    // A discarded parse result is not an object either, so this one test covers broken JSON as
    // well as an array or a plain value.
    if (!claims.is_object())
        return std::nullopt;
    return integerOf(claims, "exp");
}

std::optional<AuthUser> userFromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    AuthUser user;
    user.id = textOf(json, "id");
    if (user.id.isEmpty())
        return std::nullopt;
    user.email = textOf(json, "email");
    user.json = json;
    return user;
}

Result<AuthSession> sessionFromJson(Json json, qint64 nowS)
{
    if (!json.is_object())
        return invalid(u"not a JSON object"_s);
    AuthSession session;
    session.accessToken = textOf(json, "access_token");
    if (session.accessToken.isEmpty())
        return invalid(u"no access token"_s);
    session.refreshToken = textOf(json, "refresh_token");
    if (session.refreshToken.isEmpty())
        return invalid(u"no refresh token"_s);
    // The key is tested first because operator[] on a mutable object would insert a null "user";
    // the null passed instead makes userFromJson give nothing.
    const auto user = userFromJson(json.contains("user") ? json["user"] : Json());
    if (!user)
        return invalid(u"no user"_s);
    session.user = *user;
    session.tokenType = textOf(json, "token_type");
    if (session.tokenType.isEmpty())
        session.tokenType = u"bearer"_s;
    session.expiresIn = integerOf(json, "expires_in").value_or(0);
    // The order matters: an absolute time needs no clock, so `nowS` counts only as the last
    // resort. With `nowS` 1000, "expires_in" 3600 and neither of the other two, the expiry is
    // 4600.
    if (const auto at = integerOf(json, "expires_at"))
        session.expiresAt = *at;
    else if (const auto exp = jwtExpiry(session.accessToken))
        session.expiresAt = *exp;
    else if (integerOf(json, "expires_in"))
        session.expiresAt = expiryAfter(nowS, session.expiresIn);
    else
        return invalid(u"no expiry"_s);
    // A later parseSession finds this value first. Without it, the session above read back at 3000
    // would be given 6600 instead of 4600.
    json["expires_at"] = session.expiresAt;
    session.json = std::move(json);
    return session;
}

Result<AuthSession> parseSession(QByteArrayView text, qint64 nowS)
{
    auto json = parseJsonOrDiscard(text);
    if (json.is_discarded())
        return invalid(u"not JSON"_s);
    return sessionFromJson(std::move(json), nowS);
}

QString sessionJsonText(const AuthSession &session)
{
    return QString::fromUtf8(toJsonText(session.json));
}

} // namespace velumo
