#pragma once

namespace velumo {

/** How many tasks given to fireAndForget (platform/async.h) have not ended yet. A test program waits
 *  for none before it ends: a task still suspended then is never resumed, and its frame is reported as
 *  a leak. */
[[nodiscard]] int unawaitedTasksRunning();

} // namespace velumo
