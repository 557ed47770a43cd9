/*
 * Holds the program's one set of hooks, empty until filled.
 */
#include "navigation/map_page_hooks.h"

namespace velumo {

MapPageHooks &mapPageHooks()
{
    static MapPageHooks hooks;
    return hooks;
}

} // namespace velumo
