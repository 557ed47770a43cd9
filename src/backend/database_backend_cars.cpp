/*
 * Keeps the signed-in user's cars and their consumption measurements in step between the Supabase
 * tables and memory. The backend methods translate between rows and records, await their requests
 * and log failures instead of throwing them. The free functions at the end sit on top of them and
 * also change `globalLists().carList` and `currentCar`. carSetActive marks one car as active and
 * unmarks the user's others, and a successful save ends by starting it. carRow and carFromRow
 * mirror each other, so a column changed in one needs the matching change in the other.
 */
#include "backend/database_backend_supabase.h"

#include "backend/car_operations.h"
#include "backend/stored_values.h"
#include "core/global_lists.h"
#include "model/color.h"
#include "model/dates.h"
#include "model/enum_names.h"
#include "model/uuid.h"
#include "platform/async.h"

#include <algorithm>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr std::string_view kCarRecord = "carData";

/** What a car row gets when it has no consumption constants: constants for configuration 0, the
 *  one every car without tyre, roof and trailer choices has (keys have no leading zeros). */
ConsumptionConstants loadDefaultConstants()
{
    ConsumptionConstants constants;
    constants.insert(u"0"_s, QList<double>{0.00048, 0.05, 11.0, 1.0});
    return constants;
}

/** The JSON value a map column holds; refuses text that is not JSON (after `_getMap` logged it) and
 *  JSON of another kind than an object. */
Json mapColumn(const DatabaseBackendSupabase &backend, const MapReader &reader, std::string_view key,
               const QString &text)
{
    const std::optional<Json> value = backend._getMap(text);
    if (!value)
        reader.fail(key, "the text is not JSON");
    if (!value->is_object())
        reader.fail(key, "the JSON is not an object");
    return *value;
}

// Reads an object such as {"0": [0.00048, 0.05, 11, 1], "3": null}: "0" gets its four doubles and
// "3" gets std::nullopt. Null is kept apart from an empty list, and one entry of the wrong kind
// fails the whole column.
ConsumptionConstants constantsFromJson(const MapReader &reader, std::string_view key, const Json &object)
{
    ConsumptionConstants constants;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const Json &list = it.value();
        if (list.is_null()) {
            constants.insert(fromStd(it.key()), std::nullopt);
            continue;
        }
        if (!list.is_array())
            reader.fail(key, "the constants of \"" + it.key() + "\" are not a list");
        QList<double> values;
        for (const Json &value : list) {
            if (!value.is_number())
                reader.fail(key, "the constants of \"" + it.key() + "\" hold a value that is not a number");
            values.append(value.get<double>());
        }
        constants.insert(fromStd(it.key()), values);
    }
    return constants;
}

// Mirrors constantsFromJson, so that loading and saving a car keeps its configurations as they
// were. It does not look for numbers that are not finite; carRow does that on the result.
Json constantsToJson(const ConsumptionConstants &constants)
{
    Json object = Json::object();
    for (auto it = constants.begin(); it != constants.end(); ++it) {
        if (!it.value()) {
            object[toStd(it.key())] = nullptr;
            continue;
        }
        // Starts as an array so that an empty list is written as [] and not as null, which would
        // read back as no constants at all.
        Json list = Json::array();
        for (const double value : *it.value())
            list.push_back(value);
        object[toStd(it.key())] = std::move(list);
    }
    return object;
}

enum class CarRowUse { Own, SharedCopy };

/** A car from its row: the owner's own car (`carLoad`), or the copy the signed-in user makes of a
 *  shared car, which gets a new id and leaves out the identification, the mileage and the auxiliary
 *  power of the original. */
