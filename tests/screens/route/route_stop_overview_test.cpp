/*
 * Checks the stop cards of a route in two layers: the figures, computed as plain values, and the
 * widget that shows them. The figure tests pass route, car, stations, clock and language in as
 * arguments, mostly as data rows with worked numbers. The widget tests click, swipe and rebuild a
 * shown RouteStopOverview, which reads car, stations, texts and parameters from the global lists
 * and data. Because that state is shared, init() sets it back before each test. Nearly all tests
 * start from the same five-point route and change only its visited flags or ids.
 */
#include "screens/route/route_stop_overview.h"
#include "screens/route/route_stop_overview_figures.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "support/test_data.h"
#include "ui/icon_button.h"
#include "ui/ui_scale.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <chrono>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

// Minutes, km and energy describe the leg from the previous point. The charging station id stays
// empty; chargingRoute() sets it where a station belongs.
RoutePoint stop(const QString &name, RoutePointType type, int minutes, int km, double kwh, bool visited = false)
{
    RoutePoint p;
    p.modelState = ModelState::filled;
    p.routePointName = name;
    p.routePointType = type;
    p.durationPreviousPoint = minutes;
    p.distancePreviousPoint = km;
    p.consumptionToReachInKwH = kwh;
    p.visited = visited;
    return p;
}

/** Start, stop-over, charging stop, stop-over and a destination with a charging station: the energy
 *  since the last charging stop is 0, 3, 8, 4, 6 kWh. */
RouteData chargingRoute()
{
    RouteData route;
    // The legs add up to 70 minutes and 70 km, the totals the line texts are checked against.
    route.routePoints = {stop(u"Munich"_s, RoutePointType::start, 0, 0, 0.0),
                         stop(u"Dachau"_s, RoutePointType::stopover, 20, 18, 3.0),
                         stop(u"Ionity Adelzhausen"_s, RoutePointType::chargingStation, 25, 30, 5.0),
                         stop(u"Friedberg"_s, RoutePointType::stopover, 15, 14, 4.0),
                         stop(u"Augsburg"_s, RoutePointType::destinationWithChargingStation, 10, 8, 2.0)};
    // Only the two points whose type has a charging station get an id. The two ids differ, so a
    // station matched to the wrong stop shows up.
    route.routePoints[2].chargingStationId = u"ge-100"_s;
    route.routePoints[4].chargingStationId = u"ge-200"_s;
    return route;
}

// The widget gets its own copy. A test can go on changing its RouteData, and the overview learns
// of it only when a new copy is handed to rebuild().
std::shared_ptr<RouteData> sharedRoute(const RouteData &route)
{
    return std::make_shared<RouteData>(route);
}

// The two configurations have different constants, so a test can tell which list was changed. 111
// is the current one, with 1.0 at index 3; configuration 0 holds 2.0 there and must keep it.
CarData car(double soc, double batteryKwh)
{
    CarData c;
    c.actualSOC = soc;
    c.batteryNettoSizekWh = batteryKwh;
    c.actualCarConfiguration = 111;
    c.consumptionConstants[u"111"_s] = QList<double>{0.0004, 0.02, 11.0, 1.0};
    c.consumptionConstants[u"0"_s] = QList<double>{0.0005, 0.03, 12.0, 2.0};
    return c;
}

ChargingStation station(const QString &id, int available, int total)
{
    ChargingStation s;
    s.stationId = id;
    s.availableChargePoints = available;
    s.numberOfChargePoints = total;
    return s;
}

// Half an hour before midnight, so that an arrival 45 minutes later falls on the next day and the
// clock has to wrap.
QDateTime evening()
{
    return QDateTime(QDate(2026, 12, 17), QTime(23, 30));
}

// Fills a local set of texts, so a figure test can use German without changing the global texts
// the widgets read.
LanguageTexts textsOf(AppLanguages language)
{
    LanguageTexts texts;
    setLanguageTexts(texts, language, nullptr);
    return texts;
}

// Needs no global state: the parameters are local and only the number of decimals for the state of
// charge is set. The texts are English and the time is 23:30.
StopOverviewFigures figuresOf(const RouteData &route, const CarData &c, const QList<ChargingStation> &stations = {},
                              int countDigitsSoc = 1)
{
    GlobalParameter parameters;
    parameters.countDigitsSoc = countDigitsSoc;
    return stopOverviewFigures(route, c, parameters, stations, evening(), textsOf(AppLanguages::en));
}

// A missing card gives a null button instead of a crash, so the caller's QVERIFY can report it.
QAbstractButton *buttonOf(QWidget *card, const QString &objectName)
{
    return card ? card->findChild<QAbstractButton *>(objectName) : nullptr;
}

