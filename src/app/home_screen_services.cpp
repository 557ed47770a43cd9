/*
 * Supplies the services and pages that HomeScreen's constructor takes by default. The services
 * wrap free functions in lambdas that the controller calls and awaits, while the page factory is
 * called by HomeScreen::ensurePage.
 */
#include "app/home_screen.h"

#include "app/accepted_shares.h"

#include "navigation/map_screen.h"
#include "screens/car/car_list_screen.h"
#include "screens/places/places_screen.h"
#include "screens/route/personal_routes_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/social/online_functions_screen.h"
#include "screens/triplog/triplog_list_screen.h"
#include "social/notification_poll.h"

namespace velumo {

HomeScreenServices defaultHomeScreenServices()
{
    HomeScreenServices services;
    services.reloadSteps = homeReloadSteps();
    services.prepareNotifications = [] { return initializeDesktopNotifications(); };
    // The poll works without the controller, so the argument is ignored; the share action below
    // needs it to reach the tabs and pages.
    services.pollNotifications = [](HomeScreenController &) { return pollNotifications(); };
    services.applyAcceptedShare = [](HomeScreenController &home) { return applyAcceptedShare(home); };
    return services;
}

HomePageFactory defaultHomePages()
{
    // The pages are created without a parent; ensurePage gives each one its owner by adding it to
    // a slot.
    return [](HomePage page, HomeScreen &) -> QWidget * {
        if (page == HomePage::map)
            return new MapScreen();
        if (page == HomePage::personalRoutes)
            return new PersonalRoutesScreen();
        if (page == HomePage::cars)
            return new CarListScreen();
        if (page == HomePage::triplog)
            return new TriplogListScreen();
        if (page == HomePage::places)
            return new PlacesScreen();
        if (page == HomePage::onlineFunctions)
            return new OnlineFunctionsScreen();
        if (page == HomePage::settings)
            return new SettingsScreen();
        // A null result is allowed: ensurePage puts an empty widget in its place.
        return nullptr;
    };
}

} // namespace velumo
