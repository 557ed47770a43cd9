/*
 * Reads and writes user records and the trusted users linked to them. The signed-in user is built
 * from the full `userData` row, other users from four directory columns, so a user from the
 * directory is mostly defaults. Log-in reads the row, stores a new session id and time, and then
 * fills the trusted users in place. `userLoadById` lets its exceptions through to its caller; the
 * other backend operations log them and give a neutral result or what they have so far. The free
 * functions at the end forward to the shared `databaseBackend()`.
 */
#include "backend/database_backend_supabase.h"

#include "backend/stored_values.h"
#include "backend/user_operations.h"
#include "model/dates.h"
#include "model/enum_names.h"
#include "model/stored_forms.h"
#include "model/uuid.h"

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr std::string_view kUserRecord = "userData";
/** Other users are read only through this view: public profile columns of the users the caller may see. */
const QString kUserDirectory = u"userDirectory"_s;
// These are the columns `userFromDirectoryRow` reads. A further column has to be added in both
// places to reach the `UserData`.
const QString kDirectoryColumns = u"id, name, userName, photoUrl"_s;

/** The signed-in user's own row, read at log-in. */
UserData userFromOwnRow(const Json &row, const QString &sessionId)
{
    // The session id is passed in because `userLogIn` reads the row before it stores the new one.
    // For the same reason `lastLoggedIn` is still the time of the earlier log-in. The trusted
    // users start empty and are filled by `userLoadTrustedUsers`; an absent
    // `denyAllSocialContacts` counts as true.
    const MapReader reader(row, kUserRecord);
    return UserData::create({
        .language = appLanguageFromText(reader.optText("language").value_or(QString())),
        .sessionId = sessionId,
        .id = reader.optText("id").value_or(QString()),
        .createdAt = reader.optBackendDate("created_at").value_or(emptyDate()),
        .lastLoggedIn = reader.optBackendDate("lastLoggedIn").value_or(emptyDate()),
        .email = normalizedEmail(reader.optText("email").value_or(QString())),
        .name = reader.optText("name").value_or(QString()),
        .photoUrl = reader.optText("photoUrl").value_or(QString()),
        .imageUint8ListString = reader.optText("imageUint8ListString").value_or(QString()),
        .address = reader.optText("address").value_or(QString()),
        .postcode = reader.optText("postcode").value_or(QString()),
        .city = reader.optText("city").value_or(QString()),
        .denyAllSocialContacts = reader.optBoolean("denyAllSocialContacts").value_or(true),
        .userName = reader.optText("userName").value_or(QString()).toLower(),
        .trustedUsers = QList<UserData>(),
    });
}

/** Another user's public profile, read from the directory: everything else keeps its default. */
UserData userFromDirectoryRow(const Json &row)
{
    // The result must not be given to `userDataSaveAndChange`, which would write these empty
    // fields over the stored ones. `denyAllSocialContacts` is true here even for users the search
    // found because theirs is false.
    const MapReader reader(row, kUserRecord);
    return UserData::create({
        .language = AppLanguages::en,
        .id = reader.optText("id").value_or(QString()),
        .createdAt = emptyDate(),
        .lastLoggedIn = emptyDate(),
        .email = QString(),
        .name = reader.optText("name").value_or(QString()),
        .photoUrl = reader.optText("photoUrl").value_or(QString()),
        .imageUint8ListString = QString(),
        .address = QString(),
        .postcode = QString(),
        .city = QString(),
        .denyAllSocialContacts = true,
        .userName = reader.optText("userName").value_or(QString()).toLower(),
        .trustedUsers = QList<UserData>(),
    });
}

// Writes the whole record except `sessionId`, so an update with this row leaves the stored session
// as it is. E-mail and user name are brought to the same form here as when they are read.
Json userRow(const UserData &user)
{
    // Trusted users are stored as a joined list of their ids, which `userLoadTrustedUsers` splits
    // again. The list in `user` replaces the stored one, so it has to be loaded before a save.
    QStringList trusted;
    for (const UserData &trustedUser : user.trustedUsers)
        trusted.append(trustedUser.id);
    Json row = Json::object();
    row["id"] = toStd(user.id);
    row["language"] = toStd(appLanguageText(user.language));
    row["created_at"] = toStd(toBackendDateText(user.createdAt));
    row["lastLoggedIn"] = toStd(toBackendDateText(user.lastLoggedIn));
    row["email"] = toStd(normalizedEmail(user.email));
    row["name"] = toStd(user.name);
    row["userName"] = toStd(user.userName.toLower());
    row["photoUrl"] = toStd(user.photoUrl);
    row["imageUint8ListString"] = toStd(user.imageUint8ListString);
    row["address"] = toStd(user.address);
    row["postcode"] = toStd(user.postcode);
    row["city"] = toStd(user.city);
    row["denyAllSocialContacts"] = user.denyAllSocialContacts;
    row["trustedUsers"] = toStd(joinList(trusted));
    return row;
}

