#pragma once

#include <QByteArrayView>

#include <nlohmann/json.hpp>

namespace velumo {

/** The deepest nesting of arrays and objects that JSON text from outside may have. Map forms, the
 *  services' answers and the requests the stand-ins serve nest a few levels; far deeper text is
 *  refused before it is parsed: parsing it into key-ordered objects, copying a parsed value or
 *  writing one out recurses once per level, and a value nested tens of thousands of levels deep
 *  overflowed the stack. The check is header-only, so that the stand-ins, which link no application
 *  library, share it. */
inline constexpr int kMaxJsonDepth = 128;

/** Whether JSON text nests arrays and objects deeper than `limit` (text inside strings aside). */
[[nodiscard]] inline bool jsonNestsDeeperThan(QByteArrayView text, int limit = kMaxJsonDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

/** Parses JSON text from outside without throwing: a discarded value (`is_discarded()`) for text
 *  that is not JSON or is nested deeper than `kMaxJsonDepth`. (`parseJsonText` of model/map_form.h
 *  refuses such text too, with `MapFormError`.) Defined in the model library. */
[[nodiscard]] nlohmann::ordered_json parseJsonOrDiscard(QByteArrayView text);

} // namespace velumo
