#pragma once

#include <QByteArray>
#include <QString>

namespace velumo::standin {

/** The secrets of one stand-in data folder: the token-signing secret and the anonymous key signed
 *  with it. Made at random for each folder, kept in "<folder>/standin-keys.json" (owner-only), never
 *  compiled in. */
struct StandinKeys {
    QByteArray jwtSecret;
    QByteArray anonKey;

    /** Reads the folder's keys, or makes and stores new ones. Throws std::runtime_error. */
    static StandinKeys loadOrCreate(const QString &folder);
};

} // namespace velumo::standin
