#include "app/startup_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace velumo {

namespace {

/** Waits for the form's first paint; the frame is on the screen once the paint pass ends. */
class FirstFrameProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->objectName() == QLatin1String("loginForm")) {
            m_seen = true;
            QTimer::singleShot(0, this, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
                std::_Exit(0); // the time is taken; the way down is not part of it
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

void installStartupProbe()
{
    if (!qEnvironmentVariableIsSet("VELUMO_STARTUP_PROBE"))
        return;
    QCoreApplication::instance()->installEventFilter(new FirstFrameProbe(QCoreApplication::instance()));
}

} // namespace velumo