// For buttons without an object name, such as "-10". The first button with exactly this text is
// returned, or null if there is none.
QAbstractButton *buttonWithText(QWidget *card, const QString &text)
{
    for (QAbstractButton *button : card->findChildren<QAbstractButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

class RouteStopOverviewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test. The expected strings of the widget tests are English, so a
    // test that switches the global language has to switch it back.
    void initTestCase()
    {
        Test::initTestEnvironment();
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
    }

    // Qt Test calls this before each test function and again for each data row. The car is a new
    // object each time, so a state of charge changed by clicks does not reach the next test. The
    // default scale factors undo what followsTheScaleFactors() sets.
    void init()
    {
        globalLists().currentCar = std::make_shared<CarData>(car(80.0, 60.0));
        globalLists().globalParameters = GlobalParameter::init();
        globalLists().routeChargingStationDetails.clear();
        globalData().obdActive = false;
        setUiScaleFactors({});
    }

    // -- figures -------------------------------------------------------------------------------------------------

    void cardsOfTheStopsAhead_data()
    {
        // One flag for each of the five points, in route order. firstOpen is the index of the
        // first point not visited, or -1 if there is none, and labels holds one entry for each
        // expected card.
        QTest::addColumn<QList<bool>>("visited");
        QTest::addColumn<int>("firstOpen");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("none-visited") << QList<bool>{false, false, false, false, false} << 0
                                      << QStringList{u"Start"_s, u"1. Stop over"_s, u"2. Chargingstations"_s,
                                                     u"3. Stop over"_s, u"Destination with chargingstation"_s};
        // The number in a label is the point's index in the whole route, not among the cards: with
        // three points passed, Friedberg is still stop 3.
        QTest::newRow("start-and-two-stops-visited")
            << QList<bool>{true, true, true, false, false} << 3
            << QStringList{u"3. Stop over"_s, u"Destination with chargingstation"_s};
        QTest::newRow("one-stop-left") << QList<bool>{true, true, true, true, false} << 4
                                       << QStringList{u"Destination with chargingstation"_s};
        QTest::newRow("all-visited") << QList<bool>{true, true, true, true, true} << -1 << QStringList{};
        // A point passed out of order is still counted from the first open one and shows no prediction.
        QTest::newRow("visited-out-of-order") << QList<bool>{true, false, true, false, true} << 1
                                              << QStringList{u"1. Stop over"_s, u"2. Chargingstations"_s};
    }
    void cardsOfTheStopsAhead()
    {
        QFETCH(QList<bool>, visited);
        QFETCH(int, firstOpen);
        QFETCH(QStringList, labels);
        RouteData route = chargingRoute();
        for (qsizetype i = 0; i < visited.size(); ++i)
            route.routePoints[i].visited = visited[i];

        const StopOverviewFigures figures = figuresOf(route, car(80.0, 60.0));
        QCOMPARE(figures.firstOpenStopIndex, firstOpen);
        QCOMPARE(figures.destinationReached(), labels.isEmpty());
        QStringList shown;
        for (const StopCardFigures &card : figures.cards) {
            shown.append(card.typeLabel);
            // The label was appended just before, so the size is one more than the card's place in
            // the list: the first card gives firstOpen + 1 - 1.
            QCOMPARE(card.position, firstOpen + int(shown.size()) - 1);
            QCOMPARE(card.name, route.routePoints[card.position].routePointName);
            if (route.routePoints[card.position].visited)
                QCOMPARE(card.socText, u"0 kWh ("_s + QString::number(card.position) + u")"_s);
            else
                QVERIFY(card.socText.startsWith(u" with "_s));
        }
        // Also catches missing cards, which the loop above would pass over without a comparison.
        QCOMPARE(shown, labels);
    }

    void energyRestartsAfterAChargingStop()
    {
        const RouteData route = chargingRoute();
        // The charging stop itself still counts the whole stretch that leads to it, 3 + 5 = 8.
        // Friedberg starts again with its own 4, and Augsburg adds 2 to make 6.
        QCOMPARE(energySinceLastCharge(route.routePoints), (QList<double>{0.0, 3.0, 8.0, 4.0, 6.0}));

        // 80 % of 60 kWh: the stop after the charging stop counts only the legs after it, and the
        // destination with a charging station does not start the sum again.
        const StopOverviewFigures figures = figuresOf(route, car(80.0, 60.0));
        QStringList predicted;
        for (const StopCardFigures &card : figures.cards)
            predicted.append(card.socText);
        // Each stop takes its energy off the present 80 %. 3 of 60 kWh is 5 %, which leaves 75.0;
        // 8 is 13.33 %, which leaves 66.7; after the charging stop 4 is 6.67 %, which leaves 73.3,
        // and 6 is 10 %, which leaves 70.0.
        QCOMPARE(predicted, (QStringList{u" with 80.0 %"_s, u" with 75.0 %"_s, u" with 66.7 %"_s,
                                         u" with 73.3 %"_s, u" with 70.0 %"_s}));
    }

    void predictionRoundsAndNeedsABattery_data()
    {
        QTest::addColumn<double>("soc");
        QTest::addColumn<double>("battery");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("expected");
        // 80.25 − 3 kWh of 40 kWh = 72.75: halves go away from zero.
        QTest::newRow("half-rounds-up") << 80.25 << 40.0 << 1 << u" with 72.8 %"_s;
        QTest::newRow("two-digits") << 80.25 << 40.0 << 2 << u" with 72.75 %"_s;
        QTest::newRow("no-digits") << 80.25 << 40.0 << 0 << u" with 73 %"_s;
        // 3 kWh is 30 % of a 10 kWh battery, so 2 % falls to -28 %. The prediction is not held at
        // zero.
        QTest::newRow("below-zero-unlimited") << 2.0 << 10.0 << 1 << u" with -28.0 %"_s;
        // Without a battery size there is nothing to divide by, so a dash takes the place of the
        // number.
        QTest::newRow("no-battery-size") << 80.0 << 0.0 << 1 << u" with – %"_s;
    }
    void predictionRoundsAndNeedsABattery()
    {
        QFETCH(double, soc);
        QFETCH(double, battery);
        QFETCH(int, digits);
        QFETCH(QString, expected);
        const StopOverviewFigures figures = figuresOf(chargingRoute(), car(soc, battery), {}, digits);
        // Card 1 is Dachau, 3 kWh from the start, which is the energy behind all the expected
        // values above.
        QCOMPARE(figures.cards[1].socText, expected);
    }

    void lineTexts_data()
    {
        QTest::addColumn<AppLanguages>("language");
        QTest::addColumn<QString>("leg");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("lastLeg");
        // 23:30 + 45 minutes passes midnight; the destination is 70 minutes and 70 km from the start.
        QTest::newRow("english") << AppLanguages::en << u"30 KM - 00:15 o'clock - 00:45 HH:MM"_s
                                 << u"70 KM - 00:40 o'clock - 01:10 HH:MM"_s << u"8 KM - 00:40 o'clock - 01:10 HH:MM"_s;
        QTest::newRow("german") << AppLanguages::de << u"30 KM - 00:15 Uhr - 00:45 Zeit"_s
                                << u"70 KM - 00:40 Uhr - 01:10 Zeit"_s << u"8 KM - 00:40 Uhr - 01:10 Zeit"_s;
    }
    void lineTexts()
    {
        QFETCH(AppLanguages, language);
        QFETCH(QString, leg);
        QFETCH(QString, destination);
        QFETCH(QString, lastLeg);
        RouteData route = chargingRoute();
        route.routePoints[0].visited = true;
        route.routePoints[1].visited = true;
        // The driving time counts from the first point, visited or not.
        const StopOverviewFigures figures = stopOverviewFigures(route, car(80.0, 60.0), GlobalParameter::init(), {},
                                                                evening(), textsOf(language));
        // Two points are visited, so card 0 is the charging stop at position 2 and card 2 is the
        // destination at position 4.
        QCOMPARE(figures.cards[0].legLine, leg);
        QCOMPARE(figures.cards[0].destinationLine, destination);
        QCOMPARE(figures.cards[2].legLine, lastLeg);
    }

    void typeLabels_data()
    {
        QTest::addColumn<RoutePointType>("type");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("start") << RoutePointType::start << u"Start"_s << u"Start"_s;
        // Position 3 is passed in for all types, but only stop-overs and charging stops put it in
        // front of their label.
        QTest::newRow("stopover") << RoutePointType::stopover << u"3. Stop over"_s << u"3. Zwischenziel"_s;
        QTest::newRow("charging") << RoutePointType::chargingStation << u"3. Chargingstations"_s << u"3. Ladestation"_s;
        QTest::newRow("destination") << RoutePointType::destination << u"Destination"_s << u"Ziel"_s;
        QTest::newRow("destination-charging") << RoutePointType::destinationWithChargingStation
                                              << u"Destination with chargingstation"_s << u"Ziel mit Ladestation"_s;
        QTest::newRow("current") << RoutePointType::currentLocation << u"Current position"_s << u"Aktuelle Position"_s;
        QTest::newRow("empty") << RoutePointType::empty << u"Unkown"_s << u"Keine Zuordnung"_s;
    }
    void typeLabels()
    {
        QFETCH(RoutePointType, type);
        QFETCH(QString, english);
        QFETCH(QString, german);
        QCOMPARE(routePointTypeLabel(type, 3, textsOf(AppLanguages::en)), english);
        QCOMPARE(routePointTypeLabel(type, 3, textsOf(AppLanguages::de)), german);
    }

    void chargePoints_data()
    {
        QTest::addColumn<QList<ChargingStation>>("stations");
        QTest::addColumn<QString>("text");
        QTest::addColumn<ChargePointsState>("state");
        QTest::addColumn<bool>("stopWithoutId");
        // A count of -1 stands for free points not known. It is shown as a question mark, while
        // the total is still given.
        QTest::newRow("not-known") << QList<ChargingStation>{station(u"ge-100"_s, -1, 6)} << u"? / 6"_s
                                   << ChargePointsState::unknown << false;
        QTest::newRow("none-free") << QList<ChargingStation>{station(u"ge-100"_s, 0, 4)} << u"0 / 4"_s
                                   << ChargePointsState::none << false;
        QTest::newRow("one-free") << QList<ChargingStation>{station(u"ge-100"_s, 1, 4)} << u"1 / 4"_s
                                  << ChargePointsState::one << false;
        QTest::newRow("two-free") << QList<ChargingStation>{station(u"ge-100"_s, 2, 4)} << u"2 / 4"_s
                                  << ChargePointsState::several << false;
        // The list holds the stop's id twice, after a station of another stop. The 3 / 8 comes
        // from the first entry with the right id, not from the first or last entry of the list.
        QTest::newRow("first-match-wins")
            << QList<ChargingStation>{station(u"ge-200"_s, 9, 9), station(u"ge-100"_s, 3, 8), station(u"ge-100"_s, 0, 1)}
            << u"3 / 8"_s << ChargePointsState::several << false;
        // A stop whose station is not in the list shows zeros and the state none, which is not the
        // same as unknown.
        QTest::newRow("not-loaded-yet") << QList<ChargingStation>{} << u"0 / 0"_s << ChargePointsState::none << false;
        // A station that failed to load stands in the list with an empty id and must not be taken for
        // a stop without an id.
        QTest::newRow("failed-load-not-matched")
            << QList<ChargingStation>{station(QString(), -1, 0)} << u"0 / 0"_s << ChargePointsState::none << true;
    }
    void chargePoints()
    {
        QFETCH(QList<ChargingStation>, stations);
        QFETCH(QString, text);
        QFETCH(ChargePointsState, state);
        QFETCH(bool, stopWithoutId);
        RouteData route = chargingRoute();
        if (stopWithoutId)
            route.routePoints[2].chargingStationId.clear();
        const StopOverviewFigures figures = figuresOf(route, car(80.0, 60.0), stations);
        // No point is visited, so the cards have the same indices as the route points, and card 2
        // is the charging stop.
        const StopCardFigures &charging = figures.cards[2];
        QVERIFY(charging.showsChargePoints);
        QCOMPARE(charging.chargePoints, text);
        QCOMPARE(charging.chargePointsState, state);
        QVERIFY(!figures.cards[1].showsChargePoints); // a stop-over has no station
        QVERIFY(figures.cards[4].showsChargePoints);  // a destination with a charging station has one
    }

    void socLabelCutsNotRounds_data()
    {
        QTest::addColumn<double>("soc");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("expected");
        // Rounding would give 81.6; the label cuts to 81.5. The prediction on the cards does
        // round, so the two can differ in the last digit.
        QTest::newRow("81.57-one") << 81.57 << 1 << u"SOC: 81.5 %"_s;
        // 70.1 times 100 lands just below 7010 in binary floating point, and a plain cut would
        // leave 70.09. The row also shows that no zero is added to fill the second decimal.
        QTest::newRow("70.1-two-not-70.09") << 70.1 << 2 << u"SOC: 70.1 %"_s;
        // With no decimals asked for, the value is cut to 81 but still written with one decimal,
        // as 81.0.
        QTest::newRow("81.57-none") << 81.57 << 0 << u"SOC: 81.0 %"_s;
        QTest::newRow("whole") << 80.0 << 1 << u"SOC: 80.0 %"_s;
        QTest::newRow("99.99-one") << 99.99 << 1 << u"SOC: 99.9 %"_s;
        // Cutting drops digits on either side of zero, so -0.35 becomes -0.3 and not -0.4.
        QTest::newRow("negative-towards-zero") << -0.35 << 1 << u"SOC: -0.3 %"_s;
        QTest::newRow("small-below-a-digit") << 0.04 << 1 << u"SOC: 0.0 %"_s;
    }
    void socLabelCutsNotRounds()
    {
        QFETCH(double, soc);
        QFETCH(int, digits);
        QFETCH(QString, expected);
        QCOMPARE(socLabelText(soc, digits), expected);
        // The same text must come out of the figures, where the number of decimals arrives through
        // the parameters.
        QCOMPARE(figuresOf(chargingRoute(), car(soc, 60.0), {}, digits).socLabel, expected);
    }

    void socButtons_data()
    {
        QTest::addColumn<double>("soc");
        QTest::addColumn<SocButton>("button");
        QTest::addColumn<double>("expected");
        QTest::addColumn<double>("k3");
        // The new value is the whole part of the old one, plus the step, plus 0.5: 80 - 10 + 0.5 =
        // 70.5. From 81.5 the half is cut first, so the result is 71.5. The one-percent buttons
        // also move the constant at index 3 by 0.05, up for minus1 and down for plus1; the
        // ten-percent buttons leave it alone.
        QTest::newRow("80-minus10") << 80.0 << SocButton::minus10 << 70.5 << 1.0;
        QTest::newRow("80-minus1") << 80.0 << SocButton::minus1 << 79.5 << 1.05;
        QTest::newRow("80-plus1") << 80.0 << SocButton::plus1 << 81.5 << 0.95;
        QTest::newRow("80-plus10") << 80.0 << SocButton::plus10 << 90.5 << 1.0;
        QTest::newRow("81.5-minus10") << 81.5 << SocButton::minus10 << 71.5 << 1.0;
        QTest::newRow("81.5-minus1") << 81.5 << SocButton::minus1 << 80.5 << 1.05;
        QTest::newRow("81.5-plus1") << 81.5 << SocButton::plus1 << 82.5 << 0.95;
        QTest::newRow("81.5-plus10") << 81.5 << SocButton::plus10 << 91.5 << 1.0;
        // The result is not held between 0 and 100: 95 + 10 + 0.5 is 105.5, and the next row goes
        // below zero.
        QTest::newRow("95-plus10-unlimited") << 95.0 << SocButton::plus10 << 105.5 << 1.0;
        QTest::newRow("5-minus10-unlimited") << 5.0 << SocButton::minus10 << -4.5 << 1.0;
        // The whole part of -3.7 is -3, so the result is -3 - 1 + 0.5 = -3.5. Rounding down to -4
        // first would give -4.5.
        QTest::newRow("negative-cut-towards-zero") << -3.7 << SocButton::minus1 << -3.5 << 1.05;
    }
    void socButtons()
    {
        QFETCH(double, soc);
        QFETCH(SocButton, button);
        QFETCH(double, expected);
        QFETCH(double, k3);
        CarData c = car(soc, 60.0);
        // The car is changed in place. The last argument is the step by which the one-percent
        // buttons move the constant.
        applySocButton(c, button, 0.05);
        QCOMPARE(c.actualSOC, expected);
        QCOMPARE((*c.consumptionConstants[u"111"_s])[3], k3);
        QCOMPARE((*c.consumptionConstants[u"0"_s])[3], 2.0); // only the current configuration
    }

    void socButtonsWithoutConstants()
    {
        // A configuration without constants gets the defaults first, as the car editor gives them.
        CarData c = car(80.0, 60.0);
        // car() fills only 111 and 0, so 210 has no entry yet.
        c.actualCarConfiguration = 210;
        applySocButton(c, SocButton::plus1, 0.05);
        QCOMPARE(c.actualSOC, 81.5);
        QCOMPARE(*c.consumptionConstants[u"210"_s], (QList<double>{0.0004, 0.02, 11.0, 0.95}));
        // The list in the car must be a copy of the defaults; otherwise the 0.95 would reach each
        // car that gets them later.
        QCOMPARE(defaultConsumptionConstants[3], 1.0); // the shared defaults stay as they are

        // A list too short to hold k3 is left alone; the state of charge still changes.
        c.consumptionConstants[u"210"_s] = QList<double>{0.1, 0.2};
        applySocButton(c, SocButton::minus1, 0.05);
        QCOMPARE(c.actualSOC, 80.5);
        QCOMPARE(*c.consumptionConstants[u"210"_s], (QList<double>{0.1, 0.2}));

        // "-10" and "10+" never touch the constants, not even to add missing ones.
        c.actualCarConfiguration = 300;
        applySocButton(c, SocButton::plus10, 0.05);
        QVERIFY(!c.consumptionConstants.contains(u"300"_s));
    }

    // -- widget --------------------------------------------------------------------------------------------------

    void socButtonsChangeTheCardAtOnce()
    {
        RouteStopOverview overview(sharedRoute(chargingRoute()), false, false);
        // evening is passed as the clock function itself, which makes the arrival times on the
        // cards fixed.
        overview.setClock(evening);
        overview.resize(410, 175);
        overview.show();
        QWidget *card = overview.currentCard();
        QVERIFY(card);
        // The label is searched in the card at each call, but the card is fetched only once. The
        // test thus expects a click to update the shown card and not to replace it.
        const auto socLabel = [&] { return card->findChild<QPushButton *>(u"soc_label"_s)->text(); };
        QCOMPARE(socLabel(), u"SOC: 80.0 %"_s);

        QAbstractButton *plus1 = buttonOf(card, u"soc_field_plus_1"_s);
        QVERIFY(plus1);
        QTest::mouseClick(plus1, Qt::LeftButton);
        QCOMPARE(socLabel(), u"SOC: 81.5 %"_s);
        QCOMPARE(globalLists().currentCar->actualSOC, 81.5);
        // The click changed the car in the global lists, not a copy in the widget, and moved the
        // constant of the current configuration from 1.0 to 0.95.
        QCOMPARE((*globalLists().currentCar->consumptionConstants[u"111"_s])[3], 0.95);
        // Card 0 is the start with no energy before it, so its prediction equals the new state of
        // charge.
        QCOMPARE(overview.figures().cards[0].socText, u" with 81.5 %"_s);

        // 81.5 is cut to 81, less 1, plus 0.5 gives 80.5. The constant gains the 0.05 that the
        // click before took off.
        QTest::mouseClick(buttonOf(card, u"soc_field_minus_1"_s), Qt::LeftButton);
        QCOMPARE(socLabel(), u"SOC: 80.5 %"_s);
        QCOMPARE((*globalLists().currentCar->consumptionConstants[u"111"_s])[3], 1.0);
        QTest::mouseClick(buttonOf(card, u"soc_field_plus_10"_s), Qt::LeftButton);
        QCOMPARE(socLabel(), u"SOC: 90.5 %"_s);
        QAbstractButton *minus10 = buttonWithText(card, u"-10"_s);
        QVERIFY(minus10);
        // This button carries no object name, which is why it is searched by its text.
        QVERIFY(minus10->objectName().isEmpty());
        QTest::mouseClick(minus10, Qt::LeftButton);
        QCOMPARE(socLabel(), u"SOC: 80.5 %"_s);

        // Every card shows the same state of charge.
        overview.showNextPage();
        QCOMPARE(overview.currentCard()->findChild<QPushButton *>(u"soc_label"_s)->text(), u"SOC: 80.5 %"_s);
    }

    void socLabelSwitchesTheObdReading()
    {
        RouteStopOverview overview(sharedRoute(chargingRoute()), false, false);
        overview.resize(410, 175);
        overview.show();
        auto *label = overview.currentCard()->findChild<QPushButton *>(u"soc_label"_s);
        QTest::mouseClick(label, Qt::LeftButton);
        // The reading is a global flag that init() clears before the test, so the first click must
        // turn it on and the second off.
        QVERIFY(globalData().obdActive);
        QTest::mouseClick(label, Qt::LeftButton);
        QVERIFY(!globalData().obdActive);
    }

    void pagingWrapsAround()
    {
        RouteStopOverview overview(sharedRoute(chargingRoute()), false, false);
        overview.resize(410, 175);
        overview.show();
        QCOMPARE(overview.pageCount(), 5);
        QVERIFY(overview.nextButton()->isVisible());
        QVERIFY(overview.previousButton()->isVisible());
        QVERIFY(overview.pageDots()->isVisible());

        // Going back from the first card leads to the last, and the next click forward returns
        // from there to the first.
        QTest::mouseClick(overview.previousButton(), Qt::LeftButton);
        QCOMPARE(overview.currentPage(), 4);
        QTest::mouseClick(overview.nextButton(), Qt::LeftButton);
        QCOMPARE(overview.currentPage(), 0);
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(overview.nextButton(), Qt::LeftButton);
        QCOMPARE(overview.currentPage(), 3);
        // Once the paging has come to rest, the shown card fills the row and the others are hidden.
        const auto visibleCards = [&] {
            // The row holds the cards as direct children. The search for a state-of-charge label
            // inside each child leaves out any that are not cards.
            int visible = 0;
            for (QWidget *card : overview.currentCard()->parentWidget()->findChildren<QWidget *>(
                     Qt::FindDirectChildrenOnly))
                if (card->isVisible() && card->findChild<QPushButton *>(u"soc_label"_s))
                    ++visible;
            return visible;
        };
        // Five steps over five cards lead once round, so the page is 3 again at the end.
        for (int i = 0; i < overview.pageCount(); ++i) {
            overview.showNextPage();
            // Paging takes time, so the count is polled until only one card is left visible; the
            // position is checked after that.
            QTRY_COMPARE(visibleCards(), 1);
            QCOMPARE(overview.currentCard()->x(), 0);
        }
        QCOMPARE(overview.currentPage(), 3);
    }

    void swipesPageLikeTheArrows()
    {
        RouteStopOverview overview(sharedRoute(chargingRoute()), false, false);
        overview.resize(410, 175);
        overview.show();
        const auto swipe = [&](int distance) {
            // The press goes to a label inside the card, not to the overview, so this also checks
            // that a swipe starting on a child widget is noticed. The card is fetched for each
            // swipe, because the one before may have turned the page.
            QLabel *line = overview.currentCard()->findChild<QLabel *>();
            const QPoint at = line->rect().center();
            QTest::mousePress(line, Qt::LeftButton, {}, at);
            QTest::mouseRelease(line, Qt::LeftButton, {}, at + QPoint(distance, 0));
        };
        // To the left: the next card; to the right from the first: the last one.
        swipe(-60);
        QCOMPARE(overview.currentPage(), 1);
        // The first of these goes back from page 1 to 0, the second wraps round to page 4.
        swipe(60);
        swipe(60);
        QCOMPARE(overview.currentPage(), 4);
        // A small slip of the finger is a tap.
        swipe(10);
        QCOMPARE(overview.currentPage(), 4);
    }

    void oneCardOrNoneHasNoPaging()
    {
        RouteData route = chargingRoute();
        // Leaves only the destination open, which makes one card.
        for (int i = 0; i < 4; ++i)
            route.routePoints[i].visited = true;
        RouteStopOverview overview(sharedRoute(route), false, false);
        overview.resize(410, 175);
        overview.show();
        QCOMPARE(overview.pageCount(), 1);
        QVERIFY(!overview.nextButton()->isVisible());
        QVERIFY(!overview.previousButton()->isVisible());
        QVERIFY(!overview.pageDots()->isVisible());
        // With a single card, paging leads back to the same page and must not leave the range.
        overview.showNextPage();
        QCOMPARE(overview.currentPage(), 0);

        route.routePoints[4].visited = true;
        overview.rebuild(sharedRoute(route), false, false);
        QVERIFY(overview.figures().destinationReached());
        // With no stop left there is still a current card. It holds only the message, without the
        // state-of-charge buttons.
        QWidget *reached = overview.currentCard();
        QVERIFY(reached->isVisible());
        QCOMPARE(reached->findChild<QLabel *>()->text(), u"Destination reached!"_s);
        QVERIFY(reached->findChildren<QAbstractButton *>().isEmpty());
        QVERIFY(!overview.nextButton()->isVisible());
        QVERIFY(!overview.pageDots()->isVisible());
    }

    void rebuildKeepsTheCardShown()
    {
        RouteData route = chargingRoute();
        RouteStopOverview overview(sharedRoute(route), false, false);
        overview.resize(410, 175);
        overview.show();
        overview.showNextPage();
        overview.showNextPage();
        QCOMPARE(overview.currentPage(), 2);

        // A refresh tick with nothing new stays on the card.
        overview.rebuild(sharedRoute(route), false, false);
        QCOMPARE(overview.currentPage(), 2);
        QCOMPARE(overview.figures().cards[overview.currentPage()].name, u"Ionity Adelzhausen"_s);

        // The start is passed: the cards move up one, and the shown stop stays shown.
        route.routePoints[0].visited = true;
        overview.rebuild(sharedRoute(route), true, false);
        // The start has dropped out of the five cards, so Adelzhausen moves from page 2 to page 1.
        // The shown stop is followed, not the page number.
        QCOMPARE(overview.pageCount(), 4);
        QCOMPARE(overview.currentPage(), 1);
        QCOMPARE(overview.figures().cards[overview.currentPage()].name, u"Ionity Adelzhausen"_s);

        // The shown stop itself is reached: the card in its place (the next stop) is shown.
        route.routePoints[1].visited = true;
        route.routePoints[2].visited = true;
        overview.rebuild(sharedRoute(route), true, false);
        // Only Friedberg and Augsburg are left. The shown stop is gone, so page number 1 is kept,
        // and that is now Augsburg.
        QCOMPARE(overview.currentPage(), 1);
        QCOMPARE(overview.figures().cards[overview.currentPage()].name, u"Augsburg"_s);
    }

    void measurementDotAndSpeedCameraWarningFollowTheFlags()
    {
        RouteStopOverview overview(sharedRoute(chargingRoute()), false, false);
        overview.resize(410, 175);
        overview.show();
        // A card without the measurement icon counts as not shown. The current card is fetched at
        // each call, so the check also holds after a rebuild.
        const auto measurementShown = [&] {
            for (IconView *icon : overview.currentCard()->findChildren<IconView *>())
                if (icon->icon() == Icon::measurementActive)
                    return icon->isVisible();
            return false;
        };
        QVERIFY(!measurementShown());
        QVERIFY(!overview.speedCameraWarning()->isVisible());

        // The first flag stands for the measurement and the second for the speed camera; the last
        // rebuild below clears only the second.
        overview.rebuild(sharedRoute(chargingRoute()), true, true);
        QVERIFY(measurementShown());
        QVERIFY(overview.speedCameraWarning()->isVisible());
        QCOMPARE(overview.speedCameraWarning()->findChild<QLabel *>()->text(), u"Speed camera ahead!"_s);

        overview.rebuild(sharedRoute(chargingRoute()), true, false);
        QVERIFY(!overview.speedCameraWarning()->isVisible());
    }

    void theFiguresLineFitsTheCard_data()
    {
        QTest::addColumn<AppLanguages>("language");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("typeWhole"); ///< 1 whole, 0 cut, -1 as the font has it
        QTest::newRow("English at the design width") << AppLanguages::en << 410 << 0;
        // How wide the German text runs depends on the font of the machine, so this row leaves
        // open whether it is cut and checks the rest.
        QTest::newRow("German at the design width") << AppLanguages::de << 410 << -1;
        QTest::newRow("English, narrower") << AppLanguages::en << 340 << 0;
        QTest::newRow("English, wide") << AppLanguages::en << 800 << 1;
    }

    void theFiguresLineFitsTheCard()
    {
        QFETCH(AppLanguages, language);
        QFETCH(int, width);
        QFETCH(int, typeWhole);
        setLanguageTexts(globalData().languageTexts, language, nullptr);
        // The guard also runs when a failed check leaves the function early. initTestCase() sets
        // the English texts only once, so later tests would otherwise see German ones.
        const auto restore = qScopeGuard([] { setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr); });
        // Two stops left, so the arrows take their room beside the card; the charging stop's station
        // has two-digit counts.
        RouteData route = chargingRoute();
        // Friedberg and Augsburg stay open. Augsburg has both a long type label and a charging
        // station, so its line is the fullest.
        for (int i = 0; i < 3; ++i)
            route.routePoints[i].visited = true;
        globalLists().routeChargingStationDetails = {station(u"ge-200"_s, 12, 16)};
        RouteStopOverview overview(sharedRoute(route), true, false);
        overview.resize(width, 175);
        overview.show();
        // Sizes mean something only once the window is on screen. The test then waits for the card
        // to come to rest at 0 and delivers posted events, so that pending layout work is done
        // before measuring.
        QVERIFY(QTest::qWaitForWindowExposed(&overview));
        overview.showNextPage();
        QTRY_COMPARE(overview.currentCard()->x(), 0);
        QWidget *card = overview.currentCard();
        QCoreApplication::sendPostedEvents();

        auto *type = card->findChild<QLabel *>(u"stop_type"_s);
        auto *chargePoints = card->findChild<QLabel *>(u"stop_charge_points"_s);
        auto *soc = card->findChild<QLabel *>(u"stop_soc"_s);
        QVERIFY(type && chargePoints && soc);
        const QString typeText = globalData().languageTexts.routePointTypeDestinationWithChargingStation;
        // The tooltip holds the whole type, also when the label is cut.
        QCOMPARE(type->toolTip(), typeText);
        QCOMPARE(chargePoints->text(), u"12 / 16"_s);
        QVERIFY(soc->text().endsWith(u" %"_s));
        // The figures are whole and inside the card; the type gives way to them.
        for (QLabel *figure : {chargePoints, soc}) {
            // A label at least as wide as its text shows it whole. The next check maps the label's
            // right edge into the card, so a figure pushed out of the card fails as well.
            QVERIFY2(figure->width() >= figure->fontMetrics().horizontalAdvance(figure->text()),
                     qPrintable(figure->text()));
            QVERIFY2(figure->mapTo(card, QPoint(figure->width(), 0)).x() <= card->width(), qPrintable(figure->text()));
        }
        QVERIFY(type->geometry().right() < chargePoints->geometry().left());
        const bool whole = type->text() == typeText;
        // The wanted result is compared only where the row names one; -1 skips this.
        if (typeWhole >= 0)
            QCOMPARE(whole, typeWhole == 1);
        // A type that is not whole must end in an ellipsis, so that the reader can see it was cut.
        if (!whole)
            QVERIFY(type->text().endsWith(u"\u2026"_s));
    }

    void stationsAreReadAtEachRebuild()
    {
        RouteStopOverview overview(sharedRoute(chargingRoute()), false, false);
        // The station list was empty when the overview was built, hence the zeros. refresh() has
        // to read the list again without being given a new route. The window is not shown, since
        // the figures do not depend on it.
        QCOMPARE(overview.figures().cards[2].chargePoints, u"0 / 0"_s);
        globalLists().routeChargingStationDetails = {station(u"ge-100"_s, 2, 4)};
        overview.refresh();
        QCOMPARE(overview.figures().cards[2].chargePoints, u"2 / 4"_s);
        QCOMPARE(overview.figures().cards[2].chargePointsState, ChargePointsState::several);
    }

    void longPressBesideTheButtons()
    {
        RouteStopOverview overview(sharedRoute(chargingRoute()), false, false);
        // With no hold time, the long press is due as soon as the event loop runs, and the test
        // need not wait for a real one.
        overview.setHoldTime(std::chrono::milliseconds(0));
        overview.resize(410, 175);
        overview.show();
        QSignalSpy longPresses(&overview, &RouteStopOverview::longPressed);
        QLabel *line = overview.currentCard()->findChild<QLabel *>();
        QTest::mousePress(line, Qt::LeftButton);
        // The signal must come while the button is still held down; the release follows only after
        // it.
        QTRY_COMPARE(longPresses.count(), 1);
        QTest::mouseRelease(line, Qt::LeftButton);

        // A press on a state-of-charge button is the button's.
        QAbstractButton *plus1 = buttonOf(overview.currentCard(), u"soc_field_plus_1"_s);
        QTest::mousePress(plus1, Qt::LeftButton);
        QTest::mouseRelease(plus1, Qt::LeftButton);
        // Gives a hold wrongly started by the button press the chance to report itself. The count
        // must still be the 1 from the press on the label.
        QCoreApplication::processEvents();
        QCOMPARE(longPresses.count(), 1);
    }

    void followsTheScaleFactors()
    {
        RouteStopOverview overview(sharedRoute(chargingRoute()), false, false);
        overview.resize(410, 175);
        overview.show();
        QAbstractButton *plus1 = buttonOf(overview.currentCard(), u"soc_field_plus_1"_s);
        QCOMPARE(plus1->size(), QSize(40, 40));
        // The height is passed first, then the width. The button fetched before the change is
        // measured again below, so cards already made must resize in place.
        updateUiScaleFactors(1100.0, 600.0); // icon factor (600/410 + 1100/900)/2 = 1.34 → clamped 1.3
        QCOMPARE(plus1->size(), QSize(52, 52));
        // 39 is 30 times the clamped factor 1.3, just as 52 is 40 times 1.3.
        QCOMPARE(overview.nextButton()->glyphSize(), 39);
        // Cards made after the change take the new size too.
        overview.showNextPage();
        QCOMPARE(buttonOf(overview.currentCard(), u"soc_field_plus_1"_s)->size(), QSize(52, 52));
    }
};

} // namespace velumo

// Makes the QApplication the widgets need and runs the private slots of the class. The moc file is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(velumo::RouteStopOverviewTest)
#include "route_stop_overview_test.moc"
