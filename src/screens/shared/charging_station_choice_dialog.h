#pragma once

#include "model/charging_station.h"
#include "screens/shared/choice_dialog.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace velumo {

/** The free and all charge points of a station as a card shows them: the free ones ("?" when the
 *  provider does not report them), " / ", all of them and a closing blank ("2 / 6 ", "? / 6 "). */
[[nodiscard]] QString availabilityText(const ChargingStation &station);

/** The choice among the stations a search around a position found ("Found charging stations"):
 *  per card the operator over the short address and the availability text. */
class ChargingStationChoiceDialog : public ChoiceDialog {
    Q_OBJECT
public:
    explicit ChargingStationChoiceDialog(const QList<ChargingStation> &stations, QWidget *parent = nullptr);
};

/** Opens ChargingStationChoiceDialog over the window of `context`: the tapped station, or nothing
 *  when the dialog was closed, dismissed with Escape or by a click beside it. */
QCoro::Task<std::optional<ChargingStation>> showChargingStationChoiceDialog(QWidget *context,
                                                                            QList<ChargingStation> stations);

} // namespace velumo
