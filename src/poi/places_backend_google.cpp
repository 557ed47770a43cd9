/*
 * Runs a text search as a coroutine and converts the hits into route points or places. Both public
 * searches await the same private one, which fetches the key, builds the request, sends it and
 * reads the answer; errors from any of these steps pass through to the awaiting caller.
 */
#include "poi/places_backend_google.h"

#include "core/global_data.h"
#include "model/uuid.h"
#include "poi/places_api.h"
#include "poi/poi_text.h"

namespace velumo {

PlacesBackendGoogle::PlacesBackendGoogle(QNetworkAccessManager *network, ServiceSettings settings,
                                         std::function<QString()> apiKey)
    : m_network(network), m_settings(std::move(settings)), m_apiKey(std::move(apiKey))
{
}

// The text is taken by value so that it lives in the coroutine's frame and does not depend on the
// caller's string.
QCoro::Task<QList<PlaceHit>> PlacesBackendGoogle::search(QString text)
{
    // Calling an empty std::function would throw, so a client without a key source searches with
    // an empty key.
    const QString key = m_apiKey ? m_apiKey() : QString();
    const HttpCall call = placesSearchCall(m_settings.placesUrl, key, text);
    const HttpAnswer answer = co_await sendPoiRequest(m_network, call, kPlacesLimits);
    co_return placeHitsFromAnswer(answer);
}

QCoro::Task<QList<RoutePoint>> PlacesBackendGoogle::placesSearchTextAsRoutePoints(QString text)
{
    const QList<PlaceHit> hits = co_await search(std::move(text));
    QList<RoutePoint> points;
    for (const PlaceHit &hit : hits) {
        RoutePointShortOptions options;
        options.routePointFormattedAddress = hit.formattedAddress;
        points.append(RoutePoint::createShort(hit.name, hit.location, hit.googleMapsUri, RoutePointType::empty, {},
                                              Polyline{}, options));
    }
    co_return points;
}

QCoro::Task<QList<PlaceData>> PlacesBackendGoogle::placesSearchTextAsPlaces(QString text)
{
    const QList<PlaceHit> hits = co_await search(std::move(text));
    QList<PlaceData> places;
    for (const PlaceHit &hit : hits) {
        PlaceData place;
        place.modelState = ModelState::filled;
        place.id = hit.id.isEmpty() ? newUuid() : hit.id;
        // Read after the await, so the places belong to the user signed in when the answer is
        // handled.
        place.userId = globalData().currentUser->id;
        place.name = hit.name;
        place.location = hit.location;
        place.shortAddress = hit.formattedAddress;
        place.remarks = hit.googleMapsUri;
        place.placeImage.reset(); // a hit has no picture; the screens copy only its texts and position
        places.append(std::move(place));
    }
    co_return places;
}

} // namespace velumo
