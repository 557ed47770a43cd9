/*
 * Maps each icon to a font and a code point, and draws it as text. A drawing call goes from the
 * enum value to its catalogue row, then to the family of the row's font, and finally paints a
 * single glyph. Lookups in the other direction turn stored codes or names back into enum values.
 * Fonts are registered once per set, on first use or all together through loadIconFonts().
 * QFontDatabase needs the application object, so the first use must come after that object is
 * created.
 */
#include "ui/icons.h"

#include "platform/log.h"

#include <QFontDatabase>
#include <QHash>
#include <QResource>
#include <QPainter>

#include <array>
#include <mutex>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// The same code point serves for lookup and for drawing. These row helpers are constexpr so that
// the catalogue can be checked while compiling.
constexpr IconEntry mdi(Icon icon, const char16_t *name, char32_t code)
{
    return {icon, name, IconSet::materialDesignIcons, code, IconSet::materialDesignIcons, code, false};
}

// Takes two code points that must not be swapped: `named` is what lookups match, `glyph` is what
// is drawn. The ranges overlap: 0xE14C is the glyph of clearPoint but the named code of recenter.
// `mirrored` marks glyphs that are flipped in right-to-left layouts.
constexpr IconEntry material(Icon icon, const char16_t *name, char32_t named, char32_t glyph, bool mirrored = false)
{
    return {icon, name, IconSet::materialIcons, named, IconSet::materialIcons, glyph, mirrored};
}

constexpr IconEntry solid(Icon icon, const char16_t *name, char32_t code)
{
    return {icon, name, IconSet::fontAwesomeSolid, code, IconSet::fontAwesomeSolid, code, false};
}

constexpr IconEntry regular(Icon icon, const char16_t *name, char32_t code)
{
    return {icon, name, IconSet::fontAwesomeRegular, code, IconSet::fontAwesomeRegular, code, false};
}

