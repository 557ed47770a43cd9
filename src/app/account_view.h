#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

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

/** The error dialog of a failed registration, reset request or password change, with the failure's
 *  text. Shows nothing for an empty failure or a closed screen. */
QCoro::Task<> showAccountFailure(AccountView &view, QString failure);

/** Starts the redirect server that the e-mail's link leads back to, unless it runs. When it cannot
 *  run (another program has its port) tells the user so, titled `title`, and gives false: a mail
 *  whose link nothing can receive is not worth sending. */
QCoro::Task<bool> linkReceiverReady(AccountView &view, QString title);

} // namespace velumo
