#pragma once

namespace velumo {

/** With VELUMO_STARTUP_PROBE set in the environment, the run ends right after the first frame that
 *  shows the log-in form, having written the monotonic clock of that moment (nanoseconds) as one line
 *  to the standard output. bench/startup_bench starts the application so to time its start-up; without
 *  the variable this does nothing. */
void installStartupProbe();

} // namespace velumo
