#pragma once

#include "app/user_data_loads.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace velumo {

class HomeScreenController;

/** The pages of the home screen, in their order in the paged view and the bottom bar. */
enum class HomePage {
    map = 0,
    personalRoutes = 1,
    triplog = 2,
    places = 3,
    cars = 4,
    onlineFunctions = 5,
    settings = 6
};
inline constexpr int kHomePageCount = 7;

/** What the home screen calls in the rest of the application. `defaultHomeScreenServices()` gives
 *  the real operations; tests hand in their own. */
struct HomeScreenServices {
    /** The loads of the reload, in their order; each is awaited, one that fails is logged and the
     *  next one runs. */
    QList<ReloadStep> reloadSteps;
    /** One tick of the notification poll; the screen is refreshed after it. Empty: the tick does
     *  nothing. */
    std::function<QCoro::Task<>(HomeScreenController &)> pollNotifications;
    /** Prepares the desktop notifications; the poll starts once it has finished, and not at all
     *  when it fails (the error is logged). Empty: the poll starts at once. */
    std::function<QCoro::Task<>()> prepareNotifications;
    /** The notification button: opens the notifications and acts on an accepted share (it shows a
     *  tab with `showPlacesTab` and the like and reaches that tab's page with `page()`). Empty: the
     *  button does nothing. */
    std::function<QCoro::Task<>(HomeScreenController &)> applyAcceptedShare;
};

/** What the home screen shows, as plain data. */
struct HomeScreenState {
    int currentIndex = 0;                ///< the page shown and selected in the bottom bar
    bool hasUnreadNotifications = false; ///< `GlobalData::hasUnreadNotifications` at the last refresh
    bool loading = false;                ///< the reload runs: the loading overlay covers the screen

    bool operator==(const HomeScreenState &) const = default;
};

/** The period of the notification poll: `notificationsAccessTime` of the global parameters in whole
 *  seconds, at least one second (a smaller value would poll the backend without pause). */
[[nodiscard]] std::chrono::milliseconds notificationPollPeriod();

/** The home screen's actions and state, without any widget.
 *
 *  `initialize()` (once, when the screen is created) stops the local redirect server when it runs,
 *  prepares the desktop notifications and then starts the notification poll: a new periodic timer
 *  that replaces `GlobalData::notificationTimer` (stopping the one before it). The controller remembers the timer it started and, when it goes,
 *  stops that timer only if it is still the current one: a home screen replaced by its successor
 *  must not stop the successor's poll. */
class HomeScreenController : public QObject {
    Q_OBJECT
public:
    explicit HomeScreenController(HomeScreenServices services, QObject *parent = nullptr);
    ~HomeScreenController() override;

    [[nodiscard]] const HomeScreenState &state() const { return m_state; }
    [[nodiscard]] const HomeScreenServices &services() const { return m_services; }

    void initialize();

    /** A tap on bar item `index`: selects that page unless it is shown already; gives whether the
     *  page changed (a tap on the shown page neither jumps nor rebuilds). */
    bool selectPage(int index);
    void showMapTab() { setIndex(int(HomePage::map)); }
    void showRoutesTab() { setIndex(int(HomePage::personalRoutes)); }
    void showPlacesTab() { setIndex(int(HomePage::places)); }
    void showCarsTab() { setIndex(int(HomePage::cars)); }

    /** The page's widget once it was built, else null (the pages' "view keys"); the calls on a
     *  page's state are skipped when it has none. */
    [[nodiscard]] QObject *page(HomePage page) const { return m_pageLookup ? m_pageLookup(page) : nullptr; }
    /** Set by the view that builds the pages. */
    void setPageLookup(std::function<QObject *(HomePage)> lookup) { m_pageLookup = std::move(lookup); }

    /** Reads the unread flag again and tells the view to rebuild. */
    void refresh();

    /** The reload: shows the overlay, runs every load in its order (a failing one is logged, the rest
     *  still run), hides the overlay on every path and then asks for a new home screen in place of
     *  this one (`replaceRequested`). A press while a reload runs does nothing. Stops early, without
     *  asking, when the controller went away meanwhile. */
    QCoro::Task<> reload();

    /** The notification button: `applyAcceptedShare`, then a refresh. */
    QCoro::Task<> pressNotifications();

    /** One tick of the poll: `pollNotifications`, then a refresh. A tick while the previous one
     *  still runs is skipped, so a slow backend is not asked twice at once. */
    QCoro::Task<> pollOnce();

    /** The poll timer this screen started; null before `initialize()` or once it was replaced. */
    [[nodiscard]] QTimer *pollTimer() const { return m_pollTimer.data(); }

Q_SIGNALS:
    void stateChanged();
    /** The reload has finished: the view closes this screen and opens a new home screen. */
    void replaceRequested();

private:
    void setIndex(int index);
    void setState(HomeScreenState next);
    void onPollTick();
    QCoro::Task<> startPollingWhenPrepared();

    HomeScreenServices m_services;
    HomeScreenState m_state;
    QPointer<QTimer> m_pollTimer;
    std::function<QObject *(HomePage)> m_pageLookup;
    bool m_polling = false;
};

/** Replaces `GlobalData::notificationTimer` by a new periodic timer of `notificationPollPeriod()`
 *  whose ticks call `onTick` while `context` lives; the former timer is stopped and released first.
 *  Gives the new timer (owned by GlobalData). */
QTimer *startNotificationPolling(QObject *context, std::function<void()> onTick);

/** Stops `GlobalData::notificationTimer` when it is `own`; a timer started by someone else is left
 *  running. */
void stopNotificationPolling(const QTimer *own);

} // namespace velumo
