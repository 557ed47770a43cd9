/*
 * Loads and saves two per-user records, the route configuration and the global parameters, each in
 * its own Supabase table. Rows are found by user id, and a save updates what is there or inserts a
 * first row. The two records treat errors differently: the route configuration's load and save and
 * the parameters' load log them, while the parameters' save lets them reach the caller. The reload
 * functions put the loaded records into `globalLists()`. A new field has to be added to the
 * reading and the writing side, which for the parameters means three functions.
 */
#include "backend/database_backend_supabase.h"

#include "backend/configuration_operations.h"
#include "backend/stored_values.h"
#include "core/global_lists.h"
#include "model/enum_names.h"
#include "model/stored_forms.h"
#include "platform/log.h"

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// The id and the charging providers are read as required text, while the other columns have
// defaults: the three charging kinds are shown, the remaining switches are off and the search
// distance is 100. A column that fails to read gives up the whole record, and
// routeConfigurationLoad then returns the defaults.
RouteConfiguration routeConfigurationFromRow(const Json &row)
{
    const MapReader reader(row, "routeConfiguration");
    return RouteConfiguration::create({
        .id = reader.text("id"),
        .avoidFerries = reader.optBoolean("avoidFerries").value_or(false),
        .avoidTolls = reader.optBoolean("avoidTolls").value_or(false),
        .avoidCountryBorders = reader.optBoolean("avoidCountryBorders").value_or(false),
        .avoidUnpaved = reader.optBoolean("avoidUnpaved").value_or(false),
        .avoidHighways = reader.optBoolean("avoidHighways").value_or(false),
        .moreThanOneRoute = reader.optBoolean("moreThanOneRoute").value_or(false),
        .showTrafficMarker = reader.optBoolean("showTrafficMarker").value_or(false),
        .showSpeedCameraMarker = reader.optBoolean("showSpeedCameraMarker").value_or(false),
        .showSpeedCameraMarkerNavigation = reader.optBoolean("showSpeedCameraMarkerNavigation").value_or(false),
        .chargingProvider = splitList(reader.text("chargingProvider")),
        .showChargingAC = reader.optBoolean("showChargingAC").value_or(true),
        .showChargingDC = reader.optBoolean("showChargingDC").value_or(true),
        .showChargingHPC = reader.optBoolean("showChargingHPC").value_or(true),
        .distanceSearchChargingStationsinKm = reader.optAnyNumber("distanceSearchChargingStationsinKm").value_or(100.0),
        .routeCalculationForVehicle = reader.optEnumIndex<RouteCalculationForVehicle>("routeCalculationForVehicle")
                                          .value_or(RouteCalculationForVehicle::electricCar),
    });
}

/** The fifteen option columns, in the order both the update and the insert write them. */
void writeRouteOptions(Json &row, const RouteConfiguration &configuration)
{
    // The id and the user id are not written here: an update must leave them as they are, and the
    // insert adds them itself.
    row["moreThanOneRoute"] = configuration.moreThanOneRoute;
    row["avoidUnpaved"] = configuration.avoidUnpaved;
    row["avoidCountryBorders"] = configuration.avoidCountryBorders;
    row["avoidTolls"] = configuration.avoidTolls;
    row["avoidFerries"] = configuration.avoidFerries;
    row["avoidHighways"] = configuration.avoidHighways;
    row["showTrafficMarker"] = configuration.showTrafficMarker;
    row["showSpeedCameraMarker"] = configuration.showSpeedCameraMarker;
    row["showSpeedCameraMarkerNavigation"] = configuration.showSpeedCameraMarkerNavigation;
    row["distanceSearchChargingStationsinKm"] = configuration.distanceSearchChargingStationsinKm;
    // Stored as an enum index and read back with optEnumIndex, so reordering the enumerators would
    // change the meaning of rows already stored.
    row["routeCalculationForVehicle"] = enumIndex(configuration.routeCalculationForVehicle);
    // The provider list is kept in one text column: joinList builds the text and splitList takes
    // it apart again on load.
    row["chargingProvider"] = toStd(joinList(configuration.chargingProvider));
    row["showChargingAC"] = configuration.showChargingAC;
    row["showChargingDC"] = configuration.showChargingDC;
    row["showChargingHPC"] = configuration.showChargingHPC;
}

