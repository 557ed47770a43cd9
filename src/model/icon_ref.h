#pragma once

#include <QString>
#include <QStringView>

namespace velumo {

/** The icon fonts that list icons and markers draw glyphs from. The UI maps each to an embedded font
 *  (the Material icon font; Font Awesome Free solid and regular). */
enum class IconFont { material, fontAwesomeSolid, fontAwesomeRegular };

/** An icon as data: a glyph (Unicode code point) of an icon font. The UI draws it; the model only
 *  carries it. */
struct IconRef {
    IconFont font = IconFont::material;
    char32_t codePoint = 0;

    [[nodiscard]] static constexpr IconRef material(char32_t code) { return {IconFont::material, code}; }
    [[nodiscard]] static constexpr IconRef solid(char32_t code) { return {IconFont::fontAwesomeSolid, code}; }
    [[nodiscard]] static constexpr IconRef regular(char32_t code) { return {IconFont::fontAwesomeRegular, code}; }

    bool operator==(const IconRef &) const = default;
};

/** The icon's stored text: "IconData(U+" + the code point as five upper-case hexadecimal digits
 *  (zero-padded) + ")", e.g. "IconData(U+0F5E7)". The font is not part of the text. */
[[nodiscard]] QString iconText(IconRef icon);

/** The list icon of a stored route point, from its stored text (exact comparison):
 *  "IconData(U+0F2F5)" -> solid U+F2F5, "IconData(U+0F2F6)" -> solid U+F2F6,
 *  "IconData(U+0F601)" -> material U+E418, "IconData(U+0F3C5)" -> solid U+F3C5,
 *  "IconData(U+0F5E7)" -> solid U+F5E7, any other text -> material U+E4C9. */
[[nodiscard]] IconRef routePointIconFromText(QStringView text);

} // namespace velumo
