/*
 * Opens and closes screens on a stack by animating pictures of them, not the widgets themselves.
 * Opening pushes the real screen at once, lets the stack's layer draw its picture growing over a
 * picture of what was there before, and then waits for that screen to be closed or destroyed.
 * Closing takes the screen off the stack first and shrinks its last picture over the live stack. A
 * running transition is ended before the next one starts, since both directions share one layer
 * and one animation.
 */
#include "ui/scale_transition.h"

#include "platform/async.h"
#include "ui/app_colors.h"
#include "ui/screen_stack.h"

#include <QLayout>
#include <QPainter>
#include <QVariantAnimation>

#include <memory>
#include <stdexcept>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr double kStartScale = 0.5;

// Shared state of one opened screen. The done member is also the context object of both
// connections, so they end with it and their raw pointers are not used afterwards.
struct ScreenOutcome {
    OneShot done;
    QVariant value;
};

ScreenStack *stackFor(QWidget *context)
{
    if (context == nullptr)
        return nullptr;
    if (ScreenStack *stack = ScreenStack::of(context))
        return stack;
    // A context above the stack (the root view, the window) reaches the stack inside it.
    return context->window()->findChild<ScreenStack *>();
}

// A screen just pushed may not have been laid out yet, so its size is set and its layout run by
// hand before the grab.
QPixmap snapshot(QWidget *widget, QSize size)
{
    widget->setGeometry(QRect(QPoint(0, 0), size));
    if (QLayout *layout = widget->layout())
        layout->activate();
    return widget->grab();
}

} // namespace

QEasingCurve scaleTransitionCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.175, 0.885), QPointF(0.32, 1.275), QPointF(1.0, 1.0));
    return curve;
}

ScaleTransitionLayer::ScaleTransitionLayer(ScreenStack *stack)
    : QWidget(stack), m_stack(stack), m_animation(new QVariantAnimation(this))
{
    setObjectName(u"scaleTransitionLayer"_s);
    // Hidden explicitly, so that showing the stack does not show the layer with it.
    hide();
    m_animation->setDuration(kScaleTransitionMs);
    m_animation->setEasingCurve(scaleTransitionCurve());
    // The eased progress maps linearly onto the scale: 0.5 gives 0.5 + 0.5 × 0.5 = 0.75, and an
    // overshoot to 1.05 gives 1.025.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_scale = value.toDouble();
        update();
        Q_EMIT scaleChanged(m_scale);
    });
    connect(m_animation, &QVariantAnimation::finished, this, &ScaleTransitionLayer::onFinished);
    stack->installEventFilter(this);
}

ScaleTransitionLayer *ScaleTransitionLayer::of(ScreenStack *stack)
{
    // Looks at direct children only, so the layer of a stack nested inside a screen is not
    // mistaken for this one.
    if (auto *layer = stack->findChild<ScaleTransitionLayer *>(QString(), Qt::FindDirectChildrenOnly))
        return layer;
    return new ScaleTransitionLayer(stack);
}

void ScaleTransitionLayer::runForward(QPixmap below, QPixmap page)
{
    // Must come before the pictures are stored, because ending a running transition clears both.
    finishNow();
    m_below = std::move(below);
    m_page = std::move(page);
    start(true);
}

void ScaleTransitionLayer::runBackward(QPixmap page)
{
    finishNow();
    m_below = {};
    m_page = std::move(page);
    start(false);
}

void ScaleTransitionLayer::start(bool forward)
{
    setGeometry(m_stack->rect());
    raise();
    show();
    // Backward the curve runs from its end to its start, as the forward one played in reverse.
    m_animation->setDirection(forward ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    m_animation->setStartValue(kStartScale);
    m_animation->setEndValue(1.0);
    // Set here as well, so that a paint before the first animation step has the right scale.
    m_scale = forward ? kStartScale : 1.0;
    m_animation->start();
}

void ScaleTransitionLayer::finishNow()
{
    if (m_animation->state() == QAbstractAnimation::Running) {
        m_animation->setCurrentTime(m_animation->direction() == QAbstractAnimation::Forward ? m_animation->duration()
                                                                                            : 0);
        m_animation->stop();
        onFinished();
    }
}

void ScaleTransitionLayer::onFinished()
{
    hide();
    m_below = {};
    m_page = {};
    m_scale = 1.0;
    Q_EMIT finished();
}

bool ScaleTransitionLayer::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void ScaleTransitionLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Backward nothing is painted behind the page, so the live screen under the layer shows
    // through.
    if (m_animation->direction() == QAbstractAnimation::Forward) {
        if (m_below.isNull())
            painter.fillRect(rect(), AppColors::background);
        else
            painter.drawPixmap(rect(), m_below);
    }
    if (m_page.isNull())
        return;
    const QPointF centre = QRectF(rect()).center();
    // Scaling about the centre: in a layer 400 wide at scale 0.5, the left edge lands at (0 - 200)
    // × 0.5 + 200 = 100.
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    painter.translate(-centre);
    painter.drawPixmap(rect(), m_page);
}

bool ScaleTransitionLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_stack && event->type() == QEvent::Resize)
        setGeometry(m_stack->rect());
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<QVariant> navigateWithScaleTransition(QWidget *context, QWidget *screen)
{
    ScreenStack *stack = stackFor(context);
    if (stack == nullptr || screen == nullptr)
        throw std::logic_error("navigateWithScaleTransition needs a context inside a screen stack and a screen");

    auto outcome = std::make_shared<ScreenOutcome>();
    // The stack reports other screens too, so those are skipped. The result is stored before
    // firing because the waiting coroutine reads it once it resumes.
    QObject::connect(stack, &ScreenStack::screenClosed, &outcome->done,
                     [screen, done = &outcome->done, value = &outcome->value](QWidget *closed, const QVariant &result) {
                         if (closed != screen)
                             return;
                         *value = result;
                         done->fire();
                     });
    // Without this the caller would wait forever for a screen deleted without being closed.
    QObject::connect(screen, &QObject::destroyed, &outcome->done, [done = &outcome->done] { done->fire(); });

    ScaleTransitionLayer *layer = ScaleTransitionLayer::of(stack);
    // The layer is a child of the stack, so while visible it would be caught in the picture taken
    // next.
    layer->finishNow();
    // Taken before the push, while the old screen still shows; an empty stack gives a null
    // picture, for which the layer paints the plain background.
    const QPixmap below = stack->top() != nullptr ? stack->grab() : QPixmap();
    stack->push(screen);
    const QPixmap page = snapshot(screen, stack->size());
    layer->runForward(below, page);

    co_await outcome->done.wait();
    co_return outcome->value;
}

void closeScreen(QWidget *screen, const QVariant &result)
{
    ScreenStack *stack = screen != nullptr ? ScreenStack::of(screen) : nullptr;
    if (stack == nullptr)
        return;
    ScaleTransitionLayer *layer = ScaleTransitionLayer::of(stack);
    layer->finishNow();
    // Taken before the close, since the layer still has to draw the screen after it has left the
    // stack.
    const QPixmap page = screen->grab();
    stack->close(screen, result);
    layer->runBackward(page);
}

} // namespace velumo
