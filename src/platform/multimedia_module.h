#pragma once

// What the application and the multimedia feature module (libvelumo_multimedia_module.so, QtMultimedia
// inside) share. Header only and without Q_OBJECT: the module links no velumo library, so nothing here
// may need code or a meta-object that lives in one. Events come back through plain callbacks, on the
// thread that made the object (the UI thread); a callback may destroy the object that calls it.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace velumo::multimedia {

/** What a player reports. */
enum class PlayerEvent { playing, paused, endOfMedia, invalidMedia, error };

/** One QMediaPlayer with its audio output. */
class PlayerBackend {
public:
    virtual ~PlayerBackend() = default;
    /** Plays `path` from its start. */
    virtual void play(const QString &path) = 0;
    /** Plays on from where it was paused. */
    virtual void resume() = 0;
    virtual void pause() = 0;
    /** Stops, keeping the source. */
    virtual void stop() = 0;
    /** Stops and lets go of the source. */
    virtual void release() = 0;
    /** The length of the source in milliseconds; 0 or less while unknown. */
    [[nodiscard]] virtual qint64 durationMs() const = 0;

    /** The text is the player's own for `error`, empty otherwise. */
    std::function<void(PlayerEvent event, const QString &text)> onEvent;
};

/** One QMediaRecorder on the default microphone: AAC-LC in MPEG-4, 128 kbit/s, 44.1 kHz, stereo. */
class RecorderBackend {
public:
    virtual ~RecorderBackend() = default;
    /** Records into `path` (which the caller has removed). */
    virtual void record(const QString &path) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isStopped() const = 0;
    [[nodiscard]] virtual bool isRecording() const = 0;

    std::function<void()> onStateChanged;
    std::function<void(const QString &text)> onError;
};

/** How opening the microphone for raw samples went. */
enum class CaptureStart { started, formatNotSupported, notOpened };

/** Raw 16-bit mono samples from the default microphone. Destroying it stops the capture; the
 *  source itself goes once the event loop runs again (it may be reporting at that moment). */
class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;
    virtual CaptureStart start(int sampleRate) = 0;

    /** Samples as they arrive, signed 16-bit little endian. */
    std::function<void(const QByteArray &samples)> onSamples;
    /** The microphone stopped with an error. */
    std::function<void()> onFailed;
};

/** The module's entry: one object for the run. */
class Module {
public:
    virtual ~Module() = default;
    [[nodiscard]] virtual bool hasAudioOutput() const = 0;
    [[nodiscard]] virtual bool hasAudioInput() const = 0;
    [[nodiscard]] virtual std::unique_ptr<PlayerBackend> makePlayer() = 0;
    [[nodiscard]] virtual std::unique_ptr<RecorderBackend> makeRecorder() = 0;
    [[nodiscard]] virtual std::unique_ptr<CaptureBackend> makeCapture() = 0;
};

/** The exported entry of the module. */
using ModuleEntry = Module *(*)();
inline constexpr char kModuleEntry[] = "velumoMultimediaModule";

/** The run's module, loaded on first use (application side, platform/audio.cpp); null when it cannot
 *  be loaded, with the reason in `error`. */
[[nodiscard]] Module *loadModule(const QString &name, QString *error = nullptr);

} // namespace velumo::multimedia
