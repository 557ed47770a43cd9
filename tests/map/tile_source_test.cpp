#include "map/map_view.h"
#include "map/tile_source.h"
#include "platform/async.h"
#include "platform/tile_store.h"
#include "standin/tile_standin.h"
#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QBuffer>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace velumo;
using namespace velumo::standin;
using namespace Qt::StringLiterals;

namespace {

const Camera kMunich{{48.1374, 11.5755}, 14.0};

QSet<TileKey> coveredTiles(const MapViewport &viewport)
{
    const TileCover cover = tileCover(viewport, 0, 19);
    QSet<TileKey> keys;
    for (int y = cover.firstY; y <= cover.lastY; ++y) {
        for (int x = cover.firstX; x <= cover.lastX; ++x)
            keys.insert({cover.z, x, y});
    }
    return keys;
}

QCoro::Task<> loadInto(TileSource *tiles, TileKey key, std::optional<bool> *result)
{
    *result = co_await tiles->load(key);
}

bool allInMemory(const TileSource &source, const QSet<TileKey> &keys)
{
    for (const TileKey &key : keys) {
        if (!source.image(key))
            return false;
    }
    return true;
}

} // namespace

/** The tile cache against the tile stand-in over loopback and a real SQLite store. */
class TileSourceTest : public QObject {
    Q_OBJECT
private:
    TileStandin m_server;
    QTemporaryDir m_dir;
    std::unique_ptr<TileStore> m_store;
    int m_storeNumber = 0;

    /** The key under which the store keeps a tile of the stand-in. */
    QString storeKey(const TileKey &key) const
    {
        return TileSource::cacheKeyFor(TileSource(options(), nullptr).urlFor(key));
    }

    TileSourceOptions options() const
    {
        TileSourceOptions options;
        options.urlTemplate = m_server.urlTemplate();
        return options;
    }

private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void init()
    {
        m_server.setRefusing(false);
        m_server.setMaxAgeSeconds(7 * 24 * 3600);
        m_server.start();
        m_server.server().clearRequestLog();
        m_store = Test::await(TileStore::open(m_dir.filePath(u"tiles-%1.sqlite"_s.arg(++m_storeNumber))));
        QVERIFY(m_store);
        QVERIFY(Test::await(m_store->createStore(u"mapCache"_s)));
    }

    void cleanup()
    {
        m_store.reset();
        m_server.stop();
    }

    void firstViewFetchesEachTileOnceSecondViewNone()
    {
        QSet<TileKey> shown;
        {
            TileSource tiles(options(), m_store.get());
            MapView view(&tiles);
            view.resize(500, 400);
            view.setCamera(kMunich);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            shown = coveredTiles(view.viewport());
            QVERIFY(shown.size() >= 6);
            QTRY_VERIFY_WITH_TIMEOUT(allInMemory(tiles, shown), 20000);
            QTRY_COMPARE_WITH_TIMEOUT(tiles.loadsUnderWay(), 0, 20000); // stored too
            view.repaint(); // a repaint while everything is in memory asks for nothing
            QCOMPARE(tiles.loadsUnderWay(), 0);
            QCOMPARE(m_server.requestCount(), int(shown.size()));
            QCOMPARE(tiles.fetchCount(), int(shown.size()));
            QCOMPARE(tiles.decodeCount(), int(shown.size())); // each tile decoded once
        }
        QCOMPARE(Test::await(m_store->count(u"mapCache"_s)), qint64(shown.size()));
        // Every request named the application.
        const auto requests = m_server.server().requestLog();
        QCOMPARE(requests.size(), shown.size());
        QSet<QString> paths;
        for (const LoggedRequest &request : requests) {
            QVERIFY2(request.header("User-Agent").contains("tallowmere.velumo"),
                     request.header("User-Agent").constData());
            QVERIFY(request.header("User-Agent").startsWith("Velumo/"));
            paths.insert(request.path);
        }
        QCOMPARE(paths.size(), shown.size()); // no tile twice

        // A second view (a new run: nothing in memory) takes every tile from the cache.
        TileSource again(options(), m_store.get());
        MapView view(&again);
        view.resize(500, 400);
        view.setCamera(kMunich);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY_WITH_TIMEOUT(allInMemory(again, shown), 20000);
        QCOMPARE(m_server.requestCount(), int(shown.size()));
        QCOMPARE(again.fetchCount(), 0);
    }

