/*
 * On Unix, points TZ at the system's zone file; the leading colon marks a file path.
 */
#include "platform/local_time_zone.h"

#include <QFileInfo>
#include <QtGlobal>

namespace velumo {

void readLocalTimeZoneOnce()
{
#if defined(Q_OS_UNIX)
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
#endif
}

} // namespace velumo