CarData carFromRow(const DatabaseBackendSupabase &backend, const Json &row, CarRowUse use)
{
    const MapReader reader(row, kCarRecord);
    const bool own = use == CarRowUse::Own;
    // A shared copy belongs to whoever is signed in, not to the owner named in the row. Its new id
    // makes carSaveAndChange insert a row of its own instead of updating one.
    const QString userId = own ? reader.text("userId") : signedInUserId();
    const QString id = own ? reader.text("id") : newUuid();
    const QString make = reader.optText("make").value_or(QString());
    const QString plateNumber = own ? reader.optText("plateNumber").value_or(QString()) : QString();
    const QString chassisNumber = own ? reader.optText("chassisNumber").value_or(QString()) : QString();
    const double mileage = own ? reader.optAnyNumber("mileage").value_or(0.0) : 0.0;
    const QString name = reader.optText("name").value_or(QString());
    const QString description = reader.optText("description").value_or(QString());
    const double battery = reader.optAnyNumber("batteryNettoSizekWh").value_or(0.0);
    const double soc = reader.optAnyNumber("actualSOC").value_or(0.0);
    const int maximumSpeed = reader.optInteger("maximumSpeedKmh").value_or(0);

    // The start value when the column is empty: defaults for an own car, nothing for a shared
    // copy. Text in the column replaces it as a whole and is not merged, so stored constants for
    // "3" alone leave no entry for "0".
    ConsumptionConstants constants = own ? loadDefaultConstants() : ConsumptionConstants();
    if (const auto text = reader.optText("consumptionConstants"))
        constants = constantsFromJson(reader, "consumptionConstants",
                                      mapColumn(backend, reader, "consumptionConstants", *text));

    // A car without colour text stays transparent black, but text that does not parse fails the
    // row instead of falling back to it.
    Color color = RecordColors::transparentBlack;
    if (const auto text = reader.optText("carColor")) {
        const auto parsed = colorFromHexString(*text);
        if (!parsed)
            reader.fail("carColor", "\"" + toStd(*text) + "\" is not a colour");
        color = *parsed;
    }

    Picture picture = Picture::placeholder();
    const QString imageText = reader.optText("carImageUint8ListString").value_or(QString());
    if (!imageText.isEmpty()) {
        // The flag makes decoding give up on an invalid character. Without it Qt skips such
        // characters, and damaged text could yield a damaged picture without an error.
        const auto decoded =
            QByteArray::fromBase64Encoding(imageText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            reader.fail("carImageUint8ListString", "the picture is not base64 text");
        picture = Picture::fromEncoded(*decoded);
    }

    Json charging = Json::object();
    if (const auto text = reader.optText("calculatedCharging"))
        charging = mapColumn(backend, reader, "calculatedCharging", *text);

    // Optional columns without a value get the defaults given here, such as 30.0 for the
    // recuperation factor. A shared copy gets 0.5 kW of auxiliary power even if the original's row
    // says 1.2. The image text is kept beside the decoded picture because carRow writes that text
    // back, not the picture.
    return CarData::create({
        .id = id,
        .userId = userId,
        .make = make,
        .name = name,
        .description = description,
        .plateNumber = plateNumber,
        .chassisNumber = chassisNumber,
        .mileage = mileage,
        .batteryNettoSizekWh = battery,
        .completeWeight = reader.optAnyNumber("completeWeight").value_or(0.0),
        .completeWeightPassengers = reader.optAnyNumber("completeWeightPassengers").value_or(0.0),
        .carColor = color,
        .carImage = picture,
        .carImageUint8ListString = imageText,
        .actualSOC = soc,
        .recuperationFactor = reader.optAnyNumber("recuperationFactor").value_or(30.0),
        .elevationEnergyFactor = reader.optAnyNumber("elevationEnergyFactor").value_or(1.0),
        .auxiliaryPowerKw = own ? reader.optAnyNumber("auxiliaryPowerKw").value_or(0.5) : 0.5,
        .consumptionConstants = std::move(constants),
        .carConsumptionTyreType = reader.optEnumIndex<CarConsumptionTyreType>("carConsumptionTyreType")
                                      .value_or(CarConsumptionTyreType::empty),
        .carConsumptionRoofType = reader.optEnumIndex<CarConsumptionRoofType>("carConsumptionRoofType")
                                      .value_or(CarConsumptionRoofType::empty),
        .carConsumptionTrailerType = reader.optEnumIndex<CarConsumptionTrailerType>("carConsumptionTrailerType")
                                         .value_or(CarConsumptionTrailerType::empty),
        .actualCarConfiguration = reader.optInteger("actualCarConfiguration").value_or(0),
        .calculatedCharging = std::move(charging),
        .maximumSpeedKmh = maximumSpeed,
        .chargingTimePer100km = reader.optAnyNumber("chargingTimePer100km").value_or(0.0),
    });
}

/** The columns a save writes, in their order; `id` only when the row is inserted. `activeCar` is
 *  written only by `carSetActive`. */
Json carRow(const DatabaseBackendSupabase &backend, const CarData &car, const QString &userId, bool withId)
{
    // A number that is not finite has no JSON form; writing the "{}" fallback instead would wipe the
    // constants of every configuration, so such a car is not stored at all.
    const Json constants = constantsToJson(car.consumptionConstants);
    for (const auto &[key, value] :
         {std::pair{"consumptionConstants", &constants}, std::pair{"calculatedCharging", &car.calculatedCharging}}) {
        // An empty path means that the value holds finite numbers throughout. Otherwise the error
        // names the column followed by the path, and carSaveAndChange logs it before a write is
        // sent, so a row already stored stays as it is.
        const QString path = nonFiniteNumberPath(*value);
        if (!path.isEmpty())
            throw BackendError(u"%1%2: a number is not finite"_s.arg(QString::fromLatin1(key), path));
    }
    Json row = Json::object();
    row["userId"] = toStd(userId);
    if (withId)
        row["id"] = toStd(car.id);
    row["make"] = toStd(car.make);
    row["plateNumber"] = toStd(car.plateNumber);
    row["chassisNumber"] = toStd(car.chassisNumber);
    row["mileage"] = car.mileage;
    row["name"] = toStd(car.name);
    row["description"] = toStd(car.description);
    row["batteryNettoSizekWh"] = car.batteryNettoSizekWh;
    row["actualSOC"] = car.actualSOC;
    // Both map columns hold JSON as text: _setMap writes it here and mapColumn reads it back
    // through _getMap.
    row["consumptionConstants"] = toStd(backend._setMap(constants));
    row["maximumSpeedKmh"] = car.maximumSpeedKmh;
    row["carColor"] = toStd(colorToHexString(car.carColor));
    row["carImageUint8ListString"] = toStd(car.carImageUint8ListString);
    row["calculatedCharging"] = toStd(backend._setMap(car.calculatedCharging));
    // The three choices are stored as enum indexes and read back with optEnumIndex, so reordering
    // the enumerators would change the meaning of rows already stored.
    row["carConsumptionTyreType"] = enumIndex(car.carConsumptionTyreType);
    row["carConsumptionRoofType"] = enumIndex(car.carConsumptionRoofType);
    row["carConsumptionTrailerType"] = enumIndex(car.carConsumptionTrailerType);
    row["actualCarConfiguration"] = car.actualCarConfiguration;
    row["completeWeight"] = car.completeWeight;
    row["completeWeightPassengers"] = car.completeWeightPassengers;
    row["recuperationFactor"] = car.recuperationFactor;
    row["elevationEnergyFactor"] = car.elevationEnergyFactor;
    row["auxiliaryPowerKw"] = car.auxiliaryPowerKw;
    row["chargingTimePer100km"] = car.chargingTimePer100km;
    return row;
}

// Serves both the stored time of a measurement and the bounds of the query for it, so that the
// compared times are expressed in the same zone.
QString utcIsoText(const QDateTime &time)
{
    return toIsoText(time.toUTC());
}

// Missing id, carId and carConfiguration become empty text, but the time is required. A row
// without a readable one ends the loop in carMeasurementDataLoad, which then returns the
// measurements before it.
CarConsumptionMeasurement measurementFromRow(const Json &row)
{
    const MapReader reader(row, "carConsumptionMeasurement");
    CarConsumptionMeasurement measurement;
    measurement.id = reader.optText("id").value_or(QString());
    measurement.carId = reader.optText("carId").value_or(QString());
    measurement.socStart = realFromText(reader, "socStart");
    measurement.socEnd = realFromText(reader, "socEnd");
    measurement.distance = realFromText(reader, "distance");
    measurement.speed = realFromText(reader, "speed");
    measurement.carConfiguration = reader.optText("carConfiguration").value_or(QString());
    const QString time = reader.text("measurementTimeStamp");
    const auto parsed = parseIsoText(time);
    if (!parsed)
        reader.fail("measurementTimeStamp", "\"" + toStd(time) + "\" is not ISO-8601 text");
    // Callers get local time: a parsed 10:00 UTC becomes 12:00 in a zone two hours ahead, while a
    // time that is already local is kept.
    measurement.measurementTimeStamp = parsed->timeSpec() == Qt::LocalTime ? *parsed : parsed->toLocalTime();
    return measurement;
}

} // namespace

