/*
 * Runs the real recogniser on speech made during the test. espeak-ng speaks a phrase into a WAV
 * file, its samples are read and brought to 16 kHz, and the bytes are fed to the backend in place
 * of a microphone. One test has the controller drive the backend and compares the recognised text
 * with the phrase; the other drives the backend directly with silence. Both are skipped when the
 * library, the model or espeak-ng is missing.
 */
#include "speech/pocketsphinx_backend.h"
#include "speech/scripted_speech.h"
#include "speech/speech_command_controller.h"

#include "support/test_data.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace velumo {

namespace {

// Samples per second. With two bytes each, one second of fed audio is 32000 bytes.
constexpr int kRate = 16000;

// The rate tells whether the wave can be used; at 0 the samples have no meaning, even if some were
// read.
struct Wave {
    int rate = 0;
    QList<qint16> samples;
};

/** The samples of a 16-bit mono PCM WAV file; rate 0 when it is not one. */
Wave readWave(const QByteArray &bytes)
{
    Wave wave;
    // The file header is 12 bytes: "RIFF", a size and "WAVE". The chunks begin right after it.
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return wave;
    int channels = 0;
    int bits = 0;
    qsizetype at = 12;
    // Each chunk has a four-byte id, a four-byte little-endian size and then its body, so eight
    // bytes must be left for another round.
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        // Read as unsigned before widening, so on a 64-bit build a size of 0xFFFFFFFF stays a
        // large positive number.
        const auto size = static_cast<qsizetype>(qFromLittleEndian<quint32>(bytes.constData() + at + 4));
        const qsizetype body = at + 8;
        // Within the body the channel count is at byte 2, the rate at byte 4 and the bits per
        // sample at byte 14.
        if (id == "fmt " && size >= 16) {
            channels = qFromLittleEndian<quint16>(bytes.constData() + body + 2);
            wave.rate = static_cast<int>(qFromLittleEndian<quint32>(bytes.constData() + body + 4));
            bits = qFromLittleEndian<quint16>(bytes.constData() + body + 14);
        } else if (id == "data") {
            // espeak-ng writing to a file leaves the size of an unfinished stream in its header.
            const qsizetype available = std::min(size, bytes.size() - body);
            // A last odd byte is dropped: 5 available bytes give the samples at 0 and 2.
            for (qsizetype i = 0; i + 1 < available; i += 2)
                wave.samples.append(qFromLittleEndian<qint16>(bytes.constData() + body + i));
            // Nothing after the samples is needed. The format chunk has to come before them,
            // otherwise the channel count is still 0 and the wave is rejected below.
            break;
        }
        // Chunks are padded to an even length: a body of 5 bytes at 20 puts the next chunk at 26.
        at = body + size + (size & 1);
    }
    if (channels != 1 || bits != 16)
        wave.rate = 0;
    return wave;
}

/** Band-limited resampling (Hann-windowed sinc), enough to bring speech to the model's rate. */
QList<qint16> resample(const QList<qint16> &input, int from, int to)
{
    const double ratio = double(to) / from;
    // The cutoff is a fraction of the highest frequency the input can hold. Going down from 22050
    // to 16000 the ratio is about 0.726 and the cutoff about 0.689, which removes what the lower
    // rate would fold back as noise. The factor 0.95 leaves room for the gradual slope of a finite
    // filter.
    const double cutoff = std::min(1.0, ratio) * 0.95;
    // Samples taken on either side, so up to 32 inputs shape one output.
    constexpr int half = 16;
    const auto count = static_cast<qsizetype>(double(input.size()) * ratio);
    QList<qint16> output(count);
    for (qsizetype i = 0; i < count; ++i) {
        // The position of this output among the inputs. From 22050 to 16000, output 1 lies at
        // about 1.38, so k runs from -14 to 17.
        const double t = double(i) / ratio;
        const auto centre = static_cast<qsizetype>(std::floor(t));
        double sum = 0;
        for (qsizetype k = centre - half + 1; k <= centre + half; ++k) {
            // Beyond either end the input counts as silence.
            if (k < 0 || k >= input.size())
                continue;
            const double x = t - double(k);
            const double arg = std::numbers::pi * cutoff * x;
            // At zero the quotient would be 0/0; its limit is 1.
            const double sinc = x == 0 ? 1.0 : std::sin(arg) / arg;
            // Falls from 1 in the middle to 0 at a distance of 16, so the filter fades out instead
            // of breaking off.
            const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * x / half);
            // Scaling by the cutoff makes the weights add up to about one and so keeps the
            // loudness.
            sum += input[k] * cutoff * sinc * window;
        }
        // The filter can overshoot a loud peak, which would wrap round in 16 bits without the
        // clamp. The limits are long because lround() returns that type.
        output[i] = static_cast<qint16>(std::clamp(std::lround(sum), -32768L, 32767L));
    }
    return output;
}

QByteArray littleEndianBytes(const QList<qint16> &samples)
{
    // May stay uninitialised, as the loop writes both bytes of each sample.
    QByteArray bytes(samples.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(samples[i], bytes.data() + 2 * i);
    return bytes;
}

QByteArray silence(std::chrono::milliseconds length)
{
    // Dividing before the doubling keeps the byte count even: 500 ms give 8000 samples, or 16000
    // bytes.
    return QByteArray(static_cast<qsizetype>(length.count() * kRate / 1000 * 2), '\0');
}

} // namespace

class PocketSphinxBackendTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        // A failure here makes Qt Test leave out the tests, which need the folder for their sound
        // files.
        QVERIFY(m_folder.isValid());
    }

    // A phrase said by espeak-ng's US voice (fixed voice and rate, so the same samples every run)
    // and fed at 16 kHz in chunks of an odd byte count: the controller ends the utterance at the
    // silence after it with the grammar's phrase. Phrases with "off" are left out: the synthetic
    // voice's final "f" is too faint for the model to tell it from "on".
    void recognisesSpokenCommands_data()
    {
        QTest::addColumn<QString>("phrase");
        for (const QString &phrase : {u"yes"_s, u"no"_s, u"navigation start"_s, u"navigation stop"_s,
                                      u"close navigation"_s, u"show charging stations"_s,
                                      u"hide charging stations"_s, u"last message"_s, u"all messages"_s})
            QTest::newRow(qPrintable(phrase)) << phrase;
    }

    void recognisesSpokenCommands()
    {
        QFETCH(QString, phrase);
        if (const QString missing = missingParts(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        const QByteArray speech = spoken(phrase);
        QVERIFY(!speech.isEmpty());

        auto owned = std::make_unique<PocketSphinxBackend>(PocketSphinxBackend::AudioFrom::feed);
        // Kept for feeding, since the controller takes over the ownership; valid as long as the
        // controller lives.
        PocketSphinxBackend *backend = owned.get();
        // Nothing advances this timer, so the 3 s pause cannot end the utterance. The paused
        // status checked below must come from the recogniser finding the end of speech.
        SpeechCommandController controller(u"en-US"_s, 3s, std::move(owned), std::make_unique<ManualSpeechTimer>());
        QStringList partials;
        connect(&controller, &SpeechCommandController::textRecognised,
                [&](const QString &text) { partials.append(text); });
        controller.listen();
        QVERIFY(controller.isListening());

        const QByteArray audio = silence(500ms) + speech + silence(1500ms);
        // About 50 ms. The odd size cuts samples in half at the chunk borders, so the backend has
        // to join the halves again.
        constexpr qsizetype chunk = 1601;
        // Feeding ends with the utterance, even if some of the trailing silence is left.
        for (qsizetype at = 0; at < audio.size() && controller.isListening(); at += chunk)
            backend->feed(QByteArrayView(audio).sliced(at, std::min(chunk, audio.size() - at)));

        QCOMPARE(controller.status(), SpeechStatus::paused);
        QCOMPARE(controller.recognisedText(), phrase);
        QVERIFY(!partials.isEmpty());
    }

    // Silence is no utterance: the recogniser reports nothing and the controller's pause decides.
    void silenceGivesNoText()
    {
        if (const QString missing = missingParts(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        PocketSphinxBackend backend(PocketSphinxBackend::AudioFrom::feed);
        QSignalSpy partials(&backend, &SpeechBackend::partialText);
        QSignalSpy finals(&backend, &SpeechBackend::finalText);
        QSignalSpy failures(&backend, &SpeechBackend::failed);
        backend.start();
        // Three seconds in all.
        for (int i = 0; i < 30; ++i)
            backend.feed(silence(100ms));
        backend.stop();
        // Failures are counted as well, so a recogniser that never started cannot pass for one
        // that heard silence.
        QCOMPARE(partials.count() + finals.count() + failures.count(), 0);

        // Samples fed after the stop are dropped.
        const QByteArray yes = spoken(u"yes"_s);
        // Without this check an empty recording would make the next one pass for the wrong reason.
        QVERIFY(!yes.isEmpty());
        backend.feed(yes);
        QCOMPARE(finals.count(), 0);
    }

private:
    // Names the first thing that is missing; an empty text means the tests can run.
    static QString missingParts()
    {
        if (!PocketSphinxBackend::libraryInstalled())
            return u"the pocketsphinx libraries are not installed"_s;
        if (!PocketSphinxBackend::modelInstalled())
            return u"the English pocketsphinx model is not installed"_s;
        if (QStandardPaths::findExecutable(u"espeak-ng"_s).isEmpty())
            return u"espeak-ng is not installed"_s;
        return {};
    }

    /** The phrase as 16 kHz samples; empty (with a warning) when it could not be made. */
    QByteArray spoken(const QString &phrase)
    {
        const QString espeak = QStandardPaths::findExecutable(u"espeak-ng"_s);
        // Spaces become underscores, as in "navigation_start.wav".
        const QString path = m_folder.filePath(QString(phrase).replace(u' ', u'_') + u".wav"_s);
        QProcess process;
        process.start(espeak, {u"-v"_s, u"en-us"_s, u"-s"_s, u"140"_s, u"-w"_s, path, phrase});
        // Also false when the program could not be started at all.
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            qWarning() << "espeak-ng did not speak:" << process.readAllStandardError();
            return {};
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning() << "no sound file" << path;
            return {};
        }
        const Wave wave = readWave(file.readAll());
        if (wave.rate <= 0 || wave.samples.isEmpty()) {
            qWarning() << "not a 16-bit mono sound file" << path;
            return {};
        }
        return littleEndianBytes(resample(wave.samples, wave.rate, kRate));
    }

    QTemporaryDir m_folder;
};

} // namespace velumo

QTEST_GUILESS_MAIN(velumo::PocketSphinxBackendTest)
#include "pocketsphinx_backend_test.moc"
