#include "ui/loading_overlay.h"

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
    static const QPixmap logo(u":/assets/icons/logo.png"_s);
    return logo;
}
} // namespace

LoadingOverlayContent::LoadingOverlayContent(QWidget *parent) : QWidget(parent), m_spin(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_spin->setStartValue(0);
    m_spin->setEndValue(360);
    m_spin->setDuration(1000);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toInt();
        update(ringRect(size()));
    });
}

QRect LoadingOverlayContent::ringRect(QSize hostSize)
{
    return {(hostSize.width() - 120) / 2, (hostSize.height() - 500) / 2, 100, 100};
}

QRect LoadingOverlayContent::logoRect(QSize hostSize)
{
    return {(hostSize.width() - 90) / 2, (hostSize.height() - 470) / 2, 70, 70};
}

void LoadingOverlayContent::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect ring = ringRect(size());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.drawEllipse(ring);
    QPen pen(QColor::fromRgba(kRingColour), 10);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The ring's stroke lies inside the disc, as a circular progress indicator does.
    const QRectF arc = QRectF(ring).adjusted(5, 5, -5, -5);
    painter.drawArc(arc, -m_angle * 16, 270 * 16);
    if (!logoPixmap().isNull())
        painter.drawPixmap(logoRect(size()), logoPixmap());
}

void LoadingOverlayContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_spin->start();
}

void LoadingOverlayContent::hideEvent(QHideEvent *event)
{
    m_spin->stop();
    QWidget::hideEvent(event);
}

LoadingOverlayHost::LoadingOverlayHost(QWidget *body, QWidget *parent)
    : QWidget(parent), m_body(body), m_overlay(new LoadingOverlayContent(this))
{
    m_body->setParent(this);
    m_body->show();
    m_overlay->hide();
}

void LoadingOverlayHost::showOverlay()
{
    m_overlay->setGeometry(rect());
    m_overlay->raise();
    m_overlay->show();
}

void LoadingOverlayHost::hideOverlay()
{
    m_overlay->hide();
}

bool LoadingOverlayHost::isOverlayShown() const
{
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
    m_overlay->setGeometry(rect());
}

LoadingOverlayHost *wrapWithLoadingOverlay(QWidget *body, QWidget *parent)
{
    return new LoadingOverlayHost(body, parent);
}

OverlayGuard::OverlayGuard(QWidget *context) : m_host(LoadingOverlayHost::of(context))
{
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
    m_host.clear();
}

} // namespace velumo
