/*
 * Turns the body of a compute-routes answer into plain route, leg and step records.
 * parseComputeRoutesAnswer parses the JSON, then readRoute, readLeg and readStep walk down the
 * tree, each handing the next its JSON path. The small readers above them fetch one member each
 * and check its type; on a bad value they call fail, which throws AnswerError. That exception
 * unwinds all levels at once and becomes a Failure in the outermost function, so one bad step
 * rejects the whole answer.
 */
#include "routing/routes_api_parser.h"

#include "routing/encoded_polyline.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <limits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velumo {

using namespace Qt::StringLiterals;
using AnswerJson = nlohmann::json; // answers are read, never written: no need to keep key order

namespace {

/** A problem at a JSON path; caught at the parser's boundary and turned into a Failure. */
struct AnswerError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The message has the form "path: problem", for example "routes[0].legs[1].duration: not a whole
// number of seconds", and becomes the failure's detail unchanged.
[[noreturn]] void fail(const std::string &path, const std::string &what)
{
    throw AnswerError(path + ": " + what);
}

// Treats an absent key and an explicit null alike. The pointer refers into the parsed tree, so it
// is valid only while that tree lives. On a value that is not an object, find gives end and the
// result is nullptr.
const AnswerJson *member(const AnswerJson &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

const AnswerJson &requireObject(const AnswerJson &object, const char *key, const std::string &path)
{
    const AnswerJson *value = member(object, key);
    if (!value)
        fail(path + "." + key, "missing");
    if (!value->is_object())
        fail(path + "." + key, "expected an object");
    return *value;
}

const AnswerJson *optArray(const AnswerJson &object, const char *key, const std::string &path)
{
    const AnswerJson *value = member(object, key);
    if (value && !value->is_array())
        fail(path + "." + key, "expected a list");
    return value;
}

QString optText(const AnswerJson &object, const char *key, const std::string &path)
{
    const AnswerJson *value = member(object, key);
    if (!value)
        return {};
    if (!value->is_string())
        fail(path + "." + key, "expected text");
    const auto &text = value->get_ref<const std::string &>();
    // The length is passed along so that a text with an embedded NUL is not cut short.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

/** An integer number of metres; missing is 0. */
qint64 optInteger(const AnswerJson &object, const char *key, const std::string &path)
{
    const AnswerJson *value = member(object, key);
    if (!value)
        return 0;
    // The JSON parser stores non-negative integers as unsigned. They are tested first, because a
    // value above the signed 64-bit range would wrap in the signed read below:
    // 18446744073709551615 would come out as -1 and pass the range check.
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        if (v > std::uint64_t(std::numeric_limits<int>::max()))
            fail(path + "." + key, "number out of range");
        return qint64(v);
    }
    if (!value->is_number_integer())
        fail(path + "." + key, "expected a whole number");
    const auto v = value->get<std::int64_t>();
    // Negative numbers within the int range pass. The limit is int although the result is wider,
    // because readStep narrows it to int.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        fail(path + "." + key, "number out of range");
    return v;
}

double optNumber(const AnswerJson &object, const char *key, const std::string &path)
{
    const AnswerJson *value = member(object, key);
    if (!value)
        return 0.0;
    if (!value->is_number())
        fail(path + "." + key, "expected a number");
    const double v = value->get<double>();
    if (!std::isfinite(v))
        fail(path + "." + key, "not a finite number");
    return v;
}

/** The text of a duration ("150s") without its "s"; empty text when missing. */
std::string_view durationDigits(const AnswerJson &object, const char *key, const std::string &path)
{
    const AnswerJson *value = member(object, key);
    if (!value)
        return {};
    if (!value->is_string())
        fail(path + "." + key, "expected a duration text");
    // The view points into the string inside the JSON tree; nothing is copied, so it must not
    // outlive the tree.
    std::string_view text = value->get_ref<const std::string &>();
    if (text.empty() || text.back() != 's')
        fail(path + "." + key, "expected a duration ending in s");
    text.remove_suffix(1);
    // A bare "s" has to fail here: callers take an empty view for a missing duration and would
    // read it as 0.
    if (text.empty())
        fail(path + "." + key, "expected a duration ending in s");
    return text;
}

/** Whole seconds ("150s" -> 150); missing is 0. */
qint64 wholeSeconds(const AnswerJson &object, const char *key, const std::string &path)
{
    const std::string_view digits = durationDigits(object, key, path);
    if (digits.empty())
        return 0;
    qint64 seconds = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    // from_chars stops at the first character it cannot use, so the end is compared as well: "1.5"
    // stops at the point and is refused instead of being cut to 1. A number too large for 64 bits
    // arrives as an error.
    if (error != std::errc() || end != digits.data() + digits.size())
        fail(path + "." + key, "not a whole number of seconds");
    return seconds;
}

/** Seconds as a real number ("30s", "1.5s"); missing is 0. */
double realSeconds(const AnswerJson &object, const char *key, const std::string &path)
{
    const std::string_view digits = durationDigits(object, key, path);
    if (digits.empty())
        return 0.0;
    double seconds = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    // from_chars also accepts "inf" and "nan" for a double, hence the extra test for a finite
    // value.
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(seconds))
        fail(path + "." + key, "Invalid double");
    return seconds;
}

// Serves routes, legs and steps alike, as each has its own "polyline" object. Both that object and
// its text are required, unlike distances and durations.
QList<GeoPosition> line(const AnswerJson &object, const std::string &path)
{
    const AnswerJson &polyline = requireObject(object, "polyline", path);
    const AnswerJson *encoded = member(polyline, "encodedPolyline");
    if (!encoded)
        fail(path + ".polyline.encodedPolyline", "missing");
    if (!encoded->is_string())
        fail(path + ".polyline.encodedPolyline", "expected text");
    auto decoded = decodePolyline(encoded->get_ref<const std::string &>());
    if (!decoded)
        fail(path + ".polyline.encodedPolyline", "not an encoded polyline");
    return std::move(*decoded);
}

RoutesStep readStep(const AnswerJson &step, const std::string &path)
{
    if (!step.is_object())
        fail(path, "expected an object");
    RoutesStep result;
    if (const AnswerJson *instruction = member(step, "navigationInstruction")) {
        if (!instruction->is_object())
            fail(path + ".navigationInstruction", "expected an object");
        const std::string at = path + ".navigationInstruction";
        result.instructions = optText(*instruction, "instructions", at);
        // Keeps the instruction on one line: "Turn left\nToll road" becomes "Turn left-Toll road".
        result.instructions.replace(u'\n', u'-');
        result.maneuver = optText(*instruction, "maneuver", at);
    }
    const AnswerJson &start = requireObject(step, "startLocation", path);
    const AnswerJson &latLng = requireObject(start, "latLng", path + ".startLocation");
    const std::string at = path + ".startLocation.latLng";
    // A coordinate left out reads as 0, so a start on the equator or the prime meridian is still
    // accepted.
    result.startLocation = LatLng{optNumber(latLng, "latitude", at), optNumber(latLng, "longitude", at)};
    if (!isValidPosition(result.startLocation))
        fail(at, "off the globe");
    result.staticDurationS = realSeconds(step, "staticDuration", path);
    result.distanceM = int(optInteger(step, "distanceMeters", path));
    result.line = line(step, path);
    return result;
}

RoutesLeg readLeg(const AnswerJson &leg, const std::string &path)
{
    if (!leg.is_object())
        fail(path, "expected an object");
    RoutesLeg result;
    result.distanceM = optInteger(leg, "distanceMeters", path);
    result.durationS = wholeSeconds(leg, "duration", path);
    result.line = line(leg, path);
    if (const AnswerJson *steps = optArray(leg, "steps", path)) {
        result.steps.reserve(qsizetype(steps->size()));
        std::size_t i = 0;
        for (const AnswerJson &step : *steps)
            result.steps.append(readStep(step, path + ".steps[" + std::to_string(i++) + "]"));
    }
    return result;
}

RoutesRoute readRoute(const AnswerJson &route, const std::string &path)
{
    if (!route.is_object())
        fail(path, "expected an object");
    RoutesRoute result;
    result.routeToken = optText(route, "routeToken", path);
    // Read as a real number to suit the record's double; a fraction passes here, while the
    // distances of legs and steps must be whole.
    result.distanceM = optNumber(route, "distanceMeters", path);
    result.durationS = wholeSeconds(route, "duration", path);
    result.line = line(route, path);
    if (const AnswerJson *legs = optArray(route, "legs", path)) {
        result.legs.reserve(qsizetype(legs->size()));
        std::size_t i = 0;
        for (const AnswerJson &leg : *legs)
            result.legs.append(readLeg(leg, path + ".legs[" + std::to_string(i++) + "]"));
    }
    return result;
}

} // namespace

