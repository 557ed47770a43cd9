#include "screens/route/minutes_hour_conversion.h"

#include "platform/log.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace velumo {

QString getTimeString(int minutes)
{
    try {
        // Done in 64 bits so that the smallest int has a rest and hours of its own.
        const qint64 total = minutes;
        const qint64 hours = total / 60;
        const qint64 rest = ((total % 60) + 60) % 60;
        return u"%1:%2"_s.arg(hours, 2, 10, QChar(u'0')).arg(rest, 2, 10, QChar(u'0'));
    } catch (const std::exception &error) {
        appLogger()->error("MinutesHourConversion - getTimeString: {}", error.what());
        return {};
    }
}

} // namespace velumo
