/*
 * Checks the map form in which trips and their stations are written: the keys and their order, the
 * encoding of states and dates, and the refusal of numbers that JSON cannot hold. A fixed sample
 * trip with two stations supplies the stored-text comparison, the consumption check and the
 * refusal cases, so a changed sample value can alter the golden texts as well. Where a form is
 * compared as text, the random identifiers are pinned first; the tests about identifiers leave
 * them as drawn and look only at their form or at whether they differ.
 */
#include "model/triplog.h"

#include "model/uuid.h"
#include "support/test_data.h"

#include <QtTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

// The time is taken in the machine's own zone, so the instant behind it depends on where the test
// runs, while date and clock time stay as given.
QDateTime local(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::LocalTime);
}

// The id handed in is the trip's and becomes the station's id. Apart from index and type, both
// stations of the sample carry the same values.
TriplogStation sampleStation(const QString &triplogId, int index, RoutePointType type)
{
    TriplogStation station = TriplogStation::create({
        .id = triplogId,
        .index = index,
        .triplogStationType = type,
        .name = u"Rasthof Irschenberg"_s,
        .address = u"Irschenberg 1, 83737 Irschenberg"_s,
        .position = {47.8336, 11.9171},
        .socReached = 54.5,
        .socLeaved = 80.0,
        .distanceToTriplogStation = 52.3,
        .reachedTripStationDateTime = local(2024, 5, 17, 9, 12, 0),
        .leaveTripStationDateTime = local(2024, 5, 17, 9, 41, 30, 125),
    });
    // TriplogStation::create draws a new identifier on each call, which would make the written
    // text differ from run to run. Both sample stations get this one value, so it cannot tell them
    // apart; a test about distinct identifiers has to call create itself.
    station.triplogStationId = u"5b0c2d4e-8f10-4a21-9b32-c4d5e6f70812"_s; // fixed for the golden text
    return station;
}

// Builds a new value on each call, so a test may spoil its own copy. The quotation marks and
// umlauts in the texts bring escaping and non-ASCII characters into the golden text.
Triplog sampleTriplog()
{
    const QString id = u"0f6c1a52-3b7d-4e8a-9c1f-2d3e4f5a6b7c"_s;
    return Triplog::create({
        .triplogState = TriplogState::active,
        .id = id,
        .name = u"Dienstfahrt \"Salzburg\""_s,
        .startTripDateTime = local(2024, 5, 17, 8, 30, 15, 250),
        .endTripDateTime = local(2024, 5, 17, 10, 2, 0),
        .changeDateTime = local(2024, 5, 17, 10, 2, 1),
        .startKmMileage = 12000,
        .endKmMileage = 12142.7,
        .distance = 142.7,
        .fromPlace = {48.137154, 11.576124},
        .toPlace = {47.80949, 13.05501},
        .fromPlaceAddress = u"Marienplatz 1, 80331 München"_s,
        .toPlaceAddress = u"Residenzplatz 1, 5020 Salzburg"_s,
        .tripLogType = TriplogType::office,
        .reasonForTrip = u"Kundentermin"_s,
        .carPlateNumber = u"M-EV 2024"_s,
        .carName = u"Blue"_s,
        .carDescription = u"ID.3 Pro S"_s,
        .carMilage = 12142.7,
        .driverName = u"Anna Berger"_s,
        .driverAddress = u"Lindenweg 4"_s,
        .driverPostcode = u"80331"_s,
        .driverCity = u"München"_s,
        .driverUserId = u"9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d"_s,
        .triplogStations = QList<TriplogStation>{sampleStation(id, 0, RoutePointType::start),
                                                 sampleStation(id, 1, RoutePointType::chargingStation)},
        .consumptionSOC = 38,
        .triplogColor = Color{0xFF00FF00},
    });
}

// Lists the keys in the order the map yields them. The order check relies on Json keeping the
// order of insertion: id, modelState, triplogState is not alphabetical, so a sorting map would
// fail it.
QStringList keysOf(const Json &map)
{
    QStringList keys;
    for (const auto &item : map.items())
        keys.append(fromStd(item.key()));
    return keys;
}

} // namespace

