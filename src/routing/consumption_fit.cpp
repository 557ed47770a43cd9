/*
 * Fits a parabola to value pairs by least squares and measures how closely it matches them. One
 * pass over the pairs gathers power sums, and the coefficients come from quotients of determinants
 * built from those sums. The quality measure takes the finished fit together with the lists it is
 * to be judged against. Both functions keep no state.
 */
#include "routing/consumption_fit.h"

#include <algorithm>
#include <cmath>

namespace velumo {

std::optional<QuadraticFit> fitQuadratic(const QList<double> &x, const QList<double> &y)
{
    if (x.size() != y.size() || x.size() < 3)
        return std::nullopt;
    // Sorting happens on a copy because `std::unique` drops only neighbouring duplicates, while
    // `x` itself must stay paired with `y`. Speeds 50, 80, 50, 80 leave two distinct values and
    // are refused.
    QList<double> distinct = x;
    std::sort(distinct.begin(), distinct.end());
    if (std::unique(distinct.begin(), distinct.end()) - distinct.begin() < 3)
        return std::nullopt;

    const double n = double(x.size());
    double sx = 0, sx2 = 0, sx3 = 0, sx4 = 0, sy = 0, sxy = 0, sx2y = 0;
    for (qsizetype i = 0; i < x.size(); ++i) {
        const double xi = x[i];
        const double xi2 = xi * xi;
        sx += xi;
        sx2 += xi2;
        sx3 += xi2 * xi;
        sx4 += xi2 * xi2;
        sy += y[i];
        sxy += xi * y[i];
        sx2y += xi2 * y[i];
    }
    // Determinant of the normal equations, the common denominator below. For x = −1, 0, 1 the sums
    // are n = 3, sx2 = 2, sx4 = 2 and the odd ones 0, so d = 12 − 8 = 4.
    const double d = n * sx2 * sx4 + 2 * sx * sx2 * sx3 - sx2 * sx2 * sx2 - n * sx3 * sx3 - sx * sx * sx4;
    if (!std::isfinite(d) || d == 0.0)
        return std::nullopt;
    QuadraticFit fit;
    fit.a = (n * sx2 * sx2y + sx * sx2 * sxy + sx * sx3 * sy - sx2 * sx2 * sy - n * sx3 * sxy - sx * sx * sx2y) / d;
    fit.b = (n * sx4 * sxy + sx2 * sx3 * sy + sx * sx2 * sx2y - sx2 * sx2 * sxy - n * sx3 * sx2y - sx * sx4 * sy) / d;
    fit.c =
        (sx2 * sx4 * sy + sx * sx3 * sx2y + sx2 * sx3 * sxy - sx2 * sx2 * sx2y - sx3 * sx3 * sy - sx * sx4 * sxy) / d;
    if (!std::isfinite(fit.a) || !std::isfinite(fit.b) || !std::isfinite(fit.c))
        return std::nullopt;
    return fit;
}

std::optional<double> coefficientOfDetermination(const QuadraticFit &fit, const QList<double> &x,
                                                 const QList<double> &y)
{
    if (x.size() != y.size() || x.isEmpty())
        return std::nullopt;
    double sy = 0;
    for (const double yi : y)
        sy += yi;
    const double mean = sy / double(y.size());
    double ssRes = 0;
    double ssTot = 0;
    for (qsizetype i = 0; i < x.size(); ++i) {
        const double residual = y[i] - fit(x[i]);
        ssRes += residual * residual;
        ssTot += (y[i] - mean) * (y[i] - mean);
    }
    if (ssTot == 0.0)
        return std::nullopt;
    // 1 means that the curve meets every point; a curve worse than the plain mean gives a negative
    // value.
    const double r2 = 1.0 - ssRes / ssTot;
    return std::isfinite(r2) ? std::optional<double>(r2) : std::nullopt;
}

} // namespace velumo