    void staleTileStillShowsWhileTheServerIsDown()
    {
        m_server.setMaxAgeSeconds(0); // every tile is stale as soon as it is stored
        const TileKey key{12, 2179, 1421};
        {
            TileSource tiles(options(), m_store.get());
            QVERIFY(Test::await(tiles.load(key)));
        }
        m_server.stop();
        Test::LogCapture log;
        TileSource tiles(options(), m_store.get());
        QSignalSpy ready(&tiles, &TileSource::tileReady);
        QSignalSpy reachability(&tiles, &TileSource::serverReachableChanged);
        QVERIFY(tiles.isServerReachable());
        QVERIFY(Test::await(tiles.load(key))); // the refresh failed, the stored tile shows
        QVERIFY(!tiles.isServerReachable()); // what the map page tells in its one line
        QCOMPARE(reachability.size(), 1);
        QVERIFY(tiles.image(key));
        QCOMPARE(tiles.image(key)->size(), QSize(256, 256));
        QCOMPARE(tiles.fetchCount(), 1);
        QCOMPARE(ready.size(), 1);
        QVERIFY(log.contains(u"TileSource - fetchTile: 12/2179/1421"_s));
        // The cache keeps the tile for the next try.
        QCOMPARE(Test::await(m_store->count(u"mapCache"_s)), qint64(1));

        // The server back: the next fetch finds it again.
        m_server.start();
        QVERIFY(Test::await(tiles.load(TileKey{12, 2180, 1421})));
        QVERIFY(tiles.isServerReachable());
        QCOMPARE(reachability.size(), 2);
        QCOMPARE(reachability.last().first().toBool(), true);
    }

    void staleTileIsRevalidatedOrReplaced()
    {
        m_server.setMaxAgeSeconds(0);
        const TileKey key{10, 544, 355};
        {
            TileSource tiles(options(), m_store.get());
            QVERIFY(Test::await(tiles.load(key)));
        }
        const auto stored = Test::await(m_store->read(u"mapCache"_s, storeKey(key)));
        QVERIFY(stored);

        // Unchanged on the server: "not modified", the stored bytes stay, now fresh for an hour.
        m_server.setMaxAgeSeconds(3600);
        {
            TileSource tiles(options(), m_store.get());
            QVERIFY(Test::await(tiles.load(key)));
            QCOMPARE(tiles.fetchCount(), 1);
            QCOMPARE(tiles.decodeCount(), 1); // only the stored copy
            const auto requests = m_server.server().requestLog();
            QCOMPARE(requests.last().header("If-None-Match"), stored->etag);
            QCOMPARE(requests.last().status, 304);
        }
        {
            TileSource tiles(options(), m_store.get());
            QVERIFY(Test::await(tiles.load(key)));
            QCOMPARE(tiles.fetchCount(), 0); // fresh again: no request
        }

        // Changed on the server: once the stored tile is stale, the new tile replaces it.
        StoredTile expired = *Test::await(m_store->read(u"mapCache"_s, storeKey(key)));
        expired.staleAfterUtc = QDateTime::currentDateTimeUtc().addSecs(-1);
        QVERIFY(Test::await(m_store->write(u"mapCache"_s, storeKey(key), expired)));
        m_server.bumpVersion();
        TileSource tiles(options(), m_store.get());
        QSignalSpy ready(&tiles, &TileSource::tileReady);
        QVERIFY(Test::await(tiles.load(key)));
        QCOMPARE(ready.size(), 2); // first the stale copy, then the new tile
        QCOMPARE(tiles.decodeCount(), 2);
        const auto replaced = Test::await(m_store->read(u"mapCache"_s, storeKey(key)));
        QVERIFY(replaced);
        QVERIFY(replaced->bytes != stored->bytes);
        QCOMPARE(tiles.image(key)->pixelColor(5, 5), TileStandin::drawTile(10, 544, 355, 1).pixelColor(5, 5));
    }

