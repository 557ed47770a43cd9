#pragma once

#include "ui/icons.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace velumo {

class IconButton;

/** A screen's top bar: an optional back button at the start, the title centred over the whole bar
 *  and the action buttons at the end, on a filled background. The title is plain text. The icons
 *  keep the sizes they are given. */
class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(const QString &title, const QColor &background, QWidget *parent = nullptr);

    /** Shows the back button (the "arrowLeft" icon of `size`) at the start; it emits `backRequested`. */
    IconButton *addBackButton(int size = 32);
    /** Adds an action button at the end, after those added before. */
    IconButton *addAction(Icon icon, int size = 30);
    void setTitle(const QString &title);
    [[nodiscard]] QLabel *titleLabel() const { return m_title; }
    [[nodiscard]] IconButton *backButton() const { return m_back; }

Q_SIGNALS:
    void backRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeTitle();

    QColor m_background;
    QHBoxLayout *m_row;
    QLabel *m_title;
    IconButton *m_back = nullptr;
    QList<IconButton *> m_actions;
};

/** A screen's background: a picture covering the whole widget (cut to keep its proportions), under
 *  a translucent veil of one colour. The screen's content goes on top of it as children. */
class BackgroundPage : public QWidget {
    Q_OBJECT
public:
    BackgroundPage(const QString &imageResource, const QColor &veil, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QPixmap m_scaled; ///< the picture at the size it covers now
    QColor m_veil;
};

/** A card: a rounded panel of one colour (radius 10 unless set) with a soft shadow under it. Its
 *  content goes in as children, laid out by a layout of the card's own. */
class RoundedCard : public QWidget {
    Q_OBJECT
public:
    explicit RoundedCard(const QColor &color, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    [[nodiscard]] QColor color() const { return m_color; }
    void setRadius(double radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    double m_radius = 10.0;
};

} // namespace velumo
