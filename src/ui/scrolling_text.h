#pragma once

#include "ui/app_text_styles.h"

#include <QColor>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace velumo {

/** One line of text that runs from right to left for ever, for names and messages longer than their
 *  box: the text starts at the left edge and moves left at a steady speed, and the next repetition
 *  follows `gap` pixels behind it. It scrolls while it is visible, whether or not the text fits.
 *
 *  Its position is a function of the time since it was made (`offsetAt`), so a new text or a rebuild
 *  of its owner does not restart it. With a background colour it is opaque, so that its frame-by-frame
 *  repaints stay inside its own box. Mouse presses go to the widget beneath it. */
class ScrollingText : public QWidget {
    Q_OBJECT
public:
    ScrollingText(QString text, double pixelsPerSecond, int gap, QWidget *parent = nullptr);

    void setText(const QString &text);
    [[nodiscard]] QString text() const { return m_text; }
    void setSpeed(double pixelsPerSecond);
    void setGap(int gap);
    /** The font and colour of the text. */
    void setTextStyle(const TextStyle &style);
    /** Fills the box with one colour (and makes the widget opaque); none: transparent. */
    void setBackground(std::optional<QColor> color);
    /** The milliseconds the scrolling counts from; a monotonic clock from construction unless set. */
    void setClock(std::function<qint64()> clock);

    /** Where the first visible repetition starts, in pixels from the left edge (0 or less), after
     *  `elapsedMs` milliseconds. */
    [[nodiscard]] double offsetAt(qint64 elapsedMs) const;
    /** The width of the text and the gap after it: one period of the scrolling. */
    [[nodiscard]] int period() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString m_text;
    double m_speed;
    int m_gap;
    QColor m_textColor = Qt::white;
    std::optional<QColor> m_background;
    std::function<qint64()> m_clock;
    QTimer m_frame;
};

} // namespace velumo