QCoro::Task<QList<std::shared_ptr<CarData>>> DatabaseBackendSupabase::carLoad()
{
    QList<std::shared_ptr<CarData>> cars;
    try {
        RestQuery selection =
            client->from(u"carData"_s).select(u"*"_s).eq(u"userId"_s, signedInUserId()).order(u"id"_s);
        const Rows rows = require(co_await client->fetch(std::move(selection)));
        // A row that cannot be read ends the loop, and the cars appended until then are still
        // returned. A short list can therefore also mean a failure, which shows only in the log.
        for (const Json &row : rows) {
            auto car = std::make_shared<CarData>(carFromRow(*this, row, CarRowUse::Own));
            cars.append(car);
            // Loading also restores `currentCar`. Rows come in the order of their ids, so if two
            // are flagged, the later one ends up as the current car. The backend update runs
            // unawaited on its own copy of the car and does not delay the load.
            if (MapReader(row, kCarRecord).boolean("activeCar")) {
                fireAndForget(carSetActive(*car));
                globalLists().currentCar = car;
            }
            // The list and `currentCar` share this object, so setting the state after both
            // assignments still reaches both.
            car->modelState = ModelState::filled;
        }
    } catch (...) {
        logOperationError(LogPrefix::SupaBaseDatabaseBackend, u"carLoad", std::current_exception());
    }
    co_return cars;
}

