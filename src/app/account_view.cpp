/*
 * Tells the user about failed account requests and checks that the local redirect server runs.
 * Both coroutines finish only after their dialog has been closed, and both ask the view whether it
 * is still shown before they open one.
 */
#include "app/account_view.h"

#include "auth/local_http_server.h"
#include "core/global_data.h"
#include "l10n/language_texts.h"
#include "platform/log.h"

namespace velumo {

QCoro::Task<> showAccountFailure(AccountView &view, AccountFailure failure)
{
    if (failure.detail.isEmpty() || !view.isShown())
        co_return;
    const LanguageTexts &texts = globalData().languageTexts;
    if (failure.httpStatus == 429) {
        co_await view.showMessage(texts.errorOccurred, texts.tooManyMailRequests);
    } else {
        const QString message = texts.registrationFailed + u' ' + failure.detail;
        co_await view.showMessage(texts.errorOccurred, message);
    }
}

QCoro::Task<bool> linkReceiverReady(AccountView &view, QString title)
{
    co_await ensureLocalRedirectServer();
    if (localRedirectServerRunning())
        co_return true;
    appLogger()->warn("The redirect server cannot run on port {}: {}", LocalHttpServer::port(),
                      LocalHttpServer::startError());
    // The screen may have been closed during the wait for the server, so it is asked only now; the
    // log entry and the false result do not depend on it.
    if (view.isShown()) {
        const LanguageTexts &texts = globalData().languageTexts;
        const QString message = texts.linkReceiverUnavailable + u' ' + QString::number(LocalHttpServer::port());
        co_await view.showMessage(title, message);
    }
    co_return false;
}

} // namespace velumo
