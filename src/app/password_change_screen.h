#pragma once

#include "app/account_screen.h"
#include "app/password_change_screen_controller.h"

#include <QPointer>

class QPushButton;

namespace velumo {

class AppTextField;

/** Sets a new password in two phases: the e-mail field and "Password change link send"; once the
 *  link was followed, also the password field and "Password would be changed". */
class PasswordChangeScreen : public AccountScreen {
    Q_OBJECT
public:
    explicit PasswordChangeScreen(QWidget *parent = nullptr);
    ~PasswordChangeScreen() override;

    [[nodiscard]] PasswordChangeScreenController &controller() { return *m_controller; }
    [[nodiscard]] AppTextField *emailField() const { return m_email; }
    /** Null in the first phase. */
    [[nodiscard]] AppTextField *passwordField() const { return m_password; }
    [[nodiscard]] QPushButton *actionButton() const { return m_action; }
    [[nodiscard]] QWidget *form() const { return m_form; }

protected:
    [[nodiscard]] QWidget *initialFocus() const override;

private:
    void buildForm();

    PasswordChangeScreenController *m_controller;
    QPointer<QWidget> m_form;
    AppTextField *m_email = nullptr;
    AppTextField *m_password = nullptr;
    QPushButton *m_action = nullptr;
    bool m_builtForSecondPhase = false;
};

} // namespace velumo