// Material Design Icons are named by name and drawn with their own code point; the Material Icons
// code points (third column) are the ones screens and stored texts name, drawn with the glyph of the
// same meaning in Google's Material Icons font; Font Awesome code points are the fonts' own.
// clang-format off
constexpr IconEntry kCatalogue[] = {
    mdi(Icon::accountCheck, u"accountCheck", 0xF0008),
    mdi(Icon::accountGroup, u"accountGroup", 0xF0849),
    mdi(Icon::accountPlus, u"accountPlus", 0xF0014),
    mdi(Icon::alert, u"alert", 0xF0026),
    mdi(Icon::arrowLeft, u"arrowLeft", 0xF004D),
    mdi(Icon::arrowRight, u"arrowRight", 0xF0054),
    mdi(Icon::battery, u"battery", 0xF0079),
    mdi(Icon::calendar, u"calendar", 0xF00ED),
    mdi(Icon::carCruiseControl, u"carCruiseControl", 0xF0D60),
    mdi(Icon::carElectricOutline, u"carElectricOutline", 0xF15B5),
    mdi(Icon::carMultiple, u"carMultiple", 0xF0B6E),
    mdi(Icon::carSelect, u"carSelect", 0xF1879),
    mdi(Icon::cardTextOutline, u"cardTextOutline", 0xF0B78),
    mdi(Icon::chartLine, u"chartLine", 0xF012A),
    mdi(Icon::closeCircleOutline, u"closeCircleOutline", 0xF015A),
    mdi(Icon::cogOutline, u"cogOutline", 0xF08BB),
    mdi(Icon::contentSave, u"contentSave", 0xF0193),
    mdi(Icon::crosshairs, u"crosshairs", 0xF01A3),
    mdi(Icon::crosshairsGps, u"crosshairsGps", 0xF01A4),
    mdi(Icon::deleteEmpty, u"deleteEmpty", 0xF06CC),
    mdi(Icon::deleteForever, u"deleteForever", 0xF05E8),
    mdi(Icon::deleteForeverOutline, u"deleteForeverOutline", 0xF0B89),
    mdi(Icon::earth, u"earth", 0xF01E7),
    mdi(Icon::emailOutline, u"emailOutline", 0xF01F0),
    mdi(Icon::evStation, u"evStation", 0xF05F1),
    mdi(Icon::findReplace, u"findReplace", 0xF06D4),
    mdi(Icon::fingerprint, u"fingerprint", 0xF0237),
    mdi(Icon::home, u"home", 0xF02DC),
    mdi(Icon::homeSearch, u"homeSearch", 0xF13B0),
    mdi(Icon::informationBoxOutline, u"informationBoxOutline", 0xF1C66),
    mdi(Icon::lockOutline, u"lockOutline", 0xF0341),
    mdi(Icon::lockQuestion, u"lockQuestion", 0xF08EF),
    mdi(Icon::login, u"login", 0xF0342),
    mdi(Icon::logout, u"logout", 0xF0343),
    mdi(Icon::magnify, u"magnify", 0xF0349),
    mdi(Icon::mapClock, u"mapClock", 0xF0D1E),
    mdi(Icon::mapMarkerCheckOutline, u"mapMarkerCheckOutline", 0xF12FB),
    mdi(Icon::mapMarkerDistance, u"mapMarkerDistance", 0xF08F0),
    mdi(Icon::mapMarkerMultiple, u"mapMarkerMultiple", 0xF0350),
    mdi(Icon::mapMarkerMultipleOutline, u"mapMarkerMultipleOutline", 0xF1277),
    mdi(Icon::mapMarkerPlusOutline, u"mapMarkerPlusOutline", 0xF12F8),
    mdi(Icon::mapOutline, u"mapOutline", 0xF0982),
    mdi(Icon::microphone, u"microphone", 0xF036C),
    mdi(Icon::minus, u"minus", 0xF0374),
    mdi(Icon::navigationOutline, u"navigationOutline", 0xF1607),
    mdi(Icon::navigationVariant, u"navigationVariant", 0xF18F0),
    mdi(Icon::navigationVariantOutline, u"navigationVariantOutline", 0xF18F1),
    mdi(Icon::pause, u"pause", 0xF03E4),
    mdi(Icon::play, u"play", 0xF040A),
    mdi(Icon::playlistEdit, u"playlistEdit", 0xF0900),
    mdi(Icon::plus, u"plus", 0xF0415),
    mdi(Icon::reload, u"reload", 0xF0453),
    mdi(Icon::shareVariant, u"shareVariant", 0xF0497),
    mdi(Icon::starBoxMultiple, u"starBoxMultiple", 0xF1286),
    mdi(Icon::starOutline, u"starOutline", 0xF04D2),
    mdi(Icon::tire, u"tire", 0xF1896),
    mdi(Icon::truckTrailer, u"truckTrailer", 0xF0727),
    mdi(Icon::viewList, u"viewList", 0xF0572),
    mdi(Icon::weightKilogram, u"weightKilogram", 0xF05A2),
    material(Icon::notificationsUnread, u"notificationsUnread", 0xE260, 0xE7F7), // notifications_active
    material(Icon::notificationsRead, u"notificationsRead", 0xE155, 0xE7F5), // notifications_none
    material(Icon::bluetooth, u"bluetooth", 0xE0E4, 0xE1A7), // bluetooth
    material(Icon::explanation, u"explanation", 0xE30B, 0xE8FD, true), // help_outline
    material(Icon::textMessage, u"textMessage", 0xE153, 0xE0B7), // chat
    material(Icon::clearPoint, u"clearPoint", 0xE3E1, 0xE14C), // clear
    material(Icon::routePoint, u"routePoint", 0xE41E, 0xE55D), // navigation
    material(Icon::currentLocation, u"currentLocation", 0xE418, 0xE55C), // my_location
    material(Icon::unknownPoint, u"unknownPoint", 0xE4C9, 0xE575), // not_listed_location
    material(Icon::routeOptions, u"routeOptions", 0xE220, 0xE429), // tune
    material(Icon::recenter, u"recenter", 0xE14C, 0xE3B4), // center_focus_strong
    material(Icon::speechOutput, u"speechOutput", 0xE6C5, 0xE050), // volume_up
    material(Icon::instructions, u"instructions", 0xE0AC, 0xE988), // assistant_direction
    material(Icon::chargingStations, u"chargingStations", 0xE23D, 0xE56D), // ev_station
    material(Icon::logViewer, u"logViewer", 0xE44C, 0xE26C), // notes
    material(Icon::info, u"info", 0xE33C, 0xE88E), // info
    material(Icon::socAtNextStop, u"socAtNextStop", 0xE152, 0xE1A5), // battery_std
    material(Icon::messages, u"messages", 0xE4CC, 0xE625), // sms
    material(Icon::batteryCharging, u"batteryCharging", 0xE0D1, 0xE1A3), // battery_charging_full
    material(Icon::refresh, u"refresh", 0xE514, 0xE5D5), // refresh
    material(Icon::reply, u"reply", 0xE528, 0xE15E, true), // reply
    material(Icon::work, u"work", 0xE6F2, 0xE8F9), // work
    material(Icon::destination, u"destination", 0xE3AB, 0xE0C8), // location_on
    material(Icon::colour, u"colour", 0xEF6B, 0xE40A), // palette
    material(Icon::markedUnread, u"markedUnread", 0xF1B5, 0xF18A), // mark_email_unread
    material(Icon::markedRead, u"markedRead", 0xF1B6, 0xF18C), // mark_email_read
    material(Icon::acceptPositionShare, u"acceptPositionShare", 0xF204, 0xF05F), // share_location
    material(Icon::stopPositionShare, u"stopPositionShare", 0xE607, 0xE1B6), // location_disabled
    material(Icon::activeCar, u"activeCar", 0xF44F, 0xE9F6), // toggle_on
    material(Icon::inactiveCar, u"inactiveCar", 0xF44E, 0xE9F5), // toggle_off
    material(Icon::passwordHidden, u"passwordHidden", 0xE6BD, 0xE8F4), // visibility
    material(Icon::passwordShown, u"passwordShown", 0xE6BE, 0xE8F5), // visibility_off
    material(Icon::dragHandle, u"dragHandle", 0xE206, 0xE25D), // drag_handle
    material(Icon::measurementActive, u"measurementActive", 0xE163, 0xE061), // fiber_manual_record
    material(Icon::legDistance, u"legDistance", 0xEE44, 0xEACD), // route
    material(Icon::totalDistance, u"totalDistance", 0xE5F1, 0xE41C), // straighten
    material(Icon::arrival, u"arrival", 0xE1BE, 0xF06E), // sports_score
    material(Icon::drivingTime, u"drivingTime", 0xE660, 0xE425), // timer
    material(Icon::lastRoutes, u"lastRoutes", 0xE671, 0xE889), // history
    material(Icon::passengerWeight, u"passengerWeight", 0xE2EB, 0xF233), // groups
    material(Icon::recuperation, u"recuperation", 0xF055A, 0xE760), // recycling
    material(Icon::auxiliaryPower, u"auxiliaryPower", 0xE4E0, 0xF102), // electrical_services
    material(Icon::airResistance, u"airResistance", 0xE064, 0xEFD8), // air
    material(Icon::consumptionConstant, u"consumptionConstant", 0xF0793, 0xEC1C), // electric_bolt
    material(Icon::elevationFactor, u"elevationFactor", 0xF04C0, 0xE564), // terrain
    material(Icon::calculateConstants, u"calculateConstants", 0xE0BE, 0xEA5F), // calculate
    material(Icon::refreshChart, u"refreshChart", 0xEF10, 0xE863), // autorenew
    material(Icon::saveConsumption, u"saveConsumption", 0xE550, 0xE161), // save
    material(Icon::userPicture, u"userPicture", 0xEE35, 0xE853), // account_circle
    solid(Icon::powerOff, u"powerOff", 0xF011),
    solid(Icon::locationDot, u"locationDot", 0xF3C5),
    solid(Icon::locationPin, u"locationPin", 0xF041),
    solid(Icon::rightFromBracket, u"rightFromBracket", 0xF2F5),
    solid(Icon::rightToBracket, u"rightToBracket", 0xF2F6),
    solid(Icon::chargingStation, u"chargingStation", 0xF5E7),
    solid(Icon::mapLocationDot, u"mapLocationDot", 0xF5A0),
    solid(Icon::locationCrosshairs, u"locationCrosshairs", 0xF601),
    solid(Icon::gaugeHigh, u"gaugeHigh", 0xF625),
    solid(Icon::carBattery, u"carBattery", 0xF5DF),
    regular(Icon::file, u"file", 0xF15B),
};
// clang-format on

