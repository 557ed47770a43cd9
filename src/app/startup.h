#pragma once

#include "model/geo_position.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace velumo {

class ApplicationRoot;
class KeepAwake;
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
    /** Creates the map's tile layer once the tile store exists (the map page registers it). */
    std::function<void(TileStore *)> tileLayerInit;
    /** Builds the first screen under the overlay. */
    std::function<QWidget *()> startView;
    /** How long the start-up waits for the first position. */
    std::chrono::milliseconds positionTimeout{10000};
};

/** What the start-up leaves behind for the rest of the run. */
struct StartupResult {
    std::unique_ptr<TileStore> tileStore; ///< null when the tile cache could not be opened
    bool positionFound = false;
};

/** The current position, after checking (and at most once requesting) the location permission and
 *  the location service. Fails with a PositionError whose text is one of the three German messages. */
[[nodiscard]] QCoro::Task<GeoPosition> determineInitialPosition(LocationService &location);

/** The start-up sequence. Each step from the code-verifier file to the preferences fails soft (logs
 *  and goes on), the position wait is bounded, and the root view always gets its start view. */
[[nodiscard]] QCoro::Task<StartupResult> startApplication(StartupServices services, ApplicationRoot *root);

inline constexpr const char *kNoPermissionText = "Keine Berechtigung für den Standort Service.";
inline constexpr const char *kPermissionForeverText = "Standort Berechtigung sind permanent deaktiviert.";
inline constexpr const char *kServiceOffText = "Standort Service ist nicht aktiviert.";

} // namespace velumo
