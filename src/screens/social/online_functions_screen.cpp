/*
 * Draws the trusted-users tab from the controller's state and hands each press back to it. build()
 * makes the fixed parts once, the constructor then connects the changed signal to render(), and
 * render() fills in the switch, the banner and the rows, so build() has to run first. No press
 * edits the view itself: a button starts a controller task through fireAndForget, and the view
 * follows when the controller emits changed. The default prompts hold the screen weakly, because a
 * waiting task can still ask something after the screen has gone.
 */
#include "screens/social/online_functions_screen.h"

#include "core/global_data.h"
#include "l10n/language_texts.h"
#include "platform/async.h"
#include "screens/shared/trusted_user_picker_dialog.h"
#include "ui/app_colors.h"
#include "ui/app_text_styles.h"
#include "ui/icon_button.h"
#include "screens/controls/on_off_switch.h"
#include "ui/scrolling_text.h"
#include "ui/separator_line.h"
#include "ui/shared_dialogs.h"
#include "screens/controls/transparent_scroll_area.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// Answers the controller's questions with dialogs. The two questions inherited from SharingPrompts
// go to the sharing prompts made for the same widget; the text input and the message are shown
// from here and check the widget first.
class DialogOnlineFunctionsPrompts final : public OnlineFunctionsPrompts {
public:
    explicit DialogOnlineFunctionsPrompts(QWidget *context)
        : m_context(context), m_sharing(makeDialogSharingPrompts(context))
    {
    }

    QCoro::Task<bool> askYesNo(QString title, QString text, QString yesLabel, QString noLabel) override
    {
        co_return co_await m_sharing->askYesNo(std::move(title), std::move(text), std::move(yesLabel),
                                               std::move(noLabel));
    }
    QCoro::Task<std::optional<UserData>> pickTrustedUser(QList<UserData> candidates) override
    {
        co_return co_await m_sharing->pickTrustedUser(std::move(candidates));
    }
    QCoro::Task<QString> askText(QString title, QString cancelLabel, QString confirmLabel, QString text) override
    {
        // Without the widget no dialog can open. The empty string is what a cancelled input gives
        // too, so the controller needs no separate case for it.
        if (!m_context)
            co_return QString();
        co_return co_await showTextInputDialog(m_context, std::move(title), std::move(cancelLabel),
                                               std::move(confirmLabel), std::move(text));
    }
    QCoro::Task<> showMessage(QString title, QString text) override
    {
        // The dialog takes the text before the title, the reverse of this method's own order. Both
        // are QStrings, so the compiler would not notice a swap. With the widget gone the task
        // just finishes, as if the message had been acknowledged.
        if (m_context)
            co_await showMessageDialog(m_context, std::move(text), std::move(title));
    }

private:
    // Becomes null when the widget is destroyed. The controller holds the prompts through a shared
    // pointer, so they are not bound to the widget's lifetime.
    QPointer<QWidget> m_context;
    std::shared_ptr<SharingPrompts> m_sharing;
};

// Used by both resizeEvent() and render(), which have to agree on it. The banner row's margins of
// 8 above and below leave 60 - 16 = 44 pixels for the text.
constexpr int kBannerHeight = 60;
constexpr double kBannerTextSpeed = 60.0; // pixels per second: readable while it moves
constexpr int kBannerTextGap = 80;

// The button is made without a parent; it gets one when its layout is installed on a widget or
// added to a layout that is.
IconButton *whiteButton(Icon icon, int size)
{
    auto *button = new IconButton(icon, size);
    button->setColor(AppColors::white);
    return button;
}

} // namespace

std::shared_ptr<OnlineFunctionsPrompts> makeDialogOnlineFunctionsPrompts(QWidget *context)
{
    return std::make_shared<DialogOnlineFunctionsPrompts>(context);
}

OnlineFunctionsScreen::OnlineFunctionsScreen(QWidget *parent) : OnlineFunctionsScreen(nullptr, parent) {}

// Null prompts mean the dialog ones. They can take `this` in the initializer list because the
// BackgroundPage base is complete by then. The controller is a child of the screen and is deleted
// with it.
OnlineFunctionsScreen::OnlineFunctionsScreen(std::shared_ptr<OnlineFunctionsPrompts> prompts, QWidget *parent)
    : BackgroundPage(u":/assets/images/social.png"_s, AppColors::backgroundTranslucent, parent),
      m_controller(new OnlineFunctionsController(prompts ? std::move(prompts) : makeDialogOnlineFunctionsPrompts(this),
                                                 this))
{
    setObjectName(u"onlineFunctionsScreen"_s);
    build();
    connect(m_controller, &OnlineFunctionsController::changed, this, &OnlineFunctionsScreen::render);
    // The first drawing is called directly, since no changed signal is needed for the state that
    // already exists.
    render();
}

