#include "ui/icons.h"

#include "platform/log.h"

#include <QFontDatabase>
#include <QHash>
#include <QPainter>

#include <array>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// Material Design Icons are named by name and drawn with their own code point; the Material Icons
// code points on the left are the ones screens and stored texts name, drawn with the glyph of the
// same meaning in Google's Material Icons font; Font Awesome code points are the fonts' own.
constexpr IconEntry kCatalogue[] = {
    {Icon::accountCheck, u"accountCheck", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0008, false},
    {Icon::accountGroup, u"accountGroup", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0849, false},
    {Icon::accountPlus, u"accountPlus", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0014, false},
    {Icon::alert, u"alert", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0026, false},
    {Icon::arrowLeft, u"arrowLeft", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF004D, false},
    {Icon::arrowRight, u"arrowRight", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0054, false},
    {Icon::battery, u"battery", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0079, false},
    {Icon::calendar, u"calendar", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF00ED, false},
    {Icon::carCruiseControl, u"carCruiseControl", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0D60, false},
    {Icon::carElectricOutline, u"carElectricOutline", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF15B5, false},
    {Icon::carMultiple, u"carMultiple", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0B6E, false},
    {Icon::carSelect, u"carSelect", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF1879, false},
    {Icon::cardTextOutline, u"cardTextOutline", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0B78, false},
    {Icon::chartLine, u"chartLine", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF012A, false},
    {Icon::closeCircleOutline, u"closeCircleOutline", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF015A, false},
    {Icon::cogOutline, u"cogOutline", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF08BB, false},
    {Icon::contentSave, u"contentSave", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0193, false},
    {Icon::crosshairs, u"crosshairs", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF01A3, false},
    {Icon::crosshairsGps, u"crosshairsGps", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF01A4, false},
    {Icon::deleteEmpty, u"deleteEmpty", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF06CC, false},
    {Icon::deleteForever, u"deleteForever", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF05E8, false},
    {Icon::deleteForeverOutline, u"deleteForeverOutline", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0B89, false},
    {Icon::earth, u"earth", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF01E7, false},
    {Icon::emailOutline, u"emailOutline", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF01F0, false},
    {Icon::evStation, u"evStation", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF05F1, false},
    {Icon::findReplace, u"findReplace", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF06D4, false},
    {Icon::fingerprint, u"fingerprint", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0237, false},
    {Icon::home, u"home", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF02DC, false},
    {Icon::homeSearch, u"homeSearch", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF13B0, false},
    {Icon::informationBoxOutline, u"informationBoxOutline", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF1C66, false},
    {Icon::lockOutline, u"lockOutline", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0341, false},
    {Icon::lockQuestion, u"lockQuestion", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF08EF, false},
    {Icon::login, u"login", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0342, false},
    {Icon::logout, u"logout", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0343, false},
    {Icon::mapClock, u"mapClock", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0D1E, false},
    {Icon::mapMarkerCheckOutline, u"mapMarkerCheckOutline", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF12FB, false},
    {Icon::mapMarkerDistance, u"mapMarkerDistance", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF08F0, false},
    {Icon::mapMarkerMultiple, u"mapMarkerMultiple", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0350, false},
    {Icon::mapMarkerMultipleOutline, u"mapMarkerMultipleOutline", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF1277, false},
    {Icon::mapMarkerPlusOutline, u"mapMarkerPlusOutline", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF12F8, false},
    {Icon::mapOutline, u"mapOutline", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0982, false},
    {Icon::microphone, u"microphone", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF036C, false},
    {Icon::minus, u"minus", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0374, false},
    {Icon::navigationOutline, u"navigationOutline", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF1607, false},
    {Icon::navigationVariant, u"navigationVariant", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF18F0, false},
    {Icon::navigationVariantOutline, u"navigationVariantOutline", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF18F1, false},
    {Icon::pause, u"pause", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF03E4, false},
    {Icon::play, u"play", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF040A, false},
    {Icon::playlistEdit, u"playlistEdit", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0900, false},
    {Icon::plus, u"plus", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0415, false},
    {Icon::reload, u"reload", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0453, false},
    {Icon::shareVariant, u"shareVariant", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0497, false},
    {Icon::starBoxMultiple, u"starBoxMultiple", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF1286, false},
    {Icon::starOutline, u"starOutline", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF04D2, false},
    {Icon::tire, u"tire", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF1896, false},
    {Icon::truckTrailer, u"truckTrailer", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0727, false},
    {Icon::viewList, u"viewList", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF0572, false},
    {Icon::weightKilogram, u"weightKilogram", IconSet::materialDesignIcons, 0x0, IconSet::materialDesignIcons, 0xF05A2, false},
    {Icon::notificationsUnread, u"notificationsUnread", IconSet::materialIcons, 0xE260, IconSet::materialIcons, 0xE7F7, false},
    {Icon::notificationsRead, u"notificationsRead", IconSet::materialIcons, 0xE155, IconSet::materialIcons, 0xE7F5, false},
    {Icon::bluetooth, u"bluetooth", IconSet::materialIcons, 0xE0E4, IconSet::materialIcons, 0xE1A7, false},
    {Icon::explanation, u"explanation", IconSet::materialIcons, 0xE30B, IconSet::materialIcons, 0xE8FD, true},
    {Icon::textMessage, u"textMessage", IconSet::materialIcons, 0xE153, IconSet::materialIcons, 0xE0B7, false},
    {Icon::clearPoint, u"clearPoint", IconSet::materialIcons, 0xE3E1, IconSet::materialIcons, 0xE14C, false},
    {Icon::routePoint, u"routePoint", IconSet::materialIcons, 0xE41E, IconSet::materialIcons, 0xE55D, false},
    {Icon::currentLocation, u"currentLocation", IconSet::materialIcons, 0xE418, IconSet::materialIcons, 0xE55C, false},
    {Icon::unknownPoint, u"unknownPoint", IconSet::materialIcons, 0xE4C9, IconSet::materialIcons, 0xE575, false},
    {Icon::routeOptions, u"routeOptions", IconSet::materialIcons, 0xE220, IconSet::materialIcons, 0xE429, false},
    {Icon::recenter, u"recenter", IconSet::materialIcons, 0xE14C, IconSet::materialIcons, 0xE3B4, false},
    {Icon::speechOutput, u"speechOutput", IconSet::materialIcons, 0xE6C5, IconSet::materialIcons, 0xE050, false},
    {Icon::instructions, u"instructions", IconSet::materialIcons, 0xE0AC, IconSet::materialIcons, 0xE988, false},
    {Icon::chargingStations, u"chargingStations", IconSet::materialIcons, 0xE23D, IconSet::materialIcons, 0xE56D, false},
    {Icon::logViewer, u"logViewer", IconSet::materialIcons, 0xE44C, IconSet::materialIcons, 0xE26C, false},
    {Icon::info, u"info", IconSet::materialIcons, 0xE33C, IconSet::materialIcons, 0xE88E, false},
    {Icon::socAtNextStop, u"socAtNextStop", IconSet::materialIcons, 0xE152, IconSet::materialIcons, 0xE1A5, false},
    {Icon::messages, u"messages", IconSet::materialIcons, 0xE4CC, IconSet::materialIcons, 0xE625, false},
    {Icon::batteryCharging, u"batteryCharging", IconSet::materialIcons, 0xE0D1, IconSet::materialIcons, 0xE1A3, false},
    {Icon::refresh, u"refresh", IconSet::materialIcons, 0xE514, IconSet::materialIcons, 0xE5D5, false},
    {Icon::reply, u"reply", IconSet::materialIcons, 0xE528, IconSet::materialIcons, 0xE15E, true},
    {Icon::work, u"work", IconSet::materialIcons, 0xE6F2, IconSet::materialIcons, 0xE8F9, false},
    {Icon::destination, u"destination", IconSet::materialIcons, 0xE3AB, IconSet::materialIcons, 0xE0C8, false},
    {Icon::colour, u"colour", IconSet::materialIcons, 0xEF6B, IconSet::materialIcons, 0xE40A, false},
    {Icon::markedUnread, u"markedUnread", IconSet::materialIcons, 0xF1B5, IconSet::materialIcons, 0xF18A, false},
    {Icon::markedRead, u"markedRead", IconSet::materialIcons, 0xF1B6, IconSet::materialIcons, 0xF18C, false},
    {Icon::acceptPositionShare, u"acceptPositionShare", IconSet::materialIcons, 0xF204, IconSet::materialIcons, 0xF05F, false},
    {Icon::stopPositionShare, u"stopPositionShare", IconSet::materialIcons, 0xE607, IconSet::materialIcons, 0xE1B6, false},
    {Icon::activeCar, u"activeCar", IconSet::materialIcons, 0xF44F, IconSet::materialIcons, 0xE9F6, false},
    {Icon::inactiveCar, u"inactiveCar", IconSet::materialIcons, 0xF44E, IconSet::materialIcons, 0xE9F5, false},
    {Icon::passwordHidden, u"passwordHidden", IconSet::materialIcons, 0xE6BD, IconSet::materialIcons, 0xE8F4, false},
    {Icon::passwordShown, u"passwordShown", IconSet::materialIcons, 0xE6BE, IconSet::materialIcons, 0xE8F5, false},
    {Icon::dragHandle, u"dragHandle", IconSet::materialIcons, 0xE206, IconSet::materialIcons, 0xE25D, false},
    {Icon::measurementActive, u"measurementActive", IconSet::materialIcons, 0xE163, IconSet::materialIcons, 0xE061, false},
    {Icon::legDistance, u"legDistance", IconSet::materialIcons, 0xEE44, IconSet::materialIcons, 0xEACD, false},
    {Icon::totalDistance, u"totalDistance", IconSet::materialIcons, 0xE5F1, IconSet::materialIcons, 0xE41C, false},
    {Icon::arrival, u"arrival", IconSet::materialIcons, 0xE1BE, IconSet::materialIcons, 0xF06E, false},
    {Icon::drivingTime, u"drivingTime", IconSet::materialIcons, 0xE660, IconSet::materialIcons, 0xE425, false},
    {Icon::lastRoutes, u"lastRoutes", IconSet::materialIcons, 0xE671, IconSet::materialIcons, 0xE889, false},
    {Icon::passengerWeight, u"passengerWeight", IconSet::materialIcons, 0xE2EB, IconSet::materialIcons, 0xF233, false},
    {Icon::recuperation, u"recuperation", IconSet::materialIcons, 0xF055A, IconSet::materialIcons, 0xE760, false},
    {Icon::auxiliaryPower, u"auxiliaryPower", IconSet::materialIcons, 0xE4E0, IconSet::materialIcons, 0xF102, false},
    {Icon::airResistance, u"airResistance", IconSet::materialIcons, 0xE064, IconSet::materialIcons, 0xEFD8, false},
    {Icon::consumptionConstant, u"consumptionConstant", IconSet::materialIcons, 0xF0793, IconSet::materialIcons, 0xEC1C, false},
    {Icon::elevationFactor, u"elevationFactor", IconSet::materialIcons, 0xF04C0, IconSet::materialIcons, 0xE564, false},
    {Icon::calculateConstants, u"calculateConstants", IconSet::materialIcons, 0xE0BE, IconSet::materialIcons, 0xEA5F, false},
    {Icon::refreshChart, u"refreshChart", IconSet::materialIcons, 0xEF10, IconSet::materialIcons, 0xE863, false},
    {Icon::saveConsumption, u"saveConsumption", IconSet::materialIcons, 0xE550, IconSet::materialIcons, 0xE161, false},
    {Icon::userPicture, u"userPicture", IconSet::materialIcons, 0xEE35, IconSet::materialIcons, 0xE853, false},
    {Icon::powerOff, u"powerOff", IconSet::fontAwesomeSolid, 0xF011, IconSet::fontAwesomeSolid, 0xF011, false},
    {Icon::locationDot, u"locationDot", IconSet::fontAwesomeSolid, 0xF3C5, IconSet::fontAwesomeSolid, 0xF3C5, false},
    {Icon::locationPin, u"locationPin", IconSet::fontAwesomeSolid, 0xF041, IconSet::fontAwesomeSolid, 0xF041, false},
    {Icon::rightFromBracket, u"rightFromBracket", IconSet::fontAwesomeSolid, 0xF2F5, IconSet::fontAwesomeSolid, 0xF2F5, false},
    {Icon::rightToBracket, u"rightToBracket", IconSet::fontAwesomeSolid, 0xF2F6, IconSet::fontAwesomeSolid, 0xF2F6, false},
    {Icon::chargingStation, u"chargingStation", IconSet::fontAwesomeSolid, 0xF5E7, IconSet::fontAwesomeSolid, 0xF5E7, false},
    {Icon::mapLocationDot, u"mapLocationDot", IconSet::fontAwesomeSolid, 0xF5A0, IconSet::fontAwesomeSolid, 0xF5A0, false},
    {Icon::locationCrosshairs, u"locationCrosshairs", IconSet::fontAwesomeSolid, 0xF601, IconSet::fontAwesomeSolid, 0xF601, false},
    {Icon::gaugeHigh, u"gaugeHigh", IconSet::fontAwesomeSolid, 0xF625, IconSet::fontAwesomeSolid, 0xF625, false},
    {Icon::carBattery, u"carBattery", IconSet::fontAwesomeSolid, 0xF5DF, IconSet::fontAwesomeSolid, 0xF5DF, false},
    {Icon::file, u"file", IconSet::fontAwesomeRegular, 0xF15B, IconSet::fontAwesomeRegular, 0xF15B, false},
};

