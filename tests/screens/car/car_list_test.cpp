/*
 * Checks the cars tab in layers: sorting, searching and formatting as plain functions, then the
 * controller with a fake view, then the screen with real widgets. Each test starts from the same
 * four cars in the global list, deliberately unsorted and with two of the same name. The
 * controller shows a list of its own taken from the global one: filtering narrows it, and
 * refreshing brings back every car by name. Tests therefore compare pointers or indexes into the
 * global list, which tells equal names apart.
 */
#include "car_test_support.h"

#include "core/car_lookups.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "screens/car/car_card.h"
#include "screens/car/car_list_controller.h"
#include "screens/car/car_list_screen.h"
#include "support/test_data.h"
#include "ui/app_text_field.h"
#include "ui/card_row.h"
#include "ui/icon_button.h"
#include "ui/ui_scale.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

std::shared_ptr<CarData> car(const QString &name, CarConsumptionTyreType tyre = CarConsumptionTyreType::empty,
                             const QString &make = QString())
{
    auto made = std::make_shared<CarData>();
    made->modelState = ModelState::filled;
    made->name = name;
    made->make = make;
    made->carConsumptionTyreType = tyre;
    // Derived from the tyre type, so the two agree as they would for an edited car: winter gives
    // 100, no tyre type gives 0.
    made->actualCarConfiguration =
        carConfigurationNumber(tyre, CarConsumptionRoofType::empty, CarConsumptionTrailerType::empty);
    return made;
}

QStringList namesOf(const CarList &cars)
{
    QStringList names;
    for (const auto &entry : cars)
        names.append(entry->name);
    return names;
}

/** The tab's tests share nothing. */
class NoPrompts final : public SharingPrompts {
public:
    // Both prompts answer at once with a refusal, so a sharing action could not hold up a test.
    QCoro::Task<bool> askYesNo(QString, QString, QString, QString) override { co_return false; }
    QCoro::Task<std::optional<UserData>> pickTrustedUser(QList<UserData>) override
    {
        co_return std::optional<UserData>();
    }
};

} // namespace