void OnlineFunctionsScreen::build()
{
    const LanguageTexts &texts = globalData().languageTexts;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_appBar = new AppBar(texts.onlineFunctions, AppColors::background);
    outer->addWidget(m_appBar);

    auto *card = new RoundedCard(AppColors::cardBackground);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(10, 10, 10, 10);
    cardColumn->setSpacing(10);
    m_deny = new OnOffSwitch(texts.denyAllSocialContacts, texts.denyAllSocialContacts);
    m_deny->setObjectName(u"denyAllSwitch"_s);
    // clicked comes from a press only, not from the setChecked() in render(), so showing the
    // stored value does not store it again. `deny` is the state after the press.
    connect(m_deny, &QAbstractButton::clicked, this,
            [this](bool deny) { fireAndForget(m_controller->setDenyAllSocialContacts(deny)); });
    cardColumn->addWidget(m_deny);

    auto *panel = new RoundedCard(AppColors::background);
    panel->setObjectName(u"trustedUsersPanel"_s);
    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(8, 8, 8, 8);
    panelColumn->setSpacing(5);
    auto *header = new QHBoxLayout;
    m_reload = whiteButton(Icon::refresh, 30);
    m_reload->setObjectName(u"reloadTrustedUsersButton"_s);
    connect(m_reload, &QAbstractButton::clicked, this, [this] { fireAndForget(m_controller->reload()); });
    header->addWidget(m_reload);
    auto *title = new QLabel(texts.trustedUsers);
    AppTextStyles::title().applyTo(title);
    header->addWidget(title);
    header->addSpacing(10);
    m_add = whiteButton(Icon::plus, 30);
    m_add->setObjectName(u"addTrustedUserButton"_s);
    connect(m_add, &QAbstractButton::clicked, this, [this] { fireAndForget(m_controller->addTrustedUser()); });
    header->addWidget(m_add);
    header->addStretch(1);
    panelColumn->addLayout(header);
    panelColumn->addWidget(separatorLine(AppColors::white, 1));

    auto *rows = new QWidget;
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(8, 8, 8, 8);
    m_rows->setSpacing(6);
    // The stretch stays the last item for good. It takes the spare height, so a short list sits at
    // the top instead of spreading over the panel.
    m_rows->addStretch(1);
    QScrollArea *scroll = transparentScrollArea(rows, u"trustedUsersList"_s);
    panelColumn->addWidget(scroll, 1);
    cardColumn->addWidget(panel, 1);

    auto *margin = new QVBoxLayout;
    margin->setContentsMargins(10, 10, 10, 10);
    margin->addWidget(card);
    outer->addLayout(margin, 1);

    // Over everything else, outside the layout: the tab below does not move when it shows.
    m_banner = new RoundedCard(AppColors::background, this);
    m_banner->setObjectName(u"recordingBanner"_s);
    m_banner->setRadius(2);
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(8, 8, 8, 8);
    auto *running = new ScrollingText(texts.messageRecordingActive, kBannerTextSpeed, kBannerTextGap);
    running->setTextStyle(AppTextStyles::title());
    running->setBackground(AppColors::background); // the card's colour: its repaints stay inside it
    bannerRow->addWidget(running);
    m_banner->hide();
}

QWidget *OnlineFunctionsScreen::recordingBanner() const
{
    return m_banner;
}

void OnlineFunctionsScreen::resizeEvent(QResizeEvent *event)
{
    BackgroundPage::resizeEvent(event);
    m_banner->setGeometry(0, 0, width(), kBannerHeight);
}

// Runs at construction and after each changed signal. The rows are not compared with the old ones:
// all are dropped and built again from the current list.
void OnlineFunctionsScreen::render()
{
    {
        // The switch follows the stored value here; the blocker keeps its toggled signal from
        // being sent for a change that no user made.
        const QSignalBlocker blocker(m_deny);
        m_deny->setChecked(OnlineFunctionsController::denyAllSocialContacts());
    }
    // Set here as well as in resizeEvent(), because the first render runs in the constructor,
    // before any resize event.
    m_banner->setGeometry(0, 0, width(), kBannerHeight);
    m_banner->setVisible(m_controller->recordingActive());
    m_banner->raise();
    for (QWidget *row : std::as_const(m_rowWidgets)) {
        m_rows->removeWidget(row);
        // deleteLater() acts only when control is back in the event loop. Until then the old row
        // is still a child of the list, and without hide() it would show together with the new
        // rows.
        row->hide();
        row->deleteLater(); // may hold the button whose action led here
    }
    // Emptied before the new rows are added, so rows() hands out no widget that is waiting for
    // deletion.
    m_rowWidgets.clear();
    const QList<UserData> users = OnlineFunctionsController::trustedUsers();
    for (qsizetype i = 0; i < users.size(); ++i) {
        // A copy of the id, not an index or a reference into `users`: the list ends with this
        // method, while the button handlers below keep their own copy for as long as the row
        // lives.
        const QString userId = users[i].id;
        auto *row = new QWidget;
        row->setObjectName(u"trustedUserRow"_s);
        row->setProperty("userId", userId);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        IconButton *voice = whiteButton(Icon::microphone, 30);
        voice->setObjectName(u"voiceMessageButton"_s);
        connect(voice, &QAbstractButton::clicked, this,
                [this, userId] { fireAndForget(m_controller->toggleVoiceMessageToUser(userId)); });
        line->addWidget(voice);
        IconButton *text = whiteButton(Icon::textMessage, 30);
        text->setObjectName(u"textMessageButton"_s);
        connect(text, &QAbstractButton::clicked, this,
                [this, userId] { fireAndForget(m_controller->sendTextMessageToUser(userId)); });
        line->addWidget(text);
        auto *name = new QLabel(users[i].name);
        name->setObjectName(u"trustedUserName"_s);
        name->setTextFormat(Qt::PlainText); // another user's own text
        AppTextStyles::title().applyTo(name);
        // The name takes the spare width, which keeps the remove buttons of all rows in one column
        // at the right edge.
        line->addWidget(name, 1);
        IconButton *remove = whiteButton(Icon::deleteForever, 30);
        remove->setObjectName(u"removeTrustedUserButton"_s);
        connect(remove, &QAbstractButton::clicked, this,
                [this, userId] { fireAndForget(m_controller->removeTrustedUser(userId)); });
        line->addWidget(remove);
        // The old rows are out of the layout by now, so index i lies before the stretch: with two
        // users the rows take 0 and 1 and the stretch moves to 2.
        m_rows->insertWidget(int(i), row);
        m_rowWidgets.append(row);
    }
}

} // namespace velumo
