#pragma once

#include "app/account_screen.h"
#include "app/login_screen_controller.h"
#include "model/enums.h"

#include <QPointer>

class QPushButton;
class QStackedWidget;

namespace velumo {

class AppTextField;
class IconButton;
class LanguageSelector;

/** The first screen: while the stored session is tried, the logo and a progress circle; then the
 *  form: the title image, the language choice, e-mail and password (with an eye button that shows or
 *  hides it), and the rows "Login", "Password forgotten" and "Register". The form takes no input
 *  while a log-in runs. */
class LoginScreen : public AccountScreen {
    Q_OBJECT
public:
    /** With `autoStart`, the screen starts at once (the e-mail of the last log-in, then the stored
     *  session); tests start the controller themselves. */
    explicit LoginScreen(bool autoStart = true, QWidget *parent = nullptr);
    ~LoginScreen() override;

    [[nodiscard]] LoginScreenController &controller() { return *m_controller; }
    [[nodiscard]] bool isWaitingViewShown() const;
    [[nodiscard]] AppTextField *emailField() const { return m_email; }
    [[nodiscard]] AppTextField *passwordField() const { return m_password; }
    [[nodiscard]] IconButton *eyeButton() const { return m_eye; }
    [[nodiscard]] QPushButton *loginRow() const { return m_loginRow; }
    [[nodiscard]] QPushButton *passwordRow() const { return m_passwordRow; }
    [[nodiscard]] QPushButton *registerRow() const { return m_registerRow; }
    [[nodiscard]] QWidget *form() const { return m_form; }

protected:
    [[nodiscard]] QWidget *initialFocus() const override;
    /** Shown again after the registration or password screen: a language chosen there meanwhile is
     *  the form's language too. */
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void render();

    LoginScreenController *m_controller;
    QStackedWidget *m_views = nullptr;
    QWidget *m_waiting = nullptr;
    QPointer<QWidget> m_form;
    LanguageSelector *m_language = nullptr;
    AppTextField *m_email = nullptr;
    AppTextField *m_password = nullptr;
    IconButton *m_eye = nullptr;
    QPushButton *m_loginRow = nullptr;
    QPushButton *m_passwordRow = nullptr;
    QPushButton *m_registerRow = nullptr;
    AppLanguages m_formLanguage = AppLanguages::en; ///< the language the form was built in
};

} // namespace velumo