    void failedTileIsNotAskedForAgainAtOnce_data()
    {
        QTest::addColumn<bool>("notAnImage");
        QTest::newRow("refused") << false;
        // A captive portal answers every request with 200 and a page of its own.
        QTest::newRow("answer that is no image") << true;
    }

    void failedTileIsNotAskedForAgainAtOnce()
    {
        QFETCH(bool, notAnImage);
        if (notAnImage) {
            Fault portal = Fault::withStatus("GET", u"/*"_s, 200, "<html><body>Please log in</body></html>");
            portal.times = 0;
            m_server.server().addFault(portal);
        } else {
            m_server.setRefusing(true);
        }
        TileSource tiles(options(), m_store.get());
        const TileKey key{3, 4, 2};
        QVERIFY(!Test::await(tiles.load(key)));
        QVERIFY(!tiles.image(key));
        QObject viewer;
        tiles.setWanted(&viewer, {key}); // every repaint asks again; the source waits before it retries
        tiles.setWanted(&viewer, {key});
        QCOMPARE(tiles.loadsUnderWay(), 0);
        m_server.server().clearFaults();
        QCOMPARE(m_server.server().requestLog().size(), 1);
        QCOMPARE(Test::await(m_store->count(u"mapCache"_s)), qint64(0)); // nothing stored for a failure
    }

    void dropsQueuedTilesNoViewWantsAnyMore()
    {
        Fault slow = Fault::delayed("GET", u"/*"_s, std::chrono::milliseconds(150));
        slow.times = 0;
        m_server.server().addFault(slow);
        TileSourceOptions slowOptions = options();
        slowOptions.maxConcurrentFetches = 1;
        TileSource tiles(slowOptions, m_store.get());
        QSet<TileKey> before;
        QSet<TileKey> after;
        for (int x = 0; x < 8; ++x) {
            before.insert({5, x, 10});
            after.insert({5, x, 20});
        }
        QObject viewer;
        tiles.setWanted(&viewer, before);
        QTRY_VERIFY_WITH_TIMEOUT(tiles.fetchCount() >= 1, 20000); // the first fetch is under way, seven wait
        const int former = tiles.fetchCount();
        QVERIFY(former < int(before.size()));
        tiles.setWanted(&viewer, after); // the view moved on
        QTRY_VERIFY_WITH_TIMEOUT(allInMemory(tiles, after), 20000);
        m_server.server().clearFaults();
        // Of the former tiles only the fetches that had gone out went out.
        QCOMPARE(m_server.requestCount(), former + int(after.size()));
    }

    void panningBetweenTwoLevelsKeepsOnlyTheShownTilesScaled()
    {
        TileSource tiles(options(), m_store.get());
        MapView view(&tiles);
        view.resize(300, 200);
        QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
        const auto paint = [&] {
            QPainter painter(&frame);
            view.paintMap(painter);
        };
        Camera camera{kMunich.center, 13.5}; // resting between two levels: tiles are drawn scaled
        for (int step = 0; step < 8; ++step) {
            view.setCamera(camera);
            paint();
            const QSet<TileKey> shown = coveredTiles(view.viewport());
            QTRY_VERIFY_WITH_TIMEOUT(allInMemory(tiles, shown), 20000);
            paint();
            QVERIFY(view.scaledTileCount() > 0);
            QVERIFY2(view.scaledTileCount() <= shown.size(), qPrintable(QString::number(view.scaledTileCount())));
            camera.center = view.viewport().toPosition({450.0, 100.0}); // one and a half widths east
        }
    }

