#pragma once

// What the application and the D-Bus feature module (libvelumo_dbus_module.so, QtDBus and QtKeychain
// inside) share. Header only and without Q_OBJECT: the module links no velumo library, so nothing here
// may need code or a meta-object that lives in one. Answers come back through plain callbacks on the
// thread that asked (the UI thread), once each; one may come before the asking call returns.

#include <QProcessEnvironment>
#include <QString>
#include <QVariantMap>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace velumo::dbus {

/** How one keychain operation ended. */
struct SecretAnswer {
    enum class Outcome { ok, notFound, failed };
    Outcome outcome = Outcome::failed;
    QString text; ///< the secret after a read; the keychain's own error text after a failure
};
using SecretDone = std::function<void(const SecretAnswer &answer)>;

/** One freedesktop notification, as the service's Notify call takes it. */
struct NotifyRequest {
    QString applicationName;
    uint replacesId = 0;
    QString iconName;
    QString summary;
    QString body; ///< already escaped for the service's markup
    QVariantMap hints;
};

/** The module's entry: one object for the run. Everything talks to the session bus. */
class Module {
public:
    virtual ~Module() = default;

    /** True when the bus has (or can start) a Secret Service or KWallet. */
    [[nodiscard]] virtual bool keychainServiceAvailable() = 0;
    /** QtKeychain's jobs under `service`; `done` gets a missing entry as `notFound` (also on remove). */
    virtual void readSecret(const QString &service, const QString &name, SecretDone done) = 0;
    virtual void writeSecret(const QString &service, const QString &name, const QString &secret,
                             SecretDone done) = 0;
    virtual void removeSecret(const QString &service, const QString &name, SecretDone done) = 0;

    /** True when org.freedesktop.Notifications is registered on the bus. */
    [[nodiscard]] virtual bool notificationServiceRegistered() = 0;
    /** Calls Notify; `done` gets the service's error text, empty when it took the notification. */
    virtual void notify(const NotifyRequest &request, std::function<void(const QString &error)> done) = 0;

    /** Asks org.freedesktop.ScreenSaver to inhibit blanking; `done` gets the cookie, nothing when the
     *  bus or the service is missing or the call failed. */
    virtual void inhibitScreenSaver(const QString &applicationName, const QString &reason,
                                    std::function<void(std::optional<uint> cookie)> done) = 0;
};

/** The exported entry of the module. */
using ModuleEntry = Module *(*)();
inline constexpr char kModuleEntry[] = "velumoDBusModule";

/** The module's default name. */
inline QString defaultModuleName()
{
    return QStringLiteral("dbus");
}

// ---- application side (platform/dbus_module_loader.cpp) -------------------------------------------

/** Whether a session bus can exist at all, decided without touching it: DBUS_SESSION_BUS_ADDRESS is
 *  set and not empty, or $XDG_RUNTIME_DIR/bus is a socket (libdbus' own fallback). Without either there
 *  is no bus to ask, and the module is not loaded. */
[[nodiscard]] bool sessionBusMayExist(const QProcessEnvironment &environment);

/** The module when a session bus may exist (`sessionBusMayExist`) and the module loads; else null.
 *  Why the module could not be loaded is logged once per name. */
[[nodiscard]] Module *moduleForSessionBus(const QString &name = defaultModuleName(),
                                          const QProcessEnvironment &environment =
                                              QProcessEnvironment::systemEnvironment());

} // namespace velumo::dbus
