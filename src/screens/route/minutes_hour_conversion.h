#pragma once

#include <QString>

namespace velumo {

/** A number of minutes as hours and minutes, "HH:MM": the hours cut toward zero, the minutes the
 *  non-negative rest, each at least two digits ("02:05" for 125, "100:00" for 6000, "-1:59" for -61).
 *  Never fails; on an unexpected error it logs "MinutesHourConversion - getTimeString: …" and gives
 *  the empty text. */
[[nodiscard]] QString getTimeString(int minutes);

} // namespace velumo
