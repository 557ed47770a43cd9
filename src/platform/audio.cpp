/*
 * Plays and records sound files through backends taken from the multimedia module, and hands out
 * one replaceable set of audio devices. Backend events become PlayerState changes, and both play
 * and waitUntilPlayed sleep until such a change arrives. A stopping recorder waits in the same way
 * for its backend's state. A module that cannot be loaded does not stop a player or recorder from
 * being made: the reason is kept and reported when the object is used. The fakes at the end follow
 * the same state rules with plain files and no sound hardware.
 */
#include "platform/audio.h"

#include "platform/async.h"
#include "platform/log.h"

#include "platform/feature_module.h"
#include "platform/multimedia_module.h"

#include <QFile>

#include <utility>

#include <qcoro/qcorosignal.h>

namespace velumo {

using namespace Qt::StringLiterals;

// Sleeps until the next state change and then looks at the state again, because a change need not
// be an end: playing to paused wakes it and it waits once more, paused to released lets it return.
// A player that is null, stopped or already ended makes it return at once.
QCoro::Task<> waitUntilPlayed(AudioPlayer *player)
{
    const QPointer<AudioPlayer> guard(player);
    while (guard && (guard->state() == PlayerState::playing || guard->state() == PlayerState::paused)) {
        OneShot changed;
        const auto connection = QObject::connect(guard.data(), &AudioPlayer::stateChanged, guard.data(),
                                                 [&changed](PlayerState) { changed.fire(); });
        // A player destroyed while it plays may send no last stateChanged, so its destruction has
        // to end the wait too. The guard is already null when destroyed is emitted, which ends the
        // loop.
        const auto gone = QObject::connect(guard.data(), &QObject::destroyed, [&changed] { changed.fire(); });
        co_await changed.wait();
        // Both lambdas refer to the local `changed`, so neither connection may outlast this round
        // of the loop.
        QObject::disconnect(connection);
        QObject::disconnect(gone);
    }
}

namespace {

/** The player over the multimedia module's; without the module every playback fails at once. */
class SystemAudioPlayer final : public AudioPlayer {
public:
    /** `missingDeviceTold`: shared by the players of one set of devices; set once a missing sound
     *  output was reported. */
    SystemAudioPlayer(multimedia::Module *module, QString unavailable, std::shared_ptr<bool> missingDeviceTold)
        : m_module(module), m_unavailable(std::move(unavailable)), m_missingDeviceTold(std::move(missingDeviceTold))
    {
        if (m_module == nullptr)
            return;
        m_player = m_module->makePlayer();
        // These events alone move the state to playing, paused or completed; pause() and resume()
        // merely ask the backend. The callback holds a raw pointer to this object, which owns the
        // backend.
        m_player->onEvent = [this](multimedia::PlayerEvent event, const QString &text) {
            switch (event) {
            case multimedia::PlayerEvent::endOfMedia:
                setState(PlayerState::completed);
                break;
            case multimedia::PlayerEvent::invalidMedia:
                fail(u"the file cannot be played"_s);
                break;
            case multimedia::PlayerEvent::playing:
                setState(PlayerState::playing);
                break;
            case multimedia::PlayerEvent::paused:
                setState(PlayerState::paused);
                break;
            case multimedia::PlayerEvent::error:
                fail(text);
                break;
            }
        };
    }

