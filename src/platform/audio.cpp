#include "platform/audio.h"

#include "platform/async.h"
#include "platform/log.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioOutput>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <QUrl>

#include <qcoro/qcorosignal.h>

namespace velumo {

using namespace Qt::StringLiterals;

QCoro::Task<> waitUntilPlayed(AudioPlayer *player)
{
    const QPointer<AudioPlayer> guard(player);
    while (guard && (guard->state() == PlayerState::playing || guard->state() == PlayerState::paused)) {
        OneShot changed;
        const auto connection = QObject::connect(guard.data(), &AudioPlayer::stateChanged, guard.data(),
                                                 [&changed](PlayerState) { changed.fire(); });
        const auto gone = QObject::connect(guard.data(), &QObject::destroyed, [&changed] { changed.fire(); });
        co_await changed.wait();
        QObject::disconnect(connection);
        QObject::disconnect(gone);
    }
}

namespace {

class SystemAudioPlayer final : public AudioPlayer {
public:
    SystemAudioPlayer()
    {
        m_player.setAudioOutput(&m_output);
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia)
                setState(PlayerState::completed);
            else if (status == QMediaPlayer::InvalidMedia)
                fail(u"the file cannot be played"_s);
        });
        connect(&m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
            if (state == QMediaPlayer::PlayingState)
                setState(PlayerState::playing);
            else if (state == QMediaPlayer::PausedState)
                setState(PlayerState::paused);
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString &text) { fail(text); });
    }

    QCoro::Task<> play(QString path) override
    {
        const QPointer<SystemAudioPlayer> alive(this);
        m_player.stop();
        m_state = PlayerState::stopped;
        // Qt 6.4's FFmpeg renderer writes to a sink it could not open when there is no sound output
        // (a machine without a sound server) and crashes the application: such a playback fails at once.
        if (QMediaDevices::defaultAudioOutput().isNull()) {
            fail(u"there is no audio output device"_s);
            co_return;
        }
        m_player.setSource(QUrl::fromLocalFile(path));
        m_player.play();
        while (alive && m_state == PlayerState::stopped) {
            OneShot changed;
            const auto connection = connect(this, &AudioPlayer::stateChanged, this, [&changed] { changed.fire(); });
            co_await changed.wait();
            if (alive)
                disconnect(connection);
        }
    }

    void pause() override
    {
        if (m_state == PlayerState::playing)
            m_player.pause();
    }
    void resume() override
    {
        if (m_state == PlayerState::paused)
            m_player.play();
    }
    void stop() override
    {
        m_player.stop();
        m_player.setSource(QUrl());
        setState(PlayerState::released);
    }
    [[nodiscard]] PlayerState state() const override { return m_state; }
    [[nodiscard]] std::optional<std::chrono::milliseconds> duration() const override
    {
        const qint64 ms = m_player.duration();
        if (ms <= 0)
            return std::nullopt;
        return std::chrono::milliseconds(ms);
    }

private:
    void fail(const QString &text)
    {
        if (m_state == PlayerState::released)
            return;
        appLogger()->error("AudioPlayer - {}", text);
        stop();
    }
    void setState(PlayerState state)
    {
        if (state == m_state)
            return;
        m_state = state;
        Q_EMIT stateChanged(state);
    }

    QMediaPlayer m_player;
    QAudioOutput m_output;
    PlayerState m_state = PlayerState::stopped;
};

class SystemAudioRecorder final : public AudioRecorder {
public:
    SystemAudioRecorder()
    {
        m_session.setAudioInput(&m_input);
        m_session.setRecorder(&m_recorder);
        QMediaFormat format(QMediaFormat::MPEG4);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        m_recorder.setMediaFormat(format);
        m_recorder.setAudioBitRate(128000);
        m_recorder.setAudioSampleRate(44100);
        m_recorder.setAudioChannelCount(2);
        m_recorder.setQuality(QMediaRecorder::HighQuality);
        connect(&m_recorder, &QMediaRecorder::errorOccurred, this,
                [](QMediaRecorder::Error, const QString &text) { appLogger()->error("AudioRecorder - {}", text); });
    }

