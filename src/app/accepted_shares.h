#pragma once

#include "model/share_selection.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace velumo {

class HomeScreenController;

/** How the home screen tells the user something while it carries out a share (a message dialog;
 *  tests record it). */
using ShareMessage = std::function<QCoro::Task<>(QString title, QString text)>;

/** Carries out the choice of the notifications dialog on the home screen:
 *  - a shared car, place or route is loaded from its owner (the notification is the grant), stored
 *    as the signed-in user's own, and only then its notification deleted; the matching tab is shown
 *    and refreshed. A record that loads empty (its owner deleted it) stores nothing, keeps the
 *    notification, shows no tab and tells the user;
 *  - a trust request is accepted through the database function, then its notification deleted;
 *  - an accepted position share shows the map and starts following the sender there; a stopped one
 *    shows the map, removes the shared position and stops the refresh;
 *  - `unknown` does nothing. */
QCoro::Task<> carryOutShareSelection(HomeScreenController &home, ShareSelection selection, ShareMessage tell);

/** The notification button: opens the notifications dialog over the home screen, then carries out
 *  its choice (`carryOutShareSelection`). */
QCoro::Task<> applyAcceptedShare(HomeScreenController &home);

/** Deletes the notifications of `notificationList` that offered this share (class, sender and
 *  shared record alike). */
QCoro::Task<> deleteShareNotifications(ShareSelection selection);

/** Makes the map page follow or stop following a shared position as `shareSelection` says; the map
 *  page calls it when it is built (installed by `installPositionShareHooks`). */
void installPositionShareHooks();

} // namespace velumo
