#pragma once

#include "model/map_form.h"
#include "platform/http_call.h"

#include <QByteArrayView>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace velumo {

// What the points-of-interest clients share: the error they raise, their one way of sending a request,
// and the encodings of their requests and answers. Numbers in their request addresses are written by
// `doubleText` (model/stored_forms.h): the shortest text that reads back as the same double, "48.0"
// for whole numbers, exponent form only outside 1e-6 <= |x| < 1e21.

/** The error a points-of-interest operation fails with (a failed connection, an answer that cannot be
 *  read). Its text holds no key and no request address, so it is safe to log. */
class PoiError : public std::runtime_error {
public:
    explicit PoiError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

/** What one request to each points-of-interest service may cost. An area of GoingElectric holds every
 *  station in the map's view without clustering (about 500 bytes each: 64 MiB are over 100,000);
 *  EnBW groups its stations; speed cameras and place hits come a page at a time. */
inline constexpr HttpLimits kGoingElectricLimits{std::chrono::seconds(30), std::chrono::minutes(2), 64 * 1024 * 1024};
inline constexpr HttpLimits kEnbwLimits{std::chrono::seconds(30), std::chrono::minutes(2), 32 * 1024 * 1024};
inline constexpr HttpLimits kSpeedCameraLimits{std::chrono::seconds(20), std::chrono::minutes(1), 8 * 1024 * 1024};
inline constexpr HttpLimits kPlacesLimits{std::chrono::seconds(20), std::chrono::minutes(1), 2 * 1024 * 1024};

/** Sends a request as the points-of-interest services are asked: once, within the service's limits.
 *  A request that never got an answer, or broke a limit, raises `PoiError` with the redacted reason;
 *  every other answer with a status is returned as it came. */
[[nodiscard]] QCoro::Task<HttpAnswer> sendPoiRequest(QNetworkAccessManager *network, HttpCall call, HttpLimits limits);

/** Writes the warning of an entry of an answer that is skipped because its position is off the globe:
 *  "<answer> - skipped <entry>: <reason>". */
void logSkippedEntry(std::string_view answer, const std::string &entry, const OffGlobePositionError &error);

/** URI-component encoding: the UTF-8 bytes of `text` percent-encoded, except letters, digits and the
 *  marks - _ . ! ~ * ' ( ) ("EnBW,ALDI Süd" gives "EnBW%2CALDI%20S%C3%BCd"). */
[[nodiscard]] QString uriComponent(const QString &text);

/** `text` as exactly one segment of a URL path: URI-component encoded, so "/", "?", "#" and "%" cannot
 *  leave the segment, and a segment of dots only ("..") fully encoded, so it cannot climb the path. */
[[nodiscard]] QString pathSegment(const QString &text);

/** The bytes decoded as UTF-8; nullopt when they are not valid UTF-8 (stray, overlong or truncated
 *  sequences, encoded surrogates). */
[[nodiscard]] std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);

/** Raises `PoiError` ("the answer is not valid UTF-8") unless `bytes` are valid UTF-8. */
void requireUtf8(QByteArrayView bytes);

/** A JSON number or text of an answer as the text of an identifier: integers in decimal, other numbers
 *  as `doubleText`, texts as they are; "" when missing. Another JSON type fails (`MapFormError`). */
[[nodiscard]] QString identifierText(const AnswerReader &reader, std::string_view key);

/** The character sets an answer may be decoded in. */
enum class AnswerCharset { utf8, latin1, usAscii };

/** The character set that a Content-Type value names in its "charset" parameter ("utf-8"/"utf8",
 *  "iso-8859-1"/"latin1", "us-ascii"/"ascii", in any case, quoted or not); `fallback` when it names
 *  none or one not in this list. */
[[nodiscard]] AnswerCharset answerCharset(QByteArrayView contentType, AnswerCharset fallback);

/** The body decoded in `charset`: ISO-8859-1 never fails; invalid UTF-8, or a byte above 127 in
 *  US-ASCII, raises `PoiError`. */
[[nodiscard]] QString decodeAnswer(QByteArrayView body, AnswerCharset charset);

} // namespace velumo
