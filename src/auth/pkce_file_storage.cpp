/*
 * Keeps the pending PKCE code verifier on disk behind a map in memory, and holds the one storage
 * the program shares. Opening puts "{}" into a missing file, then loads and checks it; reads
 * answer from the map alone, while a change alters the map first and then has the whole map
 * written out. File trouble surfaces as PkceStorageError. The shared instance cannot be replaced
 * while one is set.
 */
#include "auth/pkce_file_storage.h"

#include "platform/app_paths.h"

#include <QFile>
#include <QSaveFile>

#include <nlohmann/json.hpp>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// The static is built on the first call, so it does not depend on the initialisation order of
// other globals.
std::unique_ptr<PkceFileStorage> &globalStorage()
{
    static std::unique_ptr<PkceFileStorage> storage;
    return storage;
}

// All or nothing: a QSaveFile that goes out of scope without a successful commit drops its
// temporary copy, so the previous file stays as it was when a step fails.
void writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // The verifier is half of what turns a mailed code into a session: only the user may read the
    // file. The new copy is made owner-only before anything is written to it and keeps that when it
    // replaces the file.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(bytes) != bytes.size() ||
        !file.commit())
        throw PkceStorageError("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

} // namespace

QString PkceFileStorage::defaultFilePath()
{
    const QString dir = appSupportDir();
    if (dir.isEmpty())
        throw PkceStorageError("no application-support directory");
    return dir + u"/"_s + QString::fromLatin1(kFileName);
}

QCoro::Task<std::unique_ptr<PkceFileStorage>> PkceFileStorage::open()
{
    const QString filePath = defaultFilePath();
    co_return co_await openAt(filePath);
}

QCoro::Task<std::unique_ptr<PkceFileStorage>> PkceFileStorage::openAt(QString filePath)
{
    if (!QFile::exists(filePath))
        writeWhole(filePath, QByteArrayLiteral("{}"));
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<PkceFileStorage> storage(new PkceFileStorage(filePath));
    co_await storage->load();
    co_return storage;
}

QCoro::Task<std::unique_ptr<PkceFileStorage>> PkceFileStorage::recreateAt(QString filePath)
{
    // Overwriting first lets openAt find a valid, empty object; whatever other entries the damaged
    // file held are lost.
    writeWhole(filePath, QByteArrayLiteral("{}"));
    co_return co_await openAt(filePath);
}

QCoro::Task<> PkceFileStorage::load()
{
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw PkceStorageError("cannot read " + m_filePath.toStdString() + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    // With the last argument false, a syntax error gives a discarded value instead of an nlohmann
    // exception, and is then reported as PkceStorageError.
    const auto json = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        throw PkceStorageError("the code-verifier file does not hold a JSON object");
    // Filled apart and moved in at the end, so a file refused halfway leaves the entries already
    // in memory untouched.
    QMap<QString, QString> entries;
    for (const auto &[key, value] : json.items()) {
        if (!value.is_string())
            throw PkceStorageError("the code-verifier file holds a value that is not a text");
        entries.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
    }
    m_entries = std::move(entries);
    co_return;
}

QCoro::Task<> PkceFileStorage::persist()
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        json[it.key().toStdString()] = it.value().toStdString();
    writeWhole(m_filePath, QByteArray::fromStdString(json.dump()));
    co_return;
}

std::optional<QString> PkceFileStorage::read(const QString &) const
{
    const auto it = m_entries.constFind(QString::fromLatin1(kVerifierKey));
    if (it == m_entries.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<> PkceFileStorage::write(QString, QString value)
{
    // Memory changes before the file: when persist throws, the map already holds the new value.
    m_entries.insert(QString::fromLatin1(kVerifierKey), value);
    co_await persist();
}

QCoro::Task<> PkceFileStorage::remove(QString)
{
    m_entries.remove(QString::fromLatin1(kVerifierKey));
    co_await persist();
}

PkceFileStorage *pkceStorage()
{
    return globalStorage().get();
}

void setPkceStorage(std::unique_ptr<PkceFileStorage> storage)
{
    if (globalStorage())
        throw std::logic_error("pkceStorage is already set");
    globalStorage() = std::move(storage);
}

void resetPkceStorageForTests()
{
    globalStorage().reset();
}

} // namespace velumo
