/*
 * Builds the requests for heights along a route line and for moving a position onto a road, and
 * reads their answers. For heights, the line is first thinned to samples, a batch of these becomes
 * one request, and the answer's heights come back in the batch's order, so they can be paired with
 * the sample distances by index. Nothing is sent here: the builders only return a call, and the
 * readers report a bad answer as a `Failure` value. No state is kept between calls.
 */
#include "routing/elevation_api.h"

#include "model/stored_forms.h"
#include "routing/route_utilities.h"
#include "routing/routes_api_request.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <string>

namespace velumo {

using namespace Qt::StringLiterals;
using AnswerJson = nlohmann::json; // answers are read, never written: no need to keep key order

namespace {

constexpr double kSampleSpacingM = 200.0;

/** Shortest positional text; doubleText uses exponent form below 1e-6, which the services may not
 *  read, so such (tiny) values are written in fixed notation instead. */
QString coordinateText(double value)
{
    const QString text = doubleText(value);
    // Text without an exponent is used as it is. Otherwise 1e-7, for example, is rewritten as
    // "0.0000001".
    if (!text.contains(u'e'))
        return text;
    // The shortest fixed text of a double needs at most 2 + 323 zeros + 17 digits and a sign; a
    // smaller buffer makes to_chars fail and leaves nothing readable in it.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return text;
    QString fixed = QString::fromLatin1(buffer, qsizetype(result.ptr - buffer));
    // The fixed form of a whole number has no decimal point, so ".0" is added to match the other
    // coordinate texts.
    if (!fixed.contains(u'.'))
        fixed += u".0"_s;
    return fixed;
}

// A missing key and a value that is not text both give an empty string, so callers cannot tell
// them apart.
QString textOf(const AnswerJson &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

/** A number, or text that reads fully as one. */
std::optional<double> numberOf(const AnswerJson &value)
{
    if (value.is_number()) {
        const double v = value.get<double>();
        return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    }
    if (value.is_string()) {
        const auto &text = value.get_ref<const std::string &>();
        double v = 0.0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
        // `from_chars` stops at the first character that does not fit and still reports success,
        // so "12abc" would pass as 12 without the comparison of `end` with the end of the text.
        if (error == std::errc() && end == text.data() + text.size() && std::isfinite(v))
            return v;
    }
    return std::nullopt;
}

/** A query value percent-encoded; "," stays readable, "|" becomes %7C. */
QString encoded(const QString &value)
{
    // Characters such as "&", "=" and "#" get encoded, so a value cannot end its own parameter or
    // start another.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, ",-."));
}

} // namespace

QString latLngText(const GeoPosition &position)
{
    return coordinateText(position.latitude) + u',' + coordinateText(position.longitude);
}

ElevationSamples sampleRouteLine(const QList<GeoPosition> &line)
{
    ElevationSamples samples;
    if (line.size() < 2)
        return samples;
    samples.positions.append(line.front());
    samples.distancesM.append(0.0);
    double sinceLast = 0.0;
    double total = 0.0;
    for (qsizetype j = 1; j < line.size(); ++j) {
        const double d = distanceInMeters(line[j - 1], line[j]);
        sinceLast += d;
        total += d;
        // Samples are taken only at points of the line, without interpolation, so 200 m is a lower
        // bound for these gaps. With points 150 m apart the samples lie at 0, 300 and 600 m.
        if (sinceLast >= kSampleSpacingM) {
            samples.positions.append(line[j]);
            samples.distancesM.append(total);
            sinceLast = 0.0;
        }
    }
    // The line often ends between two samples; adding its end lets the distances reach the full
    // length. A line of four points 150 m apart gives 0, 300 and 450 m.
    if (!(samples.positions.back() == line.back())) {
        samples.positions.append(line.back());
        samples.distancesM.append(total);
    }
    return samples;
}

HttpCall buildElevationCall(const QUrl &elevationUrl, const QString &apiKey, std::span<const GeoPosition> batch)
{
    QString locations;
    // A rough guess at the characters per position that only saves reallocations; longer text
    // still fits.
    locations.reserve(qsizetype(batch.size()) * 20);
    for (const GeoPosition &position : batch) {
        if (!locations.isEmpty())
            locations += u'|';
        locations += latLngText(position);
    }
    QUrl url = serviceEndpoint(elevationUrl, u"maps/api/elevation/json"_s);
    // The values are already percent-encoded, so the query is set in strict mode, which does not
    // repair stray percent signs as the tolerant mode would.
    url.setQuery(u"key="_s + encoded(apiKey) + u"&locations="_s + encoded(locations), QUrl::StrictMode);
    HttpCall call;
    call.verb = "GET";
    call.request.setUrl(url);
    return call;
}

Result<QList<double>> parseElevationAnswer(QByteArrayView body, qsizetype locationCount)
{
    // The last argument turns exceptions off: malformed text yields a discarded value, which the
    // next check catches.
    const AnswerJson json = AnswerJson::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return Failure{FailureKind::Parse, 0, u"the answer is not a JSON object"_s};
    const QString status = textOf(json, "status");
    // The status is tested before the results so that the service's own reason reaches the caller
    // instead of a complaint about the number of results. A status that is absent or not text is
    // reported as "missing".
    if (status != u"OK"_s) {
        QString detail = u"status %1"_s.arg(status.isEmpty() ? u"missing"_s : status);
        if (const QString message = textOf(json, "error_message"); !message.isEmpty())
            detail += u": "_s + message;
        return Failure{FailureKind::Invalid, 0, detail};
    }
    const auto results = json.find("results");
    if (results == json.end() || !results->is_array())
        return Failure{FailureKind::Parse, 0, u"results: expected a list"_s};
    // Heights are matched to locations by index alone, so one entry too many or too few would
    // shift them against their distances.
    if (qsizetype(results->size()) != locationCount)
        return Failure{FailureKind::Invalid, 0,
                       u"%1 results for %2 locations"_s.arg(results->size()).arg(locationCount)};
    QList<double> heights;
    heights.reserve(locationCount);
    qsizetype i = 0;
    for (const AnswerJson &result : *results) {
        // `find` is called only on objects; an entry such as `null` or 5 ends up as the failure
        // below, which names its index. Heights given as numeric text, such as "12.5", are
        // accepted by `numberOf`.
        const auto elevation = result.is_object() ? result.find("elevation") : result.end();
        const std::optional<double> height =
            result.is_object() && elevation != result.end() ? numberOf(*elevation) : std::nullopt;
        if (!height)
            return Failure{FailureKind::Parse, 0, u"results[%1].elevation: Invalid double"_s.arg(i)};
        heights.append(*height);
        ++i;
    }
    return heights;
}

HttpCall buildSnapToRoadCall(const QUrl &roadsUrl, const QString &apiKey, const GeoPosition &position)
{
    QUrl url = serviceEndpoint(roadsUrl, u"v1/snapToRoads"_s);
    url.setQuery(u"path="_s + encoded(latLngText(position)) + u"&interpolate=false&key="_s + encoded(apiKey),
                 QUrl::StrictMode);
    HttpCall call;
    call.verb = "GET";
    call.request.setUrl(url);
    return call;
}

Result<std::optional<GeoPosition>> parseSnapToRoadAnswer(QByteArrayView body)
{
    const AnswerJson json = AnswerJson::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return Failure{FailureKind::Parse, 0, u"the answer is not a JSON object"_s};
    const auto points = json.find("snappedPoints");
    // Having nothing to snap to is a successful answer without a position, which callers can tell
    // from a `Failure`.
    if (points == json.end() || points->is_null())
        return std::optional<GeoPosition>();
    if (!points->is_array())
        return Failure{FailureKind::Parse, 0, u"snappedPoints: expected a list"_s};
    if (points->empty())
        return std::optional<GeoPosition>();
    const AnswerJson &first = points->front();
    const auto location = first.is_object() ? first.find("location") : first.end();
    if (!first.is_object() || location == first.end() || !location->is_object())
        return Failure{FailureKind::Parse, 0, u"snappedPoints[0].location: expected an object"_s};
    const auto lat = location->find("latitude");
    const auto lng = location->find("longitude");
    // Stricter than for heights: coordinates given as text are refused, since only JSON numbers
    // pass.
    if (lat == location->end() || lng == location->end() || !lat->is_number() || !lng->is_number())
        return Failure{FailureKind::Parse, 0, u"snappedPoints[0].location: expected numbers"_s};
    const GeoPosition snapped{lat->get<double>(), lng->get<double>()};
    if (!isValidPosition(snapped))
        return Failure{FailureKind::Parse, 0, u"snappedPoints[0].location: not a position"_s};
    return std::optional<GeoPosition>(snapped);
}

} // namespace velumo
