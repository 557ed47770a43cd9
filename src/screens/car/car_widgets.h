#pragma once

#include "model/car_data.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QColor>
#include <QImage>

namespace velumo {

/** A square card in a colour showing a picture fitted into it; clicking it is the button's click. */
class PictureTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit PictureTile(int side, QWidget *parent = nullptr);
    void setImage(const QImage &image);
    void setColor(const QColor &color);
    void setSide(int side);
    [[nodiscard]] const QImage &image() const { return m_image; }
    [[nodiscard]] QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QColor m_color;
    int m_side;
};

/** A check box whose box is filled: in one colour while ticked, another while not, with a white
 *  tick. */
class FilledCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit FilledCheckBox(const QString &text, QWidget *parent = nullptr);
    void setFillColors(const QColor &ticked, const QColor &unticked);
    [[nodiscard]] QColor fillColor() const { return isChecked() ? m_ticked : m_unticked; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QColor m_ticked;
    QColor m_unticked;
};

} // namespace velumo
