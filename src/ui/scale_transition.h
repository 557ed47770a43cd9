#pragma once

#include <QEasingCurve>
#include <QPixmap>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QVariantAnimation;

namespace velumo {

class ScreenStack;

/** How long the screen transition runs, forward and backward. */
inline constexpr int kScaleTransitionMs = 300;

/** The transition's easing: the cubic curve with control points (0.175, 0.885) and (0.32, 1.275),
 *  which grows past its end value before it settles. */
[[nodiscard]] QEasingCurve scaleTransitionCurve();

/** Opens `screen` on the screen stack that holds `context`: the screen grows from half size to full
 *  size about its centre while the screen beneath stays alive under it. Completes with the value the
 *  screen is closed with (an invalid QVariant when it is closed without one or destroyed). */
QCoro::Task<QVariant> navigateWithScaleTransition(QWidget *context, QWidget *screen);

/** Closes a screen opened on a stack with the transition running backward, handing `result` to
 *  whoever opened it. */
void closeScreen(QWidget *screen, const QVariant &result = {});

/** The layer over a screen stack that draws a screen while it scales in or out. It is on top of the
 *  stack only while a transition runs and takes the input meanwhile. */
class ScaleTransitionLayer : public QWidget {
    Q_OBJECT
public:
    explicit ScaleTransitionLayer(ScreenStack *stack);
    /** The stack's layer, made on first use. */
    [[nodiscard]] static ScaleTransitionLayer *of(ScreenStack *stack);

    /** Shows `below` in full and `page` growing from 0.5 to 1.0. */
    void runForward(QPixmap below, QPixmap page);
    /** Shows `page` shrinking from 1.0 to 0.5 over the screen beneath, then vanishing. */
    void runBackward(QPixmap page);
    /** Ends a running transition at once. */
    void finishNow();
    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] double scale() const { return m_scale; }

Q_SIGNALS:
    void scaleChanged(double scale);
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void start(bool forward);
    void onFinished();

    ScreenStack *m_stack;
    QVariantAnimation *m_animation;
    QPixmap m_below;
    QPixmap m_page;
    double m_scale = 1.0;
};

} // namespace velumo
