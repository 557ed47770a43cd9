/*
 * Answers a text search over a list of places held in memory, in the JSON form of the Google
 * Places service. The constructor registers a single POST handler, and that handler checks the
 * key, the field mask, the body and the query in turn, so the first failed check decides which
 * error the client sees. Matching places are first built as complete JSON objects. The mask,
 * parsed into a tree of field names, then cuts the whole answer down to the selected fields.
 * Handling a request changes no member, so the same request gets the same matches in the same
 * order.
 */
#include "places_standin.h"

#include <QRegularExpression>

#include <map>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace velumo::standin {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Also the whole result: the answer carries no page token, so matches after the fifth cannot be
// fetched.
constexpr qsizetype kMostHits = 5;

std::string text(const QString &value)
{
    return value.toStdString();
}

// nlohmann's dump() throws on strings that are not valid UTF-8. Variable text gets here through
// QString, whose conversion yields valid UTF-8; raw request bytes put into a Json would lose that
// guarantee.
QByteArray dump(const Json &json)
{
    const std::string body = json.dump();
    return QByteArray(body.data(), qsizetype(body.size()));
}

// The status goes out twice, as the HTTP status and as "code" in the body: 403 gives {"error":
// {"code": 403, "message": ..., "status": "PERMISSION_DENIED"}}.
HttpResponse googleError(int status, const char *statusName, const std::string &message)
{
    return HttpResponse::json(status,
                              dump(Json{{"error", {{"code", status}, {"message", message}, {"status", statusName}}}}));
}

/** The fields of a place of the Places API (New); a mask naming another one is refused. */
bool isPlaceField(const std::string &name)
{
    // Compared exactly, including case. A name listed here but absent from the hits, such as
    // "rating", is accepted in a mask and simply selects nothing.
    static const std::set<std::string> fields = {
        "accessibilityOptions", "addressComponents", "addressDescriptor", "adrFormatAddress", "allowsDogs",
        "attributions", "businessStatus", "containingPlaces", "curbsidePickup", "currentOpeningHours",
        "currentSecondaryOpeningHours", "delivery", "dineIn", "displayName", "editorialSummary", "evChargeOptions",
        "formattedAddress", "fuelOptions", "generativeSummary", "goodForChildren", "goodForGroups",
        "goodForWatchingSports", "googleMapsLinks", "googleMapsUri", "iconBackgroundColor", "iconMaskBaseUri", "id",
        "internationalPhoneNumber", "liveMusic", "location", "menuForChildren", "name", "nationalPhoneNumber",
        "outdoorSeating", "parkingOptions", "paymentOptions", "photos", "plusCode", "postalAddress", "priceLevel",
        "priceRange", "primaryType", "primaryTypeDisplayName", "pureServiceAreaBusiness", "rating",
        "regularOpeningHours", "regularSecondaryOpeningHours", "reservable", "restroom", "reviews", "servesBeer",
        "servesBreakfast", "servesBrunch", "servesCocktails", "servesCoffee", "servesDessert", "servesDinner",
        "servesLunch", "servesVegetarianFood", "servesWine", "shortFormattedAddress", "subDestinations", "takeout",
        "types", "userRatingCount", "utcOffsetMinutes", "viewport", "websiteUri"};
    return fields.contains(name);
}

/** A field mask as a tree of the field names it selects; a node that is selected whole has no children. */
struct MaskNode {
    // When true, children is empty; add() keeps it so. A node with neither selects nothing and
    // turns an object into {}.
    bool whole = false;
    std::map<std::string, MaskNode> children;

    // Walks one path segment per call, from index `from`. The wider selection wins in either
    // order: "places.location" after "places.location.latitude" drops the latitude child, and
    // before it the early return ignores the narrower path. An empty path marks this node itself
    // as whole.
    void add(const QStringList &path, qsizetype from)
    {
        if (whole)
            return;
        if (from == path.size()) {
            whole = true;
            children.clear();
            return;
        }
        children[path[from].toStdString()].add(path, from + 1);
    }

    /** The value with only the selected fields; arrays are masked element by element. */
    [[nodiscard]] Json apply(const Json &value) const
    {
        if (whole)
            return value;
        // An array uses up no path segment, so "places.displayName" reaches into each element of
        // "places" without an index.
        if (value.is_array()) {
            Json masked = Json::array();
            for (const Json &element : value)
                masked.push_back(apply(element));
            return masked;
        }
        // A scalar has no fields to choose from and passes unchanged, even where the mask goes
        // deeper, as in "places.id.x".
        if (!value.is_object())
            return value;
        // Iterates over the value, not the mask: the output keeps the value's field order, and
        // selected fields that the value lacks are left out silently.
        Json masked = Json::object();
        for (const auto &[key, field] : value.items()) {
            const auto child = children.find(key);
            if (child != children.end())
                masked[key] = child->second.apply(field);
        }
        return masked;
    }
};

