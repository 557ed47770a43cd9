/*
 * Tests the model that fits consumption over speed with the curve a·x² + b·x + c. The constructor
 * looks up the car by its id in globalLists().carList, turns each usable measurement into a pair
 * of speed and kWh per 100 km, and fits if the pairs suffice. The car's battery size goes into
 * each pair, so init() has to fill the car list before a model is built. Without a fit the
 * coefficients are empty, and predict throws.
 */
#include "routing/consumption_regression_model.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "support/test_data.h"

#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

const QString kCarId = u"4f6d2c1e-0b7a-4c55-9f0e-3a1b2c3d4e5f"_s;

CarConsumptionMeasurement measurement(double socStart, double socEnd, double distance, double speed)
{
    return CarConsumptionMeasurement::create({.carId = kCarId,
                                              .socStart = socStart,
                                              .socEnd = socEnd,
                                              .distance = distance,
                                              .speed = speed,
                                              .carConfiguration = u"0"_s});
}

/** A measurement over 100 km with a 60 kWh battery whose consumption lies on y = 0.0005x² + 0.03x + 12. */
CarConsumptionMeasurement onParabola(double speed)
{
    const double y = 0.0005 * speed * speed + 0.03 * speed + 12.0;
    // With 60 kWh, one percent of charge is 0.6 kWh, so y kWh over 100 km lower the charge by y /
    // 0.6 points. At 50 km/h y is 1.25 + 1.5 + 12 = 14.75, and the charge falls from 80 to about
    // 55.4.
    return measurement(80.0, 80.0 - y / 0.6, 100.0, speed);
}

// The tolerance is relative, but never below that for 1.0. For a small value such as 0.0005, or
// for 0, it is therefore an absolute 1e-9. NaN is never near.
bool near(double actual, double expected, double relative = 1e-9)
{
    return std::abs(actual - expected) <= relative * std::max(1.0, std::abs(expected));
}

} // namespace

// Makes the list known to QVariant, which carries the values of a test column. The macro has to
// stand outside a namespace.
Q_DECLARE_METATYPE(QList<CarConsumptionMeasurement>)

class ConsumptionRegressionModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void init()
    {
        resetGlobalData();
        auto car = std::make_shared<CarData>();
        car->id = kCarId;
        car->batteryNettoSizekWh = 60.0;
        // The car looked for stands second, behind a default one, so a lookup that just takes the
        // first entry fails.
        globalLists().carList = {std::make_shared<CarData>(), car};
    }

    void fitsExactParabola()
    {
        QList<CarConsumptionMeasurement> measurements;
        for (const double speed : {50.0, 80.0, 100.0, 120.0, 130.0})
            measurements.append(onParabola(speed));
        const ConsumptionRegressionModel model(kCarId, measurements);
        QVERIFY(model.isFitted());
        QCOMPARE(model.speeds, (QList<double>{50.0, 80.0, 100.0, 120.0, 130.0}));
        QVERIFY(near(model.consumptions[0], 14.75));
        QVERIFY(near(*model.a, 0.0005));
        QVERIFY(near(*model.b, 0.03));
        QVERIFY(near(*model.c, 12.0));
        // The five points lie on the curve itself, so the fit explains them fully.
        QVERIFY(near(*model.r2, 1.0));
        QVERIFY(near(model.predict(90.0), 0.0005 * 8100 + 0.03 * 90 + 12));
        const auto coefficients = model.coefficients();
        // The order is fixed: a, b, c and r2, each with its name.
        QCOMPARE(coefficients.size(), 4);
        QCOMPARE(coefficients[0].first, u"a"_s);
        QCOMPARE(coefficients[3].first, u"r2"_s);
        QVERIFY(near(coefficients[1].second, 0.03));
    }

    void turnsMeasurementIntoPair()
    {
        const ConsumptionRegressionModel model(kCarId, {measurement(80.0, 60.0, 50.0, 100.0)});
        QCOMPARE(model.speeds, QList<double>{100.0});
        // From 80 to 60 percent of 60 kWh are 12 kWh; over 50 km that makes 24 kWh per 100 km. The
        // pair is kept even though one is too few for a fit.
        QCOMPARE(model.consumptions, QList<double>{24.0});
        QVERIFY(model.car);
        QCOMPARE(model.car->id, kCarId);
    }

    void leavesUnfitted_data()
    {
        QTest::addColumn<QList<CarConsumptionMeasurement>>("measurements");
        QTest::addColumn<int>("pairs");
        // A parabola has three unknowns, so two points do not settle it.
        QTest::newRow("two-usable") << QList<CarConsumptionMeasurement>{onParabola(50), onParabola(80)} << 2;
        // A charge that stays the same or rises, or a distance of 0, gives no pair, so the two
        // good ones remain.
        QTest::newRow("charged-on-the-way-and-no-distance")
            << QList<CarConsumptionMeasurement>{onParabola(50), onParabola(80), measurement(60, 60, 10, 100),
                                                measurement(60, 70, 10, 110), measurement(60, 50, 0, 120)}
            << 2;
        // All three pairs are kept, but there are just two different speeds, 50 and 80, and many
        // parabolas fit equally well.
        QTest::newRow("three-at-two-speeds")
            << QList<CarConsumptionMeasurement>{onParabola(50), onParabola(80), measurement(80, 70, 40, 80)} << 3;
        // Infinite speed, infinite distance and a NaN charge are dropped. So is the last one,
        // whose inputs are finite: 6 kWh divided by 1e-320 km overflows to infinity.
        QTest::newRow("not-finite-figures") << QList<CarConsumptionMeasurement>{onParabola(50),
                                                                                onParabola(80),
                                                                                measurement(80, 70, 40, qInf()),
                                                                                measurement(80, 70, qInf(), 90),
                                                                                measurement(80, qQNaN(), 40, 100),
                                                                                measurement(80, 70, 1e-320, 110)}
                                            << 2;
    }
    void leavesUnfitted()
    {
        QFETCH(QList<CarConsumptionMeasurement>, measurements);
        QFETCH(int, pairs);
        const ConsumptionRegressionModel model(kCarId, measurements);
        // The number of pairs tells the two reasons apart: measurements that were dropped, or
        // pairs that do not settle a curve.
        QCOMPARE(model.speeds.size(), pairs);
        QVERIFY(!model.isFitted());
        QVERIFY(!model.a && !model.b && !model.c && !model.r2);
        // Callers of coefficients() get 0.0 for a missing value, so they cannot tell it from a
        // real zero without isFitted().
        for (const auto &[name, value] : model.coefficients())
            QCOMPARE(value, 0.0);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, (void)model.predict(100.0));
        // Called again because the macro above checks the type of the exception but not its text.
        try {
            (void)model.predict(100.0);
        } catch (const std::logic_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()), u"Modell wurde nicht korrekt initialisiert."_s);
        }
    }

    void unknownCarFitsFlatLineWithoutR2()
    {
        // An unknown id gives a new default car (0 kWh battery): every consumption is 0, the fit is the
        // zero line and r2 is not defined, so it reads as 0.0.
        QList<CarConsumptionMeasurement> measurements;
        for (const double speed : {50.0, 80.0, 100.0})
            measurements.append(onParabola(speed));
        // The measurements carry kCarId, yet they are used for the unknown car: the constructor
        // does not sort them out by car id.
        const ConsumptionRegressionModel model(u"unknown"_s, measurements);
        QVERIFY(model.car);
        QCOMPARE(model.car->batteryNettoSizekWh, 0.0);
        // The default car belongs to the model alone and must not turn up in the shared list.
        QVERIFY(!globalLists().carList.contains(model.car));
        QVERIFY(model.isFitted());
        QVERIFY(near(*model.a, 0.0) && near(*model.b, 0.0) && near(*model.c, 0.0));
        // With equal consumptions the total spread is 0, and r2 would be a division by it.
        QVERIFY(!model.r2);
        QCOMPARE(model.coefficients()[3].second, 0.0);
    }

    void findsCarById()
    {
        // Shared pointers are compared, so this has to be the very object from the list and not a
        // copy.
        QCOMPARE(findCarById(kCarId), globalLists().carList[1]);
        const auto missing = findCarById(u"nobody"_s);
        QVERIFY(missing);
        QCOMPARE(missing->modelState, ModelState::empty);
        // A failed lookup must leave the list as it was, with its two cars.
        QCOMPARE(globalLists().carList.size(), 2);
    }
};

QTEST_GUILESS_MAIN(ConsumptionRegressionModelTest)
#include "consumption_regression_model_test.moc"
