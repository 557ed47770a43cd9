#include "places_standin.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace velumo::standin {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

constexpr qsizetype kMostHits = 5;

std::string text(const QString &value)
{
    return value.toStdString();
}

QByteArray dump(const Json &json)
{
    const std::string body = json.dump();
    return QByteArray(body.data(), qsizetype(body.size()));
}

HttpResponse googleError(int status, const char *statusName, const char *message)
{
    return HttpResponse::json(status,
                              dump(Json{{"error", {{"code", status}, {"message", message}, {"status", statusName}}}}));
}

} // namespace

PlacesStandin::PlacesStandin(QStringList acceptedKeys, QList<StandinPlace> places)
    : PoiStandin(u"places"_s, {}), m_acceptedKeys(std::move(acceptedKeys)), m_places(std::move(places))
{
    route("POST", QString::fromLatin1(kSearchPath), [this](const HttpRequest &r) { return search(r); });
}

QList<std::pair<QString, QString>> PlacesStandin::settings() const
{
    return {{u"VELUMO_PLACES_URL"_s, url().toString()}};
}

HttpResponse PlacesStandin::search(const HttpRequest &request) const
{
    const QByteArray key = request.header("X-Goog-Api-Key");
    if (key.isEmpty() || (!m_acceptedKeys.isEmpty() && !m_acceptedKeys.contains(QString::fromUtf8(key))))
        return googleError(403, "PERMISSION_DENIED", "The provided API key is invalid.");
    if (jsonNestsDeeperThan(request.body))
        return googleError(400, "INVALID_ARGUMENT", "Invalid JSON payload received.");
    const Json body = Json::parse(request.body.begin(), request.body.end(), nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("textQuery") || !body["textQuery"].is_string())
        return googleError(400, "INVALID_ARGUMENT", "Invalid JSON payload received. Unknown name or missing textQuery.");
    const QString query = QString::fromStdString(body["textQuery"].get<std::string>()).toLower();
    static const QRegularExpression separators(u"[\\s,]+"_s);
    const QStringList words = query.split(separators, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return googleError(400, "INVALID_ARGUMENT", "Empty text query.");
    Json hits = Json::array();
    for (const StandinPlace &place : m_places) {
        const QString haystack = (place.name + u' ' + place.formattedAddress).toLower();
        bool all = true;
        for (const QString &word : words)
            all = all && haystack.contains(word);
        if (!all)
            continue;
        hits.push_back({{"id", text(place.id)},
                        {"formattedAddress", text(place.formattedAddress)},
                        {"location", {{"latitude", place.latitude}, {"longitude", place.longitude}}},
                        {"googleMapsUri", "https://maps.google.com/?cid=" + std::to_string(qHash(place.id, 7u))},
                        {"displayName", {{"text", text(place.name)}, {"languageCode", "de"}}},
                        {"primaryType", text(place.primaryType)},
                        {"primaryTypeDisplayName", {{"text", text(place.primaryTypeName)}, {"languageCode", "de"}}}});
        if (qsizetype(hits.size()) == kMostHits)
            break;
    }
    HttpResponse response =
        HttpResponse::json(200, hits.empty() ? QByteArray("{}") : dump(Json{{"places", std::move(hits)}}));
    response.setHeader("Content-Type", "application/json; charset=UTF-8");
    return response;
}

} // namespace velumo::standin
