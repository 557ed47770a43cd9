/*
 * Draws catalogue icons as widgets: a plain view, a round button with hover, press and focus
 * feedback, and a two-icon toggle. Setters store a value and request a repaint, and those that
 * change the size also notify the layout. The button asks the virtual currentColor() on each
 * paint, which is how the toggle changes its colour without painting anything itself.
 */
#include "ui/icon_button.h"

#include "ui/app_colors.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QPainter>

#include <cstdlib>

namespace velumo {

namespace {
/** Colours a viewer cannot tell apart at a glance. */
bool isCloseColor(const QColor &a, const QColor &b)
{
    // Sums the channel differences: (255, 190, 10) and (255, 160, 0) differ by 40 and count as
    // close, while white and the first differ by 310.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60;
}
} // namespace

IconView::IconView(Icon icon, int size, const QColor &color, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void IconView::setIcon(Icon icon)
{
    m_icon = icon;
    update();
}

void IconView::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void IconView::setIconSize(int size)
{
    m_size = size;
    updateGeometry();
    update();
}

QSize IconView::sizeHint() const
{
    return {m_size, m_size};
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The icon shrinks to fit: size 24 in a 20 by 30 widget gives a side of 20 at (0, 5).
    const int side = std::min({m_size, width(), height()});
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    paintIcon(painter, box, m_icon, m_color, layoutDirection() == Qt::RightToLeft);
}

IconButton::IconButton(Icon icon, int size, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_size(size), m_highlight(AppColors::amber)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Clicking does not take the focus; the focus highlight shows only while moving with the keyboard.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconButton::setGlyph(Icon icon)
{
    m_icon = icon;
    update();
}

void IconButton::setGlyphSize(int size)
{
    m_size = size;
    updateGeometry();
    update();
}

void IconButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void IconButton::setPadding(int padding)
{
    m_padding = padding;
    updateGeometry();
    update();
}

void IconButton::setHighlightColor(const QColor &color)
{
    m_highlight = color;
    update();
}

QSize IconButton::sizeHint() const
{
    // With the default size and padding this is 24 + 2 * 8 = 40.
    const int side = m_size + 2 * m_padding;
    return {side, side};
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const QRectF square((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    // Hover (and press) fill a disc, keyboard focus draws a ring: the two stay apart, and apart from
    // a selected icon, which is drawn in the highlight colour itself.
    const bool disc = (m_hovered || isDown()) && isEnabled();
    // The reason recorded in focusInEvent() decides, so focus gained by a click or set by code
    // draws no ring.
    const bool ring = m_keyboardFocus && hasFocus() && isEnabled();
    const QColor discColor = isDown() ? m_highlight.darker(115) : m_highlight;
    if (disc) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(discColor);
        painter.drawEllipse(square);
    }
    if (ring) {
        painter.setPen(QPen(m_highlight, 2.0));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its path, so insetting by 1 keeps the stroke inside the
        // square: a side of 40 gives a path of 38 whose outer edge is at 40.
        painter.drawEllipse(square.adjusted(1.0, 1.0, -1.0, -1.0));
    }
    // In a 40 by 50 button the square starts at (0, 5), and a glyph of 24 is placed at (8, 13).
    const qreal glyph = std::min<qreal>(m_size, side);
    const QRectF box(square.center().x() - glyph / 2.0, square.center().y() - glyph / 2.0, glyph, glyph);
    QColor color = currentColor();
    // Compared with the disc as drawn, so the darker pressed shade is taken into account.
    if (disc && isCloseColor(color, discColor))
        color = AppColors::background; // an amber icon on the amber disc would vanish
    // Scales the existing opacity, so a colour at 0.5 drops to 0.19 instead of becoming more
    // solid.
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.38f);
    paintIcon(painter, box, m_icon, color, layoutDirection() == Qt::RightToLeft);
}

void IconButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    if (!m_hovered) {
        // Set before the signal goes out, because listeners such as the toggle read isHovered().
        m_hovered = true;
        update();
        Q_EMIT hoveredChanged(true);
    }
}

void IconButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    if (m_hovered) {
        m_hovered = false;
        update();
        Q_EMIT hoveredChanged(false);
    }
}

void IconButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    // Regaining focus through window activation has another reason, so the ring does not come back
    // with the window.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
}

void IconButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    m_keyboardFocus = false;
    update();
}

ToggleIconButton::ToggleIconButton(bool value, Icon iconOn, Icon iconOff, const QColor &activeColor,
                                   const QColor &inactiveColor, int size, QWidget *parent)
    : IconButton(value ? iconOn : iconOff, size, parent), m_value(value), m_iconOn(iconOn), m_iconOff(iconOff),
      m_activeColor(activeColor), m_inactiveColor(inactiveColor)
{
    connect(this, &IconButton::hoveredChanged, this, [this] { refresh(); });
    refresh();
}

void ToggleIconButton::setValue(bool value)
{
    m_value = value;
    refresh();
}

QColor ToggleIconButton::currentColor() const
{
    // The base colour is not consulted, so setColor() has no visible effect on a toggle.
    return m_value && !isHovered() ? m_activeColor : m_inactiveColor;
}

void ToggleIconButton::refresh()
{
    // setGlyph() repaints even when the glyph is unchanged, and it keeps glyph() in step with the
    // value.
    setGlyph(m_value ? m_iconOn : m_iconOff);
}

} // namespace velumo
