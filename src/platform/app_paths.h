#pragma once

#include <QString>

namespace velumo {

/** The application-support folder (QStandardPaths::AppDataLocation), created when missing.
 *  Tests switch QStandardPaths into test mode, so they never touch a user's files. */
[[nodiscard]] QString appSupportDir();
/** The folder of the application's settings files (velumo.ini, preferences.ini). */
[[nodiscard]] QString appConfigDir();
/** The documents folder (voice messages). */
[[nodiscard]] QString documentsDir();
/** The temporary folder. */
[[nodiscard]] QString temporaryDir();

} // namespace velumo
