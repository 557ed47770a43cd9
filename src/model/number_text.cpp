#include "model/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace velumo {

namespace {

/** Enough room for every double written out exactly in fixed form: 309 digits before the point and
 *  at most 1074 after it. */
constexpr int kExactDigits = 1100;

/** Adds one unit in the last place of a digit string (with a point somewhere in it, or none). */
void incrementLastDigit(std::string &digits)
{
    for (auto i = digits.size(); i-- > 0;) {
        if (digits[i] == '.')
            continue;
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

/** Roughly the power of ten of a checked decimal text that from_chars found out of range: positive
 *  for one too large, negative for one too small. */
long decimalExponent(const std::string &ascii)
{
    const std::size_t e = ascii.find_first_of("eE");
    const std::string mantissa = ascii.substr(0, e);
    long exponent = 0;
    if (e != std::string::npos) {
        // The exponent's digits may be many; its sign and size are all that matters here.
        const std::string digits = ascii.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        const std::size_t start = digits.find_first_not_of("+-0");
        const std::size_t length = start == std::string::npos ? 0 : digits.size() - start;
        exponent = length > 6 ? 1000000 : (length == 0 ? 0 : std::stol(digits.substr(start)));
        if (negative)
            exponent = -exponent;
    }
    const std::size_t point = mantissa.find('.');
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string::npos)
        return -1; // all zeros never overflow
    const long whole = long(point == std::string::npos ? mantissa.size() : point);
    return exponent + whole - long(first);
}

} // namespace

QString fixedText(double value, int decimals)
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e21)
        return doubleText(value);
    decimals = std::clamp(decimals, 0, 20);

    // The exact decimal expansion of the double, so that a true half is told from a value just
    // below or above it; the rounding itself is done on the digits.
    std::string exact(std::size_t(kExactDigits + 330), '\0');
    const auto written =
        std::to_chars(exact.data(), exact.data() + exact.size(), std::fabs(value), std::chars_format::fixed, kExactDigits);
    exact.resize(std::size_t(written.ptr - exact.data()));

    const std::size_t point = exact.find('.');
    const std::size_t keep = decimals == 0 ? point : point + 1 + std::size_t(decimals);
    std::string result = exact.substr(0, keep);
    // The expansion is exact, so a first dropped digit of 5 or more means at least a half: halves
    // go away from zero.
    if (exact[point + 1 + std::size_t(decimals)] >= '5')
        incrementLastDigit(result);

    const bool zero = std::all_of(result.begin(), result.end(), [](char c) { return c == '0' || c == '.'; });
    if (value < 0 && !zero)
        result.insert(result.begin(), '-');
    return QString::fromLatin1(result.data(), qsizetype(result.size()));
}

std::optional<double> parseTypedDecimal(QStringView text)
{
    const QStringView body = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = body.size();
    if (i < n && (body[i] == u'+' || body[i] == u'-'))
        ++i;
    qsizetype wholeDigits = 0;
    while (i < n && isDigit(body[i])) {
        ++i;
        ++wholeDigits;
    }
    qsizetype fractionDigits = 0;
    if (i < n && body[i] == u'.') {
        ++i;
        while (i < n && isDigit(body[i])) {
            ++i;
            ++fractionDigits;
        }
    }
    if (wholeDigits + fractionDigits == 0)
        return std::nullopt;
    if (i < n && (body[i] == u'e' || body[i] == u'E')) {
        ++i;
        if (i < n && (body[i] == u'+' || body[i] == u'-'))
            ++i;
        qsizetype exponentDigits = 0;
        while (i < n && isDigit(body[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;

    // The text is plain ASCII now; from_chars takes no leading "+".
    std::string ascii = body.toLatin1().toStdString();
    if (!ascii.empty() && ascii.front() == '+')
        ascii.erase(ascii.begin());
    double value = 0.0;
    const auto parsed = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (parsed.ec == std::errc::result_out_of_range) {
        // Too small to be told from zero reads as zero; too large is refused.
        if (decimalExponent(ascii) > 0)
            return std::nullopt;
        value = ascii.front() == '-' ? -0.0 : 0.0;
    } else if (parsed.ec != std::errc() || parsed.ptr != ascii.data() + ascii.size()) {
        return std::nullopt;
    }
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> parseTypedInteger(QStringView text)
{
    const QStringView body = text.trimmed();
    qsizetype i = 0;
    if (i < body.size() && (body[i] == u'+' || body[i] == u'-'))
        ++i;
    if (i == body.size())
        return std::nullopt;
    for (qsizetype j = i; j < body.size(); ++j) {
        if (!isDigit(body[j]))
            return std::nullopt;
    }
    std::string ascii = body.toLatin1().toStdString();
    if (ascii.front() == '+')
        ascii.erase(ascii.begin());
    int value = 0;
    const auto parsed = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != ascii.data() + ascii.size())
        return std::nullopt;
    return value;
}

} // namespace velumo
