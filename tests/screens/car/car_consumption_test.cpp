/*
 * Tests the consumption screen of a car, mostly through its controller with a fake view and once
 * through the real widgets. The controller edits its own copy of the car: typed values and fitted
 * constants stay in that copy until a save puts it into the global car list and writes it to the
 * backend. For the fit, measurements are inserted into a backend session that all tests share,
 * made from a known parabola so that the expected constants are known as well. A new user is
 * signed in before every test, and the request log shows whether car data was touched.
 */
#include "car_test_support.h"

#include "backend/car_operations.h"
#include "backend/table_test_support.h"
#include "routing/consumption_regression_model.h"
#include "screens/car/car_consumption_controller.h"
#include "screens/car/car_consumption_screen.h"
#include "screens/car/consumption_speed_chart.h"
#include "support/log_capture.h"
#include "model/number_text.h"
#include "support/test_data.h"
#include "ui/app_text_field.h"
#include "ui/ui_scale.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QSplineSeries>

#include <cmath>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace velumo {

namespace {

/** The parabola the exact measurements lie on: kWh per 100 km at v km/h. */
double parabola(double v)
{
    // At 100 km/h this is 5 + 3 + 12 = 20. The coefficients differ from the constants addCar()
    // stores, so a fit that changed nothing would be noticed.
    return 0.0005 * v * v + 0.03 * v + 12.0;
}

QList<double> constantsOf(const CarData &car, const QString &key)
{
    // A missing key and a key without a list both give an empty list. Callers that index the
    // result rely on the key being filled.
    return car.consumptionConstants.value(key).value_or(QList<double>());
}

} // namespace

/** The consumption screen: its fields and chart points, the fit against measurements in the backend
 *  stand-in, what "Save values" and the save write, and the chart's thinning and tooltip. */
class CarConsumptionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Test::TableSession> m_session;
    Test::UserSession m_me;
    // Replaced by every open(), which destroys the view of the controller opened before; one
    // controller at a time can be in use.
    std::unique_ptr<Test::FakeCarConsumptionView> m_view;
    int m_closes = 0;
    // Not reset in init(): the backend keeps its rows for the whole run, so ids have to stay
    // unique across the tests.
    int m_counter = 0;

    std::unique_ptr<CarConsumptionController> open(const CarData &car)
    {
        // The view must exist before the controller, which receives it by dereferencing the
        // pointer.
        m_view = std::make_unique<Test::FakeCarConsumptionView>();
        return std::make_unique<CarConsumptionController>(*m_view, car, [this] { ++m_closes; });
    }

    /** A stored car with a 60 kWh battery in configuration 112, in the backend and the global list;
     *  constants for "112" and "0". */
    std::shared_ptr<CarData> addCar()
    {
        auto car = std::make_shared<CarData>();
        car->id = u"fit-%1-%2"_s.arg(++m_counter).arg(m_me.userId.left(8));
        car->userId = m_me.userId;
        car->modelState = ModelState::filled;
        car->name = u"Fit"_s;
        car->batteryNettoSizekWh = 60.0;
        car->elevationEnergyFactor = 1.25;
        car->carConsumptionTyreType = CarConsumptionTyreType::winter;
        car->carConsumptionRoofType = CarConsumptionRoofType::none;
        car->carConsumptionTrailerType = CarConsumptionTrailerType::caravan;
        car->actualCarConfiguration = 112;
        // The key is the configuration number as text. The four values are air resistance, rolling
        // resistance, basic consumption and the manual factor; the last is not part of the fit.
        car->consumptionConstants.insert(u"112"_s, QList<double>{0.0004, 0.02, 11.0, 1.2});
        car->consumptionConstants.insert(u"0"_s, QList<double>{0.0003, 0.01, 10.0, 1.0});
        // Only id, owner and name go into the row. The constants found there after a save can
        // therefore only come from that save.
        m_session->insertRow(u"carData"_s,
                             {{"id", car->id.toStdString()}, {"userId", m_me.userId.toStdString()}, {"name", "Fit"}});
        globalLists().carList.append(car);
        return car;
    }

    /** A measurement of `carId` over `distanceKm` in configuration `configuration` whose state of charge
     *  dropped by what the parabola gives at `speed` for a 60 kWh battery. */
    void addMeasurement(const QString &carId, double speed, double distanceKm = 10.0,
                        const QString &configuration = u"112"_s, std::optional<double> socDrop = std::nullopt)
    {
        // At 100 km/h over 10 km the parabola gives 20 * 10 / 100 = 2 kWh, which is 3.33 percent
        // of 60 kWh. A distance of zero gives a drop of zero; an explicit socDrop replaces the
        // calculation.
        const double drop = socDrop.value_or(parabola(speed) * distanceKm / 100.0 / 60.0 * 100.0);
        m_session->insertRow(u"carConsumptionMeasurement"_s, {{"id", u"m-%1"_s.arg(++m_counter).toStdString()},
                                                              {"carId", carId.toStdString()},
                                                              {"speed", speed},
                                                              {"socStart", 80.0},
                                                              {"socEnd", 80.0 - drop},
                                                              {"distance", distanceKm},
                                                              {"carConfiguration", configuration.toStdString()},
                                                              {"measurementTimeStamp", "2026-03-01T10:00:00.000Z"}});
    }

    // Picks the requests that touch the car table; an empty result proves that a test neither read
    // nor stored the car.
    QStringList carDataRequests() const
    {
        QStringList lines;
        for (const QString &line : m_session->requestLines())
            if (line.contains(u" carData"_s))
                lines.append(line);
        return lines;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_session = std::make_unique<Test::TableSession>();
    }

    void init()
    {
        resetGlobalData();
        // The tests compare whole English sentences, so the language is fixed after the global
        // data has been reset.
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
        m_closes = 0;
        // A new user for every test keeps rows of earlier tests out of reach. The request log is
        // cleared last, so that signing in does not appear in it.
        m_me = m_session->fixture.newUser(u"driver"_s);
        m_session->signInAs(m_me);
        m_session->clearRequests();
    }

    void cleanupTestCase() { m_session.reset(); }

    void opensWithDefaultsOfItsOwn()
    {
        CarData car;
        car.modelState = ModelState::filled;
        car.actualCarConfiguration = 324;
        // The key exists but has no list, the state of a configuration nobody has edited yet; the
        // defaults have to step in.
        car.consumptionConstants.insert(u"324"_s, std::nullopt);
        const auto screen = open(car);
        QStringList texts;
        for (int i = 0; i < kConsumptionFieldCount; ++i)
            texts.append(screen->field(static_cast<ConsumptionField>(i)).text());
        // Each field has its own number of decimals: five, three, and two for the other three. The
        // last one is the elevation factor, which belongs to the car and not to the list of
        // constants.
        QCOMPARE(texts, QStringList({u"0.00040"_s, u"0.020"_s, u"11.00"_s, u"1.00"_s, u"1.00"_s}));
        const QList<QPointF> points = screen->consumptionChartPoints();
        // The curve runs from 0 to 300 km/h in steps of 10, hence 31 points. With the defaults it
        // gives 4 + 2 + 11 = 17 at 100 km/h and 36 + 6 + 11 = 53 at 300.
        QCOMPARE(points.size(), 31);
        QCOMPARE(points.first(), QPointF(0, 11.0));
        QCOMPARE(points[10].x(), 100.0);
        QVERIFY(std::abs(points[10].y() - 17.0) < 1e-9);
        QVERIFY(std::abs(points.last().y() - 53.0) < 1e-9);
        QCOMPARE(consumptionTooltipText(points[10]), u"17.0 kW\n100 km/h"_s);

        // Editing the constant changes this car's own list, never the defaults.
        QVERIFY(screen->submit(ConsumptionField::airResistance, u"0.0009"_s));
        QCOMPARE(constantsOf(*screen->car(), u"324"_s)[0], 0.0009);
        QCOMPARE(defaultConsumptionConstants[0], 0.0004);
        // The car passed in still has no list, which shows that the controller works on a copy.
        QVERIFY(!car.consumptionConstants.value(u"324"_s).has_value());
    }

    void submitsTakeNumbersOnly_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value"); // of the field's target afterwards
        // Rejected rather than read as 0 or 0.0005, so the old value stays. The same holds for the
        // three rows below it.
        QTest::newRow("decimal-comma") << 0 << u"0,0005"_s << 0.0004;
        QTest::newRow("letters") << 1 << u"abc"_s << 0.02;
        QTest::newRow("empty") << 2 << QString() << 11.0;
        QTest::newRow("infinite") << 3 << u"Infinity"_s << 1.0;
        QTest::newRow("decimal-point") << 0 << u"0.0005"_s << 0.0005;
        QTest::newRow("elevation") << 4 << u"0.8"_s << 0.8;
    }
    void submitsTakeNumbersOnly()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(double, value);
        CarData car;
        // The car keeps its default configuration, whose constants are looked up under "0".
        car.consumptionConstants.insert(u"0"_s, QList<double>{0.0004, 0.02, 11.0, 1.0});
        const Test::LogCapture log;
        const auto screen = open(car);
        const bool taken = screen->submit(static_cast<ConsumptionField>(field), text);
        // Whether the text is accepted is left to the parser, so a row states only the resulting
        // value. A rejected text must also leave an error in the log.
        QCOMPARE(taken, parseTypedDecimal(text).has_value());
        QCOMPARE(log.errors().isEmpty(), taken);
        // Fields 0 to 3 are positions in the list of constants; field 4 is a member of the car.
        const double actual =
            field == 4 ? screen->car()->elevationEnergyFactor : constantsOf(*screen->car(), u"0"_s)[field];
        QCOMPARE(actual, value);
    }

    void fitGivesTheParabolaBack()
    {
        const auto car = addCar();
        // Five different speeds, more than the three a parabola needs, all exactly on the curve;
        // the fit must return its coefficients with an error of zero.
        for (const double speed : {50.0, 80.0, 100.0, 120.0, 130.0})
            addMeasurement(car->id, speed);
        // A negative drop means that the battery was fuller at the end than at the start.
        addMeasurement(car->id, 90.0, 10.0, u"112"_s, -2.0); // charged on the way: counted, not fitted
        addMeasurement(car->id, 60.0, 0.0);                  // no distance: counted, not fitted
        addMeasurement(car->id, 70.0, 10.0, u"0"_s);         // another configuration: not loaded

        const auto screen = open(*car);
        // Makes the fake view accept the offer to save, so the fitted values are applied during
        // the call below.
        m_view->saveValues = true;
        // Drops what opening the screen may have requested, so that the check for car requests
        // covers the calculation alone.
        m_session->clearRequests();
        Test::await(screen->calculateConstantsFromMeasurements());

        QCOMPARE(m_view->reports.size(), 1);
        const auto &report = m_view->reports[0];
        QCOMPARE(report.title, u"Calculated values"_s);
        QVERIFY(report.offerSave);
        // Seven measurements are reported: five usable ones and the two that are counted but not
        // fitted. The one for configuration 0 is missing from the number. The text is compared to
        // the last character, punctuation included.
        QCOMPARE(report.text, u"Number of measured values used to calculate the constants: 7\n------------\n"
                              u"Calculated air resistant value: 0.00050\n"
                              u"Calculated tyre resistance value: 0.030\n"
                              u"Calculated basis consumption value; 12.00 \n------------\n"
                              u"Calculated error value; 0.00\n\n"_s +
                                  globalData().languageTexts.fitNote);

        // "Save values": fields and constants take the rounded figures; the factor and the elevation
        // factor stay, other configurations too, and nothing is stored yet.
        QCOMPARE(screen->field(ConsumptionField::airResistance).text(), u"0.00050"_s);
        QCOMPARE(screen->field(ConsumptionField::rollingResistance).text(), u"0.030"_s);
        QCOMPARE(screen->field(ConsumptionField::basisConsumption).text(), u"12.00"_s);
        QCOMPARE(constantsOf(*screen->car(), u"112"_s), QList<double>({0.0005, 0.03, 12.0, 1.2}));
        QCOMPARE(constantsOf(*screen->car(), u"0"_s), QList<double>({0.0003, 0.01, 10.0, 1.0}));
        QCOMPARE(screen->car()->elevationEnergyFactor, 1.25);
        // The car in the list still has its old constants: applying a fit changes the controller's
        // copy and nothing else.
        QCOMPARE(constantsOf(*car, u"112"_s), QList<double>({0.0004, 0.02, 11.0, 1.2}));
        QCOMPARE(carDataRequests(), QStringList());
        // The chart shows the usable measurements and the fitted curve.
        QCOMPARE(screen->measurementPoints().size(), 5);
        QCOMPARE(screen->fittedCurvePoints().size(), 31);
        // The fitted curve shows the bare parabola, 20 at 100 km/h. With the manual factor of 1.2
        // it would be 24.
        QVERIFY(std::abs(screen->fittedCurvePoints()[10].y() - parabola(100)) < 1e-6);

        // The save writes exactly the fitted constants into this configuration.
        screen->saveCarConsumption();
        // The list entry is replaced at once, while the backend row follows later and has to be
        // waited for.
        QCOMPARE(globalLists().carList.last(), screen->car());
        // The row has existed since addCar(), so finding it would prove nothing. That it has
        // become the active car shows that the save arrived.
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_session->fixture.sqlRows(u"SELECT 1 FROM \"carData\" WHERE id = $1 AND \"activeCar\""_s, {car->id})
                 .empty(),
            10000);
        const Json row = m_session->fixture.sqlRows(u"SELECT * FROM \"carData\" WHERE id = $1"_s, {car->id})[0];
        // The column holds JSON as text; it is parsed so that spacing and the order of the keys do
        // not matter.
        const Json stored = Json::parse(row["consumptionConstants"].get<std::string>());
        QVERIFY2(stored == Json::parse(R"({"0":[0.0003,0.01,10.0,1.0],"112":[0.0005,0.03,12.0,1.2]})"),
                 stored.dump().c_str());
        QCOMPARE(row["elevationEnergyFactor"].get<double>(), 1.25);
        QCOMPARE(row["actualCarConfiguration"].get<int>(), 112);
    }

    // A parabola has three unknowns and needs three different speeds. Repeating a speed adds
    // measurements but no new equation, so three or four of them can still be too few.
    void fewerThanThreeSpeedsApplyNothing_data()
    {
        QTest::addColumn<QList<double>>("speeds");
        QTest::newRow("none") << QList<double>{};
        QTest::newRow("one-speed-thrice") << QList<double>{100.0, 100.0, 100.0};
        QTest::newRow("two-speeds") << QList<double>{80.0, 120.0, 80.0, 120.0};
    }
    void fewerThanThreeSpeedsApplyNothing()
    {
        QFETCH(QList<double>, speeds);
        const auto car = addCar();
        for (const double speed : speeds)
            addMeasurement(car->id, speed);
        const auto screen = open(*car);
        // The view would accept, but nothing may be offered; the constants must stay even so.
        m_view->saveValues = true;
        Test::await(screen->calculateConstantsFromMeasurements());
        QCOMPARE(m_view->reports.size(), 1);
        QVERIFY(!m_view->reports[0].offerSave);
        const QString &text = m_view->reports[0].text;
        // The number still counts every measurement loaded, here 0, 3 or 4, although no fit came
        // of them.
        QVERIFY(
            text.startsWith(u"Number of measured values used to calculate the constants: %1\n"_s.arg(speeds.size())));
        QVERIFY(text.contains(globalData().languageTexts.fitNotPossible));
        // Solving an unsolvable system would divide by zero, and the result must not reach the
        // user as text.
        QVERIFY(!text.contains(u"nan"_s, Qt::CaseInsensitive));
        QCOMPARE(constantsOf(*screen->car(), u"112"_s), QList<double>({0.0004, 0.02, 11.0, 1.2}));
        QCOMPARE(screen->field(ConsumptionField::airResistance).text(), u"0.00040"_s);
        QVERIFY(screen->fittedCurvePoints().isEmpty());
    }

    void errorValueGrowsWithTheError()
    {
        auto car = std::make_shared<CarData>();
        car->batteryNettoSizekWh = 60.0;
        // The model is given the car by id, so the car with its battery size has to be in the list
        // before the model is built.
        globalLists().carList = {car};
        const auto measured = [&car](double speed, double per100Km) {
            CarConsumptionMeasurement m;
            m.carId = car->id;
            m.speed = speed;
            // Over 100 km the consumption per 100 km is simply the energy used: 20 kWh of 60 lower
            // the charge from 90 to 56.67 percent.
            m.distance = 100.0;
            m.socStart = 90.0;
            m.socEnd = 90.0 - per100Km / 60.0 * 100.0;
            return m;
        };
        // Scattered points: r² well below 1, so the error value is well above 0.
        const ConsumptionRegressionModel model(
            car->id, {measured(50, 20), measured(60, 10), measured(70, 22), measured(80, 11), measured(90, 25)});
        // The fit result is optional, so it is tested before it is read. A least-squares parabola
        // through these five points has an r² of about 0.31, which makes the error value about
        // 0.69.
        QVERIFY(model.r2 && *model.r2 < 0.5);
        const QString report = composeFitReport(5, model);
        QVERIFY(report.contains(u"Calculated error value; "_s + fixedText(1.0 - *model.r2, 2) + u"\n\n"_s));
    }

    // The typed 15 lives in the controller's copy and is dropped with it. Closing has to tell both
    // the view and the callback, each exactly once.
    void backWithoutSaveKeepsTheCar()
    {
        const auto car = addCar();
        const auto screen = open(*car);
        screen->submit(ConsumptionField::basisConsumption, u"15"_s);
        screen->closeConsumptionScreen();
        QCOMPARE(m_view->closes, 1);
        QCOMPARE(m_closes, 1);
        QCOMPARE(constantsOf(*car, u"112"_s)[2], 11.0);
        QCOMPARE(globalLists().carList.last(), car);
        QCOMPARE(carDataRequests(), QStringList());
    }

    void chartFollowsOnlyOnRedraw()
    {
        const auto car = addCar();
        // Takes height before width, while resize() takes width before height; both describe the
        // same window of 410 by 900.
        updateUiScaleFactors(900, 410);
        CarConsumptionScreen screen(*car, [] {});
        screen.resize(410, 900);
        screen.show();
        // Without a shown window the layout has no final sizes, and the click and the height check
        // below depend on them.
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The curve as the charts module draws it.
        const auto curveAt100 = [&screen] {
            // The series is looked up on every call, as a redraw may replace it. Point 10 is the
            // one at 100 km/h. Without a curve the result is NaN, for which the checks against a
            // bound fail.
            for (QAbstractSeries *series : screen.chart()->findChild<QChartView *>()->chart()->series()) {
                if (auto *curve = qobject_cast<QSplineSeries *>(series))
                    return curve->at(10).y();
            }
            return qQNaN();
        };
        const double before = curveAt100();
        // The stored constants give 17 at 100 km/h; the drawn curve includes the manual factor, so
        // 20.4 is expected.
        QVERIFY(std::abs(before - 1.2 * 17.0) < 1e-9);

        // Typed without Enter: nothing. Enter: the constant, but the chart only on redraw.
        QLineEdit *field = screen.fieldWidget(ConsumptionField::manualFactor)->lineEdit();
        field->setText(u"1.0"_s);
        QCOMPARE(constantsOf(*screen.controller().car(), u"112"_s)[3], 1.2);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(constantsOf(*screen.controller().car(), u"112"_s)[3], 1.0);
        QCOMPARE(curveAt100(), before);
        QTest::mouseClick(reinterpret_cast<QWidget *>(screen.refreshButton()), Qt::LeftButton);
        QVERIFY(std::abs(curveAt100() - 17.0) < 1e-9);

        // The chart's height follows the window.
        const int tall = screen.chart()->height();
        updateUiScaleFactors(700, 410);
        screen.resize(410, 700);
        QTRY_COMPARE(screen.chart()->height(), tall - 200);
    }

    void thinsToThePixelGrid()
    {
        QList<QPointF> points;
        // Scatters points over the range in a fixed, repeatable pattern, far more of them than
        // there are cells, so that many must be dropped.
        for (int i = 0; i < 20000; ++i)
            points.append(QPointF(std::fmod(i * 7.31, 300.0), 10.0 + std::fmod(i * 3.17, 40.0)));
        points.append(QPointF(150, 500)); // outside the range: kept
        const QList<QPointF> thinned = thinToPixelGrid(points, QRectF(0, 0, 300, 60), QSizeF(300, 200), 3.0);
        // 300 by 200 pixels in cells of 3 make 100 columns and 66.7 rows. The bound allows for
        // cells at the edges and adds the one point outside the range.
        QVERIFY(thinned.size() <= 101 * 68 + 1);
        // Guards the other side: thinning must not discard much more than the grid demands.
        QVERIFY(thinned.size() > 1000);
        QCOMPARE(thinned.first(), points.first());
        QVERIFY(thinned.contains(QPointF(150, 500)));
        // No two kept points share a cell of 3 × 3 pixels.
        QSet<qint64> cells;
        for (const QPointF &p : thinned) {
            // Points outside the range are kept without a cell, so they are exempt from the check.
            if (p.y() > 60)
                continue;
            // Column times 1000 plus row is unique, as there are fewer than 1000 rows. The point
            // 150, 30 lies at pixel 150, 100, in column 50 and row 33, which gives 50033.
            const qint64 cell = qint64(p.x() / 3.0) * 1000 + qint64(p.y() * 200.0 / 60.0 / 3.0);
            QVERIFY(!cells.contains(cell));
            cells.insert(cell);
        }
        // Empty sizes keep everything.
        QCOMPARE(thinToPixelGrid(points, QRectF(), QSizeF(300, 200), 3.0).size(), points.size());
    }
};

} // namespace velumo

// One test shows the real screen, so an application with widget support is needed here.
QTEST_MAIN(velumo::CarConsumptionTest)
#include "car_consumption_test.moc"
