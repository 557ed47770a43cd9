/*
 * Runs the actions on trusted users: denying contacts, adding, removing, and sending text or voice
 * messages. Each action is a coroutine that works on the global current user, which must be set,
 * and asks its questions through the prompts. The controller may be destroyed during a wait, so
 * the actions hold their own shared pointers and test an Alive guard before touching members
 * again. Listeners learn of new state through the changed signal.
 */
#include "screens/social/online_functions_controller.h"

#include "backend/database_backend_supabase.h"
#include "backend/notification_operations.h"
#include "backend/user_operations.h"
#include "core/global_data.h"
#include "l10n/language_texts.h"
#include "platform/async.h"
#include "platform/audio.h"
#include "social/notification_composition.h"
#include "social/trusted_users.h"
#include "social/voice_messages.h"

#include <algorithm>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// Gives a copy, so the receiver stays valid when the list is reloaded during a later wait.
std::optional<UserData> trustedUserWithId(const QString &userId)
{
    for (const UserData &user : globalData().currentUser->trustedUsers) {
        if (user.id == userId)
            return user;
    }
    return std::nullopt;
}

} // namespace

OnlineFunctionsController::OnlineFunctionsController(std::shared_ptr<OnlineFunctionsPrompts> prompts, QObject *parent)
    : QObject(parent), m_prompts(std::move(prompts))
{
}

OnlineFunctionsController::~OnlineFunctionsController() = default;

void OnlineFunctionsController::setRecordingActive(bool recording)
{
    m_recordingActive = recording;
    // Emitted even when the value stays the same; addTrustedUser and removeTrustedUser rely on
    // this to announce their end.
    Q_EMIT changed();
}

bool OnlineFunctionsController::denyAllSocialContacts()
{
    return globalData().currentUser->denyAllSocialContacts;
}

QList<UserData> OnlineFunctionsController::trustedUsers()
{
    return globalData().currentUser->trustedUsers;
}

QCoro::Task<> OnlineFunctionsController::setDenyAllSocialContacts(bool deny)
{
    const Alive alive(this);
    const std::shared_ptr<OnlineFunctionsPrompts> prompts = m_prompts;
    // Held across the waits, so the record changed here is also the one stored, even if the global
    // user is replaced meanwhile.
    const std::shared_ptr<UserData> user = globalData().currentUser;
    user->denyAllSocialContacts = deny;
    if (deny) {
        const LanguageTexts &texts = globalData().languageTexts;
        // Answering no still keeps the refusal of contacts; it only leaves the user in the others'
        // trusted lists. Lifting the refusal asks nothing and goes straight to storing.
        const bool leaveAll = co_await prompts->askYesNo(texts.removeAssignmentsTitle, texts.removeAssignmentsQuestion,
                                                        texts.removeContactLinks, texts.rejectContactsOnly);
        if (leaveAll)
            co_await databaseBackend().userDataRemoveFromAllTrustedUser(user->id);
    }
    co_await storeUserData(*user);
    // Storing does not depend on the controller; only the signal needs it alive.
    if (alive)
        Q_EMIT changed();
}

QCoro::Task<> OnlineFunctionsController::reload()
{
    const Alive alive(this);
    co_await reloadTrustedUsers(globalData().currentUser);
    if (alive)
        Q_EMIT changed();
}

QCoro::Task<> OnlineFunctionsController::addTrustedUser()
{
    const Alive alive(this);
    const std::shared_ptr<OnlineFunctionsPrompts> prompts = m_prompts;
    const QList<UserData> candidates = co_await databaseBackend().userDataSearchAndLoad();
    if (!alive)
        co_return;
    const std::optional<UserData> chosen = co_await prompts->pickTrustedUser(candidates);
    if (!alive)
        co_return;
    // Somebody already trusted gets no second request. The chosen user is not put into the trusted
    // list here; only a notification goes out.
    if (chosen && !userIsTrusted(*globalData().currentUser, chosen->id)) {
        // Not awaited, so the message below appears without waiting for the sending to end.
        fireAndForget(sendNotification(composeNotification(NotificationClass::trustedUserAdded, *chosen)));
        const LanguageTexts &texts = globalData().languageTexts;
        co_await prompts->showMessage(texts.trustRequestTitle, texts.trustRequestSent);
        if (!alive)
            co_return;
    }
    // Also reached when nobody was picked or the user was trusted already.
    setRecordingActive(false);
}

