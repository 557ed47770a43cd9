/*
 * Turns a trip log into the strings its card shows, and converts date text between typed and
 * stored forms. triplogFigures draws on the other helpers: triplogEnergyKwh feeds the consumption
 * line, tripDurationText the span, and tripDateText the trip's dates and those of charging stops.
 * applyDateMask shapes raw input into the layout that parseTripDateTime accepts. Nothing is kept
 * between calls, but labels and the energy depend on the current language and car list.
 */
#include "screens/triplog/triplog_figures.h"

#include "core/car_lookups.h"
#include "core/global_data.h"
#include "model/dates.h"
#include "model/number_text.h"

#include <cmath>
#include <cstdlib>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// Two digits of day, two of month, four of year, two of hour and two of minute; separators are not
// counted.
constexpr int kMaskPlaces = 12;

// Expects a value of zero or more, since a negative one would get its zero before the sign;
// tripDurationText therefore passes magnitudes.
QString twoDigits(qint64 value)
{
    return value < 10 ? u"0"_s + QString::number(value) : QString::number(value);
}

bool stopsToCharge(RoutePointType type)
{
    return type != RoutePointType::start && type != RoutePointType::destination &&
           type != RoutePointType::destinationWithChargingStation;
}

} // namespace

QString triplogTypeText(TriplogType type)
{
    return globalData().languageTexts.displayName(type);
}

QString tripDateText(const QDateTime &date)
{
    return date.toString(u"dd.MM.yyyy HH:mm"_s);
}

// Because separators are stripped first, text that is already masked can be passed in again
// unchanged. "0102202415" becomes "01.02.2024 15".
QString applyDateMask(QStringView raw)
{
    QString places;
    for (const QChar c : raw) {
        if (c == u'.' || c == u' ' || c == u':')
            continue;
        if (places.size() == kMaskPlaces)
            break;
        places.append(c);
    }
    QString masked;
    for (qsizetype i = 0; i < places.size(); ++i) {
        masked.append(places[i]);
        // Leaving before the separator is added keeps the result from ending in one: "0102" gives
        // "01.02", and the next dot waits for a fifth character.
        if (i + 1 == places.size())
            break;
        if (i == 1 || i == 3)
            masked.append(u'.');
        else if (i == 7)
            masked.append(u' ');
        else if (i == 9)
            masked.append(u':');
    }
    return masked;
}

std::optional<QDateTime> parseTripDateTime(QStringView text)
{
    // The stored form with seconds reads every digit in its place and refuses dates that do not exist.
    if (text.size() != 16)
        return std::nullopt;
    return parseBackendDateText(text.toString() + u":00"_s);
}

QString tripDurationText(const QDateTime &start, const QDateTime &end)
{
    const qint64 minutes = start.secsTo(end) / 60; // whole minutes, towards zero
    // The sign is taken off before splitting, because / and % would both carry it: -150 minutes
    // becomes 150, then 2 and 30, then "-02:30". Less than a minute backwards counts as 0 and
    // shows no minus.
    const qint64 magnitude = std::llabs(minutes);
    const QString text = twoDigits(magnitude / 60) + u':' + twoDigits(magnitude % 60);
    return minutes < 0 ? u"-"_s + text : text;
}

double triplogEnergyKwh(const Triplog &triplog)
{
    return triplog.consumptionSOC / 100.0 * findCarByPlateNumber(triplog.carPlateNumber)->batteryNettoSizekWh;
}

TriplogFigures triplogFigures(const Triplog &triplog)
{
    const LanguageTexts &texts = globalData().languageTexts;
    TriplogFigures figures;
    figures.carMileage = fixedText(triplog.carMilage, 0) + u" km"_s;

    const bool hasStations = !triplog.triplogStations.isEmpty();
    // The 1.0 is just a divisor for trips without stations; the distance line below writes "0" in
    // that case.
    const double tripKm = hasStations ? triplog.triplogStations.last().distanceToTriplogStation : 1.0;
    const double energy = triplogEnergyKwh(triplog);
    const double per100 = energy * 100.0 / tripKm;
    // Zero kilometres makes the division infinite, or not a number when the energy is zero too,
    // and isfinite catches both. With 6.24 kWh over 40 km the result is 15.60.
    const QString per100Text = std::isfinite(per100) ? fixedText(per100, 2) : u"–"_s;
    figures.consumption = fixedText(triplog.consumptionSOC, 0) + u" % -> "_s + fixedText(energy, 2) + u" kWh -> "_s +
                          per100Text + u" kWh/100km"_s;

    figures.distance = (hasStations ? fixedText(tripKm, 0) : u"0"_s) + u" km"_s;
    figures.mileages = fixedText(triplog.startKmMileage, 0) + u" km -> "_s + fixedText(triplog.endKmMileage, 0) +
                       u" km"_s;
    figures.duration = tripDurationText(triplog.startTripDateTime, triplog.endTripDateTime) + u" h"_s;
    figures.startDate = tripDateText(triplog.startTripDateTime);
    figures.endDate = tripDateText(triplog.endTripDateTime);

    for (const TriplogStation &station : triplog.triplogStations) {
        TriplogStationFigures row;
        row.name = station.name;
        row.distance = fixedText(station.distanceToTriplogStation, 0) + u" km "_s + texts.distance;
        if (stopsToCharge(station.triplogStationType)) {
            // Charge gained at the stop: arriving with 20 and leaving with 80 gives 60.
            row.charged = fixedText(station.socLeaved - station.socReached, 0) + u" % "_s + texts.charged;
            row.times = tripDateText(station.reachedTripStationDateTime) + u" -> "_s +
                        tripDateText(station.leaveTripStationDateTime) + u' ' + texts.duration;
        }
        figures.stations.append(row);
    }
    return figures;
}

} // namespace velumo
