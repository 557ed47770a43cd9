#pragma once

#include "backend/backend_config.h"
#include "model/map_form.h"
#include "platform/http_call.h"

#include <QString>

namespace velumo {

// The calls of the authentication service under "/auth/v1". Pure: tests compare the built calls.
// Every call carries "apikey" (the public key) and a bearer: the user's access token where the call
// acts for the signed-in user, the public key otherwise. Passwords and tokens travel only in bodies
// and headers, never in URLs.

/** POST /token?grant_type=password {email, password} */
[[nodiscard]] HttpCall buildPasswordSignIn(const BackendConfig &config, const QString &email, const QString &password);
/** POST /signup?redirect_to=… {email, password, data, code_challenge, code_challenge_method "s256"};
 *  `data` (the account's profile, kept by the service as user metadata) is null when empty. */
[[nodiscard]] HttpCall buildSignUp(const BackendConfig &config, const QString &email, const QString &password,
                                   const QString &redirectTo, const QString &challenge, const Json &data = {});
/** POST /recover?redirect_to=… {email, code_challenge, code_challenge_method "s256"} */
[[nodiscard]] HttpCall buildPasswordRecovery(const BackendConfig &config, const QString &email,
                                             const QString &redirectTo, const QString &challenge);
/** POST /token?grant_type=pkce {auth_code, code_verifier} */
[[nodiscard]] HttpCall buildCodeExchange(const BackendConfig &config, const QString &code, const QString &verifier);
/** POST /token?grant_type=refresh_token {refresh_token} */
[[nodiscard]] HttpCall buildRefresh(const BackendConfig &config, const QString &refreshToken);
/** PUT /user {password} with the user's bearer */
[[nodiscard]] HttpCall buildPasswordUpdate(const BackendConfig &config, const QString &accessToken,
                                           const QString &password);
/** POST /logout?scope=local with the user's bearer: ends this session at the service */
[[nodiscard]] HttpCall buildSignOut(const BackendConfig &config, const QString &accessToken);

/** The failure of an error answer of the authentication service: the kind by the status, and
 *  "HTTP <status> <error code>: <message>" ("HTTP 400 invalid_credentials: Invalid login
 *  credentials"). Redacted; never holds a header, a URL or what the request sent. */
[[nodiscard]] Failure authFailure(const HttpAnswer &answer);

} // namespace velumo
