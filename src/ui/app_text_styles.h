#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class QWidget;

namespace velumo {

/** A text style: size in logical pixels, weight, colour, slant and an optional background. */
struct TextStyle {
    double pixelSize = 13.0; ///< design size times the font factor at the style's first use
    int weight = 400;        ///< 400 normal, 700 bold
    QColor color;
    bool italic = false;
    std::optional<QColor> background;

    /** The application font family at this size (rounded to whole pixels), weight and slant. */
    [[nodiscard]] QFont font() const;
    /** Gives the widget this font and this colour as its text colours. */
    void applyTo(QWidget *widget) const;
    /** The style as style-sheet declarations ("color: …; font-size: …px; …"), for rich text. */
    [[nodiscard]] QString css() const;
    /** The same style in another colour. */
    [[nodiscard]] TextStyle withColor(const QColor &other) const;
};

/** The named text styles. Each is created at its first read with its design size times the font
 *  factor current at that moment, and keeps that size for the rest of the run; later reads return
 *  the same style. */
class AppTextStyles {
public:
    AppTextStyles() = delete;

    static const TextStyle &body();
    static const TextStyle &bodyBlack();
    static const TextStyle &bodyBold();
    static const TextStyle &bodyBoldBlack();
    static const TextStyle &bodyBoldAmber();
    static const TextStyle &bodyAmber();
    static const TextStyle &bodyGreen();
    static const TextStyle &bodyRed();
    static const TextStyle &bodyItalic();
    static const TextStyle &small();
    static const TextStyle &smallOnBackground();
    static const TextStyle &subtitle();
    static const TextStyle &label();
    static const TextStyle &labelAmber();
    static const TextStyle &labelGreen();
    static const TextStyle &title();
    static const TextStyle &titleAmber();
    static const TextStyle &titleAmberItalic();

    /** Forgets every created style, so that the next read creates it anew (tests only). */
    static void resetForTests();
};

/** The font family of the application's text. */
[[nodiscard]] QString appFontFamily();

} // namespace velumo
