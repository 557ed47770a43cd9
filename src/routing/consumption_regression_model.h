#pragma once

#include "core/car_lookups.h"
#include "model/car_consumption_measurement.h"
#include "model/car_data.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace velumo {

/** Fits the consumption constants of one car configuration to measured drives: each measurement gives
 *  a pair (speed in km/h, consumption in kWh per 100 km), and y = a x² + b x + c is fitted by least
 *  squares, with the coefficient of determination r2.
 *
 *  The whole computation runs in the constructor. A measurement counts only when the state of charge
 *  fell (`socStart` − `socEnd` > 0) over a positive distance and all its figures are finite. Fewer
 *  than three usable measurements, or fewer than three different speeds among them, leave the model
 *  "not fitted": `a`, `b`, `c` and `r2` stay unset, so no non-finite coefficient can ever reach the
 *  car's constants. `r2` also stays unset when it is not defined (all consumptions equal). */
class ConsumptionRegressionModel {
public:
    ConsumptionRegressionModel(QString carId, QList<CarConsumptionMeasurement> measurements);

    /** Looks the car up, turns the usable measurements into pairs and fits when it can. */
    void prepareAndFit();
    /** Sets `a`, `b`, `c` from the pairs, or unsets them when they cannot be fitted. */
    void fit();
    /** Sets `r2` when `a`, `b` and `c` are set and it is defined; does nothing otherwise. */
    void calculateR2();
    /** a x² + b x + c. Throws std::logic_error("Modell wurde nicht korrekt initialisiert.") when the
     *  model is not fitted. */
    [[nodiscard]] double predict(double x) const;
    /** ("a", a), ("b", b), ("c", c), ("r2", r2) in this order; an unset value is 0.0. */
    [[nodiscard]] QList<std::pair<QString, double>> coefficients() const;
    [[nodiscard]] bool isFitted() const { return a && b && c; }

    QList<double> speeds;       ///< x: km/h, one per usable measurement
    QList<double> consumptions; ///< y: kWh per 100 km, same order
    QList<CarConsumptionMeasurement> measurements;
    QString carId;
    std::shared_ptr<CarData> car; ///< set by `prepareAndFit`
    std::optional<double> a;
    std::optional<double> b;
    std::optional<double> c;
    std::optional<double> r2;
};

} // namespace velumo
