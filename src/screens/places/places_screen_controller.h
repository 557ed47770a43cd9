#pragma once

#include "model/enums.h"
#include "model/place_data.h"
#include "model/route_configuration.h"
#include "model/route_data.h"
#include "ui/text_controller.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace velumo {

/** The places in plain character-code order of their names (upper-case letters before lower-case
 *  ones, "Zoo" before "apple"); places of equal names keep their order. Null entries are left out. */
[[nodiscard]] QList<std::shared_ptr<PlaceData>> placesSortedByName(const QList<std::shared_ptr<PlaceData>> &places);

/** What the places tab shows, as plain data. */
struct PlacesScreenState {
    QList<std::shared_ptr<PlaceData>> places; ///< the row of tiles, in its order: records of the place list

    bool operator==(const PlacesScreenState &) const = default;
};

/** What the tab's route action needs of the screen that shows it; the widget answers with the
 *  loading overlay of the home screen, the message dialog and a new home screen. */
class PlacesView {
public:
    virtual ~PlacesView() = default;
    virtual void showLoading(bool shown) = 0;
    [[nodiscard]] virtual QCoro::Task<> showMessage(QString title, QString text) = 0;
    /** Closes the home screen that holds the tab and opens a new one, which starts on the map. */
    virtual void openNewHomeScreen() = 0;
};

/** The places tab's actions and state, without any widget.
 *
 *  The row is rebuilt from the global place list on every refresh (all places, sorted by name), on a
 *  submitted search and on a type button (the places that the place search's matching accepts, in
 *  list order). Each tile keeps a route of its own, made when the tile's place is first calculated
 *  to, with the route configuration of that moment. */
class PlacesScreenController : public QObject {
    Q_OBJECT
public:
    explicit PlacesScreenController(PlacesView &view, QObject *parent = nullptr);

    [[nodiscard]] const PlacesScreenState &state() const { return m_state; }
    [[nodiscard]] TextController &search() { return m_search; }

    /** `placesListRefresh`: every place of the global list, sorted by name; the search field keeps
     *  its text. */
    void placesListRefresh();
    /** `filterPlaces`: the places that the submitted text matches, in list order (a blank text
     *  matches every place). */
    void filterPlaces(const QString &text);
    /** A type button: empties the search field and shows the places matching the type's shown name. */
    void filterByType(PlaceType type);
    /** The "starOutline" button and the field's clear button: empties the search field and shows every
     *  place sorted by name. */
    void showAllSorted();

    /** `calculatePlaceRoute`, a tile's route buttons. With `navigate` it only answers "Wrong
     *  Platform" (before touching the stored route, which stays resumable). Otherwise it drops the
     *  stored route, fills the tile's route from the current position to the place and, under the
     *  loading overlay, calculates it with its alternatives, gives each alternative and the current
     *  route the energy of every leg, makes the result the current route with its markers and icons
     *  and opens a new home screen on the map. When the energy cannot be computed (no car, no
     *  constants), the error is logged and shown and the tab stays. The overlay is hidden on every
     *  path; nothing more happens once the tab went away. */
    QCoro::Task<> calculatePlaceRoute(QString placeId, bool navigate);

    /** The tile's own route of that place, once it was calculated to; else null. */
    [[nodiscard]] std::shared_ptr<RouteData> tileRoute(const QString &placeId) const;

Q_SIGNALS:
    void stateChanged();

private:
    struct TileRoute {
        std::shared_ptr<RouteData> route;
        RouteConfiguration configuration;
    };

    void show(QList<std::shared_ptr<PlaceData>> places);

    PlacesView &m_view;
    TextController m_search;
    PlacesScreenState m_state;
    QHash<QString, TileRoute> m_tileRoutes;
};

} // namespace velumo