constexpr bool catalogueFollowsEnum()
{
    for (std::size_t i = 0; i < std::size(kCatalogue); ++i) {
        // iconEntry() uses the enum value as the row index, so a row out of place would make an
        // icon draw as its neighbour. Inserting an enumerator in the middle needs its row at the
        // same position.
        if (static_cast<std::size_t>(kCatalogue[i].icon) != i)
            return false;
    }
    return true;
}
static_assert(catalogueFollowsEnum(), "the catalogue rows follow the order of the Icon enum");

struct FontFile {
    IconSet set;
    const char16_t *resource;
};

// The rows may stand in any order, since they are searched by set. Their number matters: it sizes
// the slots in iconSetFamily(), which are indexed by the IconSet value, so each value used must be
// below it.
constexpr FontFile kFontFiles[] = {
    {IconSet::materialIcons, u":/fonts/MaterialIcons-Regular.ttf"},
    {IconSet::materialDesignIcons, u":/fonts/materialdesignicons-webfont.ttf"},
    {IconSet::fontAwesomeSolid, u":/fonts/fa-solid-900.ttf"},
    {IconSet::fontAwesomeRegular, u":/fonts/fa-regular-400.ttf"},
};

/** Registers one icon font where the program holds it: the fonts are embedded uncompressed, so the font
 * database reads the mapped bytes in place instead of an inflated heap copy of up to 1.3 MB per font. */
