#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace velumo {

/** A colour as data: 32 bits ARGB, alpha in bits 24–31, red 16–23, green 8–15, blue 0–7.
 *  The model layer holds colours this way so that it needs no GUI module; the UI turns it into a
 *  QColor (`QColor::fromRgba(argb)`). Written as 0xAARRGGBB like the stored text. */
struct Color {
    quint32 argb = 0; ///< 0 is fully transparent black

    [[nodiscard]] static constexpr Color fromArgb(int alpha, int red, int green, int blue)
    {
        return Color{(quint32(alpha & 0xFF) << 24) | (quint32(red & 0xFF) << 16) | (quint32(green & 0xFF) << 8) |
                     quint32(blue & 0xFF)};
    }
    /** From channels between 0 and 1: each is multiplied by 255 and rounded to the nearest integer
     *  (0.5 gives 128); values outside 0..1 are clamped, NaN counts as 0. */
    [[nodiscard]] static Color fromArgbF(double alpha, double red, double green, double blue);

    [[nodiscard]] constexpr int alpha() const { return int((argb >> 24) & 0xFF); }
    [[nodiscard]] constexpr int red() const { return int((argb >> 16) & 0xFF); }
    [[nodiscard]] constexpr int green() const { return int((argb >> 8) & 0xFF); }
    [[nodiscard]] constexpr int blue() const { return int(argb & 0xFF); }

    bool operator==(const Color &) const = default;
};

/** Colours the records use as defaults. */
namespace RecordColors {
/** Card colour of routes, cars and trip logs (opaque red 39, green 56, blue 92). */
inline constexpr Color defaultCard{0xFF27385C};
/** Line of a route and of the first calculated alternative (alpha 200, red 53, green 116, blue 240). */
inline constexpr Color routeLine{0xC83574F0};
/** What a missing stored colour reads as. */
inline constexpr Color transparentBlack{0x00000000};
inline constexpr Color white{0xFFFFFFFF};
} // namespace RecordColors

/** The stored text of a colour: eight upper-case hexadecimal digits AARRGGBB ("FF27385C"). */
[[nodiscard]] QString colorToHexString(Color color);

/** Reads a stored colour text back as one hexadecimal number of 1 to 8 digits (upper or lower
 *  case): "FF00FF00" is opaque green, "FF" is transparent blue. Empty text, a prefix ("0x12", "#"),
 *  a sign, blanks, a non-hexadecimal character or more than 8 digits give nullopt. A missing stored
 *  colour is the caller's matter (most tables read it as `RecordColors::transparentBlack`). */
[[nodiscard]] std::optional<Color> colorFromHexString(QStringView text);

} // namespace velumo
