/*
 * Looks up the platform's standard writable folders through one helper, which creates a missing
 * folder on each call.
 */
#include "platform/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace velumo {

namespace {
QString ensured(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    // An empty path means that Qt has no such location; it is returned as it is.
    if (!path.isEmpty())
        QDir().mkpath(path);
    return path;
}
} // namespace

QString appSupportDir()
{
    return ensured(QStandardPaths::AppDataLocation);
}

QString appConfigDir()
{
    return ensured(QStandardPaths::AppConfigLocation);
}

QString documentsDir()
{
    return ensured(QStandardPaths::DocumentsLocation);
}

QString temporaryDir()
{
    return ensured(QStandardPaths::TempLocation);
}

} // namespace velumo
