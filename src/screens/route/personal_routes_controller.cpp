/*
 * Carries out the actions of the routes tab on the application-wide lists and answers through the
 * view interface and the stateChanged signal. The list to show passes through show, which replaces
 * routes and mode together before it emits, so the screen draws both from one signal. The longer
 * actions are coroutines, and those that need this object after a wait check Alive first. A
 * calculation leaves its routes in the global calculated list, from where they are copied into the
 * entry of the tile that asked, keyed by route id.
 */
#include "screens/route/personal_routes_controller.h"

#include "backend/database_backend_supabase.h"
#include "backend/notification_operations.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "platform/async.h"
#include "routing/calculated_routes.h"
#include "routing/personal_routes.h"
#include "social/notification_composition.h"

#include <QPointer>

#include <algorithm>
#include <optional>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr auto kLogPrefix = "PersonalRouteTile - calculateStoredRoute";

/** Shows the loading overlay while it lives and hides it on every path out, errors included, unless
 *  the tab went away meanwhile. */
class LoadingScope {
public:
    LoadingScope(PersonalRoutesView &view, QObject *owner) : m_view(view), m_owner(owner) { m_view.showLoading(true); }
    ~LoadingScope() { release(); }
    LoadingScope(const LoadingScope &) = delete;
    LoadingScope &operator=(const LoadingScope &) = delete;
    // Forgets the owner after the first call, so the destructor does nothing more when the overlay
    // was already released early.
    void release()
    {
        if (m_owner)
            m_view.showLoading(false);
        m_owner = nullptr;
    }

private:
    PersonalRoutesView &m_view;
    // Turns null when the owner is destroyed. The plain reference above cannot tell that, so this
    // pointer decides whether the view may still be called.
    QPointer<QObject> m_owner;
};

// One point in the empty state is enough; a route without points gives false and passes.
bool hasPointNotFound(const RouteData &route)
{
    return std::any_of(route.routePoints.cbegin(), route.routePoints.cend(),
                       [](const RoutePoint &point) { return point.modelState == ModelState::empty; });
}

} // namespace

StoredRouteList routesSortedByName(const StoredRouteList &routes)
{
    StoredRouteList sorted;
    sorted.reserve(routes.size());
    for (const auto &route : routes) {
        // The comparator below dereferences both of its arguments, so null entries must be gone
        // before the sort.
        if (route)
            sorted.append(route);
    }
    // Code-unit order, as the names are written, not the order of the user's language.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
        // "Zoo" comes before "alps", as Z is code 90 and a is code 97.
        return QString::compare(a->routeName, b->routeName, Qt::CaseSensitive) < 0;
    });
    return sorted;
}

StoredRouteList searchRoutes(const StoredRouteList &routes, const QString &query)
{
    // " ALP " becomes "alp" and finds "Alps tour". A blank query becomes the empty string, which
    // every text contains.
    const QString q = query.trimmed().toLower();
    StoredRouteList found;
    for (const auto &route : routes) {
        if (route && (route->routeName.toLower().contains(q) || route->routeDescription.toLower().contains(q)))
            found.append(route);
    }
    return found;
}

QString lastTripText(const RouteData &route, const QString &unknownText)
{
    if (!route.lastDriven || !route.lastDriven->isValid())
        return unknownText;
    const QDateTime &date = *route.lastDriven;
    // Seconds are not compared: 00:00:30 on that day still counts as never driven, while 00:01 is
    // shown as "01.01.1900 00:01".
    if (date.date() == QDate(1900, 1, 1) && date.time().hour() == 0 && date.time().minute() == 0)
        return unknownText;
    return date.toString(u"dd.MM.yyyy HH:mm"_s);
}

PersonalRoutesController::PersonalRoutesController(PersonalRoutesView &view, QObject *parent)
    : QObject(parent), m_view(view)
{
    // Filled directly, without a signal: nobody can be connected yet, so the owner has to draw the
    // first state itself.
    m_state.lastRoutesShown = globalLists().lastRoutesShown;
    m_state.routes = routesSortedByName(globalLists().personalRouteList);
}

void PersonalRoutesController::show(StoredRouteList routes)
{
    m_state.routes = std::move(routes);
    m_state.lastRoutesShown = globalLists().lastRoutesShown;
    Q_EMIT stateChanged();
}

void PersonalRoutesController::refreshRouteList()
{
    show(routesSortedByName(globalLists().personalRouteList));
}

void PersonalRoutesController::filterRoutes(const QString &text)
{
    // Searches the global list, not the tiles on show, so a second search is not narrowed by the
    // first.
    show(searchRoutes(globalLists().personalRouteList, text));
}

void PersonalRoutesController::clearSearch()
{
    m_search.clear();
    refreshRouteList();
}

QCoro::Task<> PersonalRoutesController::loadRouteList(bool lastRoutes)
{
    const Alive alive(this);
    // Set before the wait so that it records the latest choice. If the favourites are asked for
    // while the last routes still load, the older load finds false where it expects true and drops
    // its result.
    globalLists().lastRoutesShown = lastRoutes;
    QList<RouteData> loaded = co_await databaseBackend().personalRoutesLoad(lastRoutes);
    StoredRouteList routes;
    routes.reserve(loaded.size());
    for (RouteData &route : loaded)
        routes.append(std::make_shared<RouteData>(std::move(route)));
    // A later switch may have loaded the other mode meanwhile: the list follows the mode last chosen.
    if (globalLists().lastRoutesShown != lastRoutes)
        co_return;
    // The global list belongs to the application and is updated even when this controller is gone;
    // only the shown state needs the object.
    globalLists().personalRouteList = routes;
    if (!alive)
        co_return;
    show(routes);
}