/** Sets the fields one after the other in the order of the columns, so that a failing column leaves
 *  the fields before it set from the row and the rest at their defaults. */
void readGlobalParameters(const Json &row, GlobalParameter &p)
{
    // The record must arrive filled with its defaults, as they remain for the columns after a
    // failing one. If `polylineThickness` cannot be read, the fields up to `speechCommandMuteTime`
    // come from the row, while `polylineThickness` and those after it keep what the caller put in.
    const MapReader reader(row, "globalParameter");
    // A column without a value gets the number given here, whatever the record held before. That
    // differs from a failing column, which ends the reading.
    p.durationSaveTrip = optRealFromText(reader, "durationSaveTrip").value_or(10.0);
    p.maxCountLastRoutes = optIntegerFromText(reader, "maxCountLastRoutes").value_or(10);
    p.initialBatterySoc = optRealFromText(reader, "initialBatterySoc").value_or(90.0);
    p.luxFactorForNightMode = optRealFromText(reader, "luxFactorForNightMode").value_or(30.0);
    p.notificationsAccessTime = optRealFromText(reader, "notificationsAccessTime").value_or(10.0);
    p.automaticNightDayMode = reader.optBoolean("automaticNightDayMode").value_or(false);
    p.automaticMeasurement = reader.optBoolean("automaticMeasurement").value_or(false);
    p.debugMode = reader.optBoolean("debugMode").value_or(false);
    p.calculationWithElevation = reader.optBoolean("calculationWithElevation").value_or(false);
    p.speedCameraAndTrafficReportTimerSeconds =
        optRealFromText(reader, "speedCameraAndTrafficReportTimerSeconds").value_or(30.0);
    p.speechCommandMuteTime = optRealFromText(reader, "speechCommandMuteTime").value_or(3.0);
    p.polylineThickness = optRealFromText(reader, "polylineThickness").value_or(6.0);
    // The one number in this record that is read with optInteger instead of one of the readers for
    // numbers in text.
    p.countDigitsSoc = reader.optInteger("countDigitsSoc").value_or(1);
    p.distanceSearchForChargingStations = optRealFromText(reader, "distanceSearchForChargingStations").value_or(500.0);
    p.distanceRangeForChargingStations = optRealFromText(reader, "distanceRangeForChargingStations").value_or(100.0);
    p.distanceRangeForMeasurementPoint = optRealFromText(reader, "distanceRangeForMeasurementPoint").value_or(1.0);
    // A row without this column reads 1500, unlike the record's own default of 100 (no row at all).
    p.routeStepShowInstuctionsDistance = optRealFromText(reader, "routeStepShowInstuctionsDistance").value_or(1500.0);
    p.distanceMarkerForChargingStations = optRealFromText(reader, "distanceMarkerForChargingStations").value_or(5000.0);
    p.distanceSpeedCameraWarningInMeter = optRealFromText(reader, "distanceSpeedCameraWarningInMeter").value_or(2000.0);
    p.speedAverageFactor = optRealFromText(reader, "speedAverageFactor").value_or(1.0);
    p.additionManualConsumption = optRealFromText(reader, "additionManualConsumption").value_or(0.05);
    // The default is the shared download directory of an Android device.
    p.backupAndExportPath = reader.optText("backupAndExportPath").value_or(u"/storage/emulated/0/Download/"_s);
    p.exportGPX = reader.optBoolean("exportGPX").value_or(false);
    p.darkMode = reader.optBoolean("darkMode").value_or(false);
}

