/*
 * Decides whether the D-Bus module is worth loading and hands out its entry object. The
 * environment is judged first, with at most one stat call; only then is the module looked up by
 * name, and a null result tells the caller to use its fallback.
 */
#include "platform/dbus_module.h"

#include "platform/feature_module.h"
#include "platform/log.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <sys/stat.h>

namespace velumo::dbus {

bool sessionBusMayExist(const QProcessEnvironment &environment)
{
    if (!environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).isEmpty())
        return true;
    const QString runtimeDir = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (runtimeDir.isEmpty())
        return false;
    // With XDG_RUNTIME_DIR=/run/user/1000 this is /run/user/1000/bus; a regular file of that name
    // does not count.
    const QByteArray socketPath = QString(runtimeDir + QStringLiteral("/bus")).toLocal8Bit();
    struct stat info {};
    return ::stat(socketPath.constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

Module *moduleForSessionBus(const QString &name, const QProcessEnvironment &environment)
{
    if (!sessionBusMayExist(environment))
        return nullptr;
    QString error;
    const auto entry = featureModuleFunctionAs<ModuleEntry>(name, kModuleEntry, &error);
    if (entry != nullptr)
        return entry();
    // Every caller falls back (file store, no notification, no keep-awake); say why once.
    static QMutex mutex;
    static QSet<QString> reported;
    // Guards the shared set, so concurrent callers cannot both log the same name.
    const QMutexLocker lock(&mutex);
    if (!reported.contains(name)) {
        reported.insert(name);
        appLogger()->warn("D-Bus - the session bus is not used: {}", error);
    }
    return nullptr;
}

} // namespace velumo::dbus