// Looks for the car's id among the user's own rows, then updates that row or inserts a new one.
// The lookup and the write are separate requests. A failure in either is logged and ends the
// method, so a car that was not stored is not made active.
QCoro::Task<> DatabaseBackendSupabase::carSaveAndChange(CarData car)
{
    try {
        const QString me = signedInUserId();
        RestQuery selection = client->from(u"carData"_s).select(u"id"_s).eq(u"id"_s, car.id).eq(u"userId"_s, me);
        const Rows found = require(co_await client->fetch(std::move(selection)));
        if (!found.empty()) {
            // The id is left out of the update, since the filter already selects the row by it.
            Json row = carRow(*this, car, me, false);
            RestQuery update =
                client->from(u"carData"_s).update(std::move(row)).eq(u"id"_s, car.id).eq(u"userId"_s, me);
            require(co_await client->execute(std::move(update)));
        } else {
            Json row = carRow(*this, car, me, true);
            RestQuery insertion = client->from(u"carData"_s).insert(std::move(row));
            require(co_await client->execute(std::move(insertion)));
        }
    } catch (...) {
        logOperationError(LogPrefix::SupaBaseDatabaseBackend, u"carSaveAndChange", std::current_exception());
        co_return;
    }
    // Every saved car becomes the active car in the backend.
    fireAndForget(carSetActive(std::move(car)));
}