    QCoro::Task<bool> hasPermission() override
    {
        // The desktop asks nobody: the microphone may be used when there is one.
        const bool present = !QMediaDevices::audioInputs().isEmpty();
        co_return present;
    }

    void start(QString path) override
    {
        QFile::remove(path);
        m_path = path;
        m_recorder.setOutputLocation(QUrl::fromLocalFile(path));
        m_recorder.record();
    }

    QCoro::Task<> stop() override
    {
        const QPointer<SystemAudioRecorder> alive(this);
        if (m_recorder.recorderState() == QMediaRecorder::StoppedState)
            co_return;
        m_recorder.stop();
        while (alive && m_recorder.recorderState() != QMediaRecorder::StoppedState)
            co_await qCoro(&m_recorder, &QMediaRecorder::recorderStateChanged);
    }

    void cancel() override
    {
        m_recorder.stop();
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }

    [[nodiscard]] bool isRecording() const override
    {
        return m_recorder.recorderState() == QMediaRecorder::RecordingState;
    }

private:
    QMediaCaptureSession m_session;
    QAudioInput m_input;
    QMediaRecorder m_recorder;
    QString m_path;
};

class SystemAudioDevices final : public AudioDevices {
public:
    std::unique_ptr<AudioPlayer> makePlayer() override { return std::make_unique<SystemAudioPlayer>(); }
    std::unique_ptr<AudioRecorder> makeRecorder() override { return std::make_unique<SystemAudioRecorder>(); }
};

std::unique_ptr<AudioDevices> &devicesSlot()
{
    static std::unique_ptr<AudioDevices> devices;
    return devices;
}

} // namespace

AudioDevices &audioDevices()
{
    auto &slot = devicesSlot();
    if (!slot)
        slot = makeSystemAudioDevices();
    return *slot;
}

void setAudioDevices(std::unique_ptr<AudioDevices> devices)
{
    devicesSlot() = std::move(devices);
}

std::unique_ptr<AudioDevices> makeSystemAudioDevices()
{
    return std::make_unique<SystemAudioDevices>();
}

// ---- fakes ------------------------------------------------------------------------------------

QCoro::Task<> FakeAudioPlayer::play(QString path)
{
    QFile file(path);
    playedPaths.append(path);
    playedBytes.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    setState(failPlay ? PlayerState::released : PlayerState::playing);
    co_return;
}

void FakeAudioPlayer::pause()
{
    if (m_state == PlayerState::playing)
        setState(PlayerState::paused);
}

void FakeAudioPlayer::resume()
{
    if (m_state == PlayerState::paused)
        setState(PlayerState::playing);
}

void FakeAudioPlayer::stop()
{
    setState(PlayerState::released);
}

void FakeAudioPlayer::finish()
{
    setState(PlayerState::completed);
}

void FakeAudioPlayer::setState(PlayerState state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

QCoro::Task<bool> FakeAudioRecorder::hasPermission()
{
    const bool answer = permitted;
    co_return answer;
}

void FakeAudioRecorder::start(QString path)
{
    startedPaths.append(path);
    m_path = path;
    m_recording = true;
    QFile::remove(path);
}

QCoro::Task<> FakeAudioRecorder::stop()
{
    if (m_recording) {
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(recording);
    }
    m_recording = false;
    co_return;
}

void FakeAudioRecorder::cancel()
{
    ++cancels;
    m_recording = false;
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

std::unique_ptr<AudioPlayer> FakeAudioDevices::makePlayer()
{
    auto player = std::make_unique<FakeAudioPlayer>();
    player->failPlay = failPlay;
    players.append(player.get());
    return player;
}

std::unique_ptr<AudioRecorder> FakeAudioDevices::makeRecorder()
{
    auto recorder = std::make_unique<FakeAudioRecorder>();
    recorder->permitted = microphonePermitted;
    recorders.append(recorder.get());
    return recorder;
}

} // namespace velumo
