/*
 * Turns fixed designs into ready text styles, each built the first time it is asked for and then
 * handed out by reference from one shared array. The named getters pass an enum value to style(),
 * which takes the design from designOf(), multiplies its size by scaleFont() and fills the slot.
 * The TextStyle methods translate a style into a font, a widget palette or style-sheet text. The
 * font factor is read only when a slot is filled, so it must be right before the first read. Slots
 * are filled without a lock, so reads belong on one thread.
 */
#include "ui/app_text_styles.h"

#include "ui/app_colors.h"
#include "ui/ui_scale.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

#include <array>
#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// The values index the slot array, so they must run from zero without gaps and count must stay
// last: it is the array's length, not a style.
enum class StyleName {
    body,
    bodyBlack,
    bodyBold,
    bodyBoldBlack,
    bodyBoldAmber,
    bodyAmber,
    bodyGreen,
    bodyRed,
    bodyItalic,
    small,
    smallOnBackground,
    subtitle,
    label,
    labelAmber,
    labelGreen,
    title,
    titleAmber,
    titleAmberItalic,
    count
};

constexpr int kNormal = 400;
constexpr int kBold = 700;

// One row of the design table, with the size still unscaled. Colours are held by address and
// copied only when style() fills a slot; a null background means none.
struct Design {
    double size;
    int weight;
    const QColor *color;
    bool italic;
    const QColor *background;
};

Design designOf(StyleName name)
{
    switch (name) {
    case StyleName::body:
        return {13, kNormal, &AppColors::white, false, nullptr};
    case StyleName::bodyBlack:
        return {13, kNormal, &AppColors::black, false, nullptr};
    case StyleName::bodyBold:
        return {13, kBold, &AppColors::white, false, nullptr};
    case StyleName::bodyBoldBlack:
        return {13, kBold, &AppColors::black, false, nullptr};
    case StyleName::bodyBoldAmber:
        return {13, kBold, &AppColors::amber, false, nullptr};
    case StyleName::bodyAmber:
        return {13, kNormal, &AppColors::amber, false, nullptr};
    case StyleName::bodyGreen:
        return {13, kNormal, &AppColors::green, false, nullptr};
    case StyleName::bodyRed:
        return {13, kNormal, &AppColors::red, false, nullptr};
    case StyleName::bodyItalic:
        return {13, kNormal, &AppColors::white, true, nullptr};
    case StyleName::small:
        return {11, kBold, &AppColors::white, false, nullptr};
    case StyleName::smallOnBackground:
        return {11, kBold, &AppColors::white, false, &AppColors::background};
    case StyleName::subtitle:
        return {15, kBold, &AppColors::white, false, nullptr};
    case StyleName::label:
        return {18, kNormal, &AppColors::white, false, nullptr};
    case StyleName::labelAmber:
        return {18, kNormal, &AppColors::amber, false, nullptr};
    case StyleName::labelGreen:
        return {18, kNormal, &AppColors::green, false, nullptr};
    case StyleName::title:
        return {20, kBold, &AppColors::white, false, nullptr};
    case StyleName::titleAmber:
        return {20, kBold, &AppColors::amber, false, nullptr};
    case StyleName::titleAmberItalic:
        return {20, kBold, &AppColors::amber, true, nullptr};
    case StyleName::count:
        break;
    }
    // Reached only for count or a value outside the enum, and equal to body. The switch has no
    // default, so a compiler can warn about a style without a case.
    return {13, kNormal, &AppColors::white, false, nullptr};
}

// The array is a function-local static, so it exists whenever the first style is read, even during
// static initialisation. An empty slot means the style has not been created yet.
std::array<std::optional<TextStyle>, static_cast<std::size_t>(StyleName::count)> &createdStyles()
{
    static std::array<std::optional<TextStyle>, static_cast<std::size_t>(StyleName::count)> styles;
    return styles;
}

// Fills the slot on the first read and returns it unchanged afterwards. With a factor of 1.2 the
// title becomes 20 * 1.2 = 24 pixels and stays at 24 if the factor later changes.
const TextStyle &style(StyleName name)
{
    auto &slot = createdStyles()[static_cast<std::size_t>(name)];
    if (!slot) {
        const Design design = designOf(name);
        TextStyle created;
        created.pixelSize = design.size * scaleFont();
        created.weight = design.weight;
        created.color = *design.color;
        created.italic = design.italic;
        if (design.background != nullptr)
            created.background = *design.background;
        slot = created;
    }
    return *slot;
}

