#pragma once

#include "model/stored_forms.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace velumo {

// The numbers the screens show and the numbers the user types. The shortest text that reads back
// as the same number, with ".0" for whole numbers ("75.0", "0.30000000000000004"), is `doubleText`
// (model/stored_forms.h); the two helpers below give the other shown form and read typed input.
// Everything is C locale: a decimal point, never a comma.

/** The number with exactly `decimals` digits after the point (none and no point for 0), rounded to
 *  the nearest such number, halves away from zero as written out exactly (0.125 → "0.13", 2.5 → "3",
 *  1.005 → "1.00" since that double lies below 1.005). A result that rounds to zero has no minus
 *  sign. Magnitudes of 1e21 and more, and non-finite values, give `doubleText`. `decimals` is
 *  clamped to 0..20. */
[[nodiscard]] QString fixedText(double value, int decimals);

/** A decimal number typed by the user: the whole text (blanks around it allowed) is an optional
 *  sign, digits with at most one decimal point ("12", "12.5", "1.", ".5") and an optional exponent
 *  ("1e3"). A decimal comma, group separators, hexadecimal, "nan", "inf" and any other text give
 *  nullopt, and so does a number too large to be finite. */
[[nodiscard]] std::optional<double> parseTypedDecimal(QStringView text);

/** A whole number typed by the user: the whole text (blanks around it allowed) is an optional sign
 *  and decimal digits, within the range of int. Anything else ("12.0", "1e3", "0x10") gives nullopt. */
[[nodiscard]] std::optional<int> parseTypedInteger(QStringView text);

} // namespace velumo