/** Every parameter column, in the order the load reads them (the insert writes them so). */
Json globalParameterInsertRow(const GlobalParameter &p, const QString &userId)
{
    // The row names its user but carries no id. Its columns must stay the same set as in
    // globalParameterUpdateRow; one missing here would leave a user's first save without that
    // setting.
    Json row = Json::object();
    row["userId"] = toStd(userId);
    row["durationSaveTrip"] = p.durationSaveTrip;
    row["maxCountLastRoutes"] = p.maxCountLastRoutes;
    row["initialBatterySoc"] = p.initialBatterySoc;
    row["luxFactorForNightMode"] = p.luxFactorForNightMode;
    row["notificationsAccessTime"] = p.notificationsAccessTime;
    row["automaticNightDayMode"] = p.automaticNightDayMode;
    row["automaticMeasurement"] = p.automaticMeasurement;
    row["debugMode"] = p.debugMode;
    row["calculationWithElevation"] = p.calculationWithElevation;
    row["speedCameraAndTrafficReportTimerSeconds"] = p.speedCameraAndTrafficReportTimerSeconds;
    row["speechCommandMuteTime"] = p.speechCommandMuteTime;
    row["polylineThickness"] = p.polylineThickness;
    row["countDigitsSoc"] = p.countDigitsSoc;
    row["distanceSearchForChargingStations"] = p.distanceSearchForChargingStations;
    row["distanceRangeForChargingStations"] = p.distanceRangeForChargingStations;
    row["distanceRangeForMeasurementPoint"] = p.distanceRangeForMeasurementPoint;
    row["routeStepShowInstuctionsDistance"] = p.routeStepShowInstuctionsDistance;
    row["distanceMarkerForChargingStations"] = p.distanceMarkerForChargingStations;
    row["distanceSpeedCameraWarningInMeter"] = p.distanceSpeedCameraWarningInMeter;
    row["speedAverageFactor"] = p.speedAverageFactor;
    row["additionManualConsumption"] = p.additionManualConsumption;
    row["backupAndExportPath"] = toStd(p.backupAndExportPath);
    row["exportGPX"] = p.exportGPX;
    row["darkMode"] = p.darkMode;
    return row;
}

// Writes the same 24 parameters as the insert, in another order and without the user id, which the
// update uses as its filter. A parameter missing here would be stored by the first save and then
// ignored by later ones.
Json globalParameterUpdateRow(const GlobalParameter &p)
{
    Json row = Json::object();
    row["durationSaveTrip"] = p.durationSaveTrip;
    row["maxCountLastRoutes"] = p.maxCountLastRoutes;
    row["initialBatterySoc"] = p.initialBatterySoc;
    row["luxFactorForNightMode"] = p.luxFactorForNightMode;
    row["automaticNightDayMode"] = p.automaticNightDayMode;
    row["automaticMeasurement"] = p.automaticMeasurement;
    row["debugMode"] = p.debugMode;
    row["calculationWithElevation"] = p.calculationWithElevation;
    row["speedCameraAndTrafficReportTimerSeconds"] = p.speedCameraAndTrafficReportTimerSeconds;
    row["polylineThickness"] = p.polylineThickness;
    row["distanceSearchForChargingStations"] = p.distanceSearchForChargingStations;
    row["distanceRangeForChargingStations"] = p.distanceRangeForChargingStations;
    row["distanceRangeForMeasurementPoint"] = p.distanceRangeForMeasurementPoint;
    row["distanceMarkerForChargingStations"] = p.distanceMarkerForChargingStations;
    row["distanceSpeedCameraWarningInMeter"] = p.distanceSpeedCameraWarningInMeter;
    row["routeStepShowInstuctionsDistance"] = p.routeStepShowInstuctionsDistance;
    row["notificationsAccessTime"] = p.notificationsAccessTime;
    row["countDigitsSoc"] = p.countDigitsSoc;
    row["speechCommandMuteTime"] = p.speechCommandMuteTime;
    row["speedAverageFactor"] = p.speedAverageFactor;
    row["additionManualConsumption"] = p.additionManualConsumption;
    row["backupAndExportPath"] = toStd(p.backupAndExportPath);
    row["exportGPX"] = p.exportGPX;
    row["darkMode"] = p.darkMode;
    return row;
}

} // namespace

// Returns either the complete record from the row or the complete defaults, not a mixture: the
// record is built in one step, and an error on the way there discards it.
QCoro::Task<RouteConfiguration> DatabaseBackendSupabase::routeConfigurationLoad()
{
    try {
        RestQuery selection = client->from(u"routeConfiguration"_s).select(u"*"_s).eq(u"userId"_s, signedInUserId());
        const Rows rows = require(co_await client->fetch(std::move(selection)));
        // A user without a row is not an error. The code falls through to the defaults without a
        // log entry.
        if (!rows.empty())
            co_return routeConfigurationFromRow(rows.front());
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"routeConfigurationLoad", std::current_exception());
    }
    co_return RouteConfiguration::init();
}

