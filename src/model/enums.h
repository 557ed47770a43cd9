#pragma once

namespace velumo {

/** The interface languages; stored as "de" or "en". */
enum class AppLanguages { de = 0, en = 1 };

} // namespace velumo