    // Completes when the state has left stopped: to playing through the backend's event, or to
    // released through fail().
    QCoro::Task<> play(QString path) override
    {
        const QPointer<SystemAudioPlayer> alive(this);
        if (m_player == nullptr) {
            // Assigned without setState so that no signal goes out. Without this reset a second
            // play after a release would end silently, since fail() returns early on a released
            // player.
            m_state = PlayerState::stopped;
            fail(m_unavailable, Failure::noDevice);
            co_return;
        }
        m_player->stop();
        // Back to stopped without a signal, so that the playing event of the new sound counts as a
        // change even when the previous sound was still playing.
        m_state = PlayerState::stopped;
        // Qt 6.4's FFmpeg renderer writes to a sink it could not open when there is no sound output
        // (a machine without a sound server) and crashes the application: such a playback fails at once.
        if (!m_module->hasAudioOutput()) {
            fail(u"there is no audio output device"_s, Failure::noDevice);
            co_return;
        }
        m_player->play(path);
        // The state is tested before the first wait, so an event that arrives from within the
        // backend's play call is not missed.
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
        // The state stays playing until the backend reports the pause.
        if (m_state == PlayerState::playing)
            m_player->pause();
    }
    void resume() override
    {
        if (m_state == PlayerState::paused)
            m_player->resume();
    }
    void stop() override
    {
        // Without the module there is no backend to release, but the state still becomes released,
        // so whoever waits for the end is woken.
        if (m_player != nullptr)
            m_player->release();
        setState(PlayerState::released);
    }
    [[nodiscard]] PlayerState state() const override { return m_state; }
    [[nodiscard]] std::optional<std::chrono::milliseconds> duration() const override
    {
        // Zero or less counts as not known yet: 0 gives nothing, 2500 gives 2500 ms.
        const qint64 ms = m_player != nullptr ? m_player->durationMs() : 0;
        if (ms <= 0)
            return std::nullopt;
        return std::chrono::milliseconds(ms);
    }

private:
    enum class Failure { ofThePlayback, noDevice };
    // Logs the reason and ends the playback through stop(). Errors that arrive after the release
    // are dropped, so an owner's own stop is not followed by an error in the log.
    void fail(const QString &text, Failure failure = Failure::ofThePlayback)
    {
        if (m_state == PlayerState::released)
            return;
        // A machine without sound stays so: said once (as an error), not at every sound it cannot play.
        if (failure == Failure::noDevice && std::exchange(*m_missingDeviceTold, true))
            appLogger()->info("AudioPlayer - {}", text);
        else
            appLogger()->error("AudioPlayer - {}", text);
        stop();
    }
    void setState(PlayerState state)
    {
        if (state == m_state)
            return;
        // Stored before the signal, so that a slot which asks state() sees the new value.
        m_state = state;
        Q_EMIT stateChanged(state);
    }

    multimedia::Module *m_module;
    QString m_unavailable; ///< why there is no module
    // fail() exchanges the flag for true and looks at the old value: the first missing device
    // finds false and is logged as an error, later ones find true and are logged as information.
    // Other failures do not touch it.
    std::shared_ptr<bool> m_missingDeviceTold;
    std::unique_ptr<multimedia::PlayerBackend> m_player;
    PlayerState m_state = PlayerState::stopped;
};

/** The recorder over the multimedia module's; without the module there is no microphone. */
class SystemAudioRecorder final : public AudioRecorder {
public:
    SystemAudioRecorder(multimedia::Module *module, QString unavailable)
        : m_module(module), m_unavailable(std::move(unavailable))
    {
        if (m_module == nullptr)
            return;
        m_recorder = m_module->makeRecorder();
        m_recorder->onError = [](const QString &text) { appLogger()->error("AudioRecorder - {}", text); };
        m_recorder->onStateChanged = [this] {
            if (m_stateChange != nullptr)
                m_stateChange->fire();
        };
    }
    ~SystemAudioRecorder() override
    {
        // A stop still waiting resumes and sees the recorder gone.
        if (m_stateChange != nullptr)
            m_stateChange->fire();
    }

    QCoro::Task<bool> hasPermission() override
    {
        // The desktop asks nobody: the microphone may be used when there is one.
        const bool present = m_module != nullptr && m_module->hasAudioInput();
        co_return present;
    }

    void start(QString path) override
    {
        // Done even when there is no recorder, so an older recording at this path cannot be taken
        // for the new one.
        QFile::remove(path);
        m_path = path;
        if (m_recorder == nullptr) {
            appLogger()->error("AudioRecorder - {}", m_unavailable);
            return;
        }
        m_recorder->record(path);
    }

