#pragma once

#include "model/place_data.h"
#include "model/route_point.h"
#include "platform/service_settings.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QNetworkAccessManager;

namespace velumo {

struct PlaceHit;

/** The client of the Google Places text search: finds places by free text and gives the hits as route
 *  points (the route-point search) or as places (the place and trip-log editors). It keeps no state;
 *  the Google key is read at every search and sent in a header only.
 *
 *  An answer with a status other than 200 gives no hits and is not logged. Everything else that goes
 *  wrong (a failed connection, an answer that is not JSON or of an unexpected shape) is not caught:
 *  the search fails with that error (`PoiError`, `MapFormError`). The searches are not counted in the
 *  Google usage counter. */
class PlacesBackendGoogle {
public:
    /** `network` must outlive the client; `apiKey` is asked at every search. */
    PlacesBackendGoogle(QNetworkAccessManager *network, ServiceSettings settings, std::function<QString()> apiKey);

    /** The hits as route points (`RoutePoint::createShort`, type `empty`, model state `empty`): name,
     *  position, address as the formatted address and the map link as the description. */
    QCoro::Task<QList<RoutePoint>> placesSearchTextAsRoutePoints(QString text);

    /** The hits as new places of the signed-in user (model state `filled`, type `empty`, white, no
     *  picture): the hit's id (a new UUID when it has none), name, position, address as the short address
     *  and the map link as the remarks. */
    QCoro::Task<QList<PlaceData>> placesSearchTextAsPlaces(QString text);

private:
    QCoro::Task<QList<PlaceHit>> search(QString text);

    QNetworkAccessManager *m_network;
    ServiceSettings m_settings;
    std::function<QString()> m_apiKey;
};

} // namespace velumo
