#pragma once

#include "model/user_data.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace velumo {

/** What sharing asks of the user, answered by the screen that starts it: the widgets answer with
 *  the shared yes/no dialog and the trusted-user picker (`makeDialogSharingPrompts`,
 *  screens/shared/trusted_user_picker.h), tests with a fake that answers at once. */
class SharingPrompts {
public:
    virtual ~SharingPrompts() = default;
    /** The yes/no question: true for yes, false for no or a dialog closed otherwise. */
    [[nodiscard]] virtual QCoro::Task<bool> askYesNo(QString title, QString text, QString yesLabel,
                                                     QString noLabel) = 0;
    /** `pickTrustedUser`: the user chosen among `candidates` (the signed-in user's trusted users when
     *  empty), or nothing. */
    [[nodiscard]] virtual QCoro::Task<std::optional<UserData>> pickTrustedUser(QList<UserData> candidates) = 0;
};

} // namespace velumo
