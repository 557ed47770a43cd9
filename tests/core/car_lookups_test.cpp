/*
 * Tests how a car is looked up by id or plate, how the active car is recognised, which names the
 * configuration types show, and how missing consumption constants are filled in. Everything runs
 * against the global data and lists, so init() resets them and puts in the same three cars before
 * each test. The default constants are shared by all cars, which is why the last test also changes
 * one car's list and looks at the defaults again.
 */
#include "core/car_lookups.h"
#include "core/global_data.h"
#include "core/global_lists.h"

#include "support/test_data.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace velumo {

/** The car lookups over the global car list and the shown names of the configuration types. */
class CarLookupsTest : public QObject {
    Q_OBJECT

    static std::shared_ptr<CarData> car(const QString &id, const QString &plate)
    {
        auto made = std::make_shared<CarData>();
        made->id = id;
        made->plateNumber = plate;
        // Sets listed cars apart from the default record that a failed lookup gives, whose state
        // is empty.
        made->modelState = ModelState::filled;
        return made;
    }

private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }
    void init()
    {
        resetGlobalData();
        // Two cars share the id "b", so a lookup by that id has to settle on the earlier one,
        // index 1.
        globalLists().carList = {car(u"a"_s, u"S-VM 100"_s), car(u"b"_s, u"M-EV 7"_s), car(u"b"_s, u"twin"_s)};
    }

    void findsTheListsOwnRecord()
    {
        // Comparing shared pointers compares addresses, so a copy with equal fields would fail
        // here.
        QCOMPARE(findCarById(u"b"_s), globalLists().carList[1]);
        QCOMPARE(findCarByPlateNumber(u"M-EV 7"_s), globalLists().carList[1]);
    }

    void missingCarIsANewDefaultOutsideTheList_data()
    {
        QTest::addColumn<QString>("plate");
        // None of these plates equals "M-EV 7" exactly: a lookup that ignored case or trimmed
        // blanks would find the car and fail the test.
        QTest::newRow("other-case") << u"m-ev 7"_s;
        QTest::newRow("extra-blank") << u"M-EV 7 "_s;
        QTest::newRow("empty") << QString();
    }
    void missingCarIsANewDefaultOutsideTheList()
    {
        QFETCH(QString, plate);
        const auto first = findCarByPlateNumber(plate);
        const auto second = findCarByPlateNumber(plate);
        QVERIFY(!globalLists().carList.contains(first));
        QCOMPARE(first->modelState, ModelState::empty);
        QCOMPARE(first->batteryNettoSizekWh, 0.0);
        // Two misses with the same plate give two records with different ids, so a caller cannot
        // mistake one for the other.
        QVERIFY(first->id != second->id);
        // Still the three cars from init(): a miss must not add its record to the list.
        QCOMPARE(globalLists().carList.size(), 3);
        QVERIFY(!globalLists().carList.contains(findCarById(u"nobody"_s)));
    }

    void activeCarIsTheCurrentCarsId()
    {
        globalLists().currentCar = globalLists().carList[0];
        QVERIFY(isActiveCar(u"a"_s));
        // Being in the list is not enough, as "b" is listed but not current.
        QVERIFY(!isActiveCar(u"b"_s));
        QVERIFY(!isActiveCar(QString()));
    }

    void configurationTexts_data()
    {
        QTest::addColumn<AppLanguages>("language");
        QTest::addColumn<QString>("tyre");
        QTest::addColumn<QString>("roof");
        QTest::addColumn<QString>("trailer");
        QTest::newRow("english") << AppLanguages::en << u"Winter tyre"_s << u"Roof bike rack"_s << u"Camper"_s;
        QTest::newRow("german") << AppLanguages::de << u"Winterreifen"_s << u"Fahrraddachträger"_s << u"Wohnwagen"_s;
    }
    void configurationTexts()
    {
        QFETCH(AppLanguages, language);
        QFETCH(QString, tyre);
        QFETCH(QString, roof);
        QFETCH(QString, trailer);
        // The text lookups read the global texts, so the language has to be switched there first.
        setLanguageTexts(globalData().languageTexts, language, nullptr);
        QCOMPARE(tyreTypeText(CarConsumptionTyreType::winter), tyre);
        QCOMPARE(roofTypeText(CarConsumptionRoofType::bicycleRack), roof);
        QCOMPARE(trailerTypeText(CarConsumptionTrailerType::caravan), trailer);
        QCOMPARE(tyreTypeText(CarConsumptionTyreType::empty), globalData().languageTexts.tyreTypeEmpty);
    }

    void defaultConstantsAreTheCarsOwn()
    {
        CarData first;
        first.actualCarConfiguration = 112;
        QVERIFY(addDefaultConstantsWhenMissing(first));
        // The first call made the entry for "112", so the second one has nothing to add and
        // reports false.
        QVERIFY(!addDefaultConstantsWhenMissing(first));
        (*first.consumptionConstants[u"112"_s])[0] = 0.0009;
        // The car's own list now starts with 0.0009, while the shared defaults must still start
        // with 0.0004.
        QCOMPARE(defaultConsumptionConstants, QList<double>({0.0004, 0.02, 11.0, 1.0}));

        CarData nulled;
        // A key that holds no list counts as missing too. The defaults go in under the same key,
        // so the size stays 1.
        nulled.consumptionConstants.insert(u"0"_s, std::nullopt);
        QVERIFY(addDefaultConstantsWhenMissing(nulled));
        QCOMPARE(nulled.consumptionConstants.value(u"0"_s), std::optional(defaultConsumptionConstants));
        QCOMPARE(nulled.consumptionConstants.size(), 1);
    }
};

} // namespace velumo

// The guiless main needs no display. The moc include after it is required because the Q_OBJECT
// class is declared in a source file.
QTEST_GUILESS_MAIN(velumo::CarLookupsTest)
#include "car_lookups_test.moc"