constexpr bool catalogueFollowsEnum()
{
    for (std::size_t i = 0; i < std::size(kCatalogue); ++i) {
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

constexpr FontFile kFontFiles[] = {
    {IconSet::materialIcons, u":/fonts/MaterialIcons-Regular.ttf"},
    {IconSet::materialDesignIcons, u":/fonts/materialdesignicons-webfont.ttf"},
    {IconSet::fontAwesomeSolid, u":/fonts/fa-solid-900.ttf"},
    {IconSet::fontAwesomeRegular, u":/fonts/fa-regular-400.ttf"},
};

struct LoadedFonts {
    bool ok = true;
    std::array<QString, 4> families;
};

const LoadedFonts &loadedFonts()
{
    static const LoadedFonts fonts = [] {
        LoadedFonts loaded;
        for (const FontFile &file : kFontFiles) {
            const QString path = QString::fromUtf16(file.resource);
            const int id = QFontDatabase::addApplicationFont(path);
            const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            if (families.isEmpty()) {
                appLogger()->error("icons - loadIconFonts: cannot load {}", path);
                loaded.ok = false;
                continue;
            }
            loaded.families[static_cast<std::size_t>(file.set)] = families.first();
        }
        return loaded;
    }();
    return fonts;
}

} // namespace

const IconEntry &iconEntry(Icon icon)
{
    return kCatalogue[static_cast<std::size_t>(icon)];
}

std::span<const IconEntry> iconCatalogue()
{
    return kCatalogue;
}

std::optional<Icon> iconFromCode(IconSet set, char32_t code)
{
    static const QHash<quint64, Icon> byCode = [] {
        QHash<quint64, Icon> map;
        for (const IconEntry &entry : kCatalogue)
            map.insert((quint64(entry.namedIn) << 32) | entry.namedCode, entry.icon);
        return map;
    }();
    const auto found = byCode.constFind((quint64(set) << 32) | code);
    if (found == byCode.constEnd())
        return std::nullopt;
    return *found;
}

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
    return loadedFonts().ok;
}

