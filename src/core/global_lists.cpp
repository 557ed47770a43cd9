/*
 * Holds the one set of lists in a static pointer; a reset destroys the old struct, so references
 * into it dangle.
 */
#include "core/global_lists.h"

namespace velumo {

namespace {
std::unique_ptr<GlobalLists> &instance()
{
    static std::unique_ptr<GlobalLists> lists;
    return lists;
}
} // namespace

GlobalLists &globalLists()
{
    auto &lists = instance();
    if (!lists)
        lists = std::make_unique<GlobalLists>();
    return *lists;
}

void resetGlobalLists()
{
    instance() = std::make_unique<GlobalLists>();
}

} // namespace velumo
