#pragma once

#include "model/enums.h"
#include "model/user_data.h"
#include "social/sharing_prompts.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace velumo {

/** The largest voice message taken from a notification (decoded bytes): a minute of AAC at
 *  128 kbit/s is about 1 MB, so more is no voice message of this application. */
inline constexpr qsizetype kMaxVoiceMessageBytes = 8 * 1024 * 1024;

/** A voice message whose content is no recording this application can take: not strict base64, or
 *  larger than kMaxVoiceMessageBytes. It cannot be played now or later. */
class InvalidVoiceMessage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/** Decodes `base64` (standard alphabet with padding; anything else is refused) and writes the bytes
 *  to `path`, replacing the file. Throws InvalidVoiceMessage for text that is not such base64 or is
 *  larger than kMaxVoiceMessageBytes, std::runtime_error for a file that cannot be written. */
QCoro::Task<> writeBase64ToFile(QString base64, QString path);

/** The whole file as base64 text (standard alphabet with padding). Throws when it cannot be read. */
QCoro::Task<QString> readFileAsBase64(QString path);

/** The file a received voice message is played from: "audioMessage.wav" in the documents folder
 *  (it holds the AAC recording as it was sent; the players recognise it by its content). */
[[nodiscard]] QString voiceMessagePlaybackPath();

/** The file a recorder records into: "audioMessage-<owner>.m4a" in the documents folder, one per
 *  recording screen, so that two recorders never write into one file. */
[[nodiscard]] QString voiceMessageRecordingPath(const QString &owner);

/** The resource of the message-received sound for `language` (English, else German). */
[[nodiscard]] QString messageReceivedSoundResource(AppLanguages language);

/** Plays the message-received sound of the signed-in user's language from "temp.wav" in the
 *  temporary folder and completes when it has played, failed or was stopped, or after `longest` at the
 *  most (a player that never reports the end is stopped then); the player is released afterwards. */
QCoro::Task<> playMessageReceivedSound(std::chrono::milliseconds longest = std::chrono::seconds(30));

class AudioRecorder;

/** The microphone button of a screen that records voice messages (the navigation screen, the
 *  trusted-users panel): one press starts a recording, the next stops it and sends it.
 *
 *  Stopping chooses the receiver among the signed-in user's trusted users as they are in memory
 *  (one: that user; none: nobody, nothing is asked; several: the picker), asks "Send the voice
 *  message?" and sends the recording as an `audioMessage` without waiting. The recorder is then
 *  cancelled in every case, so the next recording starts from an empty file. Each owner records
 *  into a file of its own (`voiceMessageRecordingPath`). A refused microphone does nothing while
 *  not recording. */
class VoiceMessageRecording {
public:
    /** `owner` names the recording file; `recorder` null: one from `audioDevices()`. */
    explicit VoiceMessageRecording(QString owner, std::unique_ptr<AudioRecorder> recorder = nullptr);
    ~VoiceMessageRecording();
    VoiceMessageRecording(const VoiceMessageRecording &) = delete;
    VoiceMessageRecording &operator=(const VoiceMessageRecording &) = delete;

    /** What a press of a microphone button did. */
    enum class Press {
        ignored, ///< not recording and the microphone refused: nothing happened
        started, ///< a recording runs now
        stopped, ///< the running recording ended; its file is complete until `discard`
    };

    [[nodiscard]] bool isRecording() const { return m_recording; }
    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] AudioRecorder *recorder() const { return m_recorder.get(); }

    /** The button. `stillShown` tells whether the screen is still shown after a wait; the owner
     *  must outlive the call (a screen keeps it while it exists and checks `stillShown`). */
    QCoro::Task<> toggle(SharingPrompts &prompts, std::function<bool()> stillShown);

    /** The part every microphone button shares: asks for the microphone, then starts a recording
     *  when it may and none runs, or stops the running one whatever the answer. After `stopped` the
     *  caller sends the file or not, then calls `discard`. */
    [[nodiscard]] QCoro::Task<Press> press();
    /** Sends the recorded file to `receiver` as an audio message; the send itself is not awaited. */
    [[nodiscard]] QCoro::Task<> sendTo(UserData receiver);
    /** Drops the stopped recording (its file goes), so the next one starts from an empty file. A
     *  recording started again meanwhile is left running. */
    void discard();

private:
    QString m_path;
    std::unique_ptr<AudioRecorder> m_recorder;
    bool m_recording = false;
};

} // namespace velumo