// Takes the car by value because callers start it without waiting: the copy lives in the coroutine
// and outlasts the caller's own car.
QCoro::Task<> DatabaseBackendSupabase::carSetActive(CarData car)
{
    try {
        const QString me = signedInUserId();
        Json active = Json::object();
        active["activeCar"] = "TRUE";
        // Activation comes first, so the user is not left without an active car between the two
        // requests. Going from car A to car B, both are flagged after this request and B alone
        // after the next. If this one fails, the next is not sent and A stays active.
        RestQuery activation =
            client->from(u"carData"_s).update(std::move(active)).eq(u"id"_s, car.id).eq(u"userId"_s, me);
        require(co_await client->execute(std::move(activation)));
        Json inactive = Json::object();
        inactive["activeCar"] = "FALSE";
        RestQuery deactivation =
            client->from(u"carData"_s).update(std::move(inactive)).eq(u"userId"_s, me).neq(u"id"_s, car.id);
        require(co_await client->execute(std::move(deactivation)));
    } catch (...) {
        logOperationError(LogPrefix::SupabaseDatabaseBackend, u"carSetActive", std::current_exception());
    }
}

QCoro::Task<> DatabaseBackendSupabase::carDelete(CarData car)
{
    try {
        // The id picks the car, and the user id limits the deletion to rows the signed-in user
        // owns.
        RestQuery deletion =
            client->from(u"carData"_s).deleteRows().eq(u"id"_s, car.id).eq(u"userId"_s, signedInUserId());
        require(co_await client->execute(std::move(deletion)));
    } catch (...) {
        logOperationError(LogPrefix::SupabaseDatabaseBackend, u"carDelete", std::current_exception());
    }
}

QCoro::Task<CarData> DatabaseBackendSupabase::carLoadSharedCar(QString carId, QString ownerId)
{
    try {
        // Filters by the owner's id instead of the signed-in user's, because the row belongs to
        // someone else; carFromRow then turns it into the user's copy.
        RestQuery selection = client->from(u"carData"_s).select(u"*"_s).eq(u"userId"_s, ownerId).eq(u"id"_s, carId);
        const Rows rows = require(co_await client->fetch(std::move(selection)));
        co_return carFromRow(*this, firstRow(rows), CarRowUse::SharedCopy);
    } catch (...) {
        logOperationError(LogPrefix::SupaBaseDatabaseBackend, u"carLoadSharedCar", std::current_exception());
    }
    // Reached after a logged failure, since success returns inside the try block. acceptSharedCar
    // looks at the model state to tell the two apart.
    co_return CarData::init();
}

QCoro::Task<> DatabaseBackendSupabase::carMeasurementDataSave(CarConsumptionMeasurement measurement)
{
    try {
        Json row = Json::object();
        row["id"] = toStd(measurement.id);
        row["carId"] = toStd(measurement.carId);
        row["speed"] = measurement.speed;
        row["socStart"] = measurement.socStart;
        row["socEnd"] = measurement.socEnd;
        row["distance"] = measurement.distance;
        row["carConfiguration"] = toStd(measurement.carConfiguration);
        row["measurementTimeStamp"] = toStd(utcIsoText(measurement.measurementTimeStamp));
        // The client refuses a row with a figure that is not finite before sending it.
        RestQuery insertion = client->from(u"carConsumptionMeasurement"_s).insert(std::move(row));
        require(co_await client->execute(std::move(insertion)));
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"carMeasurementDataSave", std::current_exception());
    }
}

// Loads the measurements of one car in one configuration. Note the order of the last two
// parameters: the end of the period comes before its start. Both bounds are inclusive, and the
// result is ordered by id, not by time.
QCoro::Task<QList<CarConsumptionMeasurement>>
DatabaseBackendSupabase::carMeasurementDataLoad(QString configuration, QString carId, QDateTime to, QDateTime from)
{
    QList<CarConsumptionMeasurement> measurements;
    try {
        RestQuery selection = client->from(u"carConsumptionMeasurement"_s)
                                  .select(u"*"_s)
                                  .eq(u"carId"_s, carId)
                                  .eq(u"carConfiguration"_s, configuration)
                                  .gte(u"measurementTimeStamp"_s, utcIsoText(from))
                                  .lte(u"measurementTimeStamp"_s, utcIsoText(to))
                                  .order(u"id"_s);
        const Rows rows = require(co_await client->fetch(std::move(selection)));
        for (const Json &row : rows)
            measurements.append(measurementFromRow(row));
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackenSupabase, u"carMeasurementDataLoad", std::current_exception());
    }
    co_return measurements;
}

