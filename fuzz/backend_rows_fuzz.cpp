// The backend's row readers on any rows: a table operation of DatabaseBackendSupabase runs as the
// application runs it, against answers from the input. The input's first line names the operation
// ("cars", "places", "notifications", … below); the rest holds the answers to its selects in the
// order it sends them, separated by lines "--next--" (the last answers every further select).
// Writes the operation sends on the way (a car made active, the log-in stamps) are answered
// "204 No Content".
//
// What each operation promises for any rows: it ends (an error is logged and gives the neutral
// value; only the operations without an error guard raise, and then only errors of reading), every
// real it gives is finite, and a position that places, stored routes and other users' rows carry lies
// on the globe.

#include "fuzz_support.h"
#include "scripted_network.h"

#include "backend/api_keys.h"
#include "backend/backend_error.h"
#include "backend/database_backend_supabase.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "model/lat_lng.h"
#include "platform/log.h"

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <spdlog/spdlog.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

const QString kMe = u"6a1f3c9e-1111-4c2b-9d4e-0a1b2c3d4e5f"_s;
const QString kOther = u"7b2e4d0f-2222-4d3c-8e5f-1b2c3d4e5f60"_s;

constexpr QByteArrayView kNext = "\n--next--\n";

struct Script {
    QByteArray input;
    QList<QByteArrayView> answers; ///< into `input`
    qsizetype next = 0;
};

Script &script()
{
    static Script instance;
    return instance;
}

fuzz::ScriptedAnswer answer(const fuzz::ScriptedRequest &request)
{
    fuzz::ScriptedAnswer reply;
    Script &s = script();
    if ((request.verb == "GET" || request.request.url().path().contains(u"/rpc/"_s)) && !s.answers.isEmpty()) {
        reply.body = s.answers[std::min(s.next, s.answers.size() - 1)].toByteArray();
        ++s.next;
    } else {
        reply.status = 204;
    }
    return reply;
}

fuzz::ScriptedNetwork &network()
{
    static auto *instance = new fuzz::ScriptedNetwork(&answer);
    return *instance;
}

DatabaseBackendSupabase &backend()
{
    static auto *instance = new DatabaseBackendSupabase(std::make_unique<BackendClient>(
        BackendConfig{QUrl(u"http://127.0.0.1:54321"_s), u"anon-key"_s}, &network()));
    return *instance;
}

template <typename T>
T run(QCoro::Task<T> task)
{
    return fuzz::finish(std::move(task));
}

void run(QCoro::Task<> task)
{
    fuzz::finish(std::move(task));
}

void requireFinite(double value, const char *what)
{
    fuzz::require(std::isfinite(value), "every real an operation gives is finite", QString::fromLatin1(what));
}

void requireOnGlobe(const LatLng &position, const char *what)
{
    fuzz::require(isValidPosition(position), "a position read from rows lies on the globe", QString::fromLatin1(what));
}

void checkCar(const CarData &car)
{
    for (const double value :
         {car.mileage, car.batteryNettoSizekWh, car.completeWeight, car.completeWeightPassengers, car.actualSOC,
          car.recuperationFactor, car.elevationEnergyFactor, car.auxiliaryPowerKw, car.chargingTimePer100km})
        requireFinite(value, "a car's figure");
    for (const auto &constants : car.consumptionConstants)
        if (constants)
            for (const double value : *constants)
                requireFinite(value, "a car's consumption constant");
    fuzz::require(nonFiniteNumberPath(car.calculatedCharging).isEmpty(), "a car's charging figures are finite");
}

void checkPlace(const PlaceData &place)
{
    requireOnGlobe(place.location, "a place");
    requireFinite(place.rating, "a place's rating");
}

void checkTriplog(const Triplog &triplog)
{
    for (const double value : {triplog.startKmMileage, triplog.endKmMileage, triplog.distance, triplog.carMilage,
                               triplog.consumptionAverage, triplog.consumptionSOC, triplog.consumptionkWHcomplete})
        requireFinite(value, "a trip log's figure");
    for (const TriplogStation &station : triplog.triplogStations)
        for (const double value : {station.socReached, station.socLeaved, station.distanceToTriplogStation})
            requireFinite(value, "a trip log station's figure");
}

void checkRoute(const RouteData &route)
{
    for (const RoutePoint &point : route.routePoints) {
        requireOnGlobe(point.routePointCoordinates, "a stored route's point");
        requireFinite(point.batterySoc, "a route point's state of charge");
        requireFinite(point.consumptionToReachInKwH, "a route point's consumption");
    }
}

