/*
 * Reads numeric columns that may arrive as JSON numbers or as text, and supplies the user id and
 * e-mail form that table operations share. The optional readers return nullopt for an absent
 * column, the number for a usable one, and otherwise raise the error through the row reader.
 */
#include "backend/stored_values.h"

#include "core/global_data.h"

#include <climits>
#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

// Dereferences `currentUser` without a check, so a user must be set before the call.
QString signedInUserId()
{
    return globalData().currentUser->id;
}

QString normalizedEmail(const QString &email)
{
    return email.trimmed().toLower();
}

std::optional<double> optRealFromText(const MapReader &row, std::string_view key)
{
    const Json *value = row.find(key);
    if (!value)
        return std::nullopt;
    if (value->is_number()) {
        const double number = value->get<double>();
        if (std::isfinite(number))
            return number;
    } else if (value->is_string()) {
        bool ok = false;
        const double number = fromStd(value->get<std::string>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(number))
            return number;
    }
    // Wrong types, unreadable text and non-finite numbers all end here; fail() must throw, since
    // no return follows it.
    row.fail(key, "Invalid double");
}

// Reports "missing" only for an absent or null column; a bad value has already thrown in
// optRealFromText().
double realFromText(const MapReader &row, std::string_view key)
{
    if (const auto number = optRealFromText(row, key))
        return *number;
    row.fail(key, "missing");
}

std::optional<int> optIntegerFromText(const MapReader &row, std::string_view key)
{
    const Json *value = row.find(key);
    if (!value)
        return std::nullopt;
    if (value->is_number_integer()) {
        // Unsigned values are compared as unsigned: 18446744073709551615 read as qint64 would
        // become -1 and pass the range test.
        if (value->is_number_unsigned() ? value->get<quint64>() <= quint64(INT_MAX)
                                        : (value->get<qint64>() >= INT_MIN && value->get<qint64>() <= INT_MAX))
            return int(value->get<qint64>());
    } else if (value->is_string()) {
        bool ok = false;
        const int number = fromStd(value->get<std::string>()).trimmed().toInt(&ok, 10);
        if (ok)
            return number;
    }
    row.fail(key, "Invalid integer");
}

} // namespace velumo
