#pragma once

#include "model/route_data.h"
#include "social/sharing_prompts.h"
#include "ui/text_controller.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace velumo {

using StoredRouteList = QList<std::shared_ptr<RouteData>>;

/** The routes in plain character-code order of their names (upper-case letters before lower-case
 *  ones); routes of equal names keep their order. Null entries are left out. */
[[nodiscard]] StoredRouteList routesSortedByName(const StoredRouteList &routes);

/** The routes whose name, or else whose remarks, contain `query` trimmed, in any case; in the list's
 *  order. A blank query keeps every route. */
[[nodiscard]] StoredRouteList searchRoutes(const StoredRouteList &routes, const QString &query);

/** The tile's "Last trip": the day and time the route was last driven ("dd.MM.yyyy HH:mm"), or
 *  `unknownText` for a route never driven (no date, or the empty date of 1 January 1900). */
[[nodiscard]] QString lastTripText(const RouteData &route, const QString &unknownText);

/** What the routes tab shows, as plain data. */
struct PersonalRoutesState {
    StoredRouteList routes;       ///< the tiles, in their order: records of the personal-route list
    bool lastRoutesShown = false; ///< the mode: last routes, else the stored favourites
};

/** What the routes tab asks of the screen that shows it. */
class PersonalRoutesView {
public:
    virtual ~PersonalRoutesView() = default;
    virtual void showLoading(bool shown) = 0;
    [[nodiscard]] virtual QCoro::Task<> showMessage(QString title, QString text) = 0;
    /** "Delete last routes?": true for yes. */
    [[nodiscard]] virtual QCoro::Task<bool> confirmDeleteLastRoutes() = 0;
    /** Closes the home screen that holds the tab and opens a new one, which starts on the map. */
    virtual void openNewHomeScreen() = 0;
};

/** The routes tab's actions and state, without any widget: the stored favourites or the last
 *  routes (the application-wide `lastRoutesShown`), the search over them, the delete of every last
 *  route, and the tiles' calculate, navigate and share actions.
 *
 *  Each tile keeps the alternatives it shows under "Route information": the calculated routes as
 *  they were when the tile was first asked for them, until its own calculation replaces them. */
class PersonalRoutesController : public QObject {
    Q_OBJECT
public:
    explicit PersonalRoutesController(PersonalRoutesView &view, QObject *parent = nullptr);

    [[nodiscard]] const PersonalRoutesState &state() const { return m_state; }
    [[nodiscard]] TextController &search() { return m_search; }

    /** `refreshRouteList`: every route of the global list, sorted by name; the field keeps its text. */
    void refreshRouteList();
    /** A submitted search: the matching routes in list order. */
    void filterRoutes(const QString &text);
    /** The field's clear button: empties the field and shows every route sorted by name. */
    void clearSearch();
    /** `loadRouteList`: the mode becomes `lastRoutes`, the global list is loaded again for it, and the
     *  tiles show it in the loaded order (the field keeps its text but filters nothing). Nothing is
     *  shown once the tab went away. */
    QCoro::Task<> loadRouteList(bool lastRoutes);
    /** After a yes, deletes every last route of the user and loads the last routes again. */
    QCoro::Task<> deleteAllLastRoutes();

    /** `calculateStoredRoute`, a tile's navigate and calculate buttons. Both drop the stored route
     *  ("routeData") and refuse a route with a point not found ("Missing route stop"); navigate then
     *  only answers "Wrong Platform". Calculate, under the loading overlay: the stored route with its
     *  alternatives, each and the current route priced for the car active now, the current route
     *  with its markers and icons, then a new home screen on the map. When the energy cannot be
     *  computed the error is logged and shown and the tab stays. The overlay is hidden on every path;
     *  nothing more happens once the tab went away. The stored route keeps its id. */
    QCoro::Task<> calculateStoredRoute(QString routeId, bool navigate);
    /** `shareStoredRoute`: the picked trusted user gets a `routeShare` notification for the route,
     *  sent without waiting and without a confirmation; nobody picked, nothing is sent. */
    QCoro::Task<> shareStoredRoute(std::shared_ptr<SharingPrompts> prompts, QString routeId);

    /** The alternatives of the tile of this route (see the class). */
    [[nodiscard]] StoredRouteList tileAlternatives(const QString &routeId);
    /** The current route of the tile's own calculation; null before it ran. */
    [[nodiscard]] std::shared_ptr<RouteData> tileCurrentRoute(const QString &routeId) const;
    /** The route of a tile: the record of the global list (or of the tiles) with this id. */
    [[nodiscard]] std::shared_ptr<RouteData> routeById(const QString &routeId) const;

Q_SIGNALS:
    void stateChanged();

private:
    struct TileState {
        StoredRouteList alternatives;
        std::shared_ptr<RouteData> current;
    };

    void show(StoredRouteList routes);
    TileState &tileState(const QString &routeId);

    PersonalRoutesView &m_view;
    TextController m_search;
    PersonalRoutesState m_state;
    QHash<QString, TileState> m_tiles;
};

} // namespace velumo