QCoro::Task<> PersonalRoutesController::deleteAllLastRoutes()
{
    const Alive alive(this);
    const bool yes = co_await m_view.confirmDeleteLastRoutes();
    if (!alive || !yes)
        co_return;
    co_await purgeLastRoutes(false);
    if (!alive)
        co_return;
    co_await loadRouteList(true);
}

std::shared_ptr<RouteData> PersonalRoutesController::routeById(const QString &routeId) const
{
    const auto matches = [&routeId](const std::shared_ptr<RouteData> &route) { return route && route->id == routeId; };
    const StoredRouteList &list = globalLists().personalRouteList;
    // The global record wins over the one a tile holds; the tiles are searched only for an id the
    // global list lacks. Callers must expect null when neither has it.
    if (auto found = std::find_if(list.cbegin(), list.cend(), matches); found != list.cend())
        return *found;
    if (auto found = std::find_if(m_state.routes.cbegin(), m_state.routes.cend(), matches);
        found != m_state.routes.cend())
        return *found;
    return nullptr;
}

// The first call for an id copies the calculated routes of that moment; later calls return the
// entry unchanged. The reference points into the hash and an insert for another route can
// invalidate it, so do not keep it across a co_await.
PersonalRoutesController::TileState &PersonalRoutesController::tileState(const QString &routeId)
{
    auto found = m_tiles.find(routeId);
    if (found == m_tiles.end())
        found = m_tiles.insert(routeId, TileState{globalLists().calculatedRouteList, nullptr});
    return *found;
}

StoredRouteList PersonalRoutesController::tileAlternatives(const QString &routeId)
{
    return tileState(routeId).alternatives;
}

std::shared_ptr<RouteData> PersonalRoutesController::tileCurrentRoute(const QString &routeId) const
{
    // An unknown id yields a default entry with a null route and adds nothing to the hash, unlike
    // tileState.
    return m_tiles.value(routeId).current;
}

QCoro::Task<> PersonalRoutesController::calculateStoredRoute(QString routeId, bool navigate)
{
    const Alive alive(this);
    const LanguageTexts &texts = globalData().languageTexts;
    forgetStoredRoute();
    const std::shared_ptr<RouteData> route = routeById(routeId);
    if (!route)
        co_return;
    // Called for its effect: the entry is made now, so a tile asked for the first time keeps the
    // earlier calculated routes if this action ends before the results are stored.
    tileState(routeId);
    if (hasPointNotFound(*route)) {
        co_await m_view.showMessage(texts.missingRouteStop, texts.missingRouteStopText);
        co_return;
    }
    if (navigate) {
        co_await m_view.showMessage(texts.wrongPlatform, texts.navigationAndroidOnly);
        co_return;
    }

    // Optional, so that the overlay can be hidden before the end of the coroutine; an earlier
    // return hides it through the destructor.
    std::optional<LoadingScope> loading;
    loading.emplace(m_view, this);
    // The user's configuration as it is now: the properties button of the tile edits that object.
    const RouteConfiguration configuration = *globalLists().currentRouteConfiguration;
    const QString logPrefix = QString::fromLatin1(kLogPrefix);
    const RouteWithEnergy result = co_await calculateRouteWithEnergy(route, configuration, logPrefix);
    if (!alive)
        co_return;
    // Looked up again after the wait, as other tiles may have added entries meanwhile. The results
    // are stored before the energy error is checked, so the tile has the new alternatives in that
    // case too.
    TileState &tile = tileState(routeId);
    tile.alternatives = globalLists().calculatedRouteList;
    tile.current = result.current;
    // Released here because the error message below waits for the user, and the overlay would
    // otherwise stay up behind it.
    loading.reset();
    if (result.energyError) {
        co_await m_view.showMessage(texts.errorOccurred, *result.energyError);
        co_return;
    }
    m_view.openNewHomeScreen();
}

// Needs no Alive check: after the picker closes only locals and parameters are used. The shared
// pointer held by the coroutine keeps the prompts alive while the picker is open.
QCoro::Task<> PersonalRoutesController::shareStoredRoute(std::shared_ptr<SharingPrompts> prompts, QString routeId)
{
    const std::shared_ptr<RouteData> route = routeById(routeId);
    if (!route || !prompts)
        co_return;
    // What is sent is fixed before the picker opens: the route may change while it is shown.
    const QString id = route->id;
    const QString name = route->routeName;
    const QList<UserData> candidates; // none: the picker offers every trusted user
    const std::optional<UserData> receiver = co_await prompts->pickTrustedUser(candidates);
    if (!receiver || receiver->id.isEmpty())
        co_return;
    fireAndForget(sendNotification(
        composeNotification(NotificationClass::routeShare, *receiver, {.sharedDataId = id, .sharedDescription = name})));
}

} // namespace velumo
