#pragma once

#include <qcoro/qcorotask.h>

namespace velumo {

/** Makes the signed-in user's route configuration `globalLists().currentRouteConfiguration`: a new
 *  record, assigned when the load has completed (the defaults when there is no row or it fails). */
[[nodiscard]] QCoro::Task<> reloadRouteConfiguration();

/** Makes the signed-in user's parameters `globalLists().globalParameters`, assigned when the load
 *  has completed. */
[[nodiscard]] QCoro::Task<> reloadGlobalParameters();

} // namespace velumo