// The key has to match the parameter name of the three trusted-user functions called with it.
Json userIdArgument(const QString &userId)
{
    Json arguments = Json::object();
    arguments["userId"] = toStd(userId);
    return arguments;
}

} // namespace

// Gives the complete user, or `UserData::init()` both when there is no row and when the log-in
// failed; `userHasRow` can tell these two apart. Without a row it returns before anything is
// written.
QCoro::Task<UserData> DatabaseBackendSupabase::userLogIn(QString authUserId)
{
    // One new id for each log-in, stored in the row and also put into the returned user, so that
    // the two can be compared later.
    const QString sessionId = newUuid();
    try {
        RestQuery selection = client->from(u"userData"_s).select(u"*"_s).eq(u"id"_s, authUserId);
        const Rows rows = require(co_await client->fetch(std::move(selection)));
        if (rows.empty())
            co_return UserData::init();
        // This and the next call log their own failures and do not throw them, so a failed write
        // does not stop the log-in.
        co_await userSetSessionId(authUserId, sessionId);
        co_await userSetLastLoggedIn(authUserId);
        // Shared, because `userLoadTrustedUsers` fills the list inside this object and keeps it
        // alive over its waits.
        auto user = std::make_shared<UserData>(userFromOwnRow(rows.front(), sessionId));
        co_await reloadTrustedUsers(user);
        co_return *user;
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"userLogIn", std::current_exception());
    }
    co_return UserData::init();
}

// Three answers: true, false, or no value when the query failed. Test `has_value()` first, since
// an optional that holds false still converts to true in a condition.
QCoro::Task<std::optional<bool>> DatabaseBackendSupabase::userHasRow(QString userId)
{
    try {
        RestQuery selection = client->from(u"userData"_s).select(u"id"_s).eq(u"id"_s, userId);
        const Rows rows = require(co_await client->fetch(std::move(selection)));
        co_return std::optional<bool>(!rows.empty());
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"userHasRow", std::current_exception());
    }
    co_return std::optional<bool>();
}

QCoro::Task<> DatabaseBackendSupabase::userSetSessionId(QString userId, QString sessionId)
{
    try {
        Json row = Json::object();
        row["sessionId"] = toStd(sessionId);
        RestQuery update = client->from(u"userData"_s).update(std::move(row)).eq(u"id"_s, userId);
        require(co_await client->execute(std::move(update)));
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"userSetSessionId", std::current_exception());
    }
}

QCoro::Task<> DatabaseBackendSupabase::userSetLastLoggedIn(QString userId)
{
    try {
        Json row = Json::object();
        // Takes the device's clock, not the database's, in the text form that `userRow` also uses
        // for this column.
        row["lastLoggedIn"] = toStd(toBackendDateText(QDateTime::currentDateTime()));
        RestQuery update = client->from(u"userData"_s).update(std::move(row)).eq(u"id"_s, userId);
        require(co_await client->execute(std::move(update)));
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"userSetLastLoggedIn", std::current_exception());
    }
}

// Replaces `user->trustedUsers` in place. The ids come from the user's own row, the profiles from
// the directory. Any exception, even for a single id, leaves the former list as it was.
QCoro::Task<> DatabaseBackendSupabase::userLoadTrustedUsers(std::shared_ptr<UserData> user)
{
    try {
        RestQuery selection = client->from(u"userData"_s).select(u"trustedUsers"_s).eq(u"id"_s, user->id);
        const Rows rows = require(co_await client->fetch(std::move(selection)));
        const MapReader reader(firstRow(rows), kUserRecord);
        const QString ids = reader.optText("trustedUsers").value_or(QString());
        // The new list is built aside and takes the old one's place whole: a screen that reads the
        // list while the users load sees the former list, never a part of the new one.
        QList<UserData> trustedUsers;
        // With no ids the new list stays empty but still replaces the old one, so removing the
        // last trusted user clears the list.
        if (!ids.isEmpty()) {
            // One request per id, one after the other, so the result keeps the stored order.
            const QStringList list = splitList(ids);
            for (const QString &id : list) {
                UserData trusted = co_await userLoadById(id);
                // An id without a user row (a deleted account) would be offered as a nameless user
                // whose notifications reach nobody.
                if (!trusted.id.isEmpty())
                    trustedUsers.append(std::move(trusted));
            }
        }
        user->trustedUsers = std::move(trustedUsers);
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"userLoadTrustedUsers", std::current_exception());
    }
}

// Has no error guard of its own: a failed request throws, while an id without a directory row
// gives `UserData::init()`. `userLoadTrustedUsers` relies on this difference to skip unknown ids
// but keep its old list after a failure.
QCoro::Task<UserData> DatabaseBackendSupabase::userLoadById(QString id)
{
    RestQuery selection = client->from(kUserDirectory).select(kDirectoryColumns).eq(u"id"_s, id);
    const Rows rows = require(co_await client->fetch(std::move(selection)));
    if (rows.empty())
        co_return UserData::init();
    co_return userFromDirectoryRow(rows.front());
}

