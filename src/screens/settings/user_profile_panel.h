#pragma once

#include "screens/settings/user_profile_controller.h"
#include "ui/screen_frame.h"

#include <QList>

#include <functional>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QVBoxLayout;

namespace velumo {

class AppTextField;
class IconButton;
class LanguageSelector;

/** The left-hand panel of the settings: the user's picture (a tap picks another), the title "User",
 *  the save and log-out buttons, then the language selector and the six profile fields. The texts
 *  typed stay in the controller when the panel is built again. `onLanguageChanged` runs after the
 *  language selector changed the language (the settings screen builds itself again). */
class UserProfilePanel : public RoundedCard {
    Q_OBJECT
public:
    explicit UserProfilePanel(std::function<void()> onLanguageChanged, QWidget *parent = nullptr);

    [[nodiscard]] UserProfileController &controller() { return *m_controller; }
    [[nodiscard]] QAbstractButton *pictureButton() const { return m_picture; }
    [[nodiscard]] IconButton *saveButton() const { return m_save; }
    [[nodiscard]] IconButton *logOutButton() const { return m_logOut; }
    [[nodiscard]] LanguageSelector *languageSelector() const { return m_language; }
    [[nodiscard]] const QList<AppTextField *> &fields() const { return m_fields; }
    [[nodiscard]] QString title() const;
    void rebuild();

private:
    QCoro::Task<> pickPicture();
    QCoro::Task<> save();
    QCoro::Task<> logOut();

    std::function<void()> m_onLanguageChanged;
    UserProfileController *m_controller;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    QAbstractButton *m_picture = nullptr;
    IconButton *m_save = nullptr;
    IconButton *m_logOut = nullptr;
    LanguageSelector *m_language = nullptr;
    QList<AppTextField *> m_fields;
    bool m_leaving = false;
};

} // namespace velumo
