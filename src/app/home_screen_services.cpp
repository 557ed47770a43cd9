#include "app/home_screen.h"

#include "navigation/map_screen.h"

namespace velumo {

HomeScreenServices defaultHomeScreenServices()
{
    HomeScreenServices services;
    services.reloadSteps = homeReloadSteps();
    return services;
}

HomePageFactory defaultHomePages()
{
    return [](HomePage page, HomeScreen &) -> QWidget * {
        if (page == HomePage::map)
            return new MapScreen();
        return nullptr;
    };
}

} // namespace velumo
