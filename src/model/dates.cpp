/*
 * Converts dates to and from two text forms, ISO-8601 and the backend's day-first text, and
 * supplies the marker dates. Parsing goes from fixed-width digit groups through the year mapping
 * to a validity check by QDate and QTime; values without a zone end in `localDateTime`, which
 * deals with clock changes. Formatting goes the other way, through `yearText`. A failure surfaces
 * as nullopt or empty text, with no partial result.
 */
#include "model/dates.h"

#include <QTimeZone>

namespace velumo {

namespace {

// QDate year (no year 0) <-> astronomical year.
int astronomicalYear(int qtYear)
{
    // QDate year -1 becomes 0 and -2 becomes -1; positive years are the same in both countings.
    return qtYear < 0 ? qtYear + 1 : qtYear;
}
int qtYear(int astronomical)
{
    // The inverse: 0 becomes -1, because QDate treats a year 0 as invalid.
    return astronomical <= 0 ? astronomical - 1 : astronomical;
}

/** The years toIsoText writes: four digits, or a sign and six digits. */
bool hasIsoYearText(int qtYearValue)
{
    const int year = astronomicalYear(qtYearValue);
    return year >= -999999 && year <= 999999;
}

QString yearText(int qtYearValue)
{
    const int year = astronomicalYear(qtYearValue);
    if (year >= 0 && year <= 9999)
        return QString::asprintf("%04d", year);
    // The sign is printed apart from the magnitude, which is then padded to six digits: -1 becomes
    // "-000001", 10000 becomes "+010000".
    return QString::asprintf("%c%06d", year < 0 ? '-' : '+', year < 0 ? -year : year);
}

/** A local date and time; a time inside a daylight-saving gap moves forward by the gap. */
std::optional<QDateTime> localDateTime(QDate date, QTime time)
{
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime value(date, time, Qt::LocalTime);
    if (value.isValid())
        return value;
    // In a gap: take the instant one hour earlier (before the gap) and step over it.
    QDateTime before(date, time.addSecs(-3600), Qt::LocalTime);
    // QTime wraps at midnight: an hour before 00:30 is 23:30, which belongs to the previous day.
    if (time.hour() == 0)
        before = QDateTime(date.addDays(-1), time.addSecs(-3600), Qt::LocalTime);
    if (!before.isValid())
        return std::nullopt;
    // `addSecs` counts elapsed time: with clocks going from 02:00 to 03:00, 02:30 is taken back to
    // 01:30, and an hour later reads 03:30.
    value = before.addSecs(3600);
    return value.isValid() ? std::optional<QDateTime>(value) : std::nullopt;
}

/** Reads exactly `count` decimal digits at `pos`; -1 when there are not. */
int digits(QStringView text, qsizetype pos, int count)
{
    // Checked before any character is read, so callers may pass positions at or past the end of
    // the text.
    if (pos < 0 || pos + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

QDateTime emptyDate()
{
    return QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::LocalTime);
}

bool isEmptyDate(const QDateTime &date)
{
    // Compared in local time, so a UTC value for the same instant also counts as the empty date.
    const QDateTime local = date.toLocalTime();
    return local.date() == QDate(1900, 1, 1) && local.time() == QTime(0, 0);
}

QDateTime yearZeroDate()
{
    return QDateTime(QDate(-1, 1, 1), QTime(0, 0), Qt::LocalTime);
}

QString toIsoText(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const bool local = date.timeSpec() == Qt::LocalTime;
    const QDateTime value = local ? date : date.toUTC();
    const QDate d = value.date();
    const QTime t = value.time();
    return yearText(d.year()) +
           QString::asprintf("-%02d-%02dT%02d:%02d:%02d.%03d", d.month(), d.day(), t.hour(), t.minute(), t.second(),
                             t.msec()) +
           (local ? QString() : QStringLiteral("Z"));
}

std::optional<QDateTime> parseIsoText(QStringView text)
{
    qsizetype pos = 0;
    int year = 0;
    // A sign announces six year digits, so the separator before the month is expected at position
    // 7 rather than 4.
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        const int y = digits(text, 1, 6);
        if (y < 0)
            return std::nullopt;
        year = text[0] == u'-' ? -y : y;
        pos = 7;
    } else {
        year = digits(text, 0, 4);
        if (year < 0)
            return std::nullopt;
        pos = 4;
    }
    if (pos >= text.size() || text[pos] != u'-')
        return std::nullopt;
    const int month = digits(text, pos + 1, 2);
    if (month < 0 || pos + 3 >= text.size() || text[pos + 3] != u'-')
        return std::nullopt;
    const int day = digits(text, pos + 4, 2);
    if (day < 0)
        return std::nullopt;
    // Steps from the separator before the month to just past the day: in "2023-05-17" `pos` goes
    // from 4 to 10.
    pos += 6;
    const QDate date(qtYear(year), month, day);
    if (!date.isValid())
        return std::nullopt;

    int hour = 0, minute = 0, second = 0, msec = 0;
    if (pos < text.size() && (text[pos] == u'T' || text[pos] == u't' || text[pos] == u' ')) {
        hour = digits(text, pos + 1, 2);
        if (hour < 0 || pos + 3 >= text.size() || text[pos + 3] != u':')
            return std::nullopt;
        minute = digits(text, pos + 4, 2);
        if (minute < 0)
            return std::nullopt;
        pos += 6;
        if (pos < text.size() && text[pos] == u':') {
            second = digits(text, pos + 1, 2);
            if (second < 0)
                return std::nullopt;
            pos += 3;
            if (pos < text.size() && (text[pos] == u'.' || text[pos] == u',')) {
                ++pos;
                int count = 0;
                while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
                    // Later digits are only counted, which cuts off instead of rounding: ".1239"
                    // gives 123 ms.
                    if (count < 3)
                        msec = msec * 10 + (text[pos].unicode() - u'0');
                    ++count;
                    ++pos;
                }
                if (count == 0 || count > 9)
                    return std::nullopt;
                // Short fractions are scaled up to milliseconds: ".5" gives 5, then 50, then 500.
                for (int i = count; i < 3; ++i)
                    msec *= 10;
            }
        }
    }
    const QTime time(hour, minute, second, msec);
    if (!time.isValid())
        return std::nullopt;

