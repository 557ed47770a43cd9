#include "app/user_data_loads.h"

#include "backend/api_keys.h"
#include "backend/car_operations.h"
#include "backend/configuration_operations.h"
#include "backend/database_backend_supabase.h"
#include "backend/places.h"
#include "backend/triplogs.h"
#include "core/global_data.h"
#include "l10n/language_texts.h"
#include "platform/log.h"
#include "routing/personal_routes.h"

#include <exception>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> loadApiKeys()
{
    co_await reloadApiKeys();
}

QCoro::Task<> takeUserLanguage()
{
    GlobalData &data = globalData();
    setLanguageTexts(data.languageTexts, data.currentUser->language, data.preferences());
    co_return;
}

QCoro::Task<> loadGlobalParameters()
{
    co_await reloadGlobalParameters();
}

QCoro::Task<> purgeSurplusLastRoutes()
{
    co_await purgeLastRoutes(true);
}

QCoro::Task<> loadCars()
{
    co_await reloadCars();
}

QCoro::Task<> loadPlaces()
{
    co_await reloadPlaces();
}

QCoro::Task<> loadSharedPlaces()
{
    co_await reloadSharedPlaces();
}

QCoro::Task<> loadPersonalRoutes()
{
    co_await reloadPersonalRoutes();
}

QCoro::Task<> loadTriplogs()
{
    co_await reloadTriplogs();
}

QCoro::Task<> loadRouteConfiguration()
{
    co_await reloadRouteConfiguration();
}

} // namespace

QList<ReloadStep> logInLoadSteps()
{
    return {
        {u"reloadApiKeys"_s, loadApiKeys},
        {u"setLanguageTexts"_s, takeUserLanguage},
        {u"reloadGlobalParameters"_s, loadGlobalParameters},
        {u"purgeLastRoutes"_s, purgeSurplusLastRoutes},
        {u"reloadCars"_s, loadCars},
        {u"reloadPlaces"_s, loadPlaces},
        {u"reloadSharedPlaces"_s, loadSharedPlaces},
        {u"reloadPersonalRoutes"_s, loadPersonalRoutes},
        {u"reloadTriplogs"_s, loadTriplogs},
        {u"reloadRouteConfiguration"_s, loadRouteConfiguration},
    };
}

QList<ReloadStep> homeReloadSteps()
{
    return {
        {u"reloadGlobalParameters"_s, loadGlobalParameters},
        {u"reloadCars"_s, loadCars},
        {u"reloadPlaces"_s, loadPlaces},
        {u"reloadSharedPlaces"_s, loadSharedPlaces},
        {u"reloadPersonalRoutes"_s, loadPersonalRoutes},
        {u"reloadTriplogs"_s, loadTriplogs},
        {u"reloadRouteConfiguration"_s, loadRouteConfiguration},
    };
}

QCoro::Task<bool> runLoadSteps(QList<ReloadStep> steps, QString context, std::function<bool()> keepGoing)
{
    for (const ReloadStep &step : steps) {
        std::exception_ptr failure;
        try {
            co_await step.run();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            appLogger()->error("{}: {}: {}", context, step.name, errorText(failure));
        if (keepGoing && !keepGoing())
            co_return false;
    }
    co_return true;
}

} // namespace velumo
