#include "l10n/language_texts.h"

#include "platform/preferences.h"

namespace velumo {

using namespace Qt::StringLiterals;

void setLanguageTexts(LanguageTexts &texts, AppLanguages language, Preferences *preferences)
{
    texts.language = language;
    if (preferences != nullptr)
        preferences->setString(u"lastLanguage"_s, language == AppLanguages::de ? u"de"_s : u"en"_s);
}

} // namespace velumo
