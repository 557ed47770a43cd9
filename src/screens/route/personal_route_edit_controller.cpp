/*
 * Holds the edits of one route while its editor is open and carries out save, delete and back.
 * Points and card colour change directly on the shared route object, while name and remarks wait
 * in text controllers until save copies them over. Each way out ends in the view's closeEditor,
 * whose flag decides whether the opener is told.
 */
#include "screens/route/personal_route_edit_controller.h"

#include "backend/database_backend_supabase.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "platform/async.h"
#include "routing/personal_routes.h"
#include "routing/route_utilities.h"

namespace velumo {

// The editor must be set up first, since the search, the name and the remarks are all initialised
// from it.
PersonalRouteEditController::PersonalRouteEditController(std::shared_ptr<RouteData> route,
                                                         PersonalRouteEditView &view, RoutePointChoices &choices,
                                                         QObject *parent)
    : QObject(parent), m_view(view), m_editor(new RoutePointListEditor(std::move(route), true, this)),
      m_search(new RoutePointSearch(m_editor, &choices, RoutePointSearchPolicy{.stationSearchAfterHit = true}, this)),
      m_name(m_editor->route()->routeName), m_remarks(m_editor->route()->routeDescription),
      m_color(QColor::fromRgba(RecordColors::defaultCard.argb))
{
}

QColor PersonalRouteEditController::cardColor() const
{
    return isNewRoute() ? m_color : QColor::fromRgba(route()->routeCardColor.argb);
}

void PersonalRouteEditController::setColor(const QColor &color)
{
    // Both copies are set: cardColor reads m_color while the route is new, and the route's own
    // value once it is filled.
    m_color = color;
    route()->routeCardColor = Color{color.rgba()};
    Q_EMIT stateChanged();
}

void PersonalRouteEditController::save()
{
    RouteData &r = *route();
    // Without a signed-in user the route keeps the user id it has.
    if (const std::shared_ptr<UserData> &user = globalData().currentUser)
        r.userId = user->id;
    r.routeName = m_name.text();
    r.routeDescription = m_remarks.text();
    for (int j = 0; j < r.routePoints.size(); ++j) {
        RoutePoint &point = r.routePoints[j];
        // The editor's field j belongs to route point j, so the two must stay in the same order.
        point.routePointName = point.routePointType == RoutePointType::currentLocation
                                   ? globalData().languageTexts.routePointTypeCurrentLocation
                                   : m_editor->field(j)->text();
        routePointSetIcon(point);
        routePointSetMarker(point);
    }
    // Set before storing, so the stored record counts as filled; from here on isNewRoute is false.
    r.modelState = ModelState::filled;
    fireAndForget(storePersonalRoute(route()));
    m_view.closeEditor(true);
}

QCoro::Task<> PersonalRouteEditController::deleteRoute()
{
    const Alive alive(this);
    if (isNewRoute()) {
        m_view.closeEditor(false);
        co_return;
    }
    const bool yes = co_await m_view.confirmDelete();
    // The controller may be gone after the wait, so alive is tested before any member is read.
    if (!alive || !yes)
        co_return;
    const QString id = route()->id;
    QList<std::shared_ptr<RouteData>> &list = globalLists().personalRouteList;
    const bool listed = std::any_of(list.cbegin(), list.cend(), [&id](const auto &r) { return r && r->id == id; });
    if (listed) {
        co_await databaseBackend().personalRouteDelete(id);
        // The list is fetched again and searched by id, because it may have changed during the
        // wait. This needs no member, so the entry leaves the list even if the editor has closed
        // meanwhile.
        QList<std::shared_ptr<RouteData>> &after = globalLists().personalRouteList;
        after.removeIf([&id](const std::shared_ptr<RouteData> &r) { return r && r->id == id; });
    }
    if (!alive)
        co_return;
    m_view.closeEditor(true);
}

void PersonalRouteEditController::back()
{
    // The opener is told here too, as points and colour may already differ on the shared route.
    m_view.closeEditor(true);
}

} // namespace velumo
