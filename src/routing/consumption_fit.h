#pragma once

#include <QList>

#include <optional>

namespace velumo {

/** y = a x² + b x + c */
struct QuadraticFit {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;

    [[nodiscard]] double operator()(double x) const { return a * x * x + b * x + c; }
};

/** The least-squares parabola through the pairs (x[i], y[i]), solved from the normal equations by
 *  Cramer's rule. nullopt ("not fitted") when the lists differ in length, when fewer than three
 *  distinct x values are given (the normal equations are then singular), or when the determinant or
 *  a coefficient is not a finite number; a non-finite coefficient never leaves this function. */
[[nodiscard]] std::optional<QuadraticFit> fitQuadratic(const QList<double> &x, const QList<double> &y);

/** The coefficient of determination 1 − SSres / SStot of a fit; nullopt when it is not defined (all y
 *  equal, so SStot is 0) or not finite. */
[[nodiscard]] std::optional<double> coefficientOfDetermination(const QuadraticFit &fit, const QList<double> &x,
                                                               const QList<double> &y);

} // namespace velumo