    void loadsUnderWayEndWhenTheSourceGoes()
    {
        Fault slow = Fault::delayed("GET", u"/*"_s, std::chrono::milliseconds(300));
        slow.times = 0;
        m_server.server().addFault(slow);
        QObject viewer;
        std::optional<bool> loaded;
        {
            TileSourceOptions fewFetches = options();
            fewFetches.maxConcurrentFetches = 2; // two fetches run, the others wait in the queue
            TileSource tiles(fewFetches, m_store.get());
            QSet<TileKey> keys;
            for (int x = 0; x < 6; ++x)
                keys.insert({5, x, 10});
            tiles.setWanted(&viewer, keys);
            fireAndForget(loadInto(&tiles, {5, 9, 10}, &loaded));
            QTRY_VERIFY(m_server.server().requestLog().size() >= 2);
        }
        QTRY_VERIFY(loaded.has_value()); // nobody waits for ever for a source that is gone
        QVERIFY(!*loaded);
        // The answers come after the source is gone. A later request, held as long, is answered after
        // them: once it is back, nothing of the gone source is left under way.
        TileSource later(options(), nullptr);
        QVERIFY(Test::await(later.load({5, 20, 10})));
        m_server.server().clearFaults();
        const auto requests = m_server.server().requestLog();
        QCOMPARE(requests.size(), 3); // the two fetches that ran, not the queued ones, and the later one
        QCOMPARE(requests.last().path, later.urlFor({5, 20, 10}).path());
    }

    void memoryLimitCountsLargerTilesByTheirPixels()
    {
        // A server of tiles for high-density screens: 512 × 512 pixels each, four times a plain tile.
        QImage large(512, 512, QImage::Format_RGB32);
        large.fill(Qt::darkGreen);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(large.save(&buffer, "PNG"));
        Fault highDensity = Fault::withStatus("GET", u"/*"_s, 200, png);
        highDensity.times = 0;
        m_server.server().addFault(highDensity);
        TileSourceOptions small = options();
        small.memoryTiles = 16; // room for 16 plain tiles
        TileSource tiles(small, nullptr);
        QList<TileKey> keys;
        for (int x = 0; x < 12; ++x) {
            keys.append({5, x, 10});
            QVERIFY(Test::await(tiles.load(keys.last())));
        }
        m_server.server().clearFaults();
        const auto kept = std::count_if(keys.cbegin(), keys.cend(), [&](const TileKey &key) { return tiles.image(key); });
        QCOMPARE(kept, 4);
        QVERIFY(tiles.image(keys.last())); // the least recently used went first
    }

    void storedTilesPannedPastAreNotDecoded()
    {
        QList<TileKey> row;
        for (int x = 0; x < 24; ++x)
            row.append({7, x, 40});
        {
            TileSource filling(options(), m_store.get());
            for (const TileKey &key : std::as_const(row))
                QVERIFY(Test::await(filling.load(key)));
        }
        // A fast pan: each frame wants the next tile, before any stored copy has been read.
        TileSource tiles(options(), m_store.get());
        QObject viewer;
        for (const TileKey &key : std::as_const(row))
            tiles.setWanted(&viewer, {key});
        QTRY_VERIFY_WITH_TIMEOUT(tiles.image(row.last()), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(tiles.loadsUnderWay(), 0, 20000); // every store read has ended
        // Only the tile still shown is decoded, also where a store read ended before its wait began
        // (a busy machine): decoding every tile passed would give 24.
        QCOMPARE(tiles.decodeCount(), 1);
        QCOMPARE(tiles.fetchCount(), 0);
    }

    void keepsNoSecretOfTheTemplateInTheCacheKey()
    {
        const QString key = TileSource::cacheKeyFor(QUrl(u"https://tiles.example.com/5/1/2.png?apikey=s3cret"_s));
        QVERIFY(key.startsWith(u"tiles.example.com/5/1/2.png?"_s));
        QVERIFY(!key.contains(u"s3cret"_s));
        QCOMPARE(TileSource::cacheKeyFor(QUrl(u"http://127.0.0.1:8080/5/1/2.png"_s)), u"127.0.0.1:8080/5/1/2.png"_s);
    }
};

QTEST_MAIN(TileSourceTest)
#include "tile_source_test.moc"
