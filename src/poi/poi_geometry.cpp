/*
 * Spherical geometry for searches around a point and along a route: distances, search boxes,
 * sample points and the place of a point on a path. The path test works on haversines, sin² of
 * half the angle, and compares them directly with a tolerance of the same form, which avoids
 * turning each one back into metres. Public functions take degrees, except the segment test, which
 * expects radians.
 */
#include "poi/poi_geometry.h"

#include "routing/route_utilities.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velumo {

namespace {

constexpr double kHaversineRadiusM = 6371000.0;
// Used for boxes and the path tolerance, while distances use the radius above; merging the two
// would shift results.
constexpr double kBoundsRadiusM = 6378137.0;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

double sinSquared(double x)
{
    const double s = std::sin(x);
    return s * s;
}

/** hav(φa, φb, Δλ) = sin²((φa − φb)/2) + sin²(Δλ/2) · cos φa · cos φb */
double hav(double latA, double latB, double deltaLng)
{
    return sinSquared((latA - latB) / 2.0) + sinSquared(deltaLng / 2.0) * std::cos(latA) * std::cos(latB);
}

} // namespace

// One degree of latitude on the same meridian gives about 111,195 m.
double haversineDistanceMeters(const LatLng &a, const LatLng &b)
{
    const double lat1 = a.latitude * kRadiansPerDegree;
    const double lat2 = b.latitude * kRadiansPerDegree;
    const double dLat = (b.latitude - a.latitude) * kRadiansPerDegree;
    const double dLng = (b.longitude - a.longitude) * kRadiansPerDegree;
    const double h = sinSquared(dLat / 2.0) + std::cos(lat1) * std::cos(lat2) * sinSquared(dLng / 2.0);
    return 2.0 * std::atan2(std::sqrt(h), std::sqrt(1.0 - h)) * kHaversineRadiusM;
}

LatLngBounds boundsAroundPoint(const LatLng &point, double halfSideM)
{
    const double d = halfSideM / kBoundsRadiusM * kDegreesPerRadian;
    // Meridians draw together away from the equator, so the box needs more degrees of longitude
    // there: 1000 m at latitude 60 gives about 0.00898 degrees of latitude but 0.01797 of
    // longitude.
    const double dLng = d / std::cos(point.latitude * kRadiansPerDegree);
    return LatLngBounds{point.latitude - d, point.longitude - dLng, point.latitude + d, point.longitude + dLng};
}

QList<GeoPosition> routeSamplePoints(const QList<GeoPosition> &points, double intervalKm)
{
    QList<GeoPosition> samples;
    if (points.size() < 2)
        return samples;
    double sumKm = 0.0;
    for (qsizetype i = 1; i < points.size(); ++i) {
        sumKm += distanceInMeters(points[i - 1], points[i]) / 1000.0;
        if (sumKm >= intervalKm) {
            // Takes the point before the one that reached the interval and drops the excess
            // length. With points at 0, 3, 6, 9 and 12 km and an interval of 5, the samples are
            // those at 3 and 9 km.
            samples.append(points[i - 1]);
            sumKm = 0.0;
        }
    }
    return samples;
}

double routeSampleIntervalKm(double routeKm)
{
    // Written as a negation so that NaN lands here too; the huge interval leaves a route of
    // ordinary length without samples.
    if (!(routeKm > 0.0))
        return 999999.0;
    // The pieces meet at 4 km: a 20 km route gives 20 / 5, a 100 km route 100 / 25, and an 800 km
    // route 800 / 200. Beyond that the interval grows, to 8 km at 1600 km.
    if (routeKm <= 20.0)
        return routeKm / 5.0;
    if (routeKm < 800.0) {
        // std::round rounds halves away from zero, as the rule asks (12.5 gives 13).
        const double n = std::round((routeKm - 20.0) / 780.0 * 195.0 + 5.0);
        return routeKm / n;
    }
    return routeKm / 200.0;
}

