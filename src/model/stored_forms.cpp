/*
 * Produces the texts and JSON objects used for stored values: numbers, semicolon-separated lists
 * and positions. Each function stands alone, except that integerPartText cuts the result of
 * doubleText.
 */
#include "model/stored_forms.h"

#include "model/map_form.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace velumo {

// Works on the digits of the absolute value and puts the sign in front at the end. NaN, infinities
// and zero leave early, as they have no digits and exponent to place.
QString doubleText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    // The sign bit is tested because -0.0 < 0 is false.
    if (value == 0.0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest round-trip digits in scientific form: "d.ddde±x".
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value), std::chars_format::scientific);
    const std::string scientific(buffer.data(), result.ptr);
    const auto ePos = scientific.find('e');
    std::string digits;
    for (std::size_t i = 0; i < ePos; ++i)
        if (scientific[i] != '.')
            digits += scientific[i];
    const int exponent = std::stoi(scientific.substr(ePos + 1));
    const int k = int(digits.size());
    const int n = exponent + 1; // value = 0.digits × 10^n

    std::string text;
    // Whole numbers: 1500 gives digits "15", k = 2 and n = 4, so two zeros and ".0" follow:
    // "1500.0".
    if (k <= n && n <= 21) {
        text = digits + std::string(std::size_t(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 12.5 has digits "125" and n = 2.
        text = digits.substr(0, std::size_t(n)) + "." + digits.substr(std::size_t(n));
    } else if (-6 < n && n <= 0) {
        // Small fractions: 0.005 has n = -2, so two zeros precede the "5".
        text = "0." + std::string(std::size_t(-n), '0') + digits;
    } else {
        // Outside those ranges the exponent stays: 1e21 has n = 22 and gives "1e+21", 1e-7 gives
        // "1e-7".
        const int e = n - 1;
        text = digits.substr(0, 1);
        if (k > 1)
            text += "." + digits.substr(1);
        text += (e < 0 ? "e-" : "e+") + std::to_string(std::abs(e));
    }
    if (value < 0)
        text.insert(text.begin(), '-');
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// Cuts at the point without rounding, so 12.9 gives "12" and -0.5 gives "-0". "NaN" and "Infinity"
// have no point and pass unchanged.
QString integerPartText(double value)
{
    const QString text = doubleText(value);
    const qsizetype point = text.indexOf(u'.');
    return point < 0 ? text : text.left(point);
}

QString joinList(const QStringList &items)
{
    return items.join(u';');
}

// Empty parts are kept: "a;;b" gives three items.
QStringList splitList(const QString &text)
{
    return text.split(u';');
}

// Checks first because nlohmann would write NaN or infinity as null. The ordered type keeps
// latitude before longitude.
nlohmann::ordered_json positionToJson(const GeoPosition &position)
{
    if (!position.isFinite())
        throw MapFormError("GeoPosition", {}, "not a finite position");
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["latitude"] = position.latitude;
    json["longitude"] = position.longitude;
    return json;
}

nlohmann::ordered_json latLngToJson(const LatLng &position)
{
    if (!position.isFinite())
        throw MapFormError("LatLng", {}, "not a finite position");
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["lat"] = position.latitude;
    json["lng"] = position.longitude;
    return json;
}

} // namespace velumo
