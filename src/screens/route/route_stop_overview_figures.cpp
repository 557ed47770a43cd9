#include "screens/route/route_stop_overview_figures.h"

#include "l10n/language_texts.h"
#include "model/number_text.h"
#include "screens/route/minutes_hour_conversion.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

/** Shown where no prediction can be made (a car without a battery size). */
const QString kNoFigure = u"–"_s;

/** The station of a stop among the loaded details; the empty station for a stop without one. A stop
 *  without a station id must not match a station that failed to load (whose id is empty too). */
ChargingStation stationOf(const QString &stationId, const QList<ChargingStation> &stations)
{
    if (stationId.isEmpty())
        return ChargingStation::init();
    for (const ChargingStation &station : stations)
        if (station.stationId == stationId)
            return station;
    return ChargingStation::init();
}

QString arrivalText(const QDateTime &now, int minutes, const LanguageTexts &texts)
{
    return now.addSecs(qint64(minutes) * 60).toString(u"HH:mm"_s) + u" "_s + texts.oClock;
}

bool isChargingStop(RoutePointType type)
{
    return type == RoutePointType::chargingStation || type == RoutePointType::destinationWithChargingStation;
}

} // namespace

QString chargePointsText(int available, int total)
{
    return (available < 0 ? u"?"_s : QString::number(available)) + u" / "_s + QString::number(total);
}

ChargePointsState chargePointsState(int available)
{
    if (available < 0)
        return ChargePointsState::unknown;
    if (available == 0)
        return ChargePointsState::none;
    return available == 1 ? ChargePointsState::one : ChargePointsState::several;
}

QString routePointTypeLabel(RoutePointType type, int position, const LanguageTexts &texts)
{
    switch (type) {
    case RoutePointType::start:
        return texts.routePointTypeStart;
    case RoutePointType::stopover:
        return QString::number(position) + u". "_s + texts.routePointTypeStopover;
    case RoutePointType::chargingStation:
        return QString::number(position) + u". "_s + texts.routePointTypeChargingStation;
    case RoutePointType::destination:
        return texts.routePointTypeDestination;
    case RoutePointType::destinationWithChargingStation:
        return texts.routePointTypeDestinationWithChargingStation;
    case RoutePointType::currentLocation:
        return texts.routePointTypeCurrentLocation;
    case RoutePointType::empty:
        break;
    }
    return texts.routePointTypeEmpty;
}

QList<double> energySinceLastCharge(const QList<RoutePoint> &points)
{
    QList<double> energy;
    energy.reserve(points.size());
    double sum = 0.0;
    for (qsizetype j = 0; j < points.size(); ++j) {
        if (j > 0)
            sum += points[j].consumptionToReachInKwH;
        energy.append(sum);
        if (points[j].routePointType == RoutePointType::chargingStation)
            sum = 0.0;
    }
    return energy;
}

QString cutSocText(double socPercent, int decimals)
{
    if (!std::isfinite(socPercent))
        return doubleText(socPercent);
    decimals = std::clamp(decimals, 0, 20);
    // The shortest text that reads back as the number, never in exponent form.
    QString text = QString::number(socPercent, 'f', QLocale::FloatingPointShortest);
    const qsizetype point = text.indexOf(u'.');
    if (point >= 0)
        text.truncate(decimals == 0 ? point : std::min(text.size(), point + 1 + decimals));
    const double cut = text.toDouble();
    return doubleText(cut == 0.0 ? 0.0 : cut); // "-0.0" reads oddly for a cut -0.3
}

QString socLabelText(double socPercent, int countDigitsSoc)
{
    return u"SOC: "_s + cutSocText(socPercent, countDigitsSoc) + u" %"_s;
}

