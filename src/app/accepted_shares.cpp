/*
 * Turns the choice made in the notifications dialog into its effect on the signed-in user's data
 * and the home screen. The dialog leaves its choice in the global share selection; a copy of it
 * goes to a coroutine that branches on the notification class. Shared records are fetched, stored
 * and stripped of their notifications before their tab is shown, while position shares start or
 * stop a timer on the map page. The home screen or the user can change during an await, so the
 * record branches check both again before they touch the home screen.
 */
#include "app/accepted_shares.h"

#include "app/home_screen_controller.h"
#include "backend/backend_error.h"
#include "backend/car_operations.h"
#include "backend/database_backend_supabase.h"
#include "backend/notification_operations.h"
#include "backend/places.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "core/user_session.h"
#include "navigation/map_page_hooks.h"
#include "navigation/map_screen.h"
#include "platform/async.h"
#include "routing/personal_routes.h"
#include "screens/notifications/notifications_dialog.h"
#include "ui/shared_dialogs.h"

#include <QPointer>
#include <QWidget>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** Calls the refresh slot of a tab's page when the page was built. */
void refreshPage(HomeScreenController &home, HomePage page, const char *slot)
{
    // The slot is looked up by name at run time: renaming it in the page still compiles here, but
    // the call then fails and the list is not refreshed. The direct connection runs the slot
    // before this function returns.
    if (QObject *built = home.page(page))
        QMetaObject::invokeMethod(built, slot, Qt::DirectConnection);
}

// An empty `tell` is allowed and makes this do nothing. It is taken by value so that the coroutine
// owns the function while it waits.
QCoro::Task<> tellRecordGone(ShareMessage tell)
{
    const LanguageTexts &texts = globalData().languageTexts;
    if (tell)
        co_await tell(texts.notifications, texts.sharedRecordGone);
}

// The parameters are copies held by the coroutine, so they outlive the caller's. A window
// destroyed before the message is due means no dialog.
QCoro::Task<> showMessage(QPointer<QWidget> context, QString title, QString text)
{
    if (context)
        co_await showMessageDialog(context.data(), text, title);
}

void followSharedPosition(MapScreen &page)
{
    // Reads the global selection, not a parameter, because the map page's hook has only the page
    // to pass. The selection must therefore still be in place when this runs; any other
    // notification class leaves a running timer as it is.
    const ShareSelection &selection = globalLists().shareSelection;
    if (selection.notificationClass == NotificationClass::actualPositionShare) {
        // The refresh holds the page by a guarded pointer and ends when the page is gone.
        const QPointer<MapScreen> guarded(&page);
        startPositionShareTimer([guarded] {
            if (!guarded) {
                cancelPositionShareTimer();
                return;
            }
            // The timer's callback cannot await, so the coroutine is started and left to finish by
            // itself.
            fireAndForget(showSharedPosition(guarded));
        });
    } else if (selection.notificationClass == NotificationClass::stopActualPositionShare) {
        cancelPositionShareTimer();
    }
}

} // namespace

QCoro::Task<> deleteShareNotifications(ShareSelection selection)
{
    // The ids are gathered before the first await, since the list may change while a deletion is
    // under way and that would break the loop over it. Null entries are skipped and repeated ids
    // count once: 7, 7, 9 leads to two deletions.
    QStringList ids;
    for (const auto &entry : globalLists().notificationList)
        if (entry && entry->notificationClass == selection.notificationClass &&
            entry->sharedUserId == selection.sharedUserId && entry->sharedDataId == selection.sharedDataId &&
            !ids.contains(entry->id))
            ids.append(entry->id);
    for (const QString &id : ids)
        co_await deleteNotification(id);
}