double onPathTolerance()
{
    // The haversine of a distance d is sin²(d / 2R), so 25 here corresponds to a distance of 50 m
    // from the path.
    return sinSquared(25.0 / kBoundsRadiusM);
}

bool isOnSegmentGreatCircle(double lat1, double lng1, double lat2, double lng2, double lat3, double lng3, double h)
{
    const double h13 = hav(lat1, lat3, lng1 - lng3);
    if (h13 <= h)
        return true;
    const double h23 = hav(lat2, lat3, lng2 - lng3);
    if (h23 <= h)
        return true;
    // The sine of the difference between the bearings 1→3 and 1→2.
    const double a = std::sin(lng3 - lng1) * std::cos(lat3);
    const double b = std::sin(lat3 - lat1) + 2.0 * std::sin(lat1) * std::cos(lat3) * sinSquared((lng3 - lng1) / 2.0);
    const double c = std::sin(lng2 - lng1) * std::cos(lat2);
    const double d = std::sin(lat2 - lat1) + 2.0 * std::sin(lat1) * std::cos(lat2) * sinSquared((lng2 - lng1) / 2.0);
    const double denominator = (a * a + b * b) * (c * c + d * d);
    // A segment of zero length has no bearing. With a sine of 1 the point's own distance serves as
    // cross-track distance, so a nearby point beyond the end tolerance is rejected below.
    const double s = denominator > 0.0 ? (a * d - b * c) / std::sqrt(denominator) : 1.0;
    const double x = 2.0 * std::sqrt(h13 * (1.0 - h13)) * s;
    // Clamped: rounding may push x² a hair above 1, and a NaN would pass every test below.
    const double hx = x * x / (1.0 + std::sqrt(std::max(0.0, 1.0 - x * x))) * 0.5; // the cross-track haversine
    if (hx > h)
        return false;
    const double h12 = hav(lat1, lat2, lng1 - lng2);
    // The haversine of the distance from one end to a spot level with the other end but off the
    // line by the cross-track distance. A point farther than this from either end lies past the
    // opposite end.
    const double t = h12 + hx * (1.0 - 2.0 * h12);
    if (h13 > t || h23 > t)
        return false;
    // 0.74 corresponds to an arc of about 119 degrees; up to there the comparison above is enough.
    if (h12 < 0.74)
        return true;
    // Long segments: whether the foot of the perpendicular lies between the ends.
    const double a13 = (h13 - hx) / (1.0 - 2.0 * hx);
    const double a23 = (h23 - hx) / (1.0 - 2.0 * hx);
    const double u = std::sqrt(std::max(0.0, a13 * (1.0 - a13)));
    const double v = std::sqrt(std::max(0.0, a23 * (1.0 - a23)));
    // Equals the sine of the sum of both along-track arcs, positive while they add up to less than
    // half a circle.
    return 2.0 * (u + v - 2.0 * (u * a23 + v * a13)) > 0.0;
}

int locationIndexOnPath(const LatLng &point, const QList<GeoPosition> &positions)
{
    if (positions.isEmpty())
        return -1;
    const double h = onPathTolerance();
    const double lat3 = point.latitude * kRadiansPerDegree;
    const double lng3 = point.longitude * kRadiansPerDegree;
    GeoPosition previous = positions.front();
    // The first round tests the first position against itself, which also makes a list of one
    // position work. Later rounds test the segment from i - 1 to i and return its start, so a
    // match between positions 2 and 3 gives 2. The first match wins where a path crosses itself.
    for (qsizetype i = 0; i < positions.size(); ++i) {
        const GeoPosition &current = positions[i];
        if (isOnSegmentGreatCircle(previous.latitude * kRadiansPerDegree, previous.longitude * kRadiansPerDegree,
                                   current.latitude * kRadiansPerDegree, current.longitude * kRadiansPerDegree, lat3,
                                   lng3, h))
            return int(std::max<qsizetype>(0, i - 1));
        previous = current;
    }
    return -1;
}

} // namespace velumo
