#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace velumo {

/** The text of one field of an error answer of the backend or its authentication service: a string
 *  as it stands, a number or boolean as its JSON text; empty when the field is missing, null, a list
 *  or an object. A list or object is left out because it says nothing readable, and writing out one
 *  nested a hundred thousand levels deep overflowed the stack. */
[[nodiscard]] QString answerFieldText(const nlohmann::json &object, const char *key);

} // namespace velumo
