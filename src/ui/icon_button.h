#pragma once

#include "ui/icons.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

namespace velumo {

/** An icon on its own: the glyph in a colour and a size, drawn mirrored in right-to-left layouts when
 *  the icon asks for it. */
class IconView : public QWidget {
    Q_OBJECT
public:
    explicit IconView(Icon icon, int size = 24, const QColor &color = Qt::white, QWidget *parent = nullptr);
    void setIcon(Icon icon);
    void setColor(const QColor &color);
    void setIconSize(int size);
    [[nodiscard]] Icon icon() const { return m_icon; }
    [[nodiscard]] QColor color() const { return m_color; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Icon m_icon;
    int m_size;
    QColor m_color;
};

/** A round icon button: the glyph in its colour, on an amber disc while the mouse is over it or it
 *  has the keyboard focus. Its side is the icon size plus the padding on each side. */
class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit IconButton(Icon icon, int size = 24, QWidget *parent = nullptr);
    void setGlyph(Icon icon);
    void setGlyphSize(int size);
    void setColor(const QColor &color);
    /** Space between the icon and the button's edge on each side (8 unless set). */
    void setPadding(int padding);
    void setHighlightColor(const QColor &color);
    [[nodiscard]] Icon glyph() const { return m_icon; }
    [[nodiscard]] int glyphSize() const { return m_size; }
    /** The colour the icon is drawn in now. */
    [[nodiscard]] virtual QColor currentColor() const { return m_color; }
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void hoveredChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    Icon m_icon;
    int m_size;
    int m_padding = 8;
    QColor m_color = Qt::white;
    QColor m_highlight;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
};

/** A two-icon toggle: shows `iconOn` while the value is true and `iconOff` while it is false, in the
 *  active colour while the value is true and the mouse is not over it, in the inactive colour
 *  otherwise. Pressing it does not change the value: its owner sets the new value. */
class ToggleIconButton : public IconButton {
    Q_OBJECT
public:
    ToggleIconButton(bool value, Icon iconOn, Icon iconOff, const QColor &activeColor, const QColor &inactiveColor,
                     int size = 30, QWidget *parent = nullptr);
    void setValue(bool value);
    [[nodiscard]] bool value() const { return m_value; }
    [[nodiscard]] QColor currentColor() const override;

private:
    void refresh();

    bool m_value;
    Icon m_iconOn;
    Icon m_iconOff;
    QColor m_activeColor;
    QColor m_inactiveColor;
};

} // namespace velumo
