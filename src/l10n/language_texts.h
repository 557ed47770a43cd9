#pragma once

#include "model/enums.h"

#include <QString>

namespace velumo {

class Preferences;

/** Every text the user sees, in the chosen language. Filled in place by setLanguageTexts. */
struct LanguageTexts {
    AppLanguages language = AppLanguages::en;
};

/** Fills every member for the language at once, then writes the preference "lastLanguage"
 *  ("de" or "en") when a preferences store is given. */
void setLanguageTexts(LanguageTexts &texts, AppLanguages language, Preferences *preferences);

} // namespace velumo
