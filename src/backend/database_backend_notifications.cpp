/*
 * Stores, loads and deletes notifications and shared positions through the Supabase client, and
 * keeps the in-memory list in globalLists() in step with them. The class methods build a query,
 * await the client, pass the answer through require and log a failure, so callers notice it at
 * most as a false or empty result. The free functions after them call databaseBackend() and change
 * the list. A co_await can let other code run, including a reload that replaces the list, so they
 * hold no iterator or entry across a wait.
 */
#include "backend/database_backend_supabase.h"

#include "backend/notification_operations.h"
#include "backend/stored_values.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "model/dates.h"
#include "model/enum_names.h"

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// Reads leniently: a column without a value becomes empty text, false or emptyDate(). The receiver
// comes from the caller, which has already filtered the rows by that user id, so the userId column
// is not read here.
NotificationData notificationFromRow(const Json &row, const QString &receiver)
{
    const MapReader reader(row, "notifications");
    NotificationData notification;
    notification.id = reader.optText("id").value_or(QString());
    notification.userId = receiver;
    notification.sharedUserId = reader.optText("sharedUserId").value_or(QString());
    notification.sharedUserName = reader.optText("sharedUserName").value_or(QString());
    notification.sharedUserImageUint8ListString = reader.optText("sharedUserImageUint8ListString").value_or(QString());
    notification.sharedDataId = reader.optText("sharedDataId").value_or(QString());
    notification.carDescriptionShared = reader.optText("carDescriptionShared").value_or(QString());
    notification.placeDescriptionShared = reader.optText("placeDescriptionShared").value_or(QString());
    notification.routeDescriptionShared = reader.optText("routeDescriptionShared").value_or(QString());
    // Two fallbacks in a row: a missing value becomes an empty name, and a name without a matching
    // enumerator becomes unknown, so one odd class does not fail the entire list.
    notification.notificationClass =
        enumFromName<NotificationClass>(reader.optText("notificationClass").value_or(QString()))
            .value_or(NotificationClass::unknown);
    notification.messageTitle = reader.optText("messageTitle").value_or(QString());
    notification.messageText = reader.optText("messageText").value_or(QString());
    notification.messageAudio = reader.optText("messageAudio").value_or(QString());
    notification.read = reader.optBoolean("read").value_or(false);
    notification.notificationPlatformSend = reader.optBoolean("notificationPlatformSend").value_or(false);
    notification.notificationDateTime = reader.optBackendDate("notificationDateTime").value_or(emptyDate());
    return notification;
}

// Counterpart of notificationFromRow with the same column names; a column renamed in one has to be
// renamed in the other. The class is stored by its enumerator name, which makes that name part of
// the stored format. createTimestamp, by which notificationGetAllForUser sorts, is not written
// here.
Json notificationRow(const NotificationData &notification)
{
    // Checked before the row is built. notificationSave catches the exception, logs it and returns
    // false, so an undated notification does not reach the table.
    if (!notification.notificationDateTime.isValid())
        throw BackendError(u"the notification has no date"_s);
    Json row = Json::object();
    row["id"] = toStd(notification.id);
    row["userId"] = toStd(notification.userId);
    row["sharedUserId"] = toStd(notification.sharedUserId);
    row["sharedUserName"] = toStd(notification.sharedUserName);
    row["sharedUserImageUint8ListString"] = toStd(notification.sharedUserImageUint8ListString);
    row["sharedDataId"] = toStd(notification.sharedDataId);
    row["carDescriptionShared"] = toStd(notification.carDescriptionShared);
    row["placeDescriptionShared"] = toStd(notification.placeDescriptionShared);
    row["routeDescriptionShared"] = toStd(notification.routeDescriptionShared);
    row["notificationClass"] = toStd(enumName(notification.notificationClass));
    row["messageTitle"] = toStd(notification.messageTitle);
    row["messageText"] = toStd(notification.messageText);
    row["messageAudio"] = toStd(notification.messageAudio);
    row["read"] = notification.read;
    row["notificationPlatformSend"] = notification.notificationPlatformSend;
    row["notificationDateTime"] = toStd(toBackendDateText(notification.notificationDateTime));
    return row;
}

} // namespace

