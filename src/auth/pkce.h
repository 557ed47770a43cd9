#pragma once

#include <QString>

namespace velumo {

/** A new PKCE code verifier: 56 random bytes from the system's generator, base64url without padding
 *  (75 characters of the unreserved set). */
[[nodiscard]] QString newCodeVerifier();

/** The S256 challenge of a verifier: base64url without padding of the SHA-256 of its ASCII text. */
[[nodiscard]] QString codeChallenge(const QString &verifier);

} // namespace velumo
