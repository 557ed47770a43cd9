// The multimedia feature module: QtMultimedia behind the plain interface of multimedia_module.h.
#include "platform/multimedia_module.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioInput>
#include <QAudioOutput>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <QUrl>

namespace velumo::multimedia {

namespace {

// Callbacks are copied before they run: the one called may destroy the object that holds it.
template <typename Callback, typename... Args>
void report(const Callback &callback, Args &&...args)
{
    // The copy doubles as the test: an empty std::function converts to false, so an event without
    // a listener is dropped. `callback` refers to a member of an object that may be gone after the
    // call, so nothing may touch it from then on.
    if (const Callback copy = callback)
        copy(std::forward<Args>(args)...);
}

// Translates the player's signals into PlayerEvent reports. The handlers capture `this`, and their
// connections end with m_player. onEvent lives in the base class and so outlasts m_player during
// destruction.
class QtPlayer final : public PlayerBackend {
public:
    QtPlayer()
    {
        // A Qt 6 player is silent until it is given an output, and it keeps only a pointer to it,
        // so m_output has to live as long as this object.
        m_player.setAudioOutput(&m_output);
        QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, &m_player,
                         [this](QMediaPlayer::MediaStatus status) {
                             // The end is read from the media status because a stopped playback
                             // state could not tell a finished file from a call to stop().
                             if (status == QMediaPlayer::EndOfMedia)
                                 report(onEvent, PlayerEvent::endOfMedia, QString());
                             else if (status == QMediaPlayer::InvalidMedia)
                                 report(onEvent, PlayerEvent::invalidMedia, QString());
                         });
        QObject::connect(&m_player, &QMediaPlayer::playbackStateChanged, &m_player,
                         [this](QMediaPlayer::PlaybackState state) {
                             // StoppedState matches neither branch, so stop() and release() bring
                             // no event from here. Going on after a pause reports `playing` again.
                             if (state == QMediaPlayer::PlayingState)
                                 report(onEvent, PlayerEvent::playing, QString());
                             else if (state == QMediaPlayer::PausedState)
                                 report(onEvent, PlayerEvent::paused, QString());
                         });
        QObject::connect(&m_player, &QMediaPlayer::errorOccurred, &m_player,
                         [this](QMediaPlayer::Error, const QString &text) { report(onEvent, PlayerEvent::error, text); });
    }

    void play(const QString &path) override
    {
        // fromLocalFile keeps special characters in the path: "/tmp/a#1.m4a" stays whole, while
        // parsing it as URL text would cut off "1.m4a" as a fragment.
        m_player.setSource(QUrl::fromLocalFile(path));
        m_player.play();
    }
    void resume() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    void stop() override { m_player.stop(); }
    // After release() a source must be set through play() before anything sounds again; after
    // stop() the file is still set and resume() starts it from the beginning.
    void release() override
    {
        m_player.stop();
        m_player.setSource(QUrl());
    }
    qint64 durationMs() const override { return m_player.duration(); }

private:
    QMediaPlayer m_player;
    QAudioOutput m_output;
};

class QtRecorder final : public RecorderBackend {
public:
    QtRecorder()
    {
        // The session only links the microphone to the recorder and owns neither; all three are
        // members, so the links hold for every recording made with this object.
        m_session.setAudioInput(&m_input);
        m_session.setRecorder(&m_recorder);
        QMediaFormat format(QMediaFormat::MPEG4);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        m_recorder.setMediaFormat(format);
        // At this rate a minute of sound takes about 960 kB: 128000 / 8 = 16000 bytes a second,
        // times 60.
        m_recorder.setAudioBitRate(128000);
        m_recorder.setAudioSampleRate(44100);
        m_recorder.setAudioChannelCount(2);
        m_recorder.setQuality(QMediaRecorder::HighQuality);
        QObject::connect(&m_recorder, &QMediaRecorder::errorOccurred, &m_recorder,
                         [this](QMediaRecorder::Error, const QString &text) { report(onError, text); });
        // The report carries no state, so the listener asks isStopped() or isRecording(). Both are
        // false for a paused recorder, so one is not the opposite of the other.
        QObject::connect(&m_recorder, &QMediaRecorder::recorderStateChanged, &m_recorder,
                         [this] { report(onStateChanged); });
    }

    void record(const QString &path) override
    {
        m_recorder.setOutputLocation(QUrl::fromLocalFile(path));
        m_recorder.record();
    }
    void stop() override { m_recorder.stop(); }
    bool isStopped() const override { return m_recorder.recorderState() == QMediaRecorder::StoppedState; }
    bool isRecording() const override { return m_recorder.recorderState() == QMediaRecorder::RecordingState; }

private:
    QMediaCaptureSession m_session;
    QAudioInput m_input;
    QMediaRecorder m_recorder;
};

// Opens the microphone in start() and passes on its bytes until destroyed. Use one object per
// capture: start() overwrites both pointers.
class QtCapture final : public CaptureBackend {
public:
    ~QtCapture() override
    {
        if (m_source == nullptr)
            return;
        // Signals are cut before stop(), which changes the state and could otherwise call a
        // handler that uses this half-destroyed object.
        m_source->disconnect();
        if (m_stream != nullptr)
            m_stream->disconnect();
        m_source->stop();
        m_source->deleteLater();
    }

    CaptureStart start(int sampleRate) override
    {
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        // Having no microphone gives a null device, which is answered as formatNotSupported too.
        // m_source stays null then, and the destructor has nothing to stop.
        if (device.isNull() || !device.isFormatSupported(format))
            return CaptureStart::formatNotSupported;
        m_source = new QAudioSource(device, format);
        // Connected before the source starts, so that an error during opening is not missed. A
        // stop without an error is not reported.
        QObject::connect(m_source, &QAudioSource::stateChanged, m_source, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && m_source->error() != QAudio::NoError)
                report(onFailed);
        });
        m_stream = m_source->start();
        if (m_stream == nullptr)
            return CaptureStart::notOpened;
        // Each signal drains all that has arrived, so block sizes vary. At 16000 Hz one second is
        // 32000 bytes: one channel, two bytes a sample.
        QObject::connect(m_stream, &QIODevice::readyRead, m_stream,
                         [this] { report(onSamples, m_stream->readAll()); });
        return CaptureStart::started;
    }

private:
    QAudioSource *m_source = nullptr;
    QIODevice *m_stream = nullptr; // owned by the source
};

class QtMultimediaModule final : public Module {
public:
    // Devices are looked up on each call and not remembered, so one plugged in later is noticed.
    bool hasAudioOutput() const override { return !QMediaDevices::defaultAudioOutput().isNull(); }
    bool hasAudioInput() const override { return !QMediaDevices::audioInputs().isEmpty(); }
    std::unique_ptr<PlayerBackend> makePlayer() override { return std::make_unique<QtPlayer>(); }
    std::unique_ptr<RecorderBackend> makeRecorder() override { return std::make_unique<QtRecorder>(); }
    std::unique_ptr<CaptureBackend> makeCapture() override { return std::make_unique<QtCapture>(); }
};

} // namespace

} // namespace velumo::multimedia

// C linkage keeps the symbol name unmangled; it must stay equal to kModuleEntry. The caller gets a
// shared object and must not delete it.
extern "C" Q_DECL_EXPORT velumo::multimedia::Module *velumoMultimediaModule()
{
    // Never destroyed: the module stays loaded, and players made from it may live to the very end.
    static auto *module = new velumo::multimedia::QtMultimediaModule();
    return module;
}