// An empty list stands both for a user without notifications and for a failed load; only the log
// tells them apart.
QCoro::Task<QList<std::shared_ptr<NotificationData>>> DatabaseBackendSupabase::notificationGetAllForUser()
{
    try {
        const QString me = signedInUserId();
        // The id decides between rows with the same createTimestamp, so the order stays the same
        // from one load to the next.
        RestQuery selection = client->from(u"notifications"_s)
                                  .select(u"*"_s)
                                  .eq(u"userId"_s, me)
                                  .order(u"createTimestamp"_s)
                                  .order(u"id"_s);
        const Rows rows = require(co_await client->fetch(std::move(selection)));
        QList<std::shared_ptr<NotificationData>> notifications;
        for (const Json &row : rows)
            notifications.append(std::make_shared<NotificationData>(notificationFromRow(row, me)));
        co_return notifications;
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"notificationGetAllForUser", std::current_exception());
    }
    co_return QList<std::shared_ptr<NotificationData>>();
}

// Returns true when the notification was stored or was not needed, and false when a step failed.
// If the query for a running share fails, its exception skips the insertion too.
QCoro::Task<bool> DatabaseBackendSupabase::notificationSave(NotificationData notification)
{
    try {
        // Sender and receiver have other names in userDataSocial: the notification's sharedUserId
        // is userId there, and its userId is sharedToUser. When A offers its position to B, the
        // query looks for userId A with sharedToUser B; a row found there ends the method with
        // true and without an insertion.
        if (notification.notificationClass == NotificationClass::actualPositionShare) {
            // An offer is not repeated while the sender already shares its position with the receiver.
            RestQuery selection = client->from(u"userDataSocial"_s)
                                      .select(u"userId,sharedToUser"_s)
                                      .eq(u"userId"_s, notification.sharedUserId)
                                      .eq(u"sharedToUser"_s, notification.userId);
            const Rows sharing = require(co_await client->fetch(std::move(selection)));
            if (!sharing.empty())
                co_return true;
        }
        RestQuery insertion = client->from(u"notifications"_s).insert(notificationRow(notification));
        require(co_await client->execute(std::move(insertion)));
        co_return true;
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"notificationSave", std::current_exception());
    }
    co_return false;
}

// Matches the receiver as well as the id, so a user deletes only notifications addressed to them,
// and an id without a match deletes nothing. The in-memory list is left to deleteNotification.
QCoro::Task<> DatabaseBackendSupabase::notificationDelete(QString id)
{
    try {
        RestQuery deletion =
            client->from(u"notifications"_s).deleteRows().eq(u"id"_s, id).eq(u"userId"_s, signedInUserId());
        require(co_await client->execute(std::move(deletion)));
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"notificationDelete", std::current_exception());
    }
}

QCoro::Task<> DatabaseBackendSupabase::notificationSetAsRead(QString id, bool read)
{
    try {
        // Only the column to change goes into the row, so the update leaves the others as stored.
        Json row = Json::object();
        row["read"] = read;
        RestQuery update =
            client->from(u"notifications"_s).update(std::move(row)).eq(u"id"_s, id).eq(u"userId"_s, signedInUserId());
        require(co_await client->execute(std::move(update)));
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"notificationSetAsRead", std::current_exception());
    }
}

QCoro::Task<> DatabaseBackendSupabase::notificationSetAsPlatformSend(QString id)
{
    try {
        Json row = Json::object();
        row["notificationPlatformSend"] = true;
        RestQuery update =
            client->from(u"notifications"_s).update(std::move(row)).eq(u"id"_s, id).eq(u"userId"_s, signedInUserId());
        require(co_await client->execute(std::move(update)));
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"notificationSetAsPlatformSend",
                          std::current_exception());
    }
}

