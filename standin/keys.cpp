#include "keys.h"

#include "jwt.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>

#include <stdexcept>

namespace velumo::standin {

using namespace Qt::StringLiterals;

StandinKeys StandinKeys::loadOrCreate(const QString &folder)
{
    const QString path = folder + u"/standin-keys.json"_s;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray text = existing.readAll();
        const auto json = nlohmann::json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
        if (json.is_object() && json.value("jwtSecret", nlohmann::json()).is_string() &&
            json.value("anonKey", nlohmann::json()).is_string()) {
            StandinKeys keys;
            keys.jwtSecret = QByteArray::fromStdString(json["jwtSecret"].get<std::string>());
            keys.anonKey = QByteArray::fromStdString(json["anonKey"].get<std::string>());
            if (keys.jwtSecret.size() >= 32 && verifyJwt(keys.anonKey, keys.jwtSecret, 0).claims)
                return keys;
        }
        throw std::runtime_error(
            u"the key file %1 is damaged; remove it to make new keys"_s.arg(path).toStdString());
    }

    QByteArray random(48, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    StandinKeys keys;
    keys.jwtSecret = base64Url(random);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const nlohmann::json claims = {
        {"iss", "supabase"}, {"ref", "velumo-standin"}, {"role", "anon"}, {"iat", now}, {"exp", now + 10LL * 365 * 86400}};
    keys.anonKey = signJwt(claims, keys.jwtSecret);

    const nlohmann::ordered_json stored = {{"jwtSecret", keys.jwtSecret.toStdString()},
                                           {"anonKey", keys.anonKey.toStdString()}};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(u"cannot write %1"_s.arg(path).toStdString());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QByteArray::fromStdString(stored.dump(2)));
    if (!file.commit())
        throw std::runtime_error(u"cannot write %1"_s.arg(path).toStdString());
    return keys;
}

} // namespace velumo::standin
