#pragma once

#include "l10n/speech_command_words.h"
#include "model/enums.h"

#include <QMap>
#include <QString>
#include <QStringView>

namespace velumo {

class Preferences;

/** Every text the user sees, in one language (English or German), with the display names of the
 *  charging networks, the speech-recognition locale and the word sets of the spoken commands.
 *
 *  GlobalData holds the one instance of the run; screens read its members whenever they build, so a
 *  language switch shows on each screen at its next rebuild. Only setLanguageTexts writes it, and it
 *  sets every member at once: nobody ever sees a mix of two languages. A new object is empty until the
 *  first fill. The map and the word lists are values, so a copy taken before a switch keeps the former
 *  language. */
struct LanguageTexts {
    AppLanguages language = AppLanguages::en;

#define VELUMO_TEXT(name, english, german) QString name;
#include "l10n/language_catalogue.inc"
#undef VELUMO_TEXT

    /** The 16 networks of ChargingProvider; only `all` differs between the languages. */
    QMap<ChargingProvider, QString> chargingProviderNames;
    /** Locale handed to speech recognition: "en-US" or "de-DE" (hyphen, not QLocale's underscore). */
    QString speechLocale;
    SpeechCommandWords speechCommandWords;

    // Display names of the enum values; an index outside the enum gives the empty text.
    [[nodiscard]] QString displayName(CarConsumptionTyreType value) const;
    [[nodiscard]] QString displayName(CarConsumptionRoofType value) const;
    [[nodiscard]] QString displayName(CarConsumptionTrailerType value) const;
    [[nodiscard]] QString displayName(PlaceType value) const;
    [[nodiscard]] QString displayName(RoutePointType value) const;
    [[nodiscard]] QString displayName(TriplogType value) const;
};

/** The preference that remembers the interface language between runs ("de" or "en"). */
inline constexpr QStringView kLastLanguageKey = u"lastLanguage";

/** Sets every member of `texts` for the language (German for `de`, English for every other value)
 *  and only then writes the preference "lastLanguage" ("de" or "en") when a preferences store is
 *  given. A caller reads the new texts as soon as this returns. */
void setLanguageTexts(LanguageTexts &texts, AppLanguages language, Preferences *preferences);

/** The start-up's choice of language: the preference "lastLanguage", "en" when missing; exactly "de"
 *  gives German, every other text (also "DE") English; then setLanguageTexts with the same store. */
void restoreLastLanguage(LanguageTexts &texts, Preferences &preferences);

} // namespace velumo
