#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace velumo {

// Dates of the records are QDateTime values in local time (Qt::LocalTime), except where a record says
// UTC. Two text forms exist: the ISO-8601 text of the map forms and the backend's "dd.MM.yyyy HH:mm:ss".
//
// Year 0. QDate has no year 0: its year -1 is the year before 1 AD, which ISO-8601 (astronomical
// numbering) calls year 0. Both formatters and both parsers map QDate year -1 <-> text year "0000"
// (and generally QDate year y < 0 <-> astronomical year y + 1), so `yearZeroDate()` formats as
// "0000-01-01T00:00:00.000" / "01.01.0000 00:00:00" and reads back to itself.

/** The date that stands for "not happened / unknown": 1 January 1900, 00:00:00, local time. */
[[nodiscard]] QDateTime emptyDate();
/** True when `date` is `emptyDate()` (same local date and time). */
[[nodiscard]] bool isEmptyDate(const QDateTime &date);
/** 1 January of year 0, 00:00:00, local time: the start value of the two dates of a new `UserData`. */
[[nodiscard]] QDateTime yearZeroDate();

/** The backend's text of `emptyDate()`. */
inline constexpr QStringView kEmptyBackendDateText = u"01.01.1900 00:00:00";

/** ISO-8601 text of a map form: "yyyy-MM-ddTHH:mm:ss.zzz", local values without a zone, UTC values
 *  (and values with another zone, converted to UTC) with a trailing "Z". Years outside 0..9999 are
 *  written with a sign and six digits ("-000001", "+010000"). An invalid QDateTime gives "". */
[[nodiscard]] QString toIsoText(const QDateTime &date);

/** Reads ISO-8601 text strictly. Accepted: "yyyy-MM-dd", optionally followed by "T" (or "t" or a
 *  blank) and "HH:mm", "HH:mm:ss" or "HH:mm:ss.f" with 1 to 9 fraction digits (kept to the
 *  millisecond, the rest cut off), then optionally "Z"/"z" or an offset "+HH:mm", "+HHmm", "+HH".
 *  A six-digit signed year is accepted as written by `toIsoText`. Without a zone the value is local
 *  time; with "Z" or an offset it is UTC (offsets applied). Anything else, dates or times that do not
 *  exist (2023-02-29, 24:00), and an offset that moves the value out of the years ±999999 give nullopt.
 *  A local time inside a daylight-saving gap moves forward by the gap. */
[[nodiscard]] std::optional<QDateTime> parseIsoText(QStringView text);

/** The backend's text: "dd.MM.yyyy HH:mm:ss" of the local date and time (no zone, no fraction). */
[[nodiscard]] QString toBackendDateText(const QDateTime &date);

/** Reads "dd.MM.yyyy HH:mm:ss" exactly (two-digit day, month, hours, minutes and seconds, four-digit
 *  year, one blank) as local time; anything else, and dates that do not exist, give nullopt. */
[[nodiscard]] std::optional<QDateTime> parseBackendDateText(QStringView text);

} // namespace velumo
