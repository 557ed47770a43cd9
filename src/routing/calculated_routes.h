#pragma once

#include "model/route_data.h"

#include <QList>

#include <memory>

namespace velumo {

/** Makes `globalLists().calculatedRouteList` a new list of copies (`routeCopy`) of the given routes, in
 *  order: the list never holds a route that someone else changes. Null entries are skipped. */
void setCalculatedRoutes(const QList<RouteData> &routes);
void setCalculatedRoutes(const QList<std::shared_ptr<RouteData>> &routes);

} // namespace velumo
