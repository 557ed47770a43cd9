#include "app/login_screen.h"

#include "core/global_data.h"
#include "platform/async.h"
#include "ui/app_colors.h"
#include "ui/app_text_field.h"
#include "ui/app_theme.h"
#include "ui/app_text_styles.h"
#include "ui/asset_image.h"
#include "ui/icon_button.h"
#include "ui/language_selector.h"
#include "ui/ui_scale.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** A spinning ring, as the waiting view shows it. */
class ProgressCircle : public QWidget {
public:
    explicit ProgressCircle(QWidget *parent = nullptr) : QWidget(parent), m_spin(new QVariantAnimation(this))
    {
        setFixedSize(40, 40);
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_spin->setStartValue(0);
        m_spin->setEndValue(360);
        m_spin->setDuration(1000);
        m_spin->setLoopCount(-1);
        connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_angle = value.toInt();
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The waiting view lies on the plain background: painting it here makes the circle opaque, so a
        // turn of the ring repaints the circle alone.
        painter.fillRect(rect(), AppColors::background);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(AppColors::amber, 4, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.drawArc(rect().adjusted(4, 4, -4, -4), -m_angle * 16, 270 * 16);
    }
    void showEvent(QShowEvent *) override { m_spin->start(); }
    void hideEvent(QHideEvent *) override { m_spin->stop(); }

private:
    QVariantAnimation *m_spin;
    int m_angle = 0;
};

/** The logo, decoded at the size it is shown once the view is first painted (the form usually
 *  replaces the waiting view before that). */
class LogoView : public QWidget {
public:
    LogoView() : m_logo(u":/assets/icons/logo.png"_s) {}

protected:
    void paintEvent(QPaintEvent *) override { paintCentred(*this, m_logo, Qt::KeepAspectRatio); }

private:
    AssetImage m_logo;
};

QWidget *makeWaitingView()
{
    auto *view = new QWidget;
    view->setObjectName(u"loginWaitingView"_s);
    auto *column = new QVBoxLayout(view);
    column->addStretch();
    auto *logo = new LogoView;
    logo->setObjectName(u"loginLogo"_s);
    logo->setFixedSize(100, 100);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(30);
    column->addWidget(new ProgressCircle, 0, Qt::AlignHCenter);
    column->addStretch();
    return view;
}

/** The title image, scaled down to fit its box whatever the box's size; decoded after its first paint. */
class TitleImage : public QWidget {
public:
    explicit TitleImage(QWidget *parent = nullptr) : QWidget(parent), m_image(u":/assets/images/app_title.png"_s)
    {
        setObjectName(u"appTitleImage"_s);
        setMinimumHeight(60);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        followUiScale(this, [this] { updateGeometry(); });
    }
    [[nodiscard]] QSize sizeHint() const override { return {360, int(std::lround(110 * scaleSizedBoxHeight()))}; }

protected:
    void paintEvent(QPaintEvent *) override { paintCentred(*this, m_image, Qt::KeepAspectRatio); }

private:
    AssetImage m_image;
};

} // namespace

LoginScreen::LoginScreen(bool autoStart, QWidget *parent)
    : AccountScreen(u":/assets/images/login_key.png"_s, false, parent),
      m_controller(new LoginScreenController(*this, this))
{
    setObjectName(u"loginScreen"_s);
    m_views = new QStackedWidget;
    m_waiting = makeWaitingView();
    m_views->addWidget(m_waiting);
    bodyLayout()->addWidget(m_views, 1);
    buildForm();

    connect(m_controller, &LoginScreenController::stateChanged, this, &LoginScreen::render);
    render();
    if (autoStart)
        m_controller->start();
}

LoginScreen::~LoginScreen() = default;

void LoginScreen::showEvent(QShowEvent *event)
{
    AccountScreen::showEvent(event);
    if (m_formLanguage != globalData().languageTexts.language)
        buildForm();
}

bool LoginScreen::isWaitingViewShown() const
{
    return m_views->currentWidget() == m_waiting;
}

