#pragma once

#include <QString>

namespace velumo {

/** A new random (version-4) UUID in its standard 36-character lower-case text form, without braces.
 *  Every record identifier the application makes comes from here; none is derived from data. */
[[nodiscard]] QString newUuid();

/** True when `text` has the 36-character form of a UUID (hex digits and hyphens at 8-4-4-4-12). */
[[nodiscard]] bool isUuidText(QStringView text);

} // namespace velumo
