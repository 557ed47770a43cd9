#pragma once

#include "model/route_data.h"

#include <QString>

#include <qcoro/qcorotask.h>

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
};

} // namespace velumo
