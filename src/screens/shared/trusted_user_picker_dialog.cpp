/*
 * Lets the user pick a receiver from a list of users, and adapts that picker and the yes/no dialog
 * to the SharingPrompts interface. Loading the candidates takes time, so the calling widget is
 * watched through a QPointer and checked before a dialog is opened over it.
 */
#include "screens/shared/trusted_user_picker_dialog.h"

#include "core/global_data.h"
#include "social/trusted_users.h"
#include "ui/app_text_styles.h"
#include "ui/shared_dialogs.h"

#include <QLabel>
#include <QPointer>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

QList<ChoiceEntry> userEntries(const QList<UserData> &users)
{
    QList<ChoiceEntry> entries;
    for (const UserData &user : users)
        entries.append({user.name + u" - "_s + user.userName, {}, {}});
    return entries;
}

// Holds its widget without owning it, so the prompts may outlive the screen; each question checks
// the widget first and answers in the negative once it is gone.
class DialogSharingPrompts final : public SharingPrompts {
public:
    explicit DialogSharingPrompts(QWidget *context) : m_context(context) {}

    QCoro::Task<bool> askYesNo(QString title, QString text, QString yesLabel, QString noLabel) override
    {
        if (!m_context)
            co_return false;
        co_return co_await showYesNoDialog(m_context, std::move(title), std::move(text), std::move(yesLabel),
                                           std::move(noLabel));
    }

    QCoro::Task<std::optional<UserData>> pickTrustedUser(QList<UserData> candidates) override
    {
        if (!m_context)
            co_return std::nullopt;
        // The qualification is needed: inside the class the plain name finds this member, which
        // hides the free function.
        co_return co_await velumo::pickTrustedUser(m_context, std::move(candidates));
    }

private:
    QPointer<QWidget> m_context;
};

} // namespace

TrustedUserPickerDialog::TrustedUserPickerDialog(const QList<UserData> &users, QWidget *parent)
    : ChoiceDialog(globalData().languageTexts.trustedUsers, userEntries(users), parent)
{
    setObjectName(u"trustedUserPickerDialog"_s);
    // Runs after the base constructor, so this style replaces the one the title label had.
    AppTextStyles::title().applyTo(titleLabel());
}

QCoro::Task<std::optional<UserData>> showTrustedUserPickerDialog(QWidget *context, QList<UserData> users)
{
    // The cards are made from the list before it is moved into chooseRecord.
    auto *dialog = new TrustedUserPickerDialog(users);
    return chooseRecord(context, dialog, std::move(users));
}

QCoro::Task<std::optional<UserData>> pickTrustedUser(QWidget *context, QList<UserData> candidates)
{
    // A plain pointer would dangle if the screen were deleted during the load; this one turns
    // null.
    const QPointer<QWidget> screen(context);
    QList<UserData> offered = co_await trustedUserCandidates(std::move(candidates));
    if (!screen)
        co_return std::nullopt;
    co_return co_await showTrustedUserPickerDialog(screen, std::move(offered));
}

std::shared_ptr<SharingPrompts> makeDialogSharingPrompts(QWidget *context)
{
    return std::make_shared<DialogSharingPrompts>(context);
}

} // namespace velumo
