/*
 * Moves the profile between the signed-in user in the global data and the text controllers. Texts
 * are read once at construction and written back only by a save, whereas a picture goes into the
 * user at once.
 */
#include "screens/settings/user_profile_controller.h"

#include "auth/log_out.h"
#include "backend/user_operations.h"
#include "core/global_data.h"
#include "l10n/language_texts.h"
#include "model/route_data.h"
#include "routing/route_utilities.h"
#include "ui/text_controller.h"

namespace velumo {

// Needs a signed-in user, as the pointer is dereferenced. The order of the list must follow the
// Field enum, which serves as the index: email is 2, the third text.
UserProfileController::UserProfileController(QObject *parent) : QObject(parent)
{
    const UserData &user = *globalData().currentUser;
    for (const QString &text : {user.name, user.userName, user.email, user.address, user.postcode, user.city})
        m_texts.append(new TextController(text, this));
}

QStringList UserProfileController::labels()
{
    const LanguageTexts &t = globalData().languageTexts;
    return {t.fullName, t.userName, t.emailAddress, t.street, t.postcode, t.city};
}

void UserProfileController::setPicture(const QByteArray &bytes)
{
    // Base64 is pure ASCII, so the Latin-1 conversion loses nothing.
    globalData().currentUser->imageUint8ListString = QString::fromLatin1(bytes.toBase64());
    Q_EMIT pictureChanged();
}

QCoro::Task<> UserProfileController::saveUserData()
{
    // The shared pointer keeps this user alive during the await, even if the global data lets go
    // of it meanwhile.
    const std::shared_ptr<UserData> user = globalData().currentUser;
    user->name = m_texts[name]->text();
    user->userName = m_texts[userName]->text();
    user->email = m_texts[email]->text();
    user->address = m_texts[street]->text();
    user->postcode = m_texts[postcode]->text();
    user->city = m_texts[city]->text();
    co_await storeUserData(*user);
}

QCoro::Task<> UserProfileController::logOut()
{
    // The route is cleared only after signing out has finished; an exception from it would leave
    // the route as it is.
    co_await logOutUser();
    routeSetAsCurrent(RouteData());
}

} // namespace velumo
