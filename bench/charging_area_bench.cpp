// The charging-station area query over a large area: 5,000 GoingElectric stations and 5,000 EnBW
// stations, read from their answers, filtered and merged, against parsing the two answers' JSON alone.
// Goal: the whole query costs at most 1.5 times the parse (the merge must not compare every station
// with every EnBW station).
//
// The answers are made here: stations scattered over about 110 × 75 km, two thirds of them listed by
// EnBW a few metres off, a few EnBW entries grouped, and EnBW stations of their own in between.

#include "poi/charging_stations.h"
#include "poi/enbw_api.h"
#include "poi/goingelectric_api.h"

#include "ratio_reporter.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <string>

using namespace velumo;

namespace {

// Both benchmarks work on one pair of answer bodies that makeFixture() builds once and fixture()
// hands out read-only. parseAnswersOnly sets the baseline by building and dropping the two JSON
// trees, while areaQuery turns the same bytes into station lists and merges them. main builds the
// data before anything is timed, then gives the reporter both benchmark names and the limit for
// their ratio.
constexpr int kStations = 5000;

/** A fixed sequence of numbers in [0, 1). */
class Dice {
public:
    // Each call advances the state, so the order of calls decides which value goes where. The
    // result stays below 1, so int(unit() * 5) is at most 4 and can index an array of five.
    double unit()
    {
        // The multiplication wraps modulo 2^64, which is well defined for an unsigned type.
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Dropping the low 11 bits leaves 53, as many as a double holds exactly; the largest
        // result is (2^53 - 1) / 2^53.
        return double(m_state >> 11) / double(std::uint64_t(1) << 53);
    }

private:
    // The constant seed gives the same stations in every run, so times from different runs can be
    // compared.
    std::uint64_t m_state = 20240611;
};

struct Fixture {
    HttpAnswer goingElectric;
    HttpAnswer enbw;
};

QByteArray bytes(const nlohmann::json &json)
{
    const std::string text = json.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Every station takes seven draws, whether or not EnBW lists it, because both branches of each
// offset draw once. An added or removed draw shifts the values of all later stations.
Fixture makeFixture()
{
    Dice dice;
    nlohmann::json locations = nlohmann::json::array();
    nlohmann::json enbw = nlohmann::json::array();
    const char *networks[] = {"EnBW", "IONITY", "Aral pulse", "ALDI Süd", "Stadtwerke Stuttgart", "allego"};
    const double powers[] = {11.0, 22.0, 50.0, 150.0, 300.0};
    for (int i = 0; i < kStations; ++i) {
        const double lat = 48.3 + dice.unit();
        const double lng = 8.7 + dice.unit();
        const int count = 1 + int(dice.unit() * 6);
        const double power = powers[int(dice.unit() * 5)];
        locations.push_back(
            {{"ge_id", 40000 + i},
             {"name", "Ladestation " + std::to_string(i)},
             {"coordinates", {{"lat", lat}, {"lng", lng}}},
             {"address", {{"city", "Stuttgart"}, {"country", "Deutschland"}, {"postcode", "70173"},
                          {"street", "Königstraße " + std::to_string(i % 200)}}},
             {"chargepoints", {{{"count", count}, {"power", power}, {"type", power < 50 ? "Typ2" : "CCS"}}}},
             {"network", networks[i % 6]},
             {"operator", "Betreiber " + std::to_string(i % 40)},
             {"cost", {{"freecharging", false}, {"freeparking", i % 3 == 0}}},
             {"openinghours", {{"24/7", i % 5 != 0}}},
             {"fault_report", false},
             {"verified", true}});
        // Two thirds of the stations are EnBW's too, 5 to 30 m off; the rest of EnBW's list lies between.
        const bool listed = i % 3 != 0;
        // For a listed station a draw of 0.9 gives 0.4 * 0.0005 = 0.0002 degrees, about 22 m.
        // Otherwise the offset reaches half a degree either way. The longitude factor is larger
        // because a degree of longitude is shorter than one of latitude here.
        const double offLat = listed ? (dice.unit() - 0.5) * 0.0005 : dice.unit() - 0.5;
        const double offLng = listed ? (dice.unit() - 0.5) * 0.0007 : dice.unit() - 0.5;
        // Every 97th entry is grouped, 52 of the 5,000. The available charge points run from 0 to
        // count inclusive, hence the factor count + 1.
        nlohmann::json station{{"stationId", 150000 + i},
                               {"lat", lat + offLat},
                               {"lon", lng + offLng},
                               {"grouped", i % 97 == 0},
                               {"shortAddress", "Königstraße " + std::to_string(i % 200) + ", 70173 Stuttgart"},
                               {"operator", "EnBW mobility+ AG und Co.KG"},
                               {"operatorCode", "EBW"},
                               {"numberOfChargePoints", count},
                               {"availableChargePoints", int(dice.unit() * (count + 1))},
                               {"maxPowerInKw", power},
                               {"alwaysOpen", true},
                               {"supportInfo", {{"supportHotLine", "+49 721 0000000"}}}};
        enbw.push_back(std::move(station));
    }
    Fixture fixture;
    fixture.goingElectric.status = 200;
    fixture.goingElectric.body = bytes({{"status", "ok"}, {"chargelocations", std::move(locations)}, {"startkey", 500}});
    fixture.enbw.status = 200;
    // This body is a bare JSON array, whereas the GoingElectric list sits inside an object under
    // "chargelocations".
    fixture.enbw.body = bytes(enbw);
    return fixture;
}

const Fixture &fixture()
{
    static const Fixture f = makeFixture();
    return f;
}

// The trees are local to the loop body, so freeing them is part of the measured time too.
void parseAnswersOnly(benchmark::State &state)
{
    const Fixture &f = fixture();
    for (auto _ : state) {
        auto goingElectric = nlohmann::json::parse(f.goingElectric.body.begin(), f.goingElectric.body.end());
        auto enbw = nlohmann::json::parse(f.enbw.body.begin(), f.enbw.body.end());
        benchmark::DoNotOptimize(goingElectric);
        benchmark::DoNotOptimize(enbw);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (f.goingElectric.body.size() + f.enbw.body.size()));
}

void areaQuery(benchmark::State &state)
{
    const Fixture &f = fixture();
    const RouteConfiguration configuration;
    // Overwritten in every iteration, so the counter reports the matches of one pass and not a
    // sum.
    qsizetype merged = 0;
    for (auto _ : state) {
        // The list is built anew each time because the merge changes it in place; a reused list
        // would already carry the EnBW data.
        QList<ChargingStation> stations = goingElectricStationsFromAnswer(f.goingElectric, configuration);
        const QList<ChargingStation> enbw = enbwStationsFromAnswer(f.enbw);
        mergeEnbwAvailability(stations, enbw);
        // A station counts as merged once it holds an EnBW station id. This linear pass lies
        // inside the timed loop.
        merged = std::count_if(stations.cbegin(), stations.cend(),
                               [](const ChargingStation &s) { return !s.enbwStationId.isEmpty(); });
        benchmark::DoNotOptimize(stations);
    }
    state.counters["merged"] = double(merged);
    state.SetBytesProcessed(int64_t(state.iterations()) * (f.goingElectric.body.size() + f.enbw.body.size()));
}

// The function names serve as the benchmark names and must match the strings main passes to the
// reporter.
BENCHMARK(parseAnswersOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(areaQuery)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

// Initialize removes the benchmark library's own flags from argv, so whatever is left is unknown
// and ends the run with 1. A completed run returns 0 whatever the ratio is.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    (void)fixture();
    bench::RatioReporter reporter("parseAnswersOnly", "areaQuery", 1.5, [](double parseMs, double queryMs) {
        const Fixture &f = fixture();
        return "answers: " + std::to_string(kStations) + " + " + std::to_string(kStations) + " stations, " +
               bench::oneDecimal(double(f.goingElectric.body.size() + f.enbw.body.size()) / 1e6) +
               " MB; parse alone " + bench::oneDecimal(parseMs) + " ms; area query with merge " +
               bench::oneDecimal(queryMs) + " ms";
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
