#pragma once

#include "model/notification_data.h"
#include "model/share_selection.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace velumo {

class AudioPlayer;

/** What the notifications dialog asks of the user; the dialog answers with the shared dialogs, tests
 *  with a fake that answers at once. */
class NotificationsPrompts {
public:
    virtual ~NotificationsPrompts() = default;
    /** The text-input dialog holding `text` at first: the typed text, or the empty text when refused
     *  or closed. */
    [[nodiscard]] virtual QCoro::Task<QString> askText(QString title, QString cancelLabel, QString confirmLabel,
                                                       QString text) = 0;
    [[nodiscard]] virtual QCoro::Task<bool> askYesNo(QString title, QString text, QString yesLabel, QString noLabel) = 0;
    [[nodiscard]] virtual QCoro::Task<> tell(QString title, QString text) = 0;
};

/** The notifications dialog without widgets: the entries it shows, the row actions and the one
 *  audio player of this opening of the dialog.
 *
 *  The dialog shows the notification list as it was when it opened (after a deletion: the list of
 *  that moment); read and delete act on the entries with the same id in the current list. Accepting
 *  a share does not act at once: it records the choice (`choice()`) and asks to close
 *  (`closeRequested`); the home screen carries it out, and deletes the notification only after the
 *  shared record was stored. */
class NotificationsDialogController : public QObject {
    Q_OBJECT
public:
    NotificationsDialogController(NotificationsPrompts &prompts, std::unique_ptr<AudioPlayer> player,
                                  QObject *parent = nullptr);
    ~NotificationsDialogController() override;

    [[nodiscard]] const QList<std::shared_ptr<NotificationData>> &entries() const { return m_entries; }
    /** The choice made in this dialog; nothing while none was made. */
    [[nodiscard]] const std::optional<ShareSelection> &choice() const { return m_choice; }
    [[nodiscard]] AudioPlayer *player() const { return m_player.get(); }
    /** Whether the pause button shows: the dialog's player plays or pauses. */
    [[nodiscard]] bool pauseShown() const;

    /** Flips the read flag of entry `id` at once, stores it without waiting, and sets the unread flag. */
    void toggleRead(const QString &id);
    /** Deletes the notification in the backend and the list, then reloads the list. */
    QCoro::Task<> deleteEntry(QString id);
    /** Accepts the offer or request of entry `id` (a car, place, route, a trusted-user request or a
     *  position share) and asks to close. */
    void accept(const QString &id);
    /** Stops following the position of the sender of entry `id` and asks to close. */
    void stopPositionShare(const QString &id);
    /** Writes the voice message to the playback file, plays it, and marks the entry read. A message
     *  that is no voice message this application can take ends without playing (logged). */
    QCoro::Task<> play(QString id);
    /** Pauses the playing player or resumes the paused one. */
    void togglePause();
    /** Asks for a text and a confirmation, then sends a text message to the entry's sender. */
    QCoro::Task<> reply(QString id);
    /** The close button: no choice, and the player is released. */
    void close();

Q_SIGNALS:
    /** The entries or their state changed: rebuild. */
    void changed();
    /** The dialog should close. */
    void closeRequested();

private:
    [[nodiscard]] std::shared_ptr<NotificationData> entry(const QString &id) const;

    NotificationsPrompts &m_prompts;
    std::unique_ptr<AudioPlayer> m_player;
    QList<std::shared_ptr<NotificationData>> m_entries;
    std::optional<ShareSelection> m_choice;
};

} // namespace velumo
