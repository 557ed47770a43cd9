#include "platform/tile_store.h"

#include "platform/log.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** Store names become table names: only letters, digits and "_" pass. */
bool isSafeStoreName(const QString &name)
{
    static const QRegularExpression pattern(u"^[A-Za-z][A-Za-z0-9_]{0,62}$"_s);
    return pattern.match(name).hasMatch();
}

QString tableFor(const QString &storeName)
{
    return u"store_"_s + storeName;
}

} // namespace

TileStore::TileStore(QString path)
    : m_path(std::move(path)), m_connectionName(u"tilestore-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_worker(std::make_unique<QThreadPool>())
{
    // One thread that never expires: the SQLite connection belongs to it for the store's whole life.
    m_worker->setMaxThreadCount(1);
    m_worker->setExpiryTimeout(-1);
}

TileStore::~TileStore()
{
    const QString name = m_connectionName;
    auto closing = QtConcurrent::run(m_worker.get(), [name] {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    m_worker->waitForDone();
}

QCoro::Task<std::unique_ptr<TileStore>> TileStore::open(QString databasePath)
{
    std::unique_ptr<TileStore> store(new TileStore(databasePath));
    const QString name = store->m_connectionName;
    auto opening = QtConcurrent::run(store->m_worker.get(), [name, databasePath] {
        QDir().mkpath(QFileInfo(databasePath).absolutePath());
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(databasePath);
        if (!db.open()) {
            appLogger()->error("TileStore - open: {}", db.lastError().text());
            return false;
        }
        QSqlQuery pragma(db);
        pragma.exec(u"PRAGMA journal_mode=WAL"_s);
        return true;
    });
    const bool ok = co_await opening;
    if (!ok)
        co_return std::unique_ptr<TileStore>();
    co_return store;
}

QCoro::Task<bool> TileStore::createStore(QString storeName)
{
    if (!isSafeStoreName(storeName))
        co_return false;
    const QString name = m_connectionName;
    auto work = QtConcurrent::run(m_worker.get(), [name, storeName] {
        QSqlQuery query(QSqlDatabase::database(name));
        const bool ok = query.exec(u"CREATE TABLE IF NOT EXISTS %1 (key TEXT PRIMARY KEY, bytes BLOB NOT NULL, "
                                   "fetched INTEGER NOT NULL, staleAfter INTEGER NOT NULL, etag BLOB, lastModified BLOB)"_s
                                       .arg(tableFor(storeName)));
        if (!ok)
            appLogger()->error("TileStore - createStore: {}", query.lastError().text());
        return ok;
    });
    co_return co_await work;
}

QCoro::Task<std::optional<StoredTile>> TileStore::read(QString storeName, QString key)
{
    if (!isSafeStoreName(storeName))
        co_return std::nullopt;
    const QString name = m_connectionName;
    auto work = QtConcurrent::run(m_worker.get(), [name, storeName, key]() -> std::optional<StoredTile> {
        QSqlQuery query(QSqlDatabase::database(name));
        query.prepare(u"SELECT bytes, fetched, staleAfter, etag, lastModified FROM %1 WHERE key = ?"_s.arg(tableFor(storeName)));
        query.addBindValue(key);
        if (!query.exec() || !query.next())
            return std::nullopt;
        StoredTile tile;
        tile.bytes = query.value(0).toByteArray();
        tile.fetchedUtc = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong(), Qt::UTC);
        tile.staleAfterUtc = QDateTime::fromMSecsSinceEpoch(query.value(2).toLongLong(), Qt::UTC);
        tile.etag = query.value(3).toByteArray();
        tile.lastModified = query.value(4).toByteArray();
        return tile;
    });
    co_return co_await work;
}

QCoro::Task<bool> TileStore::write(QString storeName, QString key, StoredTile tile)
{
    if (!isSafeStoreName(storeName))
        co_return false;
    const QString name = m_connectionName;
    auto work = QtConcurrent::run(m_worker.get(), [name, storeName, key, tile] {
        QSqlQuery query(QSqlDatabase::database(name));
        query.prepare(u"INSERT OR REPLACE INTO %1 (key, bytes, fetched, staleAfter, etag, lastModified) "
                      "VALUES (?, ?, ?, ?, ?, ?)"_s.arg(tableFor(storeName)));
        query.addBindValue(key);
        query.addBindValue(tile.bytes);
        query.addBindValue(tile.fetchedUtc.toMSecsSinceEpoch());
        query.addBindValue(tile.staleAfterUtc.toMSecsSinceEpoch());
        query.addBindValue(tile.etag);
        query.addBindValue(tile.lastModified);
        const bool ok = query.exec();
        if (!ok)
            appLogger()->error("TileStore - write: {}", query.lastError().text());
        return ok;
    });
    co_return co_await work;
}

QCoro::Task<qint64> TileStore::count(QString storeName)
{
    if (!isSafeStoreName(storeName))
        co_return 0;
    const QString name = m_connectionName;
    auto work = QtConcurrent::run(m_worker.get(), [name, storeName]() -> qint64 {
        QSqlQuery query(QSqlDatabase::database(name));
        if (!query.exec(u"SELECT COUNT(*) FROM %1"_s.arg(tableFor(storeName))) || !query.next())
            return 0;
        return query.value(0).toLongLong();
    });
    co_return co_await work;
}

} // namespace velumo