QCoro::Task<> DatabaseBackendSupabase::userDataSaveAndChange(UserData user)
{
    try {
        // Decides between update and insertion; only the id is asked for, as the content does not
        // matter.
        RestQuery selection = client->from(u"userData"_s).select(u"id"_s).eq(u"id"_s, user.id);
        const Rows found = require(co_await client->fetch(std::move(selection)));
        Json row = userRow(user);
        if (!found.empty()) {
            RestQuery update = client->from(u"userData"_s).update(std::move(row)).eq(u"id"_s, user.id);
            require(co_await client->execute(std::move(update)));
        } else {
            RestQuery insertion = client->from(u"userData"_s).insert(std::move(row));
            require(co_await client->execute(std::move(insertion)));
        }
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"userDataSaveAndChange", std::current_exception());
    }
}

// Asks a server function, as the directory columns hold no e-mail. False can also mean that the
// call failed.
QCoro::Task<bool> DatabaseBackendSupabase::userCheckIfExists(QString email)
{
    try {
        Json arguments = Json::object();
        arguments["email"] = toStd(email);
        const QString function = u"userEmailExists"_s;
        const Json answer = require(co_await client->callFunction(function, std::move(arguments)));
        // Any other answer, null included, is logged with this text and ends as false.
        if (!answer.is_boolean())
            throw BackendError(u"the answer is not a boolean"_s);
        co_return answer.get<bool>();
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"userCheckIfExists", std::current_exception());
    }
    co_return false;
}

// Sends only the id and changes no `UserData` in memory; the new list shows after
// `userLoadTrustedUsers`.
QCoro::Task<> DatabaseBackendSupabase::userAddToTrustedUser(QString userId)
{
    try {
        const QString function = u"userAddToTrustedUser"_s;
        Json arguments = userIdArgument(userId);
        require(co_await client->callFunction(function, std::move(arguments)));
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"userAddToTrustedUser", std::current_exception());
    }
}

QCoro::Task<> DatabaseBackendSupabase::userRemoveFromTrustedUser(QString userId)
{
    try {
        const QString function = u"userRemoveFromTrustedUser"_s;
        Json arguments = userIdArgument(userId);
        require(co_await client->callFunction(function, std::move(arguments)));
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"userRemoveFromTrustedUser", std::current_exception());
    }
}

QCoro::Task<> DatabaseBackendSupabase::userDataRemoveFromAllTrustedUser(QString userId)
{
    try {
        // The function is called by this text, so it must match the name on the server.
        const QString function = u"userDataRemoveFromAllTrustedUser"_s;
        Json arguments = userIdArgument(userId);
        require(co_await client->callFunction(function, std::move(arguments)));
    } catch (...) {
        // This operation's line has a blank before the colon.
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"userDataRemoveFromAllTrustedUser ",
                          std::current_exception());
    }
}

QCoro::Task<QList<UserData>> DatabaseBackendSupabase::userDataSearchAndLoad()
{
    // Declared outside the `try` so that it can be returned after a failure, with the users
    // converted until then.
    QList<UserData> users;
    try {
        // The pattern `%%` matches every text, even an empty one, but not NULL, so it drops users
        // without a stored name or user name. The next two conditions leave out users who refuse
        // contacts and the signed-in user.
        RestQuery selection = client->from(kUserDirectory)
                                  .select(kDirectoryColumns)
                                  .like(u"name"_s, u"%%")
                                  .like(u"userName"_s, u"%%")
                                  .eq(u"denyAllSocialContacts"_s, false)
                                  .neq(u"id"_s, signedInUserId())
                                  .order(u"id"_s);
        const Rows rows = require(co_await client->fetch(std::move(selection)));
        for (const Json &row : rows)
            users.append(userFromDirectoryRow(row));
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"userDataSearchAndLoad", std::current_exception());
    }
    co_return users;
}

QCoro::Task<UserData> fetchUserForLogIn(QString authUserId)
{
    co_return co_await databaseBackend().userLogIn(std::move(authUserId));
}

// The result arrives in the object passed in; after a failure its list is unchanged.
QCoro::Task<> reloadTrustedUsers(std::shared_ptr<UserData> user)
{
    co_await databaseBackend().userLoadTrustedUsers(std::move(user));
}

QCoro::Task<> storeUserData(UserData user)
{
    co_await databaseBackend().userDataSaveAndChange(std::move(user));
}

// False does not prove that the address is free, as a failed check gives it too.
QCoro::Task<bool> userExists(QString email)
{
    co_return co_await databaseBackend().userCheckIfExists(std::move(email));
}

} // namespace velumo
