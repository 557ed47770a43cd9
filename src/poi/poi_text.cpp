/*
 * Carries the text side of the points-of-interest clients: encoding what goes into request
 * addresses, sending, and decoding what comes back. A client sends through `sendPoiRequest`, lets
 * `answerCharset` pick the character set from the Content-Type and passes the body to
 * `decodeAnswer`; `identifierText` then reads single identifiers out of the parsed JSON. The
 * functions share no state.
 */
#include "poi/poi_text.h"

#include "model/stored_forms.h"
#include "platform/log.h"

#include <QUrl>

#include <algorithm>
#include <chrono>

namespace velumo {

using namespace Qt::StringLiterals;

QCoro::Task<HttpAnswer> sendPoiRequest(QNetworkAccessManager *network, HttpCall call, HttpLimits limits)
{
    Result<HttpAnswer> answer = co_await send(*network, std::move(call), limits);
    // `send` reports a failure as a value; it becomes an exception here, so awaiting callers get
    // either an answer or a `PoiError`. The status is left to them.
    if (!answer.ok())
        throw PoiError(answer.failure().detail);
    co_return std::move(answer).value();
}

void logSkippedEntry(std::string_view answer, const std::string &entry, const OffGlobePositionError &error)
{
    appLogger()->warn("{} - skipped {}: {}", answer, entry, error.what());
}

QString uriComponent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!~*'()"));
}

QString pathSegment(const QString &text)
{
    // Percent-encoding leaves dots alone, so a text of dots only is written by hand: ".." gives
    // "%2E%2E", while "a.b" passes through unchanged.
    if (!text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u'.'; }))
        return QString(u"%2E"_s).repeated(text.size());
    return uriComponent(text);
}

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes)
{
    // Checked first because `fromUtf8` does not fail: it would put replacement characters where
    // the bytes are broken.
    if (!bytes.isValidUtf8())
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

void requireUtf8(QByteArrayView bytes)
{
    if (!bytes.isValidUtf8())
        throw PoiError(u"the answer is not valid UTF-8"_s);
}

QString identifierText(const AnswerReader &reader, std::string_view key)
{
    const AnswerJson *value = reader.find(key);
    if (!value)
        return {};
    // Unsigned comes before integer, whose test also holds for unsigned values:
    // 9223372036854775808 read as `int64_t` would turn negative.
    if (value->is_number_unsigned())
        return QString::number(value->get<std::uint64_t>());
    if (value->is_number_integer())
        return QString::number(value->get<std::int64_t>());
    if (value->is_number_float())
        return doubleText(value->get<double>());
    if (value->is_string())
        return fromStd(value->get_ref<const std::string &>());
    reader.fail(key, "expected a number or text");
}

AnswerCharset answerCharset(QByteArrayView contentType, AnswerCharset fallback)
{
    const QList<QByteArray> parameters = contentType.toByteArray().split(';');
    for (const QByteArray &parameter : parameters) {
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray name = parameter.mid(equals + 1).trimmed().toLower();
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
            name = name.mid(1, name.size() - 2);
        if (name == "utf-8" || name == "utf8")
            return AnswerCharset::utf8;
        if (name == "iso-8859-1" || name == "iso_8859-1" || name == "latin1")
            return AnswerCharset::latin1;
        if (name == "us-ascii" || name == "ascii")
            return AnswerCharset::usAscii;
        // The first charset parameter decides: an unknown name ends the search, even if another
        // parameter follows.
        return fallback;
    }
    return fallback;
}

QString decodeAnswer(QByteArrayView body, AnswerCharset charset)
{
    switch (charset) {
    case AnswerCharset::latin1:
        return QString::fromLatin1(body);
    case AnswerCharset::usAscii:
        // The cast matters where `char` is signed: byte 0xE9 would be negative there and pass as
        // ASCII.
        if (std::any_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) > 127; }))
            throw PoiError(u"the answer is not valid US-ASCII"_s);
        return QString::fromLatin1(body);
    case AnswerCharset::utf8:
        break;
    }
    std::optional<QString> text = decodeUtf8Strict(body);
    if (!text)
        throw PoiError(u"the answer is not valid UTF-8"_s);
    return *std::move(text);
}

} // namespace velumo
