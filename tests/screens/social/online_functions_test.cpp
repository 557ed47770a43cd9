/*
 * Tests the online-functions screen against a backend session, with fakes in place of the
 * questions to the user and of the audio devices. A test creates accounts, signs in as one of
 * them, opens the screen and then presses its buttons or calls its controller. Results are read
 * from three sides: the titles and messages recorded by FakePrompts, the recorder's state, and the
 * database rows fetched by SQL. The session is shared by all tests, while prompts, audio devices
 * and global data are new for each. The answers must be set in the fake before the press that
 * leads to the question.
 */
#include "screens/social/online_functions_screen.h"

#include "backend/database_backend_supabase.h"
#include "backend/user_operations.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "platform/audio.h"
#include "social/voice_messages.h"
#include "ui/icon_button.h"
#include "ui/scrolling_text.h"
#include "screens/controls/on_off_switch.h"

#include "backend/table_test_support.h"
#include "support/await.h"
#include "support/test_data.h"

#include <QFile>
#include <QLabel>
#include <QtTest>

#include <functional>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

/** Answers at once and remembers what was asked. */
class FakePrompts final : public OnlineFunctionsPrompts {
public:
    // The answer to every yes/no question until a test changes it.
    bool yes = true;
    // What the user enters when the text field opens empty.
    QString typed;
    QStringList drafts;                     ///< what the text field held when it opened, per ask
    std::function<void()> beforeAskingAgain; ///< runs when the field opens with a kept text
    bool sendAgain = true;                   ///< a kept text is sent again (else the ask is cancelled)
    QString pickId; ///< the candidate chosen; none when no candidate has it
    // The candidates of the latest pick, kept so that a test can check who was offered and who was
    // left out.
    QList<UserData> offered;
    QStringList asked;   ///< yes/no titles
    QStringList messages; ///< "title: text" of the messages shown

    QCoro::Task<bool> askYesNo(QString title, QString, QString, QString) override
    {
        asked.append(title);
        co_return bool(yes);
    }
    QCoro::Task<std::optional<UserData>> pickTrustedUser(QList<UserData> candidates) override
    {
        // Recorded before the search, so the list can be checked even when nobody is picked.
        offered = candidates;
        for (const UserData &candidate : candidates) {
            if (candidate.id == pickId)
                co_return candidate;
        }
        co_return std::nullopt;
    }
    QCoro::Task<QString> askText(QString, QString, QString, QString text) override
    {
        drafts.append(text);
        // An empty text means the first ask, which is answered with `typed`. A text that is
        // already there was kept after a failed sending, and that case is handled below.
        if (text.isEmpty()) {
            QString copy = typed;
            co_return copy;
        }
        // Runs before the answer is given, so a test can change the backend's state between the
        // failed attempt and the next one.
        if (beforeAskingAgain)
            beforeAskingAgain();
        co_return sendAgain ? text : QString();
    }
    QCoro::Task<> showMessage(QString title, QString text) override
    {
        messages.append(title + u": "_s + text);
        co_return;
    }
};

QStringList idsOf(const QList<UserData> &users)
{
    QStringList ids;
    for (const UserData &user : users)
        ids.append(user.id);
    return ids;
}

} // namespace

/** The online-functions tab as two (or three) accounts of the backend stand-in, real widgets
 *  offscreen, the questions answered by a fake. */
class OnlineFunctionsTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Test::TableSession> m_session;
    // Shared with the open screen, so a test can still change the answers and read the records
    // while the screen uses them.
    std::shared_ptr<FakePrompts> m_prompts;
    std::unique_ptr<OnlineFunctionsScreen> m_screen;
    // Not owned: init() hands the devices over to setAudioDevices(), and this pointer serves to
    // steer and inspect them during the test.
    FakeAudioDevices *m_audio = nullptr;

    /** A finished account (its row has the e-mail) open to contact, trusting `trusted`. */
    Test::UserSession account(const QString &userName, const QString &name, const QStringList &trusted = {})
    {
        const Test::UserSession user = m_session->newAccount(userName, name, trusted);
        // The e-mail goes in by SQL and in lower case.
        m_session->fixture.sqlExec(u"update public.\"userData\" set email = $1 where id = $2"_s,
                                   {user.email.toLower(), user.userId});
        return user;
    }

    /** Signs in as `user` with its row loaded as the signed-in user and its trusted users read. */
    void signInAs(const Test::UserSession &user)
    {
        // The session changes first, because the two reads after it are meant to run as the new
        // user. Each is awaited, so the global user and its trusted users are complete when this
        // returns.
        m_session->signInAs(user);
        globalData().currentUser = std::make_shared<UserData>(Test::await(fetchUserForLogIn(user.userId)));
        Test::await(reloadTrustedUsers(globalData().currentUser));
    }

    // Replaces a screen opened before. The pointer returned stays owned by m_screen and is valid
    // until the next open() or cleanup(). The width of 410 is also the width expected of the
    // recording banner.
    OnlineFunctionsScreen *open()
    {
        m_screen = std::make_unique<OnlineFunctionsScreen>(m_prompts, nullptr);
        m_screen->resize(410, 900);
        m_screen->show();
        return m_screen.get();
    }

    // Reads the column from the database and not from the global user, so it shows what was really
    // stored. It gives the ids as one string, and an empty one when there is no row.
    QString trustedUsersOf(const Test::UserSession &user)
    {
        const auto rows = m_session->fixture.sqlRows(u"select \"trustedUsers\" from public.\"userData\" where id = $1"_s,
                                                     {user.userId});
        return rows.empty() ? QString() : QString::fromStdString(rows.front()["trustedUsers"].get<std::string>());
    }

    // Reads by SQL, whoever is signed in, so a test can look at another user's notifications
    // without changing the session.
    QList<nlohmann::json> notificationsTo(const Test::UserSession &user)
    {
        QList<nlohmann::json> found;
        for (const auto &row : m_session->fixture.sqlRows(
                 u"select \"notificationClass\", \"sharedUserId\", \"messageText\", \"messageAudio\" "
                 u"from public.notifications "
                 u"where \"userId\" = $1"_s,
                 {user.userId}))
            found.append(row);
        return found;
    }

    // Finds a row by the "userId" property set on its widget, since the position in the list may
    // change. Gives null when the user has no row.
    static QWidget *rowOf(OnlineFunctionsScreen *screen, const QString &userId)
    {
        for (QWidget *row : screen->rows()) {
            if (row->property("userId").toString() == userId)
                return row;
        }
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
        resetGlobalData();
        resetGlobalLists();
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
        m_prompts = std::make_shared<FakePrompts>();
        m_session->clearRequests();
        auto audio = std::make_unique<FakeAudioDevices>();
        // The raw pointer is taken before the unique_ptr is moved away in the next line.
        m_audio = audio.get();
        setAudioDevices(std::move(audio));
    }

    void cleanup()
    {
        m_screen.reset();
        // An outage left over from a failed test would otherwise break the requests of the next
        // one.
        m_session->endOutage();
    }
    void cleanupTestCase() { m_session.reset(); }

    // The column is the answer to the question asked when the switch is turned on: "no" rejects
    // new contacts only, "yes" also removes the existing links.
    void denyAllClosesTheUserToContact_data()
    {
        QTest::addColumn<bool>("removeLinks");
        QTest::newRow("reject contacts only") << false;
        QTest::newRow("completely remove contact links") << true;
    }

    void denyAllClosesTheUserToContact()
    {
        QFETCH(bool, removeLinks);
        const Test::UserSession anna = account(u"anna"_s, u"Anna Demo"_s);
        const Test::UserSession ben = account(u"ben"_s, u"Ben Demo"_s, {anna.userId});
        // Ben looks first, while Anna is still open to contact. Without this check the last one
        // could pass simply because Anna was never listed.
        signInAs(ben);
        QVERIFY(idsOf(Test::await(databaseBackend().userDataSearchAndLoad())).contains(anna.userId));

        signInAs(anna);
        OnlineFunctionsScreen *screen = open();
        QVERIFY(!screen->denySwitch()->isChecked());
        m_prompts->yes = removeLinks;
        QTest::mouseClick(screen->denySwitch(), Qt::LeftButton);
        // The press returns before the row is written, so the database is asked again and again
        // until the flag is true or 10 seconds have passed.
        QTRY_COMPARE_WITH_TIMEOUT(m_session->fixture
                                      .sqlRows(u"select \"denyAllSocialContacts\" from public.\"userData\" where id = $1"_s,
                                               {anna.userId})
                                      .front()["denyAllSocialContacts"]
                                      .get<bool>(),
                                  true, 10000);
        QCOMPARE(m_prompts->asked, QStringList{u"Removing the assignments"_s});
        // Read once without waiting, so the links must be dealt with by the time the flag reads
        // true. With "yes" Ben's list is empty; with "no" it still holds Anna's id.
        QCOMPARE(trustedUsersOf(ben), removeLinks ? QString() : anna.userId);

        // Ben's directory no longer offers Anna.
        signInAs(ben);
        QVERIFY(!idsOf(Test::await(databaseBackend().userDataSearchAndLoad())).contains(anna.userId));
    }

    void addsATrustedUserThroughARequest()
    {
        const Test::UserSession ben = account(u"ben"_s, u"Ben Demo"_s);
        const Test::UserSession closed = account(u"closed"_s, u"Closed Demo"_s);
        // Closed straight in the database, before Anna looks for candidates, so that the offered
        // list has somebody to leave out.
        m_session->fixture.sqlExec(u"update public.\"userData\" set \"denyAllSocialContacts\" = true where id = $1"_s,
                                   {closed.userId});
        const Test::UserSession anna = account(u"anna"_s, u"Anna Demo"_s);
        signInAs(anna);
        OnlineFunctionsScreen *screen = open();
        m_prompts->pickId = ben.userId;

        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_prompts->offered.isEmpty(), 10000);
        QVERIFY2(idsOf(m_prompts->offered).contains(ben.userId), qPrintable(idsOf(m_prompts->offered).join(u' ')));
        // The message is the last step seen by the user; once it is there, the list offered before
        // it can be checked in full.
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts->messages.size(), 1, 10000);
        QVERIFY(!idsOf(m_prompts->offered).contains(closed.userId)); // closed to contact
        QVERIFY(!idsOf(m_prompts->offered).contains(anna.userId));   // not oneself
        QCOMPARE(m_prompts->messages.first(),
                 u"Trusted users: A notification has been sent to the user.\nOnly when the user confirms the "
                 u"assignment will they be added to the trusted users!"_s);
        QTRY_COMPARE_WITH_TIMEOUT(notificationsTo(ben).size(), 1, 10000);
        // Ben gets a request that names Anna as the sender, and not a finished link: he has to
        // confirm it first.
        QCOMPARE(notificationsTo(ben).first()["notificationClass"].get<std::string>(), "trustedUserAdded");
        QCOMPARE(QString::fromStdString(notificationsTo(ben).first()["sharedUserId"].get<std::string>()), anna.userId);
    }

    void choosingAUserAlreadyTrustedSendsNothing()
    {
        const Test::UserSession ben = account(u"ben"_s, u"Ben Demo"_s);
        const Test::UserSession anna = account(u"anna"_s, u"Anna Demo"_s, {ben.userId});
        signInAs(anna);
        OnlineFunctionsScreen *screen = open();
        m_prompts->pickId = ben.userId;
        // Nothing is shown or sent in this case, so the changed signal is the only sign that the
        // press was handled. The spy has to be connected before the click to catch it.
        QSignalSpy changed(&screen->controller(), &OnlineFunctionsController::changed);
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 10000);
        QVERIFY(m_prompts->messages.isEmpty());
        QVERIFY(notificationsTo(ben).isEmpty());
    }

    /** The rows act on their user's id: the list is reloaded in another order between the build of the
     *  rows and the press, and still the pressed row's user is messaged and removed. */
    void rowsMessageAndRemoveTheirOwnUser()
    {
        const Test::UserSession ben = account(u"ben"_s, u"Ben Demo"_s);
        const Test::UserSession carl = account(u"carl"_s, u"Carl Demo"_s);
        const Test::UserSession anna = account(u"anna"_s, u"Anna Demo"_s, {ben.userId, carl.userId});
        // Both users trust Anna in return, so the removal can be checked on both sides: Ben's link
        // to her must go and Carl's must stay.
        m_session->fixture.sqlExec(u"update public.\"userData\" set \"trustedUsers\" = $1 where id in ($2, $3)"_s,
                                   {anna.userId, ben.userId, carl.userId});
        signInAs(anna);
        OnlineFunctionsScreen *screen = open();
        QCOMPARE(screen->rows().size(), 2);
        QWidget *benRow = rowOf(screen, ben.userId);
        QVERIFY(benRow);
        QCOMPARE(benRow->findChild<QLabel *>(u"trustedUserName"_s)->text(), u"Ben Demo"_s);
        // Reverses the list behind the finished rows. A row that remembered its position instead
        // of the id would now act on the other user.
        std::reverse(globalData().currentUser->trustedUsers.begin(), globalData().currentUser->trustedUsers.end());

        m_prompts->typed = u"Hello Ben"_s;
        QTest::mouseClick(benRow->findChild<IconButton *>(u"textMessageButton"_s), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts->messages, QStringList{u"Text message: The text message has been sent."_s},
                                  10000);
        QTRY_COMPARE_WITH_TIMEOUT(notificationsTo(ben).size(), 1, 10000);
        QCOMPARE(notificationsTo(ben).first()["messageText"].get<std::string>(), "Hello Ben");
        QVERIFY(notificationsTo(carl).isEmpty());

        QTest::mouseClick(benRow->findChild<IconButton *>(u"removeTrustedUserButton"_s), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(trustedUsersOf(anna), carl.userId, 10000);
        QCOMPARE(trustedUsersOf(ben), QString()); // no longer trusting Anna either
        QCOMPARE(trustedUsersOf(carl), anna.userId);
        // The rows follow the list, so the removed user's row has to go. This is waited for
        // because the stored value may be there before the screen is rebuilt.
        QTRY_COMPARE(screen->rows().size(), 1);
        QVERIFY(rowOf(screen, carl.userId));
    }

    void voiceMessageGoesToTheRowThatStopsIt_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("permittedAtStop");
        QTest::newRow("sent") << true << true;
        QTest::newRow("refused confirmation") << false << true;
        // Permission taken away while recording matters only for the next start: this row expects
        // the message to be sent like the first one.
        QTest::newRow("microphone refused while recording") << true << false;
    }

    /** One recording for the whole panel: started on Ben's row, stopped on Carl's, it goes to Carl, and
     *  the banner shows exactly while it records. */
    void voiceMessageGoesToTheRowThatStopsIt()
    {
        QFETCH(bool, confirm);
        QFETCH(bool, permittedAtStop);
        const Test::UserSession ben = account(u"ben"_s, u"Ben Demo"_s);
        const Test::UserSession carl = account(u"carl"_s, u"Carl Demo"_s);
        const Test::UserSession anna = account(u"anna"_s, u"Anna Demo"_s, {ben.userId, carl.userId});
        signInAs(anna);
        OnlineFunctionsScreen *screen = open();
        QVERIFY(!screen->recordingBanner()->isVisible());

        QTest::mouseClick(rowOf(screen, ben.userId)->findChild<IconButton *>(u"voiceMessageButton"_s), Qt::LeftButton);
        QTRY_VERIFY(screen->recordingBanner()->isVisible());
        // The banner spans the full width that open() gives the screen and is 60 high.
        QCOMPARE(screen->recordingBanner()->geometry(), QRect(0, 0, 410, 60));
        QCOMPARE(screen->recordingBanner()->findChild<ScrollingText *>()->text(), u"Message recording is active!"_s);
        QCOMPARE(m_audio->recorders.size(), 1);
        FakeAudioRecorder *recorder = m_audio->recorders.first();
        QVERIFY(recorder->isRecording());
        // Read while the recording runs, to check afterwards that the file is gone.
        const QString path = screen->controller().voiceRecording()->path();
        QCOMPARE(recorder->startedPaths, QStringList{path});
        // Starting asks nothing; the question comes at the stop.
        QVERIFY(m_prompts->asked.isEmpty());

        // Both are changed between the two presses, so they can affect the stop but not the start.
        recorder->permitted = permittedAtStop;
        m_prompts->yes = confirm;
        // The second press stops the recording although it is on another row, and this row's user
        // becomes the receiver.
        QTest::mouseClick(rowOf(screen, carl.userId)->findChild<IconButton *>(u"voiceMessageButton"_s), Qt::LeftButton);
        // Cancelling ends the recorder's session in all three cases, also when the message is
        // sent, so one cancel is expected with either answer.
        QTRY_COMPARE(recorder->cancels, 1);
        QVERIFY(!recorder->isRecording());
        QVERIFY(!QFile::exists(path)); // the next recording starts from an empty file
        QVERIFY(!screen->recordingBanner()->isVisible());
        QCOMPARE(m_prompts->asked, QStringList{u"Sending an audio message"_s});
        // After a refusal nobody gets anything, neither the row that started the recording nor the
        // one that stopped it.
        if (!confirm) {
            QVERIFY(m_prompts->messages.isEmpty());
            QVERIFY(notificationsTo(carl).isEmpty());
            QVERIFY(notificationsTo(ben).isEmpty());
            return;
        }
        QTRY_COMPARE(m_prompts->messages, QStringList{u"Sending an audio message: The audio message has been sent!"_s});
        QTRY_COMPARE_WITH_TIMEOUT(notificationsTo(carl).size(), 1, 10000);
        const nlohmann::json sent = notificationsTo(carl).first();
        QCOMPARE(sent["notificationClass"].get<std::string>(), "audioMessage");
        QCOMPARE(QString::fromStdString(sent["sharedUserId"].get<std::string>()), anna.userId);
        // The audio is stored as base64 text, so it is decoded before it is compared with the
        // bytes of the fake recording.
        QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(sent["messageAudio"].get<std::string>())),
                 recorder->recording);
        QVERIFY(notificationsTo(ben).isEmpty());
    }

    void aRefusedMicrophoneRecordsNothing()
    {
        const Test::UserSession ben = account(u"ben"_s, u"Ben Demo"_s);
        const Test::UserSession anna = account(u"anna"_s, u"Anna Demo"_s, {ben.userId});
        signInAs(anna);
        OnlineFunctionsScreen *screen = open();
        m_audio->microphonePermitted = false;
        QSignalSpy changed(&screen->controller(), &OnlineFunctionsController::changed);
        // Two presses in a row: as the first started nothing, the second must count as another
        // attempt to start and not as a stop. Hence no path was started, nothing was cancelled and
        // no question was asked.
        Test::await(screen->controller().toggleVoiceMessageToUser(ben.userId));
        Test::await(screen->controller().toggleVoiceMessageToUser(ben.userId));
        QVERIFY(m_audio->recorders.first()->startedPaths.isEmpty());
        QCOMPARE(m_audio->recorders.first()->cancels, 0);
        QVERIFY(!screen->recordingBanner()->isVisible());
        QCOMPARE(changed.size(), 0);
        QVERIFY(m_prompts->asked.isEmpty());
    }

    /** Adding or removing a trusted user hides the banner although the recording goes on; the next press
     *  still stops it. */
    void listChangesHideTheBannerButNotTheRecording()
    {
        const Test::UserSession ben = account(u"ben"_s, u"Ben Demo"_s);
        const Test::UserSession carl = account(u"carl"_s, u"Carl Demo"_s);
        const Test::UserSession anna = account(u"anna"_s, u"Anna Demo"_s, {ben.userId, carl.userId});
        signInAs(anna);
        OnlineFunctionsScreen *screen = open();
        // The controller is called and awaited directly here, so the banner can be checked at once
        // without waiting.
        Test::await(screen->controller().toggleVoiceMessageToUser(ben.userId));
        QVERIFY(screen->recordingBanner()->isVisible());
        Test::await(screen->controller().removeTrustedUser(carl.userId));
        QVERIFY(!screen->recordingBanner()->isVisible());
        QVERIFY(m_audio->recorders.first()->isRecording());

        m_prompts->yes = true;
        // The hidden banner does not change what the press means: as the recorder still runs, this
        // stops it and sends the message to Ben.
        Test::await(screen->controller().toggleVoiceMessageToUser(ben.userId));
        QVERIFY(!m_audio->recorders.first()->isRecording());
        QTRY_COMPARE_WITH_TIMEOUT(notificationsTo(ben).size(), 1, 10000);
        QVERIFY(notificationsTo(carl).isEmpty());
    }

    void aTextThatCannotBeSentIsKept_data()
    {
        using Outage = Test::TableSession::Outage;
        // The outage says in which way the request fails; the second column says whether the user
        // sends the kept text again or gives up.
        QTest::addColumn<Outage>("outage");
        QTest::addColumn<bool>("sendAgain");
        QTest::newRow("status-503-sent-again") << Outage::status << true;
        QTest::newRow("dropped-connection-sent-again") << Outage::dropped << true;
        QTest::newRow("refused-connection-sent-again") << Outage::refused << true;
        QTest::newRow("refused-connection-given-up") << Outage::refused << false;
    }
    /** The backend is down while the text goes: the user is told it was not sent, and the text
     *  field opens again holding the text, which goes once the backend is back. */
    void aTextThatCannotBeSentIsKept()
    {
        QFETCH(Test::TableSession::Outage, outage);
        QFETCH(bool, sendAgain);
        const Test::UserSession ben = account(u"ben"_s, u"Ben Demo"_s);
        const Test::UserSession anna = account(u"anna"_s, u"Anna Demo"_s, {ben.userId});
        signInAs(anna);
        OnlineFunctionsScreen *screen = open();
        m_prompts->typed = u"Bin gleich da"_s;
        m_prompts->sendAgain = sendAgain;
        // The backend comes back when the field opens for the second time, so the first attempt
        // fails and the next can succeed. In the given-up row it comes back too, yet nothing is
        // sent because the answer is empty.
        m_prompts->beforeAskingAgain = [this] { m_session->endOutage(); };
        // Only POST requests to the notifications are hit. It starts after the sign-in and the
        // opening of the screen, which need the backend.
        m_session->startOutage(outage, "POST", u"notifications"_s);

        Test::await(screen->controller().sendTextMessageToUser(ben.userId));

        const LanguageTexts &texts = globalData().languageTexts;
        // The failure is told in every row, and the success is added only when the text is sent
        // again.
        QStringList told{texts.textMessage + u": "_s + texts.textMessageNotSent};
        if (sendAgain)
            told.append(texts.textMessage + u": "_s + texts.textMessageSent);
        QCOMPARE(m_prompts->messages, told);
        // The field opens empty first and then with the unsent text, so the user does not have to
        // type it again.
        QCOMPARE(m_prompts->drafts, (QStringList{QString(), u"Bin gleich da"_s}));
        const QList<nlohmann::json> stored = notificationsTo(ben);
        // One row and not two after sending again: the failed attempt must not have left a
        // notification behind.
        QCOMPARE(stored.size(), sendAgain ? 1 : 0);
        if (sendAgain)
            QCOMPARE(stored.first()["messageText"].get<std::string>(), "Bin gleich da");
    }

    void anEmptyTextSendsNothing()
    {
        const Test::UserSession ben = account(u"ben"_s, u"Ben Demo"_s);
        const Test::UserSession anna = account(u"anna"_s, u"Anna Demo"_s, {ben.userId});
        signInAs(anna);
        OnlineFunctionsScreen *screen = open();
        // askText() then returns an empty string, the same answer as for a cancelled field, and
        // the sending ends there without a message to the user.
        m_prompts->typed.clear();
        Test::await(screen->controller().sendTextMessageToUser(ben.userId));
        QVERIFY(m_prompts->asked.isEmpty());
        QVERIFY(m_prompts->messages.isEmpty());
        QVERIFY(notificationsTo(ben).isEmpty());
    }
};

QTEST_MAIN(OnlineFunctionsTest)
#include "online_functions_test.moc"
