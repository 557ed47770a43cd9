#pragma once

#include "app/account_view.h"
#include "model/user_data.h"
#include "ui/text_controller.h"

#include <QObject>

#include <qcoro/qcorotask.h>

namespace velumo {

/** The registration screen's actions and state, without any widget. The eight fields open empty;
 *  the phone number is shown but stored nowhere. */
class RegistrationScreenController : public QObject {
    Q_OBJECT
public:
    explicit RegistrationScreenController(AccountView &view, QObject *parent = nullptr);

    TextController name;
    TextController street;
    TextController postcode;
    TextController city;
    TextController phoneNumber;
    TextController email;
    TextController password;
    TextController passwordRepeat;

    /** A registration runs: the form takes no input, so a second press cannot sign up twice. */
    [[nodiscard]] bool isBusy() const { return m_busy; }
    /** The record built by the last accepted validation. */
    [[nodiscard]] const UserData &newUser() const { return m_newUser; }

    /** Checks the input in order (name, e-mail, passwords, an existing user row with that e-mail,
     *  asked of the backend's yes/no function) and shows the first failure in "Error on the register
     *  process". On success builds the new user record. */
    QCoro::Task<bool> validateInput();

    /** The "Register" button: validates, signs up with the e-mail and password as typed and the
     *  confirmation redirect to the local server, hands the password and the record to
     *  `CallbackHandler::signUpHandler`, tells where the link was sent and closes. A refusal shows
     *  "Unfortunately an error has occurred:" with the error; the input stays. */
    QCoro::Task<> registerUser();

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    void setBusy(bool busy);

    AccountView &m_view;
    UserData m_newUser;
    bool m_busy = false;
};

} // namespace velumo
