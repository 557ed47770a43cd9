/*
 * Keeps named secrets in the desktop keychain, in files or in memory, behind the same asynchronous
 * read, write and remove. makeSecretStore chooses keychain or files when it is called; no store
 * falls back to another afterwards, so a secret saved in one is not found through the other.
 * Keychain calls go through runKeychain, which turns a callback into something to await, while the
 * file and memory stores finish without suspending. In each store a missing name reads as success
 * without a value, and removing one succeeds.
 */
#include "platform/secret_store.h"

#include "platform/app_paths.h"

#include "platform/async.h"
#include "platform/dbus_module.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// Mode 0600 in Unix terms.
constexpr auto kUserOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Kind and code are the same for every failure in these stores, so only the text tells the causes
// apart.
Failure keychainFailure(const QString &error)
{
    return Failure{FailureKind::Invalid, 0, u"keychain: "_s + error};
}

/** Runs one operation of the module and completes with its answer; without the module it fails like
 *  a keychain that cannot be reached. */
using KeychainOperation = std::function<void(dbus::Module &, dbus::SecretDone)>;

// The parameters are taken by value because they must survive in the coroutine's frame while it is
// suspended.
QCoro::Task<dbus::SecretAnswer> runKeychain(QString moduleName, KeychainOperation operation)
{
    dbus::Module *module = dbus::moduleForSessionBus(moduleName);
    if (module == nullptr)
        co_return dbus::SecretAnswer{dbus::SecretAnswer::Outcome::failed, u"the session bus cannot be reached"_s};
    // The answer and the signal are shared with the callback, so a reply that comes after this
    // coroutine was destroyed still has valid memory to write to.
    auto answer = std::make_shared<dbus::SecretAnswer>();
    auto shot = std::make_shared<OneShot>();
    operation(*module, [answer, shot](const dbus::SecretAnswer &reply) {
        *answer = reply;
        // Fired only after the answer is stored, because the waiting side reads it as soon as it
        // resumes.
        shot->fire();
    });
    co_await shot->wait();
    co_return dbus::SecretAnswer(*answer);
}

// Accepts names that can serve as a file name as they are: "session.v2" passes, "../key" fails at
// the slash, and a name with "ü" fails because its code, 252, is not below 128.
bool isSafeName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_' && c != u'-' && c != u'.')
            return false;
    // Refuses "..", which the loop lets through, and keeps secret files apart from the temporary
    // ones, whose names begin with a dot.
    return !name.startsWith(u'.');
}

} // namespace

// ---- keychain ------------------------------------------------------------------------------------

KeychainSecretStore::KeychainSecretStore(QString service, QString moduleName)
    : m_service(std::move(service)), m_moduleName(std::move(moduleName))
{
}

QCoro::Task<Result<std::optional<QString>>> KeychainSecretStore::read(QString name)
{
    // The operation captures copies and not `this`, and no member is read after the wait. The same
    // holds for write and remove.
    const QString service = m_service;
    // Built outside the co_await: g++ 12 destroys a capturing lambda written inside one twice.
    const KeychainOperation operation = [service, name](dbus::Module &module, dbus::SecretDone done) {
        module.readSecret(service, name, std::move(done));
    };
    const dbus::SecretAnswer answer = co_await runKeychain(m_moduleName, operation);
    // An empty optional means nothing is stored; a stored empty text comes back as an optional
    // holding an empty string.
    if (answer.outcome == dbus::SecretAnswer::Outcome::notFound)
        co_return std::optional<QString>();
    if (answer.outcome != dbus::SecretAnswer::Outcome::ok)
        co_return keychainFailure(answer.text);
    // The same field carries the secret on success and the reason on failure, so the outcome must
    // be tested before the text is returned.
    co_return std::optional<QString>(answer.text);
}

QCoro::Task<Result<Done>> KeychainSecretStore::write(QString name, QString secret)
{
    const QString service = m_service;
    const KeychainOperation operation = [service, name, secret](dbus::Module &module, dbus::SecretDone done) {
        module.writeSecret(service, name, secret, std::move(done));
    };
    const dbus::SecretAnswer answer = co_await runKeychain(m_moduleName, operation);
    // Unlike in remove, notFound counts as a failure here, since the secret was not stored.
    if (answer.outcome != dbus::SecretAnswer::Outcome::ok)
        co_return keychainFailure(answer.text);
    co_return Done{};
}

QCoro::Task<Result<Done>> KeychainSecretStore::remove(QString name)
{
    const QString service = m_service;
    const KeychainOperation operation = [service, name](dbus::Module &module, dbus::SecretDone done) {
        module.removeSecret(service, name, std::move(done));
    };
    const dbus::SecretAnswer answer = co_await runKeychain(m_moduleName, operation);
    // notFound passes as success: the secret is absent, which is what the caller wanted.
    if (answer.outcome == dbus::SecretAnswer::Outcome::failed)
        co_return keychainFailure(answer.text);
    co_return Done{};
}

// ---- file ----------------------------------------------------------------------------------------

FileSecretStore::FileSecretStore(QString folder) : m_folder(std::move(folder)) {}

// Turns "session" into "session.secret" in the chosen folder, or in the application's support
// folder if none was given. It does not check the name, so callers run isSafeName first.
QString FileSecretStore::filePath(const QString &name) const
{
    const QString folder = m_folder.isEmpty() ? appSupportDir() : m_folder;
    return folder + u'/' + name + u".secret"_s;
}