// Filters by sharedUserId, the sending side, where notificationDelete filters by userId, the
// receiving side. It withdraws the position offers the signed-in user has sent, whoever received
// them, and leaves offers from other senders in the table.
QCoro::Task<> DatabaseBackendSupabase::notificationDeleteWithClass()
{
    try {
        RestQuery deletion = client->from(u"notifications"_s)
                                 .deleteRows()
                                 .eq(u"sharedUserId"_s, signedInUserId())
                                 .eq(u"notificationClass"_s, enumName(NotificationClass::actualPositionShare));
        require(co_await client->execute(std::move(deletion)));
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"notificationDeleteWithClass", std::current_exception());
    }
}

// The filter names no sharedToUser, so the user's position rows for all viewers go at once.
QCoro::Task<> DatabaseBackendSupabase::notificationDeleteSharedPositio()
{
    try {
        RestQuery deletion = client->from(u"userDataSocial"_s).deleteRows().eq(u"userId"_s, signedInUserId());
        require(co_await client->execute(std::move(deletion)));
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"notificationDeleteSharedPositio",
                          std::current_exception());
    }
}

// With share set, the position is stored for one viewer. Without it, position and targetUser are
// not used and the rows for all viewers are deleted: a user who shares with B and C and calls this
// for B with share false stops sharing with both.
QCoro::Task<> DatabaseBackendSupabase::userDataShareActualPosition(LatLng position, bool share, UserData targetUser)
{
    try {
        if (share) {
            Json row = Json::object();
            row["userId"] = toStd(signedInUserId());
            row["actualPositionLatitude"] = position.latitude;
            row["actualPositionLongitude"] = position.longitude;
            row["actualPositionDateTime"] = toStd(toBackendDateText(QDateTime::currentDateTime()));
            row["sharedToUser"] = toStd(targetUser.id);
            // One row per sharing user and viewer: a newer position replaces the older one.
            const QStringList pair{u"userId"_s, u"sharedToUser"_s};
            RestQuery query = client->from(u"userDataSocial"_s).upsert(std::move(row), pair);
            require(co_await client->execute(std::move(query)));
        } else {
            RestQuery deletion = client->from(u"userDataSocial"_s).deleteRows().eq(u"userId"_s, signedInUserId());
            require(co_await client->execute(std::move(deletion)));
        }
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"userDataShareActualPosition", std::current_exception());
    }
}

// The parameter is the sharing user; the viewer is the signed-in user, so the query covers only
// positions shared with them. A default SharedPosition stands both for no share and for a failed
// read.
QCoro::Task<SharedPosition> DatabaseBackendSupabase::userDataGetSharedPositions(QString userId)
{
    try {
        RestQuery selection =
            client->from(u"userDataSocial"_s)
                .select(u"actualPositionLatitude, actualPositionLongitude, actualPositionDateTime, userId"_s)
                .eq(u"sharedToUser"_s, signedInUserId())
                .eq(u"userId"_s, userId);
        const Rows rows = require(co_await client->fetch(std::move(selection)));
        if (rows.empty())
            co_return SharedPosition();
        // One row is expected at most, because userDataShareActualPosition upserts on the same
        // pair of columns that the query filters by.
        const MapReader reader(rows.front(), "userDataSocial");
        SharedPosition shared;
        // Another user writes this row: a position off the globe is refused like a malformed row.
        shared.actualPosition = reader.optPosition("actualPositionLatitude", "actualPositionLongitude");
        shared.actualPositionDateTime = reader.optBackendDate("actualPositionDateTime").value_or(emptyDate());
        (void)reader.optText("userId");
        co_return shared;
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"userDataGetSharedPositions", std::current_exception());
    }
    co_return SharedPosition();
}

QCoro::Task<> reloadNotifications()
{
    // A copy and not a reference, because currentUser can change during the wait and the
    // comparison needs the id from before it.
    const QString userId = globalData().currentUser->id;
    auto notifications = co_await databaseBackend().notificationGetAllForUser();
    // A log-out or another user's log-in during the load: these belong to nobody signed in now.
    if (globalData().currentUser->id != userId)
        co_return;
    globalLists().notificationList = std::move(notifications);
}