// The id is taken by value because a coroutine's reference parameter could dangle after the first
// wait.
QCoro::Task<> OnlineFunctionsController::removeTrustedUser(QString userId)
{
    const Alive alive(this);
    co_await databaseBackend().userRemoveFromTrustedUser(userId);
    // Found again by id: the list may have been reloaded during the wait.
    const std::shared_ptr<UserData> user = globalData().currentUser;
    // If the id is no longer in the list nothing is removed, and the user is stored all the same.
    user->trustedUsers.removeIf([&userId](const UserData &trusted) { return trusted.id == userId; });
    co_await storeUserData(*user);
    if (alive)
        setRecordingActive(false);
}

QCoro::Task<> OnlineFunctionsController::sendTextMessageToUser(QString userId)
{
    const Alive alive(this);
    const std::shared_ptr<OnlineFunctionsPrompts> prompts = m_prompts;
    const LanguageTexts &texts = globalData().languageTexts;
    // A text that could not be sent is offered again, until it goes or the user gives it up.
    QString draft;
    for (;;) {
        const QString text = co_await prompts->askText(texts.sendTextMessageTitle, texts.cancel, texts.yes, draft);
        // An empty text counts as giving up, so an empty message is never sent.
        if (text.isEmpty() || !alive)
            co_return;
        const bool send = co_await prompts->askYesNo(texts.sendTextMessageTitle, texts.sendTextMessageQuestion,
                                                    texts.yes, texts.cancel);
        if (!send || !alive)
            co_return;
        // Looked up in each round, after the questions, since the trusted list can change while
        // they are open.
        const std::optional<UserData> receiver = trustedUserWithId(userId);
        if (!receiver)
            co_return; // removed meanwhile
        NotificationContent content;
        content.messageText = text;
        NotificationData message = composeNotification(NotificationClass::textMessage, *receiver, content);
        const bool sent = co_await sendNotification(std::move(message));
        if (!alive)
            co_return;
        if (sent) {
            co_await prompts->showMessage(texts.textMessage, texts.textMessageSent);
            co_return;
        }
        co_await prompts->showMessage(texts.textMessage, texts.textMessageNotSent);
        if (!alive)
            co_return;
        // After a failed sending the next round opens with this text; answering no to the question
        // above ends the loop and drops it.
        draft = text;
    }
}

// One button serves both ends of a recording. A press that started one only raises the flag and an
// ignored press changes nothing; any other result goes on to the question whether to send.
QCoro::Task<> OnlineFunctionsController::toggleVoiceMessageToUser(QString userId)
{
    const Alive alive(this);
    const std::shared_ptr<OnlineFunctionsPrompts> prompts = m_prompts;
    // Made at the first press: a tab that never records opens no microphone.
    if (!m_voice)
        m_voice = std::make_shared<VoiceMessageRecording>(u"trustedUsersPanel"_s);
    // This copy keeps the recording alive through the waits below, even when the controller and
    // its member are gone.
    const std::shared_ptr<VoiceMessageRecording> voice = m_voice;
    const VoiceMessageRecording::Press press = co_await voice->press();
    if (press == VoiceMessageRecording::Press::started) {
        if (alive)
            setRecordingActive(true);
        co_return;
    }
    if (press == VoiceMessageRecording::Press::ignored)
        co_return;
    // Without the controller the question is not asked, and the recording is dropped.
    if (!alive) {
        voice->discard();
        co_return;
    }
    // Cleared before the question, so the recording state does not stay on while the dialog is
    // open.
    setRecordingActive(false);
    const LanguageTexts &texts = globalData().languageTexts;
    const bool send = co_await prompts->askYesNo(texts.sendAudioMessageTitle, texts.sendAudioMessageQuestion, texts.yes,
                                                texts.cancel);
    // Found again by id: the list may have been reloaded or the user removed during the question.
    const std::optional<UserData> receiver = trustedUserWithId(userId);
    // Once the user has agreed, the sending goes ahead even if the controller disappears; only the
    // closing message depends on it.
    const bool sent = send && receiver;
    if (sent)
        co_await voice->sendTo(*receiver);
    // The file has been read: dropped before the confirmation waits.
    voice->discard();
    if (sent && alive)
        co_await prompts->showMessage(texts.sendAudioMessageTitle, texts.audioMessageSent);
}

} // namespace velumo
