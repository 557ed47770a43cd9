/*
 * Moves one line of text from the right edge to the left, over and over, with an endless animation
 * that runs from 0 to 1. Each new value only asks for a repaint, and painting turns the value into
 * a pixel offset. Showing, resizing and a new text all lead to restart(), which derives the
 * duration from the distance, so the speed stays the same for any text and width.
 */
#include "screens/controls/running_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QVariantAnimation>

namespace velumo {

namespace {

// Speed of the text in pixels per second: slow enough to read while it moves.
constexpr int kPixelsPerSecond = 80;

} // namespace

RunningText::RunningText(const QString &text, QWidget *parent)
    : QWidget(parent), m_text(text), m_run(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_run->setLoopCount(-1);
    m_run->setStartValue(0.0);
    m_run->setEndValue(1.0);
    connect(m_run, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void RunningText::setText(const QString &text)
{
    m_text = text;
    restart();
}

int RunningText::textOffset() const
{
    // From the right edge until the text has left at the left edge.
    const int travel = width() + fontMetrics().horizontalAdvance(m_text);
    // With a width of 300 and a text of 100 the travel is 400: value 0 gives 300, 0.5 gives 100
    // and 1 gives -100, just out of sight.
    return width() - int(m_run->currentValue().toDouble() * travel);
}

bool RunningText::isRunning() const
{
    return m_run->state() == QAbstractAnimation::Running;
}

QSize RunningText::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

QSize RunningText::minimumSizeHint() const
{
    // No minimum width, so a long text does not force its window to be wide.
    return {0, fontMetrics().height()};
}

void RunningText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(textOffset(), 0, fontMetrics().horizontalAdvance(m_text) + 1, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

void RunningText::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    restart();
}

void RunningText::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_run->stop(); // a hidden banner costs no frames
}

void RunningText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    restart();
}

void RunningText::restart()
{
    m_run->stop();
    if (!isVisible())
        return;
    const int travel = width() + fontMetrics().horizontalAdvance(m_text);
    // A travel of 400 pixels takes 400 * 1000 / 80 = 5000 ms. The lower bound of 1 covers an empty
    // text in a widget without width.
    m_run->setDuration(std::max(1, travel * 1000 / kPixelsPerSecond));
    m_run->start();
    update();
}

} // namespace velumo
