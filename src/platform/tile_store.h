#pragma once

#include "platform/sqlite_module.h"

#include <QString>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace velumo {

/** The persistent tile cache: named stores of tiles in one SQLite file. All SQLite work runs on a
 *  worker thread of its own; every operation completes on the caller's thread. QtSql lives in the
 *  `sqlite` feature module (platform/sqlite_module.h), loaded by the first open on the worker. A store
 *  that fails to open (also when the module cannot be loaded) is no store, the reason logged, so the
 *  map simply works without cache. */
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

    /** The feature module that opens the file (tests name a missing one). */
    static void setModuleName(const QString &name);

private:
    explicit TileStore(QString path);
    QString m_path;
    std::unique_ptr<QThreadPool> m_worker;
    /** Made, used and destroyed on the worker only. */
    std::unique_ptr<sqlite::TileDatabase> m_database;
};

} // namespace velumo
