/*
 * Runs the searches behind a route editor's point rows as coroutines that wait for the network and
 * for the user's choice. A text is looked up locally first and with Google only when that finds
 * nothing; a single hit is applied at once, and any other number goes to the choices object. The
 * point list can change during a wait, so the point's id is carried across it. Afterwards the code
 * tests that this object and the editor still exist, then asks the editor for the index again.
 */
#include "screens/route/route_point_search.h"

#include "core/global_lists.h"
#include "platform/async.h"
#include "poi/going_electric.h"
#include "poi/place_search.h"
#include "poi/places_backend_google.h"
#include "poi/poi_clients.h"
#include "poi/poi_geometry.h"
#include "routing/route_utilities.h"
#include "screens/route/route_point_list_editor.h"
#include "screens/shared/charging_station_choice_dialog.h"
#include "screens/shared/found_places_dialog.h"

#include <QWidget>

namespace velumo {

namespace {

class DialogRoutePointChoices : public RoutePointChoices {
public:
    explicit DialogRoutePointChoices(QWidget *context) : m_context(context) {}

    QCoro::Task<std::optional<RoutePoint>> chooseRoutePoint(QList<RoutePoint> points) override
    {
        // The window may be gone by the time the hits arrive. The empty answer is the same as a
        // choice closed without a pick, so the caller leaves the point as it is.
        if (!m_context)
            co_return std::nullopt;
        co_return co_await showFoundRoutePointsDialog(m_context.data(), std::move(points));
    }

    QCoro::Task<std::optional<ChargingStation>> chooseChargingStation(QList<ChargingStation> stations) override
    {
        if (!m_context)
            co_return std::nullopt;
        co_return co_await showChargingStationChoiceDialog(m_context.data(), std::move(stations));
    }

private:
    // Not owned: it turns null by itself when the widget is destroyed, which both methods test
    // before opening a dialog.
    QPointer<QWidget> m_context;
};

} // namespace

std::unique_ptr<RoutePointChoices> makeDialogRoutePointChoices(QWidget *context)
{
    return std::make_unique<DialogRoutePointChoices>(context);
}

RoutePointSearch::RoutePointSearch(RoutePointListEditor *editor, RoutePointChoices *choices,
                                   RoutePointSearchPolicy policy, QObject *parent)
    : QObject(parent), m_editor(editor), m_choices(choices), m_policy(std::move(policy))
{
}

// Both texts come by value because the coroutine keeps its own copies across the waits; a
// reference could outlive the caller's string.
QCoro::Task<> RoutePointSearch::searchRoutePoint(QString text, QString routePointId)
{
    // Made before the first wait, so that it can tell afterwards whether this object still exists.
    // No member may be touched after a wait until it has been tested.
    const Alive alive(this);
    QList<RoutePoint> hits = routePointsFromPlaces(placesSearchLocal(text));
    if (hits.isEmpty()) {
        // Errors of the Google search are not caught: the search ends here with the point unchanged.
        hits = co_await placesBackendGoogle().placesSearchTextAsRoutePoints(text);
        if (!alive || !editorAlive())
            co_return;
    }
    // The point the station search looks at afterwards: the hit once it took the point's place.
    QString pointNow = routePointId;
    // One hit skips the dialog; with 0 or 3 hits the choice opens.
    if (hits.size() == 1) {
        const int index = m_editor->indexOf(routePointId);
        if (index < 0)
            co_return; // removed while the search ran
        m_editor->applyFoundRoutePoint(index, hits.first());
        // Read back from the list, since the applied hit may carry another id and the old one
        // would then not be found below.
        pointNow = m_editor->point(index).routePointId;
    } else {
        const std::optional<RoutePoint> chosen = co_await m_choices->chooseRoutePoint(hits);
        if (!alive || !editorAlive())
            co_return;
        // Without a choice pointNow keeps the old id, so the station search below can still run
        // for the unchanged point.
        if (chosen) {
            const int index = m_editor->indexOf(routePointId);
            if (index < 0)
                co_return;
            m_editor->applyFoundRoutePoint(index, *chosen);
            pointNow = m_editor->point(index).routePointId;
        }
    }
    if (!m_policy.stationSearchAfterHit)
        co_return;
    const int index = m_editor->indexOf(pointNow);
    if (index < 0)
        co_return;
    const RoutePoint &point = m_editor->point(index);
    if (RoutePointListEditor::isChargingType(point.routePointType) && point.chargingStationId.isEmpty())
        co_await searchChargingStationForRoutePoint(pointNow);
}

QCoro::Task<> RoutePointSearch::searchChargingStationForRoutePoint(QString routePointId)
{
    const Alive alive(this);
    const int index = indexNow(routePointId);
    if (index < 0)
        co_return;
    // The area comes from the coordinates at the start of the search. Only the place in the list
    // is looked up again later.
    const LatLngBounds area = boundsAroundPoint(m_editor->point(index).routePointCoordinates,
                                                globalLists().globalParameters.distanceSearchForChargingStations);
    const RouteConfiguration configuration = m_policy.configuration();
    const QList<ChargingStation> stations =
        co_await goingElectric().getChargingStationsWithLatLngBounds(area, configuration);
    if (!alive || !editorAlive())
        co_return;
    if (stations.size() == 1) {
        copyStationIds(routePointId, stations.first());
        co_return;
    }
    const std::optional<ChargingStation> chosen = co_await m_choices->chooseChargingStation(stations);
    if (!alive || !editorAlive() || !chosen)
        co_return;
    copyStationIds(routePointId, *chosen);
}

QCoro::Task<> RoutePointSearch::onRoutePointIconTap(QString routePointId)
{
    const Alive alive(this);
    const int index = indexNow(routePointId);
    if (index < 0)
        co_return;
    if (m_editor->applyTypeButton(index))
        co_await searchChargingStationForRoutePoint(routePointId);
    // The station search also returns normally when the editor has gone, so both tests are needed
    // again here.
    if (!alive || !editorAlive())
        co_return;
    // Last, so that the rows are built from the point with its new station ids.
    m_editor->rebuild();
}

int RoutePointSearch::indexNow(const QString &routePointId) const
{
    return editorAlive() ? m_editor->indexOf(routePointId) : -1;
}

void RoutePointSearch::copyStationIds(const QString &routePointId, const ChargingStation &station)
{
    const int index = m_editor->indexOf(routePointId);
    if (index < 0)
        return; // removed meanwhile: the station belongs to no point any more
    // A reference into the route's own list, so the ids are written in place. The editor's index
    // must count the same list.
    RoutePoint &point = m_editor->route()->routePoints[index];
    point.chargingStationId = station.stationId;
    point.chargingStationEnbwId = station.enbwStationId;
}

} // namespace velumo
