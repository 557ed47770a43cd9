#pragma once

#include "poi_demo_data.h"
#include "poi_standin.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace velumo::standin {

/** The local stand-in of the Google Places text search, on a loopback server of its own:
 *  POST /v1/places:searchText with {"textQuery": …} answers the places of its gazetteer whose name and
 *  address hold every word of the query (at most five, {} for none). As the service: a missing or
 *  unknown "X-Goog-Api-Key" gets 403; the field mask ("X-Goog-FieldMask", or the "fields" parameter)
 *  is required (400 without it, or for a path that names no field) and the answer holds only the
 *  fields it names ("places.displayName", "places.location.latitude", "*"); a body that is not such
 *  an object gets 400. Tests serve the service's sample answers as recorded answers (`serve`, sent as
 *  they stand, without a mask) and read the request log. */
class PlacesStandin : public PoiStandin {
public:
    /** `acceptedKeys` empty accepts any non-empty key. */
    explicit PlacesStandin(QStringList acceptedKeys = {}, QList<StandinPlace> places = {});

    /** VELUMO_PLACES_URL */
    [[nodiscard]] QList<std::pair<QString, QString>> settings() const;

    static constexpr const char *kSearchPath = "/v1/places:searchText";

private:
    [[nodiscard]] HttpResponse search(const HttpRequest &request) const;

    QStringList m_acceptedKeys;
    const QList<StandinPlace> m_places;
};

} // namespace velumo::standin
