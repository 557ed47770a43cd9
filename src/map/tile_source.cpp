/*
 * Takes a tile from request to decoded image in memory. setWanted() and load() enter a key in
 * m_loading and start loadTile(), which tries the store first and hands what is missing or stale
 * to the fetch queue; pumpFetches() starts fetchTile() for as many queued keys as the limit
 * allows. Both coroutines put images in memory through decodeAndKeep(), and a load ends in
 * finishLoad(), which removes the entry and wakes the waiters. After an await the source may be
 * gone, so the coroutines hold a QPointer to it and test that before they touch a member again.
 */
#include "map/tile_source.h"

#include "map/tile_freshness.h"

#include "platform/async.h"
#include "platform/http_call.h"
#include "platform/log.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** Tiles larger than this are not tiles: refuse them before they are decoded. */
constexpr int kLargestTileSide = 1024;

// Runs on a worker thread, so it works on its argument alone and touches no member of the source.
// The size is asked for before the pixels are read: a side of 1024 passes, 1025 gives a null
// image, and so does a format that cannot tell its size.
QImage decodeTile(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kLargestTileSide || size.height() > kLargestTileSide)
        return {};
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Painting copies opaque 32-bit pixels fastest; tiles with transparency keep it, premultiplied.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

QByteArray tileUserAgent()
{
    return QByteArray("Velumo/") + VELUMO_VERSION + " (" + kTileClientIdentifier + ")";
}

