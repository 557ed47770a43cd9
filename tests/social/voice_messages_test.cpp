/*
 * Checks voice messages from the file helpers up to the sent notification, with fake audio devices
 * in place of a microphone and a loudspeaker. The fakes are installed before each test because
 * recorders and players are obtained from them, and the tests then steer and inspect those
 * objects. A recording is switched by toggle(): the first call starts it, the second ends it,
 * settles the receiver, asks for consent and sends. The tests of the received sound watch a flag
 * that a small coroutine sets once its wait is over.
 */
#include "social/voice_messages.h"

#include "backend/table_test_support.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/audio.h"
#include "support/test_data.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

// Counts the calls instead of keeping their texts. By default it agrees to a question and picks
// nobody.
class FakePrompts final : public SharingPrompts {
public:
    bool confirm = true;
    std::optional<UserData> picked;
    int questions = 0;
    int picks = 0;

    QCoro::Task<bool> askYesNo(QString, QString, QString, QString) override
    {
        ++questions;
        const bool answer = confirm;
        co_return answer;
    }
    QCoro::Task<std::optional<UserData>> pickTrustedUser(QList<UserData>) override
    {
        ++picks;
        std::optional<UserData> answer = picked;
        co_return answer;
    }
};

// Makes the end of the wait visible to a test. The flag is written through a pointer after the
// coroutine resumes, so it has to outlive the sound.
QCoro::Task<> playThenMark(bool *done)
{
    co_await playMessageReceivedSound();
    *done = true;
}

} // namespace

// Lets the enum serve as the type of a test data column; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(velumo::AppLanguages)

/** Voice messages: the base64 file round trip, the recording button with its receiver rule against
 *  the backend stand-in, and the message-received sound on a fake player. */
class VoiceMessagesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Test::TableSession> m_session;
    // Not owned: it points to the devices handed over in init() and must not be used once
    // cleanup() has replaced them.
    FakeAudioDevices *m_audio = nullptr;
    QTemporaryDir m_dir;

    static UserData userOf(const Test::UserSession &session, const QString &name)
    {
        UserData user = UserData::init();
        user.id = session.userId;
        user.name = name;
        return user;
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
        auto audio = std::make_unique<FakeAudioDevices>();
        // Taken before the move, which leaves the unique pointer empty.
        m_audio = audio.get();
        setAudioDevices(std::move(audio));
    }

    // Qt Test calls this after a failed test too, so neither the fakes nor a changed user reach
    // the next one.
    void cleanup()
    {
        setAudioDevices(nullptr);
        resetGlobalData();
    }

    void cleanupTestCase() { m_session.reset(); }

    // Lengths of 0 to 3 bytes cover the padding of base64: one byte 0xff gives "/w==", the two
    // bytes 0 and 1 give "AAE=", and three bytes need no padding.
    void base64RoundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one") << QByteArray("\xff", 1);
        // The length is given because the text would otherwise end at its leading zero byte and be
        // empty.
        QTest::newRow("two") << QByteArray("\x00\x01", 2);
        QTest::newRow("three") << QByteArray("abc");
        QTest::newRow("every-byte") << all;
    }
    void base64RoundTrip()
    {
        QFETCH(QByteArray, bytes);
        // The rows share one file, so each write has to replace what the row before left there.
        const QString path = m_dir.filePath(u"roundtrip.bin"_s);
        Test::await(writeBase64ToFile(QString::fromLatin1(bytes.toBase64()), path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        const QString text = Test::await(readFileAsBase64(path));
        QCOMPARE(text, QString::fromLatin1(bytes.toBase64())); // with padding
        QCOMPARE(text.size() % 4, 0);
    }

    void recordingSendsToTheOneReceiver_data()
    {
        QTest::addColumn<int>("trustedCount");
        QTest::addColumn<bool>("pickerAnswers");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<int>("questions");
        QTest::newRow("one-trusted-user-no-picker") << 1 << false << true << true << 1;
        // With nobody to send to, neither the picker nor the question appears.
        QTest::newRow("nobody-trusted-nothing-asked") << 0 << false << true << false << 0;
        QTest::newRow("several-picked") << 2 << true << true << true << 1;
        // A closed picker ends the matter before the question, hence zero questions although the
        // answer would be yes.
        QTest::newRow("several-picker-closed") << 2 << false << true << false << 0;
        QTest::newRow("refused") << 1 << false << false << false << 1;
    }
    // Runs a whole recording with two toggles. One trusted user is the receiver without a picker,
    // several need a choice, and in each case the consent comes last.
    void recordingSendsToTheOneReceiver()
    {
        QFETCH(int, trustedCount);
        QFETCH(bool, pickerAnswers);
        QFETCH(bool, confirm);
        QFETCH(bool, sent);
        QFETCH(int, questions);
        const Test::UserSession ben = m_session->newAccount(u"ben"_s, u"Ben"_s);
        const Test::UserSession cara = m_session->newAccount(u"cara"_s, u"Cara"_s);
        const Test::UserSession anna = m_session->newAccount(u"anna"_s, u"Anna"_s, {ben.userId, cara.userId});
        m_session->signInAs(anna, u"Anna"_s);
        const QList<UserData> all{userOf(ben, u"Ben"_s), userOf(cara, u"Cara"_s)};
        // Takes the first entries: none for 0, Ben for 1, both for 2. Only the list on the client
        // is cut, as the account itself trusts both, so the outcome shows that the receiver is
        // chosen from the client's list.
        globalData().currentUser->trustedUsers = all.mid(0, trustedCount);
        FakePrompts prompts;
        prompts.confirm = confirm;
        // Picks the second user, so that a real choice differs from simply taking the first.
        if (pickerAnswers)
            prompts.picked = all[1];

        VoiceMessageRecording recording(u"test"_s);
        // Constructing the recording made this recorder, so it is the latest one in the list.
        auto *recorder = m_audio->recorders.last().data();
        Test::await(recording.toggle(prompts, [] { return true; }));
        QVERIFY(recording.isRecording());
        QCOMPARE(recorder->startedPaths, QStringList{recording.path()});
        // Leaves only the requests of the second toggle to be checked.
        m_session->clearRequests();
        Test::await(recording.toggle(prompts, [] { return true; }));
        QVERIFY(!recording.isRecording());
        QCOMPARE(prompts.questions, questions);
        QCOMPARE(prompts.picks, trustedCount > 1 ? 1 : 0);
        // The recorder is cancelled whatever happened (the recording is gone).
        QCOMPARE(recorder->cancels, 1);
        QVERIFY(!QFile::exists(recording.path()));
        // Without trusted users this is Ben as well, but then nothing is sent and the query is not
        // used.
        const Test::UserSession &receiver = trustedCount > 1 ? cara : ben;
        // A function, not a stored result, because the retrying check below must ask the table
        // again each time.
        const auto rows = [&] {
            return m_session->fixture.sqlRows(u"SELECT \"messageAudio\" FROM notifications WHERE \"userId\" = $1"_s,
                                              {receiver.userId});
        };
        if (sent) {
            QTRY_COMPARE(rows().size(), std::size_t(1));
            // The column holds the sound as base64 text; decoded, it must equal the bytes the fake
            // recorder delivers.
            QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(rows()[0]["messageAudio"].get<std::string>())),
                     recorder->recording);
        } else {
            QCOMPARE(m_session->requestLines().filter(u"POST notifications"_s).size(), 0);
        }
    }

    void aRefusedMicrophoneRecordsNothing()
    {
        VoiceMessageRecording recording(u"refused"_s);
        // Permission is withdrawn after the construction and before the toggle, so it must be the
        // toggle that finds it missing.
        m_audio->recorders.last()->permitted = false;
        FakePrompts prompts;
        Test::await(recording.toggle(prompts, [] { return true; }));
        QVERIFY(!recording.isRecording());
        QVERIFY(m_audio->recorders.last()->startedPaths.isEmpty());
    }

    // The name given to the constructor keeps the paths apart; with a shared path one recording
    // could overwrite the other.
    void twoRecordersRecordIntoFilesOfTheirOwn()
    {
        VoiceMessageRecording navigation(u"navigation"_s);
        VoiceMessageRecording panel(u"trustedUsers"_s);
        QVERIFY(navigation.path() != panel.path());
        QVERIFY(navigation.path().startsWith(documentsDir()));
    }

    void theMessageSoundOfTheUsersLanguage_data()
    {
        QTest::addColumn<AppLanguages>("language");
        QTest::addColumn<QString>("resource");
        QTest::newRow("english") << AppLanguages::en << u":/audio/message_received_en.wav"_s;
        QTest::newRow("german") << AppLanguages::de << u":/audio/message_received_de.wav"_s;
    }
    void theMessageSoundOfTheUsersLanguage()
    {
        QFETCH(AppLanguages, language);
        QFETCH(QString, resource);
        // The sound follows the language of the user, not the language texts that are loaded.
        globalData().currentUser->language = language;
        QFile sound(resource);
        QVERIFY(sound.open(QIODevice::ReadOnly));
        const QByteArray bytes = sound.readAll();
        // A WAV file starts with these letters, so the comparison below cannot pass on two empty
        // arrays.
        QVERIFY(bytes.startsWith("RIFF"));

        bool done = false;
        // Runs up to the wait for the end of the sound, so the player can be looked at straight
        // away.
        fireAndForget(playThenMark(&done));
        QVERIFY(m_audio->lastPlayer());
        // Turns null when the player is deleted, which the last check relies on.
        QPointer<FakeAudioPlayer> player = m_audio->lastPlayer();
        QCOMPARE(player->playedBytes, QList<QByteArray>{bytes});
        QVERIFY(player->playedPaths[0].endsWith(u"/temp.wav"_s));
        QVERIFY(!done); // waits for the end of the sound
        player->finish();
        QTRY_VERIFY(done);
        QVERIFY(player.isNull()); // released
    }

    void aSoundThatCannotPlayEndsItsWait()
    {
        // Nobody calls finish() here, so the flag can only be set if the failure itself ends the
        // wait.
        m_audio->failPlay = true;
        bool done = false;
        fireAndForget(playThenMark(&done));
        QTRY_VERIFY(done);
    }
};

QTEST_MAIN(VoiceMessagesTest)
#include "voice_messages_test.moc"
