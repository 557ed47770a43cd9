#include "ui/app_theme.h"

#include "ui/app_colors.h"
#include "ui/app_text_styles.h"
#include "ui/icons.h"

#include <QApplication>
#include <QPalette>
#include <QScrollArea>
#include <QStyleFactory>
#include <QToolTip>
#include <QWidget>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

QPalette darkPalette()
{
    QPalette palette;
    const QColor disabledText(255, 255, 255, 97);
    palette.setColor(QPalette::Window, AppColors::background);
    palette.setColor(QPalette::WindowText, AppColors::white);
    palette.setColor(QPalette::Base, QColor::fromRgb(0x1F2C49));
    palette.setColor(QPalette::AlternateBase, QColor::fromRgb(0x2E4068));
    palette.setColor(QPalette::Text, AppColors::white);
    palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 150));
    palette.setColor(QPalette::Button, QColor::fromRgb(0x3F4A72));
    palette.setColor(QPalette::ButtonText, AppColors::white);
    palette.setColor(QPalette::BrightText, AppColors::amber);
    palette.setColor(QPalette::Highlight, AppColors::amber);
    palette.setColor(QPalette::HighlightedText, AppColors::black);
    palette.setColor(QPalette::Link, AppColors::blue);
    palette.setColor(QPalette::LinkVisited, AppColors::blue);
    palette.setColor(QPalette::ToolTipBase, AppColors::tooltipBackground);
    palette.setColor(QPalette::ToolTipText, AppColors::black);
    palette.setColor(QPalette::Light, QColor::fromRgb(0x4A5A86));
    palette.setColor(QPalette::Midlight, QColor::fromRgb(0x3A4B74));
    palette.setColor(QPalette::Mid, QColor::fromRgb(0x222F4D));
    palette.setColor(QPalette::Dark, QColor::fromRgb(0x1A2540));
    palette.setColor(QPalette::Shadow, AppColors::black);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

QString baseRules()
{
    return u"QToolTip { background-color: rgba(255, 255, 255, 138); color: black; border: none;"
           u" border-radius: 10px; padding: 6px 8px; }"
           u" QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
           u" QScrollBar:horizontal { background: transparent; height: 8px; margin: 2px; }"
           u" QScrollBar::handle { background: rgba(255, 255, 255, 90); border-radius: 2px; }"
           u" QScrollBar::handle:vertical { min-height: 24px; }"
           u" QScrollBar::handle:horizontal { min-width: 24px; }"
           u" QScrollBar::handle:hover { background: rgba(255, 255, 255, 150); }"
           u" QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"
           u" QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"_s;
}

// The rules of the shared parts, each selecting its widgets by class and object name or property.
// Selectors that name a class or an object on their right-hand side keep the matching cheap: a rule
// for any widget below another is tried on every widget of every screen.
QString partRules(ThemedPart part)
{
    switch (part) {
    case ThemedPart::transparentScrollArea:
        return u"QScrollArea[transparentBackground=\"true\"], QWidget#transparentScrollContent {"
               u" background: transparent; }"_s;
    case ThemedPart::actionRow:
        return u"QPushButton[actionRow=\"true\"] { text-align: left; padding: 8px 4px; border: none; color: white; }"
               u" QPushButton[actionRow=\"true\"]:hover, QPushButton[actionRow=\"true\"]:focus {"
               u" background: rgba(255, 193, 7, 60); border-radius: 6px; }"
               u" QPushButton[actionRow=\"true\"]:disabled { color: rgba(255, 255, 255, 97); }"_s;
    case ThemedPart::languageChoice:
        return u"QComboBox#languageChoice { background: transparent; color: white; border: none;"
               u" border-bottom: 1px solid rgba(255, 255, 255, 120); padding: 4px 2px; }"
               u" QComboBox#languageChoice:focus { border-bottom: 2px solid white; }"
               u" QComboBox#languageChoice QAbstractItemView { background: #27385C; color: white;"
               u" selection-background-color: #FFC107; selection-color: black; }"_s;
    case ThemedPart::textFieldEditor:
        return u"QLineEdit#appTextFieldEditor { %1 }"_s.arg(appTextFieldEditorRules(AppColors::white));
    }
    return {};
}

QString styleSheet()
{
    QString sheet = baseRules();
    for (const ThemedPart part : {ThemedPart::transparentScrollArea, ThemedPart::actionRow,
                                  ThemedPart::languageChoice, ThemedPart::textFieldEditor})
        sheet += u' ' + partRules(part);
    return sheet;
}

bool g_themeApplied = false;

} // namespace

void applyAppTheme()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (g_themeApplied || app == nullptr)
        return;
    g_themeApplied = true;
    if (QStyle *fusion = QStyleFactory::create(u"Fusion"_s))
        QApplication::setStyle(fusion);
    const QPalette palette = darkPalette();
    QApplication::setPalette(palette);
    QToolTip::setPalette(palette);
    // Registering a font empties the thread's cache of loaded faces, so the icon fonts come in before
    // the first text is measured; registered on first use they made the log-in form load its text
    // faces twice.
    loadIconFonts();
    QFont font(appFontFamily());
    font.setPixelSize(13);
    QApplication::setFont(font);
    app->setStyleSheet(styleSheet());
}

QString appTextFieldEditorRules(const QColor &textColor)
{
    return u"background: transparent; border: none; padding: 0px; color: %1;"
           u" selection-background-color: rgba(255, 193, 7, 160); selection-color: black;"
           u" lineedit-password-character: 8226;"_s.arg(textColor.name(QColor::HexArgb));
}

void useThemedLook(QWidget *widget, ThemedPart part)
{
    // The shared parts are styled by the application's sheet, not by sheets of their own: a widget
    // with a sheet of its own repolishes everything below it each time it or an ancestor gets a new
    // parent, which made building the log-in form cost more than everything else before its first
    // frame. Without the application's look (tests, tools) the part carries its rules itself.
    if (!g_themeApplied)
        widget->setStyleSheet(partRules(part));
}

void makeScrollAreaTransparent(QScrollArea *scroll, QWidget *content)
{
    scroll->setProperty("transparentBackground", true);
    content->setObjectName(u"transparentScrollContent"_s);
    useThemedLook(scroll, ThemedPart::transparentScrollArea);
}

void fillBackground(QWidget *widget, const QColor &color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

} // namespace velumo
