/*
 * Holds the state behind the consumption screen and works out what its chart shows. Submitted
 * numbers go into a private copy of the car, and the constants' curve is computed from that copy
 * at every request, while the measurement points and the fit are kept from the last load. Both
 * loading actions are coroutines that can resume after the screen has gone, so they test for that
 * before they touch members. A view redraws on changed() and then fetches the points itself;
 * submit() does not emit it.
 */
#include "screens/car/car_consumption_controller.h"

#include "backend/car_operations.h"
#include "backend/database_backend_supabase.h"
#include "core/global_data.h"
#include "model/number_text.h"
#include "platform/async.h"
#include "routing/consumption_regression_model.h"
#include "routing/energy_model.h"

#include <QDateTime>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** The decimals each field shows its value with. */
constexpr std::array<int, kConsumptionFieldCount> kFieldDecimals{5, 3, 2, 2, 2};

/** A curve of consumption over speed at the chart's speeds. */
template <typename Curve> QList<QPointF> curvePoints(Curve curve)
{
    QList<QPointF> points;
    // Both ends count: 300 / 10 + 1 = 31 points.
    points.reserve(kChartTopSpeedKmh / kChartSpeedStepKmh + 1);
    for (int speed = 0; speed <= kChartTopSpeedKmh; speed += kChartSpeedStepKmh)
        points.append(QPointF(speed, curve(double(speed))));
    return points;
}

} // namespace

QString composeFitReport(qsizetype loaded, const ConsumptionRegressionModel &model)
{
    const LanguageTexts &texts = globalData().languageTexts;
    QString report = texts.fitMeasurementCount + u' ' + QString::number(loaded) + u"\n------------\n"_s;
    // Returns before the constants are read below, since without a fit they hold no values.
    if (!model.isFitted())
        return report + texts.fitNotPossible + u"\n\n"_s + texts.fitNote;
    // The error value grows with the error, as the note says: 1 − r². All consumptions equal are
    // met exactly by the fit, which is no error at all.
    const double error = model.r2 ? 1.0 - *model.r2 : 0.0;
    // The decimals 5, 3 and 2 are those of the first three fields, so the report shows the digits
    // that applyFit() would enter.
    report += texts.fitAirResistance + u' ' + fixedText(*model.a, 5) + u'\n';
    report += texts.fitTyreResistance + u' ' + fixedText(*model.b, 3) + u'\n';
    report += texts.fitBasisConsumption + u' ' + fixedText(*model.c, 2) + u" \n------------\n"_s;
    // An r² of 0.93 is reported as 0.07.
    report += texts.fitErrorValue + u' ' + fixedText(error, 2) + u"\n\n"_s;
    return report + texts.fitNote;
}

CarConsumptionController::CarConsumptionController(CarConsumptionView &view, const CarData &car,
                                                   std::function<void()> onClose, QObject *parent)
    : QObject(parent), m_view(view), m_car(std::make_shared<CarData>(car.copy())), m_onClose(std::move(onClose))
{
    // Must come before fillFields() and the first drawing, because consumptionChartPoints() does
    // not add a missing entry itself.
    addDefaultConstantsWhenMissing(*m_car);
    fillFields();
}

CarConsumptionController::~CarConsumptionController() = default;

QString CarConsumptionController::configurationKey() const
{
    return carConfigurationKey(m_car->actualCarConfiguration);
}

// Returns a reference into the car, so writing through it changes the car at once.
QList<double> &CarConsumptionController::constants()
{
    // The entry exists (made when the screen opened); a list shorter than four numbers is filled
    // up with the defaults in this copy, so that every field has its constant.
    std::optional<QList<double>> &entry = m_car->consumptionConstants[configurationKey()];
    if (!entry)
        entry = QList<double>(defaultConsumptionConstants.cbegin(), defaultConsumptionConstants.cend());
    // A list of two numbers gets the defaults at index 2 and then 3; its own two stay as they are.
    while (entry->size() < defaultConsumptionConstants.size())
        entry->append(defaultConsumptionConstants[entry->size()]);
    return *entry;
}

// The first four fields follow the order of the constants' list; the fifth shows a separate member
// of the car.
void CarConsumptionController::fillFields()
{
    const QList<double> &k = constants();
    for (int i = 0; i < 4; ++i)
        m_fields[std::size_t(i)].setText(fixedText(k[i], kFieldDecimals[std::size_t(i)]));
    m_fields[std::size_t(ConsumptionField::elevationFactor)].setText(
        fixedText(m_car->elevationEnergyFactor, kFieldDecimals[4]));
}

// A chart speed of 90 km/h is passed to the model as 25 m/s.
QList<QPointF> CarConsumptionController::consumptionChartPoints() const
{
    const CarData &car = *m_car;
    try {
        // The energy model takes metres per second.
        return curvePoints([&car](double kmh) { return consumptionAtSpeed(car, kmh / 3.6); });
    } catch (const MissingConsumptionConstants &) {
        return {}; // not reached: the screen gives the configuration its constants when it opens
    }
}

