#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace velumo {

/** One cached tile with what the tile server said about its freshness. */
struct StoredTile {
    QByteArray bytes;
    QDateTime fetchedUtc;
    QDateTime staleAfterUtc;   ///< the server's expiry; after it the tile is refreshed when possible
    QByteArray etag;
    QByteArray lastModified;   ///< the server's Last-Modified header, sent back as If-Modified-Since
};

/** The persistent tile cache: named stores of tiles in one SQLite file. All SQLite work runs on a
 *  worker thread of its own; every operation completes on the caller's thread. A store that fails
 *  to open makes its operations answer "nothing" / false, so the map simply works without cache. */
class TileStore {
public:
    /** Opens (creating when missing) the database file on the worker; false on failure. */
    [[nodiscard]] static QCoro::Task<std::unique_ptr<TileStore>> open(QString databasePath);
    ~TileStore();
    TileStore(const TileStore &) = delete;
    TileStore &operator=(const TileStore &) = delete;

    /** Creates the store (a table) when it does not exist; no size limit. */
    [[nodiscard]] QCoro::Task<bool> createStore(QString storeName);
    [[nodiscard]] QCoro::Task<std::optional<StoredTile>> read(QString storeName, QString key);
    /** Inserts or replaces the tile under its key. */
    [[nodiscard]] QCoro::Task<bool> write(QString storeName, QString key, StoredTile tile);
    [[nodiscard]] QCoro::Task<qint64> count(QString storeName);
    [[nodiscard]] QString databasePath() const { return m_path; }

    /** The name of the map's store. */
    static constexpr const char *kMapCacheStore = "mapCache";

private:
    explicit TileStore(QString path);
    QString m_path;
    QString m_connectionName;
    std::unique_ptr<QThreadPool> m_worker;
};

} // namespace velumo
