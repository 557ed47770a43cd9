/*
 * Turns an icon into its stored text and a stored route-point text into a list icon. The two are
 * not inverses: the text drops the font, and "IconData(U+0F601)" comes back as material U+E418.
 */
#include "model/icon_ref.h"

namespace velumo {

QString iconText(IconRef icon)
{
    return QString::asprintf("IconData(U+%05X)", unsigned(icon.codePoint));
}

IconRef routePointIconFromText(QStringView text)
{
    struct Entry {
        QStringView text;
        IconRef icon;
    };
    static constexpr Entry table[] = {
        {u"IconData(U+0F2F5)", IconRef::solid(0xF2F5)},    {u"IconData(U+0F2F6)", IconRef::solid(0xF2F6)},
        {u"IconData(U+0F601)", IconRef::material(0xE418)}, {u"IconData(U+0F3C5)", IconRef::solid(0xF3C5)},
        {u"IconData(U+0F5E7)", IconRef::solid(0xF5E7)},
    };
    for (const Entry &entry : table)
        if (text == entry.text)
            return entry.icon;
    return IconRef::material(0xE4C9);
}

} // namespace velumo
