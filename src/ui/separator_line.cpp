#include "ui/separator_line.h"

#include <QPainter>
#include <QWidget>

namespace velumo {

namespace {

/** Paints its colour itself: a style sheet of a container (the summary dialog's transparent scroll
 *  area) would override a palette fill. */
class SeparatorLine : public QWidget {
public:
    explicit SeparatorLine(const QColor &color) : m_color(color) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_color);
    }

private:
    QColor m_color;
};

} // namespace

QWidget *separatorLine(const QColor &color, int thickness)
{
    auto *line = new SeparatorLine(color);
    line->setFixedHeight(thickness);
    return line;
}

QWidget *dialogDivider()
{
    return separatorLine(QColor(255, 255, 255, 60), 1);
}

} // namespace velumo
