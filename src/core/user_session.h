#pragma once

#include "model/user_data.h"

#include <QTimer>

#include <chrono>
#include <functional>

namespace velumo {

/** Forgets everything the signed-in user's session holds in memory: the signed-in user becomes a new
 *  default user; the notification poll and the position-share refresh stop; the unread flag clears;
 *  every global list and current record (`notificationList`, `carList`, `currentCar`, the calculated
 *  routes, `shareSelection`, …) goes back to its empty start. The log-out calls it, and so does
 *  every sign-in of a different user (`setSignedInUser`): the next user must never see the previous
 *  user's messages, share offers, cars or followed position. It neither signs out at the service
 *  nor touches stored preferences. */
void clearUserSession();

/** Makes `user` the signed-in user. When it is not the user signed in now (another id), the previous
 *  user's session is cleared first (`clearUserSession`). */
void setSignedInUser(const UserData &user);

/** The period of the refresh of a followed shared position. */
inline constexpr std::chrono::milliseconds kPositionShareRefreshPeriod{10'000};

/** (Re)starts the one refresh of a followed shared position: the timer that ran before is stopped
 *  and released, and `tick` then runs every `period` (the first time one period after the start).
 *  `tick` must check itself that what it refreshes still exists. */
void startPositionShareTimer(std::function<void()> tick,
                             std::chrono::milliseconds period = kPositionShareRefreshPeriod);

/** Stops and releases the position-share refresh when it runs. */
void cancelPositionShareTimer();

/** The running position-share refresh, or null. */
[[nodiscard]] QTimer *positionShareTimer();

} // namespace velumo
