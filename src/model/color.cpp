/*
 * Converts colours between fractional channels, the packed 32-bit value and hexadecimal text.
 */
#include "model/color.h"

#include <cmath>

namespace velumo {

namespace {
int channel(double value)
{
    // Written as a negated comparison because every ordering comparison with NaN is false, so NaN
    // ends here and never reaches the rounding.
    if (!(value > 0.0)) // also NaN
        return 0;
    if (value >= 1.0)
        return 255;
    return int(std::lround(value * 255.0)) & 0xFF;
}
} // namespace

Color Color::fromArgbF(double alpha, double red, double green, double blue)
{
    return fromArgb(channel(alpha), channel(red), channel(green), channel(blue));
}

QString colorToHexString(Color color)
{
    return QString::asprintf("%08X", unsigned(color.argb));
}

std::optional<Color> colorFromHexString(QStringView text)
{
    if (text.isEmpty() || text.size() > 8)
        return std::nullopt;
    quint32 value = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        quint32 digit = 0;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else
            return std::nullopt;
        // Each digit moves the earlier ones up four bits: "1F" gives 1, then 1 × 16 + 15 = 31.
        // Eight digits fill the 32 bits exactly.
        value = (value << 4) | digit;
    }
    return Color{value};
}

} // namespace velumo