StopOverviewFigures stopOverviewFigures(const RouteData &route, const CarData &car, const GlobalParameter &parameters,
                                        const QList<ChargingStation> &stations, const QDateTime &now,
                                        const LanguageTexts &texts)
{
    StopOverviewFigures figures;
    figures.socLabel = socLabelText(car.actualSOC, parameters.countDigitsSoc);
    const QList<RoutePoint> &points = route.routePoints;
    const auto firstOpen = std::find_if(points.cbegin(), points.cend(), [](const RoutePoint &p) { return !p.visited; });
    if (firstOpen == points.cend())
        return figures;
    figures.firstOpenStopIndex = int(firstOpen - points.cbegin());
    const auto count = std::count_if(points.cbegin(), points.cend(), [](const RoutePoint &p) { return !p.visited; });

    const QList<double> energy = energySinceLastCharge(points);
    // A charging stop is taken to charge the car, as the energy that starts again after it says: the
    // stops after one are predicted from the route's start level (stamped when the navigation began),
    // not from the level the car has now, and their cards say so. A route without a start level keeps
    // the level now.
    const bool startLevelKnown = std::isfinite(route.batterySoc) && route.batterySoc > 0.0;
    QList<bool> afterCharge(points.size(), false);
    for (qsizetype j = 1; j < points.size(); ++j)
        afterCharge[j] = afterCharge[j - 1] || points[j - 1].routePointType == RoutePointType::chargingStation;
    // Minutes and km from the first point up to each point.
    QList<int> minutesTo(points.size(), 0);
    int totalKm = 0;
    for (qsizetype j = 1; j < points.size(); ++j) {
        minutesTo[j] = minutesTo[j - 1] + points[j].durationPreviousPoint;
        totalKm += points[j].distancePreviousPoint;
    }
    const int totalMinutes = minutesTo.last();
    const QString destinationLine = QString::number(totalKm) + u" KM - "_s + arrivalText(now, totalMinutes, texts) +
                                    u" - "_s + getTimeString(totalMinutes) + u" "_s + texts.hoursMinutes;

    for (qsizetype k = 0; k < count; ++k) {
        const int p = figures.firstOpenStopIndex + int(k);
        const RoutePoint &stop = points[p];
        StopCardFigures card;
        card.position = p;
        card.routePointId = stop.routePointId;
        card.name = stop.routePointName;
        card.legLine = QString::number(stop.distancePreviousPoint) + u" KM - "_s +
                       arrivalText(now, minutesTo[p], texts) + u" - "_s + getTimeString(minutesTo[p]) + u" "_s +
                       texts.hoursMinutes;
        card.destinationLine = destinationLine;
        card.typeLabel = routePointTypeLabel(stop.routePointType, p, texts);
        if (isChargingStop(stop.routePointType)) {
            const ChargingStation station = stationOf(stop.chargingStationId, stations);
            card.showsChargePoints = true;
            card.chargePoints = chargePointsText(station.availableChargePoints, station.numberOfChargePoints);
            card.chargePointsState = chargePointsState(station.availableChargePoints);
        }
        if (stop.visited) {
            card.socText = u"0 kWh ("_s + QString::number(p) + u")"_s;
        } else {
            // A battery size of 0 would divide by zero: no prediction rather than "inf" or "nan".
            const bool charged = startLevelKnown && afterCharge[p];
            const double base = charged ? route.batterySoc : car.actualSOC;
            const QString predicted =
                car.batteryNettoSizekWh > 0.0
                    ? fixedText(base - energy[p] / car.batteryNettoSizekWh * 100.0, parameters.countDigitsSoc)
                    : kNoFigure;
            card.socText = u" "_s + texts.with + u" "_s + predicted + u" %"_s;
            if (charged)
                card.socText += u" ("_s + texts.afterChargingTo + u" "_s +
                                fixedText(route.batterySoc, parameters.countDigitsSoc) + u" %)"_s;
        }
        figures.cards.append(std::move(card));
    }
    return figures;
}

void applySocButton(CarData &car, SocButton button, double additionManualConsumption)
{
    const double whole = std::trunc(car.actualSOC);
    double k3Change = 0.0;
    switch (button) {
    case SocButton::minus10:
        car.actualSOC = whole - 9.5;
        break;
    case SocButton::minus1:
        car.actualSOC = whole - 0.5;
        k3Change = additionManualConsumption;
        break;
    case SocButton::plus1:
        car.actualSOC = whole + 1.5;
        k3Change = -additionManualConsumption;
        break;
    case SocButton::plus10:
        car.actualSOC = whole + 10.5;
        break;
    }
    if (k3Change == 0.0)
        return;
    addDefaultConstantsWhenMissing(car);
    std::optional<QList<double>> &constants = car.consumptionConstants[carConfigurationKey(car.actualCarConfiguration)];
    if (constants && constants->size() >= 4)
        (*constants)[3] += k3Change;
}

} // namespace velumo
