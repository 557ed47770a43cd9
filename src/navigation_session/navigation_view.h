#pragma once

#include "model/notification_data.h"
#include "model/route_data.h"
#include "model/user_data.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace velumo {

/** What the navigation controller asks of its screen: whether it is still shown, redraws, the loading
 *  overlay, the dialogs and leaving. The navigation screen implements it with the shared dialogs and
 *  the screen stack; tests hand in a fake that answers as scripted. */
class NavigationView {
public:
    virtual ~NavigationView() = default;

    /** The screen is still shown (it has not been left). */
    [[nodiscard]] virtual bool isShown() const = 0;
    /** Draws the screen again from the controller's state. */
    virtual void redraw() = 0;
    virtual void showOverlay() = 0;
    virtual void hideOverlay() = 0;
    /** The yes/no dialog; true for yes, false for no or a dialog closed otherwise. */
    virtual QCoro::Task<bool> askYesNo(QString title, QString text, QString yesLabel, QString noLabel) = 0;
    /** The three-way question; nothing when it was closed with the close icon (or otherwise). */
    virtual QCoro::Task<std::optional<bool>> askYesNoClose(QString title, QString text, QString yesLabel,
                                                           QString noLabel) = 0;
    /** The state-of-charge dialog over the route (its steps change `currentCar`'s `actualSOC`);
     *  completes when it is closed. The controller stamps the trip log when it completes. */
    virtual QCoro::Task<> showSocAtNextStopDialog(std::shared_ptr<RouteData> route) = 0;
    /** Leaves the screen: back to the one beneath. */
    virtual void leave() = 0;

    // The screens and dialogs the controls open. A view without them (a test's) answers as if the
    // driver closed them at once.
    /** A trusted user to share the own position with; nothing when none was picked. */
    virtual QCoro::Task<std::optional<UserData>> pickShareUser() { co_return std::nullopt; }
    /** The car list; completes when it is closed. */
    virtual QCoro::Task<> openCarList() { co_return; }
    /** The viewer of the application's log. */
    virtual void openLogViewer() {}
    /** The route planning over `route` (changed in place); `routeChanged` runs when the planning hands
     *  back a new route. Completes when it is closed. */
    virtual QCoro::Task<> openRoutePlanning(std::shared_ptr<RouteData> route, std::function<void()> routeChanged)
    {
        Q_UNUSED(route);
        Q_UNUSED(routeChanged);
        co_return;
    }
    /** The microphone button: starts a voice message, or stops it and sends it. Completes with
     *  whether a recording runs now. */
    virtual QCoro::Task<bool> toggleVoiceMessageRecording() { co_return false; }
    /** A text message while messages play: read aloud, or shown where nothing can read it. Completes
     *  when it was presented. */
    virtual QCoro::Task<> presentTextMessage(NotificationData message)
    {
        Q_UNUSED(message);
        co_return;
    }
    /** The help of the spoken commands; completes when it is closed. */
    virtual QCoro::Task<> showSpeechCommandHelp() { co_return; }
};

} // namespace velumo
