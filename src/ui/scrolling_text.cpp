/*
 * Draws one line of text again and again, one period apart, shifted left by an offset computed
 * from a clock. A timer requests repaints while the widget is shown, and paintEvent() asks
 * offsetAt() where to begin. No position is stored, so changing text or restarting the timer does
 * not reset the movement, and late frames do not slow it.
 */
#include "ui/scrolling_text.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>
#include <memory>

namespace velumo {

namespace {
/** About 30 frames a second: smooth enough for text that moves 30 to 40 pixels a second. */
constexpr int kFrameMs = 33;
} // namespace

ScrollingText::ScrollingText(QString text, double pixelsPerSecond, int gap, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_speed(pixelsPerSecond), m_gap(gap)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    // The lambda shares ownership of the timer, which keeps it alive as long as any copy of the
    // clock.
    m_clock = [started] { return started->elapsed(); };
    m_frame.setInterval(kFrameMs);
    connect(&m_frame, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void ScrollingText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void ScrollingText::setSpeed(double pixelsPerSecond)
{
    m_speed = pixelsPerSecond;
    update();
}

void ScrollingText::setGap(int gap)
{
    m_gap = gap;
    update();
}

void ScrollingText::setTextStyle(const TextStyle &style)
{
    setFont(style.font());
    m_textColor = style.color;
    updateGeometry();
    update();
}

void ScrollingText::setBackground(std::optional<QColor> color)
{
    m_background = std::move(color);
    setAttribute(Qt::WA_OpaquePaintEvent, m_background.has_value());
    update();
}

void ScrollingText::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
    update();
}

int ScrollingText::period() const
{
    // A negative gap counts as zero, so repetitions never overlap.
    return QFontMetrics(font()).horizontalAdvance(m_text) + std::max(0, m_gap);
}

double ScrollingText::offsetAt(qint64 elapsedMs) const
{
    const int length = period();
    if (length <= 0 || m_speed <= 0.0 || elapsedMs <= 0)
        return 0.0;
    const double travelled = double(elapsedMs) * m_speed / 1000.0;
    // With a period of 250 and 40 pixels a second, 10000 ms travel 400 pixels, which gives an
    // offset of -150.
    return -std::fmod(travelled, double(length));
}

QSize ScrollingText::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text), metrics.height()};
}

QSize ScrollingText::minimumSizeHint() const
{
    // Zero width lets a layout make the box narrower than its text.
    return {0, QFontMetrics(font()).height()};
}

void ScrollingText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_background)
        painter.fillRect(rect(), *m_background);
    if (m_text.isEmpty())
        return;
    painter.setPen(m_textColor);
    const int length = period();
    const QFontMetrics metrics(font());
    const int baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    double x = offsetAt(m_clock());
    // The body runs once even for a zero period, and the length test then prevents an endless
    // loop. In a box 300 wide, offset -150 and period 250 draw at -150 and 100, and 350 ends it.
    do {
        painter.drawText(QPointF(x, baseline), m_text);
        x += length;
    } while (length > 0 && x < width());
}

void ScrollingText::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_frame.start();
}

void ScrollingText::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_frame.stop();
}

} // namespace velumo
