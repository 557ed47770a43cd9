#pragma once

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <optional>

namespace velumo::standin {

/** Signs the claims as a compact HS256 JSON Web Token. */
[[nodiscard]] QByteArray signJwt(const nlohmann::json &claims, const QByteArray &secret);

/** Why a token was refused. */
enum class JwtError { Malformed, BadAlgorithm, BadSignature, Expired };

struct JwtCheck {
    std::optional<nlohmann::json> claims; ///< set when the token is good
    JwtError error = JwtError::Malformed;
};

/** Checks an HS256 token: its form, the algorithm (only HS256), the signature (compared in constant
 *  time) and, when the claims carry "exp", that it lies after `nowSeconds`. */
[[nodiscard]] JwtCheck verifyJwt(const QByteArray &token, const QByteArray &secret, qint64 nowSeconds);

/** Base64url without padding, as tokens and PKCE challenges use it. */
[[nodiscard]] QByteArray base64Url(const QByteArray &data);

} // namespace velumo::standin
