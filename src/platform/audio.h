#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace velumo {

/** Where a player is. `completed`: played to the end; `released`: ended for good (stopped by its
 *  owner or failed), it plays nothing any more. */
enum class PlayerState { stopped, playing, paused, completed, released };

/** Plays one sound file at a time. Every end (completion, an error, `stop`) is reported through
 *  `stateChanged`, so nobody waits for a sound that will never finish. */
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    /** Starts playing `path`; completes once it plays, or once it failed (then the state is
     *  `released` and the error logged). */
    [[nodiscard]] virtual QCoro::Task<> play(QString path) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    /** Ends the playing and releases the player's resources: the state becomes `released`. */
    virtual void stop() = 0;
    [[nodiscard]] virtual PlayerState state() const = 0;
    /** The length of what is playing, once the player knows it (after `play`); nothing before. */
    [[nodiscard]] virtual std::optional<std::chrono::milliseconds> duration() const { return std::nullopt; }

Q_SIGNALS:
    void stateChanged(velumo::PlayerState state);
};

/** Completes when `player` has ended: completed, stopped or failed (also when it went away). */
[[nodiscard]] QCoro::Task<> waitUntilPlayed(AudioPlayer *player);

/** Records from the microphone into a file: AAC-LC in MPEG-4, 128 kbit/s, 44.1 kHz, two channels. */
class AudioRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    /** Whether the microphone may be used (asks the user where the platform requires it); false
     *  when there is none. */
    [[nodiscard]] virtual QCoro::Task<bool> hasPermission() = 0;
    /** Starts recording into `path`, which is replaced. */
    virtual void start(QString path) = 0;
    /** Ends the recording; the file is complete when this completes. */
    [[nodiscard]] virtual QCoro::Task<> stop() = 0;
    /** Ends a running recording and removes its file. */
    virtual void cancel() = 0;
    [[nodiscard]] virtual bool isRecording() const = 0;
};

/** Makes the players and recorders of the run. */
class AudioDevices {
public:
    virtual ~AudioDevices() = default;
    [[nodiscard]] virtual std::unique_ptr<AudioPlayer> makePlayer() = 0;
    [[nodiscard]] virtual std::unique_ptr<AudioRecorder> makeRecorder() = 0;
};

/** The run's audio: QtMultimedia unless `setAudioDevices` replaced it. */
[[nodiscard]] AudioDevices &audioDevices();
void setAudioDevices(std::unique_ptr<AudioDevices> devices);
/** QtMultimedia's players and recorders, from the feature module `moduleName` (loaded when the first
 *  one is made). Without the module a playback fails at once and there is no microphone. */
[[nodiscard]] std::unique_ptr<AudioDevices> makeSystemAudioDevices(const QString &moduleName = QStringLiteral("multimedia"));

// ---- fakes for tests --------------------------------------------------------------------------

/** A player that plays nothing: `play` records the file's bytes and goes to `playing` (or to
 *  `released` when `failPlay`); the test ends it with `finish()`. */
class FakeAudioPlayer final : public AudioPlayer {
    Q_OBJECT
public:
    QStringList playedPaths;
    QList<QByteArray> playedBytes;
    bool failPlay = false;
    std::optional<std::chrono::milliseconds> mediaDuration; ///< what duration() gives

    QCoro::Task<> play(QString path) override;
    void pause() override;
    void resume() override;
    void stop() override;
    [[nodiscard]] PlayerState state() const override { return m_state; }
    [[nodiscard]] std::optional<std::chrono::milliseconds> duration() const override { return mediaDuration; }
    /** Plays to the end. */
    void finish();

private:
    void setState(PlayerState state);
    PlayerState m_state = PlayerState::stopped;
};

/** A recorder that writes `recording` into its file when stopped. */
class FakeAudioRecorder final : public AudioRecorder {
    Q_OBJECT
public:
    bool permitted = true;
    QByteArray recording = QByteArrayLiteral("fake AAC recording");
    QStringList startedPaths;
    int cancels = 0;

    QCoro::Task<bool> hasPermission() override;
    void start(QString path) override;
    QCoro::Task<> stop() override;
    void cancel() override;
    [[nodiscard]] bool isRecording() const override { return m_recording; }

private:
    bool m_recording = false;
    QString m_path;
};

/** Audio devices that make fakes; the players and recorders made are kept (not owned) for the test. */
class FakeAudioDevices final : public AudioDevices {
public:
    bool failPlay = false;
    bool microphonePermitted = true; ///< the `permitted` of the recorders made from now on
    QList<QPointer<FakeAudioPlayer>> players;
    QList<QPointer<FakeAudioRecorder>> recorders;

    std::unique_ptr<AudioPlayer> makePlayer() override;
    std::unique_ptr<AudioRecorder> makeRecorder() override;
    /** The player made last, or null. */
    [[nodiscard]] FakeAudioPlayer *lastPlayer() const { return players.isEmpty() ? nullptr : players.last().data(); }
};

} // namespace velumo
