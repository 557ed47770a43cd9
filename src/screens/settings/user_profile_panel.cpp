/*
 * Draws the profile card and turns its buttons into coroutines on the controller. A picked picture
 * goes to the controller, whose pictureChanged signal leads back to rebuild, where the picture
 * button is made anew. A language change goes to the owner's callback if there is one, and the
 * owner then has to call rebuild. Logging out ends by replacing the whole screen that contains the
 * panel, so every coroutine that uses the panel after an await first checks that it still exists.
 */
#include "screens/settings/user_profile_panel.h"

#include "core/global_data.h"
#include "l10n/language_texts.h"
#include "platform/async.h"
#include "platform/image_picker.h"
#include "ui/app_colors.h"
#include "ui/app_text_field.h"
#include "ui/app_text_styles.h"
#include "ui/icon_button.h"
#include "ui/language_selector.h"
#include "ui/picture_image.h"
#include "ui/screen_builders.h"
#include "ui/screen_stack.h"
#include "ui/separator_line.h"
#include "screens/controls/transparent_scroll_area.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr int kPictureSize = 40;

/** The user's picture clipped to a circle; a tap picks another. */
class RoundPictureButton : public QAbstractButton {
public:
    explicit RoundPictureButton(QImage image, QWidget *parent = nullptr) : QAbstractButton(parent), m_image(std::move(image))
    {
        setFixedSize(kPictureSize, kPictureSize);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        painter.setClipPath(circle);
        // Scaled in device pixels so the picture stays sharp on dense displays. Expanding makes
        // the shorter side fit and lets the longer one stick out, so the circle has no empty
        // edges.
        const QImage scaled = m_image.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding,
                                             Qt::SmoothTransformation);
        // Cuts the middle out of the scaled picture. At a pixel ratio of 2 the button is 80 by 80
        // device pixels; a picture of 400 by 200 is scaled to 160 by 80, and the cut starts at x =
        // 40, y = 0.
        const QRectF source((scaled.width() - width() * devicePixelRatioF()) / 2,
                            (scaled.height() - height() * devicePixelRatioF()) / 2, width() * devicePixelRatioF(),
                            height() * devicePixelRatioF());
        painter.drawImage(QRectF(rect()), scaled, source);
    }

private:
    QImage m_image;
};

/** Closes the screen of the stack that holds `context` (the home screen around the tab) and opens
 *  the log-in screen in its place. */
void replaceScreenByLogIn(QWidget *context)
{
    ScreenStack *stack = ScreenStack::of(context);
    // Without a stack around the widget or a registered log-in builder the present screen stays.
    if (stack == nullptr || !screenBuilders().loginScreen)
        return;
    // The stack knows only its own pages, so the search climbs from the panel through its parents
    // until it meets one with an index. If none is found, nothing is replaced.
    QWidget *screen = context;
    while (screen != nullptr && stack->indexOf(screen) < 0)
        screen = screen->parentWidget();
    if (screen != nullptr)
        stack->replace(screen, screenBuilders().loginScreen());
}

} // namespace

UserProfilePanel::UserProfilePanel(std::function<void()> onLanguageChanged, QWidget *parent)
    : RoundedCard(AppColors::backgroundTranslucent, parent), m_onLanguageChanged(std::move(onLanguageChanged)),
      m_controller(new UserProfileController(this)), m_layout(new QVBoxLayout(this))
{
    setObjectName(u"userProfilePanel"_s);
    m_layout->setContentsMargins(10, 10, 10, 10);
    // The picture button is chosen during a rebuild, so a new picture needs one, for example to
    // turn the placeholder into a round picture.
    connect(m_controller, &UserProfileController::pictureChanged, this, &UserProfilePanel::rebuild);
    rebuild();
}

QString UserProfilePanel::title() const
{
    const auto *label = findChild<QLabel *>(u"userProfileTitle"_s);
    return label ? label->text() : QString();
}

