#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace velumo {

/** What a desktop notification service needs to know about the application. */
struct DesktopNotifierSettings {
    QString applicationName; ///< shown as the sender of the notifications
    QString userModelId;     ///< the group the notifications are filed under
    QString applicationGuid; ///< the application's fixed identifier
    QString iconName;        ///< a themed icon name or a file path; empty: none
};

/** One notification raised on the desktop. */
struct DesktopNotification {
    int id = 0; ///< the same for all of the application's notifications
    QString title;
    QString body; ///< plain text; a service that reads markup gets it escaped

    bool operator==(const DesktopNotification &) const = default;
};

/** Raises notifications of the operating system (outside the application window). A failure is
 *  never thrown by `show`: a notification that cannot be raised is logged and dropped. */
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    /** Prepares the service; throws when it cannot be used at all. */
    [[nodiscard]] virtual QCoro::Task<> initialize(DesktopNotifierSettings settings) = 0;
    /** Raises one notification; completes once the service took it (or it was dropped). */
    [[nodiscard]] virtual QCoro::Task<> show(DesktopNotification notification) = 0;
};

/** The freedesktop notification service (org.freedesktop.Notifications) on the session bus when the
 *  bus has it, else the system tray's message balloon, else nothing but a log line. The bus is reached
 *  through the D-Bus feature module `moduleName` (tests give another); without a session bus, or when
 *  the module does not load, the notifier goes on as if the bus had no such service. */
[[nodiscard]] std::unique_ptr<DesktopNotifier> makeSystemDesktopNotifier(const QString &moduleName = QStringLiteral("dbus"));

/** A notifier for tests: records every call; `failInitialize` makes `initialize` throw. */
class FakeDesktopNotifier final : public DesktopNotifier {
public:
    QList<DesktopNotifierSettings> initializations;
    QList<DesktopNotification> shown;
    bool failInitialize = false;

    QCoro::Task<> initialize(DesktopNotifierSettings settings) override;
    QCoro::Task<> show(DesktopNotification notification) override;
};

/** The run's notifier: the system one unless `setDesktopNotifier` replaced it. */
[[nodiscard]] DesktopNotifier &desktopNotifier();
void setDesktopNotifier(std::unique_ptr<DesktopNotifier> notifier);

} // namespace velumo
