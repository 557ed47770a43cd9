/*
 * Recalculates the shown route and carries the result from the global lists to the map page. A new
 * stop is inserted first and then goes through the same calculation. The backend and the energy
 * step leave their results in the global lists, from which the page takes them afterwards, so the
 * order of these steps matters. The page may close during any wait and is tested again before use.
 */
#include "navigation/map_route_calculation.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "navigation/map_screen.h"
#include "platform/async.h"
#include "routing/calculated_routes.h"
#include "routing/route_utilities.h"
#include "routing/routing_calculations_backend_google.h"
#include "ui/loading_overlay.h"
#include "ui/shared_dialogs.h"

#include <optional>

namespace velumo {

using namespace Qt::StringLiterals;

void dropVisitedPoints(RouteData &route)
{
    // Runs backwards so that a removal does not shift points still to be tested: with A, B and C
    // visited, D, it removes C, then B, and leaves A, D. An empty list starts at -1 and skips the
    // loop.
    for (qsizetype i = route.routePoints.size() - 1; i >= 1; --i) {
        if (route.routePoints[i].visited)
            route.routePoints.removeAt(i);
    }
}

QCoro::Task<> calculateRoute(QPointer<MapScreen> page, bool navigate)
{
    forgetStoredRoute();
    if (!page)
        co_return;
    const LanguageTexts &texts = globalData().languageTexts;
    std::shared_ptr<RouteData> route = page->shownRoute();
    for (const RoutePoint &point : std::as_const(route->routePoints)) {
        if (point.modelState == ModelState::empty) {
            fireAndForget(showMessageDialog(page, texts.missingRouteStopText, texts.missingRouteStop));
            co_return;
        }
    }
    dropVisitedPoints(*route);

    // Optional, so that the overlay can go before a message appears; on an early exit its
    // destructor removes it.
    std::optional<OverlayGuard> overlay;
    overlay.emplace(page);
    page->redraw();

    const RouteConfiguration configuration = *page->routeConfiguration();
    co_await routingCalculationsBackendGoogle().routingOverviewScreenCalculation(route, configuration);
    const QString logPrefix = u"MapScreen - calculateRoute"_s;
    const std::optional<QString> energyError = co_await computeCalculatedRoutesEnergy(logPrefix);

    // The result is read from the global lists, not from `route`, which was only the input.
    std::shared_ptr<RouteData> shown = globalLists().currentRoute;
    shown->modelState = ModelState::filled;
    routeSetMarkers(*shown);
    routeSetIcons(*shown);
    // Comes before the page test, so it also happens when the page closed during the calculation.
    routeSetAsCurrent(*shown);
    if (!page)
        co_return;
    page->setShownRoute(shown);
    page->redraw();

    overlay.reset();
    routeSetAsCurrent(*page->shownRoute());
    if (energyError) {
        // The routes stay calculated and shown; the figures that depend on the car are missing, so the
        // navigation is not opened.
        if (navigate)
            co_await mapRouteRefresh(page);
        if (page)
            fireAndForget(showMessageDialog(page, *energyError, texts.errorOccurred));
        co_return;
    }
    if (navigate) {
        co_await mapRouteRefresh(page);
        if (page && mapPageHooks().openNavigationScreen)
            mapPageHooks().openNavigationScreen(*page);
    }
}

QCoro::Task<> routeInsertStopAndRecalculate(QPointer<MapScreen> page, QPointer<QWidget> context, RoutePoint point)
{
    if (!page)
        co_return;
    if (!page->isRouteShown()) {
        const LanguageTexts &texts = globalData().languageTexts;
        QWidget *parent = context ? context.data() : page.data();
        co_await showMessageDialog(parent, texts.noRouteConfigured, texts.errorOccurred);
        co_return;
    }
    QList<RoutePoint> &points = page->shownRoute()->routePoints;
    // Position 1, or 0 in an empty list.
    points.insert(std::min<qsizetype>(1, points.size()), std::move(point));
    // The size has grown by one: with a single point the index is 0, otherwise 1.
    RoutePoint &inserted = points[std::min<qsizetype>(1, points.size() - 1)];
    routePointSetMarker(inserted);
    routePointSetIcon(inserted);
    co_await calculateRoute(page, false);
    co_await mapRouteRefresh(page);
}

QCoro::Task<> mapRouteRefresh(QPointer<MapScreen> page)
{
    if (!page)
        co_return;
    // setShownRoute puts an empty route in place of a null one, so the pointer below can be
    // followed.
    page->setShownRoute(globalLists().currentRoute);
    page->setCalculatedRoutes(globalLists().calculatedRouteList);
    const std::shared_ptr<RouteData> &route = page->shownRoute();
    if (route->routePolyline && !route->routePolyline->points.isEmpty())
        fitCameraToPoints(route->routePolyline->points, *page->mapController());
    page->redraw();
    co_return;
}

} // namespace velumo