void LoginScreen::buildForm()
{
    const LanguageTexts &texts = globalData().languageTexts;
    m_formLanguage = texts.language;
    setTitle(texts.login);

    // Built from the top down, each widget made in its place, and the scroll area given its content
    // last: a widget that gets a new parent repolishes everything below it that has been polished
    // already (the application's style sheet), and the scroll area polishes its content at once.
    // A form built again goes in beside the one shown, which stays until the new one is complete.
    auto *form = new QWidget;
    form->setObjectName(u"loginForm"_s);
    const QPointer<QWidget> former = m_form;
    if (former)
        m_views->insertWidget(m_views->indexOf(former), form);
    else
        m_views->addWidget(form);
    m_form = form;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    QWidget *titleCard = makeCard(form);
    column->addWidget(titleCard);
    auto *titleLayout = new QVBoxLayout(titleCard);
    titleLayout->setContentsMargins(12, 12, 12, 12);
    titleLayout->addWidget(new TitleImage(titleCard));

    QWidget *fieldsCard = makeCard(form);
    column->addWidget(fieldsCard);
    column->addStretch(1);
    auto *cardLayout = new QVBoxLayout(fieldsCard);
    cardLayout->setContentsMargins(4, 4, 4, 4);
    auto *scroll = new QScrollArea(fieldsCard);
    cardLayout->addWidget(scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    makeScrollAreaTransparent(scroll, content);
    auto *fields = new QVBoxLayout(content);
    fields->setContentsMargins(12, 8, 12, 8);
    fields->setSpacing(10);

    m_language = new LanguageSelector(
        [this] {
            // The selector that called this is part of the form: build the form again afterwards.
            QMetaObject::invokeMethod(
                this, [this] { buildForm(); }, Qt::QueuedConnection);
        },
        content);
    fields->addWidget(m_language);

    AppTextFieldOptions email;
    email.label = texts.emailOrUserName;
    email.controller = &m_controller->email();
    email.keyboardType = KeyboardType::emailAddress;
    email.icon = Icon::emailOutline;
    email.showIcon = true;
    m_email = new AppTextField(email, content);
    m_email->setObjectName(u"emailField"_s);
    fields->addWidget(m_email);

    m_eye = new IconButton(m_controller->state().passwordHidden ? Icon::passwordHidden : Icon::passwordShown, 24);
    m_eye->setObjectName(u"eyeButton"_s);
    AppTextFieldOptions password;
    password.label = texts.password;
    password.controller = &m_controller->password();
    password.obscureText = true;
    password.icon = Icon::lockOutline;
    password.showIcon = true;
    password.suffix = m_eye;
    m_password = new AppTextField(password, content);
    m_password->setObjectName(u"passwordField"_s);
    fields->addWidget(m_password);

    m_loginRow = makeActionRow(Icon::login, texts.login, content);
    m_loginRow->setObjectName(u"loginRow"_s);
    m_passwordRow = makeActionRow(Icon::lockQuestion, texts.passwordForgotten, content);
    m_passwordRow->setObjectName(u"passwordRow"_s);
    m_registerRow = makeActionRow(Icon::accountPlus, texts.registerAccount, content);
    m_registerRow->setObjectName(u"registerRow"_s);
    fields->addWidget(m_loginRow);
    fields->addWidget(m_passwordRow);
    fields->addWidget(m_registerRow);
    fields->addStretch();
    scroll->setWidget(content);

    connect(m_eye, &IconButton::clicked, m_controller, &LoginScreenController::togglePasswordHidden);
    // Enter in the password field logs in; Enter in the e-mail field does nothing.
    connect(m_password, &AppTextField::submitted, this, [this] { fireAndForget(m_controller->logIn()); });
    connect(m_loginRow, &QPushButton::clicked, this, [this] { fireAndForget(m_controller->logIn()); });
    connect(m_passwordRow, &QPushButton::clicked, m_controller, &LoginScreenController::openPasswordChange);
    connect(m_registerRow, &QPushButton::clicked, m_controller, &LoginScreenController::openRegistration);
    render();
    if (former) {
        m_views->removeWidget(former);
        former->deleteLater();
    }
}

QWidget *LoginScreen::initialFocus() const
{
    if (m_controller->state().autoLoginPending)
        return nullptr;
    // With the last e-mail filled in, the password is what is typed next.
    return m_controller->email().text().isEmpty() ? m_email->editor() : m_password->editor();
}

void LoginScreen::render()
{
    const LoginScreenState &state = m_controller->state();
    const bool formAppears = !state.autoLoginPending && m_views->currentWidget() == m_waiting;
    setFrameShown(!state.autoLoginPending);
    m_views->setCurrentWidget(state.autoLoginPending ? m_waiting : m_form.data());
    m_form->setEnabled(!state.busy);
    m_password->lineEdit()->setEchoMode(state.passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
    m_eye->setGlyph(state.passwordHidden ? Icon::passwordHidden : Icon::passwordShown);
    if (formAppears && isVisible())
        if (QWidget *field = initialFocus())
            field->setFocus(Qt::OtherFocusReason);
}

} // namespace velumo
