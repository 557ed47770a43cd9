/*
 * Fills a LanguageTexts object in German or English and picks the display text for enum values
 * from it. The start-up restore turns the stored code into a language and then ends in
 * setLanguageTexts, like any other switch. Texts come from the catalogue include, provider names
 * and command words from helpers here, all driven by the same german flag. The displayName
 * overloads only read members, so they follow the last fill.
 */
#include "l10n/language_texts.h"

#include "model/enum_names.h"
#include "platform/preferences.h"

#include <cstddef>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** A QString over the literal's static data: no copy, no allocation per fill. */
template <std::size_t N> QString literal(const char16_t (&text)[N])
{
    // N counts the terminating null of the array, which is not part of the text: u"ja" has N = 3
    // and a length of 2.
    return Qt::Literals::StringLiterals::operator""_s(text, N - 1);
}

struct ProviderName {
    ChargingProvider provider;
    QString english;
    QString german;
};

QMap<ChargingProvider, QString> chargingProviderNames(bool german)
{
    // Built once, on the first call; later calls only copy strings that share their data. A new
    // network needs one row with both names.
    static const ProviderName kNames[] = {
        {ChargingProvider::all, u"All"_s, u"Alle"_s},
        {ChargingProvider::enbw, u"EnBW"_s, u"EnBW"_s},
        {ChargingProvider::ionity, u"IONITY"_s, u"IONITY"_s},
        {ChargingProvider::aralpulse, u"Aral Pulse"_s, u"Aral Pulse"_s},
        {ChargingProvider::fastned, u"Fastned"_s, u"Fastned"_s},
        {ChargingProvider::shellrecharge, u"Shell Recharge"_s, u"Shell Recharge"_s},
        {ChargingProvider::tesla, u"Tesla Supercharger"_s, u"Tesla Supercharger"_s},
        {ChargingProvider::allego, u"allego"_s, u"allego"_s},
        {ChargingProvider::eon, u"E.ON"_s, u"E.ON"_s},
        {ChargingProvider::bppulse, u"bp pulse"_s, u"bp pulse"_s},
        {ChargingProvider::mer, u"Mer"_s, u"Mer"_s},
        {ChargingProvider::recharge, u"Recharge"_s, u"Recharge"_s},
        {ChargingProvider::aldi, u"ALDI Süd"_s, u"ALDI Süd"_s},
        {ChargingProvider::lidl, u"Lidl"_s, u"Lidl"_s},
        {ChargingProvider::kaufland, u"Kaufland"_s, u"Kaufland"_s},
        {ChargingProvider::ewego, u"EWE Go"_s, u"EWE Go"_s},
    };
    QMap<ChargingProvider, QString> names;
    for (const ProviderName &name : kNames)
        names.insert(name.provider, german ? name.german : name.english);
    return names;
}

// The sets are made for speechCommandMatches, which lower-cases the phrase but not these words, so
// a capital letter here would keep a command from matching. It looks for each word inside the
// spoken ones: "Zeige Ladestationen" matches because "zeige" contains "zeig" and "ladestationen"
// contains "ladestation".
SpeechCommandWords speechCommandWords(bool german)
{
    SpeechCommandWords words;
    words.yes = german ? QStringList{u"ja"_s} : QStringList{u"yes"_s};
    words.no = german ? QStringList{u"nein"_s} : QStringList{u"no"_s};
    words.lastMessage = german ? QStringList{u"letzte"_s, u"nachricht"_s} : QStringList{u"last"_s, u"message"_s};
    words.allMessages = german ? QStringList{u"alle"_s, u"nachricht"_s} : QStringList{u"all"_s, u"message"_s};
    words.showChargingStations =
        german ? QStringList{u"zeig"_s, u"ladestation"_s} : QStringList{u"show"_s, u"charging"_s};
    words.hideChargingStations =
        german ? QStringList{u"verberg"_s, u"ladestation"_s} : QStringList{u"hide"_s, u"charging"_s};
    words.closeNavigation =
        german ? QStringList{u"navigation"_s, u"beend"_s} : QStringList{u"navigation"_s, u"close"_s};
    words.startNavigation =
        german ? QStringList{u"navigation"_s, u"start"_s} : QStringList{u"navigation"_s, u"start"_s};
    words.stopNavigation = german ? QStringList{u"navigation"_s, u"stop"_s} : QStringList{u"navigation"_s, u"stop"_s};
    // German splits the compound into two stems: in "Sprachausgabe ein" both are found in the
    // first word, and "Sprach Ausgabe ein" matches as well.
    words.speechOutputOn = german ? QStringList{u"sprach"_s, u"ausgab"_s, u"ein"_s} : QStringList{u"speech"_s, u"on"_s};
    words.speechOutputOff =
        german ? QStringList{u"sprach"_s, u"ausgab"_s, u"aus"_s} : QStringList{u"speech"_s, u"off"_s};
    words.instructionsOn =
        german ? QStringList{u"navi"_s, u"anweis"_s, u"ein"_s} : QStringList{u"navi"_s, u"instruct"_s, u"on"_s};
    words.instructionsOff =
        german ? QStringList{u"navi"_s, u"anweis"_s, u"aus"_s} : QStringList{u"navi"_s, u"instruct"_s, u"off"_s};
    return words;
}

} // namespace