QCoro::Task<bool> sendNotification(NotificationData notification)
{
    co_return co_await databaseBackend().notificationSave(std::move(notification));
}

namespace {

// The count fixes the number of requests before the first wait; with 0, markNotificationRead sends
// nothing.
qsizetype countNotifications(const QString &id)
{
    qsizetype count = 0;
    for (const auto &entry : globalLists().notificationList)
        count += entry->id == id ? 1 : 0;
    return count;
}

// Contains no wait, so the list cannot be replaced while it is iterated. It marks all entries with
// the id: with two matches the first pass of markNotificationRead already sets both, and the
// second sets them again.
void setReadFlag(const QString &id, bool read)
{
    for (const auto &entry : globalLists().notificationList)
        if (entry->id == id)
            entry->read = read;
}

} // namespace

// The id is taken by value, since the coroutine can outlive the caller's argument and still needs
// the id in later passes.
QCoro::Task<> markNotificationRead(QString id, bool read)
{
    // One request per matching entry, as the list holds them now. The list may be replaced by a
    // reload at every wait, so no index or entry is kept across one: the flag goes onto the list as
    // it is after the wait.
    const qsizetype matches = countNotifications(id);
    for (qsizetype i = 0; i < matches; ++i) {
        co_await databaseBackend().notificationSetAsRead(id, read);
        setReadFlag(id, read);
    }
}

// The list comes first and the request last: the loop is finished before the wait, so a reload
// cannot disturb it, and id may be moved into the call because nothing reads it afterwards.
QCoro::Task<> markNotificationPlatformSent(QString id)
{
    for (const auto &entry : globalLists().notificationList)
        if (entry->id == id)
            entry->notificationPlatformSend = true;
    co_await databaseBackend().notificationSetAsPlatformSend(std::move(id));
}

QCoro::Task<> deleteNotification(QString id)
{
    // From the last entry to the first, finding each again after every wait (the poll may have
    // replaced the list meanwhile).
    qsizetype remaining = 0;
    // Each match counted here stands for one request and at most one removal. With matches at
    // indexes 1 and 4, the first pass removes index 4 and the second index 1. If a reload has
    // already dropped them, the search finds nothing and the pass ends without a removal.
    for (const auto &entry : globalLists().notificationList)
        remaining += entry && entry->id == id ? 1 : 0;
    for (; remaining > 0; --remaining) {
        co_await databaseBackend().notificationDelete(id);
        auto &list = globalLists().notificationList;
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            if (list[i] && list[i]->id == id) {
                list.removeAt(i);
                // One removal belongs to one request, so the search stops here and a further match
                // waits for the next pass.
                break;
            }
        }
    }
}

// The list is cleaned before the request, so the offers disappear from it at once and no wait
// falls into the removal.
QCoro::Task<> dropPositionShareNotifications()
{
    globalLists().notificationList.removeIf([](const std::shared_ptr<NotificationData> &entry) {
        return entry->notificationClass == NotificationClass::actualPositionShare;
    });
    co_await databaseBackend().notificationDeleteWithClass();
}

// The position rows go first, then the offers. The Supabase methods log their own failures and
// return normally, so the second step runs even if the first one failed. Once the position rows
// are gone, notificationSave finds no running share and can insert an offer again.
QCoro::Task<> stopPositionSharing()
{
    co_await databaseBackend().notificationDeleteSharedPositio();
    co_await dropPositionShareNotifications();
}

QCoro::Task<> sharePosition(LatLng position, bool share, UserData targetUser)
{
    co_await databaseBackend().userDataShareActualPosition(position, share, std::move(targetUser));
}

QCoro::Task<SharedPosition> fetchSharedPosition(QString userId)
{
    co_return co_await databaseBackend().userDataGetSharedPositions(std::move(userId));
}

} // namespace velumo
