#pragma once

#include "model/enums.h"
#include "model/triplog.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace velumo {

// The texts a trip log is shown and typed with: its type, its dates and the figures of its card.

/** The shown name of a trip type in the current language ("Private", "Professional", "unkown"). */
[[nodiscard]] QString triplogTypeText(TriplogType type);

/** The date-time form of the trip-log screens, "dd.MM.yyyy HH:mm". */
[[nodiscard]] QString tripDateText(const QDateTime &date);

/** What a date field shows for the raw text typed into it ("##.##.#### ##:##"): the typed ".", " "
 *  and ":" are dropped, the first twelve remaining characters (any character) fill the places in
 *  order, and ".", ".", " " and ":" follow the 2nd, 4th, 8th and 10th of them, each only when a
 *  further character follows. */
[[nodiscard]] QString applyDateMask(QStringView raw);

/** A typed "dd.MM.yyyy HH:mm", read strictly as a local date-time: every digit in its place and a
 *  date that exists ("31.02.2024 10:00" is refused); nothing otherwise. */
[[nodiscard]] std::optional<QDateTime> parseTripDateTime(QStringView text);

/** The span from `start` to `end` as "HH:MM": whole hours (at least two digits, never cut off) and
 *  the remaining whole minutes. A span that goes backwards gets one minus sign before the hours
 *  ("-02:30"). */
[[nodiscard]] QString tripDurationText(const QDateTime &start, const QDateTime &end);

/** The energy of a trip in kWh: its state-of-charge share of the battery of the car whose plate
 *  number it names (exact match), 0 when no car of the list has that plate. */
[[nodiscard]] double triplogEnergyKwh(const Triplog &triplog);

/** The rows of one station on a trip-log card. The charge and times are empty for the start and
 *  the destinations, where the car does not stop to charge. */
struct TriplogStationFigures {
    QString name;
    QString distance; ///< "24 km distance"
    QString charged;  ///< "10 % charged", or empty
    QString times;    ///< "reached -> left duration", or empty

    bool operator==(const TriplogStationFigures &) const = default;
};

/** Everything a trip-log card writes as figures, in the current language. */
struct TriplogFigures {
    QString carMileage;  ///< "38210 km"
    QString consumption; ///< "12 % -> 6.24 kWh -> 15.60 kWh/100km"
    QString distance;    ///< the last station's distance, "0 km" without stations
    QString mileages;    ///< "100 km -> 140 km"
    QString duration;    ///< "02:05 h"
    QString startDate;
    QString endDate;
    QList<TriplogStationFigures> stations;

    bool operator==(const TriplogFigures &) const = default;
};

/** The card's figures. The trip distance is the last station's distance to its trip; without
 *  stations the card shows 0 km and the consumption per 100 km is taken over 1 km. A trip of 0 km
 *  has no consumption per 100 km, written "–". */
[[nodiscard]] TriplogFigures triplogFigures(const Triplog &triplog);

} // namespace velumo
