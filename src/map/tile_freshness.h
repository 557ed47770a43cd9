#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <chrono>
#include <utility>

namespace velumo {

/** What the tile server's cache headers allow for a tile it just sent. */
struct TileFreshness {
    bool storable = true;    ///< false for "Cache-Control: no-store"
    QDateTime staleAfterUtc; ///< until then the stored tile is used without asking the server
};

/** Reads Cache-Control (no-store, no-cache, max-age), Age and Expires, in that order of precedence,
 *  as a private cache does. Without any of them the tile stays fresh for `defaultLifetime`.
 *  Header names are compared without regard to case. */
[[nodiscard]] TileFreshness tileFreshness(const QList<std::pair<QByteArray, QByteArray>> &headers,
                                          const QDateTime &nowUtc, std::chrono::seconds defaultLifetime);

/** An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"); an invalid QDateTime when it is not one. */
[[nodiscard]] QDateTime parseHttpDate(const QByteArray &text);

} // namespace velumo
