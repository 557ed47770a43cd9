/*
 * Checks how car records and consumption measurements travel between the app's global lists and
 * the backend tables. A test inserts rows directly or saves a record, awaits the operation, then
 * compares three things: the returned records, the requests sent and the rows left in the table.
 * One backend session serves the whole run, while a new user and reset global data before a test
 * keep its rows and lists apart. Active-car switches continue after the awaited call returns, so a
 * test waits for the expected number of requests before it reads the active row.
 */
#include "backend/car_operations.h"
#include "backend/notification_operations.h"
#include "model/dates.h"
#include "support/log_capture.h"
#include "support/test_data.h"
#include "table_test_support.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace velumo {

// Request counts run from the last clearRequests(), so a wait gives a running total. The recurring
// costs are one request for a reload, two for an active-car switch, and four for a save: a look-up
// by id, the write, and a switch. A change to the number of requests in any of these paths shifts
// the totals passed to settle().
class CarsBackendTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Test::TableSession> m_session;
    // The user signed in for the current test; helpers take the default owner and part of the row
    // ids from it, so it must be set before addCar() runs.
    Test::UserSession m_me;
    // Never reset between tests, so the numeric part of a car id does not repeat within a run.
    int m_counter = 0;

    /** A car row of the signed-in user with a fresh id sorting after the previous one's. */
    QString addCar(Json columns = Json::object())
    {
        // The number is padded to three digits, giving ids such as car-001-… and car-002-…. Loads
        // order by id as text, so the padding makes that order equal the insertion order up to
        // 999; without it, 10 would sort before 9.
        const QString id = u"car-%1-%2"_s.arg(++m_counter, 3, 10, QChar(u'0')).arg(m_me.userId.left(8));
        columns["id"] = id.toStdString();
        // The owner and the active flag are filled in only when the caller left them out, whereas
        // the id is always overwritten.
        if (!columns.contains("userId"))
            columns["userId"] = m_me.userId.toStdString();
        // An inactive default matters for the counts: reloading an active row starts a switch of
        // two more requests, reloading an inactive one does not.
        if (!columns.contains("activeCar"))
            columns["activeCar"] = false;
        // The insert does not show up among the session's recorded requests, so a test may add
        // rows after clearRequests() without changing its expected totals.
        m_session->insertRow(u"carData"_s, columns);
        return id;
    }

    // Joins all active ids with commas. Comparing the result with a single id therefore proves two
    // things at once: that this car is active and that no other car of the user is.
    QString activeCarsOf(const QString &userId)
    {
        const Json rows = m_session->fixture.sqlRows(
            u"SELECT id FROM \"carData\" WHERE \"userId\" = $1 AND \"activeCar\" ORDER BY id"_s, {userId});
        QStringList ids;
        for (const Json &row : rows)
            ids.append(QString::fromStdString(row["id"].get<std::string>()));
        return ids.join(u',');
    }

    // Keeps the order of the list, so a comparison with expected ids also checks the sorting.
    static QStringList idsOf(const QList<std::shared_ptr<CarData>> &cars)
    {
        QStringList ids;
        for (const auto &car : cars)
            ids.append(car->id);
        return ids;
    }

    /** Waits until `count` REST requests have been answered since the log was cleared: the
     *  active-car switches run without anyone waiting for them. */
    void settle(int count) { QTRY_COMPARE_WITH_TIMEOUT(m_session->answeredRequests(), count, 10000); }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_session = std::make_unique<Test::TableSession>();
    }

    // Qt Test runs this before each test function and before each data row, so the rows of
    // carRows() also get a user of their own. Clearing the requests comes last, so that signing in
    // does not count towards a test's totals.
    void init()
    {
        resetGlobalData();
        m_me = m_session->fixture.newUser(u"driver"_s);
        m_session->signInAs(m_me);
        m_session->clearRequests();
    }

    void cleanupTestCase() { m_session.reset(); }

    // Follows the active flag through a load, a save of another car, an explicit choice and a save
    // of the current car. The steps build on each other: the car left active by one is the
    // starting point of the next.
    void activeCarSwitch()
    {
        const QString a = addCar({{"name", "A"}});
        const QString b = addCar({{"name", "B"}, {"activeCar", true}});

        const auto cars = Test::await(reloadCars());
        QCOMPARE(idsOf(cars), QStringList({a, b}));
        QCOMPARE(idsOf(globalLists().carList), QStringList({a, b}));
        // The active row is the current car, the same object as the list's entry.
        QCOMPARE(globalLists().currentCar, cars[1]);
        QCOMPARE(cars[0]->modelState, ModelState::filled);
        // One GET for the load plus the two PATCH requests of the switch it started for B.
        settle(3);
        QCOMPARE(activeCarsOf(m_me.userId), b);
        const QString mine = u"userId=eq."_s + m_me.userId;
        const QStringList lines = m_session->requestLines();
        // The load filters by the signed-in user and sorts by id, on which the order of the list
        // rests.
        QCOMPARE(lines.first(), u"GET carData?select=*&"_s + mine + u"&order=id.asc.nullslast"_s);
        QVERIFY(lines.contains(u"PATCH carData?id=eq."_s + b + u'&' + mine));
        QVERIFY(lines.contains(u"PATCH carData?"_s + mine + u"&id=neq."_s + b));

        // Storing A (not the current car) makes it active in the backend; the current car stays B.
        auto changed = std::make_shared<CarData>(cars[0]->copy());
        // The edit is made on a copy, so the entry in the global list stays as loaded until
        // storeCar() gets the new object.
        changed->name = u"A changed"_s;
        m_session->clearRequests();
        const auto stored = Test::await(storeCar(changed));
        QCOMPARE(stored.size(), 2);
        // The list now holds the very object that was passed in, at A's old position, so B is
        // still at index 1 for the later setActiveCar() call.
        QCOMPARE(stored[0], changed);
        QCOMPARE(globalLists().currentCar->id, b);
        // Look-up, write and two switch requests.
        settle(4);
        QCOMPARE(activeCarsOf(m_me.userId), a);
        const auto requests = m_session->requests();
        // The look-up finds the id, so the save becomes a PATCH; an id without a row leads to a
        // POST, as saveWritesTheColumnsInOrder() shows.
        QCOMPARE(requests[0].line, u"GET carData?select=id&id=eq."_s + a + u'&' + mine);
        QCOMPARE(requests[1].line, u"PATCH carData?id=eq."_s + a + u'&' + mine);
        // The id stands only in the filter, and the active flag is left to the two switch requests
        // that follow, so the write itself cannot change which car is active.
        QVERIFY(!requests[1].body.contains("id") && !requests[1].body.contains("activeCar"));
        // The order counts here: first the chosen car is set active, then the user's other cars
        // are set inactive by one request that excludes its id.
        const QStringList activeSwitch = {requests[2].line, requests[3].line};
        QCOMPARE(activeSwitch, QStringList({u"PATCH carData?id=eq."_s + a + u'&' + mine,
                                            u"PATCH carData?"_s + mine + u"&id=neq."_s + a}));
        // The flag is sent as the text TRUE or FALSE, not as a JSON boolean.
        QVERIFY(requests[2].body == nlohmann::ordered_json({{"activeCar", "TRUE"}}));
        QVERIFY(requests[3].body == nlohmann::ordered_json({{"activeCar", "FALSE"}}));

        // Choosing B again makes it current at once and active in the backend.
        m_session->clearRequests();
        // Unlike storeCar(), this changes the current car in memory without waiting for the
        // backend; only the table needs settle().
        setActiveCar(globalLists().carList[1]);
        QCOMPARE(globalLists().currentCar->id, b);
        settle(2);
        QCOMPARE(activeCarsOf(m_me.userId), b);

        // Storing the current car keeps it current (and active: two switches, then the save's).
        auto current = std::make_shared<CarData>(globalLists().currentCar->copy());
        current->actualSOC = 55.0;
        m_session->clearRequests();
        Test::await(storeCar(current));
        QCOMPARE(globalLists().currentCar, current);
        // Two requests from making the stored object current, then four from the save: look-up,
        // write and its own switch.
        settle(6);
        QCOMPARE(activeCarsOf(m_me.userId), b);
    }

    // With two rows marked active, the one later in id order wins, because the load takes them in
    // turn and the last replaces the one before.
    void lastActiveRowBecomesTheCurrentCar()
    {
        addCar({{"activeCar", true}});
        const QString second = addCar({{"activeCar", true}});
        addCar();
        const auto cars = Test::await(reloadCars());
        QCOMPARE(cars.size(), 3);
        QCOMPARE(globalLists().currentCar->id, second);
        // Each active row started its own switch (two requests each); let them finish.
        settle(5);
    }

    // Each row gives the columns of one car as JSON text, whether the load accepts it, and how
    // many error lines it writes.
    void carRows_data()
    {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<int>("logLines");

        QTest::newRow("owner-and-id-only") << u"{}"_s << true << 0;
        // The constants hold a null under key 0, which must be accepted as an entry without
        // figures. Roof type 4 is still accepted, while 5 in the next row is not.
        QTest::newRow("filled") << u"{\"name\":\"Zoe\",\"carColor\":\"FF00FF00\",\"maximumSpeedKmh\":140,"
                                   u"\"carConsumptionRoofType\":4,\"consumptionConstants\":\"{\\\"111\\\":[0.0004,0.02,"
                                   u"11,1],\\\"0\\\":null}\",\"calculatedCharging\":\"{\\\"x\\\":1}\","
                                   u"\"carImageUint8ListString\":\"iVBORw0KGgo=\"}"_s
                                << true << 0;
        QTest::newRow("roof-5-refused") << u"{\"carConsumptionRoofType\":5}"_s << false << 1;
        QTest::newRow("tyre-4-refused") << u"{\"carConsumptionTyreType\":4}"_s << false << 1;
        // An empty colour is refused, although a missing one loads as transparent black.
        QTest::newRow("empty-colour-refused") << u"{\"carColor\":\"\"}"_s << false << 1;
        // Two lines, because the text already fails to parse in _getMap and carLoad then reports
        // the column. The next row holds valid JSON of the wrong kind, which only carLoad reports.
        QTest::newRow("constants-not-json") << u"{\"consumptionConstants\":\"x\"}"_s << false << 2;
        QTest::newRow("constants-a-list") << u"{\"consumptionConstants\":\"[]\"}"_s << false << 1;
        QTest::newRow("charging-not-an-object") << u"{\"calculatedCharging\":\"3\"}"_s << false << 1;
        QTest::newRow("picture-not-base64") << u"{\"carImageUint8ListString\":\"not base64!\"}"_s << false << 1;
    }

    // Puts the tested car between two plain ones. Their ids sort in insertion order, so the result
    // shows what happens to the rows before and after an unreadable one.
    void carRows()
    {
        QFETCH(QString, columns);
        QFETCH(bool, loads);
        QFETCH(int, logLines);

        const QString before = addCar({{"name", "before"}});
        const QString tested = addCar(Json::parse(columns.toStdString()));
        const QString after = addCar({{"name", "after"}});
        // Started after the inserts, so only what the load writes is counted.
        const Test::LogCapture log;

        const auto cars = Test::await(reloadCars());

        // A refused row ends the load rather than being skipped: the car before it is kept, and
        // the one after it is missing although it is readable.
        QCOMPARE(idsOf(cars), loads ? QStringList({before, tested, after}) : QStringList{before});
        QCOMPARE(log.errors().size(), logLines);
        if (logLines > 0)
            QVERIFY(log.errors().last().startsWith(u"SupaBaseDatabaseBackend - carLoad: carData."_s));
        // The parser's line comes first and carLoad's last, which is why the check above looks at
        // the last line.
        if (logLines == 2)
            QVERIFY(log.errors().first().startsWith(u"DatabaseBackendSupabase - _getMap: "_s));
        // A refused row leaves just one car in the list, so cars[1] below exists only for rows
        // that load.
        if (!loads)
            return;

        const CarData &car = *cars[1];
        QCOMPARE(car.userId, m_me.userId);
        if (QString::fromUtf8(QTest::currentDataTag()) == u"owner-and-id-only") {
            // These are the values for columns the row does not give; three of the figures are not
            // zero: 30.0, 1.0 and 0.5.
            QCOMPARE(car.name, QString());
            QCOMPARE(car.mileage, 0.0);
            QCOMPARE(car.recuperationFactor, 30.0);
            QCOMPARE(car.elevationEnergyFactor, 1.0);
            QCOMPARE(car.auxiliaryPowerKw, 0.5);
            QCOMPARE(car.chargingTimePer100km, 0.0);
            QCOMPARE(car.carColor, RecordColors::transparentBlack);
            QCOMPARE(car.carImage, Picture::placeholder());
            QCOMPARE(car.carImageUint8ListString, QString());
            QCOMPARE(car.carConsumptionTyreType, CarConsumptionTyreType::empty);
            QVERIFY(car.calculatedCharging == Json::object());
            // Constants under the key of configuration 0, which a car without choices has.
            ConsumptionConstants defaults;
            defaults.insert(u"0"_s, QList<double>{0.00048, 0.05, 11.0, 1.0});
            QCOMPARE(car.consumptionConstants, defaults);
            // Looks the constants up the way a configuration does, through its key, to show that
            // the default entry is reachable for this car.
            QCOMPARE(car.consumptionConstants.value(carConfigurationKey(car.actualCarConfiguration)),
                     defaults.value(u"0"_s));
        } else {
            QCOMPARE(car.name, u"Zoe"_s);
            QCOMPARE(car.carColor, (Color{0xFF00FF00}));
            QCOMPARE(car.maximumSpeedKmh, 140);
            QCOMPARE(car.carConsumptionRoofType, CarConsumptionRoofType::bicycleRack);
            QCOMPARE(car.consumptionConstants.value(u"111"_s), (QList<double>{0.0004, 0.02, 11.0, 1.0}));
            // Both halves are needed: value() gives an empty result for a missing key too, so only
            // contains() tells a stored null from no entry.
            QVERIFY(car.consumptionConstants.contains(u"0"_s) && !car.consumptionConstants.value(u"0"_s));
            QVERIFY(car.calculatedCharging == Json({{"x", 1}}));
            QCOMPARE(car.carImage, Picture::fromEncoded(QByteArray::fromBase64("iVBORw0KGgo=")));
        }
    }

    // Saves a car the table does not know yet, checks the names and order of the columns sent, and
    // loads it back to compare whole records.
    void saveWritesTheColumnsInOrder()
    {
        CarData car = CarData::init();
        car.name = u"Model"_s;
        car.consumptionConstants.insert(u"0"_s, QList<double>{0.0004, 0.02, 11.0, 1.0});
        car.calculatedCharging = Json({{"50", 12.5}});
        car.carColor = Color{0xFF112233};
        Test::await(databaseBackend().carSaveAndChange(car));
        // Look-up, POST and two switch requests; the active row may be read only after the last
        // one.
        settle(4);
        QCOMPARE(activeCarsOf(m_me.userId), car.id);

        const auto requests = m_session->requests();
        // Request 0 is the look-up, so the write is at index 1. Its column list has no activeCar;
        // the switch sets that flag.
        QCOMPARE(requests[1].line, u"POST carData"_s);
        QCOMPARE(Test::keysOf(requests[1].body), QStringList({u"userId"_s,
                                                              u"id"_s,
                                                              u"make"_s,
                                                              u"plateNumber"_s,
                                                              u"chassisNumber"_s,
                                                              u"mileage"_s,
                                                              u"name"_s,
                                                              u"description"_s,
                                                              u"batteryNettoSizekWh"_s,
                                                              u"actualSOC"_s,
                                                              u"consumptionConstants"_s,
                                                              u"maximumSpeedKmh"_s,
                                                              u"carColor"_s,
                                                              u"carImageUint8ListString"_s,
                                                              u"calculatedCharging"_s,
                                                              u"carConsumptionTyreType"_s,
                                                              u"carConsumptionRoofType"_s,
                                                              u"carConsumptionTrailerType"_s,
                                                              u"actualCarConfiguration"_s,
                                                              u"completeWeight"_s,
                                                              u"completeWeightPassengers"_s,
                                                              u"recuperationFactor"_s,
                                                              u"elevationEnergyFactor"_s,
                                                              u"auxiliaryPowerKw"_s,
                                                              u"chargingTimePer100km"_s}));
        // The constants travel as JSON text inside one column, not as a nested object, and the
        // colour as eight hex digits with alpha first.
        QVERIFY(requests[1].body["consumptionConstants"] == "{\"0\":[0.0004,0.02,11.0,1.0]}");
        QVERIFY(requests[1].body["carColor"] == "FF112233");

        // Loaded back as saved (the picture and model state aside).
        const auto cars = Test::await(reloadCars());
        // The total goes on from the four requests of the save: one GET and two switch requests
        // make seven.
        settle(7);
        QCOMPARE(cars.size(), 1);
        CarData expected = car;
        // The owner and the filled state are set on the expected record because the load supplies
        // them; all else must equal what was saved.
        expected.userId = m_me.userId;
        expected.modelState = ModelState::filled;
        QCOMPARE(*cars[0], expected);
    }

    // JSON has no form for NaN or infinity, so such a figure must stop the save before the write.
    // The logged path names the place: key 0, index 1, the second figure of the list.
    void carWithNonFiniteFiguresIsNotStored()
    {
        CarData car = CarData::init();
        car.consumptionConstants.insert(u"0"_s,
                                        QList<double>{0.0004, std::numeric_limits<double>::quiet_NaN(), 11.0, 1.0});
        const Test::LogCapture log;
        Test::await(databaseBackend().carSaveAndChange(car));
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(
            log.errors().first().startsWith(u"SupaBaseDatabaseBackend - carSaveAndChange: consumptionConstants/0/1"_s));
        // The check comes after the look-up, so one request is still sent. A refused measurement,
        // by contrast, sends none.
        QCOMPARE(m_session->requestLines().size(), 1); // the look-up only
        QVERIFY(m_session->fixture.sqlRows(u"SELECT id FROM \"carData\" WHERE id = $1"_s, {car.id}).empty());
    }

    // Tries the other user's car first and the own one second, so the last request is the one that
    // must remove a row. The userId filter in the DELETE leaves the foreign row in place even
    // though its id matches.
    void deleteReachesOnlyOwnCars()
    {
        const QString mine = addCar();
        const Test::UserSession other = m_session->fixture.newUser(u"other"_s);
        const QString theirs = u"their-car-"_s + other.userId;
        m_session->insertRow(
            u"carData"_s, {{"id", theirs.toStdString()}, {"userId", other.userId.toStdString()}, {"activeCar", false}});
        CarData car = CarData::init();
        // Only the id is set on an otherwise fresh record; that is enough for the delete, which
        // takes the owner from the session.
        car.id = theirs;
        Test::await(databaseBackend().carDelete(car));
        car.id = mine;
        Test::await(databaseBackend().carDelete(car));
        QCOMPARE(m_session->requestLines().last(), u"DELETE carData?id=eq."_s + mine + u"&userId=eq."_s + m_me.userId);
        QVERIFY(m_session->fixture.sqlRows(u"SELECT id FROM \"carData\" WHERE id = $1"_s, {mine}).empty());
        QCOMPARE(m_session->fixture.sqlRows(u"SELECT id FROM \"carData\" WHERE id = $1"_s, {theirs}).size(), size_t(1));
    }

    // Accepts the same car twice, before and after its owner has sent a share notification for it,
    // so that the notification is the only difference between failure and success.
    void sharedCarIsCopiedOnlyThroughAShareNotification()
    {
        const Test::UserSession owner = m_session->fixture.newUser(u"owner"_s);
        const QString ownerCar = u"shared-car-"_s + owner.userId;
        m_session->insertRow(u"carData"_s, {{"id", ownerCar.toStdString()},
                                            {"userId", owner.userId.toStdString()},
                                            {"name", "Shared"},
                                            {"plateNumber", "S-XY 1"},
                                            {"mileage", 12000},
                                            {"auxiliaryPowerKw", 1.5},
                                            {"batteryNettoSizekWh", 77},
                                            {"activeCar", true}});
        const Test::LogCapture log;

        // Without an offer the car stays out of reach, and nothing is stored.
        QCOMPARE(Test::await(acceptSharedCar(ownerCar, owner.userId)), std::shared_ptr<CarData>());
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(log.errors().first().startsWith(u"SupaBaseDatabaseBackend - carLoadSharedCar: "_s));
        QVERIFY(globalLists().carList.isEmpty());

        // The owner offers it.
        m_session->signInAs(owner);
        Test::await(sendNotification(NotificationData::create({.userId = m_me.userId,
                                                               .notificationClass = NotificationClass::carShare,
                                                               .messageTitle = u"Car"_s,
                                                               .messageText = u"shared"_s,
                                                               .sharedUserId = owner.userId,
                                                               .sharedUserName = u"Owner"_s,
                                                               .sharedUserImageUint8ListString = QString(),
                                                               .sharedDataId = ownerCar,
                                                               .notificationDateTime = QDateTime::currentDateTime()})));
        m_session->signInAs(m_me);
        m_session->clearRequests();

        const auto copy = Test::await(acceptSharedCar(ownerCar, owner.userId));
        QVERIFY(copy);
        QCOMPARE(m_session->requestLines().first(),
                 u"GET carData?select=*&userId=eq."_s + owner.userId + u"&id=eq."_s + ownerCar);
        // The copy is a new record with its own id and owner, so later saves cannot reach the
        // original.
        QVERIFY(copy->id != ownerCar && isUuidText(copy->id));
        QCOMPARE(copy->userId, m_me.userId);
        QCOMPARE(copy->name, u"Shared"_s);
        QCOMPARE(copy->batteryNettoSizekWh, 77.0);
        // Personal and measured values are not taken over: plate number and mileage are emptied,
        // the constants are dropped, and the auxiliary power goes from 1.5 to 0.5, the value a row
        // without that column loads with. Name and battery size are kept.
        QCOMPARE(copy->plateNumber, QString());
        QCOMPARE(copy->mileage, 0.0);
        QCOMPARE(copy->auxiliaryPowerKw, 0.5);
        QCOMPARE(copy->consumptionConstants, ConsumptionConstants());
        QCOMPARE(copy->modelState, ModelState::filled);
        QCOMPARE(idsOf(globalLists().carList), QStringList{copy->id});
        // One GET for the shared car, then the four requests of saving the copy: look-up, POST and
        // two for the switch.
        settle(5);
        QCOMPARE(activeCarsOf(m_me.userId), copy->id);
        // The owner's car is untouched.
        QVERIFY(m_session->fixture.sqlRows(u"SELECT \"activeCar\" FROM \"carData\" WHERE id = $1"_s,
                                           {ownerCar})[0]["activeCar"] == true);

        // Another car of the owner is still out of reach.
        const QString otherCar = u"other-car-"_s + owner.userId;
        m_session->insertRow(
            u"carData"_s,
            {{"id", otherCar.toStdString()}, {"userId", owner.userId.toStdString()}, {"activeCar", false}});
        // An offer covers only the car it names, not the owner's whole list. At this level a
        // refusal shows as a record in the empty state rather than as a null pointer.
        QCOMPARE(Test::await(databaseBackend().carLoadSharedCar(otherCar, owner.userId)).modelState, ModelState::empty);
    }

    // Times are held in local time in memory and sent as UTC text; the comparison of whole records
    // after loading covers the conversion both ways.
    void measurementsRoundTripInLocalTime()
    {
        const QString car = addCar();
        const QDateTime takenAt = *parseBackendDateText(u"15.07.2025 14:30:00");
        const auto measurement = CarConsumptionMeasurement::create({.carId = car,
                                                                    .socStart = 80.0,
                                                                    .socEnd = 77.5,
                                                                    .distance = 12.25,
                                                                    .speed = 96.0,
                                                                    .carConfiguration = u"111"_s,
                                                                    .measurementTimeStamp = takenAt});
        Test::await(storeCarMeasurement(measurement));
        // Differs from the first only in id and configuration, so the configuration filter alone
        // must keep it out of the result.
        auto other = measurement;
        other.id = newUuid();
        other.carConfiguration = u"0"_s;
        Test::await(storeCarMeasurement(other));
        // This row has the right car and configuration, so only the lower time bound can exclude
        // it.
        m_session->insertRow(u"carConsumptionMeasurement"_s, {{"id", "old-" + car.toStdString()},
                                                              {"carId", car.toStdString()},
                                                              {"speed", 50},
                                                              {"socStart", 50},
                                                              {"socEnd", 49},
                                                              {"distance", 2},
                                                              {"carConfiguration", "111"},
                                                              {"measurementTimeStamp", "1899-12-31T22:00:00.000Z"}});

        // A measurement is written without a look-up, so request 0 already holds its body.
        const auto requests = m_session->requests();
        QCOMPARE(Test::keysOf(requests[0].body),
                 QStringList({u"id"_s, u"carId"_s, u"speed"_s, u"socStart"_s, u"socEnd"_s, u"distance"_s,
                              u"carConfiguration"_s, u"measurementTimeStamp"_s}));
        QVERIFY(requests[0].body["measurementTimeStamp"] == toIsoText(takenAt.toUTC()).toStdString());
        m_session->clearRequests();

        const QDateTime from = *parseBackendDateText(u"01.01.1900 00:00:00");
        const QDateTime to = *parseBackendDateText(u"01.01.2100 00:00:00");
        // The upper time bound is passed before the lower one; both are sent as UTC and are
        // inclusive (gte and lte).
        const auto loaded = Test::await(databaseBackend().carMeasurementDataLoad(u"111"_s, car, to, from));
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0], measurement);
        QCOMPARE(loaded[0].measurementTimeStamp.timeSpec(), Qt::LocalTime);
        QCOMPARE(m_session->requestLines(),
                 QStringList{u"GET carConsumptionMeasurement?select=*&carId=eq."_s + car +
                             u"&carConfiguration=eq.111&measurementTimeStamp=gte."_s + toIsoText(from.toUTC()) +
                             u"&measurementTimeStamp=lte."_s + toIsoText(to.toUTC()) + u"&order=id.asc.nullslast"_s});
    }

    // The infinite distance is found before anything is sent, so the request list stays empty; the
    // error names the field by its path.
    void measurementWithNonFiniteFigureIsNotStored()
    {
        const QString car = addCar();
        auto measurement = CarConsumptionMeasurement::create({.carId = car,
                                                              .socStart = 80.0,
                                                              .socEnd = 70.0,
                                                              .distance = std::numeric_limits<double>::infinity(),
                                                              .speed = 90.0,
                                                              .carConfiguration = u"0"_s,
                                                              .measurementTimeStamp = QDateTime::currentDateTime()});
        const Test::LogCapture log;
        Test::await(storeCarMeasurement(measurement));
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(log.errors().first().startsWith(u"DatabaseBackendSupabase - carMeasurementDataSave: /distance"_s));
        QVERIFY(m_session->requestLines().isEmpty());
    }

    // An unreadable measurement ends the load as an unreadable car does: row a is returned, row b
    // has no speed, and row c is left out although it is complete.
    void measurementRowsStopTheLoadWhenUnreadable()
    {
        const QString car = addCar();
        // The id starts with the given letter, so sorting by id gives a, b, c whatever the car's
        // id is.
        const auto row = [&](const char *id, Json columns) {
            columns["id"] = std::string(id) + "-" + car.toStdString();
            columns["carId"] = car.toStdString();
            columns["carConfiguration"] = "7";
            if (!columns.contains("measurementTimeStamp"))
                columns["measurementTimeStamp"] = "2025-01-01T10:00:00.000Z";
            m_session->insertRow(u"carConsumptionMeasurement"_s, columns);
        };
        row("a", {{"speed", 10}, {"socStart", 90}, {"socEnd", 89}, {"distance", 1}});
        row("b", {{"socStart", 90}, {"socEnd", 89}, {"distance", 1}}); // no speed
        row("c", {{"speed", 10}, {"socStart", 90}, {"socEnd", 89}, {"distance", 1}});
        const Test::LogCapture log;
        const auto loaded = Test::await(databaseBackend().carMeasurementDataLoad(
            u"7"_s, car, *parseBackendDateText(u"01.01.2100 00:00:00"), *parseBackendDateText(u"01.01.1900 00:00:00")));
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0].id, u"a-"_s + car);
        // The stored text is 10:00 UTC; the loaded time is expected as the same moment in local
        // time.
        QCOMPARE(loaded[0].measurementTimeStamp, QDateTime(QDate(2025, 1, 1), QTime(10, 0), Qt::UTC).toLocalTime());
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(log.errors().first().startsWith(
            u"DatabaseBackenSupabase - carMeasurementDataLoad: carConsumptionMeasurement.speed"_s));
    }
};

} // namespace velumo

// Runs the tests with an event loop but without a GUI. The moc include after it is needed because
// a class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(velumo::CarsBackendTest)
#include "cars_backend_test.moc"
