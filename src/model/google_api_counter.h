#pragma once

#include "model/dates.h"
#include "model/enums.h"

#include <QDateTime>
#include <QString>

namespace velumo {

/** One counted call of a Google API, written to the usage counter (insert only). */
struct GoogleApiCounter {
    /** Keeps the four values and makes a new UUID as `id`. */
    GoogleApiCounter(QDateTime accessDate, int count, GoogleApiNames googleApiName, QString userId);

    QString id{};
    QString userId{};
    QDateTime accessDate = emptyDate();
    GoogleApiNames googleApiName = GoogleApiNames::routes;
    int count = 0;

    bool operator==(const GoogleApiCounter &) const = default;
};

} // namespace velumo