void setLanguageTexts(LanguageTexts &texts, AppLanguages language, Preferences *preferences)
{
    // Every index above 0 is English, as the stored index form reads it.
    const bool german = static_cast<int>(language) <= 0;
    // Stores the language really used rather than the argument, so the member and the saved code
    // agree with the texts even for an unexpected value.
    texts.language = german ? AppLanguages::de : AppLanguages::en;
// Expands to one assignment per catalogue entry; the header declares the members from the same
// include, so a new entry is declared and filled together. The parameter is called german_ because
// one named german would also replace the flag in the condition.
#define VELUMO_TEXT(name, english, german_) texts.name = german ? literal(german_) : literal(english);
#include "l10n/language_catalogue.inc"
#undef VELUMO_TEXT
    texts.chargingProviderNames = chargingProviderNames(german);
    texts.speechLocale = german ? u"de-DE"_s : u"en-US"_s;
    texts.speechCommandWords = speechCommandWords(german);

    // Written only after the whole object holds the new language.
    if (preferences != nullptr)
        preferences->setString(kLastLanguageKey.toString(), appLanguageText(texts.language));
}

void restoreLastLanguage(LanguageTexts &texts, Preferences &preferences)
{
    // On a first run the default is also written back by the fill below, and a stored text that is
    // not recognised is replaced by "en".
    const QString code = preferences.getString(kLastLanguageKey.toString()).value_or(u"en"_s);
    setLanguageTexts(texts, appLanguageFromText(code), &preferences);
}

// This and the following overloads have no default label, so compilers that check enum switches
// can point out an enumerator without a case. The return after the switch serves values cast from
// outside the enum.
QString LanguageTexts::displayName(CarConsumptionTyreType value) const
{
    switch (value) {
    case CarConsumptionTyreType::empty:
        return tyreTypeEmpty;
    case CarConsumptionTyreType::winter:
        return tyreTypeWinter;
    case CarConsumptionTyreType::summer:
        return tyreTypeSummer;
    case CarConsumptionTyreType::allSeason:
        return tyreTypeAllSeason;
    }
    return {};
}

// The values empty and none are distinct, each with its own catalogue text, here and for trailers.
QString LanguageTexts::displayName(CarConsumptionRoofType value) const
{
    switch (value) {
    case CarConsumptionRoofType::empty:
        return roofTypeEmpty;
    case CarConsumptionRoofType::none:
        return roofTypeNone;
    case CarConsumptionRoofType::roofBox:
        return roofTypeRoofBox;
    case CarConsumptionRoofType::roofCase:
        return roofTypeRoofCase;
    case CarConsumptionRoofType::bicycleRack:
        return roofTypeBicycleRack;
    }
    return {};
}

QString LanguageTexts::displayName(CarConsumptionTrailerType value) const
{
    switch (value) {
    case CarConsumptionTrailerType::empty:
        return trailerTypeEmpty;
    case CarConsumptionTrailerType::none:
        return trailerTypeNone;
    case CarConsumptionTrailerType::caravan:
        return trailerTypeCaravan;
    case CarConsumptionTrailerType::trailer:
        return trailerTypeTrailer;
    case CarConsumptionTrailerType::bicycleRack:
        return trailerTypeBicycleRack;
    }
    return {};
}

QString LanguageTexts::displayName(PlaceType value) const
{
    switch (value) {
    case PlaceType::home:
        return placeTypeHome;
    case PlaceType::work:
        return placeTypeWork;
    case PlaceType::preferredChargingStation:
        return placeTypePreferredChargingStation;
    case PlaceType::preferredLocation:
        return placeTypePreferredLocation;
    case PlaceType::empty:
        return placeTypeEmpty;
    case PlaceType::restaurant:
        return placeTypeRestaurant;
    }
    return {};
}

// A destination with a charging station has a text of its own; it is not composed from the two
// single ones.
QString LanguageTexts::displayName(RoutePointType value) const
{
    switch (value) {
    case RoutePointType::destination:
        return routePointTypeDestination;
    case RoutePointType::chargingStation:
        return routePointTypeChargingStation;
    case RoutePointType::start:
        return routePointTypeStart;
    case RoutePointType::empty:
        return routePointTypeEmpty;
    case RoutePointType::stopover:
        return routePointTypeStopover;
    case RoutePointType::currentLocation:
        return routePointTypeCurrentLocation;
    case RoutePointType::destinationWithChargingStation:
        return routePointTypeDestinationWithChargingStation;
    }
    return {};
}

QString LanguageTexts::displayName(TriplogType value) const
{
    switch (value) {
    case TriplogType::privat:
        return triplogTypePrivat;
    case TriplogType::office:
        return triplogTypeOffice;
    case TriplogType::empty:
        return triplogTypeEmpty;
    }
    return {};
}

} // namespace velumo
