#include "platform/desktop_notifier.h"

#include "platform/log.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QIcon>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

const QString kService = u"org.freedesktop.Notifications"_s;
const QString kPath = u"/org/freedesktop/Notifications"_s;

class SystemDesktopNotifier final : public DesktopNotifier {
public:
    QCoro::Task<> initialize(DesktopNotifierSettings settings) override
    {
        m_settings = std::move(settings);
        QDBusConnection bus = QDBusConnection::sessionBus();
        m_useBus = bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService).value();
        if (m_useBus)
            co_return;
        if (QSystemTrayIcon::isSystemTrayAvailable() && qobject_cast<QApplication *>(QCoreApplication::instance())) {
            if (!m_tray) {
                // Owned by the application, which may end before this notifier does.
                m_tray = new QSystemTrayIcon(QApplication::windowIcon(), QCoreApplication::instance());
                m_tray->setToolTip(m_settings.applicationName);
            }
            m_tray->show();
            co_return;
        }
        appLogger()->debug("DesktopNotifier - no notification service and no system tray: notifications stay "
                           "inside the application");
    }

    QCoro::Task<> show(DesktopNotification notification) override
    {
        if (m_useBus) {
            QDBusInterface service(kService, kPath, kService, QDBusConnection::sessionBus());
            // The service reads a subset of HTML in the body: another user's text must stay text.
            QVariantMap hints;
            hints.insert(u"desktop-entry"_s, u"velumo"_s);
            QDBusPendingReply<uint> reply = service.asyncCall(
                u"Notify"_s, m_settings.applicationName, uint(notification.id), m_settings.iconName, notification.title,
                notification.body.toHtmlEscaped(), QStringList(), hints, int(-1));
            QDBusPendingCallWatcher watcher(reply);
            co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
            if (reply.isError())
                appLogger()->warn("DesktopNotifier - the notification service refused a notification: {}",
                                  reply.error().message());
            co_return;
        }
        if (m_tray) {
            m_tray->showMessage(notification.title, notification.body, QSystemTrayIcon::Information);
            co_return;
        }
        appLogger()->debug("DesktopNotifier - not shown: {}", notification.title);
    }

    ~SystemDesktopNotifier() override { delete m_tray.data(); }

private:
    DesktopNotifierSettings m_settings;
    bool m_useBus = false;
    QPointer<QSystemTrayIcon> m_tray;
};

std::unique_ptr<DesktopNotifier> &notifierSlot()
{
    static std::unique_ptr<DesktopNotifier> notifier;
    return notifier;
}

} // namespace

std::unique_ptr<DesktopNotifier> makeSystemDesktopNotifier()
{
    return std::make_unique<SystemDesktopNotifier>();
}

QCoro::Task<> FakeDesktopNotifier::initialize(DesktopNotifierSettings settings)
{
    initializations.append(settings);
    if (failInitialize)
        throw std::runtime_error("the desktop notification service is not available");
    co_return;
}

QCoro::Task<> FakeDesktopNotifier::show(DesktopNotification notification)
{
    shown.append(notification);
    co_return;
}

DesktopNotifier &desktopNotifier()
{
    auto &slot = notifierSlot();
    if (!slot)
        slot = makeSystemDesktopNotifier();
    return *slot;
}

void setDesktopNotifier(std::unique_ptr<DesktopNotifier> notifier)
{
    notifierSlot() = std::move(notifier);
}

} // namespace velumo
