#pragma once

#include "app/account_view.h"
#include "auth/observable.h"
#include "ui/text_controller.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <optional>

namespace velumo {

/** The password change screen's actions and state, without any widget. Two phases: first the e-mail
 *  and the request of a reset link; once the link was followed and its code exchanged (the screen
 *  listens to `passwordResetCompleted`), the new password. */
class PasswordChangeScreenController : public QObject {
    Q_OBJECT
public:
    explicit PasswordChangeScreenController(AccountView &view, QObject *parent = nullptr);
    ~PasswordChangeScreenController() override;

    TextController email;
    TextController password;

    /** False: the first phase (e-mail only); true: the second (the password field). */
    [[nodiscard]] bool resetCompleted() const { return m_resetCompleted; }
    /** A request or a change runs: the form takes no input. */
    [[nodiscard]] bool isBusy() const { return m_busy; }

    /** `isValidEmail` of the trimmed e-mail; a failure shows the message and gives false. */
    QCoro::Task<bool> validateEmail();

    /** The first-phase button: registers the reset listener (once per run), starts a new reset (the
     *  completion flag goes back to false), asks the service to mail the link to the trimmed e-mail
     *  with the redirect to the local server, tells where it was sent, and then follows the
     *  completion flag, taking its current value at once (a link followed while the dialog was open
     *  counts). A refusal shows the error. */
    QCoro::Task<> sendPasswordResetLink();

    /** The second-phase button: sets the trimmed password as the new password of the session that
     *  this screen's reset exchanged, and of no other (refused otherwise); confirms and closes. */
    QCoro::Task<> changePassword();

Q_SIGNALS:
    void stateChanged();

private:
    void setBusy(bool busy);
    void setResetCompleted(bool completed);
    void listenToCompletion();

    AccountView &m_view;
    bool m_resetCompleted = false;
    bool m_busy = false;
    std::optional<Observable<bool>::ListenerId> m_listener;
};

} // namespace velumo
