#pragma once

#include "model/color.h"
#include "model/enum_names.h"
#include "model/lat_lng.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velumo {

// The map forms of the records: JSON objects built and read with nlohmann::ordered_json, which keeps
// the key order and tells 48 from 48.0 (Qt's JSON does neither).
//
// Writing (`MapWriter`): keys in the order they are written; integers as JSON integers; reals as JSON
// reals, a whole real keeping ".0" ("0.0", "48.0"); enums as their index; dates as `toIsoText`;
// record positions as {"lat", "lng"}. A NaN or infinite number is refused with `MapFormError` instead
// of being written as null (which the strict reader would refuse later): the caller logs it and stores
// nothing.
//
// Reading (`MapReader`) is strict: a key must be present with the stated JSON type; null counts as
// missing. The `opt…` readers return nullopt for a missing or null key (the caller applies the default
// the record names) but still refuse a present value of another type. Every failure throws
// `MapFormError` naming the record and the key. Keys the reader does not ask for are ignored.

/** A map form that cannot be read or written. `record()` is the record's name ("RoutePoint"), `key()`
 *  the key or key path ("routePoints[1].routePointType", "" for the whole text), `reason()` what was
 *  wrong. what() is "RoutePoint.routePointType: <reason>". */
class MapFormError : public std::runtime_error {
public:
    MapFormError(std::string record, std::string key, std::string reason);

    [[nodiscard]] const std::string &record() const { return m_record; }
    [[nodiscard]] const std::string &key() const { return m_key; }
    [[nodiscard]] const std::string &reason() const { return m_reason; }

private:
    std::string m_record;
    std::string m_key;
    std::string m_reason;
};

/** A position off the globe (`isValidPosition`): latitude outside ±90 or longitude outside ±180.
 *  Readers of lists from outside catch it to skip that one entry, where other faults of an entry
 *  refuse the whole answer. */
class OffGlobePositionError : public MapFormError {
public:
    using MapFormError::MapFormError;
};

using Json = nlohmann::ordered_json;

/** UTF-8 conversions between QString and the std::string that nlohmann holds. */
[[nodiscard]] std::string toStd(const QString &text);
[[nodiscard]] QString fromStd(const std::string &text);

/** Parses JSON text (UTF-8). Malformed text throws `MapFormError(record, "", …)`. */
[[nodiscard]] Json parseJsonText(QByteArrayView text, std::string_view record);
/** Parses the text of an answer of an outside service (UTF-8) for an `AnswerReader`. Malformed text
 *  throws `MapFormError(record, "", …)`. */
[[nodiscard]] nlohmann::json parseAnswerText(QByteArrayView text, std::string_view record);
/** The compact JSON text of a map form (no blanks), as stored in the preferences. */
[[nodiscard]] QByteArray toJsonText(const Json &json);

/** Strict reader over one JSON object of a map form. Holds a reference: the object must outlive it.
 *  `JsonType` is `Json` for the map forms (`MapReader`), or `nlohmann::json` for the answers of outside
 *  services (`AnswerReader`), which are only read, so they need no key order and parse faster. */
