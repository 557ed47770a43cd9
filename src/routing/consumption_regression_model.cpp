/*
 * Turns the measured drives of one car into pairs of speed and consumption and fits a parabola to
 * them. The constructor runs the whole chain: filter and convert, fit, then rate the fit, in that
 * order because the rating reads the coefficients. Prediction and the coefficient list only read
 * what this chain left in the members.
 */
#include "routing/consumption_regression_model.h"

#include "routing/consumption_fit.h"

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

ConsumptionRegressionModel::ConsumptionRegressionModel(QString carId_, QList<CarConsumptionMeasurement> measurements_)
    : measurements(std::move(measurements_)), carId(std::move(carId_))
{
    prepareAndFit();
}

void ConsumptionRegressionModel::prepareAndFit()
{
    car = findCarById(carId);
    speeds.clear();
    consumptions.clear();
    const double batteryKwh = car->batteryNettoSizekWh;
    for (const CarConsumptionMeasurement &m : std::as_const(measurements)) {
        if (!std::isfinite(m.socStart) || !std::isfinite(m.socEnd) || !std::isfinite(m.distance) ||
            !std::isfinite(m.speed))
            continue;
        const double socDrop = m.socStart - m.socEnd;
        if (!(socDrop > 0) || !(m.distance > 0))
            continue;
        // A drop from 80 to 60 % with a 75 kWh battery is 15 kWh; over 100 km that gives 15 kWh
        // per 100 km.
        const double per100Km = socDrop / 100.0 * batteryKwh / m.distance * 100.0;
        // Finite inputs can still overflow here, for instance through a minute distance.
        if (!std::isfinite(per100Km))
            continue;
        speeds.append(m.speed);
        consumptions.append(per100Km);
    }
    // Cleared first so that a repeated call with too few usable pairs does not keep the results of
    // the previous one.
    a.reset();
    b.reset();
    c.reset();
    r2.reset();
    if (speeds.size() >= 3) {
        fit();
        calculateR2();
    }
}

void ConsumptionRegressionModel::fit()
{
    const auto result = fitQuadratic(speeds, consumptions);
    // Three pairs do not guarantee a fit: speeds 50, 50 and 80 get here and are refused.
    if (!result) {
        a.reset();
        b.reset();
        c.reset();
        return;
    }
    a = result->a;
    b = result->b;
    c = result->c;
}

void ConsumptionRegressionModel::calculateR2()
{
    if (!isFitted())
        return;
    r2 = coefficientOfDetermination(QuadraticFit{*a, *b, *c}, speeds, consumptions);
}

double ConsumptionRegressionModel::predict(double x) const
{
    if (!isFitted())
        throw std::logic_error("Modell wurde nicht korrekt initialisiert.");
    return QuadraticFit{*a, *b, *c}(x);
}

QList<std::pair<QString, double>> ConsumptionRegressionModel::coefficients() const
{
    // An unset value looks like a real zero here; `isFitted` tells the two apart for the
    // coefficients.
    return {
        {u"a"_s, a.value_or(0.0)}, {u"b"_s, b.value_or(0.0)}, {u"c"_s, c.value_or(0.0)}, {u"r2"_s, r2.value_or(0.0)}};
}

} // namespace velumo