QCoro::Task<> carryOutShareSelection(HomeScreenController &home, ShareSelection selection, ShareMessage tell)
{
    // `home` is a plain reference and does not show whether its object still exists; only `alive`
    // does. Ask `stillHere` after an await and before the next use of `home`. A user must be
    // signed in when this starts, as the id is read at once.
    const QPointer<HomeScreenController> alive(&home);
    const QString userId = globalData().currentUser->id;
    // Whether the user who chose is still the one signed in, and the home screen still there.
    auto stillHere = [&] { return alive && globalData().currentUser->id == userId; };

    switch (selection.notificationClass) {
    case NotificationClass::placeShare: {
        PlaceData place = co_await databaseBackend().placeLoadShared(selection.sharedDataId, selection.sharedUserId);
        if (!stillHere())
            co_return;
        if (place.modelState == ModelState::empty) {
            co_await tellRecordGone(tell);
            co_return;
        }
        auto stored = std::make_shared<PlaceData>(std::move(place));
        // Storing comes before deleting the notifications: if it throws, the coroutine ends here
        // and the offer stays, so the user can accept it again.
        co_await storePlace(std::move(stored));
        co_await deleteShareNotifications(selection);
        if (!stillHere())
            co_return;
        home.showPlacesTab();
        refreshPage(home, HomePage::places, "placesListRefresh");
        break;
    }
    case NotificationClass::carShare: {
        // No storing step follows here, unlike for places and routes: this one call stands for
        // both. A null result, not an empty model state, means that the record is gone.
        const std::shared_ptr<CarData> car = co_await acceptSharedCar(selection.sharedDataId, selection.sharedUserId);
        if (!stillHere())
            co_return;
        if (!car) {
            co_await tellRecordGone(tell);
            co_return;
        }
        co_await deleteShareNotifications(selection);
        if (!stillHere())
            co_return;
        home.showCarsTab();
        refreshPage(home, HomePage::cars, "refreshCarList");
        break;
    }
    case NotificationClass::routeShare: {
        // The load logs its failure and raises (also for a route its owner deleted).
        std::optional<RouteData> route;
        // A co_await cannot stand in a catch handler, so the failure leaves `route` empty and the
        // user is told further down, once it is known that the same user is still here.
        try {
            route = co_await databaseBackend().personalRouteLoadShared(selection.sharedDataId, selection.sharedUserId);
        } catch (const BackendError &) {
        }
        if (!stillHere())
            co_return;
        if (!route) {
            co_await tellRecordGone(tell);
            co_return;
        }
        auto stored = std::make_shared<RouteData>(std::move(*route));
        co_await storePersonalRoute(std::move(stored));
        co_await deleteShareNotifications(selection);
        if (!stillHere())
            co_return;
        home.showRoutesTab();
        refreshPage(home, HomePage::personalRoutes, "refreshRouteList");
        break;
    }
    case NotificationClass::trustedUserAdded:
        // Nothing after these awaits uses `home`, so no check is needed.
        co_await databaseBackend().userAddToTrustedUser(selection.sharedUserId);
        co_await deleteShareNotifications(selection);
        break;
    case NotificationClass::actualPositionShare:
        home.showMapTab();
        // A map page that is not built yet gives null and nothing starts here; the page then calls
        // the installed hook when it is built.
        if (auto *map = qobject_cast<MapScreen *>(home.page(HomePage::map)))
            followSharedPosition(*map);
        break;
    case NotificationClass::stopActualPositionShare:
        home.showMapTab();
        if (auto *map = qobject_cast<MapScreen *>(home.page(HomePage::map)))
            centerOnCurrentPosition(*map);
        else
            cancelPositionShareTimer();
        break;
    default:
        break;
    }
}

QCoro::Task<> applyAcceptedShare(HomeScreenController &home)
{
    const QPointer<HomeScreenController> alive(&home);
    // Taken before the dialog opens, while `home` surely exists. A parent that is no widget gives
    // null, and later messages are then dropped.
    const QPointer<QWidget> context(qobject_cast<QWidget *>(home.parent()));
    co_await showNotificationsDialog(context.data(), globalData().languageTexts.notifications);
    if (!alive)
        co_return;
    // The lambda is no coroutine itself: it passes copies to `showMessage`, whose frame keeps
    // them, so nothing depends on the lambda's captures while the dialog is open.
    ShareMessage tell = [context](QString title, QString text) { return showMessage(context, title, text); };
    co_await carryOutShareSelection(home, globalLists().shareSelection, std::move(tell));
}

void installPositionShareHooks()
{
    // Has to run before the map page is built, or the page finds no hook to call. A second call
    // only assigns the same functions again.
    mapPageHooks().updatePositionShareTimer = [](MapScreen &page) { followSharedPosition(page); };
    mapPageHooks().cancelPositionShareTimer = [] { cancelPositionShareTimer(); };
}

} // namespace velumo