// Qt Test finds the tests by slot name. A slot ending in _data fills the rows for the slot without
// that ending, so the two have to be renamed together.
class TriplogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void writesMapForm_data()
    {
        QTest::addColumn<QString>("golden");
        QTest::addColumn<QByteArray>("written");

        Triplog fresh = Triplog::init();
        fresh.id = u"00000000-0000-4000-8000-000000000000"_s; // the only field init draws at random
        QTest::newRow("new-trip") << u"model/triplog-new.json"_s << toJsonText(fresh.toMap());
        QTest::newRow("recorded-trip") << u"model/triplog-recorded.json"_s << toJsonText(sampleTriplog().toMap());
        // Takes the second station, whose type is chargingStation rather than start.
        QTest::newRow("station") << u"model/triplog-station.json"_s
                                 << toJsonText(sampleTriplog().triplogStations.at(1).toMap());
    }
    void writesMapForm()
    {
        QFETCH(QString, golden);
        QFETCH(QByteArray, written);
        QVERIFY(Test::matchesGolden(golden, written));
    }

    void newTripMapHasTheTwentyEightKeysInOrder()
    {
        const Json map = Triplog::init().toMap();
        const QStringList expected{
            u"id"_s,
            u"modelState"_s,
            u"triplogState"_s,
            u"name"_s,
            u"startTripDateTime"_s,
            u"endTripDateTime"_s,
            u"changeDateTime"_s,
            u"startKmMileage"_s,
            u"endKmMileage"_s,
            u"distance"_s,
            u"fromPlace"_s,
            u"toPlace"_s,
            u"fromPlaceAddress"_s,
            u"toPlaceAddress"_s,
            u"tripLogType"_s,
            u"reasonForTrip"_s,
            u"carPlateNumber"_s,
            u"carName"_s,
            u"carDescription"_s,
            u"carMilage"_s,
            u"driverName"_s,
            u"driverAddress"_s,
            u"driverPostcode"_s,
            u"driverCity"_s,
            u"driverUserId"_s,
            u"consumptionSOC"_s,
            u"consumptionAverage"_s,
            u"consumptionkWHcomplete"_s,
        };
        // Comparing whole lists checks number, spelling and order at once: an added, lost, renamed
        // or swapped key fails here.
        QCOMPARE(keysOf(map), expected);
        QCOMPARE(map.at("triplogState").get<int>(), 2); // TriplogState has no index 1
        QCOMPARE(map.at("modelState").get<int>(), 0);
        // A trip without a start does not write null or leave the key out. It carries a date in
        // 1900, with three digits of milliseconds and no zone suffix.
        QCOMPARE(map.at("startTripDateTime").get<std::string>(), "1900-01-01T00:00:00.000");
        // The identifier is random, so only its form can be checked.
        QVERIFY(isUuidText(fromStd(map.at("id").get<std::string>())));
    }

    void createStartsTheConsumptionFiguresAtZero()
    {
        const Triplog trip = sampleTriplog();
        // sampleTriplog passes neither a model state nor the two figures below, so these values
        // come from create itself.
        QCOMPARE(trip.modelState, ModelState::filled);
        QCOMPARE(trip.consumptionAverage, 0.0);
        QCOMPARE(trip.consumptionkWHcomplete, 0.0);
        QCOMPARE(trip.consumptionSOC, 38.0);
    }

    void stationsOfOneTripShareItsIdButNotTheirOwn()
    {
        // Both calls pass the same arguments, so a difference between the two identifiers can only
        // come from create.
        const auto make = [] {
            return TriplogStation::create({
                .id = u"trip-1"_s,
                .index = 0,
                .triplogStationType = RoutePointType::start,
                .name = QString(),
                .address = QString(),
                .position = LatLng{},
                .socReached = 0.0,
                .socLeaved = 0.0,
                .distanceToTriplogStation = 0.0,
                .reachedTripStationDateTime = emptyDate(),
                .leaveTripStationDateTime = emptyDate(),
            });
        };
        const TriplogStation first = make();
        const TriplogStation second = make();
        QCOMPARE(first.id, u"trip-1"_s);
        QCOMPARE(second.id, u"trip-1"_s);
        QVERIFY(isUuidText(first.triplogStationId));
        QVERIFY(first.triplogStationId != second.triplogStationId);
    }

    // A non-finite figure cannot be written as a JSON number; the writer refuses it and names the key
    // rather than writing null.
    void refusesNonFiniteNumbers_data()
    {
        // The number picks the case in the test's switch; record and key are what the error has to
        // name.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("key");
        QTest::newRow("trip-distance-nan") << 0 << u"Triplog"_s << u"distance"_s;
        QTest::newRow("trip-from-place-infinite") << 1 << u"Triplog"_s << u"fromPlace"_s;
        QTest::newRow("trip-soc-infinite") << 2 << u"Triplog"_s << u"consumptionSOC"_s;
        QTest::newRow("station-soc-nan") << 3 << u"TriplogStation"_s << u"socReached"_s;
    }
    void refusesNonFiniteNumbers()
    {
        QFETCH(int, field);
        QFETCH(QString, record);
        QFETCH(QString, key);
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        constexpr double inf = std::numeric_limits<double>::infinity();
        Triplog trip = sampleTriplog();
        // This is a copy, so case 3 spoils the station alone and leaves the trip's numbers finite.
        TriplogStation station = trip.triplogStations.first();
        switch (field) {
        case 0:
            trip.distance = nan;
            break;
        case 1:
            trip.fromPlace.latitude = inf;
            break;
        case 2:
            // Negative infinity, so that both signs are covered together with the latitude above.
            trip.consumptionSOC = -inf;
            break;
        case 3:
            station.socReached = nan;
            break;
        }
        // Only MapFormError counts as a refusal. If toMap returns, QFAIL ends the test; an
        // exception of another type is not caught here.
        try {
            (void)(field == 3 ? station.toMap() : trip.toMap());
            QFAIL("a non-finite number was written");
        } catch (const MapFormError &error) {
            QCOMPARE(fromStd(error.record()), record);
            // A prefix is enough, because the key may say more than the field's name: for
            // fromPlace the bad number lies in its latitude.
            QVERIFY2(fromStd(error.key()).startsWith(key), error.what());
        }
    }
};

} // namespace velumo

QTEST_GUILESS_MAIN(velumo::TriplogTest)
#include "triplog_test.moc"