void checkParameters(const GlobalParameter &parameters)
{
    for (const double value :
         {parameters.durationSaveTrip, parameters.initialBatterySoc, parameters.routeStepShowInstuctionsDistance,
          parameters.luxFactorForNightMode, parameters.speedCameraAndTrafficReportTimerSeconds,
          parameters.polylineThickness, parameters.distanceSearchForChargingStations,
          parameters.distanceRangeForChargingStations, parameters.distanceRangeForMeasurementPoint,
          parameters.distanceMarkerForChargingStations, parameters.distanceSpeedCameraWarningInMeter,
          parameters.notificationsAccessTime, parameters.speechCommandMuteTime, parameters.speedAverageFactor,
          parameters.additionManualConsumption})
        requireFinite(value, "a parameter");
}

void loadTriplogs(bool temporary)
{
    try { // raises on an error, after logging it
        for (const Triplog &triplog : run(backend().tripLogLoad(temporary)))
            checkTriplog(triplog);
    } catch (const BackendError &) {
    }
}

/** The operations by the name the input's first line gives. */
const std::map<std::string, std::function<void()>> &operations()
{
    static const std::map<std::string, std::function<void()>> table = {
        {"cars", [] { for (const auto &car : run(backend().carLoad())) checkCar(*car); }},
        {"sharedCar", [] { checkCar(run(backend().carLoadSharedCar(u"car-1"_s, kOther))); }},
        {"measurements",
         [] {
             const QDateTime to(QDate(2026, 12, 18), QTime(12, 0));
             for (const CarConsumptionMeasurement &m :
                  run(backend().carMeasurementDataLoad(u"0"_s, u"car-1"_s, to, to.addDays(-30))))
                 (void)m;
         }},
        {"places", [] { for (const PlaceData &place : run(backend().placeLoad())) checkPlace(place); }},
        {"sharedPlaces", [] { for (const PlaceData &place : run(backend().placeSharedLoad())) checkPlace(place); }},
        {"sharedPlace", [] { checkPlace(run(backend().placeLoadShared(u"place-1"_s, kOther))); }},
        {"notifications", [] { (void)run(backend().notificationGetAllForUser()); }},
        {"sharedPosition",
         [] {
             const SharedPosition shared = run(backend().userDataGetSharedPositions(kOther));
             requireOnGlobe(shared.actualPosition, "a shared position");
         }},
        {"triplogs", [] { loadTriplogs(false); }},
        {"tempTriplogs", [] { loadTriplogs(true); }},
        {"logIn", [] { (void)run(backend().userLogIn(kMe)); }},
        {"user",
         [] {
             try {
                 (void)run(backend().userLoadById(kOther));
             } catch (const BackendError &) {
             } catch (const MapFormError &) {
             }
         }},
        {"users", [] { (void)run(backend().userDataSearchAndLoad()); }},
        {"trustedUsers",
         [] {
             auto user = std::make_shared<UserData>();
             user->id = kMe;
             run(backend().userLoadTrustedUsers(user));
         }},
        {"routeConfiguration",
         [] { requireFinite(run(backend().routeConfigurationLoad()).distanceSearchChargingStationsinKm, "a search distance"); }},
        {"parameters", [] { checkParameters(run(backend().globalParametersLoad())); }},
        {"apiKeys", [] { (void)run(backend().apiKeysLoad()); }},
        {"routes", [] { for (const RouteData &route : run(backend().personalRoutesLoad(false))) checkRoute(route); }},
        {"lastRoutes", [] { for (const RouteData &route : run(backend().personalRoutesLoad(true))) checkRoute(route); }},
        {"sharedRoute",
         [] {
             try { // raises on an error, so that nothing is stored
                 checkRoute(run(backend().personalRouteLoadShared(u"route-1"_s, kOther)));
             } catch (const BackendError &) {
             }
         }},
    };
    return table;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::ensureCoreApplication();
    fuzz::useZoneWithDaylightSaving();
    appLogger()->set_level(spdlog::level::off); // every malformed row is logged as an error
    globalData().currentUser->id = kMe;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input = fuzz::inputView(data, size);
    const qsizetype lineEnd = input.indexOf('\n');
    if (lineEnd < 0)
        return 0;
    const auto operation = operations().find(input.first(lineEnd).toByteArray().trimmed().toStdString());
    if (operation == operations().end())
        return 0;
    Script &s = script();
    s = Script{};
    s.input = input.sliced(lineEnd + 1).toByteArray();
    for (qsizetype start = 0; start <= s.input.size();) {
        qsizetype end = s.input.indexOf(kNext, start);
        if (end < 0)
            end = s.input.size();
        s.answers.append(QByteArrayView(s.input).sliced(start, end - start));
        start = end + kNext.size();
    }
    globalData().currentUser->id = kMe;
    globalLists().currentCar = std::make_shared<CarData>();
    operation->second();
    // What an operation started without waiting (a car made active) ends before the next input.
    fuzz::settle(network());
    return 0;
}
