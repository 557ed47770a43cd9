#pragma once

#include "model/dates.h"
#include "model/enums.h"
#include "model/lat_lng.h"
#include "model/map_form.h"
#include "model/required.h"

#include <QDateTime>
#include <QString>

namespace velumo {

/** One station of a trip log: its start, a point reached on the way, or its destination. A plain
 *  value owned by its `Triplog`; `id` is the trip log's identifier, `triplogStationId` the station's
 *  own. */
struct TriplogStation {
    QString id{};  ///< the identifier of the trip log the station belongs to
    int index = 0; ///< position in that trip log's station list, from 0
    QString triplogStationId{};
    RoutePointType triplogStationType = RoutePointType::empty; ///< `start`, or the type of the point reached
    QString name{};
    QString address{};
    LatLng position{};
    double socReached = 0.0;               ///< state of charge on arrival, per cent
    double socLeaved = 0.0;                ///< state of charge on leaving, per cent
    double distanceToTriplogStation = 0.0; ///< km driven to reach the station
    QDateTime reachedTripStationDateTime = emptyDate();
    QDateTime leaveTripStationDateTime = emptyDate();

    struct CreateArgs;
    /** A station recorded now: every argument is required, and the station gets a new UUID as
     *  `triplogStationId`. (The backend load sets the fields of a stored station directly.) */
    [[nodiscard]] static TriplogStation create(CreateArgs args);

    /** The map form, keys in this order: id, index, triplogStationType (index), triplogStationId,
     *  name, address, position, leaveTripStationDateTime, reachedTripStationDateTime, socReached,
     *  socLeaved, distanceToTriplogStation. Throws `MapFormError` for a non-finite number. */
    [[nodiscard]] Json toMap() const;

    bool operator==(const TriplogStation &) const = default;
};

struct TriplogStation::CreateArgs {
    Required<QString> id;
    Required<int> index;
    Required<RoutePointType> triplogStationType;
    Required<QString> name;
    Required<QString> address;
    Required<LatLng> position;
    Required<double> socReached;
    Required<double> socLeaved;
    Required<double> distanceToTriplogStation;
    Required<QDateTime> reachedTripStationDateTime;
    Required<QDateTime> leaveTripStationDateTime;
};

} // namespace velumo
