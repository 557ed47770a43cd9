#include "platform/secret_store.h"

#include "platform/app_paths.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr auto kUserOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

struct DeleteLater {
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

template <typename JobType> using JobPtr = std::unique_ptr<JobType, DeleteLater>;

template <typename JobType> JobPtr<JobType> makeJob(const QString &service, const QString &name)
{
    JobPtr<JobType> job(new JobType(service));
    job->setAutoDelete(false);
    job->setKey(name);
    return job;
}

/** Starts the job and completes when it has finished. */
QCoro::Task<> run(QKeychain::Job *job)
{
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
}

Failure keychainFailure(const QKeychain::Job &job)
{
    return Failure{FailureKind::Invalid, 0, u"keychain: "_s + job.errorString()};
}

bool isSafeName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_' && c != u'-' && c != u'.')
            return false;
    return !name.startsWith(u'.');
}

} // namespace

// ---- keychain ------------------------------------------------------------------------------------

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<Result<std::optional<QString>>> KeychainSecretStore::read(QString name)
{
    const auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, name);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::optional<QString>();
    if (job->error() != QKeychain::NoError)
        co_return keychainFailure(*job);
    co_return std::optional<QString>(job->textData());
}

QCoro::Task<Result<Done>> KeychainSecretStore::write(QString name, QString secret)
{
    const auto job = makeJob<QKeychain::WritePasswordJob>(m_service, name);
    job->setTextData(secret);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        co_return keychainFailure(*job);
    co_return Done{};
}

QCoro::Task<Result<Done>> KeychainSecretStore::remove(QString name)
{
    const auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, name);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        co_return keychainFailure(*job);
    co_return Done{};
}

// ---- file ----------------------------------------------------------------------------------------

FileSecretStore::FileSecretStore(QString folder) : m_folder(std::move(folder)) {}

QString FileSecretStore::filePath(const QString &name) const
{
    const QString folder = m_folder.isEmpty() ? appSupportDir() : m_folder;
    return folder + u'/' + name + u".secret"_s;
}

QCoro::Task<Result<std::optional<QString>>> FileSecretStore::read(QString name)
{
    if (!isSafeName(name))
        co_return Failure{FailureKind::Invalid, 0, u"not a valid secret name"_s};
    QFile file(filePath(name));
    if (!file.exists())
        co_return std::optional<QString>();
    // A copy restored from a backup may have lost its permissions: take them back first.
    if ((file.permissions() & ~(kUserOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
        file.setPermissions(kUserOnly);
    if (!file.open(QIODevice::ReadOnly))
        co_return Failure{FailureKind::Invalid, 0, u"cannot read the secret file: "_s + file.errorString()};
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
    QFile(folder).setPermissions(kUserOnly | QFileDevice::ExeOwner);
    // A temporary file is created readable by its owner alone; renaming it over the target replaces
    // the secret in one step, so a crash never leaves half a session behind.
    QTemporaryFile temporary(folder + u"/.secret-XXXXXX"_s);
    if (!temporary.open())
        co_return Failure{FailureKind::Invalid, 0, u"cannot write the secret file: "_s + temporary.errorString()};
    temporary.setPermissions(kUserOnly);
    const QByteArray bytes = secret.toUtf8();
    if (temporary.write(bytes) != bytes.size() || !temporary.flush())
        co_return Failure{FailureKind::Invalid, 0, u"cannot write the secret file: "_s + temporary.errorString()};
    temporary.close();
    std::error_code error;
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
    if (file.exists() && !file.remove())
        co_return Failure{FailureKind::Invalid, 0, u"cannot remove the secret file: "_s + file.errorString()};
    co_return Done{};
}

// ---- memory --------------------------------------------------------------------------------------

QCoro::Task<Result<std::optional<QString>>> MemorySecretStore::read(QString name)
{
    if (m_failing)
        co_return Failure{FailureKind::Invalid, 0, u"the secret store is not available"_s};
    const auto it = m_values.constFind(name);
    co_return it == m_values.constEnd() ? std::optional<QString>() : std::optional<QString>(*it);
}

QCoro::Task<Result<Done>> MemorySecretStore::write(QString name, QString secret)
{
    if (m_failing)
        co_return Failure{FailureKind::Invalid, 0, u"the secret store is not available"_s};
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

bool keychainServiceAvailable()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QStringList services = {u"org.freedesktop.secrets"_s, u"org.kde.kwalletd6"_s, u"org.kde.kwalletd5"_s,
                                  u"org.kde.kwalletd"_s};
    const auto registered = bus.interface()->registeredServiceNames();
    const auto activatable = bus.interface()->activatableServiceNames();
    for (const QString &service : services) {
        if ((registered.isValid() && registered.value().contains(service)) ||
            (activatable.isValid() && activatable.value().contains(service)))
            return true;
    }
    return false;
#endif
}

std::unique_ptr<SecretStore> makeSecretStore()
{
    if (keychainServiceAvailable())
        return std::make_unique<KeychainSecretStore>();
    return std::make_unique<FileSecretStore>();
}

} // namespace velumo
