/*
 * Drives the system audio player and recorder through the real multimedia module, then again with
 * a module name that does not exist. The setup writes a short synthetic tone and a text file
 * posing as a sound into a shared temporary folder, and the playback tests play from there. Since
 * the result depends on the machine, the tests ask the loaded module whether it has an output or
 * input and choose the expected outcome from that. Log captures and signal spies are set up before
 * the calls they observe, so that failures can be counted as well as seen.
 */
#include "platform/audio.h"
#include "platform/multimedia_module.h"

#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <numbers>

using namespace velumo;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

/** A WAV file of a 440 Hz tone: 16-bit mono PCM at 16 kHz. */
QByteArray toneWave(std::chrono::milliseconds length)
{
    constexpr int rate = 16000;
    // For 300 ms this gives 16000 * 300 / 1000 = 4800 samples, so the buffer below takes 9600
    // bytes.
    const auto count = static_cast<quint32>(rate * length.count() / 1000);
    // The buffer starts uninitialized, so the loop has to fill both bytes of each sample.
    QByteArray samples(qsizetype(count) * 2, Qt::Uninitialized);
    for (quint32 i = 0; i < count; ++i) {
        // The amplitude of 8000 stays well inside the 16-bit range, so the cast below cannot
        // overflow.
        const double value = 8000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * i / rate);
        qToLittleEndian<qint16>(static_cast<qint16>(value), samples.data() + 2 * i);
    }
    QByteArray wave;
    const auto u32 = [&wave](quint32 v) { wave.append(reinterpret_cast<const char *>(&v), 4); };
    const auto u16 = [&wave](quint16 v) { wave.append(reinterpret_cast<const char *>(&v), 2); };
    wave.append("RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data header make 36. With 9600 bytes of samples the field holds 9636.
    u32(quint32(36 + samples.size()));
    wave.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(rate);
    // Bytes per second: 16000 samples of 2 bytes make 32000. The next two fields, bytes per frame
    // and bits per sample, must agree with it.
    u32(rate * 2);
    u16(2);
    u16(16);
    wave.append("data");
    u32(quint32(samples.size()));
    return wave + samples;
}

} // namespace

/** The system's audio, QtMultimedia inside the multimedia feature module, on the machine the tests run
 *  on. Build machines usually have no sound output: there every playback must fail at once; where one
 *  exists a short tone plays to its end. A missing module fails the same way as a missing device. */
class AudioModuleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        // As the application does: Qt 6.4's GStreamer backend crashes without its plugins.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        // The other tests read from this folder, so a failure here stops the run before they
        // start. Both files are closed, and so flushed, when their QFile objects go out of scope.
        QVERIFY(m_dir.isValid());
        QFile tone(m_dir.filePath(u"tone.wav"_s));
        QVERIFY(tone.open(QIODevice::WriteOnly));
        tone.write(toneWave(300ms));
        QFile text(m_dir.filePath(u"text.wav"_s));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("this is no sound at all");
    }

    // The second column matters only where there is an audio output; without one both rows expect
    // the same failure. The text file also ends in .wav, so its name does not give it away.
    void playsOrFailsAtOnce_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("playable");
        QTest::newRow("tone") << u"tone.wav"_s << true;
        QTest::newRow("not a sound") << u"text.wav"_s << false;
    }
    void playsOrFailsAtOnce()
    {
        QFETCH(QString, file);
        QFETCH(bool, playable);
        QString error;
        multimedia::Module *module = multimedia::loadModule(u"multimedia"_s, &error);
        QVERIFY2(module != nullptr, qPrintable(error));

        const Test::LogCapture log;
        // The devices object is a temporary that is gone after this statement, so the player has
        // to work without its factory.
        const std::unique_ptr<AudioPlayer> player = makeSystemAudioDevices()->makePlayer();
        QSignalSpy states(player.get(), &AudioPlayer::stateChanged);
        Test::await(player->play(m_dir.filePath(file)));
        // Without an output the player must already be released when play() finishes, after a
        // single state change and one logged error. Returning here skips the checks that need real
        // playback.
        if (!module->hasAudioOutput()) {
            QCOMPARE(player->state(), PlayerState::released);
            QCOMPARE(states.size(), 1);
            QCOMPARE(log.errorsStartingWith(u"AudioPlayer - there is no audio output device"_s), 1);
            return;
        }
        // The end of play() is not yet the end of the sound, so the final state is checked after
        // this wait.
        Test::await(waitUntilPlayed(player.get()));
        if (playable) {
            QCOMPARE(player->state(), PlayerState::completed);
            QVERIFY(player->duration().has_value());
            QVERIFY(log.errors().isEmpty());
        } else {
            QCOMPARE(player->state(), PlayerState::released);
            QCOMPARE(log.errorsStartingWith(u"AudioPlayer - "_s), 1);
        }
    }

    void recorderSeesTheMicrophoneOfTheModule()
    {
        multimedia::Module *module = multimedia::loadModule(u"multimedia"_s);
        QVERIFY(module != nullptr);
        const std::unique_ptr<AudioRecorder> recorder = makeSystemAudioDevices()->makeRecorder();
        // The expected answer comes from the module itself, so the check holds with or without a
        // microphone.
        QCOMPARE(Test::await(recorder->hasPermission()), module->hasAudioInput());
        QVERIFY(!recorder->isRecording());
        // Stopping what never started ends at once.
        Test::await(recorder->stop());
    }

    void missingModuleFailsLikeAMissingDevice()
    {
        const Test::LogCapture log;
        const std::unique_ptr<AudioDevices> devices = makeSystemAudioDevices(u"absent_multimedia"_s);

        const std::unique_ptr<AudioPlayer> player = devices->makePlayer();
        QSignalSpy states(player.get(), &AudioPlayer::stateChanged);
        Test::await(player->play(m_dir.filePath(u"tone.wav"_s)));
        QCOMPARE(player->state(), PlayerState::released);
        QCOMPARE(states.size(), 1);
        // Waiting, pausing and resuming after the failed start must neither hang nor log again;
        // the error count below is taken after them.
        Test::await(waitUntilPlayed(player.get()));
        player->pause();
        player->resume();
        QCOMPARE(player->duration(), std::nullopt);
        QCOMPARE(log.errorsStartingWith(u"AudioPlayer - The module absent_multimedia is missing"_s), 1);
        // A second sound of the run fails as well, without a second alert.
        const std::unique_ptr<AudioPlayer> second = devices->makePlayer();
        Test::await(second->play(m_dir.filePath(u"tone.wav"_s)));
        QCOMPARE(second->state(), PlayerState::released);
        // This shorter prefix also matches the first player's message, so a count of 1 means that
        // the second player added none.
        QCOMPARE(log.errorsStartingWith(u"AudioPlayer - "_s), 1);

        // The recorder comes from the same devices object, yet the player's error does not silence
        // its own: one message is expected for the whole sequence of permission, start, stop and
        // cancel.
        const std::unique_ptr<AudioRecorder> recorder = devices->makeRecorder();
        QVERIFY(!Test::await(recorder->hasPermission()));
        const QString path = m_dir.filePath(u"message.m4a"_s);
        recorder->start(path);
        QVERIFY(!recorder->isRecording());
        Test::await(recorder->stop());
        recorder->cancel();
        QVERIFY(!QFile::exists(path));
        QCOMPARE(log.errorsStartingWith(u"AudioRecorder - The module absent_multimedia is missing"_s), 1);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(AudioModuleTest)
#include "audio_module_test.moc"
