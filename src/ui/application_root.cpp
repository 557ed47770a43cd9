/*
 * Assembles the window's contents: a screen stack inside an overlay host, with a mouse-transparent
 * layer for alerts on top. Log alerts arrive through a queued connection, become labels in that
 * layer and are deleted after a delay; once none is left, the layer is hidden. The host and the
 * layer are sized by hand on every resize, after the scale factors are renewed.
 */
#include "ui/application_root.h"

#include "platform/log.h"
#include "ui/app_theme.h"
#include "ui/loading_overlay.h"
#include "ui/screen_stack.h"
#include "ui/ui_scale.h"

#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {
constexpr int kAlertMs = 4000;
constexpr int kMaxAlerts = 3;
} // namespace

ApplicationRoot::ApplicationRoot(std::function<QWidget *()> startView, QWidget *parent)
    : QWidget(parent), m_stack(new ScreenStack), m_host(new LoadingOverlayHost(m_stack, this)),
      m_alerts(new QWidget(this))
{
    setObjectName(u"applicationRoot"_s);
    // Comes before startView(), because useThemedLook() gives parts built earlier a sheet of their
    // own.
    applyAppTheme();
    setAutoFillBackground(true);
    auto *alertLayout = new QVBoxLayout(m_alerts);
    alertLayout->setContentsMargins(12, 12, 12, 12);
    alertLayout->setSpacing(6);
    alertLayout->addStretch();
    m_alerts->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Shown only while it holds an alert: over the whole window, it would be painted with every
    // change below it, a spinning ring's included.
    m_alerts->hide();
    if (startView)
        m_stack->push(startView());
    connect(&LogAlertHub::instance(), &LogAlertHub::alert, this, &ApplicationRoot::showAlert, Qt::QueuedConnection);
}

void ApplicationRoot::showAlert(const QString &title, const QString &message)
{
    auto *layout = static_cast<QVBoxLayout *>(m_alerts->layout());
    // The count includes the stretch: with three alerts it is 4, so one goes and the new alert
    // becomes the third.
    while (layout->count() > kMaxAlerts) { // the stretch is item 0; drop the oldest alert
        QLayoutItem *item = layout->takeAt(1);
        delete item->widget();
        delete item;
    }
    auto *label = new QLabel;
    label->setObjectName(u"errorAlert"_s);
    label->setTextFormat(Qt::PlainText); // messages can carry text from outside
    label->setWordWrap(true);
    label->setText(title + u"\n"_s + message.left(500));
    label->setStyleSheet(u"QLabel { background: #C62828; color: white; border-radius: 6px; padding: 8px; }"_s);
    layout->addWidget(label);
    m_alerts->raise();
    m_alerts->show();
    // The label is the timer's context, so an alert dropped early takes its pending deletion with
    // it.
    QTimer::singleShot(kAlertMs, label, &QObject::deleteLater);
    // The signal is emitted while the label is still a child of m_alerts, so the check is queued
    // until it has left.
    connect(label, &QObject::destroyed, this, &ApplicationRoot::hideAlertsWhenEmpty, Qt::QueuedConnection);
}

void ApplicationRoot::hideAlertsWhenEmpty()
{
    if (m_alerts->findChildren<QLabel *>(Qt::FindDirectChildrenOnly).isEmpty())
        m_alerts->hide();
}

void ApplicationRoot::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateUiScaleFactors(height(), width());
    m_host->setGeometry(rect());
    m_alerts->setGeometry(rect());
    m_alerts->raise();
}

QWidget *makePlaceholderPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(u"startPlaceholder"_s);
    return page;
}

} // namespace velumo
