#pragma once

#include "platform/http_call.h"

#include <QHash>
#include <QProcessEnvironment>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace velumo {

/** Where lasting credentials are kept (the signed-in session with its refresh token): never in the
 *  preferences file and never in a log. Each secret has a name; its value is text. Failures carry a
 *  text without the secret. */
class SecretStore {
public:
    virtual ~SecretStore() = default;
    /** The secret, or nothing when none is stored under the name. */
    [[nodiscard]] virtual QCoro::Task<Result<std::optional<QString>>> read(QString name) = 0;
    /** Stores the secret, replacing any former one. */
    [[nodiscard]] virtual QCoro::Task<Result<Done>> write(QString name, QString secret) = 0;
    /** Removes the secret; removing one that is not there succeeds. */
    [[nodiscard]] virtual QCoro::Task<Result<Done>> remove(QString name) = 0;
};

/** The operating system's credential store through QtKeychain (Windows Credential Manager, macOS
 *  Keychain, the Secret Service or KWallet on Linux). */
class KeychainSecretStore final : public SecretStore {
public:
    /** `moduleName` is the D-Bus feature module's (tests give another). */
    explicit KeychainSecretStore(QString service = QStringLiteral("Velumo"),
                                 QString moduleName = QStringLiteral("dbus"));
    [[nodiscard]] QCoro::Task<Result<std::optional<QString>>> read(QString name) override;
    [[nodiscard]] QCoro::Task<Result<Done>> write(QString name, QString secret) override;
    [[nodiscard]] QCoro::Task<Result<Done>> remove(QString name) override;

private:
    QString m_service;
    QString m_moduleName;
};

/** One file per secret, "<folder>/<name>.secret", readable and writable by the user alone (the
 *  folder too), replaced atomically on every write: the fallback where no keychain service runs. */
class FileSecretStore final : public SecretStore {
public:
    /** An empty folder means the application-support folder. */
    explicit FileSecretStore(QString folder = {});
    [[nodiscard]] QCoro::Task<Result<std::optional<QString>>> read(QString name) override;
    [[nodiscard]] QCoro::Task<Result<Done>> write(QString name, QString secret) override;
    [[nodiscard]] QCoro::Task<Result<Done>> remove(QString name) override;
    [[nodiscard]] QString filePath(const QString &name) const;

private:
    QString m_folder;
};

/** Secrets in memory only: the fake of tests. */
class MemorySecretStore final : public SecretStore {
public:
    [[nodiscard]] QCoro::Task<Result<std::optional<QString>>> read(QString name) override;
    [[nodiscard]] QCoro::Task<Result<Done>> write(QString name, QString secret) override;
    [[nodiscard]] QCoro::Task<Result<Done>> remove(QString name) override;
    [[nodiscard]] const QHash<QString, QString> &values() const { return m_values; }
    /** Makes every later operation fail (tests of the callers' failure paths). */
    void setFailing(bool failing) { m_failing = failing; }

private:
    QHash<QString, QString> m_values;
    bool m_failing = false;
};

/** True where a keychain service can be reached: always on Windows and macOS; on Linux when the
 *  session bus has (or can start) a Secret Service or KWallet. Where the environment names no session
 *  bus (platform/dbus_module.h `sessionBusMayExist`) the answer is false without loading the D-Bus
 *  module `moduleName`; a module that cannot be loaded also means false. */
[[nodiscard]] bool keychainServiceAvailable(const QString &moduleName = QStringLiteral("dbus"),
                                            const QProcessEnvironment &environment =
                                                QProcessEnvironment::systemEnvironment());

/** The keychain where one runs, else the user-only file of the application-support folder. */
[[nodiscard]] std::unique_ptr<SecretStore> makeSecretStore(const QString &moduleName = QStringLiteral("dbus"),
                                                           const QProcessEnvironment &environment =
                                                               QProcessEnvironment::systemEnvironment());

} // namespace velumo
