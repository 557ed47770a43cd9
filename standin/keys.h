#pragma once

#include <QByteArray>
#include <QString>

namespace velumo::standin {

/** The secrets of one stand-in data folder: the token-signing secret, the anonymous key signed with
 *  it, and the key of the mailbox (which opens the mails of every account, so the public anonymous
 *  key must not). Made at random for each folder, kept in "<folder>/standin-keys.json" (owner-only),
 *  never compiled in; a key file of an older stand-in gets its missing mailbox key added. */
struct StandinKeys {
    QByteArray jwtSecret;
    QByteArray anonKey;
    QByteArray mailboxKey;

    /** Reads the folder's keys, or makes and stores new ones. Throws std::runtime_error. */
    static StandinKeys loadOrCreate(const QString &folder);
};

} // namespace velumo::standin
