#pragma once

namespace velumo {

/** Gives the map page the route overview of its summary dialog and the elevation chart under the
 *  map. The application calls it once at start. */
void installRouteScreenHooks();

} // namespace velumo
