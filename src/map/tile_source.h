#pragma once

#include "map/map_geometry.h"
#include "platform/async.h"
#include "platform/http_call.h"
#include "platform/tile_store.h"

#include <QByteArray>
#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace velumo {

/** The application identifier the tile servers see in every request's User-Agent. */
inline constexpr const char *kTileClientIdentifier = "tallowmere.velumo";

/** "Velumo/<version> (tallowmere.velumo)". */
[[nodiscard]] QByteArray tileUserAgent();

struct TileSourceOptions {
    /** The server's address with "{z}", "{x}" and "{y}" in it. */
    QString urlTemplate;
    QByteArray userAgent = tileUserAgent();
    int minZoom = 0;
    int maxZoom = 19; ///< the highest level the server draws
    QString storeName = QString::fromLatin1(TileStore::kMapCacheStore);
    /** How long a tile counts as fresh when the server sends no cache header. */
    std::chrono::seconds defaultLifetime = std::chrono::hours(24 * 7);
    int maxConcurrentFetches = 4;
    /** A tile is an image of 256 × 256: tens of KB; 2 MiB leaves room for any server's. */
    HttpLimits fetchLimits{std::chrono::seconds(15), std::chrono::seconds(60), 2 * 1024 * 1024};
    /** Decoded tiles kept in memory (one tile is 256 KiB; a larger one counts as several). */
    int memoryTiles = 384;
    /** After a failed fetch of a tile that has no stored copy, it is not asked for again before this. */
    std::chrono::milliseconds retryAfterFailure{30000};
};

/** The tiles of one raster tile server, for any number of map views.
 *
 *  Cache first, through the tile store (read-update-create): a stored tile that is still fresh is
 *  used without a request; a missing tile is fetched and stored; a stale tile is shown at once and
 *  refreshed with a conditional request (replaced on a new tile, kept on "not modified" or when the
 *  server cannot be reached). Freshness follows the server's cache headers.
 *
 *  Decoding runs on worker threads, never on the UI thread, and each tile's bytes are decoded once:
 *  decoded tiles stay in memory (least recently used go first), and a tile being loaded is not
 *  loaded a second time. Views tell which tiles they show (setWanted); queued fetches of tiles no
 *  view wants any more are dropped. Everything else runs on the thread that owns the source. */
class TileSource : public QObject {
    Q_OBJECT
public:
    /** `store` may be null (no cache); it must outlive the source. */
    TileSource(TileSourceOptions options, TileStore *store, QObject *parent = nullptr);
    ~TileSource() override;

    /** Gives the source its cache once that is open (the start-up opens it while the first screen is
     *  built); tiles loaded before come from the network alone. `store` must outlive the source. */
    void setStore(TileStore *store) { m_store = store; }

    [[nodiscard]] const TileSourceOptions &options() const { return m_options; }
    [[nodiscard]] int minZoom() const { return m_options.minZoom; }
    [[nodiscard]] int maxZoom() const { return m_options.maxZoom; }

    /** The decoded tile when it is in memory; the pointer is valid until control returns to the
     *  event loop. */
    [[nodiscard]] const QImage *image(const TileKey &key) const;

    /** The tiles `owner` shows now: those not in memory are loaded (tileReady follows). Replaces the
     *  owner's former set; the set of a destroyed owner is forgotten. */
    void setWanted(QObject *owner, const QSet<TileKey> &keys);

    /** Loads one tile (cache first) and completes when it is in memory or cannot be had. */
    [[nodiscard]] QCoro::Task<bool> load(TileKey key);

    [[nodiscard]] QUrl urlFor(const TileKey &key) const;
    /** The key under which a tile is stored: the server's host and path; a query (which may carry a
     *  key) enters only as a hash. */
    [[nodiscard]] static QString cacheKeyFor(const QUrl &url);

    /** How many tiles were decoded so far (each set of bytes once). */
    [[nodiscard]] int decodeCount() const { return m_decodeCount; }
    /** How many requests were sent to the tile server so far. */
    [[nodiscard]] int fetchCount() const { return m_fetchCount; }
    /** How many tiles are being loaded now: read from the store, waiting for or in a fetch, being
     *  decoded or stored. 0 once every load started so far has ended. */
    [[nodiscard]] int loadsUnderWay() const { return int(m_loading.size()); }
    /** False since a fetch found the server unreachable (no connection, a timeout, a server error),
     *  until a fetch succeeds again. */
    [[nodiscard]] bool isServerReachable() const { return m_serverReachable; }

Q_SIGNALS:
    /** A tile is now in memory (or was replaced by a newer one). */
    void tileReady(const velumo::TileKey &key);
    /** The server became unreachable, or reachable again. */
    void serverReachableChanged(bool reachable);

private:
    struct Pending {
        std::shared_ptr<OneShot> done;   ///< fired when the load ends, either way
        std::optional<StoredTile> stale; ///< the stored copy being refreshed
        bool queued = false;             ///< waits in the fetch queue
        bool explicitRequest = false;    ///< asked for through load(): never dropped from the queue
    };

    QCoro::Task<> loadTile(TileKey key);
    QCoro::Task<> fetchTile(TileKey key);
    QCoro::Task<bool> decodeAndKeep(TileKey key, QByteArray bytes);
    void startLoad(const TileKey &key, bool explicitRequest);
    void enqueueFetch(const TileKey &key);
    void pumpFetches();
    void finishLoad(const TileKey &key);
    void pruneQueue();
    void setServerReachable(bool reachable);

    TileSourceOptions m_options;
    TileStore *m_store;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QThreadPool m_decoders;
    QCache<TileKey, QImage> m_images;
    QHash<TileKey, Pending> m_loading; ///< tiles between request and memory
    std::deque<TileKey> m_fetchQueue;
    int m_fetchesRunning = 0;
    QHash<TileKey, qint64> m_failedUntilMs; ///< tiles not to ask for again before that time
    QHash<QObject *, QSet<TileKey>> m_wanted;
    QSet<TileKey> m_allWanted;
    int m_decodeCount = 0;
    int m_fetchCount = 0;
    bool m_failureLogged = false;
    bool m_serverReachable = true;
    bool m_closing = false; ///< the source is being destroyed
};

} // namespace velumo

Q_DECLARE_METATYPE(velumo::TileKey)
