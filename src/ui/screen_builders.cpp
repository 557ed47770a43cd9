#include "ui/screen_builders.h"

namespace velumo {

ScreenBuilders &screenBuilders()
{
    static ScreenBuilders builders;
    return builders;
}

} // namespace velumo