QCoro::Task<Result<std::optional<QString>>> FileSecretStore::read(QString name)
{
    if (!isSafeName(name))
        co_return Failure{FailureKind::Invalid, 0, u"not a valid secret name"_s};
    // Qt reports the rights of the owner and of the current user as separate flags, so the test
    // below masks out both. Mode 0600 leaves nothing over; 0644 leaves reading by group and
    // others, and the file is set back to 0600 before it is opened.
    QFile file(filePath(name));
    if (!file.exists())
        co_return std::optional<QString>();
    // A copy restored from a backup may have lost its permissions: take them back first.
    if ((file.permissions() & ~(kUserOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
        file.setPermissions(kUserOnly);
    if (!file.open(QIODevice::ReadOnly))
        co_return Failure{FailureKind::Invalid, 0, u"cannot read the secret file: "_s + file.errorString()};
    // Decodes the UTF-8 that write() stores. An empty file gives an empty text, not a missing
    // secret.
    co_return std::optional<QString>(QString::fromUtf8(file.readAll()));
}

QCoro::Task<Result<Done>> FileSecretStore::write(QString name, QString secret)
{
    if (!isSafeName(name))
        co_return Failure{FailureKind::Invalid, 0, u"not a valid secret name"_s};
    const QString target = filePath(name);
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        co_return Failure{FailureKind::Invalid, 0, u"cannot create the folder of the secret file"_s};
    // A folder needs the execute right before its owner can reach the files in it, hence 0700. It
    // is set on each write, also for a folder that already existed.
    QFile(folder).setPermissions(kUserOnly | QFileDevice::ExeOwner);
    // A temporary file is created readable by its owner alone; renaming it over the target replaces
    // the secret in one step, so a crash never leaves half a session behind.
    QTemporaryFile temporary(folder + u"/.secret-XXXXXX"_s);
    // The temporary file lies in the target's own folder because a rename cannot cross file
    // systems. On each failure below, its destructor deletes it and the old secret stays in place.
    if (!temporary.open())
        co_return Failure{FailureKind::Invalid, 0, u"cannot write the secret file: "_s + temporary.errorString()};
    temporary.setPermissions(kUserOnly);
    const QByteArray bytes = secret.toUtf8();
    // The flush empties Qt's buffer, so that a full disk shows up here, before the target is
    // replaced.
    if (temporary.write(bytes) != bytes.size() || !temporary.flush())
        co_return Failure{FailureKind::Invalid, 0, u"cannot write the secret file: "_s + temporary.errorString()};
    temporary.close();
    std::error_code error;
    // QFile::rename refuses an existing target, while this one replaces it. The error_code form
    // reports a failure without throwing.
    std::filesystem::rename(std::filesystem::path(temporary.fileName().toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), error);
    if (error)
        co_return Failure{FailureKind::Invalid, 0,
                          u"cannot replace the secret file: "_s + QString::fromStdString(error.message())};
    temporary.setAutoRemove(false); // it has become the target
    co_return Done{};
}

QCoro::Task<Result<Done>> FileSecretStore::remove(QString name)
{
    if (!isSafeName(name))
        co_return Failure{FailureKind::Invalid, 0, u"not a valid secret name"_s};
    QFile file(filePath(name));
    // The existence test lets removal of a missing secret succeed, so calling it twice is fine.
    if (file.exists() && !file.remove())
        co_return Failure{FailureKind::Invalid, 0, u"cannot remove the secret file: "_s + file.errorString()};
    co_return Done{};
}

// ---- memory --------------------------------------------------------------------------------------

QCoro::Task<Result<std::optional<QString>>> MemorySecretStore::read(QString name)
{
    // Tested before the map is touched, here and in write and remove, so a failing store keeps its
    // values unchanged.
    if (m_failing)
        co_return Failure{FailureKind::Invalid, 0, u"the secret store is not available"_s};
    const auto it = m_values.constFind(name);
    co_return it == m_values.constEnd() ? std::optional<QString>() : std::optional<QString>(*it);
}

QCoro::Task<Result<Done>> MemorySecretStore::write(QString name, QString secret)
{
    if (m_failing)
        co_return Failure{FailureKind::Invalid, 0, u"the secret store is not available"_s};
    // Replaces a value already stored under the name.
    m_values.insert(name, secret);
    co_return Done{};
}

QCoro::Task<Result<Done>> MemorySecretStore::remove(QString name)
{
    if (m_failing)
        co_return Failure{FailureKind::Invalid, 0, u"the secret store is not available"_s};
    m_values.remove(name);
    co_return Done{};
}

// ---- choice --------------------------------------------------------------------------------------

bool keychainServiceAvailable(const QString &moduleName, const QProcessEnvironment &environment)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    // These platforms answer yes without consulting the module, so a keychain problem there only
    // shows in the first operation.
    Q_UNUSED(moduleName);
    Q_UNUSED(environment);
    return true;
#else
    // Without a session bus there is nothing to ask, and loading the module would only cost start-up time.
    dbus::Module *module = dbus::moduleForSessionBus(moduleName, environment);
    // Both are needed: the module may load while no keychain service answers on the bus.
    return module != nullptr && module->keychainServiceAvailable();
#endif
}

// `environment` affects only this choice; later keychain operations find the module by its name
// alone.
std::unique_ptr<SecretStore> makeSecretStore(const QString &moduleName, const QProcessEnvironment &environment)
{
    // The service name is part of the key for each entry, so with another name the secrets stored
    // so far would no longer be found.
    if (keychainServiceAvailable(moduleName, environment))
        return std::make_unique<KeychainSecretStore>(u"Velumo"_s, moduleName);
    return std::make_unique<FileSecretStore>();
}

} // namespace velumo
