#include "platform/keep_awake.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <qcoro/qcorosignal.h>

namespace velumo {

using namespace Qt::StringLiterals;

QCoro::Task<bool> DesktopKeepAwake::enable()
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    QDBusInterface screenSaver(u"org.freedesktop.ScreenSaver"_s, u"/org/freedesktop/ScreenSaver"_s,
                               u"org.freedesktop.ScreenSaver"_s, bus);
    if (!screenSaver.isValid())
        co_return false;
    QDBusPendingReply<unsigned> reply =
        screenSaver.asyncCall(u"Inhibit"_s, u"Velumo"_s, u"Navigation is running"_s);
    QDBusPendingCallWatcher watcher(reply);
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    if (reply.isError())
        co_return false;
    m_cookie = reply.value();
    co_return true;
}

} // namespace velumo
