/*
 * Keeps the home screen's state and runs its reload and notification poll. Changes go through
 * setState or refresh, which emit stateChanged for the view. The poll timer lives in the global
 * data and is shared by successive home screens, so each controller remembers its own. The
 * coroutines hold an Alive guard and test it after waiting, before they touch a member, because
 * the controller can be destroyed in between.
 */
#include "app/home_screen_controller.h"

#include "auth/local_http_server.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "platform/async.h"
#include "platform/log.h"

#include <algorithm>
#include <cmath>

namespace velumo {

using namespace std::chrono_literals;

std::chrono::milliseconds notificationPollPeriod()
{
    const double seconds = globalLists().globalParameters.notificationsAccessTime;
    if (!std::isfinite(seconds) || seconds < 1.0)
        return 1s;
    return std::chrono::seconds(qint64(std::min(seconds, 24.0 * 3600.0)));
}

QTimer *startNotificationPolling(QObject *context, std::function<void()> onTick)
{
    auto &slot = globalData().notificationTimer;
    if (slot)
        slot->stop();
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(false);
    timer->setInterval(notificationPollPeriod());
    QObject::connect(timer.get(), &QTimer::timeout, context, std::move(onTick));
    timer->start();
    slot = std::move(timer); // releases the former timer
    return slot.get();
}

void stopNotificationPolling(const QTimer *own)
{
    auto &slot = globalData().notificationTimer;
    // The null test is needed: a controller without a timer would otherwise match an empty slot
    // and call stop on null.
    if (own != nullptr && slot.get() == own)
        slot->stop();
}

HomeScreenController::HomeScreenController(HomeScreenServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    m_state.hasUnreadNotifications = globalData().hasUnreadNotifications;
}

HomeScreenController::~HomeScreenController()
{
    // The QPointer is null once a successor's timer has released this one, and then nothing is
    // stopped.
    stopNotificationPolling(m_pollTimer.data());
}

void HomeScreenController::initialize()
{
    if (localRedirectServerRunning())
        fireAndForget(LocalHttpServer::stopLocalRedirectServer());
    if (!m_services.prepareNotifications) {
        m_pollTimer = startNotificationPolling(this, [this] { onPollTick(); });
        return;
    }
    fireAndForget(startPollingWhenPrepared());
}

QCoro::Task<> HomeScreenController::startPollingWhenPrepared()
{
    const Alive alive(this);
    co_await m_services.prepareNotifications(); // a failure leaves the poll unstarted
    if (alive)
        m_pollTimer = startNotificationPolling(this, [this] { onPollTick(); });
}

bool HomeScreenController::selectPage(int index)
{
    if (index < 0 || index >= kHomePageCount || index == m_state.currentIndex)
        return false;
    setIndex(index);
    return true;
}

void HomeScreenController::setIndex(int index)
{
    HomeScreenState next = m_state;
    next.currentIndex = std::clamp(index, 0, kHomePageCount - 1);
    setState(next);
}

// Emits even when the flag is unchanged, where setState would stay silent, so the view renders
// after each successful poll.
void HomeScreenController::refresh()
{
    HomeScreenState next = m_state;
    next.hasUnreadNotifications = globalData().hasUnreadNotifications;
    m_state = next;
    Q_EMIT stateChanged();
}

void HomeScreenController::setState(HomeScreenState next)
{
    if (next == m_state)
        return;
    m_state = next;
    Q_EMIT stateChanged();
}

QCoro::Task<> HomeScreenController::reload()
{
    // The loading flag doubles as the guard against a second press; it is set before the first
    // wait.
    if (m_state.loading)
        co_return;
    const Alive alive(this);
    HomeScreenState busy = m_state;
    busy.loading = true;
    setState(busy);

    // Built before the co_await: g++ 12 destroys a capturing lambda inside a co_await expression twice.
    std::function<bool()> stillHere = [alive] { return bool(alive); };
    const QString context = QStringLiteral("HomeScreen - reload");
    const bool finished = co_await runLoadSteps(m_services.reloadSteps, context, std::move(stillHere));
    if (!finished || !alive)
        co_return; // the screen was closed meanwhile: neither overlay nor a new screen is its business

    // Starts from the current state, not from `busy`: the page may have changed during the loads,
    // and the old copy would switch it back.
    HomeScreenState done = m_state;
    done.loading = false;
    setState(done);
    Q_EMIT replaceRequested();
}

QCoro::Task<> HomeScreenController::pressNotifications()
{
    const Alive alive(this);
    if (m_services.applyAcceptedShare)
        co_await m_services.applyAcceptedShare(*this);
    if (alive)
        refresh();
}

void HomeScreenController::onPollTick()
{
    fireAndForget(pollOnce());
}

QCoro::Task<> HomeScreenController::pollOnce()
{
    if (m_polling || !m_services.pollNotifications)
        co_return;
    const Alive alive(this);
    m_polling = true;
    // The exception is held until the guard has been tested and m_polling cleared. If it left
    // directly, one failed tick would keep m_polling true and every later tick would be skipped. A
    // failure is passed on without a refresh.
    std::exception_ptr failure;
    try {
        co_await m_services.pollNotifications(*this);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    m_polling = false;
    if (failure)
        std::rethrow_exception(failure);
    refresh();
}

} // namespace velumo
