#include "screens/notifications/notifications_dialog.h"

#include "backend/notification_operations.h"
#include "backend/table_test_support.h"
#include "core/notification_queries.h"
#include "platform/async.h"
#include "platform/audio.h"
#include "social/notification_composition.h"
#include "support/log_capture.h"
#include "support/test_data.h"
#include "ui/app_dialog.h"
#include "ui/icon_button.h"
#include "ui/notification_class_gate.h"

#include <QLabel>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

/** Answers the dialog's questions at once and records them. */
class FakePrompts final : public NotificationsPrompts {
public:
    // Typed answer for a field that opens without a draft; leave it empty to play a user who
    // enters nothing.
    QString text;
    bool confirm = true;
    // One entry per prompt, in order. The separator tells the kinds apart: a bare title for
    // askText, "title / question" for askYesNo, "title: message" for tell.
    QStringList asked;
    QStringList drafts;                     ///< what the text field held when it opened, per ask
    std::function<void()> beforeAskingAgain; ///< runs when the field opens with a kept text

    // An empty draft counts as the first ask and gets `text`. A kept draft comes back unchanged,
    // as if the user pressed send again, and the hook runs before that answer so that its effect
    // is in place when the caller retries.
    QCoro::Task<QString> askText(QString title, QString, QString, QString draft) override
    {
        asked.append(title);
        drafts.append(draft);
        if (draft.isEmpty())
            co_return QString(text);
        // The kept text is sent again, once the backend is back.
        if (beforeAskingAgain)
            beforeAskingAgain();
        co_return draft;
    }
    QCoro::Task<bool> askYesNo(QString title, QString question, QString, QString) override
    {
        asked.append(title + u" / "_s + question);
        const bool answer = confirm;
        co_return answer;
    }
    QCoro::Task<> tell(QString title, QString message) override
    {
        asked.append(title + u": "_s + message);
        co_return;
    }
};

} // namespace

/** The notifications dialog over two accounts on the backend stand-in: its cards, read and delete,
 *  replies, voice messages on a fake player, and the choice it hands to the home screen. */
class NotificationsDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Test::TableSession> m_session;
    Test::UserSession m_anna;
    Test::UserSession m_ben;
    // Not owned: init moves the object into setAudioDevices, so use this only between init and
    // cleanup.
    FakeAudioDevices *m_audio = nullptr;
    std::unique_ptr<QWidget> m_window;

    // Sets id and name on top of the defaults from init(), which is enough to address a recipient.
    static UserData userOf(const Test::UserSession &session, const QString &name)
    {
        UserData user = UserData::init();
        user.id = session.userId;
        user.name = name;
        return user;
    }

    /** Anna sends Ben a notification; Ben is then signed in with his list loaded. Gives its id. */
    QString annaSends(NotificationClass kind, const NotificationContent &content = {})
    {
        // composeNotification gets no sender argument, so the sender follows from who is signed
        // in. Anna has to be signed in before the notification is composed and sent.
        m_session->signInAs(m_anna, u"Anna"_s);
        const NotificationData sent = composeNotification(kind, userOf(m_ben, u"Ben"_s), content);
        Test::await(sendNotification(sent));
        // Ben must be signed in before the reload, as the reload fills the global list for the
        // current user. Several calls in a row therefore leave Ben signed in with all his
        // notifications loaded.
        m_session->signInAs(m_ben, u"Ben"_s);
        Test::await(reloadNotifications());
        return sent.id;
    }

    Json notificationsTo(const Test::UserSession &user)
    {
        // Asks the table itself rather than the app's list, so a check sees what was really
        // stored. The query sets no order, so tests pick out a row only where one is expected, or
        // look at all of them.
        return m_session->fixture.sqlRows(u"SELECT * FROM notifications WHERE \"userId\" = $1"_s, {user.userId});
    }

    // Gives the last one when several dialogs are open, and null when there is none.
    AppDialog *openDialog() const
    {
        const auto dialogs = openDialogs(m_window.get());
        return dialogs.isEmpty() ? nullptr : dialogs.last();
    }

    /** Opens the dialog; `done` becomes true when it closed. */
    AppDialog *open(bool *done)
    {
        // The lambda captures nothing on purpose: parameters are copied into the coroutine frame,
        // while captures would live in the closure, which is gone as soon as open() returns with
        // the dialog still up.
        auto run = [](QWidget *context, bool *finished) -> QCoro::Task<> {
            // A named local stays in the coroutine frame until the dialog has closed.
            const QString title = u"Notifications"_s;
            co_await showNotificationsDialog(context, title);
            *finished = true;
        };
        // The dialog is looked up right after this call with no event loop in between, so it has
        // to be up by the coroutine's first suspension. The flag is a local of the calling test,
        // which must wait for it before returning.
        fireAndForget(run(m_window.get(), done));
        AppDialog *dialog = openDialog();
        return dialog;
    }

    // A name can also match a button in a closed section, so hidden ones are passed over.
    // isVisibleTo looks only at the widgets up to the card, so it does not matter whether the card
    // itself is on screen. Null means there is no such button to press, which some tests check
    // for.
    static IconButton *buttonOf(QWidget *card, const QString &name)
    {
        for (auto *button : card->findChildren<IconButton *>(name))
            if (button->isVisibleTo(card))
                return button;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_session = std::make_unique<Test::TableSession>();
    }

    void init()
    {
        // The lists and flags are global, so entries of an earlier test would otherwise turn up in
        // this one.
        resetGlobalData();
        auto audio = std::make_unique<FakeAudioDevices>();
        // The raw pointer has to be taken before the move on the next line empties `audio`.
        m_audio = audio.get();
        setAudioDevices(std::move(audio));
        // Ben comes first because Anna's account is created with his id. His own account gets no
        // such list, which the reply test relies on.
        m_ben = m_session->newAccount(u"ben"_s, u"Ben"_s);
        m_anna = m_session->newAccount(u"anna"_s, u"Anna"_s, {m_ben.userId});
        m_window = std::make_unique<QWidget>();
        m_window->resize(410, 900);
        m_window->show();
    }

    void cleanup()
    {
        // Runs even when the test started no outage: the session is shared, so one left over from
        // a test that failed midway would break the next.
        m_session->endOutage();
        // The window goes before the audio devices, as a dialog under it may still hold a player
        // that came from them.
        m_window.reset();
        setAudioDevices(nullptr);
        resetGlobalData();
    }

    void cleanupTestCase() { m_session.reset(); }

    void eachEntryIsACardShowingTheSectionOfItsClass()
    {
        annaSends(NotificationClass::textMessage, {.messageText = u"<b>Hallo</b>"_s});
        annaSends(NotificationClass::carShare, {.sharedDataId = u"car-1"_s, .sharedDescription = u"ID.3"_s});
        const QString audioId = annaSends(NotificationClass::audioMessage, {.messageAudio = u"AAEC"_s});
        // A leftover choice is planted here so that the comparison after Escape proves it was
        // cleared, not merely never set.
        globalLists().shareSelection = {NotificationClass::carShare, u"someone"_s, u"x"_s};
        bool done = false;
        AppDialog *dialog = open(&done);
        QVERIFY(dialog);
        auto *view = dialog->findChild<NotificationsView *>();
        QCOMPARE(view->builtCards(), 3);
        const auto &list = globalLists().notificationList;
        QWidget *text = view->card(list[0]->id);
        // Other users' text stays text, and only the text message's section shows.
        QCOMPARE(text->findChild<QLabel *>(u"messageText"_s)->textFormat(), Qt::PlainText);
        QCOMPARE(text->findChild<QLabel *>(u"messageText"_s)->text(), u"<b>Hallo</b>"_s);
        // Counts the open class gates in the card; exactly one may be open, or the card would show
        // sections of other classes too.
        int open = 0;
        for (auto *gate : text->findChildren<NotificationClassGate *>())
            open += gate->isOpen() ? 1 : 0;
        QCOMPARE(open, 1);
        QVERIFY(buttonOf(view->card(list[0]->id), u"replyButton"_s));
        QVERIFY(buttonOf(view->card(list[1]->id), u"acceptButton"_s));
        QVERIFY(!buttonOf(view->card(list[1]->id), u"playButton"_s));
        QVERIFY(buttonOf(view->card(audioId), u"playButton"_s));
        QVERIFY(!buttonOf(view->card(audioId), u"pauseButton"_s));

        // The read toggle flips at once and is stored.
        QVERIFY(globalData().hasUnreadNotifications || anyUnreadNotification());
        // Loops over a copy, because a click may change the global list while the loop is running.
        for (const auto &entry : QList(list))
            buttonOf(view->card(entry->id), u"readToggle"_s)->click();
        QVERIFY(!globalData().hasUnreadNotifications);
        // The unread flag was checked without waiting, but the rows change only once the requests
        // are through, so all three are read again until they agree.
        QTRY_COMPARE(notificationsTo(m_ben)[0]["read"].get<bool>() && notificationsTo(m_ben)[1]["read"].get<bool>() &&
                         notificationsTo(m_ben)[2]["read"].get<bool>(),
                     true);

        // Escape leaves no choice, whatever was chosen before.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(done);
        QCOMPARE(globalLists().shareSelection, ShareSelection());
    }

    void acceptingRecordsTheChoiceAndKeepsTheNotification_data()
    {
        // `kind` is the class received and `chosen` the class recorded. They differ only in
        // "position-stop", where the same card offers a second button that records
        // stopActualPositionShare.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<bool>("withData");
        QTest::newRow("car") << int(NotificationClass::carShare) << u"acceptButton"_s << int(NotificationClass::carShare) << true;
        QTest::newRow("route") << int(NotificationClass::routeShare) << u"acceptButton"_s << int(NotificationClass::routeShare) << true;
        QTest::newRow("trust") << int(NotificationClass::trustedUserAdded) << u"acceptButton"_s
                               << int(NotificationClass::trustedUserAdded) << false;
        QTest::newRow("position") << int(NotificationClass::actualPositionShare) << u"acceptButton"_s
                                  << int(NotificationClass::actualPositionShare) << false;
        QTest::newRow("position-stop") << int(NotificationClass::actualPositionShare) << u"stopButton"_s
                                       << int(NotificationClass::stopActualPositionShare) << false;
    }
    void acceptingRecordsTheChoiceAndKeepsTheNotification()
    {
        QFETCH(int, kind);
        QFETCH(QString, button);
        QFETCH(int, chosen);
        QFETCH(bool, withData);
        // The record id is sent with every class, so the rows with `withData` false prove that
        // accepting leaves it out of the choice.
        const QString id =
            annaSends(NotificationClass(kind), {.sharedDataId = u"record-7"_s, .sharedDescription = u"Shared"_s});
        bool done = false;
        AppDialog *dialog = open(&done);
        auto *view = dialog->findChild<NotificationsView *>();
        buttonOf(view->card(id), button)->click();
        QTRY_VERIFY(done);
        // The second field is the sender. For "position-stop" the expected choice is
        // stopActualPositionShare, Anna's id and an empty record id.
        const ShareSelection expected{NotificationClass(chosen), m_anna.userId, withData ? u"record-7"_s : QString()};
        QCOMPARE(globalLists().shareSelection, expected);
        // The home screen deletes it once the shared record is stored.
        QCOMPARE(notificationsTo(m_ben).size(), std::size_t(1));
        QCOMPARE(globalLists().notificationList.size(), 1);
    }

    void deleteRemovesTheEntryEverywhere()
    {
        const QString first = annaSends(NotificationClass::textMessage, {.messageText = u"one"_s});
        const QString second = annaSends(NotificationClass::textMessage, {.messageText = u"two"_s});
        FakePrompts prompts;
        // No player is passed, since nothing is played here.
        NotificationsDialogController controller(prompts, nullptr);
        // The entry has to go from three places: the controller's entries, the global list and the
        // table. Two were sent, so one must be left in each, and it must be the second.
        Test::await(controller.deleteEntry(first));
        QCOMPARE(controller.entries().size(), 1);
        QCOMPARE(controller.entries()[0]->id, second);
        QCOMPARE(globalLists().notificationList.size(), 1);
        QCOMPARE(notificationsTo(m_ben).size(), std::size_t(1));
    }

    void aReplyGoesToTheSender_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("sent");
        // Only a typed text that is also confirmed goes out; the other two rows each take away one
        // of these conditions.
        QTest::newRow("sent") << u"Bin gleich da"_s << true << true;
        QTest::newRow("empty-text-asks-nothing-more") << QString() << true << false;
        QTest::newRow("refused") << u"Bin gleich da"_s << false << false;
    }
    void aReplyGoesToTheSender()
    {
        QFETCH(QString, typed);
        QFETCH(bool, confirm);
        QFETCH(bool, sent);
        // Ben does not trust Anna: a reply reaches her all the same.
        const QString id = annaSends(NotificationClass::textMessage, {.messageText = u"Wo bist du?"_s});
        FakePrompts prompts;
        prompts.text = typed;
        prompts.confirm = confirm;
        NotificationsDialogController controller(prompts, nullptr);
        // Forgets the requests made by annaSends, whose own POST to notifications would otherwise
        // be counted in the check that nothing was sent.
        m_session->clearRequests();
        Test::await(controller.reply(id));
        const LanguageTexts &texts = globalData().languageTexts;
        if (typed.isEmpty()) {
            // The title of the text field is the only entry, so neither the yes/no question nor a
            // message followed the empty text.
            QCOMPARE(prompts.asked, QStringList{texts.sendTextMessageTitle});
        }
        if (sent) {
            QTRY_COMPARE(notificationsTo(m_anna).size(), std::size_t(1));
            const Json reply = notificationsTo(m_anna)[0];
            QCOMPARE(QString::fromStdString(reply["messageText"].get<std::string>()), typed);
            // In the reply the roles are swapped: the row belongs to Anna, and sharedUserId names
            // Ben as its sender.
            QCOMPARE(QString::fromStdString(reply["sharedUserId"].get<std::string>()), m_ben.userId);
            QCOMPARE(QString::fromStdString(reply["notificationClass"].get<std::string>()), u"textMessage"_s);
            QCOMPARE(prompts.asked.last(), texts.textMessage + u": "_s + texts.textMessageSent);
        } else {
            QCOMPARE(m_session->requestLines().filter(u"POST notifications"_s).size(), 0);
        }
    }

    void aReplyThatCannotBeSentIsKept_data()
    {
        using Outage = Test::TableSession::Outage;
        // An error answer, a connection cut off and one never accepted reach the client in
        // different ways, yet must end the same for the user.
        QTest::addColumn<Outage>("outage");
        QTest::newRow("status-503") << Outage::status;
        QTest::newRow("dropped-connection") << Outage::dropped;
        QTest::newRow("refused-connection") << Outage::refused;
    }
    /** The backend is down while the reply goes: the user is told it was not sent, the text field
     *  opens again holding the reply, and the reply reaches the sender once the backend is back. */
    void aReplyThatCannotBeSentIsKept()
    {
        QFETCH(Test::TableSession::Outage, outage);
        // Has to be sent before the outage starts, because it needs the very request that the
        // outage blocks.
        const QString id = annaSends(NotificationClass::textMessage, {.messageText = u"Wo bist du?"_s});
        FakePrompts prompts;
        prompts.text = u"Bin gleich da"_s;
        // The outage lasts exactly until the field opens again, so the first attempt must fail and
        // the second can pass.
        prompts.beforeAskingAgain = [this] { m_session->endOutage(); };
        NotificationsDialogController controller(prompts, nullptr);
        m_session->startOutage(outage, "POST", u"notifications"_s);

        Test::await(controller.reply(id));

        const LanguageTexts &texts = globalData().languageTexts;
        // The filter keeps the messages and drops the plain titles, leaving the two results in
        // order: first not sent, then sent.
        QCOMPARE(prompts.asked.filter(texts.textMessage + u": "_s),
                 (QStringList{texts.textMessage + u": "_s + texts.textMessageNotSent,
                              texts.textMessage + u": "_s + texts.textMessageSent}));
        QCOMPARE(prompts.drafts, (QStringList{QString(), u"Bin gleich da"_s}));
        // One row, not two: the failed attempt must leave nothing behind that the second would
        // duplicate.
        QCOMPARE(notificationsTo(m_anna).size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(notificationsTo(m_anna)[0]["messageText"].get<std::string>()),
                 u"Bin gleich da"_s);
    }

    void aVoiceMessagePlaysFromItsFile()
    {
        // The length is given because the data begins with a zero byte, where a plain C string
        // would end. The 16 bytes are the 15 written out plus the literal's closing zero.
        const QByteArray recording("\x00\x01\x02 AAC bytes \xff", 16);
        const QString id =
            annaSends(NotificationClass::audioMessage, {.messageAudio = QString::fromLatin1(recording.toBase64())});
        bool done = false;
        AppDialog *dialog = open(&done);
        auto *view = dialog->findChild<NotificationsView *>();
        // Ask for the player only after the dialog is open, since it is the opening that creates
        // it.
        FakeAudioPlayer *player = m_audio->lastPlayer();
        QVERIFY(player);
        buttonOf(view->card(id), u"playButton"_s)->click();
        QTRY_COMPARE(player->playedBytes.size(), 1);
        QCOMPARE(player->playedBytes[0], recording);
        QVERIFY(player->playedPaths[0].endsWith(u"/audioMessage.wav"_s));
        // Playing a message also marks it as read, in the table too.
        QTRY_VERIFY(notificationsTo(m_ben)[0]["read"].get<bool>());
        QTRY_VERIFY(buttonOf(view->card(id), u"pauseButton"_s));
        buttonOf(view->card(id), u"pauseButton"_s)->click();
        QCOMPARE(player->state(), PlayerState::paused);
        // The same button resumes: it stays in place while paused and goes only when the playback
        // has finished.
        buttonOf(view->card(id), u"pauseButton"_s)->click();
        QCOMPARE(player->state(), PlayerState::playing);
        player->finish();
        QTRY_VERIFY(!buttonOf(view->card(id), u"pauseButton"_s));

        // The close button: no choice, and the player is released.
        dialog->findChild<IconButton *>(u"closeButton"_s)->click();
        QTRY_VERIFY(done);
        QCOMPARE(globalLists().shareSelection, ShareSelection());
    }

    void aMessageThatIsNoVoiceMessageIsNotPlayed_data()
    {
        QTest::addColumn<QString>("audio");
        QTest::newRow("not-base64") << u"<script>"_s;
        QTest::newRow("bad-padding") << u"AAE"_s;
        // 12 * 1024 * 1024 letters are 12582912, a multiple of four and all in the base64
        // alphabet. They would decode to 9437184 bytes, so only the size can be the reason to
        // refuse them.
        QTest::newRow("too-large") << QString(12 * 1024 * 1024, u'A');
    }
    void aMessageThatIsNoVoiceMessageIsNotPlayed()
    {
        QFETCH(QString, audio);
        auto notification = std::make_shared<NotificationData>();
        notification->notificationClass = NotificationClass::audioMessage;
        notification->messageAudio = audio;
        // The entry goes straight into the global list with no backend row, as the refusal is
        // local.
        globalLists().notificationList = {notification};
        FakePrompts prompts;
        auto player = std::make_unique<FakeAudioPlayer>();
        // Keeps a view of the player, which the controller owns from the next line on.
        FakeAudioPlayer *raw = player.get();
        NotificationsDialogController controller(prompts, std::move(player));
        Test::LogCapture log;
        Test::await(controller.play(notification->id));
        QCOMPARE(log.errorsStartingWith(u"NotificationsDialog - playAudioNotification: "_s), 1);
        QVERIFY(raw->playedPaths.isEmpty());
        // A message that could not be played must stay unread.
        QVERIFY(!notification->read);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included below,
// after the class; the build fails without it.
QTEST_MAIN(NotificationsDialogTest)
#include "notifications_dialog_test.moc"
