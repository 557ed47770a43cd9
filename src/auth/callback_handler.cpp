/*
 * Connects the redirect values of the local server to the authentication client. A sign-up waits
 * in a listener that holds the password and the new user until the confirmation arrives, then runs
 * finishSignUp once. A password reset has one lasting listener that sends each new code to
 * exchangeResetCode, while a request counter decides whether the result still matters. Both share
 * the HandlerState of the run, and the work after a redirect runs in detached tasks.
 */
#include "auth/callback_handler.h"

#include "auth/auth_client.h"
#include "auth/local_http_server.h"
#include "backend/database_backend_supabase.h"
#include "backend/user_operations.h"
#include "core/global_data.h"
#include "core/user_session.h"
#include "l10n/language_texts.h"
#include "platform/async.h"
#include "platform/log.h"

#include <QSet>

#include <memory>
#include <optional>
#include <stdexcept>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

struct HandlerState {
    std::optional<Observable<bool>::ListenerId> signUpListener;
    std::optional<Observable<QString>::ListenerId> resetListener;
    QSet<QString> exchangedCodes; ///< every reset code handed to the service in this run
    QString resetUserId;          ///< the user of the last successful exchange since the last request
    quint64 resetRequest = 0;     ///< counts reset requests, so a late exchange of an older one is ignored
};

HandlerState &handlerState()
{
    static HandlerState instance;
    return instance;
}

QCoro::Task<> finishSignUp(QString password, UserData user)
{
    const auto session = co_await authClient().signInWithPassword(user.email, password);
    password.fill(u'\0');
    password.clear();
    // Thrown before anything is stored, so a refused sign-in leaves the user row, the session id
    // and the current user untouched.
    if (!session.ok())
        throw std::runtime_error((u"CallbackHandler - signUpHandler: "_s + session.failure().detail).toStdString());
    co_await storeUserData(user);
    co_await databaseBackend().userSetSessionId(user.id, user.sessionId);
    GlobalData &data = globalData();
    setSignedInUser(user);
    if (Preferences *preferences = data.preferences())
        preferences->setString(u"userLastLoggedIn"_s, user.email.trimmed());
    setLanguageTexts(data.languageTexts, user.language, data.preferences());
}

// `request` is the counter at the moment the code arrived. If it was 1 and beginPasswordReset
// raises it to 2 during the exchange, the result is dropped, whether success or failure.
QCoro::Task<> exchangeResetCode(QString code, quint64 request)
{
    const auto session = co_await authClient().exchangeCodeForSession(code);
    HandlerState &state = handlerState();
    if (request != state.resetRequest)
        co_return; // a newer reset was requested meanwhile: this result is not its result
    if (session.ok()) {
        // The id is set before the flag, because set() calls its listeners at once and they may
        // ask for passwordResetUserId.
        state.resetUserId = session.value().user.id;
        passwordResetCompleted().set(true);
    } else {
        state.resetUserId.clear();
        passwordResetCompleted().set(false);
        appLogger()->error("CallbackHandler - passwordResetHandler: {}", session.failure().detail);
    }
}

} // namespace

void CallbackHandler::signUpHandler(QString password, UserData newUser)
{
    HandlerState &state = handlerState();
    if (state.signUpListener) // only the newest sign-up waits (its verifier is the one stored)
        signUpCallbackReceived().removeListener(*state.signUpListener);
    // An observable ignores an equal value: if true were left from an earlier sign-up, the next
    // confirmation would be no change and the listener would not be called.
    signUpCallbackReceived().set(false);

    // Shared, because the observable calls a copy of the listener; emptying the password through
    // one copy empties it for all of them.
    auto pending = std::make_shared<std::pair<QString, UserData>>(std::move(password), std::move(newUser));
    state.signUpListener = signUpCallbackReceived().addListener([pending](const bool &received) {
        if (!received)
            return;
        HandlerState &current = handlerState();
        // Unregistered before the task starts, so that a further change of the flag cannot finish
        // the same sign-up twice.
        if (current.signUpListener) {
            signUpCallbackReceived().removeListener(*current.signUpListener);
            current.signUpListener.reset();
        }
        // The listener is gone with its copy of `pending`; the password lives on only in the task.
        QString secret = std::exchange(pending->first, QString());
        fireAndForget(finishSignUp(std::move(secret), pending->second));
    });
}

void CallbackHandler::passwordResetHandler()
{
    HandlerState &state = handlerState();
    if (state.resetListener)
        return;
    state.resetListener = redirectCode().addListener([](const QString &code) {
        HandlerState &current = handlerState();
        // Sign-up codes pass through the same observable, so the kind is checked first. The set
        // catches what the observable can't: in the sequence A, B, A the last A is a change, yet
        // it was already exchanged.
        if (lastRedirectKind() != RedirectKind::passwordReset || code.isEmpty() ||
            current.exchangedCodes.contains(code))
            return;
        // Recorded before the exchange begins, so a code whose exchange fails is not tried again
        // either.
        current.exchangedCodes.insert(code);
        fireAndForget(exchangeResetCode(code, current.resetRequest));
    });
}

void CallbackHandler::beginPasswordReset()
{
    HandlerState &state = handlerState();
    // Raising the counter makes every exchange still under way outdated.
    ++state.resetRequest;
    state.resetUserId.clear();
    passwordResetCompleted().set(false);
}

QString CallbackHandler::passwordResetUserId()
{
    return handlerState().resetUserId;
}

void CallbackHandler::resetForTests()
{
    HandlerState &state = handlerState();
    if (state.signUpListener)
        signUpCallbackReceived().removeListener(*state.signUpListener);
    if (state.resetListener)
        redirectCode().removeListener(*state.resetListener);
    // This forgets the listener ids, which is why the listeners are removed first.
    state = HandlerState{};
}

} // namespace velumo
