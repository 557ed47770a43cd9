/*
 * Brings the application from its stored state to the first screen, then starts the slower
 * services. Code-verifier storage and preferences come first, because the language and the
 * remembered position are read from the preferences before the start view is built. After the
 * first frame, the position fix runs detached while the tile cache is opened and awaited. The
 * current position in the global data is refined along the way: remembered, then the platform's
 * last known, then the fresh fix.
 */
#include "app/startup.h"

#include "auth/pkce_file_storage.h"
#include "core/global_data.h"
#include "l10n/language_texts.h"
#include "model/stored_forms.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/keep_awake.h"
#include "platform/location_service.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/screen_orientation.h"
#include "platform/tile_store.h"
#include "ui/application_root.h"
#include "ui/first_frame.h"
#include "ui/guarded_application.h"
#include "ui/loading_overlay.h"
#include "ui/screen_stack.h"

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// The stored exception has to be thrown again to reach its type; anything not derived from
// std::exception has no text to give.
QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

QCoro::Task<> openPkceStorage(QString path)
{
    // C++ allows no co_await inside a catch handler, so the exception is kept here and the
    // recovery, which has to wait, runs after the handler has ended.
    std::exception_ptr failure;
    try {
        if (path.isEmpty())
            path = PkceFileStorage::defaultFilePath();
        setPkceStorage(co_await PkceFileStorage::openAt(path));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    appLogger()->error("startApplication - code-verifier file: {}", errorText(failure));
    try {
        // A damaged file would fail every start; start over with an empty one.
        setPkceStorage(co_await PkceFileStorage::recreateAt(path));
    } catch (...) {
        appLogger()->error("startApplication - code-verifier file: {}", errorText(std::current_exception()));
    }
}

// Gives null when the file cannot be opened or the map cache store cannot be created in it; in the
// second case the opened store is released on return.
QCoro::Task<std::unique_ptr<TileStore>> openTileStore(QString path)
{
    if (path.isEmpty())
        path = appSupportDir() + u"/tiles.sqlite"_s;
    auto store = co_await TileStore::open(path);
    if (!store) {
        appLogger()->error("startApplication - tile cache: cannot open {}", path);
        co_return std::unique_ptr<TileStore>();
    }
    const QString storeName = QString::fromLatin1(TileStore::kMapCacheStore);
    const bool created = co_await store->createStore(storeName);
    if (!created) {
        appLogger()->error("startApplication - tile cache: cannot create the store");
        co_return std::unique_ptr<TileStore>();
    }
    co_return store;
}

// The result is never null, so the caller may dereference it at once. A given `open` replaces the
// settings store entirely: when it returns null or throws a std::exception, the memory store
// follows and SettingsPreferences is not tried.
std::unique_ptr<Preferences> openPreferences(const std::function<std::unique_ptr<Preferences>()> &open)
{
    try {
        if (open) {
            if (auto preferences = open())
                return preferences;
        } else {
            auto preferences = std::make_unique<SettingsPreferences>();
            if (preferences->isUsable())
                return preferences;
        }
        appLogger()->error("startApplication - preferences: the store cannot be used; settings last only this run");
    } catch (const std::exception &e) {
        appLogger()->error("startApplication - preferences: {}", e.what());
    }
    return std::make_unique<MemoryPreferences>();
}

} // namespace

std::optional<GeoPosition> knownStartPosition(LocationService *location, const Preferences &preferences)
{
    if (location != nullptr) {
        if (const std::optional<GeoPosition> last = location->lastKnownPosition(); last && isValidPosition(*last))
            return last;
    }
    // A missing entry becomes an empty string, which splits into one part and so counts as
    // unknown. "48.5;9.25" gives two parts, latitude first.
    const QStringList parts = preferences.getString(QString::fromLatin1(kLastPositionKey)).value_or(QString()).split(u';');
    if (parts.size() != 2)
        return std::nullopt;
    bool latitudeOk = false;
    bool longitudeOk = false;
    const GeoPosition remembered{parts[0].toDouble(&latitudeOk), parts[1].toDouble(&longitudeOk)};
    if (!latitudeOk || !longitudeOk || !isValidPosition(remembered))
        return std::nullopt;
    return remembered;
}

