#include "app/home_screen.h"

namespace velumo {

HomeScreenServices defaultHomeScreenServices()
{
    HomeScreenServices services;
    return services;
}

HomePageFactory defaultHomePages()
{
    return [](HomePage, HomeScreen &) -> QWidget * { return nullptr; };
}

} // namespace velumo
