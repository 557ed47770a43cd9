/*
 * Checks the figures a route overview shows and what ticking an alternative does to the shared
 * lists. Plain helpers for time and battery share are tested first with data tables, then a
 * controller is fed hand-built routes and its texts are compared with figures worked out from
 * them, and finally a real panel is clicked. The tests share the current car, the current route
 * and the calculated routes in `globalLists()`, so these are replaced before each test. A fixed
 * clock keeps arrival times reproducible.
 */
#include "screens/route/minutes_hour_conversion.h"
#include "screens/route/route_overview.h"
#include "screens/route/route_overview_panel.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "routing/route_utilities.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QCheckBox>
#include <QTest>

#include <climits>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

// Minutes, km and kWh belong to the leg that ends at this point, not to the whole route so far.
// The state is set to filled so that the point counts as holding data.
RoutePoint point(const QString &name, const QString &address, int minutes, int km, double kwh)
{
    RoutePoint p;
    p.modelState = ModelState::filled;
    p.routePointName = name;
    p.routePointFormattedAddress = address;
    p.durationPreviousPoint = minutes;
    p.distancePreviousPoint = km;
    p.consumptionToReachInKwH = kwh;
    return p;
}

/** A calculated alternative of three points: 125 minutes, 12.5 km, 18.125 kWh after the start. */
std::shared_ptr<RouteData> calculatedAlternative()
{
    // The route's 125 minutes are the 35 and 90 of its legs, and 18.125 kWh is 6.125 plus 12.0.
    // The 12.5 km is deliberately not the legs' sum of 120, so a distance text of 13 km can only
    // come from `distanceComplete`.
    auto route = std::make_shared<RouteData>();
    route->modelState = ModelState::filled;
    route->routeName = u"Munich to Augsburg"_s;
    route->routeTokenGoogle = u"token-a"_s;
    route->routeLineColor = Color{0xC83574F0};
    route->durationInMinutes = 125;
    route->distanceComplete = 12.5;
    route->routePolyline = Polyline{};
    route->routePolyline->points = {GeoPosition{48.1, 11.5}, GeoPosition{48.3, 10.9}};
    route->routePoints = {point(u"Munich"_s, u"Marienplatz 1"_s, 0, 0, 1.0),
                          point(u"Dachau"_s, u"Am Markt 2"_s, 35, 40, 6.125),
                          point(u"Augsburg"_s, QString(), 90, 80, 12.0)};
    return route;
}

/** An alternative without data or line: placeholders and "No Route calculated". */
std::shared_ptr<RouteData> emptyAlternative()
{
    // The model state, duration and points keep their defaults; just the 12.4 km is set, to show
    // that the distance is still printed and rounds down.
    auto route = std::make_shared<RouteData>();
    route->routeName = u"Second"_s;
    route->routeTokenGoogle = u"token-b"_s;
    route->routeLineColor = Color{0xC835F05A};
    route->distanceComplete = 12.4;
    route->routePolyline = std::nullopt;
    return route;
}

// A plain function, so it can be handed to `setClock` directly.
QDateTime fixedNow()
{
    return QDateTime(QDate(2024, 5, 10), QTime(14, 0));
}

} // namespace

class RouteOverviewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
    }

    // The battery of 60 kWh is the divisor behind the expected percentages, and the emptied list
    // lets a test count what its own ticks put there.
    void init()
    {
        globalLists().currentCar = std::make_shared<CarData>();
        globalLists().currentCar->batteryNettoSizekWh = 60.0;
        globalLists().calculatedRouteList.clear();
        globalLists().currentRoute = std::make_shared<RouteData>();
    }

    void timeString_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0 << u"00:00"_s;
        QTest::newRow("59") << 59 << u"00:59"_s;
        QTest::newRow("60") << 60 << u"01:00"_s;
        QTest::newRow("125") << 125 << u"02:05"_s;
        QTest::newRow("a-day") << 1440 << u"24:00"_s;
        QTest::newRow("over-99-hours") << 6000 << u"100:00"_s;
        // Hours are cut towards zero while the minutes are brought into 0 to 59: -61 gives hour -1
        // and, from the remainder -1, minute 59. Likewise -30 gives hour 0 and minute 30, so the
        // sign disappears.
        QTest::newRow("negative-hours-cut-rest-positive") << -61 << u"-1:59"_s;
        QTest::newRow("negative-under-an-hour") << -30 << u"00:30"_s;
        // -2147483648 divided by 60 is -35791394 with a remainder of -8, which becomes 52.
        // Negating the input first would overflow here.
        QTest::newRow("smallest-int") << INT_MIN << u"-35791394:52"_s;
    }
    void timeString()
    {
        QFETCH(int, minutes);
        QFETCH(QString, expected);
        QCOMPARE(getTimeString(minutes), expected);
    }

    void batteryShare_data()
    {
        QTest::addColumn<double>("energy");
        QTest::addColumn<double>("battery");
        QTest::addColumn<QString>("expected");
        QTest::newRow("quarter") << 15.0 << 60.0 << u"25.0 %"_s;
        QTest::newRow("half-rounds-away") << 0.0625 << 10.0 << u"0.6 %"_s;
        // A battery of zero gives a dash instead of the infinity or, for 0 of 0, the NaN that a
        // plain division would print.
        QTest::newRow("no-battery") << 10.0 << 0.0 << u"– %"_s;
        QTest::newRow("nothing-of-no-battery") << 0.0 << 0.0 << u"– %"_s;
    }
    void batteryShare()
    {
        QFETCH(double, energy);
        QFETCH(double, battery);
        QFETCH(QString, expected);
        QCOMPARE(batteryShareText(energy, battery), expected);
    }

    void figuresOfTwoAlternatives()
    {
        RouteOverviewController controller({calculatedAlternative(), emptyAlternative()});
        // The clock has to be set before the alternatives are read, because the arrival texts are
        // worked out from it.
        controller.setClock(fixedNow);
        const QList<RouteAlternativeOverview> alternatives = controller.alternatives();
        QCOMPARE(alternatives.size(), 2);

        const RouteAlternativeOverview &a = alternatives[0];
        QCOMPARE(a.title, u"Route 1"_s);
        QCOMPARE(a.routeColor, QColor::fromRgba(0xC83574F0));
        QCOMPARE(a.routeName, u"Munich to Augsburg"_s);
        // 14:00 plus 125 minutes.
        QCOMPARE(a.arrivalText, u"16:05  o'clock"_s);
        QCOMPARE(a.drivingTimeText, u"02:05 h"_s);
        QCOMPARE(a.distanceText, u"13 km"_s);       // 12.5 rounds away from zero
        QCOMPARE(a.energyText, u"18.13 kWh"_s);     // the start's own 1 kWh is left out
        // 18.125 of 60 kWh is 30.208 percent.
        QCOMPARE(a.shareText, u"30.2 %"_s);
        QVERIFY(!a.noRouteCalculated);
        QVERIFY(!a.placeholders);
        // Times add up along the route while km and kWh stay per leg: Dachau is reached at 14:00
        // plus 35 minutes, Augsburg after 35 plus 90. The shares are each leg's energy over 60
        // kWh, so 6.125 gives 10.2 %. The icons are left empty as they are not compared.
        const QList<RouteStopRow> expectedStops = {
            {IconRef{}, u"Munich:"_s, u"14:00  o'clock - 0 km - 1.00 kWh - 1.7 %"_s, u"Marienplatz 1"_s},
            {IconRef{}, u"Dachau:"_s, u"14:35  o'clock - 40 km - 6.13 kWh - 10.2 %"_s, u"Am Markt 2"_s},
            {IconRef{}, u"Augsburg:"_s, u"16:05  o'clock - 80 km - 12.00 kWh - 20.0 %"_s, QString()},
        };
        // A failed comparison leaves the test function, so the loop never indexes past the shorter
        // list.
        QCOMPARE(a.stops.size(), expectedStops.size());
        for (qsizetype k = 0; k < a.stops.size(); ++k) {
            QCOMPARE(a.stops[k].nameLine, expectedStops[k].nameLine);
            QCOMPARE(a.stops[k].figuresLine, expectedStops[k].figuresLine);
            QCOMPARE(a.stops[k].addressLine, expectedStops[k].addressLine);
        }
        // The markers follow the points: set before the rows were built.
        QCOMPARE(controller.routes()[0]->routePoints[1].routePointMarker.width, kRoutePointMarkerSize);

        const RouteAlternativeOverview &b = alternatives[1];
        QCOMPARE(b.title, u"Route 2"_s);
        QCOMPARE(b.distanceText, u"12 km"_s);
        // A duration of zero makes the arrival equal to the clock.
        QCOMPARE(b.arrivalText, u"14:00  o'clock"_s);
        QCOMPARE(b.drivingTimeText, u"00:00 h"_s);
        QVERIFY(b.noRouteCalculated);
        QVERIFY(b.placeholders);
        // The points are still counted although no stop rows are built for them.
        QCOMPARE(b.pointCount, 2);
        QVERIFY(b.stops.isEmpty());
    }

    void arrivalPassesMidnight()
    {
        // 23:30 plus 125 minutes is 01:35 the next day; the text carries no date.
        auto route = calculatedAlternative();
        RouteOverviewController controller({route});
        controller.setClock([] { return QDateTime(QDate(2024, 5, 10), QTime(23, 30)); });
        QCOMPARE(controller.alternatives()[0].arrivalText, u"01:35  o'clock"_s);
    }

    void tickMakesOneAlternativeCurrent()
    {
        const auto first = calculatedAlternative();
        const auto second = emptyAlternative();
        RouteOverviewController controller({first, second});
        // Nothing is ticked until the user chooses, even though a current route exists.
        QCOMPARE(controller.selected(), QList<bool>({false, false}));
        Test::LogCapture log;

        controller.tick(1);
        QCOMPARE(controller.selected(), QList<bool>({false, true}));
        controller.tick(0);
        QCOMPARE(controller.selected(), QList<bool>({true, false}));
        // Ticking the ticked box again keeps it, and copies the alternative again.
        const QString currentBefore = globalLists().currentRoute->id;
        controller.tick(0);
        QCOMPARE(controller.selected(), QList<bool>({true, false}));
        // A new id shows that a new copy was made; `copyFromId`, checked below, is what still ties
        // it to the alternative.
        QVERIFY(globalLists().currentRoute->id != currentBefore);

        // Three ticks leave one entry, so a tick replaces the chosen route instead of adding to
        // the list.
        QCOMPARE(globalLists().calculatedRouteList.size(), 1);
        const std::shared_ptr<RouteData> calculated = globalLists().calculatedRouteList.first();
        QVERIFY(calculated != first); // a copy: the panel's own list stays as it was
        QCOMPARE(calculated->copyFromId, first->id);
        QCOMPARE(globalLists().currentRoute->copyFromId, first->id);
        QVERIFY(globalLists().currentRoute != first);
        QCOMPARE(controller.routes().size(), 2);
        QVERIFY(log.contains(u"route Token: token-b"_s));
        QVERIFY(log.contains(u"route Token: token-a"_s));

        controller.tick(2); // outside the list: nothing
        controller.tick(-1);
        QCOMPARE(controller.selected(), QList<bool>({true, false}));
    }

    void panelTicksThroughItsBoxes()
    {
        RouteOverviewPanel panel({calculatedAlternative(), calculatedAlternative()});
        panel.resize(600, 900);
        panel.show();
        QCOMPARE(panel.checkBoxes().size(), 2);
        QVERIFY(!panel.checkBoxes()[0]->isChecked());
        // The click goes near the left edge at half height, where the box itself is drawn, since a
        // wide check box does not react over its whole area.
        QTest::mouseClick(panel.checkBoxes()[1], Qt::LeftButton, {}, QPoint(8, panel.checkBoxes()[1]->height() / 2));
        QTRY_COMPARE(panel.controller()->selected(), QList<bool>({false, true}));
        // The boxes are fetched again on each retry and their number is checked before indexing,
        // so the condition also holds up if the panel rebuilds them.
        QTRY_VERIFY(panel.checkBoxes().size() == 2 && panel.checkBoxes()[1]->isChecked());
        QVERIFY(!panel.checkBoxes()[0]->isChecked());
        QCOMPARE(globalLists().calculatedRouteList.size(), 1);
    }

    void emptyListShowsNothing()
    {
        RouteOverviewPanel panel({});
        QVERIFY(panel.checkBoxes().isEmpty());
        QVERIFY(panel.controller()->alternatives().isEmpty());
    }
};

} // namespace velumo

// This main creates the widget application the panel needs. The moc file is included below because
// the `Q_OBJECT` class is defined in this source file.
QTEST_MAIN(velumo::RouteOverviewTest)
#include "route_overview_test.moc"
