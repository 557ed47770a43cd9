#pragma once

#include "model/map_form.h"
#include "platform/http_call.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace velumo {

/** The user of the authentication service (not the `userData` row). */
struct AuthUser {
    QString id;
    QString email;
    Json json; ///< the whole user object as the service sent it
};

/** A signed-in session: the short-lived access token that requests carry, the single-use refresh
 *  token that renews it, and the user. `json` is the session's JSON text form, the one that
 *  `parseSession` reads back; it is a secret and never logged. */
struct AuthSession {
    QString accessToken;
    QString tokenType;
    qint64 expiresIn = 0; ///< lifetime of the access token in seconds, as the service gave it
    qint64 expiresAt = 0; ///< seconds since the epoch at which the access token expires
    QString refreshToken;
    AuthUser user;
    Json json;

    /** True when the access token expires within `marginS` seconds of `nowS`. */
    [[nodiscard]] bool expiresWithin(qint64 nowS, qint64 marginS) const { return nowS + marginS >= expiresAt; }
};

/** Reads a session from a token answer or from its stored text. Required: a non-empty
 *  "access_token" and "refresh_token" and a "user" object with an "id". The expiry is "expires_at",
 *  else the token's own "exp" claim, else `nowS` + "expires_in"; it is written into `json`. Failures
 *  say what is missing, never what the text holds. */
[[nodiscard]] Result<AuthSession> parseSession(QByteArrayView text, qint64 nowS);
[[nodiscard]] Result<AuthSession> sessionFromJson(Json json, qint64 nowS);

/** Reads a user object (it needs an "id"); nothing when the object has no "id". */
[[nodiscard]] std::optional<AuthUser> userFromJson(const Json &json);

/** The session's JSON text, as stored and as `parseSession` reads it back. */
[[nodiscard]] QString sessionJsonText(const AuthSession &session);

/** The "exp" claim of a JSON web token, read without checking its signature. */
[[nodiscard]] std::optional<qint64> jwtExpiry(const QString &token);

} // namespace velumo