// The image cache holds at least 16 units because the largest tile accepted, 1024 × 1024 at 4
// bytes a pixel, costs 16; QCache deletes at once an object that costs more than its limit.
TileSource::TileSource(TileSourceOptions options, TileStore *store, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_store(store),
      m_network(std::make_unique<QNetworkAccessManager>()), m_images(std::max(16, m_options.memoryTiles))
{
    m_decoders.setMaxThreadCount(2);
    qRegisterMetaType<TileKey>();
}

TileSource::~TileSource()
{
    // Every load ends now: a fetch left running would never finish (its reply goes with the network
    // access), and whoever waits in load() would wait for ever.
    m_closing = true;
    // With m_closing already set, a fetch resumed by abort() ends its load and returns without
    // starting another. The keys are copied below because finishLoad() erases from m_loading
    // during the loop.
    m_fetchQueue.clear();
    const auto replies = m_network->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->abort();
    const QList<TileKey> loading = m_loading.keys();
    for (const TileKey &key : loading)
        finishLoad(key);
    m_decoders.waitForDone();
}

const QImage *TileSource::image(const TileKey &key) const
{
    return m_images.object(key);
}

QUrl TileSource::urlFor(const TileKey &key) const
{
    QString text = m_options.urlTemplate;
    text.replace(u"{z}"_s, QString::number(key.z));
    text.replace(u"{x}"_s, QString::number(key.x));
    text.replace(u"{y}"_s, QString::number(key.y));
    return QUrl(text);
}

// The port enters only when the URL names one, and the query as the first 16 hex digits of its
// SHA-256. Tiles that differ only in their query therefore get different keys, while the scheme
// makes no difference.
QString TileSource::cacheKeyFor(const QUrl &url)
{
    QString key = url.host();
    if (url.port() != -1)
        key += u':' + QString::number(url.port());
    key += url.path();
    if (url.hasQuery()) {
        const QByteArray digest =
            QCryptographicHash::hash(url.query(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha256);
        key += u'?' + QString::fromLatin1(digest.toHex().left(16));
    }
    return key;
}

void TileSource::setWanted(QObject *owner, const QSet<TileKey> &keys)
{
    auto found = m_wanted.find(owner);
    // An owner without an entry is new, so destroyed is connected once per owner. By the time that
    // signal comes the owner is half destroyed; the lambda uses its pointer only as a hash key.
    if (found == m_wanted.end()) {
        connect(owner, &QObject::destroyed, this, [this, owner] {
            m_wanted.remove(owner);
            m_allWanted.clear();
            for (const auto &set : std::as_const(m_wanted))
                m_allWanted.unite(set);
            pruneQueue();
        });
        found = m_wanted.insert(owner, {});
    }
    if (*found != keys) {
        *found = keys;
        // The union is rebuilt, not reduced, because a tile this owner gave up may still be wanted
        // by another. It must be current before startLoad() below: without a store, loadTile()
        // gets to the queue at once and would drop a key not in it.
        m_allWanted.clear();
        for (const auto &set : std::as_const(m_wanted))
            m_allWanted.unite(set);
    }
    const qint64 now = nowMs();
    // This runs for an unchanged set too, so a repeated call picks up tiles evicted from memory or
    // past their pause. With the default of 30000 ms, a tile that failed at 10000 is skipped until
    // 40000.
    for (const TileKey &key : keys) {
        if (m_loading.contains(key) || m_images.contains(key))
            continue;
        const auto failed = m_failedUntilMs.constFind(key);
        if (failed != m_failedUntilMs.cend()) {
            if (*failed > now)
                continue;
            m_failedUntilMs.erase(failed);
        }
        startLoad(key, false);
    }
    pruneQueue();
}

// The failure pause is not consulted here, so an explicit request tries again at once. Joining a
// running load marks it explicit, which keeps pruneQueue() from dropping it while someone waits.
QCoro::Task<bool> TileSource::load(TileKey key)
{
    if (m_images.contains(key))
        co_return true;
    if (m_loading.contains(key))
        m_loading[key].explicitRequest = true;
    else
        startLoad(key, true);
    // The load may have ended already (everything it awaited was ready).
    const auto found = m_loading.constFind(key);
    if (found == m_loading.cend())
        co_return m_images.contains(key);
    // The event is held by its own shared pointer because finishLoad() erases the Pending entry
    // before firing it.
    const std::shared_ptr<OneShot> done = found->done;
    const QPointer<TileSource> self(this);
    co_await done->wait();
    co_return self &&m_images.contains(key);
}

// Call this only for a key not in m_loading, or the insert would replace the entry others wait on.
// The entry must exist before the coroutine starts, since loadTile() runs at once up to its first
// suspension and looks the key up.
void TileSource::startLoad(const TileKey &key, bool explicitRequest)
{
    Pending pending;
    pending.done = std::make_shared<OneShot>();
    pending.explicitRequest = explicitRequest;
    m_loading.insert(key, std::move(pending));
    fireAndForget(loadTile(key));
}

QCoro::Task<> TileSource::loadTile(TileKey key)
{
    const QPointer<TileSource> self(this);
    std::optional<StoredTile> stored;
    if (m_store) {
        const QString cacheKey = cacheKeyFor(urlFor(key));
        stored = co_await m_store->read(m_options.storeName, cacheKey);
        // A read can end before the wait for it begins (on a busy machine the store's thread often runs
        // first), in the middle of the pan that asked for it: what is wanted is judged once the event
        // loop has turned, after the pan.
        const std::chrono::milliseconds nextTurn{0};
        co_await QCoro::sleepFor(nextTurn);
    }
    if (!self)
        co_return;
    // A fast pan asks for many tiles that are gone from view before the store answers: decoding them
    // would only delay the tiles shown now.
    if (const auto pending = m_loading.constFind(key);
        pending != m_loading.cend() && !pending->explicitRequest && !m_allWanted.contains(key)) {
        finishLoad(key);
        co_return;
    }
    if (stored) {
        const bool fresh = QDateTime::currentDateTimeUtc() < stored->staleAfterUtc;
        // A stale tile shows at once; the refresh below replaces it when the server has a newer one.
        const bool shown = co_await decodeAndKeep(key, stored->bytes);
        if (!self)
            co_return;
        if (shown && fresh) {
            finishLoad(key);
            co_return;
        }
        // Only a copy that decoded is kept for revalidation. Broken bytes lead to an unconditional
        // fetch, as a "not modified" answer would merely confirm them. The contains() test keeps
        // operator[] from creating an entry that nobody would end.
        if (shown && m_loading.contains(key))
            m_loading[key].stale = std::move(stored);
    }
    enqueueFetch(key);
}

void TileSource::enqueueFetch(const TileKey &key)
{
    auto found = m_loading.find(key);
    if (found == m_loading.end())
        return;
    // Asked again here because the view may have moved on while the stored copy was being decoded;
    // a stale tile out of view is then not refreshed.
    if (!found->explicitRequest && !m_allWanted.contains(key)) {
        finishLoad(key);
        return;
    }
    found->queued = true;
    m_fetchQueue.push_back(key);
    pumpFetches();
}

void TileSource::pumpFetches()
{
    // At least one fetch may run even if the option is 0, otherwise the queue would never move.
    // With a limit of 4 and seven queued tiles, four start and three wait for the pump at the end
    // of a fetch.
    while (m_fetchesRunning < std::max(1, m_options.maxConcurrentFetches) && !m_fetchQueue.empty()) {
        const TileKey key = m_fetchQueue.front();
        m_fetchQueue.pop_front();
        auto found = m_loading.find(key);
        if (found == m_loading.end() || !found->queued)
            continue;
        // Flag and counter change before the coroutine starts, because it runs at once and may
        // come back here before returning.
        found->queued = false;
        ++m_fetchesRunning;
        fireAndForget(fetchTile(key));
    }
}

void TileSource::pruneQueue()
{
    for (auto it = m_fetchQueue.begin(); it != m_fetchQueue.end();) {
        const auto found = m_loading.find(*it);
        if (found != m_loading.end() && found->queued && !found->explicitRequest && !m_allWanted.contains(*it)) {
            // The key is copied because erase() destroys the queue element that finishLoad() would
            // otherwise refer to. Fetches already running are left alone, as their queued flag is
            // false.
            const TileKey key = *it;
            it = m_fetchQueue.erase(it);
            finishLoad(key);
        } else {
            ++it;
        }
    }
}

QCoro::Task<> TileSource::fetchTile(TileKey key)
{
    const QPointer<TileSource> self(this);
    std::optional<StoredTile> stale = m_loading.value(key).stale;

    HttpCall call;
    call.request.setUrl(urlFor(key));
    call.request.setHeader(QNetworkRequest::UserAgentHeader, m_options.userAgent);
    call.request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (stale && !stale->etag.isEmpty())
        call.request.setRawHeader("If-None-Match", stale->etag);
    if (stale && !stale->lastModified.isEmpty())
        call.request.setRawHeader("If-Modified-Since", stale->lastModified);
    ++m_fetchCount;
    const Result<HttpAnswer> answer = co_await send(*m_network, std::move(call), m_options.fetchLimits);
    if (!self)
        co_return;
    // The slot is free as soon as the answer is in, so decoding and storing do not count against
    // the limit.
    --m_fetchesRunning;
    if (m_closing) {
        finishLoad(key);
        co_return;
    }

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const bool fetched = answer.ok() && answer.value().status == 200 && !answer.value().body.isEmpty();
    // A 304 counts only with a stale copy to confirm; without one it is handled as a failure.
    const bool notModified = answer.ok() && answer.value().status == 304 && stale;
    if (fetched || notModified) {
        const HttpAnswer &reply = answer.value();
        const TileFreshness freshness = tileFreshness(reply.headers, now, m_options.defaultLifetime);
        // On "not modified" the old bytes and validators carry over, and only the times and a
        // newly sent ETag change.
        StoredTile tile = notModified ? *stale : StoredTile{};
        bool usable = true;
        if (fetched) {
            tile.bytes = reply.body;
            tile.etag = reply.header("ETag");
            tile.lastModified = reply.header("Last-Modified");
            // The same bytes as the stale copy are already on screen: no second decoding.
            if (!stale || stale->bytes != tile.bytes) {
                usable = co_await decodeAndKeep(key, tile.bytes);
                if (!self)
                    co_return;
            }
        } else {
            if (const QByteArray etag = reply.header("ETag"); !etag.isEmpty())
                tile.etag = etag;
        }
        tile.fetchedUtc = now;
        tile.staleAfterUtc = freshness.staleAfterUtc;
        if (usable && freshness.storable && m_store) {
            const QString cacheKey = cacheKeyFor(urlFor(key));
            co_await m_store->write(m_options.storeName, cacheKey, std::move(tile));
            if (!self)
                co_return;
        }
        m_failureLogged = false;
        setServerReachable(true);
        // An answer that is no image (a captive portal's page) counts as a failure: without a pause
        // every repaint would ask for the tile again.
        if (!usable && !stale)
            m_failedUntilMs.insert(key, nowMs() + m_options.retryAfterFailure.count());
    } else {
        const QString detail = answer.ok() ? describeHttpError(answer.value()) : answer.failure().detail;
        if (!m_failureLogged) {
            // One line per outage, not one per tile.
            appLogger()->warn("TileSource - fetchTile: {}/{}/{}: {}", key.z, key.x, key.y, detail);
            m_failureLogged = true;
        } else {
            appLogger()->debug("TileSource - fetchTile: {}/{}/{}: {}", key.z, key.x, key.y, detail);
        }
        if (!stale)
            m_failedUntilMs.insert(key, nowMs() + m_options.retryAfterFailure.count());
        // A 404 pauses the tile but says nothing against the server; no answer or a status from
        // 500 up marks it unreachable.
        if (!answer.ok() || answer.value().status >= 500)
            setServerReachable(false);
    }
    finishLoad(key);
    pumpFetches();
}

void TileSource::setServerReachable(bool reachable)
{
    if (reachable == m_serverReachable)
        return;
    // The state is set before the signal, so a slot that asks isServerReachable() gets the new
    // value.
    m_serverReachable = reachable;
    Q_EMIT serverReachableChanged(reachable);
}

QCoro::Task<bool> TileSource::decodeAndKeep(TileKey key, QByteArray bytes)
{
    const QPointer<TileSource> self(this);
    ++m_decodeCount;
    auto decoding = QtConcurrent::run(&m_decoders, decodeTile, std::move(bytes));
    QImage image = co_await decoding;
    if (!self || image.isNull())
        co_return false;
    // The limit counts plain tiles (256 × 256): a larger tile weighs as many as it holds pixels for.
    constexpr qsizetype kPlainTileBytes = qsizetype(kTileSize) * kTileSize * 4;
    // Rounded up to whole plain tiles: 512 × 512 costs 4, 300 × 300 costs 2. The cache owns the
    // image and deletes the one it replaces, which ends pointers handed out by image().
    const qsizetype cost = std::max<qsizetype>(1, (image.sizeInBytes() + kPlainTileBytes - 1) / kPlainTileBytes);
    m_images.insert(key, new QImage(std::move(image)), cost);
    Q_EMIT tileReady(key);
    co_return true;
}

// Does nothing for a load that has already ended, so the destructor and a resumed fetch may both
// call it. The entry goes before the event fires, so a woken waiter finds the load over.
void TileSource::finishLoad(const TileKey &key)
{
    const auto found = m_loading.find(key);
    if (found == m_loading.end())
        return;
    const std::shared_ptr<OneShot> done = found->done;
    m_loading.erase(found);
    done->fire();
}

} // namespace velumo
