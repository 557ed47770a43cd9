#pragma once

// What the application and the SQLite feature module (libvelumo_sqlite_module.so, QtSql inside) share.
// Header only and without Q_OBJECT: the module links no velumo library. The tile cache is opened only
// after the first frame, so QtSql and its driver plugin stay out of the start-up. A database is used
// only on the thread that opened it (QtSql's connections belong to one thread): TileStore's worker.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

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

namespace sqlite {

/** One SQLite file of tile tables. Table names reach SQL as they are: the caller passes only names it
 *  has checked. Texts returned through `error` are SQLite's own. */
class TileDatabase {
public:
    /** Closes the file. */
    virtual ~TileDatabase() = default;
    /** Opens (creating when missing) the file; empty on success, else why not. */
    [[nodiscard]] virtual QString open(const QString &databasePath) = 0;
    [[nodiscard]] virtual bool createTable(const QString &table, QString *error) = 0;
    /** Nothing when the key is not stored (or the table cannot be read). */
    [[nodiscard]] virtual std::optional<StoredTile> read(const QString &table, const QString &key) = 0;
    /** Inserts or replaces the tile under its key. */
    [[nodiscard]] virtual bool write(const QString &table, const QString &key, const StoredTile &tile,
                                     QString *error) = 0;
    /** 0 when the table cannot be read. */
    [[nodiscard]] virtual qint64 count(const QString &table) = 0;
};

/** The exported entry: a new, closed database, owned by the caller. */
using TileDatabaseEntry = TileDatabase *(*)();
inline constexpr char kModuleEntry[] = "velumoCreateTileDatabase";

/** The module's default name. */
inline QString defaultModuleName()
{
    return QStringLiteral("sqlite");
}

} // namespace sqlite

} // namespace velumo
