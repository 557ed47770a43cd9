#pragma once

#include <QString>

namespace velumo {

// A stack trace is written one frame a line, "#0 …", "#1 …", after the message it belongs to.

/** The stack where `thrownObject` (the address of a caught exception object) was thrown, one frame a
 *  line; empty when it was not recorded. Exceptions that this program's code throws record their
 *  stack as they are thrown (the most recent few per thread), so an error handler far from the throw
 *  can still tell where it came from. */
[[nodiscard]] QString thrownStackTrace(const void *thrownObject);

/** The stack of the caller, one frame a line. */
[[nodiscard]] QString currentStackTrace();

} // namespace velumo
