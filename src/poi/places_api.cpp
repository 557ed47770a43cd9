/*
 * Writes the text-search request and reads its answer into hits. The field mask sent with the
 * request limits what the service returns, so a field newly read from the answer must be added to
 * the mask as well.
 */
#include "poi/places_api.h"

#include "model/map_form.h"
#include "poi/poi_text.h"
#include "routing/routes_api_request.h"

#include <string>

namespace velumo {

using namespace Qt::StringLiterals;

HttpCall placesSearchCall(const QUrl &placesUrl, const QString &apiKey, const QString &text)
{
    HttpCall call;
    call.verb = "POST";
    call.request.setUrl(serviceEndpoint(placesUrl, u"v1/places:searchText"_s));
    // A non-null empty value: Qt leaves a header with a null value out.
    const QByteArray key = apiKey.toUtf8();
    call.request.setRawHeader("X-Goog-Api-Key", key.isNull() ? QByteArray("") : key);
    call.request.setRawHeader("Content-Type", "application/json");
    call.request.setRawHeader("X-Goog-FieldMask", kPlacesFieldMask);
    Json body = Json::object();
    // The JSON writer does the escaping, so quotes or line breaks in the typed text cannot break
    // the body.
    body["textQuery"] = toStd(text);
    call.body = toJsonText(body);
    return call;
}

QList<PlaceHit> placeHitsFromAnswer(const HttpAnswer &answer)
{
    if (answer.status != 200)
        return {};
    // Decoded by the answer's character set first, then handed to the parser as UTF-8.
    const QString text = decodeAnswer(answer.body, answerCharset(answer.header("Content-Type"), AnswerCharset::utf8));
    const AnswerJson json = parseAnswerText(text.toUtf8(), "places answer");
    const AnswerReader reader(json, "places answer");
    const AnswerJson *places = reader.optArray("places");
    if (!places)
        return {};
    QList<PlaceHit> hits;
    hits.reserve(qsizetype(places->size()));
    std::size_t index = 0;
    for (const AnswerJson &place : *places) {
        // The index advances here, before a hit can be skipped, so the names in errors and logs
        // match the answer's numbering.
        const std::string entry = "places[" + std::to_string(index++) + "]";
        const AnswerReader hit(place, entry);
        PlaceHit read;
        // "displayName" must be there, but its "text" may be missing and then gives an empty name.
        read.name = AnswerReader(hit.object("displayName"), "displayName").optText("text").value_or(QString());
        if (hit.has("location")) {
            const AnswerReader location(hit.object("location"), "location");
            try {
                read.location = location.position("latitude", "longitude");
            } catch (const OffGlobePositionError &error) {
                logSkippedEntry("places answer", entry, error);
                // Only a hit with an off-globe position is dropped; one without "location" is kept
                // with the default position.
                continue;
            }
        }
        read.formattedAddress = hit.optText("formattedAddress").value_or(QString());
        read.googleMapsUri = hit.optText("googleMapsUri").value_or(QString());
        read.id = hit.optText("id").value_or(QString());
        hits.append(std::move(read));
    }
    return hits;
}

} // namespace velumo