    // Returning at the end of the text also keeps the read of `text[pos]` below in range.
    if (pos == text.size())
        return localDateTime(date, time);

    int offsetSeconds = 0;
    if (text[pos] == u'Z' || text[pos] == u'z') {
        ++pos;
    } else if (text[pos] == u'+' || text[pos] == u'-') {
        const int sign = text[pos] == u'-' ? -1 : 1;
        const int oh = digits(text, pos + 1, 2);
        if (oh < 0 || oh > 23)
            return std::nullopt;
        pos += 3;
        int om = 0;
        if (pos < text.size()) {
            if (text[pos] == u':')
                ++pos;
            // After a colon the minutes are required: "+05:" fails here, because `digits` finds
            // nothing to read.
            om = digits(text, pos, 2);
            if (om < 0 || om > 59)
                return std::nullopt;
            pos += 2;
        }
        offsetSeconds = sign * (oh * 3600 + om * 60);
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    QDateTime utc(date, time, Qt::UTC);
    // The offset says how far the written clock is ahead of UTC, so it is subtracted: 12:00+05:30
    // has an offset of 19800 seconds and gives 06:30 UTC.
    utc = utc.addSecs(-offsetSeconds);
    // An offset can push the last or first hours of year ±999999 into a year of seven digits, whose
    // text could not be read back once the date is written again.
    if (!utc.isValid() || !hasIsoYearText(utc.date().year()))
        return std::nullopt;
    return utc;
}

QString toBackendDateText(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const QDateTime local = date.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QString::asprintf("%02d.%02d.", d.day(), d.month()) + yearText(d.year()) +
           QString::asprintf(" %02d:%02d:%02d", t.hour(), t.minute(), t.second());
}

// Every field sits at a fixed position, so the length test comes first and makes the indexing that
// follows valid.
std::optional<QDateTime> parseBackendDateText(QStringView text)
{
    // dd.MM.yyyy HH:mm:ss
    if (text.size() != 19 || text[2] != u'.' || text[5] != u'.' || text[10] != u' ' || text[13] != u':' ||
        text[16] != u':')
        return std::nullopt;
    const int day = digits(text, 0, 2);
    const int month = digits(text, 3, 2);
    const int year = digits(text, 6, 4);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    if (day < 0 || month < 0 || year < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    // A year text of "0000" becomes QDate year -1. The validity of date and time is left to
    // `localDateTime`.
    const QDate date(qtYear(year), month, day);
    const QTime time(hour, minute, second);
    return localDateTime(date, time);
}

} // namespace velumo