// Looks for the user's row and then updates or inserts it. A failure is logged and not reported,
// so the caller cannot tell from the result whether the options were stored.
QCoro::Task<> DatabaseBackendSupabase::routeConfigurationSave(RouteConfiguration configuration)
{
    try {
        const QString me = signedInUserId();
        // Found by the user, not by the configuration's id: a configuration that carries another id
        // (the defaults after a failed load) changes the user's one row instead of adding a second.
        RestQuery selection = client->from(u"routeConfiguration"_s).select(u"id, userId"_s).eq(u"userId"_s, me);
        const Rows found = require(co_await client->fetch(std::move(selection)));
        Json row = Json::object();
        if (!found.empty()) {
            // The update does not touch the row's id. If the configuration in memory carries
            // another id, the two differ until the next load.
            writeRouteOptions(row, configuration);
            RestQuery update = client->from(u"routeConfiguration"_s).update(std::move(row)).eq(u"userId"_s, me);
            require(co_await client->execute(std::move(update)));
        } else {
            // The first save stores the id the configuration already has, so the next load returns
            // the same one.
            row["id"] = toStd(configuration.id);
            row["userId"] = toStd(me);
            writeRouteOptions(row, configuration);
            RestQuery insertion = client->from(u"routeConfiguration"_s).insert(std::move(row));
            require(co_await client->execute(std::move(insertion)));
        }
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"routeConfigurationSave", std::current_exception());
    }
}

QCoro::Task<GlobalParameter> DatabaseBackendSupabase::globalParametersLoad()
{
    // Created outside the try block so that a failure halfway still returns what was read. If the
    // request itself fails or the user has no row, these defaults are returned unchanged.
    GlobalParameter parameters = GlobalParameter::init();
    try {
        RestQuery selection = client->from(u"globalParameter"_s).select(u"*"_s).eq(u"userId"_s, signedInUserId());
        const Rows rows = require(co_await client->fetch(std::move(selection)));
        if (!rows.empty())
            readGlobalParameters(rows.front(), parameters);
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"globalParametersLoad", std::current_exception());
    }
    co_return parameters;
}

// Has no try block, unlike routeConfigurationSave: an error in the lookup or in the write reaches
// whoever awaits the task, and that code has to handle it.
QCoro::Task<> DatabaseBackendSupabase::globalParametersSave(GlobalParameter parameters)
{
    appLogger()->debug("debugPrint: darkMode {}", parameters.darkMode ? "true" : "false");
    const QString me = signedInUserId();
    // Only the presence of a row matters here, so the id alone is fetched and its value is not
    // used.
    RestQuery selection = client->from(u"globalParameter"_s).select(u"id"_s).eq(u"userId"_s, me);
    const Rows found = require(co_await client->fetch(std::move(selection)));
    appLogger()->debug("debugPrint: length {}", found.size());
    if (found.empty()) {
        RestQuery insertion = client->from(u"globalParameter"_s).insert(globalParameterInsertRow(parameters, me));
        require(co_await client->execute(std::move(insertion)));
    } else {
        // The row is selected by the user id alone, and its parameters are overwritten together.
        // Saving a record that holds defaults after a failed load would therefore replace the
        // stored settings with them.
        RestQuery update =
            client->from(u"globalParameter"_s).update(globalParameterUpdateRow(parameters)).eq(u"userId"_s, me);
        require(co_await client->execute(std::move(update)));
    }
}

// Stays with the old record until the load has finished. Code that still holds the old shared
// pointer keeps the old options and must read `globalLists()` again to see the new ones.
QCoro::Task<> reloadRouteConfiguration()
{
    RouteConfiguration configuration = co_await databaseBackend().routeConfigurationLoad();
    globalLists().currentRouteConfiguration = std::make_shared<RouteConfiguration>(std::move(configuration));
}

// The load handles its own request errors, so the assignment also takes place after a failed one.
// The global parameters then hold the defaults, or a mixture of stored values and defaults if a
// column failed.
QCoro::Task<> reloadGlobalParameters()
{
    GlobalParameter parameters = co_await databaseBackend().globalParametersLoad();
    globalLists().globalParameters = std::move(parameters);
}

} // namespace velumo
