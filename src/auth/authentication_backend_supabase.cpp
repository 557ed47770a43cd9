/*
 * Signs in by password and then hands the account to userForLogIn, which fetches the user's row
 * and, where a confirmed account has none, first stores one built from the profile kept at
 * sign-up. signUpProfile and userFromSignUpProfile are the two halves of that profile: one writes
 * the keys, the other reads them back from "user_metadata". Failures reach the caller as an empty
 * record, not as an error.
 */
#include "auth/authentication_backend_supabase.h"

#include "auth/auth_client.h"
#include "backend/database_backend_supabase.h"
#include "backend/user_operations.h"
#include "model/enum_names.h"
#include "model/uuid.h"
#include "platform/log.h"

#include <QDateTime>

namespace velumo {

QCoro::Task<UserData> AuthenticationBackendSupabase::logInWithEmailPassword(QString email, QString password)
{
    const auto session = co_await authClient().signInWithPassword(std::move(email), std::move(password));
    if (!session.ok()) {
        appLogger()->error("FUNCTION: {}", session.failure().detail);
        co_return UserData::init();
    }
    if (session.value().user.id.isEmpty())
        co_return UserData::init();
    co_return co_await userForLogIn(session.value().user);
}

namespace {

QString profileText(const Json &profile, const char *key)
{
    const auto it = profile.find(key);
    return it != profile.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Either key is enough, but it must hold a non-empty string: a JSON null, as for a date not yet
// set, counts as unconfirmed.
bool isConfirmed(const AuthUser &account)
{
    for (const char *key : {"email_confirmed_at", "confirmed_at"}) {
        const auto it = account.json.find(key);
        if (it != account.json.end() && it->is_string() && !it->get<std::string>().empty())
            return true;
    }
    return false;
}

} // namespace

// The keys and the language text must stay in step with userFromSignUpProfile; a key renamed on
// one side only would come back as an empty field.
Json signUpProfile(const UserData &user)
{
    Json profile = Json::object();
    profile["name"] = toStd(user.name);
    profile["address"] = toStd(user.address);
    profile["postcode"] = toStd(user.postcode);
    profile["city"] = toStd(user.city);
    profile["language"] = toStd(appLanguageText(user.language));
    return profile;
}

UserData userFromSignUpProfile(const AuthUser &account)
{
    const auto metadata = account.json.find("user_metadata");
    // Absent or malformed metadata becomes an empty object, so the lookups below give empty texts
    // and the row is still made.
    const Json profile = metadata != account.json.end() && metadata->is_object() ? *metadata : Json::object();
    UserData user;
    user.modelState = ModelState::filled;
    user.id = account.id;
    user.sessionId = newUuid();
    user.createdAt = QDateTime::currentDateTime();
    user.lastLoggedIn = user.createdAt;
    user.email = account.email;
    user.name = profileText(profile, "name");
    if (user.name.trimmed().isEmpty())
        user.name = account.email.section(u'@', 0, 0); // a profile the sign-up did not keep
    user.address = profileText(profile, "address");
    user.postcode = profileText(profile, "postcode");
    user.city = profileText(profile, "city");
    user.language = appLanguageFromText(profileText(profile, "language"));
    user.denyAllSocialContacts = true;
    return user;
}

// The account is taken by value because it is used again after each suspension, when a caller's
// reference might no longer be valid.
QCoro::Task<UserData> userForLogIn(AuthUser account)
{
    const std::optional<bool> hasRow = co_await databaseBackend().userHasRow(account.id);
    // The answer has three states: true, false and unknown. Only a definite false may create a
    // row, since an unknown one could hide existing data that a fresh profile would then replace.
    if (hasRow && !*hasRow && isConfirmed(account)) {
        appLogger()->info("userForLogIn: the account has no user row yet; it is made from the sign-up's profile");
        UserData fromProfile = userFromSignUpProfile(account);
        co_await storeUserData(std::move(fromProfile));
    }
    // The row is read back even when it was just stored, so both paths return what the database
    // holds.
    co_return co_await fetchUserForLogIn(account.id);
}

AuthenticationBackendSupabase &authenticationBackend()
{
    static AuthenticationBackendSupabase instance;
    return instance;
}

} // namespace velumo
