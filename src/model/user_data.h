#pragma once

#include "model/dates.h"
#include "model/enums.h"
#include "model/required.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace velumo {

/** A user's profile and social settings; the signed-in user is `GlobalData::currentUser`. Unlike the
 *  other records, a new user's `id` is empty (it comes from the account, never from a UUID made
 *  here), `denyAllSocialContacts` starts true, and both dates start at year 0. */
struct UserData {
    ModelState modelState = ModelState::empty;
    AppLanguages language = AppLanguages::en; ///< the user's interface language
    QString sessionId{};                      ///< made at each log-in
    QString id{};                             ///< the account's user id; empty until loaded
    QDateTime createdAt = yearZeroDate();
    QDateTime lastLoggedIn = yearZeroDate();
    QString email{};
    QString name{};
    QString photoUrl{};
    QString imageUint8ListString{}; ///< the user's picture as base64 text; "" when none
    QString address{};
    QString postcode{};
    QString city{};
    bool denyAllSocialContacts = true; ///< when true nobody can find the user as a new trusted user
    QString userName{};
    QList<UserData> trustedUsers{}; ///< the users this user trusts (loaded for the signed-in user)

    /** The defaults above. */
    [[nodiscard]] static UserData init() { return UserData{}; }

    struct CreateArgs;
    /** A loaded user: model state always `filled`. */
    [[nodiscard]] static UserData create(CreateArgs args);

    bool operator==(const UserData &) const = default;
};

struct UserData::CreateArgs {
    Required<AppLanguages> language;
    QString sessionId{};
    Required<QString> id;
    Required<QDateTime> createdAt;
    Required<QDateTime> lastLoggedIn;
    Required<QString> email;
    Required<QString> name;
    Required<QString> photoUrl;
    Required<QString> imageUint8ListString;
    Required<QString> address;
    Required<QString> postcode;
    Required<QString> city;
    bool denyAllSocialContacts = true;
    Required<QString> userName;
    Required<QList<UserData>> trustedUsers;
};

} // namespace velumo
