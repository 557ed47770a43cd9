#pragma once

#include "model/car_data.h"
#include "model/enums.h"
#include "model/route_configuration.h"
#include "model/route_data.h"
#include "screens/route/route_point_list_editor.h"
#include "screens/route/route_point_search.h"
#include "ui/text_controller.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace velumo {

/** What the route planning asks of its screen. */
class RoutePlanningView {
public:
    virtual ~RoutePlanningView() = default;
    virtual void showLoading(bool shown) = 0;
    [[nodiscard]] virtual QCoro::Task<> showMessage(QString title, QString text) = 0;
    /** Opens the car list on its own and completes when it has closed. */
    [[nodiscard]] virtual QCoro::Task<> openCarList() = 0;
    /** Closes the planning and opens the personal-route editor of `route` with `onClose`. */
    virtual void openPersonalRouteEditor(std::shared_ptr<RouteData> route, std::function<void()> onClose) = 0;
    /** Closes the planning (the opener's callback is the controller's business). */
    virtual void closePlanning() = 0;
};

/** The route planning ("Route put together") without widgets: the points of a route, edited in place
 *  on the object the opener gives (in overview mode the application's current route), and in
 *  overview mode the car, its start state of charge and the calculation of the route with its
 *  alternatives and the energy of every leg. */
class RoutePlanningController : public QObject {
    Q_OBJECT
public:
    RoutePlanningController(RoutingConfigurationCallbackScreen callbackScreen, std::shared_ptr<RouteData> route,
                            std::function<void()> onClose, RoutePlanningView &view, RoutePointChoices &choices,
                            QObject *parent = nullptr);

    [[nodiscard]] RoutingConfigurationCallbackScreen callbackScreen() const { return m_callbackScreen; }
    [[nodiscard]] bool isOverviewMode() const
    {
        return m_callbackScreen == RoutingConfigurationCallbackScreen::routingOverviewScreenCalculation;
    }
    [[nodiscard]] const std::shared_ptr<RouteData> &route() const { return m_editor->route(); }
    [[nodiscard]] const std::shared_ptr<CarData> &car() const { return m_car; }
    [[nodiscard]] RoutePointListEditor &editor() const { return *m_editor; }
    [[nodiscard]] RoutePointSearch &search() const { return *m_search; }
    [[nodiscard]] TextController &startSoc() { return m_startSoc; }

    /** "Start SOC - 80 %": the car's state of charge without decimals. */
    [[nodiscard]] QString startSocLabel() const;
    /** A car is active: the car is one of the user's cars (not the default car of an account
     *  without one). */
    [[nodiscard]] bool hasActiveCar() const;

    /** The car row: opens the car list and, once it closed, shows the car active then. */
    QCoro::Task<> chooseCar();
    /** Enter in the start field: the car's state of charge becomes the typed number and the car is
     *  stored. Refused (logged, nothing changes) while no car is active and for text that is not a
     *  finite number. Gives whether it was taken. */
    bool submitStartSoc(const QString &text);

    /** Inserts an empty stop-over before the destination. */
    void addPoint();
    /** The points of a new, empty route, which is the application's current route from now on. */
    void newRoute();
    /** Closes and opens the personal-route editor over a copy of the route that keeps its id, so the
     *  stored route does not change with the map's route afterwards. */
    void saveAsPersonalRoute();
    /** Overview mode: `calculatePlannedRoute(true)`; navigation mode: closes and hands the route back. */
    QCoro::Task<> navigate();
    /** `calculatePlannedRoute(false)`. */
    QCoro::Task<> calculate();
    /** Closes, then calls the opener's callback; the changes stay on the route object. */
    void back();

    /** Drops the stored route ("routeData"); refuses a route with a point not found ("Missing route
     *  stop") and, with `navigateRequested`, answers "Wrong Platform". Otherwise drops the points
     *  already reached and, under the loading overlay, calculates the route with its alternatives,
     *  gives each alternative the energy of every leg for the active car, makes the current route the
     *  route of this screen with its markers and icons, calls the opener's callback and closes. When
     *  the energy cannot be computed the error is logged and shown and the screen stays. The overlay
     *  is hidden on every path; nothing more happens once the screen went away. */
    QCoro::Task<> calculatePlannedRoute(bool navigateRequested);

Q_SIGNALS:
    void stateChanged();

private:
    void closeWithCallback();

    RoutingConfigurationCallbackScreen m_callbackScreen;
    std::function<void()> m_onClose;
    RoutePlanningView &m_view;
    std::shared_ptr<CarData> m_car;
    std::shared_ptr<RouteConfiguration> m_configuration;
    RoutePointListEditor *m_editor;
    RoutePointSearch *m_search;
    TextController m_startSoc;
    bool m_closed = false;
};

} // namespace velumo
