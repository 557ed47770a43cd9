#pragma once

#include "app/account_screen.h"
#include "app/registration_screen_controller.h"

#include <QList>
#include <QPointer>

class QPushButton;

namespace velumo {

class AppTextField;

/** Creates an account: the language choice, eight fields (name, street, postcode, city, phone number,
 *  e-mail, password, password repeat) and the "Register" button, in one card over the background.
 *  The form takes no input while a registration runs. */
class RegistrationScreen : public AccountScreen {
    Q_OBJECT
public:
    explicit RegistrationScreen(QWidget *parent = nullptr);
    ~RegistrationScreen() override;

    [[nodiscard]] RegistrationScreenController &controller() { return *m_controller; }
    /** The eight fields in screen order. */
    [[nodiscard]] QList<AppTextField *> fields() const { return m_fields; }
    [[nodiscard]] QPushButton *registerButton() const { return m_register; }
    [[nodiscard]] QWidget *form() const { return m_form; }

protected:
    [[nodiscard]] QWidget *initialFocus() const override;

private:
    void buildForm();

    RegistrationScreenController *m_controller;
    QPointer<QWidget> m_form;
    QList<AppTextField *> m_fields;
    QPushButton *m_register = nullptr;
};

} // namespace velumo
