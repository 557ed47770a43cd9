#pragma once

#include "model/geo_position.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velumo {

class ApplicationRoot;
class KeepAwake;
class ScreenStack;
class LocationService;
class Preferences;
class ScreenOrientation;
class TileStore;

/** The platform services the start-up uses; main builds the real ones, tests hand in fakes. */
struct StartupServices {
    KeepAwake *keepAwake = nullptr;
    LocationService *location = nullptr;
    ScreenOrientation *orientation = nullptr;
    /** Opens the preferences store; the start-up falls back to memory when it throws or returns null. */
    std::function<std::unique_ptr<Preferences>()> openPreferences;
    /** Empty: the default file of the application-support folder. */
    QString pkceFilePath;
    /** Empty: "tiles.sqlite" in the application-support folder. */
    QString tileDatabasePath;
    /** Creates the map's tile layer before the first screen, still without its cache. */
    std::function<void()> tileLayerInit;
    /** Hands the opened tile store to the tile layer; not called when the store cannot be opened. */
    std::function<void(TileStore *)> tileStoreOpened;
    /** Builds the first screen under the overlay as a child of the given stack, pushes it there and
     *  returns it: a screen made elsewhere and then moved onto the stack is styled a second time, all
     *  of it, which made the first frame noticeably later. */
    std::function<QWidget *(ScreenStack *stack)> startView;
    /** How long the fresh position fix is waited for (after the window is shown). */
    std::chrono::milliseconds positionTimeout{30000};
};

/** What the start-up leaves behind for the rest of the run. */
struct StartupResult {
    std::unique_ptr<TileStore> tileStore; ///< null when the tile cache could not be opened
};

/** The preference that keeps the last known position across runs ("latitude;longitude"). */
inline constexpr const char *kLastPositionKey = "lastPosition";

/** The position the map starts at, known at once: the platform's last known position, else the one
 *  remembered from an earlier run; nothing when neither is known. */
[[nodiscard]] std::optional<GeoPosition> knownStartPosition(LocationService *location, const Preferences &preferences);
/** Keeps a valid position as the last known one for the next start. */
void rememberPosition(Preferences &preferences, const GeoPosition &position);

/** Waits at most `timeout` for a fresh fix (`determinePosition`, the permission checked before the
 *  service); when one comes it becomes the current position, is remembered, and PositionFixes
 *  announces it. Gives whether one came; a failure is logged ("determineInitialPosition: …"). */
[[nodiscard]] QCoro::Task<bool> takeFreshPosition(LocationService *location, std::chrono::milliseconds timeout);

/** The start-up sequence. Each step from the code-verifier file to the preferences fails soft (logs
 *  and goes on), and the root view always gets its start view. The position is the one remembered
 *  from the last run; once the start view is drawn (`firstFrameDrawn`) come the keep-awake request,
 *  the platform's last known position (`knownStartPosition`), the fresh fix in the background
 *  (`takeFreshPosition`) and the tile cache, so the window waits for none of them. Completes when
 *  the tile cache is open (or could not be). */
[[nodiscard]] QCoro::Task<StartupResult> startApplication(StartupServices services, ApplicationRoot *root);

} // namespace velumo
