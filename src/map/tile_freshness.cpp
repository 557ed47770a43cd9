#include "map/tile_freshness.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <optional>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

QByteArray headerValue(const QList<std::pair<QByteArray, QByteArray>> &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

/** Delta seconds: digits only; a value too large to count with is taken as 2^31, as HTTP caching
 *  asks (an overflowing expiry would otherwise make the tile never fresh). */
std::optional<qint64> seconds(QByteArrayView text)
{
    constexpr qint64 kLargest = qint64(1) << 31;
    const QByteArrayView digits = text.trimmed();
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? std::min(value, kLargest) : kLargest;
}

} // namespace

QDateTime parseHttpDate(const QByteArray &text)
{
    const QString value = QString::fromLatin1(text).simplified();
    // RFC 9110: the IMF-fixdate form; the two obsolete forms are accepted as well.
    const QString rfc850 = u"dddd, dd-MMM-yy HH:mm:ss 'GMT'"_s;
    for (const QString &format : {u"ddd, dd MMM yyyy HH:mm:ss 'GMT'"_s, rfc850, u"ddd MMM d HH:mm:ss yyyy"_s}) {
        QDateTime parsed = QLocale::c().toDateTime(value, format);
        if (parsed.isValid()) {
            // Only the two-digit year needs a century ("30" is 2030, "94" 1994); a year written in
            // full stands, so that an Expires long past still means expired.
            if (format == rfc850 && parsed.date().year() < 1970)
                parsed = parsed.addYears(100);
            parsed.setTimeZone(QTimeZone::utc());
            return parsed;
        }
    }
    return {};
}

TileFreshness tileFreshness(const QList<std::pair<QByteArray, QByteArray>> &headers, const QDateTime &nowUtc,
                            std::chrono::seconds defaultLifetime)
{
    TileFreshness freshness;
    const QByteArray cacheControl = headerValue(headers, "cache-control");
    std::optional<qint64> maxAge;
    for (const QByteArray &rawDirective : cacheControl.split(',')) {
        const QByteArray directive = rawDirective.trimmed().toLower();
        if (directive == "no-store") {
            freshness.storable = false;
            freshness.staleAfterUtc = nowUtc;
            return freshness;
        }
        if (directive == "no-cache")
            maxAge = 0;
        else if (directive.startsWith("max-age=") && !maxAge)
            maxAge = seconds(QByteArrayView(directive).sliced(8));
    }
    if (maxAge) {
        // The answer may already have waited in a shared cache on its way here.
        const qint64 age = seconds(headerValue(headers, "age")).value_or(0);
        freshness.staleAfterUtc = nowUtc.addSecs(std::max<qint64>(0, *maxAge - age));
        return freshness;
    }
    const QByteArray expires = headerValue(headers, "expires");
    if (!expires.isEmpty()) {
        const QDateTime expiry = parseHttpDate(expires);
        // An Expires that is not a date means "already expired".
        freshness.staleAfterUtc = expiry.isValid() ? std::max(expiry, nowUtc) : nowUtc;
        return freshness;
    }
    freshness.staleAfterUtc = nowUtc.addSecs(defaultLifetime.count());
    return freshness;
}

} // namespace velumo
