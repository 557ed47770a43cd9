// The whole work of the app for one route calculation on a large Routes answer: building the
// alternatives, sampling each line for its heights, building the elevation requests and reading their
// recorded answers, and the energy of every leg; against parsing all the JSON involved (the Routes
// answer and the elevation answers) alone. Goal: the work costs at most twice the parse.
//
// The answers are made here: three alternatives of about 1,000 km, each with four legs of 750 steps
// and a line of 100,000 points (about 10 m apart), encoded as the service encodes them, and the
// elevation answers of each alternative's samples, in batches as the app asks for them.

#include "core/global_data.h"
#include "model/car_data.h"
#include "routing/calculated_routes.h"
#include "routing/elevation_api.h"
#include "routing/encoded_polyline.h"
#include "routing/energy_model.h"
#include "routing/route_building.h"
#include "routing/route_utilities.h"
#include "routing/routes_api_parser.h"

#include "ratio_reporter.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <span>
#include <string>

using namespace velumo;

namespace {

// Together these make 3 × 4 × 750 = 9,000 steps. Each step adds 33 new points to the one it starts
// from, so a route line has 4 × 750 × 33 + 1 = 99,001 points.
constexpr int kAlternatives = 3;
constexpr int kLegs = 4;
constexpr int kStepsPerLeg = 750;
constexpr int kPointsPerStep = 33; // 4 × 750 × 33 ≈ 100,000 points per route

/** A smooth made-up terrain, metres. */
double terrainHeight(const GeoPosition &p)
{
    // Stays between 120 and 680 metres (400 ± 250 ± 30) and depends on the position alone, so each
    // run gets the same heights.
    return 400.0 + 250.0 * std::sin(p.latitude * 7.0) * std::cos(p.longitude * 5.0) +
           30.0 * std::sin(p.latitude * 90.0);
}

// Rounds to whole seconds and appends the unit: 12.6 becomes "13s".
std::string durationText(double seconds)
{
    return std::to_string(std::llround(seconds)) + "s";
}

nlohmann::json polylineJson(const QList<GeoPosition> &points)
{
    return nlohmann::json{{"encodedPolyline", encodePolyline(points)}};
}

/** The elevation service's answer for `batch`, as it answers. */
std::string elevationAnswer(std::span<const GeoPosition> batch)
{
    // Made an array explicitly, because a default json value is null and would be written as such
    // for an empty batch.
    nlohmann::json results = nlohmann::json::array();
    for (const GeoPosition &p : batch)
        results.push_back({{"elevation", terrainHeight(p)},
                           {"location", {{"lat", p.latitude}, {"lng", p.longitude}}},
                           {"resolution", 9.543951988220215}});
    return nlohmann::json{{"results", std::move(results)}, {"status", "OK"}}.dump();
}

// Input shared by both benchmarks and handed out as const. The outer index of elevationAnswers is
// the alternative, in the order of the routes in body; the inner one is the batch, in sampling
// order.
struct Fixture {
    std::string body;
    QList<QList<std::string>> elevationAnswers; ///< per alternative, one per batch of samples
    qint64 elevationBytes = 0;
    RouteData request;
    CarData car;
};

// Walks each alternative point by point and collects the line, length and time of a step into its
// leg, and those of the leg into the route. The position and heading carry on from step to step
// and leg to leg, so the lines join without gaps. Nothing is random, so the answers are the same
// on each run.
Fixture makeFixture()
{
    Fixture fixture;
    nlohmann::json routes = nlohmann::json::array();
    for (int k = 0; k < kAlternatives; ++k) {
        GeoPosition at{48.13743, 11.57549};
        // Gives the alternatives different directions from the same start: 0.2, 0.35 and 0.5
        // radians.
        double heading = 0.2 + 0.15 * k;
        QList<GeoPosition> routeLine{at};
        nlohmann::json legs = nlohmann::json::array();
        double routeMetres = 0.0;
        double routeSeconds = 0.0;
        for (int leg = 0; leg < kLegs; ++leg) {
            QList<GeoPosition> legLine{at};
            nlohmann::json steps = nlohmann::json::array();
            double legMetres = 0.0;
            double legSeconds = 0.0;
            for (int s = 0; s < kStepsPerLeg; ++s) {
                QList<GeoPosition> stepLine{at};
                const GeoPosition start = at;
                double stepMetres = 0.0;
                // The direction changes between steps, by at most 0.3 radians, so the points
                // within one step run roughly straight.
                heading += 0.3 * std::sin(0.7 * s + k);
                for (int i = 0; i < kPointsPerStep; ++i) {
                    const GeoPosition next{at.latitude + 0.00009 * std::cos(heading),
                                           at.longitude + 0.00013 * std::sin(heading) + 0.00004};
                    // The encoded polyline keeps five decimals, so the points are rounded to that
                    // grid before they are measured and encoded. The first move of the first route
                    // goes from 48.13743 to 48.1375182, which becomes 48.13752. Walking on from
                    // the rounded point keeps the distances in line with what a decoder gets back.
                    const GeoPosition onGrid{std::round(next.latitude * 1e5) / 1e5,
                                             std::round(next.longitude * 1e5) / 1e5};
                    stepMetres += distanceInMeters(at, onGrid);
                    at = onGrid;
                    stepLine.append(at);
                }
                // The first point of a step is the last one of the step before, so it is dropped
                // to avoid a duplicate. Of the 34 points of a step, 33 are added; the legs are
                // joined to the route in the same way.
                legLine.append(stepLine.mid(1));
                // The speed swings between 14 and 34 m/s, about 50 to 122 km/h, and the leg number
                // shifts the wave so that the legs differ in time.
                const double speedMs = 14.0 + 20.0 * (0.5 + 0.5 * std::sin(0.05 * s + leg));
                const double seconds = stepMetres / speedMs;
                nlohmann::json step{
                    {"distanceMeters", std::llround(stepMetres)},
                    {"staticDuration", durationText(seconds)},
                    {"polyline", polylineJson(stepLine)},
                    {"startLocation", {{"latLng", {{"latitude", start.latitude}, {"longitude", start.longitude}}}}},
                    {"endLocation", {{"latLng", {{"latitude", at.latitude}, {"longitude", at.longitude}}}}},
                    {"travelMode", "DRIVE"}};
                // Each tenth step (9, 19, 29 and so on) has no instruction, so the parser also
                // meets steps where the field is absent.
                if (s % 10 != 9)
                    step["navigationInstruction"] = {
                        {"maneuver", s % 2 ? "TURN_LEFT" : "TURN_RIGHT"},
                        {"instructions",
                         "Links abbiegen auf Landstraße " + std::to_string(s) + "\nDann weiter geradeaus"}};
                steps.push_back(std::move(step));
                // Adds up the unrounded lengths and times. The total of a leg is rounded once, so
                // it can differ slightly from the sum of its rounded steps.
                legMetres += stepMetres;
                legSeconds += seconds;
            }
            routeLine.append(legLine.mid(1));
            legs.push_back({{"distanceMeters", std::llround(legMetres)},
                            {"duration", durationText(legSeconds)},
                            {"staticDuration", durationText(legSeconds)},
                            {"polyline", polylineJson(legLine)},
                            {"steps", std::move(steps)}});
            routeMetres += legMetres;
            routeSeconds += legSeconds;
        }
        routes.push_back({{"legs", std::move(legs)},
                          {"distanceMeters", std::llround(routeMetres)},
                          {"duration", durationText(routeSeconds)},
                          {"polyline", polylineJson(routeLine)},
                          {"routeToken", "CqMBCjsKCQoBMRIECgIQARIu" + std::to_string(k)},
                          {"routeLabels", {k == 0 ? "DEFAULT_ROUTE" : "DEFAULT_ROUTE_ALTERNATE"}}});
        // readElevationProfile samples the line of the built route with the same function and cuts
        // it into batches of the same size. Both sides must keep doing so, or the recorded answers
        // no longer belong to the batches asked for.
        const ElevationSamples samples = sampleRouteLine(routeLine);
        QList<std::string> answers;
        for (qsizetype first = 0; first < samples.positions.size(); first += kElevationBatchSize) {
            // The last batch takes what is left: 1,200 samples at a batch size of 500 would give
            // 500, 500 and 200.
            const qsizetype count = std::min(kElevationBatchSize, samples.positions.size() - first);
            answers.append(elevationAnswer({samples.positions.constData() + first, std::size_t(count)}));
            fixture.elevationBytes += qint64(answers.back().size());
        }
        fixture.elevationAnswers.append(answers);
    }
    fixture.body = nlohmann::json{{"routes", std::move(routes)}}.dump();

    // Four legs need five route points, here start, stopover, charging station, stopover and
    // destination. The number must fit the legs in body, because the alternatives are built from
    // both.
    fixture.request.routePoints.clear();
    for (int i = 0; i <= kLegs; ++i) {
        RoutePoint point;
        point.routePointType = i == 0       ? RoutePointType::start
                               : i == kLegs ? RoutePointType::destination
                               : i == 2     ? RoutePointType::chargingStation
                                            : RoutePointType::stopover;
        fixture.request.routePoints.append(point);
    }
    fixture.car.consumptionConstants.insert(QStringLiteral("0"), defaultConsumptionConstants);
    fixture.car.completeWeight = 1900.0;
    fixture.car.completeWeightPassengers = 100.0;
    return fixture;
}

// Built on the first call and kept until the program ends. main makes that call before the
// benchmarks run, so the building falls into neither measurement.
const Fixture &fixture()
{
    static const Fixture f = makeFixture();
    return f;
}

// Both benchmarks report their throughput over this same number of bytes, which makes their rates
// comparable.
qint64 allBytes()
{
    return qint64(fixture().body.size()) + fixture().elevationBytes;
}

// The baseline: parses the routes answer and each elevation answer into a full JSON tree and drops
// it again. Freeing the trees is part of the measured time.
void parseJsonOnly(benchmark::State &state)
{
    const Fixture &f = fixture();
    for (auto _ : state) {
        auto json = nlohmann::json::parse(f.body);
        benchmark::DoNotOptimize(json);
        for (const QList<std::string> &answers : f.elevationAnswers) {
            for (const std::string &answer : answers) {
                auto elevation = nlohmann::json::parse(answer);
                benchmark::DoNotOptimize(elevation);
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * allBytes());
}

/** What the app does for the heights of one alternative, with the service's recorded answers: samples
 *  the line, builds the request of each batch and reads its answer. False when an answer does not read. */
bool readElevationProfile(RouteData &route, const QList<std::string> &answers)
{
    const ElevationSamples samples = sampleRouteLine(route.routePolyline->points);
    // The address and the key go into building the request; nothing is sent.
    const QUrl service(QStringLiteral("https://maps.googleapis.com"));
    const QString key = QStringLiteral("bench-key");
    QList<double> heights;
    heights.reserve(samples.positions.size());
    qsizetype batchIndex = 0;
    for (qsizetype first = 0; first < samples.positions.size(); first += kElevationBatchSize, ++batchIndex) {
        const qsizetype count = std::min(kElevationBatchSize, samples.positions.size() - first);
        const std::span<const GeoPosition> batch(samples.positions.constData() + first, std::size_t(count));
        // The request is built for its cost and then discarded; DoNotOptimize keeps the compiler
        // from removing the work.
        const HttpCall call = buildElevationCall(service, key, batch);
        benchmark::DoNotOptimize(call);
        // More batches than recorded answers means that the line was sampled differently from the
        // one in the fixture.
        if (batchIndex >= answers.size())
            return false;
        const std::string &answer = answers[batchIndex];
        const auto batchHeights = parseElevationAnswer(QByteArrayView(answer.data(), qsizetype(answer.size())), count);
        if (!batchHeights.ok())
            return false;
        heights.append(batchHeights.value());
    }
    // Set after all batches have been read, so a failure leaves the profile of the route as it
    // was. Distances and heights belong together by index.
    route.elevationProfileDistances = samples.distancesM;
    route.elevationProfileHeights = std::move(heights);
    return true;
}

// The measured work, in the order it depends on: parse the answer, build the alternatives, give
// each its heights, compute its energy from them, then store the routes and make the first one
// current. A failure at any stage marks the benchmark as failed instead of timing incomplete work.
void buildRoutesWithEnergy(benchmark::State &state)
{
    const Fixture &f = fixture();
    for (auto _ : state) {
        auto parsed = parseComputeRoutesAnswer(QByteArrayView(f.body.data(), qsizetype(f.body.size())));
        if (!parsed.ok()) {
            state.SkipWithError("the answer does not parse");
            break;
        }
        // A fresh copy for each iteration, so the shared request stays unchanged and each
        // iteration starts from the same state.
        RouteData route = f.request;
        auto alternatives = buildAlternatives(route, parsed.value(), 30.0);
        if (!alternatives.ok()) {
            state.SkipWithError("the answer does not fit the route");
            break;
        }
        for (qsizetype k = 0; k < alternatives.value().size(); ++k) {
            RouteData &alternative = alternatives.value()[k];
            if (!alternative.routePolyline || !readElevationProfile(alternative, f.elevationAnswers[k])) {
                state.SkipWithError("the heights of an alternative do not read");
                // A break would leave just the loop over the alternatives and go on to store
                // half-finished routes, so the whole function is left here.
                return;
            }
            consumptionCalculationWithElevation(f.car, alternative, 1.0);
        }
        // Comes after the loop above, so the routes handed over already have their heights and
        // consumption.
        setCalculatedRoutes(alternatives.value());
        routeSetAsCurrent(alternatives.value().front());
        benchmark::DoNotOptimize(alternatives.value().back().routePoints.back().consumptionToReachInKwH);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * allBytes());
}

// Each benchmark runs for at least one second to steady the mean. The reporter stores its times by
// function name, so the minimum time does not disturb the lookup, but renaming a function means
// changing its name in main too.
BENCHMARK(parseJsonOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(buildRoutesWithEnergy)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the routes' global state lives in Qt containers
    benchmark::Initialize(&argc, argv);
    // Stops on a mistyped option before the costly fixture is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    (void)fixture();
    // The baseline comes first, both in the names and in the two times passed to the lambda. A
    // parse of 400 ms and a build of 700 ms give a ratio of 1.75, within the goal of 2.0.
    bench::RatioReporter reporter("parseJsonOnly", "buildRoutesWithEnergy", 2.0, [](double parseMs, double buildMs) {
        return "answers: routes " + bench::oneDecimal(double(fixture().body.size()) / 1e6) + " MB, elevation " +
               bench::oneDecimal(double(fixture().elevationBytes) / 1e6) + " MB; parse alone " +
               bench::oneDecimal(parseMs) + " ms; building with heights and energy " + bench::oneDecimal(buildMs) +
               " ms";
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Clears the routes that the last iteration stored globally while the application object still
    // exists, as it is destroyed when main returns.
    resetGlobalData();
    // The goal affects the printed line alone; a ratio above it still ends with 0.
    return 0;
}