// Writes the two-part form that knownStartPosition() reads back; a rejected position leaves the
// earlier entry in place.
void rememberPosition(Preferences &preferences, const GeoPosition &position)
{
    if (!isValidPosition(position) || position == GeoPosition{})
        return; // (0, 0) is the "unknown" default, not a place anybody was
    preferences.setString(QString::fromLatin1(kLastPositionKey),
                          doubleText(position.latitude) + u';' + doubleText(position.longitude));
}

// The location service is dereferenced without a check, so it must not be null, and it has to live
// until the task ends.
QCoro::Task<bool> takeFreshPosition(LocationService *location, std::chrono::milliseconds timeout)
{
    try {
        QCoro::Task<GeoPosition> determined = determinePosition(*location, PositionCheckOrder::permissionFirst);
        const auto position = co_await withTimeout(std::move(determined), timeout);
        if (!position) {
            appLogger()->warn("determineInitialPosition: no position within {} ms", qint64(timeout.count()));
            co_return false;
        }
        // The global position is set before the signal, so a listener that reads it there finds
        // the new fix. Without preferences the fix still counts for this run.
        GlobalData &data = globalData();
        data.currentPosition = *position;
        if (Preferences *preferences = data.preferences())
            rememberPosition(*preferences, *position);
        Q_EMIT PositionFixes::instance().arrived(*position);
        co_return true;
    } catch (const std::exception &e) {
        appLogger()->warn("determineInitialPosition: {}", e.what());
    }
    co_return false;
}

QCoro::Task<StartupResult> startApplication(StartupServices services, ApplicationRoot *root)
{
    StartupResult result;
    // The root may be destroyed while one of the waits below is pending; the guard then turns null
    // and the start view is skipped.
    const QPointer<ApplicationRoot> rootGuard(root);
    GlobalData &data = globalData();

    co_await openPkceStorage(services.pkceFilePath);
    data.setPreferences(openPreferences(services.openPreferences));

    // Has to come before the start view is built, so that its texts are already in the restored
    // language.
    restoreLastLanguage(data.languageTexts, *data.preferences());
    data.userLastLoggedIn = data.preferences()->getString(u"userLastLoggedIn"_s).value_or(QString());

    // The remembered position at once; asking the platform loads its position plugins, which waits
    // until the first screen is drawn.
    if (const std::optional<GeoPosition> remembered = knownStartPosition(nullptr, *data.preferences()))
        data.currentPosition = *remembered;

    if (services.tileLayerInit)
        services.tileLayerInit();

    if (services.orientation) {
        // Built before the co_await: g++ 12 miscompiles braced lists inside a co_await expression.
        std::vector<DeviceOrientation> portrait{DeviceOrientation::portraitUp, DeviceOrientation::portraitDown};
        co_await services.orientation->setPreferredOrientations(std::move(portrait));
    }

    installFrameworkErrorHook();

    QPointer<QWidget> startView;
    // The overlay is hidden even when no start view builder was given; otherwise it would stay
    // over the window.
    if (rootGuard) {
        if (services.startView) {
            startView = services.startView(rootGuard->screens());
        }
        rootGuard->overlayHost()->hideOverlay();
    }

    // What the first screen does not need starts once it is on the screen: the keep-awake request
    // (a D-Bus call), the position source with its plugins, and the tile cache's worker thread with
    // the database driver. Each of them would otherwise hold back the window.
    co_await firstFrameDrawn(startView);

    if (services.keepAwake)
        fireAndForget(services.keepAwake->enable());
    // The platform's last known position replaces the remembered one first, and the fresh fix may
    // replace it later. That fix is not awaited: it can arrive after this task has completed, so
    // the service must outlive the start-up.
    if (services.location) {
        if (const std::optional<GeoPosition> known = knownStartPosition(services.location, *data.preferences()))
            data.currentPosition = *known;
        fireAndForget(takeFreshPosition(services.location, services.positionTimeout));
    }
    // The tile cache opens on a worker thread; the map's layer works without it until it is there.
    result.tileStore = co_await openTileStore(services.tileDatabasePath);
    // The callback gets a plain pointer, while ownership goes to the caller with the result. The
    // pointer stays valid when the result is moved, but only as long as the caller keeps the
    // store.
    if (result.tileStore && services.tileStoreOpened)
        services.tileStoreOpened(result.tileStore.get());
    co_return result;
}

} // namespace velumo
