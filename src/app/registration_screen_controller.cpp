#include "app/registration_screen_controller.h"

#include "auth/auth_client.h"
#include "auth/authentication_backend_supabase.h"
#include "auth/callback_handler.h"
#include "auth/email_check.h"
#include "auth/local_http_server.h"
#include "backend/user_operations.h"
#include "core/global_data.h"
#include "model/uuid.h"
#include "platform/async.h"

#include <QDateTime>

#include <stdexcept>

namespace velumo {

using namespace Qt::StringLiterals;

RegistrationScreenController::RegistrationScreenController(AccountView &view, QObject *parent)
    : QObject(parent), m_view(view)
{
}

void RegistrationScreenController::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

QCoro::Task<bool> RegistrationScreenController::validateInput()
{
    const Alive alive(this);
    const LanguageTexts &texts = globalData().languageTexts;
    const QString title = texts.registerErrorTitle;
    if (name.text().trimmed().isEmpty()) {
        co_await m_view.showMessage(title, texts.missingUserName);
        co_return false;
    }
    if (!isValidEmail(email.text().trimmed())) {
        co_await m_view.showMessage(title, texts.invalidEmailAddress);
        co_return false;
    }
    const QString typed = password.text();
    if (typed != passwordRepeat.text() || typed.trimmed().isEmpty() || typed.size() < 6) {
        co_await m_view.showMessage(title, texts.passwordMismatch);
        co_return false;
    }
    const QString address = email.text().trimmed().toLower();
    const bool exists = co_await userExists(address);
    if (!alive)
        co_return false;
    if (exists) {
        if (m_view.isShown())
            co_await m_view.showMessage(title, globalData().languageTexts.userAlreadyExists);
        co_return false;
    }

    UserData user;
    user.modelState = ModelState::filled;
    user.id = newUuid(); // replaced by the account's id after the sign-up
    user.sessionId = newUuid();
    user.createdAt = QDateTime::currentDateTime();
    user.lastLoggedIn = user.createdAt;
    user.name = name.text();
    user.email = email.text();
    user.address = street.text();
    user.postcode = postcode.text();
    user.city = city.text();
    // The language last chosen on the account screens (English unless one was chosen).
    user.language = globalData().currentUser->language;
    user.denyAllSocialContacts = true;
    m_newUser = user;
    co_return true;
}

QCoro::Task<> RegistrationScreenController::registerUser()
{
    if (m_busy)
        co_return;
    const Alive alive(this);
    setBusy(true);
    const bool valid = co_await validateInput();
    if (!alive)
        co_return;
    if (!valid) {
        setBusy(false);
        co_return;
    }
    // Without the receiver of the confirmation link the account could never be finished here.
    const bool receiverReady = co_await linkReceiverReady(m_view, globalData().languageTexts.registerErrorTitle);
    if (!alive)
        co_return;
    if (!receiverReady) {
        setBusy(false);
        co_return;
    }

    AccountFailure failure;
    try {
        const QString typedPassword = password.text();
        // Taken before the sign-up: the back button may close the screen, and this controller with it,
        // while the service answers; the account it creates still needs its record.
        UserData user = m_newUser;
        // The profile goes with the sign-up, so that an account confirmed some other way gets its row
        // at its first log-in.
        const QString redirectTo = LocalHttpServer::callbackUrl();
        const Json profile = signUpProfile(user);
        const auto answer = co_await authClient().signUp(user.email, typedPassword, redirectTo, profile);
        if (!answer.ok())
            throw AccountRequestError(answer.failure());
        if (answer.value()) {
            user.id = answer.value()->id;
            if (alive)
                m_newUser = user;
            CallbackHandler::signUpHandler(typedPassword, user);
            if (alive && m_view.isShown()) {
                const LanguageTexts &texts = globalData().languageTexts;
                const QString message = texts.confirmationLinkSent + u' ' + user.email;
                co_await m_view.showMessage(texts.registerAccount, message);
            }
            if (alive && m_view.isShown()) {
                setBusy(false);
                m_view.close();
            }
        }
    } catch (const AccountRequestError &e) {
        failure = e.failure();
    } catch (const std::exception &e) {
        failure.detail = QString::fromUtf8(e.what());
    }
    if (!alive)
        co_return;
    co_await showAccountFailure(m_view, failure);
    if (alive)
        setBusy(false);
}

} // namespace velumo
