/*
 * Shows a turning ring with a logo above a body widget for as long as an OverlayGuard holds it
 * there. LoadingOverlayHost keeps body, cover and spinner as children and realigns them when it is
 * resized; the guard finds the nearest host at or above a widget and hides the overlay on release
 * or destruction. The spinner paints over a stored picture of the window behind it, which is taken
 * from the event loop after showing or resizing.
 */
#include "ui/loading_overlay.h"

#include "ui/asset_image.h"

#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QVariantAnimation>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {
constexpr QRgb kRingColour = 0xFF27385C;

const QPixmap &logoPixmap()
{
    // Read at the first painting and then kept. If the pixmap is null, paintEvent() draws the ring
    // without a logo.
    static const QPixmap logo = QPixmap::fromImage(readAssetImage(u":/assets/icons/logo.png"_s));
    return logo;
}
} // namespace

LoadingSpinner::LoadingSpinner(QWidget *parent) : QWidget(parent), m_spin(new QVariantAnimation(this))
{
    m_spin->setStartValue(0);
    // 360 degrees looks the same as 0, so the endless loop of one-second turns joins without a
    // jump.
    m_spin->setEndValue(360);
    m_spin->setDuration(1000);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { setAngle(value.toInt()); });
}

void LoadingSpinner::setAngle(int degrees)
{
    m_angle = degrees;
    update();
}

void LoadingSpinner::dropBackdrop()
{
    m_backdrop = QPixmap();
    // Without a picture the disc is translucent and its corners are empty, so Qt must paint the
    // widgets behind it again.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void LoadingSpinner::refreshBackdrop()
{
    dropBackdrop();
    // Several requests before the event loop runs, such as showing and then resizing, share one
    // capture.
    if (m_backdropPending)
        return;
    m_backdropPending = true;
    // Later, so that what changes together with the overlay's showing (a form turning disabled) is
    // in the picture.
    QMetaObject::invokeMethod(this, &LoadingSpinner::takeBackdrop, Qt::QueuedConnection);
}

void LoadingSpinner::takeBackdrop()
{
    m_backdropPending = false;
    // The overlay may have been hidden before this queued call arrived; the next showEvent() then
    // asks for a new picture.
    QWidget *top = window();
    if (!isVisible() || top == nullptr)
        return;
    // The window without the disc: hidden, it is left out of the rendering.
    m_capturing = true;
    // Hiding and showing here pass through hideEvent() and showEvent(). m_capturing makes both
    // return early, as otherwise the animation would restart and each capture would request
    // another.
    hide();
    m_backdrop = top->grab(QRect(mapTo(top, QPoint(0, 0)), size()));
    show();
    m_capturing = false;
    // The picture covers the whole widget, so Qt can leave out what lies behind it at each
    // animation step.
    setAttribute(Qt::WA_OpaquePaintEvent, !m_backdrop.isNull());
    update();
}

void LoadingSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_capturing)
        return;
    m_spin->start();
    refreshBackdrop();
}

void LoadingSpinner::hideEvent(QHideEvent *event)
{
    if (!m_capturing) {
        m_spin->stop();
        // The window can change while the spinner is hidden, so the picture is not kept for the
        // next showing.
        dropBackdrop();
    }
    QWidget::hideEvent(event);
}

void LoadingSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_backdrop.isNull())
        painter.drawPixmap(0, 0, m_backdrop);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.drawEllipse(rect());
    QPen pen(QColor::fromRgba(kRingColour), 10);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The ring's stroke lies inside the disc, as a circular progress indicator does.
    const QRectF arc = QRectF(rect()).adjusted(5, 5, -5, -5);
    // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock, so the
    // minus sign turns the ring clockwise. At 90 degrees the arc starts at -1440, which is six
    // o'clock; the span of 270 leaves a quarter open.
    painter.drawArc(arc, -m_angle * 16, 270 * 16);
    if (!logoPixmap().isNull() && m_logo.isValid())
        painter.drawPixmap(m_logo, logoPixmap());
}

LoadingOverlayContent::LoadingOverlayContent(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

QRect LoadingOverlayContent::ringRect(QSize hostSize)
{
    return {(hostSize.width() - 120) / 2, (hostSize.height() - 500) / 2, 100, 100};
}

QRect LoadingOverlayContent::logoRect(QSize hostSize)
{
    return {(hostSize.width() - 90) / 2, (hostSize.height() - 470) / 2, 70, 70};
}

LoadingOverlayHost::LoadingOverlayHost(QWidget *body, QWidget *parent)
    : QWidget(parent), m_body(body), m_overlay(new LoadingOverlayContent(this)), m_spinner(new LoadingSpinner(this))
{
    m_spinner->setObjectName(u"loadingSpinner"_s);
    // setParent() hides a widget, hence the show() after it; the host owns the body from here on.
    m_body->setParent(this);
    m_body->show();
    m_overlay->hide();
    m_spinner->hide();
}

void LoadingOverlayHost::placeOverlay()
{
    m_overlay->setGeometry(rect());
    const QRect ring = LoadingOverlayContent::ringRect(size());
    m_spinner->setGeometry(ring);
    // The spinner needs the logo in its own coordinates. In a host of 400 by 800 the ring starts
    // at (140, 150) and the logo at (155, 165), giving (15, 15), which centres 70 pixels within
    // 100.
    m_spinner->setLogoRect(LoadingOverlayContent::logoRect(size()).translated(-ring.topLeft()));
}

void LoadingOverlayHost::showOverlay()
{
    placeOverlay();
    // The order matters: the cover goes above the body, then the spinner above the cover.
    m_overlay->raise();
    m_spinner->raise();
    m_overlay->show();
    m_spinner->show();
}

void LoadingOverlayHost::hideOverlay()
{
    m_overlay->hide();
    m_spinner->hide();
}

bool LoadingOverlayHost::isOverlayShown() const
{
    // isHidden() tells the overlay's own state, so the answer holds even while the window itself
    // is not on screen.
    return !m_overlay->isHidden();
}

LoadingOverlayHost *LoadingOverlayHost::of(QWidget *widget)
{
    for (QWidget *w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto *host = qobject_cast<LoadingOverlayHost *>(w))
            return host;
    }
    return nullptr;
}

void LoadingOverlayHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_body->setGeometry(rect());
    placeOverlay();
    // After a resize the stored picture no longer matches the spinner's place, so a new one is
    // requested.
    if (isOverlayShown())
        m_spinner->refreshBackdrop();
}

LoadingOverlayHost *wrapWithLoadingOverlay(QWidget *body, QWidget *parent)
{
    return new LoadingOverlayHost(body, parent);
}

OverlayGuard::OverlayGuard(QWidget *context) : m_host(LoadingOverlayHost::of(context))
{
    // Without a host above the context the guard does nothing.
    if (m_host)
        m_host->showOverlay();
}

OverlayGuard::~OverlayGuard()
{
    release();
}

void OverlayGuard::release()
{
    if (m_host)
        m_host->hideOverlay();
    // Forgetting the host makes a second release() do nothing, so the destructor cannot hide an
    // overlay shown again after an early release.
    m_host.clear();
}

} // namespace velumo
