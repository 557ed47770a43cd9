#pragma once

#include "model/route_data.h"

#include <QList>

#include <memory>

namespace velumo {

/** The global lists and "current" records: everything loaded from the backend that the screens show
 *  and change. One instance per process (`globalLists()`), touched only from the UI thread.
 *
 *  Records with identity are held as `std::shared_ptr`, so a screen and a list see the same record.
 *  A reload assigns a whole new list in one step (a screen that holds the old list keeps seeing it).
 *  The current records are never null: they start as new default records.
 *
 *  Add a list here as a plain member with its initial value; `resetGlobalLists()` rebuilds the whole
 *  struct, so a new member needs nothing else. */
struct GlobalLists {
    /** The alternatives of the last route calculation, deep copies (replaced by `setCalculatedRoutes`). */
    QList<std::shared_ptr<RouteData>> calculatedRouteList;
    /** The personal routes or the last routes, whichever the routes tab shows. */
    QList<std::shared_ptr<RouteData>> personalRouteList;
    /** The application's current route; set only through `routeSetAsCurrent`, which stores a copy. */
    std::shared_ptr<RouteData> currentRoute = std::make_shared<RouteData>();
};

/** The single GlobalLists, created on first use. */
[[nodiscard]] GlobalLists &globalLists();

/** Replaces the lists by new empty ones and the current records by new defaults. `resetGlobalData()`
 *  calls it, so tests that reset the state start with empty lists too. */
void resetGlobalLists();

} // namespace velumo
