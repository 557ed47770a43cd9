/*
 * Carries out what the user does with a notification and keeps the state the dialog draws: the
 * entries, the choice and the player. Each action finds its entry by id and does nothing when
 * there is none. Changes of state end in `changed`, while a choice ends in `closeRequested` and is
 * read after the dialog has closed. The waiting actions can outlast the dialog, so they keep a
 * weak pointer to the controller and test it before they touch members again.
 */
#include "screens/notifications/notifications_dialog_controller.h"

#include "backend/database_backend_supabase.h"
#include "backend/notification_operations.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "core/notification_queries.h"
#include "platform/async.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "social/notification_composition.h"
#include "social/voice_messages.h"

namespace velumo {

using namespace Qt::StringLiterals;

// The list is copied but its entries are shared pointers, so a flag set here is set on the same
// object the global list held at that moment. `player` may be null: playing and pausing then do
// nothing, and the other actions work as usual.
NotificationsDialogController::NotificationsDialogController(NotificationsPrompts &prompts,
                                                             std::unique_ptr<AudioPlayer> player, QObject *parent)
    : QObject(parent), m_prompts(prompts), m_player(std::move(player)), m_entries(globalLists().notificationList)
{
    if (m_player)
        connect(m_player.get(), &AudioPlayer::stateChanged, this, &NotificationsDialogController::changed);
}

NotificationsDialogController::~NotificationsDialogController() = default;

bool NotificationsDialogController::pauseShown() const
{
    return m_player && (m_player->state() == PlayerState::playing || m_player->state() == PlayerState::paused);
}

std::shared_ptr<NotificationData> NotificationsDialogController::entry(const QString &id) const
{
    for (const auto &candidate : m_entries)
        if (candidate && candidate->id == id)
            return candidate;
    return nullptr;
}

void NotificationsDialogController::toggleRead(const QString &id)
{
    const auto found = entry(id);
    if (!found)
        return;
    const bool read = !found->read;
    fireAndForget(markNotificationRead(id, read));
    // Set without waiting for the store, so that the rebuild below already draws the new state.
    found->read = read;
    globalData().hasUnreadNotifications = anyUnreadNotification();
    Q_EMIT changed();
}

// The id is taken by value, because the card whose handler passed it can be deleted while this
// waits.
QCoro::Task<> NotificationsDialogController::deleteEntry(QString id)
{
    const QPointer<NotificationsDialogController> alive(this);
    co_await deleteNotification(id);
    if (!alive)
        co_return;
    // Taken between the deletion and the reload: the deleted entry goes, but what the reload
    // brings in does not appear in the open dialog.
    m_entries = globalLists().notificationList;
    co_await reloadNotifications();
    // The unread flag is global and touches no member, so it is brought up to date even when the
    // dialog is gone.
    globalData().hasUnreadNotifications = anyUnreadNotification();
    if (alive)
        Q_EMIT changed();
}

void NotificationsDialogController::accept(const QString &id)
{
    const auto found = entry(id);
    if (!found)
        return;
    switch (found->notificationClass) {
    case NotificationClass::carShare:
    case NotificationClass::placeShare:
    case NotificationClass::routeShare:
        m_choice = ShareSelection{found->notificationClass, found->sharedUserId, found->sharedDataId};
        break;
    // These two concern the sender alone, so no data id is recorded.
    case NotificationClass::trustedUserAdded:
    case NotificationClass::actualPositionShare:
        m_choice = ShareSelection{found->notificationClass, found->sharedUserId, QString()};
        break;
    default:
        return; // messages are read, not accepted
    }
    Q_EMIT closeRequested();
}

void NotificationsDialogController::stopPositionShare(const QString &id)
{
    const auto found = entry(id);
    if (!found)
        return;
    // The class differs from that of the entry, which is how the reader of the choice tells
    // stopping from accepting the same position share.
    m_choice = ShareSelection{NotificationClass::stopActualPositionShare, found->sharedUserId, QString()};
    Q_EMIT closeRequested();
}

QCoro::Task<> NotificationsDialogController::play(QString id)
{
    const QPointer<NotificationsDialogController> alive(this);
    // The shared pointer keeps the entry alive through the waits below, even if a deletion
    // replaces `m_entries` meanwhile.
    const auto found = entry(id);
    if (!found || !m_player)
        co_return;
    const QString path = voiceMessagePlaybackPath();
    std::exception_ptr failure;
    try {
        co_await writeBase64ToFile(found->messageAudio, path);
    } catch (...) {
        failure = std::current_exception();
    }
    // A message that cannot be written ends here, before it is played or marked, and so stays
    // unread.
    if (failure) {
        appLogger()->error("NotificationsDialog - playAudioNotification: {}", errorText(failure));
        co_return;
    }
    if (!alive || !m_player)
        co_return;
    co_await m_player->play(path);
    if (!alive)
        co_return;
    co_await markNotificationRead(id, true);
    if (alive) {
        found->read = true;
        Q_EMIT changed();
    }
}

void NotificationsDialogController::togglePause()
{
    if (!m_player)
        return;
    if (m_player->state() == PlayerState::playing)
        m_player->pause();
    else if (m_player->state() == PlayerState::paused)
        m_player->resume();
    Q_EMIT changed();
}

QCoro::Task<> NotificationsDialogController::reply(QString id)
{
    const QPointer<NotificationsDialogController> alive(this);
    const auto found = entry(id);
    if (!found)
        co_return;
    // A copy, so that the receiver stays the same however long the questions stay open and
    // whatever happens to the entry.
    const NotificationData answered = *found;
    const LanguageTexts &texts = globalData().languageTexts;
    // A text that could not be sent is offered again, until it goes or the user gives it up.
    QString draft;
    for (;;) {
        const QString text = co_await m_prompts.askText(texts.sendTextMessageTitle, texts.cancel, texts.yes, draft);
        if (text.isEmpty() || !alive)
            co_return;
        const bool confirmed = co_await m_prompts.askYesNo(texts.sendTextMessageTitle, texts.sendTextMessageQuestion,
                                                           texts.yes, texts.cancel);
        if (!confirmed)
            co_return;
        // The answer goes to whoever sent the answered message, trusted or not.
        UserData receiver = UserData::init();
        receiver.id = answered.sharedUserId;
        receiver.name = answered.sharedUserName;
        NotificationContent content;
        content.messageText = text;
        NotificationData message = composeNotification(NotificationClass::textMessage, receiver, content);
        // The message is made from local values alone. The controller is tested afterwards,
        // because `m_prompts` is a member and the user still has to be told the result.
        const bool sent = co_await sendNotification(std::move(message));
        if (!alive)
            co_return;
        if (sent) {
            co_await m_prompts.tell(texts.textMessage, texts.textMessageSent);
            co_return;
        }
        co_await m_prompts.tell(texts.textMessage, texts.textMessageNotSent);
        if (!alive)
            co_return;
        draft = text;
    }
}

void NotificationsDialogController::close()
{
    // Cleared before the signal, since its handler finishes the dialog and the choice is read
    // after that.
    m_choice.reset();
    if (m_player)
        m_player->stop();
    Q_EMIT closeRequested();
}

} // namespace velumo
