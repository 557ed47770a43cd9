#pragma once

#include "model/user_data.h"
#include "social/sharing_prompts.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace velumo {

/** What the online-functions tab asks of the user besides sharing's questions: a typed text (empty
 *  when cancelled; the field holds `text` at first) and a message to acknowledge. */
class VoiceMessageRecording;

class OnlineFunctionsPrompts : public SharingPrompts {
public:
    [[nodiscard]] virtual QCoro::Task<QString> askText(QString title, QString cancelLabel, QString confirmLabel,
                                                       QString text) = 0;
    [[nodiscard]] virtual QCoro::Task<> showMessage(QString title, QString text) = 0;
};

/** The online-functions tab without widgets: the deny-all switch and the trusted users of the
 *  signed-in user with their row actions. Every row action names its user by id, taken before any
 *  wait and looked up again after it: a reload meanwhile may have moved or removed the row. Each
 *  action ends quietly when the controller went away during a wait. */
class OnlineFunctionsController : public QObject {
    Q_OBJECT
public:
    explicit OnlineFunctionsController(std::shared_ptr<OnlineFunctionsPrompts> prompts, QObject *parent = nullptr);
    ~OnlineFunctionsController() override;

    [[nodiscard]] static bool denyAllSocialContacts();
    /** The signed-in user's trusted users, in list order. */
    [[nodiscard]] static QList<UserData> trustedUsers();

    /** Stores the switch; switching on first asks whether to leave every other user's trusted list. */
    [[nodiscard]] QCoro::Task<> setDenyAllSocialContacts(bool deny);
    [[nodiscard]] QCoro::Task<> reload();
    /** Asks a user among those open to contact (or, when there is none, among the trusted users)
     *  and sends them a trust request unless they are already trusted. */
    [[nodiscard]] QCoro::Task<> addTrustedUser();
    /** Ends the trust on both sides at once, without a question. */
    [[nodiscard]] QCoro::Task<> removeTrustedUser(QString userId);
    [[nodiscard]] QCoro::Task<> sendTextMessageToUser(QString userId);
    /** A row's microphone. The recording belongs to the panel, not to a row: a press starts it, the
     *  next press (of any row) stops it and, when confirmed, sends it to the user of that row. */
    [[nodiscard]] QCoro::Task<> toggleVoiceMessageToUser(QString userId);

    /** Whether the banner "Message recording is active!" shows. Set by the microphone; adding or
     *  removing a trusted user hides it, also while the recording goes on. */
    [[nodiscard]] bool recordingActive() const { return m_recordingActive; }
    /** The panel's recording, made at the first press of a microphone (null before). */
    [[nodiscard]] VoiceMessageRecording *voiceRecording() const { return m_voice.get(); }

Q_SIGNALS:
    /** The list or the switch changed: the view builds itself again. */
    void changed();

private:
    void setRecordingActive(bool recording);

    std::shared_ptr<OnlineFunctionsPrompts> m_prompts;
    // Shared with a press in progress, which may outlive the controller while it waits.
    std::shared_ptr<VoiceMessageRecording> m_voice;
    bool m_recordingActive = false;
};

} // namespace velumo
