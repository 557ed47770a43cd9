#pragma once

#include "model/enums.h"
#include "model/map_form.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace velumo {

/** The key of one outside service, as the backend table `apiKeys` lists it. */
struct ApiKey {
    QString key;                           ///< used unchanged; empty text when the row has none
    Interfaces type = Interfaces::unknown; ///< `unknown` when the row names no known interface

    bool operator==(const ApiKey &) const = default;
};

/** Reads one `apiKeys` row: "id" must be text or missing (not kept), "key" is text (empty when
 *  missing), "interfaceName" the exact name of an `Interfaces` value (`unknown` when it names none
 *  or is missing). Throws `MapFormError` for a value of another type. */
[[nodiscard]] ApiKey apiKeyFromRow(const Json &row);

/** The keys loaded at the last log-in, in the backend's order; empty before the first log-in.
 *  Replaced as a whole by `reloadApiKeys`. UI thread only. */
[[nodiscard]] QList<ApiKey> &apiKeyList();

/** Loads the keys with `databaseBackend().apiKeysLoad()` and makes them the list (an empty list when
 *  the load failed); gives the list. */
[[nodiscard]] QCoro::Task<QList<ApiKey>> reloadApiKeys();

/** The key of the first entry of the list whose type is `interface`; empty text when none. Reads the
 *  list as it is at the call (during a reload: the previous list). */
[[nodiscard]] QString apiKeyFor(Interfaces interface);

} // namespace velumo
