/*
 * Sorts stations into power classes, maps providers to GoingElectric network names, and copies
 * EnBW identifiers and free charge points onto nearby stations. The merge first files the EnBW
 * stations by grid cell, then looks only at the cells around each station and decides by exact
 * distance. Cells are merely a coarse filter, so their search range may be too wide but must not
 * be too narrow.
 */
#include "poi/charging_stations.h"

#include "model/enum_names.h"
#include "poi/poi_geometry.h"

#include <QHash>

#include <cmath>
#include <limits>
#include <numbers>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** Grid cells of the EnBW index, in degrees of latitude and of longitude. */
constexpr double kCellDegrees = 0.001;
constexpr qint64 kLongitudeCells = 360000; // 360 / kCellDegrees
/** The merge distance as an angle of latitude (on the haversine sphere), with a margin for rounding:
 *  the final test is the exact distance. */
constexpr double kMergeLatitudeDegrees = kEnbwMergeDistanceM / 6371000.0 * 180.0 / std::numbers::pi * 1.01;

// Rounds down rather than towards zero: 0.0005 falls in cell 0 and -0.0005 in cell -1, where a
// plain cast would put both in cell 0.
qint64 latitudeCell(double latitude)
{
    return qint64(std::floor(latitude / kCellDegrees));
}

// Shifts longitude to start at 0 and wraps it into 0 to 359999, so that 180 and -180 share cell 0.
// For example, 13.4055 gives 193405.
qint64 longitudeCell(double longitude)
{
    const auto cell = qint64(std::floor((longitude + 180.0) / kCellDegrees));
    return ((cell % kLongitudeCells) + kLongitudeCells) % kLongitudeCells;
}

// Unique as long as the longitude cell is already wrapped below kLongitudeCells. Cells 52520 and
// 193405 give 18907393405, which is too large for 32 bits.
qint64 cellKey(qint64 latitudeCell, qint64 longitudeCell)
{
    return latitudeCell * kLongitudeCells + longitudeCell;
}

/** The EnBW stations that may be merged (not grouped, at a position on the globe), by grid cell. */
class EnbwIndex {
public:
    explicit EnbwIndex(const QList<ChargingStation> &stations) : m_stations(stations)
    {
        for (qsizetype i = 0; i < stations.size(); ++i) {
            const ChargingStation &station = stations[i];
            if (station.grouped || !isValidPosition(station.position))
                continue;
            m_cells[cellKey(latitudeCell(station.position.latitude), longitudeCell(station.position.longitude))]
                .append(int(i));
            m_all.append(int(i));
        }
    }

    /** The index of the nearest EnBW station within the merge distance; -1 for none. */
    [[nodiscard]] int nearestWithin(const LatLng &position) const
    {
        Nearest nearest;
        // The cell arithmetic below holds for positions on the globe only (1e300 overflows it).
        if (!isValidPosition(position))
            return -1;
        // Takes the edge of the search band nearest a pole, where a degree of longitude is
        // shortest, so the reach suffices for the whole band. At latitude 60 the cosine is about
        // 0.5 and the reach about 0.0009 degrees, twice the latitude reach.
        const double farthestLatitude = std::abs(position.latitude) + kMergeLatitudeDegrees;
        const double cosine = farthestLatitude >= 90.0 ? 0.0 : std::cos(farthestLatitude * std::numbers::pi / 180.0);
        // Guards the division against a cosine near zero. The smallest cosine let through gives a
        // reach of about 0.045 degrees, so the full scan below is taken only beyond roughly 89.4
        // degrees of latitude.
        const double longitudeReach = cosine > 0.01 ? kMergeLatitudeDegrees / cosine : 360.0;
        if (longitudeReach >= 10.0) { // near a pole the grid saves nothing: look at every station
            for (const int i : m_all)
                consider(nearest, position, i);
            return nearest.index;
        }
        // The band is about 0.0009 degrees high, less than one cell, so it touches at most two
        // rows.
        const qint64 latFirst = latitudeCell(position.latitude - kMergeLatitudeDegrees);
        const qint64 latLast = latitudeCell(position.latitude + kMergeLatitudeDegrees);
        // Left unwrapped so that the loop can run across the 180 degree line; the lookup wraps
        // each column. At the equator, longitude 179.9998 gives columns 359999 to 360000, and the
        // latter is looked up as 0.
        const auto lngFirst = qint64(std::floor((position.longitude - longitudeReach + 180.0) / kCellDegrees));
        const auto lngLast = qint64(std::floor((position.longitude + longitudeReach + 180.0) / kCellDegrees));
        for (qint64 lat = latFirst; lat <= latLast; ++lat) {
            for (qint64 lng = lngFirst; lng <= lngLast; ++lng) {
                const auto cell = m_cells.constFind(cellKey(lat, ((lng % kLongitudeCells) + kLongitudeCells) % kLongitudeCells));
                if (cell == m_cells.cend())
                    continue;
                for (const int i : *cell)
                    consider(nearest, position, i);
            }
        }
        return nearest.index;
    }

private:
    struct Nearest {
        int index = -1;
        double distanceM = std::numeric_limits<double>::infinity();
    };