QString registerIconFont(const FontFile &file)
{
    const QString path = QString::fromUtf16(file.resource);
    const QResource resource(path);
    int id = -1;
    // fromRawData() does not copy, so the bytes must outlive the font; embedded resource data
    // does. For a compressed resource, data() gives the compressed bytes, which are no font, so
    // that case is loaded through its path instead.
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.data() != nullptr)
        id = QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size())));
    else
        id = QFontDatabase::addApplicationFont(path);
    // Registration reports failure as -1. A failed id and a font without families both lead to the
    // empty result below.
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (families.isEmpty()) {
        // The empty string returned here is the failure sign that loadIconFonts() tests for.
        appLogger()->error("icons - loadIconFonts: cannot load {}", path);
        return {};
    }
    return families.first();
}

/** Each icon set's family, registered on first use where the application's look has not already
 * registered all sets at once (tests and tools that draw icons without it). */
const QString &iconSetFamily(IconSet set)
{
    // One flag per set lets each font load on its own, so drawing an icon of one set does not load
    // the others. A once_flag can be neither copied nor moved, so the slots are built in place in
    // a fixed array.
    struct Slot {
        std::once_flag once;
        QString family;
    };
    static std::array<Slot, std::size(kFontFiles)> slots;
    const auto index = static_cast<std::size_t>(set);
    Slot &slot = slots[index];
    // Concurrent first callers wait here until the family is stored. A failed load counts as done:
    // the family stays empty, the error is logged once, and there is no second attempt.
    std::call_once(slot.once, [&] {
        for (const FontFile &file : kFontFiles)
            if (file.set == set)
                slot.family = registerIconFont(file);
    });
    // The slot is static and is not written after the call above, so the reference stays valid for
    // callers.
    return slot.family;
}

} // namespace

const IconEntry &iconEntry(Icon icon)
{
    // A direct index without a bounds check: `icon` must be a real enumerator. The row lives in
    // the static catalogue, so the reference can be kept.
    return kCatalogue[static_cast<std::size_t>(icon)];
}

std::span<const IconEntry> iconCatalogue()
{
    return kCatalogue;
}

