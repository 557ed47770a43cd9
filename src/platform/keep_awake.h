#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace velumo {

/** Keeps the screen from blanking while the application runs. */
class KeepAwake {
public:
    virtual ~KeepAwake() = default;
    /** Switches keeping awake on; true when the platform accepted it. Nobody has to await it. */
    [[nodiscard]] virtual QCoro::Task<bool> enable() = 0;
};

/** The desktop form: inhibits the screen saver through org.freedesktop.ScreenSaver where a session
 *  bus offers it; answers false elsewhere. The bus is reached through the D-Bus feature module
 *  `moduleName` (tests give another); without it the answer is false too. */
class DesktopKeepAwake final : public KeepAwake {
public:
    explicit DesktopKeepAwake(QString moduleName = QStringLiteral("dbus"));
    QCoro::Task<bool> enable() override;

private:
    QString m_moduleName;
    unsigned m_cookie = 0;
};

/** A recording fake for tests. */
class FakeKeepAwake final : public KeepAwake {
public:
    int enableCalls = 0;
    QCoro::Task<bool> enable() override
    {
        ++enableCalls;
        co_return true;
    }
};

} // namespace velumo
