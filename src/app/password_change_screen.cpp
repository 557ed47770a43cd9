/*
 * Shows the password change form and rebuilds it whenever the phase or the language changes. The
 * controller holds the typed texts, the phase and the busy flag; the form is a disposable card
 * that `buildForm` makes from them. A click on the action row starts a controller coroutine, and
 * its `stateChanged` signal leads back here to rebuild or to enable the card.
 */
#include "app/password_change_screen.h"

#include "core/global_data.h"
#include "platform/async.h"
#include "ui/app_text_field.h"
#include "ui/language_selector.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace velumo {

using namespace Qt::StringLiterals;

PasswordChangeScreen::PasswordChangeScreen(QWidget *parent)
    : AccountScreen(u":/assets/images/login.png"_s, true, parent),
      m_controller(new PasswordChangeScreenController(*this, this))
{
    setObjectName(u"passwordChangeScreen"_s);
    buildForm();
    // The signal does not say what changed, so the phase the card was built for is compared with
    // the controller's. A busy change alone keeps the card and its widgets.
    connect(m_controller, &PasswordChangeScreenController::stateChanged, this, [this] {
        if (m_controller->resetCompleted() != m_builtForSecondPhase)
            buildForm(); // the phase changed: the password field comes or goes
        else if (m_form)
            m_form->setEnabled(!m_controller->isBusy());
    });
}

PasswordChangeScreen::~PasswordChangeScreen() = default;

QWidget *PasswordChangeScreen::initialFocus() const
{
    return m_email != nullptr ? m_email->editor() : nullptr;
}

void PasswordChangeScreen::buildForm()
{
    const LanguageTexts &texts = globalData().languageTexts;
    const bool secondPhase = m_controller->resetCompleted();
    setTitle(texts.registerAccount); // the registration's title, as the product has it

    QWidget *card = makeCard();
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    // Queued because the selector sits in the card being replaced: its callback returns before the
    // rebuild starts.
    column->addWidget(new LanguageSelector([this] {
        QMetaObject::invokeMethod(
            this, [this] { buildForm(); }, Qt::QueuedConnection);
    }));

    AppTextFieldOptions email;
    email.label = texts.emailAddress;
    email.controller = &m_controller->email;
    email.icon = Icon::alert;
    email.showIcon = true;
    m_email = new AppTextField(email);
    m_email->setObjectName(u"emailField"_s);
    column->addWidget(m_email);

    // Cleared on each rebuild, since the former field goes away with its card and the first phase
    // makes no new one.
    m_password = nullptr;
    if (secondPhase) {
        AppTextFieldOptions password;
        password.label = texts.password;
        password.controller = &m_controller->password;
        password.obscureText = true;
        password.icon = Icon::alert;
        password.showIcon = true;
        m_password = new AppTextField(password);
        m_password->setObjectName(u"passwordField"_s);
        column->addWidget(m_password);
    }

    m_action = makeActionRow(Icon::accountPlus, secondPhase ? texts.passwordChanged : texts.sendPasswordLink);
    m_action->setObjectName(u"actionButton"_s);
    column->addWidget(m_action);
    // The phase is captured by value, so the row's action matches the label it was built with.
    connect(m_action, &QPushButton::clicked, this, [this, secondPhase] {
        fireAndForget(secondPhase ? m_controller->changePassword() : m_controller->sendPasswordResetLink());
    });

    if (m_form) {
        delete bodyLayout()->replaceWidget(m_form, card); // the layout item of the former form
        // Deleted later, as the rebuild can run while a signal from a widget in the old card is
        // still being handled.
        m_form->deleteLater();
    } else {
        bodyLayout()->addWidget(card);
        bodyLayout()->addStretch();
    }
    m_form = card;
    m_builtForSecondPhase = secondPhase;
    // A new card starts enabled, so the busy flag is applied again. If the link was followed while
    // the "link sent" message was open, the second phase is built while still busy and is enabled
    // by the later `setBusy(false)`.
    m_form->setEnabled(!m_controller->isBusy());
}

} // namespace velumo
