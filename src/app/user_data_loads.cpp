#include "app/user_data_loads.h"

#include "backend/api_keys.h"
#include "backend/car_operations.h"
#include "backend/configuration_operations.h"
#include "backend/database_backend_supabase.h"
#include "backend/places.h"
#include "backend/triplogs.h"
#include "core/global_data.h"
#include "l10n/language_texts.h"
#include "platform/async.h"
#include "platform/log.h"
#include "routing/personal_routes.h"

#include <exception>
#include <memory>
#include <vector>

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

/** The state of one run of steps: which steps still wait for others, and whether a waiting step
 *  may start, decided the moment the last step it waits for ends. */
struct LoadRun {
    QList<ReloadStep> steps;
    QString context;
    std::function<bool()> keepGoing;
    std::vector<int> waiting;
    std::vector<std::vector<std::size_t>> dependents;
    std::vector<bool> mayStart;
    std::vector<std::unique_ptr<OneShot>> ready;
};

/** Runs step `i` once the steps it waits for have ended. Gives whether it ran. */
QCoro::Task<bool> runStep(LoadRun *run, std::size_t i)
{
    bool runs = true;
    if (run->waiting[i] > 0) {
        co_await run->ready[i]->wait();
        runs = run->mayStart[i];
    }
    if (runs) {
        const ReloadStep &step = run->steps[qsizetype(i)];
        std::exception_ptr failure;
        try {
            co_await step.run();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            appLogger()->error("{}: {}: {}", run->context, step.name, errorText(failure));
    }
    for (const std::size_t dependent : run->dependents[i]) {
        if (--run->waiting[dependent] == 0) {
            run->mayStart[dependent] = !run->keepGoing || run->keepGoing();
            run->ready[dependent]->fire();
        }
    }
    co_return runs;
}

} // namespace

QList<ReloadStep> logInLoadSteps()
{
    return {
        {u"reloadApiKeys"_s, awaitLoad<reloadApiKeys>},
        {u"setLanguageTexts"_s, takeUserLanguage},
        {u"reloadGlobalParameters"_s, reloadGlobalParameters},
        {u"purgeLastRoutes"_s, purgeSurplusLastRoutes, {u"reloadGlobalParameters"_s}},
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
    const auto count = std::size_t(steps.size());
    LoadRun run{std::move(steps), std::move(context), std::move(keepGoing), std::vector<int>(count),
                std::vector<std::vector<std::size_t>>(count), std::vector<bool>(count), {}};
    for (std::size_t i = 0; i < count; ++i) {
        run.ready.push_back(std::make_unique<OneShot>());
        for (const QString &name : run.steps[qsizetype(i)].after) {
            for (std::size_t j = 0; j < i; ++j) {
                if (run.steps[qsizetype(j)].name == name) {
                    ++run.waiting[i];
                    run.dependents[j].push_back(i);
                }
            }
        }
    }
    // A task starts at once and runs until its first wait: every step that waits for none is under
    // way before the first answer comes.
    std::vector<QCoro::Task<bool>> running;
    running.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        running.push_back(runStep(&run, i));
    bool everyStepRan = true;
    for (QCoro::Task<bool> &step : running) {
        const bool ran = co_await std::move(step);
        everyStepRan = ran && everyStepRan;
    }
    co_return everyStepRan && (!run.keepGoing || run.keepGoing());
}

} // namespace velumo
