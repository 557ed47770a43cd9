/*
 * Reads and writes records as JSON objects with strict types, and reports what breaks the form
 * with the record's name and the key. JSON text passes a depth check before the parser sees it; a
 * reader then works on the parsed object. Its typed getters go through `require` and `find`, so
 * null counts as absent, and a wrong type ends in `fail`. A writer fills its object by chained
 * calls and refuses non-finite reals and invalid dates. Errors of nested records are passed up by
 * `rethrowNested`, which puts the outer key and index in front.
 */
#include "model/map_form.h"

#include "model/dates.h"
#include "model/json_depth.h"
#include "model/stored_forms.h"

#include <cmath>
#include <limits>

namespace velumo {

namespace {

// Describes a value for an error message. Numbers carry their value, so an integer where a real is
// due reads "expected real, got integer 5".
template <typename JsonType> std::string typeName(const JsonType &value)
{
    if (value.is_null())
        return "null";
    if (value.is_number_integer())
        return "integer " + value.dump();
    if (value.is_number_float())
        return "real " + value.dump();
    if (value.is_string())
        return "text";
    if (value.is_boolean())
        return "boolean";
    if (value.is_array())
        return "array";
    if (value.is_object())
        return "object";
    // Left for kinds that JSON text cannot produce, such as binary or discarded values.
    return value.type_name();
}

template <typename JsonType> std::string expected(std::string_view what, const JsonType &value)
{
    return "expected " + std::string(what) + ", got " + typeName(value);
}

// Builds the path to a failure inside an array element: key "stops", index 2 and inner key "lat"
// give "stops[2].lat". An inner key that itself starts with "[" follows without a dot, and an
// empty one, as when the element is not an object, leaves just "stops[2]".
std::string joinKey(std::string_view key, std::size_t index, const MapFormError &inner)
{
    std::string path = std::string(key) + "[" + std::to_string(index) + "]";
    if (!inner.key().empty())
        path += (inner.key().front() == '[' ? "" : ".") + inner.key();
    return path;
}

} // namespace

// The base class is initialised before the members, so the message is put together while the
// parameters still hold their text, and the moves come after it. Record "Place", key "lat" and
// reason "missing" give "Place.lat: missing"; an empty key drops the dot as well.
MapFormError::MapFormError(std::string record, std::string key, std::string reason)
    : std::runtime_error(record + (key.empty() ? std::string() : "." + key) + ": " + reason),
      m_record(std::move(record)), m_key(std::move(key)), m_reason(std::move(reason))
{
}

std::string toStd(const QString &text)
{
    return text.toStdString();
}

QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

Json parseJsonOrDiscard(QByteArrayView text)
{
    if (jsonNestsDeeperThan(text))
        return Json(Json::value_t::discarded);
    // The last argument turns the parser's exceptions off: malformed text yields the same
    // discarded value as text nested too deep.
    return Json::parse(text.begin(), text.end(), nullptr, false);
}

// A failure here concerns the whole text, hence the empty key. The library's exceptions are turned
// into `MapFormError`, so callers have one type to catch for bad text and bad fields.
Json parseJsonText(QByteArrayView text, std::string_view record)
{
    if (jsonNestsDeeperThan(text))
        throw MapFormError(std::string(record), {},
                           "JSON text nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception &error) {
        throw MapFormError(std::string(record), {}, std::string("malformed JSON text: ") + error.what());
    }
}

// Works like `parseJsonText` but returns `nlohmann::json`, which keeps object keys sorted instead
// of in the order of the text. The second instantiation of the reader at the end of the reader
// section serves this type.
nlohmann::json parseAnswerText(QByteArrayView text, std::string_view record)
{
    if (jsonNestsDeeperThan(text))
        throw MapFormError(std::string(record), {},
                           "JSON text nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception &error) {
        throw MapFormError(std::string(record), {}, std::string("malformed JSON text: ") + error.what());
    }
}

QByteArray toJsonText(const Json &json)
{
    // `dump` without arguments writes compact text on one line. It throws on strings that are not
    // valid UTF-8, so text has to enter the JSON through `toStd`.
    const std::string text = json.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

// ---- MapReader -------------------------------------------------------------------------------------

template <typename JsonType>
BasicMapReader<JsonType>::BasicMapReader(const JsonType &object, std::string_view record)
    : m_object(object), m_record(record)
{
    // The library's `find` returns `end()` on a value that is not an object, so without this check
    // an array or a text would look like an object with every key missing.
    if (!object.is_object())
        throw MapFormError(m_record, {}, expected("object", object));
}

// Always throws. Getters rely on this: they use the value right after the check, with no return in
// the failing branch.
template <typename JsonType>
void BasicMapReader<JsonType>::fail(std::string_view key, const std::string &reason) const
{
    throw MapFormError(m_record, std::string(key), reason);
}

// Renames the error from the nested record's view to this one's: "Stop.lat: missing" at index 2 of
// "stops" in "Route" becomes "Route.stops[2].lat: missing (Stop)". The inner record's name stays
// in the reason, as the path no longer shows it.
template <typename JsonType>
void BasicMapReader<JsonType>::rethrowNested(std::string_view key, std::size_t index, const MapFormError &error) const
{
    throw MapFormError(m_record, joinKey(key, index, error), error.reason() + " (" + error.record() + ")");
}

// Gives null both for an absent key and for a JSON null, so the getters treat the two alike.
template <typename JsonType>
const JsonType *BasicMapReader<JsonType>::find(std::string_view key) const
{
    const auto it = m_object.find(key);
    if (it == m_object.end() || it->is_null())
        return nullptr;
    return &*it;
}

template <typename JsonType>
const JsonType &BasicMapReader<JsonType>::require(std::string_view key) const
{
    const JsonType *value = find(key);
    if (!value) {
        // `find` has merged both cases, so the key is looked up again only to name the right one
        // in the message.
        const auto it = m_object.find(key);
        fail(key, it == m_object.end() ? "missing" : "null");
    }
    return *value;
}

template <typename JsonType>
QString BasicMapReader<JsonType>::text(std::string_view key) const
{
    const JsonType &value = require(key);
    if (!value.is_string())
        fail(key, expected("text", value));
    return fromStd(value.template get_ref<const std::string &>());
}

// Only an absent value gives an empty result; a present one of the wrong type still throws from
// `text`. The other optional getters follow the same pattern.
template <typename JsonType>
std::optional<QString> BasicMapReader<JsonType>::optText(std::string_view key) const
{
    return has(key) ? std::optional<QString>(text(key)) : std::nullopt;
}

template <typename JsonType>
qint64 BasicMapReader<JsonType>::integer64(std::string_view key) const
{
    const JsonType &value = require(key);
    // The parser stores non-negative integers as unsigned, so these are checked before the cast:
    // 9223372036854775808 is one above the `qint64` maximum and would otherwise turn negative.
    if (value.is_number_unsigned()) {
        const auto u = value.template get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            fail(key, "integer out of range");
        return qint64(u);
    }
    // Reached by negative numbers and by values set from signed integers in memory. A real is
    // refused even when it is whole, such as 5.0.
    if (!value.is_number_integer())
        fail(key, expected("integer", value));
    return value.template get<qint64>();
}

template <typename JsonType>
int BasicMapReader<JsonType>::integer(std::string_view key) const
{
    const qint64 value = integer64(key);
    // The range is tested on the 64-bit value, before narrowing: 3000000000 passes `integer64` but
    // exceeds the `int` maximum of 2147483647.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        fail(key, "integer out of range");
    return int(value);
}

template <typename JsonType>
std::optional<int> BasicMapReader<JsonType>::optInteger(std::string_view key) const
{
    return has(key) ? std::optional<int>(integer(key)) : std::nullopt;
}

// Strict about the JSON form: 5.0 is accepted, 5 is refused. Use `anyNumber` where a sender may
// write whole numbers without a decimal point.
template <typename JsonType>
double BasicMapReader<JsonType>::real(std::string_view key) const
{
    const JsonType &value = require(key);
    if (!value.is_number_float())
        fail(key, expected("real", value));
    return value.template get<double>();
}

template <typename JsonType>
std::optional<double> BasicMapReader<JsonType>::optReal(std::string_view key) const
{
    return has(key) ? std::optional<double>(real(key)) : std::nullopt;
}

// Takes integers and reals alike, so 5 and 5.0 both read as 5.0. Integers beyond 2^53 may be
// rounded by the conversion to double.
template <typename JsonType>
double BasicMapReader<JsonType>::anyNumber(std::string_view key) const
{
    const JsonType &value = require(key);
    if (!value.is_number())
        fail(key, expected("number", value));
    const double number = value.template get<double>();
    if (!std::isfinite(number))
        fail(key, "number out of range");
    return number;
}

template <typename JsonType>
std::optional<double> BasicMapReader<JsonType>::optAnyNumber(std::string_view key) const
{
    return has(key) ? std::optional<double>(anyNumber(key)) : std::nullopt;
}

template <typename JsonType>
bool BasicMapReader<JsonType>::boolean(std::string_view key) const
{
    const JsonType &value = require(key);
    if (!value.is_boolean())
        fail(key, expected("boolean", value));
    return value.template get<bool>();
}

template <typename JsonType>
std::optional<bool> BasicMapReader<JsonType>::optBoolean(std::string_view key) const
{
    return has(key) ? std::optional<bool>(boolean(key)) : std::nullopt;
}

template <typename JsonType>
const JsonType &BasicMapReader<JsonType>::object(std::string_view key) const
{
    const JsonType &value = require(key);
    if (!value.is_object())
        fail(key, expected("object", value));
    return value;
}

template <typename JsonType>
const JsonType &BasicMapReader<JsonType>::array(std::string_view key) const
{
    const JsonType &value = require(key);
    if (!value.is_array())
        fail(key, expected("array", value));
    return value;
}

// A null pointer means absent, which differs from a pointer to an empty array. A present value
// that is not an array still throws.
template <typename JsonType>
const JsonType *BasicMapReader<JsonType>::optArray(std::string_view key) const
{
    return has(key) ? &array(key) : nullptr;
}

template <typename JsonType>
QList<double> BasicMapReader<JsonType>::realArray(std::string_view key) const
{
    const JsonType &items = array(key);
    QList<double> result;
    result.reserve(qsizetype(items.size()));
    std::size_t i = 0;
    for (const JsonType &item : items) {
        // The index goes into the key, so a bad third element of "values" is reported as
        // "values[2]". One bad element fails the whole array; none is skipped.
        if (!item.is_number_float())
            fail(std::string(key) + "[" + std::to_string(i) + "]", expected("real", item));
        result.append(item.template get<double>());
        ++i;
    }
    return result;
}

template <typename JsonType>
QList<double> BasicMapReader<JsonType>::numberArray(std::string_view key) const
{
    const JsonType &items = array(key);
    QList<double> result;
    result.reserve(qsizetype(items.size()));
    std::size_t i = 0;
    for (const JsonType &item : items) {
        // Integers are accepted here, unlike in `realArray`: [1, 2.5] reads as 1.0 and 2.5. The
        // kind is tested first, because `get<double>` throws the library's own exception on text
        // or an object.
        if (!item.is_number() || !std::isfinite(item.template get<double>()))
            fail(std::string(key) + "[" + std::to_string(i) + "]", expected("number", item));
        result.append(item.template get<double>());
        ++i;
    }
    return result;
}

template <typename JsonType>
std::optional<QList<double>> BasicMapReader<JsonType>::optNumberArray(std::string_view key) const
{
    return has(key) ? std::optional<QList<double>>(numberArray(key)) : std::nullopt;
}

template <typename JsonType>
QStringList BasicMapReader<JsonType>::textArray(std::string_view key) const
{
    const JsonType &items = array(key);
    QStringList result;
    result.reserve(qsizetype(items.size()));
    std::size_t i = 0;
    for (const JsonType &item : items) {
        if (!item.is_string())
            fail(std::string(key) + "[" + std::to_string(i) + "]", expected("text", item));
        result.append(fromStd(item.template get_ref<const std::string &>()));
        ++i;
    }
    return result;
}

template <typename JsonType>
LatLng BasicMapReader<JsonType>::latLng(std::string_view key) const
{
    const JsonType &value = object(key);
    try {
        // The inner reader gets the same record name, and its error is caught below to put the
        // outer key in front: a missing "lat" in "position" is reported as "position.lat". Both
        // coordinates must be reals, so a plain 48 is refused.
        const BasicMapReader position(value, m_record);
        return LatLng{position.real("lat"), position.real("lng")};
    } catch (const MapFormError &error) {
        fail(std::string(key) + "." + error.key(), error.reason());
    }
}

// Each coordinate defaults to 0.0 on its own, so with both absent the result is (0, 0), which
// passes the globe check. Values that are present are checked as strictly as in `position`.
template <typename JsonType>
LatLng BasicMapReader<JsonType>::optPosition(std::string_view latitudeKey, std::string_view longitudeKey) const
{
    const LatLng read{optAnyNumber(latitudeKey).value_or(0.0), optAnyNumber(longitudeKey).value_or(0.0)};
    requireOnGlobe(read, latitudeKey, longitudeKey);
    return read;
}

template <typename JsonType>
LatLng BasicMapReader<JsonType>::position(std::string_view latitudeKey, std::string_view longitudeKey) const
{
    const LatLng read{anyNumber(latitudeKey), anyNumber(longitudeKey)};
    requireOnGlobe(read, latitudeKey, longitudeKey);
    return read;
}

template <typename JsonType>
void BasicMapReader<JsonType>::requireOnGlobe(const LatLng &position, std::string_view latitudeKey,
                                              std::string_view longitudeKey) const
{
    if (isValidPosition(position))
        return;
    // Only reached when at least one coordinate is bad, so if the latitude is in range the
    // longitude must be the culprit. With 95 and 200 both are off and the latitude is named. The
    // negated range also catches NaN, for which both comparisons are false.
    const bool latitudeOff = !(position.latitude >= -90.0 && position.latitude <= 90.0);
    const double value = latitudeOff ? position.latitude : position.longitude;
    // An error type of its own lets callers tell a well-formed but impossible position from a
    // malformed field.
    throw OffGlobePositionError(m_record, std::string(latitudeOff ? latitudeKey : longitudeKey),
                                (latitudeOff ? "latitude " : "longitude ") + toStd(doubleText(value)) +
                                    " is off the globe");
}

// The stored text is quoted in the error, so a bad date can be recognised from the message alone;
// `backendDate` and `color` do the same.
template <typename JsonType>
QDateTime BasicMapReader<JsonType>::isoDate(std::string_view key) const
{
    const QString value = text(key);
    const auto date = parseIsoText(value);
    if (!date)
        fail(key, "not an ISO-8601 date: \"" + toStd(value) + "\"");
    return *date;
}

template <typename JsonType>
QDateTime BasicMapReader<JsonType>::backendDate(std::string_view key) const
{
    const QString value = text(key);
    const auto date = parseBackendDateText(value);
    if (!date)
        fail(key, "not a date \"dd.MM.yyyy HH:mm:ss\": \"" + toStd(value) + "\"");
    return *date;
}

template <typename JsonType>
std::optional<QDateTime> BasicMapReader<JsonType>::optBackendDate(std::string_view key) const
{
    return has(key) ? std::optional<QDateTime>(backendDate(key)) : std::nullopt;
}

template <typename JsonType>
Color BasicMapReader<JsonType>::color(std::string_view key) const
{
    const QString value = text(key);
    const auto parsed = colorFromHexString(value);
    if (!parsed)
        fail(key, "not a colour AARRGGBB: \"" + toStd(value) + "\"");
    return *parsed;
}

template <typename JsonType>
std::optional<Color> BasicMapReader<JsonType>::optColor(std::string_view key) const
{
    return has(key) ? std::optional<Color>(color(key)) : std::nullopt;
}

// The member templates are defined in this source file, so other sources can link only against
// these two instantiations. A reader for another JSON type needs its own line here.
template class BasicMapReader<Json>;
template class BasicMapReader<nlohmann::json>;

// ---- MapWriter -------------------------------------------------------------------------------------

MapWriter::MapWriter(std::string_view record) : m_record(record) {}

// Same path and reason format as the reader's `rethrowNested`, so errors look alike in both
// directions.
void MapWriter::rethrowNested(std::string_view key, std::size_t index, const MapFormError &error) const
{
    throw MapFormError(m_record, joinKey(key, index, error), error.reason() + " (" + error.record() + ")");
}

// JSON has no form for NaN or infinity: `dump` would write null, which the reader's `find` takes
// for an absent value. Throwing here keeps such a number from being lost silently.
double MapWriter::checkedReal(std::string_view key, double value) const
{
    if (!std::isfinite(value))
        throw MapFormError(m_record, std::string(key), "not a finite number: " + toStd(QString::number(value)));
    return value;
}

// Writing a key a second time replaces its value. This holds for all the writer's methods, which
// return the writer so that calls can be chained.
MapWriter &MapWriter::text(std::string_view key, const QString &value)
{
    m_object[std::string(key)] = toStd(value);
    return *this;
}

MapWriter &MapWriter::integer(std::string_view key, qint64 value)
{
    m_object[std::string(key)] = value;
    return *this;
}

// The value stays a real even when it is whole: 5.0 is dumped as "5.0", not "5", which the strict
// `real` getter needs to read it back.
MapWriter &MapWriter::real(std::string_view key, double value)
{
    m_object[std::string(key)] = checkedReal(key, value);
    return *this;
}

MapWriter &MapWriter::boolean(std::string_view key, bool value)
{
    m_object[std::string(key)] = value;
    return *this;
}

MapWriter &MapWriter::realArray(std::string_view key, const QList<double> &values)
{
    Json array = Json::array();
    // The array is filled apart and stored only when complete, so a bad element throws before the
    // object has changed. The index goes into the key, for example "values[1]".
    for (qsizetype i = 0; i < values.size(); ++i)
        array.push_back(checkedReal(std::string(key) + "[" + std::to_string(i) + "]", values[i]));
    m_object[std::string(key)] = std::move(array);
    return *this;
}

MapWriter &MapWriter::textArray(std::string_view key, const QStringList &values)
{
    Json array = Json::array();
    for (const QString &value : values)
        array.push_back(toStd(value));
    m_object[std::string(key)] = std::move(array);
    return *this;
}

// Writes the form that the reader's `latLng` expects. As in `realArray`, the inner object is
// stored only after both coordinates have passed the check.
MapWriter &MapWriter::latLng(std::string_view key, const LatLng &value)
{
    Json position = Json::object();
    position["lat"] = checkedReal(std::string(key) + ".lat", value.latitude);
    position["lng"] = checkedReal(std::string(key) + ".lng", value.longitude);
    m_object[std::string(key)] = std::move(position);
    return *this;
}

MapWriter &MapWriter::isoDate(std::string_view key, const QDateTime &value)
{
    // An invalid date has no ISO text that `isoDate` of the reader could parse, so it is refused
    // before anything is written.
    if (!value.isValid())
        throw MapFormError(m_record, std::string(key), "invalid date");
    return text(key, toIsoText(value));
}

MapWriter &MapWriter::color(std::string_view key, Color value)
{
    return text(key, colorToHexString(value));
}

// Stores prepared JSON, such as a nested record, as it is. Nothing inside it is checked here, so
// its reals must have been checked when it was built.
MapWriter &MapWriter::value(std::string_view key, Json value)
{
    m_object[std::string(key)] = std::move(value);
    return *this;
}

} // namespace velumo
