/*
 * Carries out the two phases of a password change: requesting the link by e-mail, then setting the
 * new password with the session that the followed link produced. The phases are joined by the
 * shared `passwordResetCompleted()` value, which this controller listens to after a link was sent.
 * Each phase sets the busy flag before its first suspension, which keeps a second click from
 * starting another request.
 */
#include "app/password_change_screen_controller.h"

#include "auth/auth_client.h"
#include "auth/callback_handler.h"
#include "auth/email_check.h"
#include "auth/local_http_server.h"
#include "core/global_data.h"
#include "platform/async.h"

#include <stdexcept>

namespace velumo {

using namespace Qt::StringLiterals;

PasswordChangeScreenController::PasswordChangeScreenController(AccountView &view, QObject *parent)
    : QObject(parent), m_view(view)
{
}

// The listener captures `this` and the shared value can outlive the controller, so it must be
// removed here. The owning screen deletes its controller as a child, after its own part is
// destroyed, so `m_view` must not be used here.
PasswordChangeScreenController::~PasswordChangeScreenController()
{
    if (m_listener)
        passwordResetCompleted().removeListener(*m_listener);
}

void PasswordChangeScreenController::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT stateChanged();
}

void PasswordChangeScreenController::setResetCompleted(bool completed)
{
    if (completed == m_resetCompleted)
        return;
    m_resetCompleted = completed;
    Q_EMIT stateChanged();
}

// Registers once, however many links are sent. The current value is then read as well, because the
// link may have been followed before the listener existed; a repeated report of the same value
// emits nothing.
void PasswordChangeScreenController::listenToCompletion()
{
    if (!m_listener)
        m_listener =
            passwordResetCompleted().addListener([this](const bool &completed) { setResetCompleted(completed); });
    setResetCompleted(passwordResetCompleted().value());
}

QCoro::Task<bool> PasswordChangeScreenController::validateEmail()
{
    if (isValidEmail(email.text().trimmed()))
        co_return true;
    const LanguageTexts &texts = globalData().languageTexts;
    co_await m_view.showMessage(texts.registerErrorTitle, texts.invalidEmailAddress);
    co_return false;
}

QCoro::Task<> PasswordChangeScreenController::sendPasswordResetLink()
{
    if (m_busy)
        co_return;
    const Alive alive(this);
    setBusy(true);
    const bool valid = co_await validateEmail();
    if (!alive)
        co_return;
    if (!valid) {
        setBusy(false);
        co_return;
    }
    // Asked before the request, so no link is sent for while the receiver is not ready.
    const bool receiverReady = co_await linkReceiverReady(m_view, globalData().languageTexts.sendPasswordLink);
    if (!alive)
        co_return;
    if (!receiverReady) {
        setBusy(false);
        co_return;
    }
    // Filled in the catch blocks but shown after them, since `co_await` is not allowed inside a
    // handler.
    AccountFailure failure;
    try {
        CallbackHandler::passwordResetHandler();
        CallbackHandler::beginPasswordReset();
        // Read before the request is awaited, so the message names the text that this request was
        // made from. The request itself uses the trimmed form.
        const QString typed = email.text();
        const QString address = typed.trimmed();
        const QString redirectTo = LocalHttpServer::resetCallbackUrl();
        const auto sent = co_await authClient().resetPasswordForEmail(address, redirectTo);
        if (!sent.ok())
            throw AccountRequestError(sent.failure());
        if (!alive || !m_view.isShown())
            co_return;
        const LanguageTexts &texts = globalData().languageTexts;
        const QString message = texts.passwordLinkSent + u' ' + typed;
        co_await m_view.showMessage(texts.sendPasswordLink, message);
        if (!alive)
            co_return;
        listenToCompletion();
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

QCoro::Task<> PasswordChangeScreenController::changePassword()
{
    if (m_busy)
        co_return;
    const Alive alive(this);
    setBusy(true);
    AccountFailure failure;
    try {
        // Only the session that this screen's reset exchanged may get a new password: never one that
        // the client held before (a user who logged out, a sign-up that signed in meanwhile).
        const QString exchangedUser = CallbackHandler::passwordResetUserId();
        const auto &session = authClient().currentSession();
        // If the link was exchanged for user A but the client now holds a session of user B, the
        // ids differ and the update is refused. `session` is tested before it is dereferenced, so
        // that order must stay.
        if (!m_resetCompleted || exchangedUser.isEmpty() || !session || session->user.id != exchangedUser)
            throw std::runtime_error("Not logged in.");
        // Blanks at either end do not become part of the new password.
        const QString typedPassword = password.text().trimmed();
        const auto updated = co_await authClient().updatePassword(typedPassword);
        if (!updated.ok())
            throw AccountRequestError(updated.failure());
        if (updated.value()) {
            if (alive && m_view.isShown()) {
                const LanguageTexts &texts = globalData().languageTexts;
                co_await m_view.showMessage(texts.passwordChange, texts.passwordChanged);
            }
            // Tested again because the screen can close while the message is open.
            if (alive && m_view.isShown()) {
                // Comes before `close()`, which may end this controller's life; after it, `alive`
                // is tested before any member is used.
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