QCoro::Task<QList<std::shared_ptr<CarData>>> reloadCars()
{
    // The list is empty while the load runs, so code that reads it in the meantime finds no cars.
    // After a failed load it holds the cars read before the failure, possibly none.
    globalLists().carList = {};
    auto cars = co_await databaseBackend().carLoad();
    globalLists().carList = cars;
    co_return cars;
}

// The pointer must not be null. The car is copied for the backend call before the pointer is moved
// into `currentCar`; after the move it could no longer be dereferenced.
void setActiveCar(std::shared_ptr<CarData> car)
{
    fireAndForget(databaseBackend().carSetActive(*car));
    globalLists().currentCar = std::move(car);
}

// Changes the list in memory first and saves afterwards, so the car shows at once and stays in the
// list even if the save fails. Replacing keeps the position: with ids a, b, c, storing b changes
// the second entry, and storing d appends a fourth. The list entries and `currentCar` must not be
// null.
QCoro::Task<QList<std::shared_ptr<CarData>>> storeCar(std::shared_ptr<CarData> car)
{
    auto &cars = globalLists().carList;
    bool replaced = false;
    for (auto &entry : cars) {
        if (entry->id == car->id) {
            entry = car;
            replaced = true;
        }
    }
    if (!replaced)
        cars.append(car);
    // Without this, `currentCar` would go on pointing to the object that was just replaced in the
    // list.
    if (car->id == globalLists().currentCar->id)
        setActiveCar(car);
    co_await databaseBackend().carSaveAndChange(*car);
    // A copy: co_return of a non-const lvalue moves from it (QCoro), which would empty the list.
    co_return QList<std::shared_ptr<CarData>>(globalLists().carList);
}

QCoro::Task<QList<std::shared_ptr<CarData>>> removeCarFromList(QString carId)
{
    // Found again after the wait: a reload may have replaced the list meanwhile.
    const auto find = [&carId] {
        const auto &cars = globalLists().carList;
        return std::find_if(cars.cbegin(), cars.cend(), [&carId](const auto &car) { return car && car->id == carId; });
    };
    // Repeats until no entry has the id, so duplicates go too. If a reload swapped the list during
    // the wait, removeAll finds nothing to remove, and the next round picks up the new object with
    // the same id.
    for (auto found = find(); found != globalLists().carList.cend(); found = find()) {
        // Keeps the car alive during the wait, when a change of the list could release its entry
        // and invalidate the iterator.
        const std::shared_ptr<CarData> car = *found;
        co_await databaseBackend().carDelete(*car);
        globalLists().carList.removeAll(car);
    }
    co_return QList<std::shared_ptr<CarData>>(globalLists().carList);
}

// Turns another user's car into one of the signed-in user's own and returns it, or a null pointer
// if it could not be loaded; nothing is stored in that case.
QCoro::Task<std::shared_ptr<CarData>> acceptSharedCar(QString carId, QString ownerId)
{
    CarData copy = co_await databaseBackend().carLoadSharedCar(std::move(carId), std::move(ownerId));
    if (copy.modelState != ModelState::filled)
        co_return std::shared_ptr<CarData>();
    auto car = std::make_shared<CarData>(std::move(copy));
    // The copy has a new id, so storeCar appends it to the list instead of replacing an entry.
    co_await storeCar(car);
    co_return car;
}

QCoro::Task<> storeCarMeasurement(CarConsumptionMeasurement measurement)
{
    co_await databaseBackend().carMeasurementDataSave(std::move(measurement));
}

} // namespace velumo
