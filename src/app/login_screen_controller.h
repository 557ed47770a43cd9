#pragma once

#include "app/account_view.h"
#include "app/user_data_loads.h"
#include "ui/text_controller.h"

#include <QObject>

#include <qcoro/qcorotask.h>

namespace velumo {

/** What the log-in screen shows, as plain data. */
struct LoginScreenState {
    bool autoLoginPending = true; ///< the stored session is being tried: the waiting view, no form
    bool passwordHidden = true;
    bool busy = false; ///< a log-in runs: the form takes no input, so it cannot start a second one

    bool operator==(const LoginScreenState &) const = default;
};

/** The log-in screen's actions and state, without any widget.
 *
 *  `start()` puts the last e-mail into the field and tries the stored session (`attemptAutoLogin`).
 *  Both the automatic and the typed log-in end in `logInSuccessfully`, which loads the user's data,
 *  offers a stored route and opens the home screen. The session itself is kept by the authentication
 *  client, which rewrites the stored copy on every sign-in, refresh and exchange. */
class LoginScreenController : public QObject {
    Q_OBJECT
public:
    explicit LoginScreenController(AccountView &view, QObject *parent = nullptr);

    [[nodiscard]] const LoginScreenState &state() const { return m_state; }
    [[nodiscard]] TextController &email() { return m_email; }
    [[nodiscard]] TextController &password() { return m_password; }

    void start();

    /** Recovers the stored session (refreshing it when its access token expired) and, when its user
     *  has a row, logs in without showing the form. Any failure removes the stored session, logs
     *  "LoginScreen - _attemptAutoLogin: …" and shows the form. A session whose user has no row is
     *  kept, and the form is shown. */
    QCoro::Task<> attemptAutoLogin();

    /** The "Login" row and Enter in the password field: signs in with the two fields as typed. A
     *  refusal shows "Error in login process"; a sign-in whose user has no row is signed out again
     *  (no session is kept for it) and answered the same way. */
    QCoro::Task<> logIn();

    /** Remembers the trimmed e-mail under "userLastLoggedIn", runs the loads of `logInLoadSteps()` in
     *  their order (each failure logged, the rest still run), offers to resume the route stored under
     *  "routeData" and opens the home screen. Stops as soon as the screen is no longer shown. */
    QCoro::Task<> logInSuccessfully();

    void togglePasswordHidden();
    /** The register and password rows: the redirect server is started (not awaited) first. */
    void openRegistration();
    void openPasswordChange();

    /** The loads that `logInSuccessfully` runs; tests may replace them. */
    void setLoadSteps(QList<ReloadStep> steps) { m_loadSteps = std::move(steps); }

Q_SIGNALS:
    void stateChanged();

private:
    void setState(LoginScreenState next);
    void setBusy(bool busy);
    QCoro::Task<> resumeStoredRoute(QString routeText);

    AccountView &m_view;
    TextController m_email;
    TextController m_password;
    LoginScreenState m_state;
    QList<ReloadStep> m_loadSteps;
};

} // namespace velumo
