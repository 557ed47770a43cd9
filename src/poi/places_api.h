#pragma once

#include "model/lat_lng.h"
#include "platform/http_call.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace velumo {

// The Google Places text search: its request and the reading of its answer. Pure: the client
// (`PlacesBackendGoogle`) sends and awaits.

/** The field mask of every search. */
inline constexpr const char *kPlacesFieldMask = "places.id,places.displayName,places.formattedAddress,"
                                                "places.location,places.primaryType,places.primaryTypeDisplayName,"
                                                "places.googleMapsUri";

/** POST <base>/v1/places:searchText with the headers "X-Goog-Api-Key" (present, empty when there is
 *  no key), "Content-Type: application/json" and "X-Goog-FieldMask", in this order, and the body
 *  {"textQuery": text}, written by a JSON writer, the text untrimmed. No language, no region. */
[[nodiscard]] HttpCall placesSearchCall(const QUrl &placesUrl, const QString &apiKey, const QString &text);

/** One hit of a search, as read. */
struct PlaceHit {
    QString id;               ///< empty when the hit has none
    QString name;             ///< "displayName"."text"
    LatLng location;          ///< (0, 0) without "location"
    QString formattedAddress; ///< empty when missing
    QString googleMapsUri;    ///< empty when missing

    bool operator==(const PlaceHit &) const = default;
};

/** The hits of an answer in answer order: none for a status other than 200, or without "places". The
 *  body is read in the character set its Content-Type names, UTF-8 when it names none (JSON is UTF-8;
 *  a server that leaves the charset out must not get its umlauts mangled). Raises `PoiError` or
 *  `MapFormError` for a body that is not JSON or a hit of an unexpected shape: no "displayName", a
 *  "location" without numeric "latitude" and "longitude", or a text field that is not text. */
[[nodiscard]] QList<PlaceHit> placeHitsFromAnswer(const HttpAnswer &answer);

} // namespace velumo
