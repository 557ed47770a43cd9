#pragma once

namespace velumo {

/** Makes local-time conversions read the system's time zone once per run. Without TZ in the
 *  environment, the C library looks at /etc/localtime again for every conversion (a file-system call
 *  each time), and every stored date of a loaded record is one: a log-in of thousands of trip logs
 *  spent a third of its time there. Naming the same file in TZ reads it once. Call it first in main,
 *  before any thread starts; it changes nothing when TZ is set or the file does not exist. */
void readLocalTimeZoneOnce();

} // namespace velumo