template <typename JsonType> class BasicMapReader {
public:
    /** Throws `MapFormError(record, "", …)` when `object` is not a JSON object. */
    BasicMapReader(const JsonType &object, std::string_view record);

    [[nodiscard]] std::string_view record() const { return m_record; }
    /** The value of `key`, or nullptr when it is missing or null. */
    [[nodiscard]] const JsonType *find(std::string_view key) const;
    [[nodiscard]] bool has(std::string_view key) const { return find(key) != nullptr; }

    /** A JSON string. */
    [[nodiscard]] QString text(std::string_view key) const;
    [[nodiscard]] std::optional<QString> optText(std::string_view key) const;
    /** A JSON integer inside the range of int (1.0 and 1e2 are refused). */
    [[nodiscard]] int integer(std::string_view key) const;
    [[nodiscard]] std::optional<int> optInteger(std::string_view key) const;
    /** A JSON integer inside the range of qint64. */
    [[nodiscard]] qint64 integer64(std::string_view key) const;
    /** A JSON real: a number written with a fraction or an exponent (48 is refused, 48.0 accepted). */
    [[nodiscard]] double real(std::string_view key) const;
    [[nodiscard]] std::optional<double> optReal(std::string_view key) const;
    /** Any JSON number, as a double. */
    [[nodiscard]] double anyNumber(std::string_view key) const;
    [[nodiscard]] std::optional<double> optAnyNumber(std::string_view key) const;
    /** A JSON boolean ("true" as text is refused). */
    [[nodiscard]] bool boolean(std::string_view key) const;
    [[nodiscard]] std::optional<bool> optBoolean(std::string_view key) const;
    /** A JSON object / array. */
    [[nodiscard]] const JsonType &object(std::string_view key) const;
    [[nodiscard]] const JsonType &array(std::string_view key) const;
    [[nodiscard]] const JsonType *optArray(std::string_view key) const;
    /** An array whose every element is a JSON real (an integer element is refused). */
    [[nodiscard]] QList<double> realArray(std::string_view key) const;
    /** An array whose every element is any JSON number. */
    [[nodiscard]] QList<double> numberArray(std::string_view key) const;
    [[nodiscard]] std::optional<QList<double>> optNumberArray(std::string_view key) const;
    /** A JSON array of strings. */
    [[nodiscard]] QStringList textArray(std::string_view key) const;
    /** An object {"lat": real, "lng": real}. */
    [[nodiscard]] LatLng latLng(std::string_view key) const;
    /** A position from two keys holding any JSON number, each 0 when missing; throws
     *  `OffGlobePositionError` when it is off the globe. */
    [[nodiscard]] LatLng optPosition(std::string_view latitudeKey, std::string_view longitudeKey) const;
    /** The same with both keys required. */
    [[nodiscard]] LatLng position(std::string_view latitudeKey, std::string_view longitudeKey) const;
    /** Throws `OffGlobePositionError`, naming the key of the coordinate that is off, unless `position`
     *  (read from these keys) is on the globe. */
    void requireOnGlobe(const LatLng &position, std::string_view latitudeKey, std::string_view longitudeKey) const;
    /** A JSON string holding ISO-8601 text (`parseIsoText`); text that does not parse is refused. */
    [[nodiscard]] QDateTime isoDate(std::string_view key) const;
    /** A JSON string holding the backend text "dd.MM.yyyy HH:mm:ss" (`parseBackendDateText`). */
    [[nodiscard]] QDateTime backendDate(std::string_view key) const;
    [[nodiscard]] std::optional<QDateTime> optBackendDate(std::string_view key) const;
    /** A JSON string holding "AARRGGBB" (`colorFromHexString`). */
    [[nodiscard]] Color color(std::string_view key) const;
    [[nodiscard]] std::optional<Color> optColor(std::string_view key) const;

    /** A JSON integer that is the index of a value of `E` (gaps and out-of-range refused). */
    template <typename E> [[nodiscard]] E enumIndex(std::string_view key) const
    {
        const qint64 index = integer64(key);
        if (const auto value = enumFromIndex<E>(index))
            return *value;
        fail(key, "index " + std::to_string(index) + " is not a value of " + std::string(EnumTraits<E>::typeName));
    }
    template <typename E> [[nodiscard]] std::optional<E> optEnumIndex(std::string_view key) const
    {
        if (!has(key))
            return std::nullopt;
        return enumIndex<E>(key);
    }
    /** A JSON string that is the name of a value of `E`. */
    template <typename E> [[nodiscard]] E enumName(std::string_view key) const
    {
        const QString name = text(key);
        if (const auto value = enumFromName<E>(name))
            return *value;
        fail(key, "\"" + toStd(name) + "\" is not a value of " + std::string(EnumTraits<E>::typeName));
    }

    /** Reads every element of the array at `key` with `read(const JsonType &element)`, which reads a
     *  nested record; its `MapFormError` is rethrown with this record's name and the key path
     *  "key[i].innerKey". */
    template <typename T, typename Read> [[nodiscard]] QList<T> records(std::string_view key, Read read) const
    {
        const JsonType &items = array(key);
        QList<T> result;
        result.reserve(qsizetype(items.size()));
        std::size_t i = 0;
        for (const JsonType &item : items) {
            try {
                result.append(read(item));
            } catch (const MapFormError &error) {
                rethrowNested(key, i, error);
            }
            ++i;
        }
        return result;
    }

    /** Throws `MapFormError(record, key, reason)`. */
    [[noreturn]] void fail(std::string_view key, const std::string &reason) const;

private:
    [[nodiscard]] const JsonType &require(std::string_view key) const;
    [[noreturn]] void rethrowNested(std::string_view key, std::size_t index, const MapFormError &error) const;

    const JsonType &m_object;
    std::string m_record;
};

/** An answer of an outside service as parsed by `parseAnswerText`. */
using AnswerJson = nlohmann::json;
using MapReader = BasicMapReader<Json>;
using AnswerReader = BasicMapReader<AnswerJson>;
extern template class BasicMapReader<Json>;
extern template class BasicMapReader<nlohmann::json>;

/** Builds one map form in key order. Every writer refuses a non-finite number with `MapFormError`. */
class MapWriter {
public:
    explicit MapWriter(std::string_view record);

    MapWriter &text(std::string_view key, const QString &value);
    MapWriter &integer(std::string_view key, qint64 value);
    /** Written as a JSON real: 0 becomes "0.0". */
    MapWriter &real(std::string_view key, double value);
    MapWriter &boolean(std::string_view key, bool value);
    /** Every element written as a JSON real. */
    MapWriter &realArray(std::string_view key, const QList<double> &values);
    MapWriter &textArray(std::string_view key, const QStringList &values);
    /** {"lat": real, "lng": real} */
    MapWriter &latLng(std::string_view key, const LatLng &value);
    /** `toIsoText` */
    MapWriter &isoDate(std::string_view key, const QDateTime &value);
    /** `colorToHexString` */
    MapWriter &color(std::string_view key, Color value);
    template <typename E> MapWriter &enumIndex(std::string_view key, E value)
    {
        return integer(key, qint64(velumo::enumIndex(value)));
    }
    /** A value built elsewhere (a nested object, an array of objects). */
    MapWriter &value(std::string_view key, Json value);

    /** An array of nested map forms: `write(item)` returns the item's map form; its `MapFormError` is
     *  rethrown with this record's name and the key path "key[i].innerKey". */
    template <typename List, typename Write> MapWriter &records(std::string_view key, const List &items, Write write)
    {
        Json array = Json::array();
        std::size_t i = 0;
        for (const auto &item : items) {
            try {
                array.push_back(write(item));
            } catch (const MapFormError &error) {
                rethrowNested(key, i, error);
            }
            ++i;
        }
        return value(key, std::move(array));
    }

    [[nodiscard]] Json take() { return std::move(m_object); }

private:
    [[noreturn]] void rethrowNested(std::string_view key, std::size_t index, const MapFormError &error) const;
    double checkedReal(std::string_view key, double value) const;

    Json m_object = Json::object();
    std::string m_record;
};

} // namespace velumo