    QCoro::Task<> stop() override
    {
        const QPointer<SystemAudioRecorder> alive(this);
        // Nothing to wait for without a backend or when the recording has already ended.
        if (m_recorder == nullptr || m_recorder->isStopped())
            co_return;
        m_recorder->stop();
        while (alive && !m_recorder->isStopped()) {
            OneShot changed;
            // The pointer leads into this coroutine's own frame, so it is cleared after the wait,
            // before `changed` goes out of scope.
            m_stateChange = &changed;
            co_await changed.wait();
            if (alive)
                m_stateChange = nullptr;
        }
    }

    // Does not wait for the backend to finish. The path stays set after stop(), so a cancel after
    // a completed recording removes that file as well.
    void cancel() override
    {
        if (m_recorder != nullptr)
            m_recorder->stop();
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }

    [[nodiscard]] bool isRecording() const override { return m_recorder != nullptr && m_recorder->isRecording(); }

private:
    multimedia::Module *m_module;
    QString m_unavailable;
    std::unique_ptr<multimedia::RecorderBackend> m_recorder;
    OneShot *m_stateChange = nullptr; ///< the wait of a running stop()
    QString m_path;
};

// Asks for the module at each call and passes the error text into the new object, so makePlayer
// and makeRecorder themselves report nothing.
class SystemAudioDevices final : public AudioDevices {
public:
    explicit SystemAudioDevices(QString moduleName) : m_moduleName(std::move(moduleName)) {}

    std::unique_ptr<AudioPlayer> makePlayer() override
    {
        QString error;
        multimedia::Module *module = multimedia::loadModule(m_moduleName, &error);
        return std::make_unique<SystemAudioPlayer>(module, error, m_missingDeviceTold);
    }
    std::unique_ptr<AudioRecorder> makeRecorder() override
    {
        QString error;
        multimedia::Module *module = multimedia::loadModule(m_moduleName, &error);
        return std::make_unique<SystemAudioRecorder>(module, error);
    }

private:
    QString m_moduleName;
    // Shared ownership, because a player may outlive the devices that made it and still needs the
    // flag.
    std::shared_ptr<bool> m_missingDeviceTold = std::make_shared<bool>(false);
};

// One slot for the getter and the setter, created at the first call of either.
std::unique_ptr<AudioDevices> &devicesSlot()
{
    static std::unique_ptr<AudioDevices> devices;
    return devices;
}

} // namespace

// Makes the system devices at the first request; devices set before that are used instead and the
// system ones are not made.
AudioDevices &audioDevices()
{
    auto &slot = devicesSlot();
    if (!slot)
        slot = makeSystemAudioDevices();
    return *slot;
}

// Destroys the devices set before, so references obtained earlier from audioDevices() must not be
// used afterwards. Setting null makes the next request create the system devices again.
void setAudioDevices(std::unique_ptr<AudioDevices> devices)
{
    devicesSlot() = std::move(devices);
}

std::unique_ptr<AudioDevices> makeSystemAudioDevices(const QString &moduleName)
{
    return std::make_unique<SystemAudioDevices>(moduleName);
}

multimedia::Module *multimedia::loadModule(const QString &name, QString *error)
{
    const auto entry = featureModuleFunctionAs<ModuleEntry>(name, kModuleEntry, error);
    return entry != nullptr ? entry() : nullptr;
}

// ---- fakes ------------------------------------------------------------------------------------

QCoro::Task<> FakeAudioPlayer::play(QString path)
{
    QFile file(path);
    playedPaths.append(path);
    // An unreadable file adds an empty entry, which keeps playedBytes at the same indexes as
    // playedPaths. The state does not depend on it.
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
    // As with the real recorder the old file goes at the start; the new one appears when stop()
    // writes it.
    QFile::remove(path);
}

QCoro::Task<> FakeAudioRecorder::stop()
{
    // A stop without a running recording leaves the file alone, so a second stop does not write it
    // again.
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
    // Counts each call, also one without a running recording.
    ++cancels;
    m_recording = false;
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

std::unique_ptr<AudioPlayer> FakeAudioDevices::makePlayer()
{
    auto player = std::make_unique<FakeAudioPlayer>();
    // Copied when the player is made: changing the flag on the devices later affects the players
    // made after that.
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