/** The mask of a text search from its header or its "fields" parameter, or the service's refusal. */
std::optional<MaskNode> fieldMaskOf(const HttpRequest &request, HttpResponse *refusal)
{
    // The header wins over "fields", and that over "$fields"; a blank value counts as missing.
    // `refusal` is written only when nullopt is returned.
    QString text = QString::fromUtf8(request.header("X-Goog-FieldMask"));
    if (text.trimmed().isEmpty())
        text = request.queryItem(u"fields");
    if (text.trimmed().isEmpty())
        text = request.queryItem(u"$fields");
    if (text.trimmed().isEmpty()) {
        *refusal = googleError(400, "INVALID_ARGUMENT",
                               "FieldMask is a required parameter. See https://cloud.google.com/apis/docs/system-parameters "
                               "on how to provide it. As an example, you can set the header 'X-Goog-FieldMask' to "
                               "'places.displayName' for places.searchText.");
        return std::nullopt;
    }
    MaskNode mask;
    for (const QString &entry : text.split(u',')) {
        const QString path = entry.trimmed();
        const QStringList parts = path.split(u'.');
        const std::string top = parts.value(0).toStdString();
        // Checks the first two segments only. "places.location.x" passes and yields an empty
        // location, while "places.*" is refused because "*" stands only alone.
        const bool known = path == u"*" ||
                           (top == "places" && (parts.size() == 1 || isPlaceField(parts[1].toStdString()))) ||
                           (parts.size() == 1 && (top == "nextPageToken" || top == "searchUri" ||
                                                  top == "contextualContents" || top == "routingSummaries"));
        // The search for empty parts catches a trailing dot: "places.location." has two good
        // segments and an empty third. A trailing comma fails too, as its empty entry is not a
        // known path.
        if (!known || parts.contains(QString())) {
            *refusal = googleError(400, "INVALID_ARGUMENT",
                                   "Error expanding 'fields' parameter. Cannot find matching fields for path '" +
                                       path.toStdString() + "'.");
            return std::nullopt;
        }
        if (path == u"*")
            mask.add({}, 0);
        else
            mask.add(parts, 0);
    }
    return mask;
}

} // namespace

PlacesStandin::PlacesStandin(QStringList acceptedKeys, QList<StandinPlace> places)
    : PoiStandin(u"places"_s, {}), m_acceptedKeys(std::move(acceptedKeys)), m_places(std::move(places))
{
    // The handler captures `this`, so it must not be called after this object is gone.
    route("POST", QString::fromLatin1(kSearchPath), [this](const HttpRequest &r) { return search(r); });
}

QList<std::pair<QString, QString>> PlacesStandin::settings() const
{
    return {{u"VELUMO_PLACES_URL"_s, url().toString()}};
}

HttpResponse PlacesStandin::search(const HttpRequest &request) const
{
    const QByteArray key = request.header("X-Goog-Api-Key");
    // Comes before the mask check, so a request lacking both key and mask gets 403, not 400.
    if (key.isEmpty() || (!m_acceptedKeys.isEmpty() && !m_acceptedKeys.contains(QString::fromUtf8(key))))
        return googleError(403, "PERMISSION_DENIED", "The provided API key is invalid.");
    HttpResponse refusal;
    const std::optional<MaskNode> mask = fieldMaskOf(request, &refusal);
    if (!mask)
        return refusal;
    // Must precede the parse, so that a body nested too deeply is never built into a Json tree.
    if (jsonNestsDeeperThan(request.body))
        return googleError(400, "INVALID_ARGUMENT", "Invalid JSON payload received.");
    // The last argument turns exceptions off: malformed input gives a discarded value, which the
    // next line tests first. Its order matters, since operator[] on a const object requires the
    // key to exist.
    const Json body = Json::parse(request.body.begin(), request.body.end(), nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("textQuery") || !body["textQuery"].is_string())
        return googleError(400, "INVALID_ARGUMENT", "Invalid JSON payload received. Unknown name or missing textQuery.");
    const QString query = QString::fromStdString(body["textQuery"].get<std::string>()).toLower();
    // "Marienplatz, München" becomes "marienplatz" and "münchen". A query of only blanks and
    // commas leaves no words and is refused below.
    static const QRegularExpression separators(u"[\\s,]+"_s);
    const QStringList words = query.split(separators, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return googleError(400, "INVALID_ARGUMENT", "Empty text query.");
    Json hits = Json::array();
    for (const StandinPlace &place : m_places) {
        // Words match as substrings, so "haupt" finds "Hauptbahnhof". The space keeps a word from
        // matching across the end of the name and the start of the address.
        const QString haystack = (place.name + u' ' + place.formattedAddress).toLower();
        bool all = true;
        for (const QString &word : words)
            all = all && haystack.contains(word);
        if (!all)
            continue;
        // "name" is the resource path "places/<id>"; the readable name is in displayName.text.
        hits.push_back({{"name", "places/" + text(place.id)},
                        {"id", text(place.id)},
                        {"types", Json::array({text(place.primaryType), "point_of_interest", "establishment"})},
                        {"formattedAddress", text(place.formattedAddress)},
                        {"location", {{"latitude", place.latitude}, {"longitude", place.longitude}}},
                        {"googleMapsUri", "https://maps.google.com/?cid=" + std::to_string(qHash(place.id, 7u))},
                        {"displayName", {{"text", text(place.name)}, {"languageCode", "de"}}},
                        {"primaryType", text(place.primaryType)},
                        {"primaryTypeDisplayName", {{"text", text(place.primaryTypeName)}, {"languageCode", "de"}}}});
        // Hits are the first matches in the order of m_places, without ranking, so the order of
        // that list decides what a broad query returns.
        if (qsizetype(hits.size()) == kMostHits)
            break;
    }
    // Only what the mask asks for, as the service answers (and bills) it; nothing found: {}.
    Json answer = Json::object();
    if (!hits.empty())
        answer = mask->apply(Json{{"places", std::move(hits)}});
    // contains() comes first because operator[] on this non-const object would insert a null
    // "places" when the mask left it out.
    if (answer.contains("places") && answer["places"].is_array()) {
        bool empty = true;
        for (const Json &place : answer["places"])
            empty = empty && place.empty();
        if (empty) // a mask that selects none of a place's fields
            answer.erase("places");
    }
    HttpResponse response = HttpResponse::json(200, dump(answer));
    response.setHeader("Content-Type", "application/json; charset=UTF-8");
    return response;
}

} // namespace velumo::standin
