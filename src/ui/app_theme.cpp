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

QString styleSheet()
{
    // The rules of the shared elements live here, selected by object name or property, rather than
    // in sheets of their own: a widget with a sheet of its own repolishes everything below it each
    // time it or an ancestor gets a new parent, which made building the log-in form cost more than
    // everything else before its first frame.
    return u"QToolTip { background-color: rgba(255, 255, 255, 138); color: black; border: none;"
           u" border-radius: 10px; padding: 6px 8px; }"
           u" QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
           u" QScrollBar:horizontal { background: transparent; height: 8px; margin: 2px; }"
           u" QScrollBar::handle { background: rgba(255, 255, 255, 90); border-radius: 2px; }"
           u" QScrollBar::handle:vertical { min-height: 24px; }"
           u" QScrollBar::handle:horizontal { min-width: 24px; }"
           u" QScrollBar::handle:hover { background: rgba(255, 255, 255, 150); }"
           u" QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"
           u" QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
           // Cards (makeCard).
           u" QWidget#card { background: %1; border-radius: 10px; }"
           // A scroll area and its content that let what lies behind show (makeScrollAreaTransparent).
           u" QScrollArea[transparentBackground=\"true\"], QWidget#transparentScrollContent { background: transparent; }"
           // The tappable rows of the account screens (makeActionRow).
           u" QPushButton[actionRow=\"true\"] { text-align: left; padding: 8px 4px; border: none; color: white; }"
           u" QPushButton[actionRow=\"true\"]:hover, QPushButton[actionRow=\"true\"]:focus {"
           u" background: rgba(255, 193, 7, 60); border-radius: 6px; }"
           u" QPushButton[actionRow=\"true\"]:disabled { color: rgba(255, 255, 255, 97); }"
           // The language choice (LanguageSelector).
           u" #languageSelector QComboBox { background: transparent; color: white; border: none;"
           u" border-bottom: 1px solid rgba(255, 255, 255, 120); padding: 4px 2px; }"
           u" #languageSelector QComboBox:focus { border-bottom: 2px solid white; }"
           u" #languageSelector QComboBox QAbstractItemView { background: #27385C; color: white;"
           u" selection-background-color: #FFC107; selection-color: black; }"
           // The one-line editor of an AppTextField; the text colour is also the cursor's. (Selectors that
           // name a class or an object keep the matching cheap: a rule for any widget below another
           // is tried on every widget of every screen.)
           u" QLineEdit#appTextFieldEditor { %2 }"_s.arg(AppColors::cardBackground.name(QColor::HexArgb),
                                                                         appTextFieldEditorRules(AppColors::white));
}

} // namespace

void applyAppTheme()
{
    static bool applied = false;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (applied || app == nullptr)
        return;
    applied = true;
    if (QStyle *fusion = QStyleFactory::create(u"Fusion"_s))
        QApplication::setStyle(fusion);
    const QPalette palette = darkPalette();
    QApplication::setPalette(palette);
    QToolTip::setPalette(palette);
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

void makeScrollAreaTransparent(QScrollArea *scroll, QWidget *content)
{
    scroll->setProperty("transparentBackground", true);
    content->setObjectName(u"transparentScrollContent"_s);
}

void fillBackground(QWidget *widget, const QColor &color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

} // namespace velumo