Result<QList<RoutesRoute>> parseComputeRoutesAnswer(QByteArrayView body)
{
    // The last argument turns exceptions off: malformed text gives a discarded value, which is
    // tested next.
    const AnswerJson json = AnswerJson::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded())
        return Failure{FailureKind::Parse, 0, u"the answer is not JSON"_s};
    if (!json.is_object())
        return Failure{FailureKind::Parse, 0, u"the answer is not a JSON object"_s};
    // Only AnswerError is caught below. The readers must therefore check a value's type before
    // they get it, since the JSON library reports a mismatch with an exception of its own.
    try {
        const AnswerJson *routes = optArray(json, "routes", "");
        // A missing, null or empty list is a well-formed answer without a route, so it is reported
        // as Invalid rather than Parse. Callers may rely on a successful result holding at least
        // one route.
        if (!routes || routes->empty())
            return Failure{FailureKind::Invalid, 0, u"no route found"_s};
        QList<RoutesRoute> result;
        result.reserve(qsizetype(routes->size()));
        std::size_t i = 0;
        for (const AnswerJson &route : *routes)
            result.append(readRoute(route, "routes[" + std::to_string(i++) + "]"));
        return result;
    } catch (const AnswerError &error) {
        return Failure{FailureKind::Parse, 0, QString::fromUtf8(error.what())};
    }
}

} // namespace velumo