QString iconFontFamily(IconSet font)
{
    return loadedFonts().families[static_cast<std::size_t>(font)];
}

QFont iconFont(Icon icon, int pixelSize)
{
    const IconEntry &entry = iconEntry(icon);
    QFont font(iconFontFamily(entry.font));
    font.setPixelSize(std::max(1, pixelSize));
    // Both Font Awesome faces share one family name; the weight picks the face.
    font.setWeight(entry.font == IconSet::fontAwesomeSolid ? QFont::Black : QFont::Normal);
    // A glyph the font lacks must not be drawn from another font under the same code point.
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QString iconText(Icon icon)
{
    const char32_t glyph = iconEntry(icon).glyph;
    return QString::fromUcs4(&glyph, 1);
}

QPixmap iconPixmap(Icon icon, int pixelSize, const QColor &color, qreal devicePixelRatio)
{
    const int side = std::max(1, pixelSize);
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintIcon(painter, QRectF(0, 0, side, side), icon, color);
    return pixmap;
}

void paintIcon(QPainter &painter, const QRectF &box, Icon icon, const QColor &color, bool rightToLeft)
{
    const IconEntry &entry = iconEntry(icon);
    const int pixelSize = static_cast<int>(std::min(box.width(), box.height()));
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(iconFont(icon, pixelSize));
    painter.setPen(color);
    if (entry.mirrored && rightToLeft) {
        painter.translate(box.center().x() * 2, 0);
        painter.scale(-1, 1);
    }
    painter.drawText(box, Qt::AlignCenter, iconText(icon));
    painter.restore();
}

} // namespace velumo
