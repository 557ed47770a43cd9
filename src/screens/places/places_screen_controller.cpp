/*
 * Keeps the list of places the tab shows and calculates routes to them. Every change of the list
 * goes through show(), which stores it and signals the screen to draw it. A route calculation
 * finds the place, fills a route kept per place id, waits for the result under a loading overlay,
 * stores it and then either reports an energy error or opens the home screen. The controller can
 * be deleted during that wait, so members and view are used afterwards only once that is ruled
 * out.
 */
#include "screens/places/places_screen_controller.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "platform/async.h"
#include "platform/log.h"
#include "poi/place_search.h"
#include "routing/calculated_routes.h"
#include "routing/route_utilities.h"
#include "routing/routing_calculations_backend_google.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <optional>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr auto kLogPrefix = "PlacesScreen - calculatePlaceRoute";

/** Shows the loading overlay while it lives, and hides it on every path out, errors included,
 *  unless the tab went away meanwhile. */
class LoadingScope {
public:
    LoadingScope(PlacesView &view, QObject *owner) : m_view(view), m_owner(owner) { m_view.showLoading(true); }
    ~LoadingScope() { release(); }
    LoadingScope(const LoadingScope &) = delete;
    LoadingScope &operator=(const LoadingScope &) = delete;
    void release()
    {
        // The owner is the controller, and the view is the screen that owns it. A null m_owner
        // therefore means that m_view may refer to a deleted object and must not be called.
        // Clearing it below makes a second release() harmless.
        if (m_owner)
            m_view.showLoading(false);
        m_owner = nullptr;
    }

private:
    PlacesView &m_view;
    QPointer<QObject> m_owner;
};

/** The route from the current position to the place: its name, and both ends filled. */
void fillPlaceRoute(RouteData &route, const PlaceData &place)
{
    // Start and destination are the first and last entries, so a list with fewer than two is
    // replaced first; otherwise both could be the same point. In a longer list the points between
    // are left alone. The start is overwritten on each call, so a reused route begins at the
    // present position.
    route.routeName = place.name;
    route.modelState = ModelState::filled;
    if (route.routePoints.size() < 2)
        route.routePoints = RouteData::defaultRoutePoints();
    RoutePoint &start = route.routePoints.first();
    start.routePointName = globalData().languageTexts.routePointTypeCurrentLocation;
    start.routePointType = RoutePointType::currentLocation;
    start.routePointCoordinates = toLatLng(globalData().currentPosition);
    start.modelState = ModelState::filled;
    RoutePoint &destination = route.routePoints.last();
    destination.routePointName = place.name;
    destination.routePointType = place.placeType == PlaceType::preferredChargingStation
                                     ? RoutePointType::destinationWithChargingStation
                                     : RoutePointType::destination;
    destination.chargingStationId = place.chargingStationID;
    destination.routePointCoordinates = place.location;
    destination.modelState = ModelState::filled;
}

} // namespace

// Null entries are dropped before sorting because the comparison dereferences both sides. "Zoo"
// comes before "apple", as capital letters have lower code units, and places with equal names keep
// their order from the input.
QList<std::shared_ptr<PlaceData>> placesSortedByName(const QList<std::shared_ptr<PlaceData>> &places)
{
    QList<std::shared_ptr<PlaceData>> sorted;
    sorted.reserve(places.size());
    for (const auto &place : places) {
        if (place)
            sorted.append(place);
    }
    // Code-unit order, as the names are written, not the order of the user's language.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
        return QString::compare(a->name, b->name, Qt::CaseSensitive) < 0;
    });
    return sorted;
}

PlacesScreenController::PlacesScreenController(PlacesView &view, QObject *parent) : QObject(parent), m_view(view)
{
    m_state.places = placesSortedByName(globalLists().placeList);
}

// The state is replaced before the signal goes out, since the screen reads it back while handling
// the signal.
void PlacesScreenController::show(QList<std::shared_ptr<PlaceData>> places)
{
    m_state.places = std::move(places);
    Q_EMIT stateChanged();
}

void PlacesScreenController::placesListRefresh()
{
    show(placesSortedByName(globalLists().placeList));
}

void PlacesScreenController::filterPlaces(const QString &text)
{
    show(placesSearchLocal(text));
}

// The type is filtered through its name, given to the same local search that typed text uses. The
// search is cleared first, so the field does not keep text that no longer matches the row.
void PlacesScreenController::filterByType(PlaceType type)
{
    m_search.clear();
    show(placesSearchLocal(placeTypeName(type)));
}

void PlacesScreenController::showAllSorted()
{
    m_search.clear();
    placesListRefresh();
}

// value() adds no entry for an unknown id; the caller gets a null route for a place without a
// calculation.
std::shared_ptr<RouteData> PlacesScreenController::tileRoute(const QString &placeId) const
{
    return m_tileRoutes.value(placeId).route;
}

QCoro::Task<> PlacesScreenController::calculatePlaceRoute(QString placeId, bool navigate)
{
    // Tells after a suspension whether this controller still exists. placeId is taken by value for
    // the same reason: the caller's string may be gone by then.
    const Alive alive(this);
    const LanguageTexts &texts = globalData().languageTexts;
    if (navigate) {
        // Without guidance on this platform the button can only say so; the route stored for
        // resuming an interrupted navigation stays.
        co_await m_view.showMessage(texts.wrongPlatform, texts.navigationAndroidOnly);
        co_return;
    }
    const auto &places = globalLists().placeList;
    // The global list is searched, not the one shown, so a filter that hides the place does not
    // stop the calculation.
    const auto found = std::find_if(places.cbegin(), places.cend(),
                                    [&placeId](const auto &place) { return place && place->id == placeId; });
    if (found == places.cend())
        co_return;
    const std::shared_ptr<PlaceData> place = *found;

    // Comes after the lookup, so an unknown id leaves the stored route untouched.
    forgetStoredRoute();
    // The first calculation for a place creates the route and copies the current configuration;
    // later ones for the same id reuse both.
    TileRoute &tile = m_tileRoutes[placeId];
    if (!tile.route) {
        tile.route = std::make_shared<RouteData>();
        tile.configuration = *globalLists().currentRouteConfiguration;
    }
    // Local copies are used across the wait, because a calculation started from another tile can
    // insert into m_tileRoutes and invalidate the reference `tile`.
    const std::shared_ptr<RouteData> route = tile.route;
    const RouteConfiguration configuration = tile.configuration;
    fillPlaceRoute(*route, *place);

    // Held in an optional so that the overlay can be hidden before the function ends, ahead of the
    // message or the home screen.
    std::optional<LoadingScope> loading;
    loading.emplace(m_view, this);
    const QString logPrefix = QString::fromLatin1(kLogPrefix);
    RouteWithEnergy result = co_await calculateRouteWithEnergy(route, configuration, logPrefix);
    const std::shared_ptr<RouteData> current = result.current;
    const std::optional<QString> energyError = result.energyError;
    if (!alive)
        co_return;
    // The entry is looked up again by id after the wait. The route is stored before the energy
    // error is examined, so tileRoute() returns it in that case too.
    m_tileRoutes[placeId].route = current;
    loading.reset();
    if (energyError) {
        co_await m_view.showMessage(texts.errorOccurred, *energyError);
        co_return;
    }
    m_view.openNewHomeScreen();
}

} // namespace velumo
