#include "screens/route/route_planning_controller.h"

#include "backend/car_operations.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "model/number_text.h"
#include "platform/async.h"
#include "platform/log.h"
#include "routing/calculated_routes.h"
#include "routing/route_utilities.h"
#include "routing/routing_calculations_backend_google.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <optional>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr auto kLogPrefix = "RoutePlanningScreen - calculatePlannedRoute";

/** Shows the loading overlay while it lives and hides it on every path out, errors included, unless
 *  the screen went away meanwhile. */
class LoadingScope {
public:
    LoadingScope(RoutePlanningView &view, QObject *owner) : m_view(view), m_owner(owner) { m_view.showLoading(true); }
    ~LoadingScope() { release(); }
    LoadingScope(const LoadingScope &) = delete;
    LoadingScope &operator=(const LoadingScope &) = delete;
    void release()
    {
        if (m_owner)
            m_view.showLoading(false);
        m_owner = nullptr;
    }

private:
    RoutePlanningView &m_view;
    QPointer<QObject> m_owner;
};

} // namespace

RoutePlanningController::RoutePlanningController(RoutingConfigurationCallbackScreen callbackScreen,
                                                 std::shared_ptr<RouteData> route, std::function<void()> onClose,
                                                 RoutePlanningView &view, RoutePointChoices &choices, QObject *parent)
    : QObject(parent), m_callbackScreen(callbackScreen), m_onClose(std::move(onClose)), m_view(view),
      m_car(globalLists().currentCar), m_configuration(globalLists().currentRouteConfiguration),
      m_editor(new RoutePointListEditor(std::move(route), false, this))
{
    // The configuration object itself: a change made to it elsewhere applies to the searches here.
    const std::shared_ptr<RouteConfiguration> configuration = m_configuration;
    m_search = new RoutePointSearch(m_editor, &choices,
                                    RoutePointSearchPolicy{.stationSearchAfterHit = false,
                                                           .configuration = [configuration] { return *configuration; }},
                                    this);
}

QString RoutePlanningController::startSocLabel() const
{
    const double soc = m_car && std::isfinite(m_car->actualSOC) ? m_car->actualSOC : 0.0;
    return globalData().languageTexts.startSoc + u" - "_s + fixedText(soc, 0) + u" %"_s;
}

bool RoutePlanningController::hasActiveCar() const
{
    if (!m_car)
        return false;
    const auto &cars = globalLists().carList;
    const QString id = m_car->id;
    return std::any_of(cars.cbegin(), cars.cend(), [&id](const auto &car) { return car && car->id == id; });
}

QCoro::Task<> RoutePlanningController::chooseCar()
{
    const Alive alive(this);
    co_await m_view.openCarList();
    if (!alive)
        co_return;
    m_car = globalLists().currentCar;
    Q_EMIT stateChanged();
}

bool RoutePlanningController::submitStartSoc(const QString &text)
{
    // Storing the default car of an account without one would add an unnamed car to its cars.
    if (!hasActiveCar()) {
        appLogger()->error("RoutePlanningScreen - startSoc: no active car, the state of charge is not stored");
        return false;
    }
    const std::optional<double> soc = parseTypedDecimal(text);
    if (!soc) {
        onZoneError(u"FormatException: not a number: \"%1\""_s.arg(text));
        return false;
    }
    m_car->actualSOC = *soc;
    fireAndForget(storeCar(m_car));
    Q_EMIT stateChanged();
    return true;
}

void RoutePlanningController::addPoint()
{
    m_editor->addPoint();
}

void RoutePlanningController::newRoute()
{
    // The new route is the current route itself, so what is edited now is what the map shows on back.
    m_editor->replaceRoute(routeSetAsCurrent(RouteData()));
    Q_EMIT stateChanged();
}

void RoutePlanningController::saveAsPersonalRoute()
{
    // A copy of its own that keeps the id: later changes of the map's route reach the stored route
    // only when it is saved again.
    auto stored = std::make_shared<RouteData>(routeCopy(*route()));
    stored->id = route()->id;
    stored->copyFromId = route()->copyFromId;
    m_closed = true;
    m_view.openPersonalRouteEditor(stored, m_onClose);
}

QCoro::Task<> RoutePlanningController::navigate()
{
    if (isOverviewMode()) {
        co_await calculatePlannedRoute(true);
        co_return;
    }
    closeWithCallback();
}

QCoro::Task<> RoutePlanningController::calculate()
{
    co_await calculatePlannedRoute(false);
}

void RoutePlanningController::back()
{
    closeWithCallback();
}

void RoutePlanningController::closeWithCallback()
{
    if (m_closed)
        return;
    m_closed = true;
    std::function<void()> onClose = m_onClose;
    m_view.closePlanning();
    if (onClose)
        onClose();
}

QCoro::Task<> RoutePlanningController::calculatePlannedRoute(bool navigateRequested)
{
    const Alive alive(this);
    const LanguageTexts &texts = globalData().languageTexts;
    forgetStoredRoute();
    const std::shared_ptr<RouteData> planned = route();
    const bool pointNotFound = std::any_of(planned->routePoints.cbegin(), planned->routePoints.cend(),
                                           [](const RoutePoint &point) { return point.modelState == ModelState::empty; });
    if (pointNotFound) {
        co_await m_view.showMessage(texts.missingRouteStop, texts.missingRouteStopText);
        co_return;
    }
    if (navigateRequested) {
        co_await m_view.showMessage(texts.wrongPlatform, texts.navigationAndroidOnly);
        co_return;
    }
    m_editor->dropVisitedPoints();

    std::optional<LoadingScope> loading;
    loading.emplace(m_view, this);
    const RouteConfiguration configuration = *m_configuration;
    co_await routingCalculationsBackendGoogle().routingOverviewScreenCalculation(planned, configuration);
    const QString logPrefix = QString::fromLatin1(kLogPrefix);
    const std::optional<QString> energyError = co_await computeCalculatedRoutesEnergy(logPrefix);

    // The current route (a copy of the first alternative) is what the map shows from now on.
    const std::shared_ptr<RouteData> current = globalLists().currentRoute;
    routeSetMarkers(*current);
    routeSetIcons(*current);
    routeSetAsCurrent(*current);
    if (!alive)
        co_return;
    loading.reset();
    if (energyError) {
        // The routes are calculated but cannot be priced for this car: the driver sees why and can
        // choose another car or go back to the map.
        co_await m_view.showMessage(texts.errorOccurred, *energyError);
        co_return;
    }
    if (m_closed)
        co_return;
    m_closed = true;
    if (m_onClose)
        m_onClose();
    m_view.closePlanning();
}

} // namespace velumo
