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

/** A load whose result lands in the global lists: the step only awaits it. */
template <auto Load>
QCoro::Task<> awaitLoad()
{
    co_await Load();
}

QCoro::Task<> takeUserLanguage()
{
    GlobalData &data = globalData();
    setLanguageTexts(data.languageTexts, data.currentUser->language, data.preferences());
    co_return;
}

QCoro::Task<> purgeSurplusLastRoutes()
{
    co_await purgeLastRoutes(true);
}

} // namespace

QList<ReloadStep> logInLoadSteps()
{
    return {
        {u"reloadApiKeys"_s, awaitLoad<reloadApiKeys>},
        {u"setLanguageTexts"_s, takeUserLanguage},
        {u"reloadGlobalParameters"_s, reloadGlobalParameters},
        {u"purgeLastRoutes"_s, purgeSurplusLastRoutes},
        {u"reloadCars"_s, awaitLoad<reloadCars>},
        {u"reloadPlaces"_s, awaitLoad<reloadPlaces>},
        {u"reloadSharedPlaces"_s, awaitLoad<reloadSharedPlaces>},
        {u"reloadPersonalRoutes"_s, awaitLoad<reloadPersonalRoutes>},
        {u"reloadTriplogs"_s, awaitLoad<reloadTriplogs>},
        {u"reloadRouteConfiguration"_s, reloadRouteConfiguration},
    };
}

QList<ReloadStep> homeReloadSteps()
{
    return {
        {u"reloadGlobalParameters"_s, reloadGlobalParameters},
        {u"reloadCars"_s, awaitLoad<reloadCars>},
        {u"reloadPlaces"_s, awaitLoad<reloadPlaces>},
        {u"reloadSharedPlaces"_s, awaitLoad<reloadSharedPlaces>},
        {u"reloadPersonalRoutes"_s, awaitLoad<reloadPersonalRoutes>},
        {u"reloadTriplogs"_s, awaitLoad<reloadTriplogs>},
        {u"reloadRouteConfiguration"_s, reloadRouteConfiguration},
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