// Alpha is written as an integer up to 255, not as a fraction: half-transparent black gives
// rgba(0, 0, 0, 128).
QString cssColor(const QColor &color)
{
    return u"rgba(%1, %2, %3, %4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

} // namespace

QFont TextStyle::font() const
{
    QFont result(appFontFamily());
    // QFont takes whole pixels and rejects sizes below 1, hence the rounding and the lower bound:
    // 14.3 becomes 14, and 0.3 becomes 1.
    result.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    result.setWeight(static_cast<QFont::Weight>(weight));
    result.setItalic(italic);
    return result;
}

// Starts from the widget's own palette so that its other roles survive. The three text roles cover
// labels, editors and buttons; they are set for every colour group, so the theme's dimmed disabled
// text is replaced too.
void TextStyle::applyTo(QWidget *widget) const
{
    widget->setFont(font());
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    if (background) {
        palette.setColor(QPalette::Window, *background);
        widget->setAutoFillBackground(true);
    }
    widget->setPalette(palette);
}

// Rounds the size as font() does but without its minimum of 1, and names no font family, so the
// text takes that from its surroundings.
QString TextStyle::css() const
{
    QString result = u"color: %1; font-size: %2px; font-weight: %3; font-style: %4;"_s.arg(cssColor(color))
                         .arg(std::lround(pixelSize))
                         .arg(weight)
                         .arg(italic ? u"italic"_s : u"normal"_s);
    if (background)
        result += u" background-color: %1;"_s.arg(cssColor(*background));
    return result;
}

// Works on a copy, so a shared style stays as it is; the copy keeps the already scaled size.
TextStyle TextStyle::withColor(const QColor &other) const
{
    TextStyle result = *this;
    result.color = other;
    return result;
}

const TextStyle &AppTextStyles::body()
{
    return style(StyleName::body);
}
const TextStyle &AppTextStyles::bodyBlack()
{
    return style(StyleName::bodyBlack);
}
const TextStyle &AppTextStyles::bodyBold()
{
    return style(StyleName::bodyBold);
}
const TextStyle &AppTextStyles::bodyBoldBlack()
{
    return style(StyleName::bodyBoldBlack);
}
const TextStyle &AppTextStyles::bodyBoldAmber()
{
    return style(StyleName::bodyBoldAmber);
}
const TextStyle &AppTextStyles::bodyAmber()
{
    return style(StyleName::bodyAmber);
}
const TextStyle &AppTextStyles::bodyGreen()
{
    return style(StyleName::bodyGreen);
}
const TextStyle &AppTextStyles::bodyRed()
{
    return style(StyleName::bodyRed);
}
const TextStyle &AppTextStyles::bodyItalic()
{
    return style(StyleName::bodyItalic);
}
const TextStyle &AppTextStyles::small()
{
    return style(StyleName::small);
}
const TextStyle &AppTextStyles::smallOnBackground()
{
    return style(StyleName::smallOnBackground);
}
const TextStyle &AppTextStyles::subtitle()
{
    return style(StyleName::subtitle);
}
const TextStyle &AppTextStyles::label()
{
    return style(StyleName::label);
}
const TextStyle &AppTextStyles::labelAmber()
{
    return style(StyleName::labelAmber);
}
const TextStyle &AppTextStyles::labelGreen()
{
    return style(StyleName::labelGreen);
}
const TextStyle &AppTextStyles::title()
{
    return style(StyleName::title);
}
const TextStyle &AppTextStyles::titleAmber()
{
    return style(StyleName::titleAmber);
}
const TextStyle &AppTextStyles::titleAmberItalic()
{
    return style(StyleName::titleAmberItalic);
}

// Destroys the stored styles, so references obtained earlier must not be used afterwards.
void AppTextStyles::resetForTests()
{
    for (auto &slot : createdStyles())
        slot.reset();
}

// The search runs once and its result is kept, so the application object must exist before the
// first call.
QString appFontFamily()
{
    static const QString family = [] {
        // Material's own face where the system has it, else the platform's usual sans-serif faces.
        const QStringList installed = QFontDatabase::families();
        // The order is the preference: with both Segoe UI and DejaVu Sans installed, Segoe UI is
        // taken.
        for (const QString &candidate :
             {u"Roboto"_s, u"Segoe UI"_s, u"Noto Sans"_s, u"Cantarell"_s, u"DejaVu Sans"_s}) {
            if (installed.contains(candidate))
                return candidate;
        }
        // applyAppTheme() asks for the family before it sets the application font, so it does not
        // feed its own choice back in here.
        return QGuiApplication::font().family();
    }();
    return family;
}

} // namespace velumo