// The fit takes the chart's km/h directly, without the conversion the energy model needs.
QList<QPointF> CarConsumptionController::fittedCurvePoints() const
{
    return m_fit ? curvePoints(*m_fit) : QList<QPointF>();
}

bool CarConsumptionController::submit(ConsumptionField field, const QString &text)
{
    const std::optional<double> value = parseTypedDecimal(text);
    if (!value) {
        onZoneError(u"FormatException: not a number: \"%1\""_s.arg(text));
        return false;
    }
    // Taken out first because its enum value 4 would lie past the end of a list of four constants.
    // The other enum values serve directly as list positions, so the enum's order must not change.
    if (field == ConsumptionField::elevationFactor)
        m_car->elevationEnergyFactor = *value;
    else
        constants()[qsizetype(field)] = *value;
    return true;
}

void CarConsumptionController::refreshConsumptionChart()
{
    Q_EMIT changed();
}

void CarConsumptionController::saveCarConsumption()
{
    // Hands over the pointer, not a copy, so edits after a save act on the same object. The redraw
    // does not wait for the storing to finish.
    fireAndForget(storeCar(m_car));
    Q_EMIT changed();
}

QCoro::Task<QList<CarConsumptionMeasurement>> CarConsumptionController::fetchMeasurements()
{
    // Every measurement of this car and configuration.
    const QDateTime to(QDate(2100, 1, 1), QTime(0, 0));
    // The two dates are wide enough to act as no limit; the loader takes the later one first.
    const QDateTime from(QDate(1900, 1, 1), QTime(0, 0));
    const QString configuration = configurationKey();
    co_return co_await databaseBackend().carMeasurementDataLoad(configuration, m_car->id, to, from);
}

// Replaces the results of the previous load for both loading actions. It does not signal the
// change; the callers do that afterwards.
void CarConsumptionController::showMeasurements(const ConsumptionRegressionModel &model)
{
    m_loaded = model.measurements;
    m_measurementPoints.clear();
    m_measurementPoints.reserve(model.speeds.size());
    for (qsizetype i = 0; i < model.speeds.size(); ++i)
        m_measurementPoints.append(QPointF(model.speeds[i], model.consumptions[i]));
    // Cleared first, so that a load without a fit also removes the earlier curve.
    m_fit.reset();
    if (model.isFitted())
        m_fit = QuadraticFit{*model.a, *model.b, *model.c};
}

QCoro::Task<> CarConsumptionController::loadMeasurements()
{
    // Created before the first suspension, as the controller may be destroyed while the load is
    // running.
    const Alive alive(this);
    QList<CarConsumptionMeasurement> measurements = co_await fetchMeasurements();
    // The order matters: m_view is a member and may be read only once the controller is known to
    // be alive.
    if (!alive || !m_view.isShown())
        co_return;
    showMeasurements(ConsumptionRegressionModel(m_car->id, std::move(measurements)));
    Q_EMIT changed();
}

QCoro::Task<> CarConsumptionController::calculateConstantsFromMeasurements()
{
    const Alive alive(this);
    QList<CarConsumptionMeasurement> measurements = co_await fetchMeasurements();
    if (!alive || !m_view.isShown())
        co_return;
    // Counted before the list is moved into the model. The model then stays in this coroutine, so
    // the constants applied after the dialog are the reported ones, even if another load has
    // replaced m_fit meanwhile.
    const qsizetype loaded = measurements.size();
    const ConsumptionRegressionModel model(m_car->id, std::move(measurements));
    showMeasurements(model);
    Q_EMIT changed();

    const LanguageTexts &texts = globalData().languageTexts;
    const bool fitted = model.isFitted();
    const QString report = composeFitReport(loaded, model);
    const bool save = co_await m_view.showFitReport(texts.fitTitle, report, fitted);
    // The dialog is a further suspension, so the controller is tested again. Testing the fit too
    // guards the constants read below, whatever the view answered.
    if (!alive || !save || !fitted)
        co_return;
    applyFit(*model.a, *model.b, *model.c);
    Q_EMIT changed();
}

// Sets the first three constants only; the manual factor and the elevation factor keep their
// values.
void CarConsumptionController::applyFit(double a, double b, double c)
{
    // The constants take the numbers the fields show, so field and car agree.
    QList<double> &k = constants();
    const std::array<double, 3> fitted{a, b, c};
    for (std::size_t i = 0; i < fitted.size(); ++i) {
        const QString text = fixedText(fitted[i], kFieldDecimals[i]);
        m_fields[i].setText(text);
        // A fitted 0.0123456 is shown as 0.01235 and stored as 0.01235. Should the text not parse,
        // the unrounded number is taken.
        k[qsizetype(i)] = parseTypedDecimal(text).value_or(fitted[i]);
    }
}

void CarConsumptionController::closeConsumptionScreen()
{
    // Copied out first because closing the view may destroy this controller; after that call no
    // member is touched.
    const std::function<void()> onClose = m_onClose;
    m_view.close();
    if (onClose)
        onClose();
}

} // namespace velumo
