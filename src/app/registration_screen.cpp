/*
 * Builds the registration form in code and rebuilds all of it when the language selector reports a
 * change, so that the labels follow the current texts. Typed input is read from the controller's
 * text objects, which outlast the widgets. A button press goes to the controller, whose busy
 * signal switches the current form off and on.
 */
#include "app/registration_screen.h"

#include "core/global_data.h"
#include "platform/async.h"
#include "ui/app_text_field.h"
#include "ui/app_theme.h"
#include "ui/language_selector.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velumo {

using namespace Qt::StringLiterals;

RegistrationScreen::RegistrationScreen(QWidget *parent)
    : AccountScreen(u":/assets/images/login.png"_s, true, parent),
      m_controller(new RegistrationScreenController(*this, this))
{
    setObjectName(u"registrationScreen"_s);
    buildForm();
    // Connected once for the screen's life: the handler looks up m_form at each signal, so it
    // reaches the card of the latest build.
    connect(m_controller, &RegistrationScreenController::busyChanged, this, [this](bool busy) {
        if (m_form)
            m_form->setEnabled(!busy);
    });
}

RegistrationScreen::~RegistrationScreen() = default;

QWidget *RegistrationScreen::initialFocus() const
{
    return m_fields.isEmpty() ? nullptr : m_fields.first()->editor();
}

void RegistrationScreen::buildForm()
{
    const LanguageTexts &texts = globalData().languageTexts;
    setTitle(texts.registerAccount);

    QWidget *card = makeCard();
    card->setObjectName(u"card"_s);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(4, 4, 4, 4);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    makeScrollAreaTransparent(scroll, content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(8);

    // The selector sits inside the form that buildForm() replaces; queuing the rebuild lets the
    // selector's own call return first.
    column->addWidget(new LanguageSelector([this] {
        QMetaObject::invokeMethod(
            this, [this] { buildForm(); }, Qt::QueuedConnection);
    }));

    RegistrationScreenController &c = *m_controller;
    // The order counts twice: the index goes into the object names (registrationField0 is the
    // name, registrationField7 the password repeat), and i >= 6 obscures the last two. A field
    // inserted before the passwords shifts that limit.
    const QList<std::pair<QString, TextController *>> entries = {
        {texts.fullName, &c.name},           {texts.street, &c.street},
        {texts.postcode, &c.postcode},       {texts.city, &c.city},
        {texts.phoneNumber, &c.phoneNumber}, {texts.emailAddress, &c.email},
        {texts.password, &c.password},       {texts.passwordRepeat, &c.passwordRepeat},
    };
    m_fields.clear();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        AppTextFieldOptions options;
        options.label = entries[i].first;
        options.controller = entries[i].second;
        options.icon = Icon::alert;
        options.showIcon = true;
        options.obscureText = i >= 6; // the two password fields
        auto *field = new AppTextField(options);
        field->setObjectName(u"registrationField%1"_s.arg(i));
        column->addWidget(field);
        m_fields.append(field);
    }
    m_register = makeActionRow(Icon::accountPlus, texts.registerAccount);
    m_register->setObjectName(u"registerButton"_s);
    column->addWidget(m_register);
    column->addStretch();
    scroll->setWidget(content);
    cardLayout->addWidget(scroll);
    connect(m_register, &QPushButton::clicked, this, [this] { fireAndForget(m_controller->registerUser()); });

    if (m_form) {
        delete bodyLayout()->replaceWidget(m_form, card); // the layout item of the former form
        m_form->deleteLater();
    } else {
        bodyLayout()->addWidget(card, 1);
    }
    m_form = card;
    // A rebuild during a registration makes a new, enabled card, and no busyChanged comes before
    // the run ends, so the busy state is applied here.
    m_form->setEnabled(!m_controller->isBusy());
}

} // namespace velumo
