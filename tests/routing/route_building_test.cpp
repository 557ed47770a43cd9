/*
 * Checks how an answer of the routing service is written into a route and how charging time is
 * then added. A route with n points fits an answer with n - 1 legs; the steps of a leg go to the
 * point where it starts, and its line, distance and duration to the point where it ends. Charging
 * times come last because they are added to the durations written before. One test compares a
 * whole result with a stored file, and the others look at replaced figures, misfits, truncation,
 * charging times, limits and line colours.
 */
#include "routing/route_building.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "model/uuid.h"
#include "routing/routes_api_parser.h"

#include "support/test_data.h"

#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

// Both ids are set to fixed texts after creation, so they are the same in the map form on every
// run.
RoutePoint point(const char *id, RoutePointType type, LatLng position)
{
    RoutePoint p = RoutePoint::createShort(QString::fromLatin1(id), position, QString(), type, {}, Polyline{});
    p.id = u"route-1"_s;
    p.routePointId = QString::fromLatin1(id);
    return p;
}

/** The route the recorded two-leg answer was asked for: start, a charging stop, destination. */
RouteData recordedRequest()
{
    RouteData route = RouteData::create(u"route-1"_s, u"user-1"_s, u"Marienplatz"_s, QString(),
                                        RecordColors::defaultCard, RecordColors::routeLine, {}, emptyDate());
    route.routePoints = {point("p0", RoutePointType::start, {48.13743, 11.57549}),
                         point("p1", RoutePointType::chargingStation, {48.14, 11.58}),
                         point("p2", RoutePointType::destination, {48.15, 11.59})};
    return route;
}

/** The map form with each step id (new UUIDs) replaced by "step-<point>-<n>" after checking it is one. */
QByteArray normalizedMapForm(const RouteData &route)
{
    Json map = route.toMap();
    QSet<QString> seen;
    for (std::size_t p = 0; p < map["routePoints"].size(); ++p) {
        Json &steps = map["routePoints"][p]["routeSteps"];
        for (std::size_t m = 0; m < steps.size(); ++m) {
            const QString id = fromStd(steps[m]["id"].get<std::string>());
            // The set spans the whole route, so an id repeated at another point is caught too. The
            // message is returned in place of the map, which makes the comparison with the stored
            // file fail.
            if (!isUuidText(id) || seen.contains(id))
                return "step id is not a new UUID: " + id.toUtf8();
            seen.insert(id);
            steps[m]["id"] = "step-" + std::to_string(p) + "-" + std::to_string(m);
        }
    }
    const std::string text = map.dump(1) + "\n";
    return QByteArray(text.data(), qsizetype(text.size()));
}

RoutesRoute recordedAnswer()
{
    auto parsed = parseComputeRoutesAnswer(Test::readData(u"google-routes/two-legs.in.json"_s));
    // QVERIFY leaves the function without a value and so cannot be used in one that returns a
    // route; qFatal ends the run instead.
    if (!parsed.ok())
        qFatal("recorded answer does not parse");
    return parsed.value().front();
}

} // namespace

Q_DECLARE_METATYPE(QList<RoutePointType>)
Q_DECLARE_METATYPE(QList<int>)

class RouteBuildingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }
    // Runs before each test function and, for the table-driven ones, before each row.
    void init() { resetGlobalData(); }

    void buildsRecordedRoute()
    {
        RouteData route = recordedRequest();
        const RoutesRoute answer = recordedAnswer();
        // A returned value describes a misfit, so an empty result is the good case.
        QVERIFY(!checkRouteFitsAnswer(route, answer));
        writeRoutesRoute(route, answer);
        route.routeState = RouteState::calculated;
        // Has to follow writeRoutesRoute(), which sets the durations that this call adds to.
        routeAddChargingTimes(route, 30.0);
        QVERIFY(Test::matchesGolden(u"google-routes/two-legs.out.json"_s, normalizedMapForm(route)));

        // What the map form leaves out.
        QCOMPARE(route.routePolyline->points, answer.line);
        QCOMPARE(route.routePolyline->strokeWidth, 1.0);
        QCOMPARE(*route.routePositions, answer.line);
        // No leg leads to the first point, so its line stays empty, whereas the line of leg 1 sits
        // at point 2.
        QCOMPARE(route.routePoints[0].pointPolyline, Polyline{});
        QCOMPARE(route.routePoints[2].pointPolyline.points, answer.legs[1].line);
        // Steps are stored at the point where their leg starts, so leg 1 belongs to point 1 and
        // the last point has none.
        const RouteStep &step = route.routePoints[1].routeSteps[1];
        QCOMPARE(step.stepPolyline.points, answer.legs[1].steps[1].line);
        QCOMPARE(step.stepIcon, kCalculatedStepIcon);
        QVERIFY(route.routePoints[2].routeSteps.isEmpty());
    }

    void replacesFormerFigures()
    {
        RouteData route = recordedRequest();
        // Three old steps stand against two in the answer, so a count of 2 afterwards shows that
        // the list is replaced and not extended.
        route.routePoints[0].routeSteps = {RouteStep{}, RouteStep{}, RouteStep{}};
        route.routePoints[1].speedBetweenPoints = {10.0};
        route.routePoints[2].distanceBetweenPoints = {5.0};
        // The profile of a former line (another road, another length) must not price the new one.
        route.elevationProfileDistances = {0.0, 250.0, 9000.0};
        route.elevationProfileHeights = {500.0, 800.0, 300.0};
        writeRoutesRoute(route, recordedAnswer());
        QCOMPARE(route.routePoints[0].routeSteps.size(), 2);
        QVERIFY(route.routePoints[1].speedBetweenPoints.isEmpty());
        QVERIFY(route.routePoints[2].distanceBetweenPoints.isEmpty());
        QVERIFY(route.elevationProfileDistances.isEmpty());
        QVERIFY(route.elevationProfileHeights.isEmpty());
    }

    void truncatesWholeUnits()
    {
        RoutesRoute answer;
        // 3599 s are 59 full minutes, 12999 m are 12 full kilometres and 119 s are 1 full minute;
        // the remainder is dropped, not rounded.
        answer.durationS = 3599;
        RoutesLeg leg;
        leg.distanceM = 12999;
        leg.durationS = 119;
        answer.legs = {leg};
        RouteData route = recordedRequest();
        writeRoutesRoute(route, answer);
        QCOMPARE(route.durationInMinutes, 59);
        QCOMPARE(route.routePoints[1].distancePreviousPoint, 12);
        QCOMPARE(route.routePoints[1].durationPreviousPoint, 1);
    }

    void refusesMisfits()
    {
        RoutesRoute answer = recordedAnswer();
        RouteData twoPoints = recordedRequest();
        // Two points have one leg between them, so an answer with two legs cannot be laid onto
        // them.
        twoPoints.routePoints.removeLast();
        const auto misfit = checkRouteFitsAnswer(twoPoints, answer);
        QVERIFY(misfit);
        QCOMPARE(misfit->detail, u"the answer has 2 legs for 2 points"_s);
        RouteData noPoints = recordedRequest();
        noPoints.routePoints.clear();
        // A route without points is refused as well, as it has no place for a leg to start or end.
        QVERIFY(checkRouteFitsAnswer(noPoints, answer));
    }

    // The time to charge at a stop follows from the leg after it and is added to the point that
    // ends this leg: 150 km at 30 minutes per 100 km make 45 minutes at index 2. The 20 km driven
    // to the stop do not count.
    void addsChargingTimes_data()
    {
        QTest::addColumn<QList<RoutePointType>>("types");
        QTest::addColumn<QList<int>>("legKm");
        QTest::addColumn<double>("minutesPer100Km");
        QTest::addColumn<QList<int>>("addedMinutes"); // per point
        using T = RoutePointType;
        QTest::newRow("150-km-at-30") << QList<T>{T::start, T::chargingStation, T::destination}
                                      << QList<int>{0, 20, 150} << 30.0 << QList<int>{0, 0, 45};
        // 99 * 30 / 100 is 29.7, and the fraction is dropped.
        QTest::newRow("fraction-dropped") << QList<T>{T::start, T::chargingStation, T::destination}
                                          << QList<int>{0, 20, 99} << 30.0 << QList<int>{0, 0, 29};
        QTest::newRow("rate-0") << QList<T>{T::start, T::chargingStation, T::destination} << QList<int>{0, 20, 150}
                                << 0.0 << QList<int>{0, 0, 0};
        // A negative rate counts like a rate of zero, so a route cannot get shorter by charging.
        QTest::newRow("rate-negative") << QList<T>{T::start, T::chargingStation, T::destination}
                                       << QList<int>{0, 20, 150} << -30.0 << QList<int>{0, 0, 0};
        // No leg follows the last point, so there is nothing to charge for.
        QTest::newRow("charging-stop-last") << QList<T>{T::start, T::stopover, T::chargingStation}
                                            << QList<int>{0, 20, 150} << 30.0 << QList<int>{0, 0, 0};
        // A charging stop as the first point adds nothing, although a leg of 200 km follows it.
        QTest::newRow("charging-stop-first") << QList<T>{T::chargingStation, T::stopover, T::destination}
                                             << QList<int>{0, 200, 150} << 30.0 << QList<int>{0, 0, 0};
        // Each stop is charged for the leg that follows it: 100 * 20 / 100 = 20 and 300 * 20 / 100
        // = 60, which puts 80 minutes on the route.
        QTest::newRow("two-charging-stops")
            << QList<T>{T::start, T::chargingStation, T::chargingStation, T::destination} << QList<int>{0, 20, 100, 300}
            << 20.0 << QList<int>{0, 0, 20, 60};
    }
    void addsChargingTimes()
    {
        QFETCH(QList<RoutePointType>, types);
        QFETCH(QList<int>, legKm);
        QFETCH(double, minutesPer100Km);
        QFETCH(QList<int>, addedMinutes);
        RouteData route;
        route.routePoints.clear();
        for (qsizetype i = 0; i < types.size(); ++i) {
            RoutePoint p;
            p.routePointType = types[i];
            p.distancePreviousPoint = legKm[i];
            // A starting value other than zero shows that the minutes are added to what is there
            // and do not replace it.
            p.durationPreviousPoint = 7;
            route.routePoints.append(p);
        }
        route.durationInMinutes = 100;
        auto car = std::make_shared<CarData>();
        car->chargingTimePer100km = minutesPer100Km;
        globalLists().currentCar = car;
        routeAddChargingTimes(route); // the current car's rate
        int total = 0;
        for (qsizetype i = 0; i < types.size(); ++i) {
            QCOMPARE(route.routePoints[i].durationPreviousPoint, 7 + addedMinutes[i]);
            total += addedMinutes[i];
        }
        QCOMPARE(route.durationInMinutes, 100 + total);
    }

    // 128849018820 s are 2147483647 minutes, the largest 32-bit int, so a single added minute
    // would already overflow. In the last row the leg is 2147483 km long, which asks for 644244
    // more minutes.
    void chargingTimesStayInRange_data()
    {
        QTest::addColumn<QByteArray>("routeDuration");
        QTest::addColumn<QByteArray>("legDuration");
        QTest::addColumn<int>("legMetres");
        // Absurd answers the service should never give: the figures saturate instead of wrapping round.
        QTest::newRow("route-at-limit") << QByteArray("128849018820s") << QByteArray("60s") << 150000;
        QTest::newRow("leg-at-limit") << QByteArray("60s") << QByteArray("128849018820s") << 150000;
        QTest::newRow("longest-leg") << QByteArray("128849018820s") << QByteArray("128849018820s") << 2147483647;
    }
    void chargingTimesStayInRange()
    {
        QFETCH(QByteArray, routeDuration);
        QFETCH(QByteArray, legDuration);
        QFETCH(int, legMetres);
        const QByteArray noLine = "\"polyline\":{\"encodedPolyline\":\"\"}";
        // The first leg carries neither duration nor distance and must still parse; it is there so
        // that two legs meet the three points. The second leg starts at the charging stop and is
        // the one that gains minutes.
        const QByteArray body = "{\"routes\":[{\"duration\":\"" + routeDuration + "\"," + noLine +
                                ",\"legs\":[{" + noLine + "},{\"duration\":\"" + legDuration +
                                "\",\"distanceMeters\":" + QByteArray::number(legMetres) + "," + noLine + "}]}]}";
        const auto parsed = parseComputeRoutesAnswer(body);
        if (!parsed.ok())
            QFAIL(qPrintable(parsed.failure().detail));
        RouteData route = recordedRequest();
        writeRoutesRoute(route, parsed.value().front());
        const int routeBefore = route.durationInMinutes;
        const int legBefore = route.routePoints[2].durationPreviousPoint;
        routeAddChargingTimes(route, 30.0);
        // The 64-bit type lets the expected sum go past INT_MAX before it is cut back; adding two
        // ints would overflow first.
        const qint64 added = qint64(route.routePoints[2].distancePreviousPoint) * 30 / 100;
        QCOMPARE(route.durationInMinutes, int(std::min<qint64>(routeBefore + added, INT_MAX)));
        QCOMPARE(route.routePoints[2].durationPreviousPoint, int(std::min<qint64>(legBefore + added, INT_MAX)));
    }

    void coloursAlternatives()
    {
        QCOMPARE(alternativeLineColor(0), Color{0xC83574F0});
        QCOMPARE(alternativeLineColor(1), Color{0xC835F05A});
        QCOMPARE(alternativeLineColor(2), Color{0xC8BF113B});
        // Past the three colours the first one is used again, and the list does not start over: 7
        // modulo 3 is 1 and would give the second colour.
        QCOMPARE(alternativeLineColor(3), Color{0xC83574F0});
        QCOMPARE(alternativeLineColor(7), Color{0xC83574F0});
    }
};

QTEST_GUILESS_MAIN(RouteBuildingTest)
#include "route_building_test.moc"