// Looks up the code an icon is named by, not the one it is drawn with. In the Material Icons set
// 0xE14C therefore gives recenter, although clearPoint is drawn with that code. An unknown pair
// gives no value.
std::optional<Icon> iconFromCode(IconSet set, char32_t code)
{
    // Built on the first call and only read afterwards. The key holds the set in the upper 32 bits
    // and the code in the lower: set value 2 with code 0xF011 gives 0x20000F011. This keeps equal
    // codes of different fonts apart.
    static const QHash<quint64, Icon> byCode = [] {
        QHash<quint64, Icon> map;
        // If two rows shared a set and a named code, the later one would replace the earlier, so
        // this pair should stay unique in the catalogue.
        for (const IconEntry &entry : kCatalogue)
            map.insert((quint64(entry.namedIn) << 32) | entry.namedCode, entry.icon);
        return map;
    }();
    // Must form the key exactly as the map's builder does, or nothing is found.
    const auto found = byCode.constFind((quint64(set) << 32) | code);
    if (found == byCode.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<Icon> iconFromRef(const IconRef &ref)
{
    // Material Design Icons have no case here; they are looked up by name in iconFromName().
    switch (ref.font) {
    case IconFont::material:
        return iconFromCode(IconSet::materialIcons, ref.codePoint);
    case IconFont::fontAwesomeSolid:
        return iconFromCode(IconSet::fontAwesomeSolid, ref.codePoint);
    case IconFont::fontAwesomeRegular:
        return iconFromCode(IconSet::fontAwesomeRegular, ref.codePoint);
    }
    return std::nullopt;
}

// Searches the Material Design Icons rows alone, with an exact, case-sensitive match. "home" is
// found, while "reply" is not, although a Material Icons row bears that name.
std::optional<Icon> iconFromName(QStringView name)
{
    for (const IconEntry &entry : kCatalogue) {
        if (entry.namedIn == IconSet::materialDesignIcons && name == QStringView(entry.name))
            return entry.icon;
    }
    return std::nullopt;
}

bool loadIconFonts()
{
    bool ok = true;
    // The family is requested before `ok` is tested; the other way round, the first failure would
    // short-circuit and leave the remaining fonts unloaded and their errors unlogged.
    for (const FontFile &file : kFontFiles)
        ok = !iconSetFamily(file.set).isEmpty() && ok;
    return ok;
}

// Registers the font if that has not happened yet; empty when the font could not be loaded.
QString iconFontFamily(IconSet font)
{
    return iconSetFamily(font);
}

QFont iconFont(Icon icon, int pixelSize)
{
    const IconEntry &entry = iconEntry(icon);
    QFont font(iconFontFamily(entry.font));
    // QFont rejects pixel sizes of zero or less, which a collapsed widget can lead to.
    font.setPixelSize(std::max(1, pixelSize));
    // Both Font Awesome faces share one family name; the weight picks the face.
    font.setWeight(entry.font == IconSet::fontAwesomeSolid ? QFont::Black : QFont::Normal);
    // A glyph the font lacks must not be drawn from another font under the same code point.
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QString iconGlyphText(Icon icon)
{
    const char32_t glyph = iconEntry(icon).glyph;
    // Code points above 0xFFFF take two UTF-16 units, so the text can have length 2 for one glyph:
    // 0xF0008 becomes 0xDB80 0xDC08. A single QChar could not hold it.
    return QString::fromUcs4(&glyph, 1);
}

QPixmap iconPixmap(Icon icon, int pixelSize, const QColor &color, qreal devicePixelRatio)
{
    const int side = std::max(1, pixelSize);
    // Allocated in device pixels: 24 at a ratio of 2 gives 48 by 48.
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    // Set before the painter opens, so that it works in logical units: drawing into 0 to 24 then
    // fills all 48 device pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content, and the glyph covers only part of it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintIcon(painter, QRectF(0, 0, side, side), icon, color);
    return pixmap;
}

void paintIcon(QPainter &painter, const QRectF &box, Icon icon, const QColor &color, bool rightToLeft)
{
    const IconEntry &entry = iconEntry(icon);
    // The smaller side decides, and the fraction is dropped so that the font size does not exceed
    // the box: 23.9 by 30 gives 23.
    const int pixelSize = static_cast<int>(std::min(box.width(), box.height()));
    // Font, pen, hints and transform are all changed below; restoring them lets callers go on with
    // their own painter state.
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(iconFont(icon, pixelSize));
    painter.setPen(color);
    if (entry.mirrored && rightToLeft) {
        // Together the two steps map x to 2 * centre - x, a flip about the box's own vertical
        // axis. For a box from 10 to 34 the centre is 22, so 10 lands on 34 and the icon stays in
        // its place. Scaling alone would flip it about the origin, away from the box.
        painter.translate(box.center().x() * 2, 0);
        painter.scale(-1, 1);
    }
    // The alignment centres the glyph in the box, so a box that is not square leaves equal space
    // on both sides.
    painter.drawText(box, Qt::AlignCenter, iconGlyphText(icon));
    painter.restore();
}

} // namespace velumo
