/*
 * Measures and paints a check box whose label wraps, so that its height follows from the width a
 * layout gives it. oneLineHeight and textLeft take the geometry of an ordinary one-line check box
 * from the style. textRect lays the text out beside the indicator, and since heightForWidth and
 * paintEvent both use it, the measured and the painted lines agree.
 */
#include "ui/wrapping_check_box.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace velumo {

namespace {
/** The narrowest the text column may become, in average characters. */
constexpr int kMinimumTextChars = 8;
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
} // namespace

WrappingCheckBox::WrappingCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize WrappingCheckBox::minimumSizeHint() const
{
    return {textLeft() + fontMetrics().averageCharWidth() * kMinimumTextChars, oneLineHeight()};
}

QSize WrappingCheckBox::sizeHint() const
{
    return {QCheckBox::sizeHint().width(), oneLineHeight()};
}

int WrappingCheckBox::heightForWidth(int width) const
{
    // textTop is added above and below the text: a row 20 high with text 16 high has a top of 2,
    // and 16 + 2 * 2 gives 20 again.
    return std::max(oneLineHeight(), textRect(width).height() + 2 * textTop());
}

void WrappingCheckBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = QRect(0, 0, width(), oneLineHeight());
    option.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(textRect(width()).translated(0, textTop()), kTextFlags, text());
}

bool WrappingCheckBox::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

int WrappingCheckBox::oneLineHeight() const
{
    return QCheckBox::sizeHint().height();
}

int WrappingCheckBox::textTop() const
{
    // Centres the first line of text on the box.
    return std::max(0, (oneLineHeight() - fontMetrics().height()) / 2);
}

int WrappingCheckBox::textLeft() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    // Uses the natural one-line size instead of the current width, so the text column starts at
    // the same place whatever width is being measured.
    option.rect = QRect(0, 0, QCheckBox::sizeHint().width(), oneLineHeight());
    return style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this).left();
}

QRect WrappingCheckBox::textRect(int width) const
{
    // The width stays at least 1 when the row is narrower than the indicator, and the huge height
    // keeps the wrapped text from being limited.
    const QRect area(textLeft(), 0, std::max(1, width - textLeft()), QWIDGETSIZE_MAX);
    const QRect needed = fontMetrics().boundingRect(area, kTextFlags, text());
    return {area.left(), 0, area.width(), std::max(needed.height(), fontMetrics().height())};
}

} // namespace velumo
