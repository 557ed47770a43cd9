#include "core/user_session.h"

#include "core/global_data.h"
#include "core/global_lists.h"

#include <memory>

namespace velumo {

namespace {

std::unique_ptr<QTimer> &positionShareSlot()
{
    static std::unique_ptr<QTimer> timer;
    return timer;
}

/** True while a tick of the position-share refresh runs: a tick that cancels the refresh must not
 *  delete the timer that is emitting it. */
bool positionShareTicking = false;

} // namespace

void clearUserSession()
{
    GlobalData &data = globalData();
    data.currentUser = std::make_shared<UserData>();
    if (data.notificationTimer)
        data.notificationTimer->stop();
    data.hasUnreadNotifications = false;
    cancelPositionShareTimer();
    resetGlobalLists();
}

void setSignedInUser(const UserData &user)
{
    if (globalData().currentUser->id != user.id)
        clearUserSession();
    globalData().currentUser = std::make_shared<UserData>(user);
}

void startPositionShareTimer(std::function<void()> tick, std::chrono::milliseconds period)
{
    cancelPositionShareTimer();
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(false);
    timer->setInterval(period);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [tick = std::move(tick)] {
        positionShareTicking = true;
        tick();
        positionShareTicking = false;
    });
    timer->start();
    positionShareSlot() = std::move(timer);
}

void cancelPositionShareTimer()
{
    auto &slot = positionShareSlot();
    if (!slot)
        return;
    slot->stop();
    if (positionShareTicking)
        slot.release()->deleteLater(); // goes once the tick has returned to the event loop
    else
        slot.reset();
}

QTimer *positionShareTimer()
{
    return positionShareSlot().get();
}

} // namespace velumo