// Replaces every widget below the card, so pointers obtained from the getters earlier must not be
// kept across this call. The controller and its texts are not touched.
void UserProfilePanel::rebuild()
{
    if (m_content != nullptr) {
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater(); // may hold the selector or button whose signal led here
    }
    m_fields.clear();
    const LanguageTexts &texts = globalData().languageTexts;
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(5);
    const QImage picture = decodePictureText(globalData().currentUser->imageUint8ListString);
    // A null image means the stored text gave no picture; the placeholder icon takes its place in
    // the same size. Both are QAbstractButtons, so the click below is connected in one way for
    // either.
    if (!picture.isNull()) {
        m_picture = new RoundPictureButton(picture);
    } else {
        auto *placeholder = new IconButton(Icon::userPicture, kPictureSize);
        placeholder->setPadding(0);
        placeholder->setColor(AppColors::white);
        m_picture = placeholder;
    }
    m_picture->setObjectName(u"userPictureButton"_s);
    connect(m_picture, &QAbstractButton::clicked, this, [this] { fireAndForget(pickPicture()); });
    header->addWidget(m_picture);
    auto *title = new QLabel(texts.user);
    title->setObjectName(u"userProfileTitle"_s);
    AppTextStyles::title().applyTo(title);
    header->addWidget(title);
    m_save = new IconButton(Icon::contentSave, 30);
    m_save->setObjectName(u"saveUserButton"_s);
    m_save->setColor(AppColors::white);
    connect(m_save, &QAbstractButton::clicked, this, [this] { fireAndForget(save()); });
    header->addWidget(m_save);
    m_logOut = new IconButton(Icon::logout, 30);
    m_logOut->setObjectName(u"logOutButton"_s);
    m_logOut->setColor(AppColors::white);
    connect(m_logOut, &QAbstractButton::clicked, this, [this] { fireAndForget(logOut()); });
    header->addWidget(m_logOut);
    header->addStretch(1);
    column->addLayout(header);
    column->addWidget(separatorLine(AppColors::white, 1));
    column->addSpacing(5);

    auto *rows = new QWidget;
    auto *rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 10, 6, 0);
    rowColumn->setSpacing(15);
    const QPointer<UserProfilePanel> self(this);
    // The selector outlives this function and is itself replaced by the rebuild it starts, hence
    // the guarded pointer rather than a bare this.
    m_language = new LanguageSelector([self] {
        if (!self)
            return;
        // Either the owner rebuilds or the panel does, not both. In the settings screen the
        // callback reaches retranslate, which calls rebuild here along with the title and the
        // other panel.
        if (self->m_onLanguageChanged)
            self->m_onLanguageChanged();
        else
            self->rebuild();
    });
    m_language->setObjectName(u"languageSelector"_s);
    rowColumn->addWidget(m_language);
    const QStringList labels = UserProfileController::labels();
    // fieldCount stands last in the enum and so equals the number of fields. The same index picks
    // the label, the text controller and the object name, which ties their orders together.
    for (int i = 0; i < UserProfileController::fieldCount; ++i) {
        AppTextFieldOptions options;
        options.label = labels[i];
        options.controller = m_controller->text(UserProfileController::Field(i));
        options.keyboardType = i == UserProfileController::email ? KeyboardType::emailAddress : KeyboardType::text;
        auto *field = new AppTextField(std::move(options));
        field->setObjectName(u"profileField-%1"_s.arg(i));
        m_fields.append(field);
        rowColumn->addWidget(field);
    }
    rowColumn->addStretch(1);

    QScrollArea *scroll = transparentScrollArea(rows, u"userProfileScroll"_s);
    column->addWidget(scroll, 1);
    m_layout->addWidget(m_content);
}

// Choosing nothing leaves the picture as it was. A chosen one triggers a rebuild from within
// setPicture, which replaces the very button that was tapped; the new picture is stored only with
// the next save.
QCoro::Task<> UserProfilePanel::pickPicture()
{
    const QPointer<UserProfilePanel> self(this);
    const std::optional<PickedImage> picked = co_await pickImageFromLibrary(this);
    if (!self || !picked)
        co_return;
    m_controller->setPicture(picked->bytes);
}

QCoro::Task<> UserProfilePanel::save()
{
    // Nothing of the panel is used after the await, so no check for its existence is needed here.
    co_await m_controller->saveUserData();
}

QCoro::Task<> UserProfilePanel::logOut()
{
    // Signing out takes time and the button stays active; the flag makes a second tap return
    // without starting another log-out.
    if (m_leaving)
        co_return;
    m_leaving = true;
    const QPointer<UserProfilePanel> self(this);
    co_await UserProfileController::logOut();
    // The panel is the starting point for finding the screen to replace, so it must still exist.
    // If it has gone, the log-in is not opened from here.
    if (self)
        replaceScreenByLogIn(this);
}

} // namespace velumo
