/*
 * Records, sends, decodes and plays voice messages, which travel as base64 text inside a
 * notification. The free functions convert between that text and files, name the files and play
 * the received-message sound. VoiceMessageRecording drives one recorder through press, sendTo and
 * discard, and toggle chains these with the prompts. The recording file must stay until sendTo has
 * read it, so discard comes last.
 */
#include "social/voice_messages.h"

#include "backend/notification_operations.h"
#include "core/global_data.h"
#include "platform/async.h"
#include "social/notification_composition.h"
#include "platform/app_paths.h"
#include "platform/audio.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <stdexcept>

namespace velumo {

using namespace Qt::StringLiterals;

QCoro::Task<> writeBase64ToFile(QString base64, QString path)
{
    const QByteArray text = base64.toLatin1();
    // Checked before decoding, so oversized text is never unpacked in memory. Every four
    // characters count as three bytes, padding included: 8 characters count as 6.
    if (text.size() / 4 * 3 > kMaxVoiceMessageBytes)
        throw InvalidVoiceMessage("the voice message is too large");
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // The length test also refuses text that lacks its padding, such as "YWI" instead of "YWI=".
    if (!decoded || (text.size() % 4) != 0)
        throw InvalidVoiceMessage("the voice message is not base64 text");
    // QSaveFile replaces the target only at commit, so a failed or short write leaves an earlier
    // file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*decoded) != decoded.decoded.size() || !file.commit())
        throw std::runtime_error((u"cannot write "_s + path + u": "_s + file.errorString()).toStdString());
    co_return;
}

QCoro::Task<QString> readFileAsBase64(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error((u"cannot read "_s + path + u": "_s + file.errorString()).toStdString());
    const QString text = QString::fromLatin1(file.readAll().toBase64());
    co_return text;
}

QString voiceMessagePlaybackPath()
{
    return documentsDir() + u"/audioMessage.wav"_s;
}

QString voiceMessageRecordingPath(const QString &owner)
{
    return documentsDir() + u"/audioMessage-"_s + owner + u".m4a"_s;
}

QString messageReceivedSoundResource(AppLanguages language)
{
    return language == AppLanguages::en ? u":/audio/message_received_en.wav"_s : u":/audio/message_received_de.wav"_s;
}

namespace {

// Gives the wait a result, as the bool task passed to withTimeout. The player is not owned here
// and must outlive the task.
QCoro::Task<bool> playedToEnd(AudioPlayer *player)
{
    co_await waitUntilPlayed(player);
    co_return true;
}

} // namespace

QCoro::Task<> playMessageReceivedSound(std::chrono::milliseconds longest)
{
    // The sound is a resource inside the program, while the player is given a file path, so it is
    // copied to disk first.
    const QString path = temporaryDir() + u"/temp.wav"_s;
    QFile::remove(path);
    QFile sound(messageReceivedSoundResource(globalData().currentUser->language));
    if (!sound.open(QIODevice::ReadOnly))
        throw std::runtime_error("the message-received sound is missing");
    QSaveFile copy(path);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(sound.readAll()) < 0 || !copy.commit())
        throw std::runtime_error((u"cannot write "_s + path).toStdString());
    std::unique_ptr<AudioPlayer> player = audioDevices().makePlayer();
    co_await player->play(path);
    // A sound that never reports its end must not hold up whoever waits for it (the navigation
    // screen's refresh waits before it listens for the answer).
    QCoro::Task<bool> played = playedToEnd(player.get());
    co_await withTimeout(std::move(played), longest);
    // Reached after a normal end as well as after the time limit; the player is released only when
    // this coroutine ends.
    player->stop();
}

VoiceMessageRecording::VoiceMessageRecording(QString owner, std::unique_ptr<AudioRecorder> recorder)
    : m_path(voiceMessageRecordingPath(owner)), m_recorder(std::move(recorder))
{
    if (!m_recorder)
        m_recorder = audioDevices().makeRecorder();
}

// Defined here because the header only declares AudioRecorder, and unique_ptr needs the complete
// type to delete it.
VoiceMessageRecording::~VoiceMessageRecording() = default;

// m_recording decides between start and stop. It changes only after the recorder call has
// succeeded, so an exception from start leaves it false and one from stop leaves it true.
QCoro::Task<VoiceMessageRecording::Press> VoiceMessageRecording::press()
{
    const bool permitted = co_await m_recorder->hasPermission();
    if (!m_recording) {
        if (!permitted)
            co_return Press::ignored;
        // The documents folder may not exist yet, and the recorder writes its file there.
        QDir().mkpath(documentsDir());
        m_recorder->start(m_path);
        m_recording = true;
        co_return Press::started;
    }
    co_await m_recorder->stop();
    m_recording = false;
    co_return Press::stopped;
}

QCoro::Task<> VoiceMessageRecording::sendTo(UserData receiver)
{
    NotificationContent content;
    // The whole file is in memory before this coroutine completes, so the caller may discard the
    // recording while the send is still running.
    content.messageAudio = co_await readFileAsBase64(m_path);
    fireAndForget(sendNotification(composeNotification(NotificationClass::audioMessage, receiver, content)));
}

void VoiceMessageRecording::discard()
{
    // During the prompts another press may have started a new recording with the same recorder;
    // cancelling now would destroy it.
    if (!m_recording)
        m_recorder->cancel();
}

QCoro::Task<> VoiceMessageRecording::toggle(SharingPrompts &prompts, std::function<bool()> stillShown)
{
    const Press pressed = co_await press();
    if (pressed != Press::stopped)
        co_return;

    std::optional<UserData> receiver;
    // A copy, so the choice below works on one state of the list. With no trusted user, receiver
    // stays empty and both prompts are skipped.
    const QList<UserData> trusted = globalData().currentUser->trustedUsers;
    if (trusted.size() == 1) {
        receiver = trusted.first();
    } else if (trusted.size() > 1) {
        // Asked again before each dialog, because the screen may have gone during the wait before
        // it.
        if (!stillShown())
            co_return;
        const QList<UserData> candidates; // none: the picker offers every trusted user
        receiver = co_await prompts.pickTrustedUser(candidates);
    }
    if (receiver) {
        if (!stillShown())
            co_return;
        const LanguageTexts &texts = globalData().languageTexts;
        const bool confirmed = co_await prompts.askYesNo(texts.sendVoiceMessageTitle, texts.sendVoiceMessageQuestion,
                                                         texts.sendVoiceMessageYes, texts.sendVoiceMessageNo);
        if (confirmed)
            co_await sendTo(*receiver);
    }
    // Reached whether the message was sent, declined or had no receiver.
    discard();
}

} // namespace velumo
