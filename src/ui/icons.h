#pragma once

#include "model/icon_ref.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QStringView>

class QPainter;
class QRectF;

#include <optional>
#include <span>

namespace velumo {

/** The icon fonts the application embeds. Icons are named in one of them: the Material Icons set by
 *  the code points that screens and stored icon texts carry, Material Design Icons by name, and the
 *  two Font Awesome sets by their own code points. */
enum class IconSet { materialIcons, materialDesignIcons, fontAwesomeSolid, fontAwesomeRegular };

/** Every icon the screens show, by meaning. Names of Material Design Icons are kept as they are
 *  (reload, mapOutline, …); the Material Icons and Font Awesome glyphs carry the name of what they
 *  mean. */
enum class Icon {
    accountCheck,
    accountGroup,
    accountPlus,
    alert,
    arrowLeft,
    arrowRight,
    battery,
    calendar,
    carCruiseControl,
    carElectricOutline,
    carMultiple,
    carSelect,
    cardTextOutline,
    chartLine,
    closeCircleOutline,
    cogOutline,
    contentSave,
    crosshairs,
    crosshairsGps,
    deleteEmpty,
    deleteForever,
    deleteForeverOutline,
    earth,
    emailOutline,
    evStation,
    findReplace,
    fingerprint,
    home,
    homeSearch,
    informationBoxOutline,
    lockOutline,
    lockQuestion,
    login,
    logout,
    magnify,
    mapClock,
    mapMarkerCheckOutline,
    mapMarkerDistance,
    mapMarkerMultiple,
    mapMarkerMultipleOutline,
    mapMarkerPlusOutline,
    mapOutline,
    microphone,
    minus,
    navigationOutline,
    navigationVariant,
    navigationVariantOutline,
    pause,
    play,
    playlistEdit,
    plus,
    reload,
    shareVariant,
    starBoxMultiple,
    starOutline,
    tire,
    truckTrailer,
    viewList,
    weightKilogram,
    notificationsUnread,
    notificationsRead,
    bluetooth,
    explanation,
    textMessage,
    clearPoint,
    routePoint,
    currentLocation,
    unknownPoint,
    routeOptions,
    recenter,
    speechOutput,
    instructions,
    chargingStations,
    logViewer,
    info,
    socAtNextStop,
    messages,
    batteryCharging,
    refresh,
    reply,
    work,
    destination,
    colour,
    markedUnread,
    markedRead,
    acceptPositionShare,
    stopPositionShare,
    activeCar,
    inactiveCar,
    passwordHidden,
    passwordShown,
    dragHandle,
    measurementActive,
    legDistance,
    totalDistance,
    arrival,
    drivingTime,
    lastRoutes,
    passengerWeight,
    recuperation,
    auxiliaryPower,
    airResistance,
    consumptionConstant,
    elevationFactor,
    calculateConstants,
    refreshChart,
    saveConsumption,
    userPicture,
    powerOff,
    locationDot,
    locationPin,
    rightFromBracket,
    rightToBracket,
    chargingStation,
    mapLocationDot,
    locationCrosshairs,
    gaugeHigh,
    carBattery,
    file
};

/** One row of the icon catalogue: how an icon is named and which glyph of which font draws it. */
struct IconEntry {
    Icon icon;
    const char16_t *name; ///< the enum's name
    IconSet namedIn;      ///< the set the screens and stored texts name the icon in
    char32_t namedCode;   ///< its code point there (Material Design Icons: its own code point)
    IconSet font;         ///< the font that draws it
    char32_t glyph;       ///< the code point in that font
    bool mirrored;        ///< drawn mirrored in right-to-left layouts
};

/** The catalogue row of an icon. */
[[nodiscard]] const IconEntry &iconEntry(Icon icon);
/** Every row, in the enum's order. */
[[nodiscard]] std::span<const IconEntry> iconCatalogue();

/** The icon that a code point of a set names: "glyph U+E260 of the material icons" is
 *  iconFromCode(IconSet::materialIcons, 0xE260). Nothing for a code point the catalogue lacks. */
[[nodiscard]] std::optional<Icon> iconFromCode(IconSet set, char32_t code);
/** The icon a record carries (a route point's list icon, a marker's glyph). */
[[nodiscard]] std::optional<Icon> iconFromRef(const IconRef &ref);
/** The Material Design Icons icon of that name ("reload", "mapOutline"). */
[[nodiscard]] std::optional<Icon> iconFromName(QStringView name);

/** Registers the embedded fonts once; gives false when one could not be loaded. */
bool loadIconFonts();
/** The family name under which an icon font is registered. */
[[nodiscard]] QString iconFontFamily(IconSet font);
/** The font that draws the icon at the given pixel size. */
[[nodiscard]] QFont iconFont(Icon icon, int pixelSize);
/** The icon's glyph as text, to be drawn in iconFont(). */
[[nodiscard]] QString iconGlyphText(Icon icon);
/** The icon drawn in a square of `pixelSize` logical pixels at the given device pixel ratio. */
[[nodiscard]] QPixmap iconPixmap(Icon icon, int pixelSize, const QColor &color, qreal devicePixelRatio = 1.0);
/** Draws the icon centred in the box, as large as the box's shorter side. */
void paintIcon(QPainter &painter, const QRectF &box, Icon icon, const QColor &color, bool rightToLeft = false);

} // namespace velumo
