/*
 * Checks the navigation figures by calling free functions on values built by hand, with no window,
 * no network and no waiting. The builders at the top fill in just the fields a case needs, and
 * times are offsets from one fixed moment. Most tests come in pairs: the _data function fills a
 * table, and the function of the same name runs once for each row, fetching the columns by name.
 * The remaining tests set up a single situation and check both what changed and what had to stay
 * as it was.
 */
#include "navigation_session/consumption_measurement.h"
#include "navigation_session/navigation_controller.h"
#include "navigation_session/navigation_trip.h"
#include "navigation_session/soc_at_next_stop.h"

#include "support/test_data.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

// A fixed moment keeps the results independent of when the test runs. No time zone is given, so Qt
// takes it as local time.
const QDateTime kStart(QDate(2024, 5, 1), QTime(10, 0));

// Equal figures mean that nothing was charged at the station; a higher socLeaved means a charge
// there. The times stay at their defaults.
TriplogStation station(double socReached, double socLeaved)
{
    TriplogStation result;
    result.socReached = socReached;
    result.socLeaved = socLeaved;
    return result;
}

// Energy and distance belong to the leg that ends at this point, so zero suits a starting point.
// The id is left to RoutePoint, and aRepeatedPointIsVisitedWhereverItIs relies on the points
// getting different ones.
RoutePoint point(const QString &name, bool visited, double energyKwh = 0.0, int distanceKm = 0)
{
    RoutePoint result;
    result.routePointName = name;
    result.visited = visited;
    result.consumptionToReachInKwH = energyKwh;
    result.distancePreviousPoint = distanceKm;
    return result;
}

RouteData routeOf(QList<RoutePoint> points)
{
    RouteData route;
    route.routePoints = std::move(points);
    return route;
}

} // namespace

/** The figures of a navigation that need no screen: measurements, trip-log figures, the
 *  state-of-charge dialog's texts and the refresh period. */
class NavigationTripTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void measurementIsDueByDistanceAndElapsedSeconds_data()
    {
        QTest::addColumn<double>("travelledKm");
        QTest::addColumn<int>("elapsedS");
        QTest::addColumn<double>("rangeKm");
        QTest::addColumn<bool>("due");
        QTest::addColumn<double>("speedKmh");
        // The range is inclusive: 0.9999 km of 1 km is not due, exactly 1 km is.
        QTest::newRow("just-below-the-range") << 0.9999 << 60 << 1.0 << false << 0.0;
        QTest::newRow("at-the-range-after-a-minute") << 1.0 << 60 << 1.0 << true << 60.0;
        // Whole minutes would divide by zero here, and count 1.9 minutes as one.
        QTest::newRow("within-a-minute") << 1.0 << 30 << 1.0 << true << 120.0;
        // 1 km in 114 s is about 31.6 km/h; counted as one whole minute it would come out as 60.
        QTest::newRow("one-point-nine-minutes") << 1.0 << 114 << 1.0 << true << 1.0 / (114.0 / 3600.0);
        // The distance alone would be enough here, but without a positive time span there is no
        // speed to calculate, so nothing is measured.
        QTest::newRow("no-time-elapsed") << 2.0 << 0 << 1.0 << false << 0.0;
        QTest::newRow("clock-went-back") << 2.0 << -5 << 1.0 << false << 0.0;
        QTest::newRow("range-zero-is-off") << 5.0 << 60 << 0.0 << false << 0.0;
        QTest::newRow("range-below-zero-is-off") << 5.0 << 60 << -1.0 << false << 0.0;
        // Every ordered comparison with NaN is false, so a plain "range <= 0" test would not catch
        // this row; it has to end up as switched off all the same.
        QTest::newRow("range-not-a-number-is-off") << 5.0 << 60 << std::nan("") << false << 0.0;
    }
    void measurementIsDueByDistanceAndElapsedSeconds()
    {
        QFETCH(double, travelledKm);
        QFETCH(int, elapsedS);
        QFETCH(double, rangeKm);
        QFETCH(bool, due);
        QFETCH(double, speedKmh);
        CarData car;
        car.actualSOC = 71.5;
        car.actualCarConfiguration = 111;
        // The previous measurement: distance, state of charge and time. It starts at 0 km, so the
        // measured distance must equal travelledKm.
        const MeasurementPoint from{0.0, 73.0, kStart};
        const QDateTime now = kStart.addSecs(elapsedS);
        const auto measurement = consumptionMeasurementDue(car, from, travelledKm, now, rangeKm);
        QCOMPARE(measurement.has_value(), due);
        // Without a measurement the optional is empty, and reading through it below would be
        // undefined.
        if (!due)
            return;
        // The comparison is relative, which works because the rows that are due all have a speed
        // well away from zero.
        QVERIFY(qFuzzyCompare(measurement->speed, speedKmh));
        QCOMPARE(measurement->distance, travelledKm);
        QCOMPARE(measurement->socStart, 73.0);
        QCOMPARE(measurement->socEnd, 71.5);
        QCOMPARE(measurement->carId, car.id);
        QCOMPARE(measurement->carConfiguration, u"111"_s);
        QCOMPARE(measurement->measurementTimeStamp, now);
        QVERIFY(!measurement->id.isEmpty());
    }

    void measurementWithAFigureThatIsNotFiniteIsNotMade()
    {
        // Each call spoils one figure: the state of charge at the end, the one at the start, then
        // the distance. With finite figures, 2 km in 60 s over a 1 km range would be due.
        CarData car;
        car.actualSOC = std::numeric_limits<double>::infinity();
        QVERIFY(!consumptionMeasurementDue(car, {0.0, 80.0, kStart}, 2.0, kStart.addSecs(60), 1.0));
        car.actualSOC = 80.0;
        QVERIFY(!consumptionMeasurementDue(car, {0.0, std::nan(""), kStart}, 2.0, kStart.addSecs(60), 1.0));
        QVERIFY(!consumptionMeasurementDue(car, {0.0, 80.0, kStart}, std::nan(""), kStart.addSecs(60), 1.0));
    }

    void leaveTimeWindowAroundOneKilometre_data()
    {
        QTest::addColumn<double>("distanceM");
        QTest::addColumn<bool>("leaving");
        // The window is half open: 1000 m is inside, 1050 m is already outside.
        QTest::newRow("999.9") << 999.9 << false;
        QTest::newRow("1000") << 1000.0 << true;
        QTest::newRow("1049.9") << 1049.9 << true;
        QTest::newRow("1050") << 1050.0 << false;
    }
    void leaveTimeWindowAroundOneKilometre()
    {
        QFETCH(double, distanceM);
        QFETCH(bool, leaving);
        QCOMPARE(isLeavingLastStop(distanceM), leaving);
    }

    void socConsumptionOverTheStations_data()
    {
        // The use is summed leg by leg, as socLeaved of one station minus socReached of the next.
        // The last row gives (80 - 40) + (70 - 50) = 60, while start minus destination would give
        // just 30.
        QTest::addColumn<QList<TriplogStation>>("stations");
        QTest::addColumn<double>("used");
        QTest::newRow("no-station") << QList<TriplogStation>{} << 0.0;
        QTest::newRow("start-only") << QList<TriplogStation>{station(80, 80)} << 0.0;
        QTest::newRow("start-and-destination") << QList<TriplogStation>{station(80, 80), station(55, 55)} << 25.0;
        // Charged at the stop from 40 to 70: the charge is not counted as used.
        QTest::newRow("charged-at-a-stop")
            << QList<TriplogStation>{station(80, 80), station(40, 70), station(50, 50)} << 60.0;
    }
    void socConsumptionOverTheStations()
    {
        QFETCH(QList<TriplogStation>, stations);
        QFETCH(double, used);
        Triplog triplog;
        triplog.triplogStations = stations;
        QCOMPARE(triplogSocConsumption(triplog), used);
    }

    void aRepeatedPointIsVisitedWhereverItIs()
    {
        RouteData route = routeOf({point(u"A"_s, false), point(u"B"_s, false), point(u"C"_s, false)});
        // A and C now share an id, as on a round trip that ends where it began. Marking by id must
        // reach both and leave B alone.
        route.routePoints[2].routePointId = route.routePoints[0].routePointId;
        routeMarkPointVisited(route, route.routePoints[0].routePointId);
        QVERIFY(route.routePoints[0].visited);
        QVERIFY(!route.routePoints[1].visited);
        QVERIFY(route.routePoints[2].visited);
        QCOMPARE(firstUnvisitedPointFromStart(route), 1);
        routeMarkPointVisited(route, route.routePoints[1].routePointId);
        // -1 stands for a route with no unvisited point left; callers must check it before using
        // it as an index.
        QCOMPARE(firstUnvisitedPointFromStart(route), -1);
    }

    void socDialogTexts_data()
    {
        // The prediction is the current charge minus the energy of the next leg as a share of the
        // battery: 80.4 - 6 / 60 * 100 = 70.4. Legs before the next stop are not added.
        QTest::addColumn<QList<bool>>("visited");
        QTest::addColumn<double>("batteryKwh");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("predicted");
        QTest::addColumn<QString>("distance");
        // Car at 80.4 %; the stops need 6, 12 and 3 kWh over 40, 80 and 20 km.
        QTest::newRow("next-unvisited-stop") << QList<bool>{true, false, false, false} << 60.0 << 1 << u"Stop 1"_s
                                             << u"70.4 %"_s << u"->40 km"_s;
        // The start is unvisited but is passed over, and Stop 1 is done, so Stop 2 is next: 80.4 -
        // 12 / 60 * 100 = 60.4.
        QTest::newRow("first-point-is-never-the-next") << QList<bool>{false, true, false, false} << 60.0 << 1
                                                       << u"Stop 2"_s << u"60.4 %"_s << u"->80 km"_s;
        QTest::newRow("every-later-point-visited-gives-the-last")
            << QList<bool>{true, true, true, true} << 60.0 << 1 << u"Stop 3"_s << u"75.4 %"_s << u"->20 km"_s;
        // 6 of 64 kWh is 9.375 %, which leaves 71.025 and is shown as 71.
        QTest::newRow("no-decimals") << QList<bool>{true, false, false, false} << 64.0 << 0 << u"Stop 1"_s
                                     << u"71 %"_s << u"->40 km"_s;
        // At 20 decimals the text shows the binary rounding of the double, so the expected tail is
        // not a typing error.
        QTest::newRow("decimals-above-twenty-are-twenty")
            << QList<bool>{true, true, true, false} << 60.0 << 25 << u"Stop 3"_s << u"75.40000000000000568434 %"_s
            << u"->20 km"_s;
        // A battery size of zero or less cannot be divided by, so a dash replaces the prediction
        // while name and distance stay.
        QTest::newRow("no-battery-size") << QList<bool>{true, false, false, false} << 0.0 << 1 << u"Stop 1"_s
                                         << u"–"_s << u"->40 km"_s;
        QTest::newRow("battery-size-below-zero") << QList<bool>{true, false, false, false} << -5.0 << 1
                                                 << u"Stop 1"_s << u"–"_s << u"->40 km"_s;
    }
    void socDialogTexts()
    {
        QFETCH(QList<bool>, visited);
        QFETCH(double, batteryKwh);
        QFETCH(int, digits);
        QFETCH(QString, name);
        QFETCH(QString, predicted);
        QFETCH(QString, distance);
        // The four flags are read by index, so each row must supply exactly one for the start and
        // one for each stop.
        RouteData route = routeOf({point(u"Start"_s, visited[0]), point(u"Stop 1"_s, visited[1], 6.0, 40),
                                   point(u"Stop 2"_s, visited[2], 12.0, 80), point(u"Stop 3"_s, visited[3], 3.0, 20)});
        CarData car;
        car.actualSOC = 80.4;
        car.batteryNettoSizekWh = batteryKwh;
        const SocAtNextStopTexts texts = socAtNextStopTexts(car, route, digits);
        // The current charge is shown without decimals whatever digits says: 80.4 gives "80 %" in
        // each row.
        QCOMPARE(texts.soc, u"80 %"_s);
        QCOMPARE(texts.nextStopName, name);
        QCOMPARE(texts.predicted, predicted);
        QCOMPARE(texts.distance, distance);
    }

    void closingTheSocDialogStampsTheLastStation()
    {
        CarData car;
        car.actualSOC = 64.0;
        Triplog triplog;
        QVERIFY(!stampSocDialogClose(triplog, car, kStart)); // nothing to stamp, nothing breaks
        triplog.triplogStations = {station(80, 80), station(40, 40)};
        QVERIFY(stampSocDialogClose(triplog, car, kStart));
        QCOMPARE(triplog.triplogStations[1].socLeaved, 64.0);
        // Just the departure figures of the last station may change; its arrival value and the
        // earlier station must survive.
        QCOMPARE(triplog.triplogStations[1].socReached, 40.0);
        QCOMPARE(triplog.triplogStations[1].leaveTripStationDateTime, kStart);
        QCOMPARE(triplog.triplogStations[0].socLeaved, 80.0);
    }

    void refreshPeriodIsWholeSecondsAndAtLeastOne_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("period");
        // Fractions are cut, not rounded: 30.9 gives 30. Anything below one second, and NaN,
        // becomes 1, and the upper end is 86400 s, one day. The limits have to apply before the
        // conversion to an integer, which is undefined for NaN and for values that do not fit.
        QTest::newRow("30.9") << 30.9 << 30;
        QTest::newRow("1") << 1.0 << 1;
        QTest::newRow("0.5") << 0.5 << 1;
        QTest::newRow("0") << 0.0 << 1;
        QTest::newRow("negative") << -3.0 << 1;
        QTest::newRow("not-a-number") << std::nan("") << 1;
        QTest::newRow("beyond-a-day") << 1e12 << 86400;
    }
    void refreshPeriodIsWholeSecondsAndAtLeastOne()
    {
        QFETCH(double, seconds);
        QFETCH(int, period);
        GlobalParameter parameters;
        parameters.speedCameraAndTrafficReportTimerSeconds = seconds;
        QCOMPARE(navigationRefreshPeriod(parameters).count(), period);
    }
};

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(NavigationTripTest)
#include "navigation_trip_test.moc"
