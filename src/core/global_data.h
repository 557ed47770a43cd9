#pragma once

#include "l10n/language_texts.h"
#include "model/geo_position.h"
#include "model/user_data.h"
#include "platform/preferences.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <spdlog/logger.h>

#include <memory>

namespace velumo {

class LocationService;
class ObdBleManager;

/** The application's run-time state: the services and the values of the signed-in user's session.
 *  One instance per process (globalData()); touched only from the UI thread. */
class GlobalData {
public:
    GlobalData();
    ~GlobalData();
    GlobalData(const GlobalData &) = delete;
    GlobalData &operator=(const GlobalData &) = delete;

    /** The signed-in user; a new default `UserData` (empty id) until log-in and again after log-out.
     *  Never null. Held by pointer so that an operation that waits keeps the user it started with. */
    std::shared_ptr<UserData> currentUser = std::make_shared<UserData>();
    QString userLastLoggedIn;
    /** Set exactly once by the start-up; null before. */
    [[nodiscard]] Preferences *preferences() const { return m_preferences.get(); }
    /** Throws std::logic_error when the preferences were set before. */
    void setPreferences(std::unique_ptr<Preferences> preferences);
    /** The link to the OBD adapter, for the whole run; never null. Tests may replace it by one over
     *  a fake scanner. */
    std::shared_ptr<ObdBleManager> obdBleManager;
    /** Whether the navigation screen reads the state of charge over OBD on its refresh. */
    bool obdActive = false;
    GeoPosition currentPosition;
    /** The run's position facility (not owned; it outlives every screen); null when there is none. */
    LocationService *locationService = nullptr;
    LanguageTexts languageTexts;
    std::shared_ptr<spdlog::logger> logger;
    /** The notification poll. Starts out as a stopped single-shot timer, so it can always be cancelled. */
    std::unique_ptr<QTimer> notificationTimer;
    bool hasUnreadNotifications = false;

private:
    std::unique_ptr<Preferences> m_preferences;
};

/** Tells of a fresh position fix that came after the window was shown (the start-up does not wait for
 *  one): `GlobalData::currentPosition` holds it already when `arrived` is emitted. */
class PositionFixes : public QObject {
    Q_OBJECT
public:
    static PositionFixes &instance();
Q_SIGNALS:
    void arrived(velumo::GeoPosition position);
};

/** The single GlobalData, created on first use. */
[[nodiscard]] GlobalData &globalData();

/** Replaces the single GlobalData by a new one: tests start from a fresh state, and the end of the
 *  run releases the state while the application object still exists. Resets the global lists too
 *  (`resetGlobalLists`). */
void resetGlobalData();

} // namespace velumo
