/*
 * Maps enum values to stored indices and names and back through one constexpr table per enum. The
 * lookup templates walk `EnumTraits<E>::entries` from front to back and return the first match, so
 * they work for any enum that has a specialisation; for one without, the primary template is only
 * declared and using it does not compile. Reading is checked, with nullopt for an unknown index or
 * name, while writing an index is a plain cast. Static assertions at the end tie the tables to the
 * enum declarations, so a number changed on one side alone stops the build.
 */
#pragma once

#include "model/enums.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace velumo {

// Per-enum tables of {value, index, name}: the one place that turns stored indices and names into
// enum values. Read an index only through enumFromIndex (it refuses the gaps, e.g. TriplogState 1,
// CameraAndMessageType 2, RouteCallbackScreen 0..3, and everything out of range), never by a cast.

template <typename E> struct EnumEntry {
    E value;
    int index;
    // A view that owns nothing; the tables point it at string literals, which live as long as the
    // program.
    std::string_view name;
};

/** Specialised for every shared enum: `typeName` and `entries` in index order. */
template <typename E> struct EnumTraits;

/** The stored index of a value. */
template <typename E> [[nodiscard]] constexpr int enumIndex(E value)
{
    // No table lookup takes place, so a value that was made by a cast and has no entry still
    // yields its raw number.
    return static_cast<int>(value);
}

/** The value with this index; nullopt for a gap or an index outside the enum. */
template <typename E> [[nodiscard]] constexpr std::optional<E> enumFromIndex(long long index)
{
    // The parameter is a `long long` so that a wide stored number is compared whole: 4294967296
    // matches nothing, whereas cut to 32 bits it would look like index 0.
    for (const auto &entry : EnumTraits<E>::entries)
        if (entry.index == index)
            return entry.value;
    return std::nullopt;
}

/** The value's name as declared ("notCalculated"). */
template <typename E> [[nodiscard]] constexpr std::string_view enumNameView(E value)
{
    for (const auto &entry : EnumTraits<E>::entries)
        if (entry.value == value)
            return entry.name;
    // Reached only by a value without an entry; the empty view then passes through `enumName` as
    // empty text.
    return {};
}

