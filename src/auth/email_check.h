#pragma once

#include <QString>

namespace velumo {

/** The e-mail check of the registration and password screens: true when the whole text (no line
 *  break, no surrounding blank) has the form NAME@DOMAIN with ASCII letters, digits, "_" and "-" in
 *  dot-separated parts and a top-level part of at least two letters. The caller trims first where
 *  blanks are allowed. */
[[nodiscard]] bool isValidEmail(const QString &text);

} // namespace velumo
