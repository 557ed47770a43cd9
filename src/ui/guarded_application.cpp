/*
 * Routes exceptions from event delivery and Qt's own messages into the application's logging.
 */
#include "ui/guarded_application.h"

#include "platform/async.h"
#include "platform/log.h"
#include "platform/stack_trace.h"

namespace velumo {

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        // Nested sendEvent() calls pass through here too, so an exception stops at the innermost
        // delivery and the outer handler carries on.
        return QApplication::notify(receiver, event);
    } catch (...) {
        onZoneError(std::current_exception());
        return false;
    }
}

void onFrameworkError(QtMsgType type, const QString &description)
{
    switch (type) {
    case QtCriticalMsg:
        // The handler runs inside the call that issued the message, so the trace leads to its
        // origin.
        appLogger()->error("QtCriticalMsg: {}\n{}", description, currentStackTrace());
        break;
    case QtFatalMsg:
        appLogger()->critical("QtFatalMsg: {}\n{}", description, currentStackTrace());
        break;
    case QtWarningMsg:
        appLogger()->warn("QtWarningMsg: {}", description);
        break;
    // Info and debug messages both end up here.
    default:
        appLogger()->debug("{}", description);
        break;
    }
}

namespace {
void frameworkMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    onFrameworkError(type, message);
}
} // namespace

void installFrameworkErrorHook()
{
    qInstallMessageHandler(frameworkMessageHandler);
}

} // namespace velumo
