/*
 * Builds the request for the speed cameras of an area and reads the answer to it. The client sends
 * what `speedCameraCall` returns and hands the answer to `speedCamerasFromAnswer`, which decodes
 * and parses the body and walks its entries, taking coordinates through `decimalText`. An entry
 * off the globe costs only itself; other errors end the walk and are returned as text beside the
 * cameras already read.
 */
#include "poi/speed_camera_api.h"

#include "model/map_form.h"
#include "model/stored_forms.h"
#include "poi/poi_text.h"
#include "routing/routes_api_request.h"

#include <charconv>
#include <cmath>
#include <string>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr auto kPointTypes = "101,102,103,104,105,106,107,108,109,110,111,112,113,115,114,ts,0,1,2,3,4,5,6";

/** A decimal number written as text, blanks around it allowed; "Invalid double" otherwise. */
double decimalText(const AnswerReader &reader, std::string_view key)
{
    const QString text = reader.text(key);
    const std::string digits = text.trimmed().toStdString();
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // `from_chars` stops at the first character that does not fit, so the end test refuses "48,1"
    // and "48.1x"; the finite test refuses "inf" and "nan", which it would accept. " 48.1 " gives
    // 48.1.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        throw PoiError(u"Invalid double: "_s + text);
    return value;
}

} // namespace

HttpCall speedCameraCall(const QUrl &speedCameraUrl, const LatLngBounds &bounds)
{
    QUrl url = serviceEndpoint(speedCameraUrl, u"api/4.0/pois.php"_s);
    url.setQuery(u"type="_s + QLatin1StringView(kPointTypes) + u"&z=16&box="_s + doubleText(bounds.south) + u',' +
                     doubleText(bounds.west) + u',' + doubleText(bounds.north) + u',' + doubleText(bounds.east),
                 QUrl::StrictMode);
    HttpCall call;
    call.verb = "GET";
    call.request.setUrl(url);
    return call;
}

SpeedCameraAnswer speedCamerasFromAnswer(const HttpAnswer &answer)
{
    SpeedCameraAnswer result;
    try {
        const QString text =
            decodeAnswer(answer.body, answerCharset(answer.header("Content-Type"), AnswerCharset::latin1));
        const AnswerJson json = parseAnswerText(text.toUtf8(), "pois answer");
        const AnswerReader reader(json, "pois answer");
        const AnswerJson &pois = reader.array("pois");
        // By index while below the list's length, as the service's list is walked.
        for (std::size_t i = 0; i < pois.size(); ++i) {
            const AnswerReader poi(pois[i], "pois[" + std::to_string(i) + "]");
            const std::optional<QString> type = poi.optText("type");
            // Tested before the coordinates, so a cluster needs none. A missing type is not equal
            // to "cluster" and the entry is read as a camera.
            if (type == u"cluster"_s)
                continue;
            const LatLng position{decimalText(poi, "lat"), decimalText(poi, "lng")};
            (void)poi.object("address");
            try {
                poi.requireOnGlobe(position, "lat", "lng");
            } catch (const OffGlobePositionError &error) {
                logSkippedEntry("pois answer", "pois[" + std::to_string(i) + "]", error);
                continue;
            }
            result.cameras.append(SpeedCamera::at(position));
        }
    } catch (const std::exception &error) {
        // With entry 0 good, entry 1 off the globe and entry 2 holding "abc" as latitude, the
        // result is one camera and the error "Invalid double: abc".
        result.error = QString::fromUtf8(error.what());
    }
    return result;
}

} // namespace velumo
