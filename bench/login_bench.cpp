// The ten loads after the log-in of a large account (the seed's demo account carla@velumo.test:
// 10 cars, 1,000 places, 200 stored routes of 5 points, 2,000 trip logs of 3 stations) against the
// backend stand-in, which adds 20 ms to every request (its own delay injection), side by side with
// the floor: two dependent rounds of 20 ms (the parent rows, then their children) plus the server
// time of reading each table's rows of the account at once, one request per table without the row
// cap and without the delay. Goal: the loads take at most 1.5 times the floor.

#include "app/user_data_loads.h"
#include "backend/backend_client.h"
#include "backend/database_backend_supabase.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "platform/local_time_zone.h"
#include "platform/preferences.h"
#include "standin/backend_standin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

constexpr auto kDelay = std::chrono::milliseconds(20);
const QString kEmail = u"carla@velumo.test"_s;
const QString kPassword = u"carla-demo-1"_s;
const QString kUserId = u"6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e03"_s;

template <typename T> T run(QCoro::Task<T> task)
{
    std::optional<T> result;
    QEventLoop loop;
    auto wrapper = [](QCoro::Task<T> inner, std::optional<T> *out, QEventLoop *l) -> QCoro::Task<> {
        out->emplace(co_await std::move(inner));
        l->quit();
    };
    auto running = wrapper(std::move(task), &result, &loop);
    if (!result)
        loop.exec();
    return std::move(*result);
}

class FixedToken : public AccessTokenSource {
public:
    QCoro::Task<QString> accessTokenForRequest() override
    {
        QString copy = token;
        co_return copy;
    }
    QString token;
};

struct Stack {
    QTemporaryDir dir;
    std::unique_ptr<standin::BackendStandin> backend;
    FixedToken tokens;
    BackendClient *client = nullptr;
};

std::unique_ptr<Stack> g_stack; // released before the application object goes

Stack &stack()
{
    if (g_stack)
        return *g_stack;
    g_stack = std::make_unique<Stack>();
    Stack &s = *g_stack;
    standin::BackendStandin::Options options;
    options.dataFolder = s.dir.path();
    options.durable = false;
    s.backend = std::make_unique<standin::BackendStandin>(options);
    s.backend->start();

    BackendConfig config;
    config.baseUrl = s.backend->url();
    config.anonKey = s.backend->anonKey();
    auto client = std::make_unique<BackendClient>(config);
    s.client = client.get();
    HttpCall signIn;
    signIn.verb = "POST";
    signIn.request = QNetworkRequest(config.endpoint(u"/auth/v1/token"_s, "grant_type=password"));
    signIn.request.setRawHeader("apikey", config.anonKey.toUtf8());
    signIn.request.setRawHeader("Content-Type", "application/json");
    signIn.body = QByteArray::fromStdString(
        nlohmann::json{{"email", kEmail.toStdString()}, {"password", kPassword.toStdString()}}.dump());
    const auto answer = run(client->send(signIn));
    if (!answer.ok() || answer.value().status != 200)
        throw std::runtime_error("the large demo account cannot sign in");
    const auto session = nlohmann::json::parse(answer.value().body.toStdString());
    s.tokens.token = QString::fromStdString(session.at("access_token").get<std::string>());
    client->setAccessTokenSource(&s.tokens);
    setDatabaseBackend(std::make_unique<DatabaseBackendSupabase>(std::move(client)));

    globalData().setPreferences(std::make_unique<MemoryPreferences>());
    globalData().currentUser->id = kUserId;
    globalData().currentUser->language = AppLanguages::en;
    return s;
}

/** The ten loads as the log-in runs them; gives the number of trip logs loaded. */
qsizetype logInLoads()
{
    resetGlobalLists();
    run(runLoadSteps(logInLoadSteps(), u"login_bench"_s, {}));
    return globalLists().triplogList.size();
}

void BM_LogInLoads(benchmark::State &state)
{
    Stack &s = stack();
    standin::Fault delay = standin::Fault::delayed({}, u"/rest/v1/*"_s, kDelay);
    delay.times = 0;
    s.backend->server().addFault(delay);
    logInLoads(); // connections and caches warm
    for (auto _ : state) {
        const qsizetype triplogs = logInLoads();
        if (triplogs != 2000 || globalLists().placeList.size() != 1000 ||
            globalLists().personalRouteList.size() != 200 || globalLists().carList.size() != 10) {
            state.SkipWithError("the loads did not bring the whole account");
            break;
        }
    }
    s.backend->server().clearFaults();
}

/** One request per table for every row of the account at once, without delay and without the cap;
 *  the children come through their rules alone. The time from sending to the whole body. */
void BM_ServerTimeOfOneReadPerTable(benchmark::State &state)
{
    Stack &s = stack();
    s.backend->setMaxRows(0);
    const QString me = kUserId;
    const QList<RestQuery> reads{
        RestQuery(u"apiKeys"_s).select(u"*"_s),
        RestQuery(u"globalParameter"_s).select(u"*"_s).eq(u"userId"_s, me),
        RestQuery(u"personalRoutesHeader"_s).select(u"id"_s).eq(u"lastRoute"_s, true).eq(u"userId"_s, me),
        RestQuery(u"carData"_s).select(u"*"_s).eq(u"userId"_s, me),
        RestQuery(u"placeData"_s).select(u"*"_s).eq(u"userId"_s, me),
        RestQuery(u"placeDataShared"_s).select(u"*"_s),
        RestQuery(u"personalRoutesHeader"_s).select(u"*"_s).eq(u"userId"_s, me).eq(u"lastRoute"_s, false),
        RestQuery(u"personalRoutesPoints"_s).select(u"*"_s),
        RestQuery(u"triplogs"_s).select(u"*"_s).eq(u"userId"_s, me).eq(u"tempTriplog"_s, false),
        RestQuery(u"triplogsStations"_s).select(u"*"_s),
        RestQuery(u"routeConfiguration"_s).select(u"*"_s).eq(u"userId"_s, me),
    };
    const BackendConfig &config = s.client->config();
    for (auto _ : state) {
        for (const RestQuery &read : reads) {
            const auto answer = run(s.client->send(buildRestCall(read, config, s.tokens.token)));
            if (!answer.ok() || answer.value().status != 200) {
                state.SkipWithError("a read failed");
                break;
            }
        }
    }
    s.backend->setMaxRows(standin::BackendStandin::Options().maxRows);
}

BENCHMARK(BM_ServerTimeOfOneReadPerTable)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LogInLoads)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred && r.iterations > 0)
                m_ms[r.run_name.function_name] = r.real_accumulated_time * 1000.0 / double(r.iterations);
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto server = m_ms.find("BM_ServerTimeOfOneReadPerTable");
        const auto loads = m_ms.find("BM_LogInLoads");
        if (server == m_ms.end() || loads == m_ms.end())
            return;
        const double floor = 2.0 * double(kDelay.count()) + server->second;
        const double ratio = loads->second / floor;
        std::printf("\nlog-in loads %.1f ms; floor %.1f ms (2 x %d ms + server %.1f ms); ratio %.2f (goal <= 1.50)%s\n",
                    loads->second, floor, int(kDelay.count()), server->second, ratio,
                    ratio <= 1.5 ? "" : "  ** above the goal **");
    }

private:
    std::map<std::string, double> m_ms;
};

} // namespace

int main(int argc, char **argv)
{
    readLocalTimeZoneOnce(); // as the application does
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        (void)stack();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "login_bench: %s\n", error.what());
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    resetDatabaseBackendForTests();
    resetGlobalData();
    g_stack.reset();
    return 0;
}
