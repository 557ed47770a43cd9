#include "ui/app_theme.h"

#include "ui/app_colors.h"
#include "ui/app_text_styles.h"
#include "ui/icons.h"

#include <QApplication>
#include <QPalette>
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

void fillBackground(QWidget *widget, const QColor &color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

} // namespace velumo
