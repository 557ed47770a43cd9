// The stored-form helpers on any text: dates in both forms, colours, ";"-lists, numbers stored as
// text and record positions. Each reader must refuse or accept without fault, and what it accepts
// must be written back in a form that reads back to the same value (a stored text read once is
// stored again later).

#include "fuzz_support.h"

#include "backend/stored_values.h"
#include "model/color.h"
#include "model/dates.h"
#include "model/map_form.h"
#include "model/stored_forms.h"

#include <cmath>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

void isoDates(const QString &text)
{
    const std::optional<QDateTime> date = parseIsoText(text);
    if (!date)
        return;
    fuzz::require(date->isValid(), "an ISO date read is valid", text);
    const QString written = toIsoText(*date);
    const std::optional<QDateTime> again = parseIsoText(written);
    fuzz::require(again && *again == *date && again->timeSpec() == date->timeSpec(),
                  "an ISO date read is written as text that reads back to it", text + u" -> "_s + written);
}

void backendDates(const QString &text)
{
    const std::optional<QDateTime> date = parseBackendDateText(text);
    if (!date)
        return;
    const QString written = toBackendDateText(*date);
    const std::optional<QDateTime> again = parseBackendDateText(written);
    fuzz::require(again && *again == *date, "a backend date read is written as text that reads back to it",
                  text + u" -> "_s + written);
}

void colors(const QString &text)
{
    const std::optional<Color> color = colorFromHexString(text);
    if (!color)
        return;
    fuzz::require(colorFromHexString(colorToHexString(*color)) == color, "a colour read is written back to itself",
                  text);
}

void lists(const QString &text)
{
    fuzz::require(joinList(splitList(text)) == text, "a ;-list splits and joins back to its text", text);
}

/** The value as the one column of a row, read the way the table operations read it. */
void storedValue(const Json &value)
{
    const Json row = Json::object({{"value", value}});
    const MapReader reader(row, "Row");
    try {
        if (const std::optional<double> number = optRealFromText(reader, "value"))
            fuzz::require(std::isfinite(*number), "a real read from text is finite");
    } catch (const MapFormError &) {
    }
    try {
        (void)optIntegerFromText(reader, "value");
    } catch (const MapFormError &) {
    }
    try {
        const Json holder = Json::object({{"position", value}});
        const LatLng position = MapReader(holder, "Holder").latLng("position");
        MapWriter writer("Holder");
        writer.latLng("position", position); // throws when the position cannot be stored again
        fuzz::require(MapReader(writer.take(), "Holder").latLng("position") == position,
                      "a position read is written back to itself");
    } catch (const MapFormError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::useZoneWithDaylightSaving();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input = fuzz::inputView(data, size);
    const QString text = QString::fromUtf8(input);
    isoDates(text);
    backendDates(text);
    colors(text);
    lists(text);
    storedValue(Json(toStd(text)));
    const Json parsed = Json::parse(input.begin(), input.end(), nullptr, false);
    if (!parsed.is_discarded())
        storedValue(parsed);
    return 0;
}
