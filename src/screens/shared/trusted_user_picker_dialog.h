#pragma once

#include "model/user_data.h"
#include "screens/shared/choice_dialog.h"
#include "social/sharing_prompts.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace velumo {

/** The choice of a receiver among trusted users ("Trusted users"): one card per user, in the list's
 *  order, with the user's name, " - " and user name on one line (also when one of them is empty). */
class TrustedUserPickerDialog : public ChoiceDialog {
    Q_OBJECT
public:
    explicit TrustedUserPickerDialog(const QList<UserData> &users, QWidget *parent = nullptr);
};

/** Opens TrustedUserPickerDialog over `users` as they are: the tapped user, or nothing. */
QCoro::Task<std::optional<UserData>> showTrustedUserPickerDialog(QWidget *context, QList<UserData> users);

/** The receiver of a share: loads the signed-in user's trusted users anew (always), then offers
 *  `candidates`, or those trusted users when `candidates` is empty, in TrustedUserPickerDialog (an
 *  empty list too). Gives the tapped user, or nothing when the dialog was closed otherwise or the
 *  calling screen (`context`) went away during the load, in which case no dialog opens. */
QCoro::Task<std::optional<UserData>> pickTrustedUser(QWidget *context, QList<UserData> candidates = {});

/** The prompts of sharing (social/sharing_prompts.h) answered with the shared yes/no dialog and
 *  pickTrustedUser over the window of `context`; once `context` is gone they answer no and nobody. */
[[nodiscard]] std::shared_ptr<SharingPrompts> makeDialogSharingPrompts(QWidget *context);

} // namespace velumo
