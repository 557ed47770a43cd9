#pragma once

#include "model/car_consumption_measurement.h"
#include "model/car_data.h"
#include "routing/consumption_fit.h"
#include "screens/car/car_screen_views.h"
#include "ui/text_controller.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace velumo {

class ConsumptionRegressionModel;

/** The consumption screen's five fields, in their order. */
enum class ConsumptionField { airResistance, rollingResistance, basisConsumption, manualFactor, elevationFactor };
inline constexpr int kConsumptionFieldCount = 5;

/** The speeds of the chart, km/h: 0 to 300 in steps of 10. */
inline constexpr int kChartTopSpeedKmh = 300;
inline constexpr int kChartSpeedStepKmh = 10;

/** The fit's report: the number of measurements loaded, then either the fitted constants with 5,
 *  3 and 2 decimals and the error value 1 − r² with 2 decimals, or the line that no fit was
 *  possible; then the note on the error value. In the current language. */
[[nodiscard]] QString composeFitReport(qsizetype loaded, const ConsumptionRegressionModel &model);

/** The consumption screen's actions and state, without any widget.
 *
 *  It works on a copy of the car (`car()`); nothing reaches the car list before
 *  `saveCarConsumption`, which makes that copy itself the list's record. The fields are taken over
 *  only when submitted, and the chart follows only on the next rebuild (`changed`). The measurements
 *  of the car's configuration are loaded when the screen opens and again for the fit; the chart
 *  shows them with the curve fitted to them. */
class CarConsumptionController : public QObject {
    Q_OBJECT
public:
    CarConsumptionController(CarConsumptionView &view, const CarData &car, std::function<void()> onClose,
                             QObject *parent = nullptr);
    ~CarConsumptionController() override;

    [[nodiscard]] const std::shared_ptr<CarData> &car() const { return m_car; }
    /** The key of the car's configuration in its constants. */
    [[nodiscard]] QString configurationKey() const;
    [[nodiscard]] TextController &field(ConsumptionField field) { return m_fields[std::size_t(field)]; }

    /** The 31 points of the constants' curve: (speed km/h, kWh per 100 km) at 0, 10, …, 300. */
    [[nodiscard]] QList<QPointF> consumptionChartPoints() const;
    /** The usable measurements as (speed km/h, kWh per 100 km). */
    [[nodiscard]] const QList<QPointF> &measurementPoints() const { return m_measurementPoints; }
    /** The curve fitted to the measurements over the chart's speeds; empty without a fit. */
    [[nodiscard]] QList<QPointF> fittedCurvePoints() const;
    /** The measurements loaded last (all of them, usable or not). */
    [[nodiscard]] qsizetype loadedMeasurementCount() const { return m_loaded.size(); }

    /** Enter in a field: a number (decimal point only) goes into its constant or the elevation
     *  factor; anything else is logged and changes nothing. Nothing is redrawn. */
    bool submit(ConsumptionField field, const QString &text);
    /** Redraws the chart from the constants as they are now. */
    void refreshConsumptionChart();
    /** Stores the car (`storeCar`, not awaited) and redraws; the screen stays open. */
    void saveCarConsumption();
    /** Loads the measurements of the car's configuration for the chart. */
    QCoro::Task<> loadMeasurements();
    /** Loads the measurements, fits the first three constants to them and shows the report; "Save
     *  values" puts the rounded constants into the fields and the car (not stored). With fewer than
     *  three different speeds nothing can be applied and only "Cancel" is offered. */
    QCoro::Task<> calculateConstantsFromMeasurements();
    /** The back arrow: closes the screen, then calls the callback; unsaved edits are dropped. */
    void closeConsumptionScreen();

Q_SIGNALS:
    /** Redraw: the constants' curve, the measurements or the fit changed. */
    void changed();

private:
    QList<double> &constants();
    void fillFields();
    void applyFit(double a, double b, double c);
    QCoro::Task<QList<CarConsumptionMeasurement>> fetchMeasurements();
    void showMeasurements(const ConsumptionRegressionModel &model);

    CarConsumptionView &m_view;
    std::shared_ptr<CarData> m_car;
    std::function<void()> m_onClose;
    std::array<TextController, kConsumptionFieldCount> m_fields;
    QList<CarConsumptionMeasurement> m_loaded;
    QList<QPointF> m_measurementPoints;
    std::optional<QuadraticFit> m_fit;
};

} // namespace velumo
