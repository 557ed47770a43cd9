/*
 * Turns found stations into text cards and hands the choice to chooseRecord, which maps the tapped
 * row back to the station. This works because the cards and the records keep one order.
 */
#include "screens/shared/charging_station_choice_dialog.h"

#include "core/global_data.h"

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

QList<ChoiceEntry> stationEntries(const QList<ChargingStation> &stations)
{
    QList<ChoiceEntry> entries;
    for (const ChargingStation &station : stations)
        entries.append({station.operatorName, {station.shortAddress, availabilityText(station)}, {}});
    return entries;
}

} // namespace

QString availabilityText(const ChargingStation &station)
{
    // Only a negative count means unknown; a count of 0 is shown as a number, so a fully occupied
    // station with 6 points reads "0 / 6 ".
    const QString available =
        station.availableChargePoints < 0 ? u"?"_s : QString::number(station.availableChargePoints);
    return available + u" / "_s + QString::number(station.numberOfChargePoints) + u' ';
}

ChargingStationChoiceDialog::ChargingStationChoiceDialog(const QList<ChargingStation> &stations, QWidget *parent)
    : ChoiceDialog(globalData().languageTexts.foundChargingStations, stationEntries(stations), parent)
{
    setObjectName(u"chargingStationChoiceDialog"_s);
}

QCoro::Task<std::optional<ChargingStation>> showChargingStationChoiceDialog(QWidget *context,
                                                                            QList<ChargingStation> stations)
{
    // The dialog copies its texts out of the list here, so it must be built before the list is
    // moved away.
    auto *dialog = new ChargingStationChoiceDialog(stations);
    return chooseRecord(context, dialog, std::move(stations));
}

} // namespace velumo
