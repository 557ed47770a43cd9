// The record map forms on any text, as a stored route (the preferences' "routeData" text, stored
// routes) is read: JSON text, then RouteData, RoutePoint or RouteStep. What a reader accepts must be
// written back (toMap refuses nothing it read) and read back to the same record.

#include "fuzz_support.h"

#include "model/dates.h"
#include "model/map_form.h"
#include "model/route_data.h"
#include "model/route_point.h"
#include "model/route_step.h"

using namespace velumo;

namespace {

template <typename Record> std::optional<Record> readRecord(const Json &map)
{
    try {
        return Record::fromMap(map);
    } catch (const MapFormError &) {
        return std::nullopt;
    }
}

/** A route without a last-driven date is written with the empty date, which stands for the same. */
RouteData normalised(RouteData route)
{
    if (!route.lastDriven)
        route.lastDriven = emptyDate();
    return route;
}
RoutePoint normalised(RoutePoint point)
{
    return point;
}
RouteStep normalised(RouteStep step)
{
    return step;
}

template <typename Record> void roundTrip(const Json &map, const char *property)
{
    const std::optional<Record> record = readRecord<Record>(map);
    if (!record)
        return;
    Json written;
    try {
        written = record->toMap();
    } catch (const MapFormError &error) {
        fuzz::require(false, property, QString::fromStdString(error.what()));
    }
    const Json reparsed = parseJsonText(toJsonText(written), "Record");
    const std::optional<Record> again = readRecord<Record>(reparsed);
    fuzz::require(again && normalised(*again) == normalised(*record), property,
                  QString::fromUtf8(toJsonText(written)));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::useZoneWithDaylightSaving();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Json map;
    try {
        map = parseJsonText(fuzz::inputView(data, size), "RouteData");
    } catch (const MapFormError &) {
        return 0;
    }
    roundTrip<RouteData>(map, "a route read is written and read back to itself");
    roundTrip<RoutePoint>(map, "a route point read is written and read back to itself");
    roundTrip<RouteStep>(map, "a route step read is written and read back to itself");
    return 0;
}
