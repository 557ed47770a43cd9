/*
 * Loads the three keys of a data folder from one JSON file, or makes and stores a new set when
 * that file cannot be opened. Stored keys are accepted only if the anonymous key verifies against
 * the secret beside it, so the two must be kept or replaced together. A file that opens but fails
 * this check raises an error and stays untouched, because a new secret would refuse tokens signed
 * with the old one.
 */
#include "keys.h"

#include "jwt.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>

#include <stdexcept>

namespace velumo::standin {

using namespace Qt::StringLiterals;

namespace {

QByteArray randomKey()
{
    // The length must stay a multiple of 4, since the buffer is filled as 32-bit words: 48 bytes
    // are 12 words. Encoded, they give 64 characters, above the 32 that loadOrCreate demands.
    QByteArray random(48, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    return base64Url(random);
}

void store(const QString &path, const StandinKeys &keys)
{
    const nlohmann::ordered_json stored = {{"jwtSecret", keys.jwtSecret.toStdString()},
                                           {"anonKey", keys.anonKey.toStdString()},
                                           {"mailboxKey", keys.mailboxKey.toStdString()}};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(u"cannot write %1"_s.arg(path).toStdString());
    // Narrowed before the keys are written, so that they do not sit in a file with default
    // permissions meanwhile.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QByteArray::fromStdString(stored.dump(2)));
    // commit() also fails when an earlier write failed, and the old file then stays as it was.
    if (!file.commit())
        throw std::runtime_error(u"cannot write %1"_s.arg(path).toStdString());
}

} // namespace

StandinKeys StandinKeys::loadOrCreate(const QString &folder)
{
    const QString path = folder + u"/standin-keys.json"_s;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray text = existing.readAll();
        existing.close();
        // With exceptions off, broken JSON gives a discarded value, which is_object() refuses
        // below.
        const auto json = nlohmann::json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
        if (json.is_object() && json.value("jwtSecret", nlohmann::json()).is_string() &&
            json.value("anonKey", nlohmann::json()).is_string()) {
            StandinKeys keys;
            keys.jwtSecret = QByteArray::fromStdString(json["jwtSecret"].get<std::string>());
            keys.anonKey = QByteArray::fromStdString(json["anonKey"].get<std::string>());
            if (json.value("mailboxKey", nlohmann::json()).is_string())
                keys.mailboxKey = QByteArray::fromStdString(json["mailboxKey"].get<std::string>());
            // The time 0 lets a key past its "exp" still load; the check is about form and
            // signature.
            if (keys.jwtSecret.size() >= 32 && verifyJwt(keys.anonKey, keys.jwtSecret, 0).claims) {
                if (keys.mailboxKey.size() < 32) {
                    // Only this key is new here; the other two stay, so tokens already signed
                    // remain valid.
                    keys.mailboxKey = randomKey();
                    store(path, keys);
                }
                return keys;
            }
        }
        throw std::runtime_error(
            u"the key file %1 is damaged; remove it to make new keys"_s.arg(path).toStdString());
    }

    StandinKeys keys;
    keys.jwtSecret = randomKey();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The key lasts ten years of 365 days, 315,360,000 seconds from "iat".
    const nlohmann::json claims = {
        {"iss", "supabase"}, {"ref", "velumo-standin"}, {"role", "anon"}, {"iat", now}, {"exp", now + 10LL * 365 * 86400}};
    keys.anonKey = signJwt(claims, keys.jwtSecret);
    keys.mailboxKey = randomKey();
    store(path, keys);
    return keys;
}

} // namespace velumo::standin
