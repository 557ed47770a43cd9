#pragma once

#include "platform/http_call.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace velumo {

/** What the controllers of the account screens ask of their screen: dialogs, the loading overlay and
 *  the way to other screens. The widgets implement it with the shared dialogs and the screen stack;
 *  tests hand in a fake that answers at once. */
class AccountView {
public:
    virtual ~AccountView() = default;

    /** The screen is still shown (it has not been closed). */
    [[nodiscard]] virtual bool isShown() const = 0;
    /** The message dialog; completes when it is closed. */
    virtual QCoro::Task<> showMessage(QString title, QString text) = 0;
    /** The yes/no dialog; true for yes, false for no or a dialog closed otherwise. */
    virtual QCoro::Task<bool> askYesNo(QString title, QString text, QString yesLabel, QString noLabel) = 0;
    virtual void showOverlay() = 0;
    virtual void hideOverlay() = 0;
    /** Closes the screen: back to the one beneath. */
    virtual void close() = 0;
    /** Puts the home screen in place of this one. */
    virtual void openHomeScreen() = 0;
    virtual void openRegistration() = 0;
    virtual void openPasswordChange() = 0;
};

/** What went wrong in a registration, reset request or password change, for its error dialog. */
struct AccountFailure {
    QString detail;     ///< the failure's text; empty: nothing went wrong
    int httpStatus = 0; ///< the service's answer, 0 when none came
};

/** Thrown inside the account screens' operations for a request the service refused or that did not
 *  reach it; the operation's catch turns it into its `AccountFailure`. */
class AccountRequestError : public std::runtime_error {
public:
    explicit AccountRequestError(const Failure &failure)
        : std::runtime_error(failure.detail.toStdString()), m_failure{failure.detail, failure.httpStatus}
    {
    }
    [[nodiscard]] const AccountFailure &failure() const { return m_failure; }

private:
    AccountFailure m_failure;
};

/** The error dialog of a failed registration, reset request or password change, with the failure's
 *  text. The service's refusal to send another mail so soon (HTTP 429: one mail per address and
 *  minute, and a cap per hour) gets a text of its own, in the user's language, that says to wait.
 *  Shows nothing for an empty failure or a closed screen. */
QCoro::Task<> showAccountFailure(AccountView &view, AccountFailure failure);

/** Starts the redirect server that the e-mail's link leads back to, unless it runs. When it cannot
 *  run (another program has its port) tells the user so, titled `title`, and gives false: a mail
 *  whose link nothing can receive is not worth sending. */
QCoro::Task<bool> linkReceiverReady(AccountView &view, QString title);

} // namespace velumo