/** The cars tab: sorting and searching, the card's figures and actions, and the tab's widgets. */
class CarListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }
    void init()
    {
        // The reset comes first because the texts and the cars are both set up again afterwards.
        resetGlobalData();
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
        globalLists().carList = {car(u"bmw"_s, CarConsumptionTyreType::summer, u"BMW"_s),
                                 car(u"Zoe"_s, CarConsumptionTyreType::winter, u"Renault"_s),
                                 car(u"Audi"_s, CarConsumptionTyreType::empty, u"Audi"_s),
                                 car(u"Zoe"_s, CarConsumptionTyreType::allSeason, u"Renault"_s)};
        // Tells the second Zoe from the first and gives the model search a word that only this car
        // has.
        globalLists().carList[3]->description = u"Zoe second"_s;
    }

    // Capitals sort before small letters, so bmw comes after Zoe. The two Zoes keep the order of
    // the global list, index 1 before index 3.
    void sortsCaseSensitivelyKeepingTies()
    {
        const CarList sorted = sortedCars(globalLists().carList);
        QCOMPARE(namesOf(sorted), QStringList({u"Audi"_s, u"Zoe"_s, u"Zoe"_s, u"bmw"_s}));
        QCOMPARE(sorted[1], globalLists().carList[1]);
        QCOMPARE(sorted[2], globalLists().carList[3]);
    }

    void searches_data()
    {
        QTest::addColumn<AppLanguages>("language");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("found"); // indexes into the global list
        // A blank query returns the cars as they are, not sorted by name.
        QTest::newRow("blank-keeps-list-order") << AppLanguages::en << u"   "_s << QList<int>{0, 1, 2, 3};
        // Spaces around the query and the case of its letters do not count.
        QTest::newRow("name-any-case") << AppLanguages::en << u" ZOE "_s << QList<int>{1, 3};
        QTest::newRow("make") << AppLanguages::en << u"renault"_s << QList<int>{1, 3};
        QTest::newRow("model") << AppLanguages::en << u"second"_s << QList<int>{3};
        QTest::newRow("english-tyre-text") << AppLanguages::en << u"winter"_s << QList<int>{1};
        // Only the texts of the current language are searched, so the German word finds nothing
        // here and finds the BMW in the next row.
        QTest::newRow("english-has-no-german-word") << AppLanguages::en << u"sommer"_s << QList<int>{};
        QTest::newRow("german-tyre-text") << AppLanguages::de << u"sommer"_s << QList<int>{0};
        // Part of a word is enough. The Audi at index 2 has no tyre type and so no tyre text to
        // match.
        QTest::newRow("german-word-part") << AppLanguages::de << u"reifen"_s << QList<int>{0, 1, 3};
        // Matches all four, even those with tyres, because none has a roof load or trailer and the
        // text for an empty type is searched too.
        QTest::newRow("no-allocation") << AppLanguages::en << u"no allocation"_s << QList<int>{0, 1, 2, 3};
        QTest::newRow("nothing") << AppLanguages::en << u"tesla"_s << QList<int>{};
    }
    void searches()
    {
        QFETCH(AppLanguages, language);
        QFETCH(QString, query);
        QFETCH(QList<int>, found);
        // Replaces the English texts loaded by `init`, which loads them again for the next row.
        setLanguageTexts(globalData().languageTexts, language, nullptr);
        CarList expected;
        for (const int index : found)
            expected.append(globalLists().carList[index]);
        QCOMPARE(searchCars(globalLists().carList, query), expected);
    }

    // Each figure has its own format. Mileage and charge round to whole numbers, 79.5 becoming 80,
    // while the charging time keeps two decimals, 7.125 becoming 7.13.
    void cardFigures()
    {
        CarData shown;
        shown.mileage = 12345.5;
        shown.actualSOC = 79.5;
        shown.maximumSpeedKmh = 160;
        shown.batteryNettoSizekWh = 77.0;
        shown.completeWeight = 2100.0;
        shown.completeWeightPassengers = 150.25;
        shown.recuperationFactor = 30.0;
        shown.chargingTimePer100km = 7.125;
        const CarCardTexts texts = carCardTexts(shown);
        QCOMPARE(texts.mileage, u"12346 km"_s);
        QCOMPARE(texts.stateOfCharge, u"80 %"_s);
        QCOMPARE(texts.maximumSpeed, u"160 Km/h"_s);
        QCOMPARE(texts.batterySize, u"77.0 kWh netto"_s);
        QCOMPARE(texts.totalWeight, u"2100.0 kg"_s);
        QCOMPARE(texts.passengerWeight, u"150.25 kg"_s);
        QCOMPARE(texts.recuperationFactor, u"30.00 %"_s);
        QCOMPARE(texts.chargingTime, u"7.13 Min."_s);
    }

    void controllerRefreshesAndSearches()
    {
        Test::FakeCarListView view;
        // Creating the controller already fills the shown list, so no refresh is needed before the
        // first check.
        CarListController list(view, std::make_shared<NoPrompts>());
        QCOMPARE(namesOf(list.shownCars()), QStringList({u"Audi"_s, u"Zoe"_s, u"Zoe"_s, u"bmw"_s}));
        // A card gives its car the default constants of its configuration, in memory.
        QCOMPARE(globalLists().carList[1]->consumptionConstants.value(u"100"_s),
                 std::optional(defaultConsumptionConstants));

        list.search().setText(u"winter"_s);
        // Setting the text alone filters nothing; the query has to be passed on.
        list.filterCars(list.search().text());
        QCOMPARE(list.shownCars(), CarList({globalLists().carList[1]}));
        // Closing an editor refreshes: every car by name, the query stays in the field.
        list.refreshCarList();
        QCOMPARE(list.shownCars().size(), 4);
        QCOMPARE(list.search().text(), u"winter"_s);
        list.filterCars(u"audi"_s);
        // Clears both the field and the filter, unlike the refresh above, which leaves the text
        // standing.
        list.clearCarSearch();
        QCOMPARE(list.search().text(), QString());
        QCOMPARE(list.shownCars().size(), 4);

        list.openNewCar();
        QCOMPARE(view.openedEditors.size(), 1);
        QCOMPARE(view.openedEditors[0]->modelState, ModelState::empty);
        // The new car stays out of the list while it is only being edited.
        QVERIFY(!globalLists().carList.contains(view.openedEditors[0]));
        list.openCar(globalLists().carList[2]);
        // The view receives the list's own record.
        QCOMPARE(view.openedEditors[1], globalLists().carList[2]);
        list.openConsumption(globalLists().carList[0]);
        QCOMPARE(view.openedConsumptions, CarList({globalLists().carList[0]}));
    }

    // The list's record itself becomes active here, whereas the editor makes its working copy
    // active. Toggling also drops the filter, so one shown car becomes four again.
    void activeToggleMakesTheListRecordActive()
    {
        Test::FakeCarListView view;
        CarListController list(view, std::make_shared<NoPrompts>());
        list.filterCars(u"bmw"_s);
        list.toggleActive(globalLists().carList[2]);
        QCOMPARE(globalLists().currentCar, globalLists().carList[2]);
        QCOMPARE(list.shownCars().size(), 4);
    }

    void tabShowsCardsLazilyAndFollowsTheScale()
    {
        // Two digits with a leading zero, Car 00 to Car 29, give 34 cars in all and let the search
        // below match exactly ten.
        for (int i = 0; i < 30; ++i)
            globalLists().carList.append(car(u"Car %1"_s.arg(i, 2, 10, QChar(u'0'))));
        // The Audi sorts first, so its card is among those built and its toggle can be checked.
        globalLists().currentCar = globalLists().carList[2];
        updateUiScaleFactors(900, 410);
        CarListScreen screen;
        screen.resize(410, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QVERIFY(screen.appBar()->backButton() == nullptr);

        CardRow *row = screen.cardRow();
        QCOMPARE(row->count(), 34);
        int built = 0;
        for (int i = 0; i < row->count(); ++i)
            built += row->builtCard(i) != nullptr ? 1 : 0;
        // Building all 34 cards at once would be slow to open; only those near the visible part
        // may exist.
        QVERIFY2(built <= 4, qPrintable(QString::number(built)));
        // The page shows through beside the cards (an unpainted row would be black here).
        const QPoint beside = row->mapTo(&screen, QPoint(5, row->height() / 2));
        QVERIFY(screen.grab().toImage().pixelColor(beside) != QColor(Qt::black));

        auto *first = qobject_cast<CarCard *>(row->builtCard(0));
        QVERIFY(first);
        QCOMPARE(first->car()->name, u"Audi"_s);
        QVERIFY(first->activeToggle()->value());
        QVERIFY(first->rowTexts().contains(u"no allocation"_s));
        QCOMPARE(first->rowTexts().size(), 16); // no plate, no chassis: no rows for them
        const int narrow = row->cardWidth();

        // The cards are as wide as the window over its width factor: the design width, until the
        // factor reaches its largest value; beyond that they grow with the window.
        QCOMPARE(narrow, 410);
        updateUiScaleFactors(900, 1230);
        screen.resize(1230, 900);
        // Three times the width gives a factor of three, and 1230 / 3 is 410 again. It polls
        // because the new layout may come after the resize.
        QTRY_COMPARE(row->cardWidth(), 410);
        updateUiScaleFactors(900, 1640);
        screen.resize(1640, 900);
        // The factor stays at three although the window is four times as wide: 1640 / 3 is 546.67,
        // rounded to 547.
        QTRY_COMPARE(row->cardWidth(), 547);

        // Enter in the search field filters; typing alone does not.
        QLineEdit *edit = screen.searchField()->lineEdit();
        edit->setText(u"Car 0"_s);
        QCOMPARE(row->count(), 34);
        QTest::keyClick(edit, Qt::Key_Return);
        // Car 00 to Car 09 contain the query; Car 10 and above do not.
        QCOMPARE(row->count(), 10);
        QTest::mouseClick(screen.clearSearchButton(), Qt::LeftButton);
        QCOMPARE(row->count(), 34);
        QCOMPARE(edit->text(), QString());
    }

    // The flag marks a tab opened on top of another page, which needs a way back. Without it the
    // bar has no such button.
    void pushedTabHasABackAction()
    {
        CarListScreen screen(true);
        QVERIFY(screen.appBar()->backButton() != nullptr);
    }
};

} // namespace velumo

QTEST_MAIN(velumo::CarListTest)
#include "car_list_test.moc"
