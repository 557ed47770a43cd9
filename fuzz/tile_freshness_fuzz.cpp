// The tile server's cache headers on any bytes: the input is the header block of a tile's answer
// ("Name: value" lines), read as the tile source reads it. Whatever the headers say, a tile is fresh
// from now on for no more than 2^31 s or the default lifetime, never stale before now, and stored
// unless a "no-store" says otherwise; a date the reader accepts reads back the same once written.

#include "fuzz_support.h"

#include "map/tile_freshness.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <chrono>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::seconds kDefaultLifetime = std::chrono::hours(24 * 7);
constexpr qint64 kLongestDeltaS = qint64(1) << 31;

QList<std::pair<QByteArray, QByteArray>> headersOf(const QByteArray &input)
{
    QList<std::pair<QByteArray, QByteArray>> headers;
    for (const QByteArray &line : input.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return headers;
}

bool saysNoStore(const QByteArray &cacheControl)
{
    for (const QByteArray &directive : cacheControl.split(','))
        if (directive.trimmed().toLower() == "no-store")
            return true;
    return false;
}

/** A date written in the preferred form (IMF-fixdate) reads back as the same instant. */
void requireReadsBack(const QDateTime &date)
{
    const QByteArray written = QLocale::c().toString(date, u"ddd, dd MMM yyyy HH:mm:ss 'GMT'"_s).toLatin1();
    fuzz::require(parseHttpDate(written) == date, "an HTTP date reads back as the instant it was written from",
                  QString::fromLatin1(written));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = fuzz::inputView(data, size).toByteArray();
    const QList<std::pair<QByteArray, QByteArray>> headers = headersOf(input);
    const QDateTime nowUtc(QDate(2026, 12, 18), QTime(10, 0), QTimeZone::utc());

    const TileFreshness freshness = tileFreshness(headers, nowUtc, kDefaultLifetime);
    fuzz::require(freshness.staleAfterUtc.isValid(), "a tile always gets a time it turns stale");
    fuzz::require(freshness.staleAfterUtc >= nowUtc, "no tile is stale before it came");
    const qint64 freshForS = nowUtc.secsTo(freshness.staleAfterUtc);
    // An Expires date may lie further ahead than a delta can: HTTP dates reach the year 9999.
    QByteArray cacheControl;
    bool hasExpires = false;
    for (const auto &[name, value] : headers) {
        if (cacheControl.isNull() && name.compare("cache-control", Qt::CaseInsensitive) == 0)
            cacheControl = value.isNull() ? QByteArray("") : value;
        hasExpires = hasExpires || name.compare("expires", Qt::CaseInsensitive) == 0;
    }
    if (!hasExpires)
        fuzz::require(freshForS <= std::max(kLongestDeltaS, qint64(kDefaultLifetime.count())),
                      "a tile stays fresh no longer than the longest delta or the default lifetime",
                      QString::number(freshForS));
    fuzz::require(freshness.storable == !saysNoStore(cacheControl), "a tile is stored unless no-store says not to");

    const QDateTime date = parseHttpDate(input);
    if (date.isValid())
        requireReadsBack(date);

    // Any instant of the years HTTP dates can name, taken from the first bytes, written as a server
    // writes it (whole seconds).
    quint64 bits = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(size, 8); ++i)
        bits = bits << 8 | data[i];
    const qint64 first = QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
    const qint64 last = QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), QTimeZone::utc()).toSecsSinceEpoch();
    requireReadsBack(QDateTime::fromSecsSinceEpoch(first + qint64(bits % quint64(last - first + 1)), QTimeZone::utc()));
    return 0;
}
