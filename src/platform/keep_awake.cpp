/*
 * Asks the session bus to inhibit the screen saver and turns the callback's answer into an
 * awaitable bool.
 */
#include "platform/keep_awake.h"

#include "platform/async.h"
#include "platform/dbus_module.h"

#include <memory>
#include <optional>

namespace velumo {

using namespace Qt::StringLiterals;

DesktopKeepAwake::DesktopKeepAwake(QString moduleName) : m_moduleName(std::move(moduleName)) {}

QCoro::Task<bool> DesktopKeepAwake::enable()
{
    // No session bus, or no module to reach it: nobody to ask.
    dbus::Module *bus = dbus::moduleForSessionBus(m_moduleName);
    if (bus == nullptr)
        co_return false;
    // Shared with the callback, so a late answer still has somewhere to go if the coroutine is
    // gone. The object itself must outlive the wait, because m_cookie is written after it.
    auto cookie = std::make_shared<std::optional<uint>>();
    auto shot = std::make_shared<OneShot>();
    bus->inhibitScreenSaver(u"Velumo"_s, u"Navigation is running"_s, [cookie, shot](std::optional<uint> answer) {
        *cookie = answer;
        shot->fire();
    });
    co_await shot->wait();
    if (!cookie->has_value())
        co_return false;
    m_cookie = **cookie;
    co_return true;
}

} // namespace velumo
