/*
 * Shows desktop notifications through the bus's notification service, else through a system tray
 * icon, else only as a debug log line. initialize picks the route and show follows it, so
 * initialize has to finish first; before that, show merely logs. One process-wide slot holds the
 * notifier in use: it is filled with the system one on first access or by setDesktopNotifier,
 * which also lets the recording fake take its place.
 */
#include "platform/desktop_notifier.h"

#include "platform/log.h"

#include "platform/async.h"
#include "platform/dbus_module.h"

#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include <memory>
#include <stdexcept>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

class SystemDesktopNotifier final : public DesktopNotifier {
public:
    explicit SystemDesktopNotifier(QString moduleName) : m_moduleName(std::move(moduleName)) {}

    QCoro::Task<> initialize(DesktopNotifierSettings settings) override
    {
        m_settings = std::move(settings);
        // Chosen afresh on each initialize; a module without a registered notification service is
        // dropped again, so that the tray gets its turn.
        m_bus = dbus::moduleForSessionBus(m_moduleName);
        if (m_bus != nullptr && !m_bus->notificationServiceRegistered())
            m_bus = nullptr;
        if (m_bus != nullptr)
            co_return;
        // QSystemTrayIcon belongs to Qt Widgets and needs a QApplication, so a plain core or GUI
        // application skips this branch.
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

    // Takes the notification by value, so the coroutine keeps its own copy while it is suspended.
    QCoro::Task<> show(DesktopNotification notification) override
    {
        if (m_bus != nullptr) {
            dbus::NotifyRequest request;
            request.applicationName = m_settings.applicationName;
            request.replacesId = uint(notification.id);
            request.iconName = m_settings.iconName;
            request.summary = notification.title;
            // The service reads a subset of HTML in the body: another user's text must stay text.
            request.body = notification.body.toHtmlEscaped();
            request.hints.insert(u"desktop-entry"_s, u"velumo"_s);
            // Shared with the callback, which may run after this coroutine's frame is gone; locals
            // captured by reference would dangle then.
            auto refusal = std::make_shared<QString>();
            auto shot = std::make_shared<OneShot>();
            m_bus->notify(request, [refusal, shot](const QString &error) {
                *refusal = error;
                // Fired after the text is stored, because the resumed coroutine reads it.
                shot->fire();
            });
            co_await shot->wait();
            if (!refusal->isEmpty())
                appLogger()->warn("DesktopNotifier - the notification service refused a notification: {}", *refusal);
            co_return;
        }
        if (m_tray) {
            m_tray->showMessage(notification.title, notification.body, QSystemTrayIcon::Information);
            co_return;
        }
        appLogger()->debug("DesktopNotifier - not shown: {}", notification.title);
    }

    // The QPointer is null once the application has deleted its child icon, and deleting null does
    // nothing, so either may end first.
    ~SystemDesktopNotifier() override { delete m_tray.data(); }

private:
    QString m_moduleName;
    DesktopNotifierSettings m_settings;
    dbus::Module *m_bus = nullptr; ///< set while the bus's notification service is used
    QPointer<QSystemTrayIcon> m_tray;
};

std::unique_ptr<DesktopNotifier> &notifierSlot()
{
    static std::unique_ptr<DesktopNotifier> notifier;
    return notifier;
}

} // namespace

std::unique_ptr<DesktopNotifier> makeSystemDesktopNotifier(const QString &moduleName)
{
    return std::make_unique<SystemDesktopNotifier>(moduleName);
}

QCoro::Task<> FakeDesktopNotifier::initialize(DesktopNotifierSettings settings)
{
    // Recorded before the possible throw, so a failed attempt is listed too; the exception reaches
    // whoever awaits the task.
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

// The reference holds only until setDesktopNotifier replaces the object, so it should not be
// stored.
DesktopNotifier &desktopNotifier()
{
    auto &slot = notifierSlot();
    if (!slot)
        slot = makeSystemDesktopNotifier();
    return *slot;
}

// Destroys the previous notifier. Passing null empties the slot, and the next desktopNotifier()
// call builds the system one again, uninitialized.
void setDesktopNotifier(std::unique_ptr<DesktopNotifier> notifier)
{
    notifierSlot() = std::move(notifier);
}

} // namespace velumo
