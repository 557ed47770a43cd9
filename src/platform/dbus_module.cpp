// The D-Bus feature module: QtDBus and QtKeychain, loaded only where a session bus may exist, so that
// the start-up maps neither them nor libdbus and its dependencies.

#include "platform/dbus_module.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QStringList>

#include <qt6keychain/keychain.h>

#include <memory>

namespace velumo::dbus {
namespace {

// Each D-Bus name below doubles as bus service name and interface name, so it is passed twice when
// a QDBusInterface is built; only the object path is spelled differently.
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

/** Starts the job (which deletes itself once it has reported) and hands its end to `done`. */
void runJob(QKeychain::Job *job, const QString &name, SecretDone done,
            std::function<QString(QKeychain::Job *)> value = {})
{
    // Auto-deletion ties the job's life to its report: callers create the job with new, hand it
    // over here and keep no pointer to it.
    job->setAutoDelete(true);
    job->setKey(name);
    // Connected before start(), so the end cannot be missed. The job is also the context object,
    // which removes the connection and the stored callbacks together with the job.
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [done = std::move(done), value = std::move(value)](QKeychain::Job *finished) {
                         SecretAnswer answer;
                         if (finished->error() == QKeychain::NoError) {
                             answer.outcome = SecretAnswer::Outcome::ok;
                             // Only a read passes `value`; after a write or a removal the function
                             // is empty and the text stays empty.
                             if (value)
                                 answer.text = value(finished);
                         } else if (finished->error() == QKeychain::EntryNotFound) {
                             answer.outcome = SecretAnswer::Outcome::notFound;
                         } else {
                             // The outcome needs no assignment here, because a SecretAnswer starts
                             // as `failed`.
                             answer.text = finished->errorString();
                         }
                         const SecretDone callback = done; // the callback may end its owner
                         callback(answer);
                     });
    job->start();
}

/** Hands the pending call's end to `done` once, from the event loop. */
template <typename Reply>
void whenFinished(const QDBusPendingCall &call, std::function<void(const Reply &reply)> done)
{
    // The watcher has no parent and belongs to itself until its handler schedules the deletion.
    // Connecting after construction loses nothing: even for a call that has already ended, Qt
    // emits finished from the event loop.
    auto *watcher = new QDBusPendingCallWatcher(call);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done)](QDBusPendingCallWatcher *finished) {
                         // Deferred because the watcher is still emitting its signal; it therefore
                         // stays readable for the reply taken from it next.
                         finished->deleteLater();
                         const Reply reply = *finished;
                         const auto callback = done;
                         callback(reply);
                     });
}

// Keeps no state of its own: each method that talks to the bus directly fetches the shared session
// connection anew, and pending work lives in the jobs and watchers.
class DBusModule final : public Module {
public:
    bool keychainServiceAvailable() override
    {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface())
            return false;
        const QStringList services = {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                      QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
        // Both lists are fetched once, before the loop, so four candidate names cost two blocking
        // bus calls instead of eight.
        const auto registered = bus.interface()->registeredServiceNames();
        const auto activatable = bus.interface()->activatableServiceNames();
        for (const QString &service : services) {
            // One hit in either list is enough. With kwalletd6 not running but activatable, the
            // first list misses, the second matches and the result is true. Each reply is checked
            // on its own, so a failed query does not hide a hit in the other.
            if ((registered.isValid() && registered.value().contains(service)) ||
                (activatable.isValid() && activatable.value().contains(service)))
                return true;
        }
        return false;
    }

    void readSecret(const QString &service, const QString &name, SecretDone done) override
    {
        runJob(new QKeychain::ReadPasswordJob(service), name, std::move(done), [](QKeychain::Job *job) {
            // The cast holds because runJob passes back the very job it was given, the
            // ReadPasswordJob created above.
            return static_cast<QKeychain::ReadPasswordJob *>(job)->textData();
        });
    }

    void writeSecret(const QString &service, const QString &name, const QString &secret, SecretDone done) override
    {
        auto *job = new QKeychain::WritePasswordJob(service);
        // The secret has to be set before runJob, which starts the job.
        job->setTextData(secret);
        runJob(job, name, std::move(done));
    }

    void removeSecret(const QString &service, const QString &name, SecretDone done) override
    {
        runJob(new QKeychain::DeletePasswordJob(service), name, std::move(done));
    }

    bool notificationServiceRegistered() override
    {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        // Asks for a current owner of the name only: unlike the keychain check, a service that is
        // merely activatable does not count.
        return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kNotifications).value();
    }

    void notify(const NotifyRequest &request, std::function<void(const QString &error)> done) override
    {
        // The interface object may go out of scope on return, since the pending call is held by
        // the watcher. A missing service is not tested for here; it arrives as the call's error.
        QDBusInterface service(kNotifications, kNotificationsPath, kNotifications, QDBusConnection::sessionBus());
        // Order and types of the arguments must match Notify's D-Bus signature, hence the explicit
        // int. The empty list means no action buttons, and -1 leaves the display time to the
        // service.
        const QDBusPendingCall call =
            service.asyncCall(QStringLiteral("Notify"), request.applicationName, request.replacesId, request.iconName,
                              request.summary, request.body, QStringList(), request.hints, int(-1));
        // The returned notification id is dropped; `done` learns only whether the call succeeded.
        whenFinished<QDBusPendingReply<uint>>(call, [done = std::move(done)](const QDBusPendingReply<uint> &reply) {
            done(reply.isError() ? reply.error().message() : QString());
        });
    }

    void inhibitScreenSaver(const QString &applicationName, const QString &reason,
                            std::function<void(std::optional<uint> cookie)> done) override
    {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            // This answer and the one for an invalid interface come before the method returns, so
            // a caller must have its state ready before asking.
            done(std::nullopt);
            return;
        }
        QDBusInterface screenSaver(kScreenSaver, kScreenSaverPath, kScreenSaver, bus);
        if (!screenSaver.isValid()) {
            done(std::nullopt);
            return;
        }
        const QDBusPendingCall call = screenSaver.asyncCall(QStringLiteral("Inhibit"), applicationName, reason);
        whenFinished<QDBusPendingReply<uint>>(call, [done = std::move(done)](const QDBusPendingReply<uint> &reply) {
            // A reply of 42 becomes a cookie holding 42, and 0 would still be a cookie; an error
            // gives nullopt, so it cannot be mistaken for a number.
            done(reply.isError() ? std::nullopt : std::optional<uint>(reply.value()));
        });
    }
};

} // namespace
} // namespace velumo::dbus

// C linkage keeps the symbol name unmangled, so it can be looked up by the text in kModuleEntry;
// the two names must change together, and the signature must stay that of ModuleEntry.
extern "C" Q_DECL_EXPORT velumo::dbus::Module *velumoDBusModule()
{
    // Built on the first call and shared by later ones; callers get a plain pointer and must not
    // delete it.
    static velumo::dbus::DBusModule module;
    return &module;
}
