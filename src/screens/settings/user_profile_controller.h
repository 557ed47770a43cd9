#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace velumo {

class TextController;

/** The user profile panel without widgets. It edits the signed-in user of the global data itself:
 *  six text controllers (name, user name, e-mail, street, postcode, city) filled once; typing changes
 *  only them. `saveUserData` copies them into the user and stores the user's own row, which the
 *  backend finds by the signed-in user's id (an e-mail typed here never selects another row). */
class UserProfileController : public QObject {
    Q_OBJECT
public:
    enum Field { name, userName, email, street, postcode, city, fieldCount };

    explicit UserProfileController(QObject *parent = nullptr);

    [[nodiscard]] TextController *text(Field field) const { return m_texts.value(field); }
    /** The labels of the six fields in the current language. */
    [[nodiscard]] static QStringList labels();

    /** The picture of the signed-in user becomes these bytes (base64, standard alphabet with padding);
     *  it reaches the backend with the next save. */
    void setPicture(const QByteArray &bytes);
    [[nodiscard]] QCoro::Task<> saveUserData();
    /** Signs out at the authentication service, forgets the stored session and everything the session
     *  held in memory, and makes an empty route the current one; the caller then opens the log-in. */
    [[nodiscard]] static QCoro::Task<> logOut();

Q_SIGNALS:
    void pictureChanged();

private:
    QList<TextController *> m_texts;
};

} // namespace velumo
