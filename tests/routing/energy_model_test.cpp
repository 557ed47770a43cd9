/*
 * Checks the energy a car is expected to use on a route: speed sets the consumption per 100 km,
 * each step is priced by its length, and with elevation switched on the height profile adds the
 * cost of climbing and takes off the share regained on the way down. The result for a leg is
 * written to the point at its end, while its steps are stored at the point where it starts.
 * Hand-computed figures pin the full calculation, and the navigation and remaining-leg variants
 * are compared with it. Missing constants must raise an exception before a route is changed.
 */
#include "routing/energy_model.h"

#include "support/test_data.h"

#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(velumo::GeoPosition)
Q_DECLARE_METATYPE(QList<velumo::RouteStep>)

namespace {

CarData testCar()
{
    CarData car;
    car.consumptionConstants.insert(u"0"_s, defaultConsumptionConstants);
    car.completeWeight = 1900.0;
    car.completeWeightPassengers = 100.0;
    car.recuperationFactor = 30.0;
    car.elevationEnergyFactor = 1.0;
    return car;
}

// Takes metres and seconds, from which the calculations derive the speed of the step.
RouteStep step(int distanceM, double durationS)
{
    RouteStep s;
    s.distance = distanceM;
    s.duration = durationS;
    return s;
}

/** The recorded two-leg route: steps 255 m/30 s, 185 m/25 s | 668 m/45 s, 669 m/40 s, with the height
 *  profile the elevation service gave for its samples. Every point starts with a marker value. */
RouteData recordedRoute()
{
    RouteData route;
    route.routePoints = {RoutePoint{}, RoutePoint{}, RoutePoint{}};
    route.routePoints[0].routeSteps = {step(255, 30), step(185, 25)};
    route.routePoints[1].routeSteps = {step(668, 45), step(669, 40)};
    // The marker makes it visible whether a calculation wrote to a point or left it alone, which
    // 0.0 could not show, being a possible result itself.
    for (RoutePoint &point : route.routePoints)
        point.consumptionToReachInKwH = -99.0;
    // Step lengths are whole metres, so the legs end at 440 m and 1777 m, slightly off the sample
    // distances; heights at step ends are therefore interpolated.
    route.elevationProfileDistances = {0.0, 255.27820, 1109.10685, 1777.47443};
    route.elevationProfileHeights = {519.2, 521.7, 516.4, 512.9};
    return route;
}

// Half a unit in the sixth decimal, the precision to which the expected kWh figures are written.
constexpr double kTolerance = 5e-7;

} // namespace

class EnergyModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void pricesSpeed_data()
    {
        QTest::addColumn<double>("speedMs");
        QTest::addColumn<double>("per100Km");
        // 1000 / 36 m/s is 100 km/h. The three rows fit 0.0004 * v * v + 0.02 * v + 11 with v in
        // km/h: 4 + 2 + 11 = 17 here, and 0.374544 + 0.612 + 11 at the 30.6 km/h of the recorded
        // step.
        QTest::newRow("100-km-h") << 1000.0 / 36.0 << 17.0;
        QTest::newRow("standing") << 0.0 << 11.0;
        QTest::newRow("recorded-first-step") << 255.0 / 30.0 << 11.986544;
    }
    void pricesSpeed()
    {
        QFETCH(double, speedMs);
        QFETCH(double, per100Km);
        QVERIFY(std::abs(consumptionAtSpeed(testCar(), speedMs) - per100Km) < 1e-5);
    }

    void usesCurrentConfigurationOnly()
    {
        CarData car = testCar();
        // With the first two numbers at zero the result is 20 * 2 = 40 at any speed, so the fourth
        // number acts as a multiplier. The entry under "0" stays in the map and must have no
        // influence.
        car.consumptionConstants.insert(u"111"_s, QList<double>{0.0, 0.0, 20.0, 2.0});
        car.actualCarConfiguration = 111;
        QCOMPARE(consumptionAtSpeed(car, 30.0), 40.0);
    }

    void refusesMissingConstants_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QList<double>>("constants");
        QTest::addColumn<bool>("nullEntry");
        // An empty key means that no entry is inserted, which leaves the map empty.
        QTest::newRow("no-entry") << QString() << QList<double>{} << false;
        // The key is matched as exact text, so "000" does not stand in for "0".
        QTest::newRow("leading-zeros-only") << u"000"_s << defaultConsumptionConstants << false;
        QTest::newRow("null-entry") << u"0"_s << QList<double>{} << true;
        // An entry needs its fourth number too; there is no default multiplier to fall back on.
        QTest::newRow("three-numbers") << u"0"_s << QList<double>{0.0004, 0.02, 11.0} << false;
        QTest::newRow("not-finite") << u"0"_s << QList<double>{0.0004, qQNaN(), 11.0, 1.0} << false;
    }
    void refusesMissingConstants()
    {
        QFETCH(QString, key);
        QFETCH(QList<double>, constants);
        QFETCH(bool, nullEntry);
        CarData car = testCar();
        car.consumptionConstants.clear();
        if (!key.isEmpty())
            car.consumptionConstants.insert(key, nullEntry ? std::nullopt : std::optional(constants));
        QVERIFY_THROWS_EXCEPTION(MissingConsumptionConstants, (void)consumptionAtSpeed(car, 10.0));

        // A whole calculation fails before it writes anything.
        RouteData route = recordedRoute();
        // The copy still holds the -99.0 markers, so even a point reset to zero ahead of the
        // failed look-up would be noticed.
        const RouteData before = route;
        QVERIFY_THROWS_EXCEPTION(MissingConsumptionConstants, consumptionCalculationWithElevation(car, route, 1.0));
        QCOMPARE(route, before);
        QVERIFY_THROWS_EXCEPTION(MissingConsumptionConstants, navigationConsumptionCalculation(car, route, 1.0));
        QCOMPARE(route, before);
    }

    void interpolatesHeights_data()
    {
        QTest::addColumn<QList<double>>("distances");
        QTest::addColumn<QList<double>>("heights");
        QTest::addColumn<double>("at");
        QTest::addColumn<double>("height");
        const QList<double> d{100.0, 200.0, 400.0};
        const QList<double> h{10.0, 20.0, 0.0};
        QTest::newRow("before-first") << d << h << 50.0 << 10.0;
        QTest::newRow("after-last") << d << h << 900.0 << 0.0;
        QTest::newRow("on-a-sample") << d << h << 200.0 << 20.0;
        // 300 is halfway between 200 and 400, so the height is halfway between 20 and 0.
        QTest::newRow("between") << d << h << 300.0 << 10.0;
        // Two samples share the distance 50 and the later one's height wins; interpolating between
        // those two would divide by zero.
        QTest::newRow("equal-distances") << QList<double>{0.0, 50.0, 50.0, 80.0} << QList<double>{1.0, 2.0, 3.0, 4.0}
                                         << 50.0 << 3.0;
        QTest::newRow("empty") << QList<double>{} << QList<double>{} << 10.0 << 0.0;
        QTest::newRow("one-sample") << QList<double>{5.0} << QList<double>{7.0} << 10.0 << 7.0;
        // The shorter list sets the length: just the samples at 100 and 200 count, and since 300
        // lies beyond them the last height holds.
        QTest::newRow("fewer-heights-than-distances") << d << QList<double>{10.0, 20.0} << 300.0 << 20.0;
    }
    void interpolatesHeights()
    {
        QFETCH(QList<double>, distances);
        QFETCH(QList<double>, heights);
        QFETCH(double, at);
        QFETCH(double, height);
        QCOMPARE(elevationAtDistance(distances, heights, at), height);
    }

    void pricesElevation_data()
    {
        QTest::addColumn<QList<double>>("distances");
        QTest::addColumn<QList<double>>("heights");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("kwh");
        // For 2000 kg this is 0.00545. Climbing 100 m costs 0.545 kWh and descending them returns
        // 0.6 of that, 0.327. Going up and down 50 m costs 0.2725 - 0.1635 = 0.109, where
        // comparing just the two ends would give 0.
        const double w = 2000.0 * 9.81 / 3600000.0; // kWh per metre of height
        QTest::newRow("climb-100-m") << QList<double>{0.0, 400.0} << QList<double>{0.0, 100.0} << 0.0 << 400.0 << 0.545;
        QTest::newRow("descend-100-m") << QList<double>{0.0, 400.0} << QList<double>{100.0, 0.0} << 0.0 << 400.0
                                       << -0.327;
        // 1200 m in pieces ending at 500, 1000 and 1200 m: +50 m, then −50 m, then 0.
        QTest::newRow("climb-then-fall-not-netted")
            << QList<double>{0.0, 500.0, 1000.0, 1200.0} << QList<double>{0.0, 50.0, 0.0, 0.0} << 0.0 << 1200.0
            << w * 50.0 - 0.6 * w * 50.0;
        QTest::newRow("no-stretch") << QList<double>{0.0, 400.0} << QList<double>{0.0, 100.0} << 300.0 << 300.0 << 0.0;
        QTest::newRow("no-profile") << QList<double>{} << QList<double>{} << 0.0 << 400.0 << 0.0;
    }
    void pricesElevation()
    {
        QFETCH(QList<double>, distances);
        QFETCH(QList<double>, heights);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(double, kwh);
        const double recuperation = 0.6;
        // The end of the stretch is the third argument and its start the last one. The tolerance
        // fits expected figures given to three decimals.
        QVERIFY2(std::abs(elevationEnergy(distances, heights, to, 2000.0, recuperation, from) - kwh) < 5e-4,
                 qPrintable(QString::number(elevationEnergy(distances, heights, to, 2000.0, recuperation, from))));
    }

    void computesRecordedRoute_data()
    {
        QTest::addColumn<bool>("withElevation");
        QTest::addColumn<double>("p1");
        QTest::addColumn<double>("p2");
        // The first leg is 11.986544 * 255 / 100000 + 11.816676 * 185 / 100000 = 0.030566 +
        // 0.021861. Each figure belongs to its own leg and is not a running total.
        QTest::newRow("flat") << false << 0.052427 << 0.179598;
        // The profile rises by about 2.497 m over the first step, costing 0.01361 kWh, and falls
        // by about 1.144 m over the second, returning 0.3 of its worth, 0.00187. That puts 0.01174
        // on top of the flat 0.052427. The second leg runs downhill throughout and so comes out
        // below its flat figure.
        QTest::newRow("with-elevation") << true << 0.064166 << 0.167088;
    }
    void computesRecordedRoute()
    {
        QFETCH(bool, withElevation);
        QFETCH(double, p1);
        QFETCH(double, p2);
        RouteData route = recordedRoute();
        if (withElevation)
            consumptionCalculationWithElevation(testCar(), route, 1.0);
        else
            consumptionCalculation(testCar(), route, 1.0);
        // No leg leads to the first point, so its marker has to survive.
        QCOMPARE(route.routePoints[0].consumptionToReachInKwH, -99.0);
        QVERIFY(std::abs(route.routePoints[1].consumptionToReachInKwH - p1) < kTolerance);
        QVERIFY(std::abs(route.routePoints[2].consumptionToReachInKwH - p2) < kTolerance);
    }

    void scalesSpeedNotResult()
    {
        RouteData route;
        route.routePoints = {RoutePoint{}, RoutePoint{}};
        route.routePoints[0].routeSteps = {step(1000, 72.0)}; // 50 km/h, priced at 100 km/h
        // The factor acts on the speed: at 100 km/h one kilometre takes 17 / 100 = 0.17 kWh.
        // Doubling the result for 50 km/h would give 2 * 0.13 = 0.26 instead.
        consumptionCalculation(testCar(), route, 2.0);
        QVERIFY(std::abs(route.routePoints[1].consumptionToReachInKwH - 0.17) < 1e-12);
    }

    void pricesStandingStep()
    {
        RouteData route;
        route.routePoints = {RoutePoint{}, RoutePoint{}};
        // A duration of zero allows no division, so the step is priced at standing speed: 11 kWh
        // per 100 km, or 0.11 for one kilometre.
        route.routePoints[0].routeSteps = {step(1000, 0.0)};
        consumptionCalculation(testCar(), route, 1.0);
        QVERIFY(std::abs(route.routePoints[1].consumptionToReachInKwH - 0.11) < 1e-12);
    }

    void navigationSkipsLegBeingDriven_data()
    {
        QTest::addColumn<bool>("withElevation");
        QTest::newRow("flat") << false;
        QTest::newRow("with-elevation") << true;
    }
    void navigationSkipsLegBeingDriven()
    {
        QFETCH(bool, withElevation);
        RouteData full = recordedRoute();
        RouteData navigation = recordedRoute();
        // A third leg, so that a leg after the one being driven is predicted.
        for (RouteData *route : {&full, &navigation}) {
            // The former destination becomes the start of the third leg, so the new steps go to
            // index 2 and the appended point receives their result. That leg runs beyond the end
            // of the profile, where the last height holds.
            route->routePoints.append(RoutePoint{});
            route->routePoints.back().consumptionToReachInKwH = -99.0;
            route->routePoints[2].routeSteps = {step(900, 60.0)};
        }
        if (withElevation) {
            consumptionCalculationWithElevation(testCar(), full, 1.0);
            navigationConsumptionCalculationWithElevation(testCar(), navigation, 1.0);
        } else {
            consumptionCalculation(testCar(), full, 1.0);
            navigationConsumptionCalculation(testCar(), navigation, 1.0);
        }
        QCOMPARE(navigation.routePoints[0].consumptionToReachInKwH, -99.0);
        // Zero and not the marker: the point ahead is written, but nothing is predicted for the
        // leg being driven.
        QCOMPARE(navigation.routePoints[1].consumptionToReachInKwH, 0.0);
        // The later legs start where the full calculation has them start along the profile.
        QCOMPARE(navigation.routePoints[2].consumptionToReachInKwH, full.routePoints[2].consumptionToReachInKwH);
        QCOMPARE(navigation.routePoints[3].consumptionToReachInKwH, full.routePoints[3].consumptionToReachInKwH);
    }

    // The leg being driven counts from the own position on: the steps behind it are left out, the step
    // it lies in counts with its share ahead; the legs after it are priced as the full calculation
    // prices them, with the height profile where the elevation is on.
    void remainingLegCountsFromThePosition_data()
    {
        QTest::addColumn<bool>("withElevation");
        QTest::addColumn<double>("drivenM");
        QTest::addColumn<QList<RouteStep>>("stepsAhead"); ///< what is left of the first leg
        QTest::addColumn<double>("aheadFromM");           ///< where that begins along the route
        QTest::newRow("at the start") << false << 0.0 << QList<RouteStep>{step(255, 30), step(185, 25)} << 0.0;
        // After 55 m, 200 of the 255 m remain. Their time shrinks by the same share, so the speed,
        // and with it the price per 100 km, stays that of the whole step.
        QTest::newRow("within the first step")
            << false << 55.0 << QList<RouteStep>{step(200, 30.0 * 200 / 255), step(185, 25)} << 55.0;
        QTest::newRow("at the second step") << false << 255.0 << QList<RouteStep>{step(185, 25)} << 255.0;
        // 1000 m is more than the 440 m of the leg, so nothing is left of it and the expected
        // energy is zero.
        QTest::newRow("past the leg") << false << 1000.0 << QList<RouteStep>{} << 440.0;
        QTest::newRow("with elevation at the start")
            << true << 0.0 << QList<RouteStep>{step(255, 30), step(185, 25)} << 0.0;
        // 340 m lies 85 m into the second step, which leaves 100 of its 185 m.
        QTest::newRow("with elevation within the second step")
            << true << 340.0 << QList<RouteStep>{step(100, 25.0 * 100 / 185)} << 340.0;
    }
    void remainingLegCountsFromThePosition()
    {
        QFETCH(bool, withElevation);
        QFETCH(double, drivenM);
        QFETCH(QList<RouteStep>, stepsAhead);
        QFETCH(double, aheadFromM);
        RouteData full = recordedRoute();
        RouteData remaining = recordedRoute();
        if (withElevation)
            consumptionCalculationWithElevation(testCar(), full, 1.0);
        else
            consumptionCalculation(testCar(), full, 1.0);
        remainingConsumptionCalculation(testCar(), remaining, 1.0, withElevation, drivenM);

        // By hand: what is left of the first leg, at its steps' speeds, over the profile from there on.
        const CarData car = testCar();
        double expected = 0.0;
        double fromM = aheadFromM;
        for (const RouteStep &ahead : stepsAhead) {
            // Consumption is per 100 km and the length in metres, hence the division by 100000.
            expected += consumptionAtSpeed(car, double(ahead.distance) / ahead.duration) * ahead.distance / 100000.0;
            if (withElevation)
                expected += elevationEnergy(full.elevationProfileDistances, full.elevationProfileHeights,
                                            fromM + ahead.distance, 2000.0, 0.3, fromM);
            // Moves the start forward, so that the next step is priced over its own part of the
            // profile.
            fromM += ahead.distance;
        }
        QCOMPARE(remaining.routePoints[0].consumptionToReachInKwH, -99.0);
        QVERIFY2(std::abs(remaining.routePoints[1].consumptionToReachInKwH - expected) < kTolerance,
                 qPrintable(QString::number(remaining.routePoints[1].consumptionToReachInKwH, 'g', 12) + u" vs "_s +
                            QString::number(expected, 'g', 12)));
        QCOMPARE(remaining.routePoints[2].consumptionToReachInKwH, full.routePoints[2].consumptionToReachInKwH);
        // With nothing driven yet, the result has to agree with the full calculation and not just
        // with the sum made by hand.
        if (drivenM == 0.0)
            QCOMPARE(remaining.routePoints[1].consumptionToReachInKwH, full.routePoints[1].consumptionToReachInKwH);
    }

    // The position's place along the leg: the nearest place on the steps' lines, by the share of the
    // step's line behind it; off the line it is the foot of the perpendicular.
    void distanceAlongTheLegFromTheLines_data()
    {
        QTest::addColumn<GeoPosition>("position");
        QTest::addColumn<double>("expectedM");
        // Two steps northward along 10° E: 48.0 → 48.01 (1000 m by the step) and 48.01 → 48.03 (3000 m).
        QTest::newRow("start") << GeoPosition{48.0, 10.0} << 0.0;
        QTest::newRow("half the first step") << GeoPosition{48.005, 10.0} << 500.0;
        // 0.005 of the step's 0.02 degrees is a quarter, so 1000 + 0.25 * 3000 = 1750. The metres
        // come from the stated step lengths and not from the coordinates, and the offset to the
        // east adds nothing.
        QTest::newRow("a quarter into the second, off the line") << GeoPosition{48.015, 10.001} << 1750.0;
        // Positions past either end are held to that end: 4000 here and 0 in the next row.
        QTest::newRow("beyond the end") << GeoPosition{48.1, 10.0} << 4000.0;
        QTest::newRow("before the start") << GeoPosition{47.9, 10.0} << 0.0;
    }
    void distanceAlongTheLegFromTheLines()
    {
        QFETCH(GeoPosition, position);
        QFETCH(double, expectedM);
        RoutePoint point;
        RouteStep first = step(1000, 60.0);
        first.stepPolyline.points = {GeoPosition{48.0, 10.0}, GeoPosition{48.01, 10.0}};
        RouteStep second = step(3000, 120.0);
        // The middle position makes sure that the share is taken over the whole line of a step and
        // not over one of its segments.
        second.stepPolyline.points = {GeoPosition{48.01, 10.0}, GeoPosition{48.02, 10.0}, GeoPosition{48.03, 10.0}};
        point.routeSteps = {first, second};
        QVERIFY2(std::abs(distanceAlongLeg(point, position) - expectedM) < 0.01,
                 qPrintable(QString::number(distanceAlongLeg(point, position))));
        point.routeSteps = {step(1000, 60.0)}; // no lines: nothing is known to be behind
        QCOMPARE(distanceAlongLeg(point, position), 0.0);
    }

    // The navigation variant fetches the constants even with no step to price, while
    // consumptionCalculation() does without them in that case. The same car and route therefore
    // fail in the first call and pass in the second.
    void navigationLooksUpConstantsEvenWithoutSteps()
    {
        CarData car = testCar();
        car.consumptionConstants.clear();
        RouteData route; // two points, no steps
        QVERIFY_THROWS_EXCEPTION(MissingConsumptionConstants, navigationConsumptionCalculation(car, route, 1.0));
        consumptionCalculation(car, route, 1.0); // nothing to price: no look-up, no failure
        QCOMPARE(route.routePoints[1].consumptionToReachInKwH, 0.0);
    }
};

QTEST_GUILESS_MAIN(EnergyModelTest)
#include "energy_model_test.moc"
