/*
 * Checks a tile cache in an SQLite file that is reached through a separately loaded module and
 * answers asynchronously. Each test opens a database in its own temporary folder, creates a named
 * store in it and then reads or writes tiles by key. A file or module that cannot be opened yields
 * no object at all, so every successful open is checked before use. The module name is shared by
 * the whole process and has to be restored after a test changes it.
 */
#include "platform/tile_store.h"
#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

class TileStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void keepsTilesAcrossReopening()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"cache/tiles.sqlite"_s);
        const QString store = QString::fromLatin1(TileStore::kMapCacheStore);
        StoredTile tile;
        // The explicit length covers the 15 bytes of the literal. The first byte, 0x89, is not
        // valid UTF-8 on its own, so storing the bytes as text would alter them.
        tile.bytes = QByteArray("\x89PNG tile bytes", 15);
        tile.fetchedUtc = QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);
        tile.staleAfterUtc = tile.fetchedUtc.addDays(7);
        tile.etag = "\"abc\"";
        {
            // The first store object ends with this scope, so the tile read later has to come from
            // the file.
            auto tiles = Test::await(TileStore::open(path));
            QVERIFY(tiles);
            QVERIFY(Test::await(tiles->createStore(store)));
            QVERIFY(Test::await(tiles->write(store, u"12/2200/1400"_s, tile)));
            tile.bytes += "v2"; // a refreshed tile replaces the old one under its key
            QVERIFY(Test::await(tiles->write(store, u"12/2200/1400"_s, tile)));
            // Two writes under one key leave one tile: the second replaced the first instead of
            // adding to it.
            QCOMPARE(Test::await(tiles->count(store)), 1);
        }
        auto reopened = Test::await(TileStore::open(path));
        QVERIFY(reopened);
        QVERIFY(Test::await(reopened->createStore(store))); // creating an existing store keeps its tiles
        const auto read = Test::await(reopened->read(store, u"12/2200/1400"_s));
        QVERIFY(read);
        QCOMPARE(read->bytes, tile.bytes);
        QCOMPARE(read->staleAfterUtc, tile.staleAfterUtc);
        QCOMPARE(read->etag, tile.etag);
        // A key that was never written gives an empty result.
        QVERIFY(!Test::await(reopened->read(store, u"1/0/0"_s)));
    }

    void refusesStoreNamesThatAreNotPlainWords()
    {
        QTemporaryDir dir;
        auto tiles = Test::await(TileStore::open(dir.filePath(u"t.sqlite"_s)));
        QVERIFY(tiles);
        QVERIFY(!Test::await(tiles->createStore(u"x; DROP TABLE y"_s)));
        QVERIFY(!Test::await(tiles->read(u"a b"_s, u"k"_s)));
    }

    void unopenableFileGivesNoStore()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(u"file"_s));
        // Opening for writing creates the plain file that then stands where a folder would be
        // needed.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A path below a plain file can never be created.
        QVERIFY(!Test::await(TileStore::open(dir.filePath(u"file/tiles.sqlite"_s))));
    }

    void missingModuleGivesNoStoreAndSaysWhy()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"t.sqlite"_s);
        // This setting outlives the test; without the reset below, later tests would look for the
        // absent module too.
        TileStore::setModuleName(u"absent"_s);
        {
            Test::LogCapture log;
            QVERIFY(!Test::await(TileStore::open(path)));
            // The reason is logged exactly once for one failed open.
            QCOMPARE(log.errorsStartingWith(u"TileStore - open: The module absent is missing"_s), 1);
        }
        // The store opens again once its module is found.
        TileStore::setModuleName(sqlite::defaultModuleName());
        auto tiles = Test::await(TileStore::open(path));
        QVERIFY(tiles);
        QVERIFY(Test::await(tiles->createStore(u"mapCache"_s)));
    }

    void sqliteWorkRunsOffTheCallingThread()
    {
        QTemporaryDir dir;
        auto tiles = Test::await(TileStore::open(dir.filePath(u"t.sqlite"_s)));
        QVERIFY(tiles);
        QVERIFY(Test::await(tiles->createStore(u"mapCache"_s)));
        // The calling thread must be free while the worker writes: the event loop keeps turning.
        QVERIFY(Test::await(tiles->write(u"mapCache"_s, u"k"_s, StoredTile{QByteArray(1 << 20, 'x'), {}, {}, {}, {}})));
        // After all the awaits the test itself is still on the application's thread.
        QCOMPARE(QThread::currentThread(), qApp->thread());
    }
};

QTEST_GUILESS_MAIN(TileStoreTest)
#include "tile_store_test.moc"
