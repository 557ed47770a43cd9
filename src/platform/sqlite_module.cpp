/*
 * Keeps cached tiles in one SQLite file through QtSql and hands out new database objects through
 * an exported C function. Opening registers a connection under a name of its own; later calls find
 * the connection by that name and run their statement on it. So open comes first, and the calls
 * that follow stay on the thread that made it. Times are stored as UTC milliseconds.
 */
#include "platform/sqlite_module.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace velumo::sqlite {

namespace {

using namespace Qt::StringLiterals;

class QtSqlTileDatabase final : public TileDatabase {
public:
    ~QtSqlTileDatabase() override
    {
        // The name stays empty until open runs, so a database that was never opened has no
        // connection to remove.
        if (m_connectionName.isEmpty())
            return;
        {
            // The false asks for the connection as it is: by default the lookup would try to open
            // a closed one, only for it to be closed again here.
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            if (db.isValid())
                db.close();
        }
        // Every handle of the connection must be gone before it is removed.
        QSqlDatabase::removeDatabase(m_connectionName);
    }

    QString open(const QString &databasePath) override
    {
        // Set before the file is tried, so the destructor also removes the connection of a failed
        // open.
        m_connectionName = u"tilestore-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connectionName);
        db.setDatabaseName(databasePath);
        if (!db.open())
            return db.lastError().text();
        QSqlQuery pragma(db);
        // The outcome is not part of open's answer: the file counts as open whichever journal mode
        // it ends up with.
        pragma.exec(u"PRAGMA journal_mode=WAL"_s);
        return {};
    }

    bool createTable(const QString &table, QString *error) override
    {
        QSqlQuery query(database());
        // IF NOT EXISTS makes a repeated call harmless. The primary key on key is what lets write
        // replace a tile instead of adding a second row.
        const bool ok = query.exec(u"CREATE TABLE IF NOT EXISTS %1 (key TEXT PRIMARY KEY, bytes BLOB NOT NULL, "
                                   "fetched INTEGER NOT NULL, staleAfter INTEGER NOT NULL, etag BLOB, lastModified BLOB)"_s
                                       .arg(table));
        if (!ok && error != nullptr)
            *error = query.lastError().text();
        return ok;
    }

    std::optional<StoredTile> read(const QString &table, const QString &key) override
    {
        QSqlQuery query(database());
        // SQL cannot bind a table name, so it is put into the text, while the key is bound as a
        // value and may hold any characters.
        query.prepare(u"SELECT bytes, fetched, staleAfter, etag, lastModified FROM %1 WHERE key = ?"_s.arg(table));
        query.addBindValue(key);
        if (!query.exec() || !query.next())
            return std::nullopt;
        StoredTile tile;
        tile.bytes = query.value(0).toByteArray();
        // The counterpart of toMSecsSinceEpoch in write; both must keep to milliseconds, or stored
        // expiry times shift.
        tile.fetchedUtc = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong(), Qt::UTC);
        tile.staleAfterUtc = QDateTime::fromMSecsSinceEpoch(query.value(2).toLongLong(), Qt::UTC);
        tile.etag = query.value(3).toByteArray();
        tile.lastModified = query.value(4).toByteArray();
        return tile;
    }

    bool write(const QString &table, const QString &key, const StoredTile &tile, QString *error) override
    {
        QSqlQuery query(database());
        // A replace drops the whole former row, so no etag or lastModified of an older answer
        // survives beside new bytes. The values bind by position and must follow the column list.
        query.prepare(u"INSERT OR REPLACE INTO %1 (key, bytes, fetched, staleAfter, etag, lastModified) "
                      "VALUES (?, ?, ?, ?, ?, ?)"_s.arg(table));
        query.addBindValue(key);
        query.addBindValue(tile.bytes);
        query.addBindValue(tile.fetchedUtc.toMSecsSinceEpoch());
        query.addBindValue(tile.staleAfterUtc.toMSecsSinceEpoch());
        query.addBindValue(tile.etag);
        query.addBindValue(tile.lastModified);
        const bool ok = query.exec();
        if (!ok && error != nullptr)
            *error = query.lastError().text();
        return ok;
    }

    qint64 count(const QString &table) override
    {
        QSqlQuery query(database());
        if (!query.exec(u"SELECT COUNT(*) FROM %1"_s.arg(table)) || !query.next())
            return 0;
        return query.value(0).toLongLong();
    }

private:
    // Fetched anew for each statement: a handle kept as a member would still be alive when the
    // destructor removes the connection.
    [[nodiscard]] QSqlDatabase database() const { return QSqlDatabase::database(m_connectionName); }

    QString m_connectionName; // unique per database: connections are named process-wide
};

} // namespace

} // namespace velumo::sqlite

// C linkage keeps the name unmangled; it must stay equal to kModuleEntry, by which the module's
// function is looked up.
extern "C" Q_DECL_EXPORT velumo::sqlite::TileDatabase *velumoCreateTileDatabase()
{
    return new velumo::sqlite::QtSqlTileDatabase();
}
