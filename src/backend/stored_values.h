#pragma once

#include "model/map_form.h"

#include <QString>

#include <optional>
#include <string_view>

namespace velumo {

// Small readers and writers that several table operations share.

/** The id of the signed-in user (`GlobalData::currentUser`), read at the moment of the call. */
[[nodiscard]] QString signedInUserId();

/** An e-mail as it is stored and compared: trimmed and in lower case. */
[[nodiscard]] QString normalizedEmail(const QString &email);

/** A real column read from its text form: a JSON number, or text holding a decimal number (C locale,
 *  blanks around it allowed). Anything else, and a value that is not finite, throws `MapFormError`
 *  with the reason "Invalid double". */
[[nodiscard]] double realFromText(const MapReader &row, std::string_view key);
/** The same, nullopt when the column is missing or null. */
[[nodiscard]] std::optional<double> optRealFromText(const MapReader &row, std::string_view key);

/** An integer column read from its text form: a JSON integer, or text holding a whole decimal
 *  number. A JSON real (12.0, whose text form is not a whole number) throws `MapFormError`. */
[[nodiscard]] std::optional<int> optIntegerFromText(const MapReader &row, std::string_view key);

} // namespace velumo