    // Exactly 50 m still counts. The index comparison is needed because cells are visited in grid
    // order, not in list order, so the first one seen need not be first in the list.
    void consider(Nearest &nearest, const LatLng &position, int i) const
    {
        const double distanceM = haversineDistanceMeters(position, m_stations[i].position);
        if (distanceM > kEnbwMergeDistanceM)
            return;
        // A strictly smaller distance wins; of equal ones, the station first in the EnBW list.
        if (distanceM < nearest.distanceM || (distanceM == nearest.distanceM && i < nearest.index)) {
            nearest.index = i;
            nearest.distanceM = distanceM;
        }
    }

    // A reference, not a copy: the list must outlive the index and stay unchanged, since the cells
    // hold positions in it.
    const QList<ChargingStation> &m_stations;
    QHash<qint64, QList<int>> m_cells;
    // The same stations as in the cells, for the scan near the poles.
    QList<int> m_all;
};

} // namespace

// Lower limits are inclusive: 49.9 is ac, 50 is dc, 100 is hpc. A station read without a power has
// 0 and so counts as ac.
PowerClass powerClassOf(double maxPowerInKw)
{
    if (maxPowerInKw < 50.0)
        return PowerClass::ac;
    if (maxPowerInKw < 100.0)
        return PowerClass::dc;
    return PowerClass::hpc;
}

QString chargingStationMarkerAsset(PowerClass powerClass)
{
    switch (powerClass) {
    case PowerClass::ac:
        return u"assets/images/charging-station-location-ac.png"_s;
    case PowerClass::dc:
        return u"assets/images/charging-station-location-dc.png"_s;
    case PowerClass::hpc:
        return u"assets/images/charging-station-location-hpc.png"_s;
    }
    // Reached only by a value outside the enumerators.
    return {};
}

bool powerClassShown(const ChargingStation &station, const RouteConfiguration &configuration)
{
    switch (powerClassOf(station.maxPowerInKw)) {
    case PowerClass::ac:
        return configuration.showChargingAC;
    case PowerClass::dc:
        return configuration.showChargingDC;
    case PowerClass::hpc:
        return configuration.showChargingHPC;
    }
    return false;
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const QList<std::pair<QString, QString>> &goingElectricNetworkNames()
{
    static const QList<std::pair<QString, QString>> names = {
        {enumName(ChargingProvider::enbw), u"EnBW"_s},
        {enumName(ChargingProvider::ionity), u"IONITY"_s},
        {enumName(ChargingProvider::aralpulse), u"Aral pulse"_s},
        {enumName(ChargingProvider::fastned), u"Fastned"_s},
        {enumName(ChargingProvider::shellrecharge), u"Shell Recharge"_s},
        {enumName(ChargingProvider::tesla), u"Tesla Supercharger"_s},
        {enumName(ChargingProvider::allego), u"allego"_s},
        {enumName(ChargingProvider::eon), u"E.ON"_s},
        {enumName(ChargingProvider::bppulse), u"bp pulse"_s},
        {enumName(ChargingProvider::mer), u"Mer"_s},
        {enumName(ChargingProvider::recharge), u"Recharge"_s},
        {enumName(ChargingProvider::aldi), u"ALDI Süd"_s},
        {enumName(ChargingProvider::lidl), u"Lidl"_s},
        {enumName(ChargingProvider::kaufland), u"Kaufland"_s},
        {enumName(ChargingProvider::ewego), u"EWE Go"_s},
    };
    return names;
}

QString goingElectricNetworkName(const QString &provider)
{
    for (const auto &[valueName, networkName] : goingElectricNetworkNames())
        if (valueName == provider)
            return networkName;
    return provider;
}

void mergeEnbwAvailability(QList<ChargingStation> &stations, const QList<ChargingStation> &enbwStations)
{
    if (enbwStations.isEmpty())
        return;
    const EnbwIndex index(enbwStations);
    // Matches are not used up: two stations close to the same EnBW station both receive its data.
    // A station without a match keeps the values it came with.
    for (ChargingStation &station : stations) {
        const int nearest = index.nearestWithin(station.position);
        if (nearest < 0)
            continue;
        station.enbwStationId = enbwStations[nearest].stationId;
        station.availableChargePoints = enbwStations[nearest].availableChargePoints;
    }
}

} // namespace velumo
