/*
 * Gives coroutines a tile cache whose database work runs on a single worker thread. An operation
 * checks the store name, queues a lambda on the pool and awaits its future, so the queued work
 * runs one piece at a time. The database is created, used and destroyed on that thread. Only a
 * successful open hands out a store, so the other operations use the database pointer without
 * testing it.
 */
#include "platform/tile_store.h"

#include "platform/feature_module.h"
#include "platform/log.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** Store names become table names: only letters, digits and "_" pass. */
bool isSafeStoreName(const QString &name)
{
    // One letter, then up to 62 more characters: "osm_1" passes, while "1osm", "a-b" and an empty
    // name do not.
    static const QRegularExpression pattern(u"^[A-Za-z][A-Za-z0-9_]{0,62}$"_s);
    return pattern.match(name).hasMatch();
}

QString tableFor(const QString &storeName)
{
    // The prefix keeps a store name from being read as an SQL keyword: "order" becomes
    // "store_order", which needs no quotes.
    return u"store_"_s + storeName;
}

QString &moduleName()
{
    // Shared by the whole process and read once per open, so a changed name affects later opens
    // and not the stores already open.
    static QString name = sqlite::defaultModuleName();
    return name;
}

} // namespace

TileStore::TileStore(QString path)
    : m_path(std::move(path)), m_worker(std::make_unique<QThreadPool>())
{
    // One thread that never expires: the SQLite connection belongs to it for the store's whole life.
    m_worker->setMaxThreadCount(1);
    m_worker->setExpiryTimeout(-1);
}

TileStore::~TileStore()
{
    // Queued after any operation still running, so none of them outlives the database.
    auto closing = QtConcurrent::run(m_worker.get(), [this] { m_database.reset(); });
    // The queued lambda works on a member of this object, so the destructor must not go on before
    // it has run.
    m_worker->waitForDone();
}

void TileStore::setModuleName(const QString &name)
{
    moduleName() = name;
}

QCoro::Task<std::unique_ptr<TileStore>> TileStore::open(QString databasePath)
{
    std::unique_ptr<TileStore> store(new TileStore(databasePath));
    // The lambda takes a plain pointer because the owning one stays in the coroutine's frame,
    // which keeps the store alive during the wait below.
    TileStore *opened = store.get();
    const QString module = moduleName();
    // The module (and QtSql's driver plugin with it) loads on the worker, away from the UI thread.
    auto opening = QtConcurrent::run(store->m_worker.get(), [opened, module, databasePath] {
        QString error;
        const auto create = featureModuleFunctionAs<sqlite::TileDatabaseEntry>(module, sqlite::kModuleEntry, &error);
        if (create == nullptr) {
            appLogger()->error("TileStore - open: {}", error);
            return false;
        }
        // SQLite creates a missing file but not a missing folder.
        QDir().mkpath(QFileInfo(databasePath).absolutePath());
        opened->m_database.reset(create());
        error = opened->m_database->open(databasePath);
        if (!error.isEmpty()) {
            appLogger()->error("TileStore - open: {}", error);
            return false;
        }
        return true;
    });
    // The store's members are left alone until the worker is done with them; the caller gets the
    // store only afterwards.
    const bool ok = co_await opening;
    // Leaving here destroys the store, and its destructor sends a database that was created but
    // not opened back to the worker to be destroyed.
    if (!ok)
        co_return std::unique_ptr<TileStore>();
    co_return store;
}

QCoro::Task<bool> TileStore::createStore(QString storeName)
{
    if (!isSafeStoreName(storeName))
        co_return false;
    // The plain database pointer stays valid for queued work, since the destructor's reset lines
    // up behind it. Names are captured by value because the worker runs apart from this coroutine.
    auto work = QtConcurrent::run(m_worker.get(), [database = m_database.get(), storeName] {
        QString error;
        const bool ok = database->createTable(tableFor(storeName), &error);
        if (!ok)
            appLogger()->error("TileStore - createStore: {}", error);
        return ok;
    });
    co_return co_await work;
}

QCoro::Task<std::optional<StoredTile>> TileStore::read(QString storeName, QString key)
{
    // A refused name looks to the caller just like a tile that is not stored.
    if (!isSafeStoreName(storeName))
        co_return std::nullopt;
    auto work = QtConcurrent::run(m_worker.get(), [database = m_database.get(), storeName, key] {
        return database->read(tableFor(storeName), key);
    });
    co_return co_await work;
}

QCoro::Task<bool> TileStore::write(QString storeName, QString key, StoredTile tile)
{
    if (!isSafeStoreName(storeName))
        co_return false;
    // Copying the tile into the lambda is cheap: QByteArray shares its data, so the image bytes
    // are not duplicated.
    auto work = QtConcurrent::run(m_worker.get(), [database = m_database.get(), storeName, key, tile] {
        QString error;
        const bool ok = database->write(tableFor(storeName), key, tile, &error);
        if (!ok)
            appLogger()->error("TileStore - write: {}", error);
        return ok;
    });
    co_return co_await work;
}

QCoro::Task<qint64> TileStore::count(QString storeName)
{
    // A refused name, an unreadable table and an empty one give the same 0.
    if (!isSafeStoreName(storeName))
        co_return 0;
    auto work = QtConcurrent::run(m_worker.get(), [database = m_database.get(), storeName] {
        return database->count(tableFor(storeName));
    });
    co_return co_await work;
}

} // namespace velumo