template <typename E> [[nodiscard]] QString enumName(E value)
{
    const std::string_view name = enumNameView(value);
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

/** The value whose name equals `name` exactly; nullopt when none does. */
template <typename E> [[nodiscard]] std::optional<E> enumFromName(QStringView name)
{
    // The comparison is case-sensitive and does not trim, so "Start" or "start " finds nothing in
    // the table of RoutePointType.
    for (const auto &entry : EnumTraits<E>::entries)
        if (name == QLatin1StringView(entry.name.data(), qsizetype(entry.name.size())))
            return entry.value;
    return std::nullopt;
}

/** The text form for messages and logs: the enum's name, ".", the value's name ("RoutePointType.start"). */
template <typename E> [[nodiscard]] QString enumText(E value)
{
    const std::string_view type = EnumTraits<E>::typeName;
    return QString::fromLatin1(type.data(), qsizetype(type.size())) + u'.' + enumName(value);
}

/** `AppLanguages` as stored: "de" or "en". */
[[nodiscard]] inline QString appLanguageText(AppLanguages language)
{
    // The enumerator names of AppLanguages serve as the stored text, so renaming one changes what
    // is written and what `appLanguageFromText` has to recognise.
    return enumName(language);
}
/** Reads a stored language: "de" gives `de`, anything else `en`. */
[[nodiscard]] inline AppLanguages appLanguageFromText(QStringView text)
{
    // Empty text and "DE" also end in `en`, since only the exact lower-case text is compared.
    return text == u"de" ? AppLanguages::de : AppLanguages::en;
}

// The spelling `unkown` is the same in the enumerator and in the text, and `enumFromName` finds
// the entry only by that spelling.
template <> struct EnumTraits<ModelState> {
    static constexpr std::string_view typeName = "ModelState";
    static constexpr std::array<EnumEntry<ModelState>, 3> entries{{
        {ModelState::empty, 0, "empty"},
        {ModelState::filled, 1, "filled"},
        {ModelState::unkown, 2, "unkown"},
    }};
};

// `empty` is 3 here and 0 is `calculated`, so a zero is not a neutral value for this enum, unlike
// ModelState.
template <> struct EnumTraits<RouteState> {
    static constexpr std::string_view typeName = "RouteState";
    static constexpr std::array<EnumEntry<RouteState>, 4> entries{{
        {RouteState::calculated, 0, "calculated"},
        {RouteState::notCalculated, 1, "notCalculated"},
        {RouteState::activeNavigation, 2, "activeNavigation"},
        {RouteState::empty, 3, "empty"},
    }};
};

// The rows follow the indices, not the course of a trip: `start` is 2 and comes after
// `destination`. Sorting them by meaning would fail `enumTableMatches`.
template <> struct EnumTraits<RoutePointType> {
    static constexpr std::string_view typeName = "RoutePointType";
    static constexpr std::array<EnumEntry<RoutePointType>, 7> entries{{
        {RoutePointType::destination, 0, "destination"},
        {RoutePointType::chargingStation, 1, "chargingStation"},
        {RoutePointType::start, 2, "start"},
        {RoutePointType::empty, 3, "empty"},
        {RoutePointType::stopover, 4, "stopover"},
        {RoutePointType::currentLocation, 5, "currentLocation"},
        {RoutePointType::destinationWithChargingStation, 6, "destinationWithChargingStation"},
    }};
};

// `restaurant` follows `empty`, so `empty` (4) marks neither the end of the table nor the highest
// index.
template <> struct EnumTraits<PlaceType> {
    static constexpr std::string_view typeName = "PlaceType";
    static constexpr std::array<EnumEntry<PlaceType>, 6> entries{{
        {PlaceType::home, 0, "home"},
        {PlaceType::work, 1, "work"},
        {PlaceType::preferredChargingStation, 2, "preferredChargingStation"},
        {PlaceType::preferredLocation, 3, "preferredLocation"},
        {PlaceType::empty, 4, "empty"},
        {PlaceType::restaurant, 5, "restaurant"},
    }};
};

// `unknown` is an ordinary entry with index 8. An index such as 9 gives nullopt, not `unknown`, so
// a caller wanting that fallback has to choose it.
template <> struct EnumTraits<NotificationClass> {
    static constexpr std::string_view typeName = "NotificationClass";
    static constexpr std::array<EnumEntry<NotificationClass>, 9> entries{{
        {NotificationClass::placeShare, 0, "placeShare"},
        {NotificationClass::carShare, 1, "carShare"},
        {NotificationClass::routeShare, 2, "routeShare"},
        {NotificationClass::actualPositionShare, 3, "actualPositionShare"},
        {NotificationClass::audioMessage, 4, "audioMessage"},
        {NotificationClass::textMessage, 5, "textMessage"},
        {NotificationClass::trustedUserAdded, 6, "trustedUserAdded"},
        {NotificationClass::stopActualPositionShare, 7, "stopActualPositionShare"},
        {NotificationClass::unknown, 8, "unknown"},
    }};
};

// `privat` has no final e, as `private` is a C++ keyword; a lookup of "private" gives nullopt.
template <> struct EnumTraits<TriplogType> {
    static constexpr std::string_view typeName = "TriplogType";
    static constexpr std::array<EnumEntry<TriplogType>, 3> entries{{
        {TriplogType::privat, 0, "privat"},
        {TriplogType::office, 1, "office"},
        {TriplogType::empty, 2, "empty"},
    }};
};

// The row position is not the index: `empty` is the second row but has index 2, so a lookup has to
// compare the `index` field instead of subscripting the array.
template <> struct EnumTraits<TriplogState> {
    static constexpr std::string_view typeName = "TriplogState";
    static constexpr std::array<EnumEntry<TriplogState>, 2> entries{{
        {TriplogState::active, 0, "active"},
        {TriplogState::empty, 2, "empty"},
    }};
};

// These indices are the hundreds digit of `carConfigurationNumber`: `summer` with roof and trailer
// `empty` gives 2 × 100 = 200. Renumbering them would detach cars from the constants held under
// the old keys.
template <> struct EnumTraits<CarConsumptionTyreType> {
    static constexpr std::string_view typeName = "CarConsumptionTyreType";
    static constexpr std::array<EnumEntry<CarConsumptionTyreType>, 4> entries{{
        {CarConsumptionTyreType::empty, 0, "empty"},
        {CarConsumptionTyreType::winter, 1, "winter"},
        {CarConsumptionTyreType::summer, 2, "summer"},
        {CarConsumptionTyreType::allSeason, 3, "allSeason"},
    }};
};

// The tens digit of the configuration number. Indices must stay below 10: a roof index of 10 with
// `winter` would give 200, the number of `summer` with both others empty.
template <> struct EnumTraits<CarConsumptionRoofType> {
    static constexpr std::string_view typeName = "CarConsumptionRoofType";
    static constexpr std::array<EnumEntry<CarConsumptionRoofType>, 5> entries{{
        {CarConsumptionRoofType::empty, 0, "empty"},
        {CarConsumptionRoofType::none, 1, "none"},
        {CarConsumptionRoofType::roofBox, 2, "roofBox"},
        {CarConsumptionRoofType::roofCase, 3, "roofCase"},
        {CarConsumptionRoofType::bicycleRack, 4, "bicycleRack"},
    }};
};

// The last digit of the configuration number. `empty` and `none` lead to different keys: winter
// tyres and roof `none` give "110" with the first and "111" with the second.
template <> struct EnumTraits<CarConsumptionTrailerType> {
    static constexpr std::string_view typeName = "CarConsumptionTrailerType";
    static constexpr std::array<EnumEntry<CarConsumptionTrailerType>, 5> entries{{
        {CarConsumptionTrailerType::empty, 0, "empty"},
        {CarConsumptionTrailerType::none, 1, "none"},
        {CarConsumptionTrailerType::caravan, 2, "caravan"},
        {CarConsumptionTrailerType::trailer, 3, "trailer"},
        {CarConsumptionTrailerType::bicycleRack, 4, "bicycleRack"},
    }};
};

template <> struct EnumTraits<RouteCalculationForVehicle> {
    static constexpr std::string_view typeName = "RouteCalculationForVehicle";
    static constexpr std::array<EnumEntry<RouteCalculationForVehicle>, 5> entries{{
        {RouteCalculationForVehicle::electricCar, 0, "electricCar"},
        {RouteCalculationForVehicle::refuelCar, 1, "refuelCar"},
        {RouteCalculationForVehicle::electricBike, 2, "electricBike"},
        {RouteCalculationForVehicle::bike, 3, "bike"},
        {RouteCalculationForVehicle::walking, 4, "walking"},
    }};
};

// The array size has to grow with the rows: too many rows do not compile, and a size left too
// large adds a zero-filled row whose index 0 is not above 15, which `enumTableMatches` refuses.
template <> struct EnumTraits<ChargingProvider> {
    static constexpr std::string_view typeName = "ChargingProvider";
    static constexpr std::array<EnumEntry<ChargingProvider>, 16> entries{{
        {ChargingProvider::all, 0, "all"},
        {ChargingProvider::enbw, 1, "enbw"},
        {ChargingProvider::ionity, 2, "ionity"},
        {ChargingProvider::aralpulse, 3, "aralpulse"},
        {ChargingProvider::fastned, 4, "fastned"},
        {ChargingProvider::shellrecharge, 5, "shellrecharge"},
        {ChargingProvider::tesla, 6, "tesla"},
        {ChargingProvider::allego, 7, "allego"},
        {ChargingProvider::eon, 8, "eon"},
        {ChargingProvider::bppulse, 9, "bppulse"},
        {ChargingProvider::mer, 10, "mer"},
        {ChargingProvider::recharge, 11, "recharge"},
        {ChargingProvider::aldi, 12, "aldi"},
        {ChargingProvider::lidl, 13, "lidl"},
        {ChargingProvider::kaufland, 14, "kaufland"},
        {ChargingProvider::ewego, 15, "ewego"},
    }};
};

template <> struct EnumTraits<Interfaces> {
    static constexpr std::string_view typeName = "Interfaces";
    static constexpr std::array<EnumEntry<Interfaces>, 6> entries{{
        {Interfaces::google, 0, "google"},
        {Interfaces::enbw, 1, "enbw"},
        {Interfaces::goingelectric, 2, "goingelectric"},
        {Interfaces::blitzer, 3, "blitzer"},
        {Interfaces::mapbox, 4, "mapbox"},
        {Interfaces::unknown, 5, "unknown"},
    }};
};

template <> struct EnumTraits<GoogleApiNames> {
    static constexpr std::string_view typeName = "GoogleApiNames";
    static constexpr std::array<EnumEntry<GoogleApiNames>, 2> entries{{
        {GoogleApiNames::navigation, 0, "navigation"},
        {GoogleApiNames::routes, 1, "routes"},
    }};
};

template <> struct EnumTraits<AppLanguages> {
    static constexpr std::string_view typeName = "AppLanguages";
    static constexpr std::array<EnumEntry<AppLanguages>, 2> entries{{
        {AppLanguages::de, 0, "de"},
        {AppLanguages::en, 1, "en"},
    }};
};

// Casting a stored 2 would make a value that `enumNameView` cannot name. The rows jump from 1 to
// 3, which the check allows because indices only have to increase.
template <> struct EnumTraits<CameraAndMessageType> {
    static constexpr std::string_view typeName = "CameraAndMessageType";
    static constexpr std::array<EnumEntry<CameraAndMessageType>, 8> entries{{
        {CameraAndMessageType::cameraFixed, 0, "cameraFixed"},
        {CameraAndMessageType::cameraMobile, 1, "cameraMobile"},
        {CameraAndMessageType::trafficLightsControl, 3, "trafficLightsControl"},
        {CameraAndMessageType::policeMessage, 4, "policeMessage"},
        {CameraAndMessageType::notKnown, 5, "notKnown"},
        {CameraAndMessageType::constructionSite, 6, "constructionSite"},
        {CameraAndMessageType::longConstructionSite, 7, "longConstructionSite"},
        {CameraAndMessageType::dangerousPlace, 8, "dangerousPlace"},
    }};
};

template <> struct EnumTraits<RouteCallbackScreen> {
    static constexpr std::string_view typeName = "RouteCallbackScreen";
    static constexpr std::array<EnumEntry<RouteCallbackScreen>, 1> entries{{
        {RouteCallbackScreen::unknown, 4, "unknown"},
    }};
};

template <> struct EnumTraits<RoutingConfigurationCallbackScreen> {
    static constexpr std::string_view typeName = "RoutingConfigurationCallbackScreen";
    static constexpr std::array<EnumEntry<RoutingConfigurationCallbackScreen>, 2> entries{{
        {RoutingConfigurationCallbackScreen::routingOverviewScreenCalculation, 0, "routingOverviewScreenCalculation"},
        {RoutingConfigurationCallbackScreen::navigationScreen, 1, "navigationScreen"},
    }};
};

namespace detail {
/** The table and the declared enum agree on every index, in increasing order. */
template <typename E> constexpr bool enumTableMatches()
{
    // Starting at -1 lets the first index be 0 and refuses a negative one.
    int previous = -1;
    for (const auto &entry : EnumTraits<E>::entries) {
        // The first test catches a row whose index differs from the enumerator's number, the
        // second a repeated or misplaced index. Only rows are visited, so an enumerator without a
        // row is not noticed.
        if (static_cast<int>(entry.value) != entry.index || entry.index <= previous)
            return false;
        previous = entry.index;
    }
    return true;
}
} // namespace detail

// Evaluated while compiling, at no cost at run time. A new specialisation needs its own line here,
// since nothing else calls the check.
static_assert(detail::enumTableMatches<ModelState>());
static_assert(detail::enumTableMatches<RouteState>());
static_assert(detail::enumTableMatches<RoutePointType>());
static_assert(detail::enumTableMatches<PlaceType>());
static_assert(detail::enumTableMatches<NotificationClass>());
static_assert(detail::enumTableMatches<TriplogType>());
static_assert(detail::enumTableMatches<TriplogState>());
static_assert(detail::enumTableMatches<CarConsumptionTyreType>());
static_assert(detail::enumTableMatches<CarConsumptionRoofType>());
static_assert(detail::enumTableMatches<CarConsumptionTrailerType>());
static_assert(detail::enumTableMatches<RouteCalculationForVehicle>());
static_assert(detail::enumTableMatches<ChargingProvider>());
static_assert(detail::enumTableMatches<Interfaces>());
static_assert(detail::enumTableMatches<GoogleApiNames>());
static_assert(detail::enumTableMatches<AppLanguages>());
static_assert(detail::enumTableMatches<CameraAndMessageType>());
static_assert(detail::enumTableMatches<RouteCallbackScreen>());
static_assert(detail::enumTableMatches<RoutingConfigurationCallbackScreen>());

} // namespace velumo
