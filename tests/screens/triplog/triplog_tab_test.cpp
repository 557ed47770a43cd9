/*
 * Checks the trip-log tab from its pure functions up to real widgets: reading typed dates, working
 * out a card's figures, searching and sorting, then the screen and a single tile. init() rebuilds
 * the shared global state before each test function and each data row, so a test may switch the
 * language or fill the trip list without touching the next one. The small builders at the top turn
 * short literals into records, and the global car list supplies the battery size that the energy
 * figures depend on. The screen and the controller read the global trip list, so tests fill it
 * before they create either.
 */
#include "screens/triplog/triplog_figures.h"
#include "screens/triplog/triplog_list_controller.h"
#include "screens/triplog/triplog_list_screen.h"
#include "screens/triplog/triplog_tile.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "support/test_data.h"
#include "ui/app_text_field.h"
#include "ui/card_row.h"
#include "ui/icon_button.h"
#include "ui/ui_scale.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets the enum be a column type in the data tables below. The macro specialises a Qt template
// from the global namespace, so it has to stand outside velumo.
Q_DECLARE_METATYPE(velumo::AppLanguages)

namespace velumo {

namespace {

// Reads a literal through the same parser that the date tests check. The text must be a real date
// in the form "01.05.2024 12:30", because the optional is dereferenced without a look at whether
// it holds a value.
QDateTime at(const QString &text)
{
    return *parseTripDateTime(text);
}

// Builds a car with just the two values the figures need: the plate, by which a trip finds its
// car, and the battery size in kWh, from which a percentage becomes energy.
std::shared_ptr<CarData> car(const QString &plate, double batteryKwh)
{
    auto record = std::make_shared<CarData>();
    record->modelState = ModelState::filled;
    record->plateNumber = plate;
    record->batteryNettoSizekWh = batteryKwh;
    return record;
}

// Builds one stop of a trip. The charge levels are percentages on arrival and on departure; their
// difference is what a charging stop shows as charged. The distance is counted from the start of
// the trip, as in 0, 120.4 and 250 km, and not from the stop before.
TriplogStation station(RoutePointType type, const QString &name, double km, double socReached, double socLeft,
                       const QString &reached, const QString &left)
{
    TriplogStation s;
    s.triplogStationType = type;
    s.name = name;
    s.distanceToTriplogStation = km;
    s.socReached = socReached;
    s.socLeaved = socLeft;
    s.reachedTripStationDateTime = at(reached);
    s.leaveTripStationDateTime = at(left);
    return s;
}

// Builds a trip without stations, mileages or consumption, which a test adds where it needs them.
// The default plate equals the one init() puts in the car list, so the trip has a 52 kWh battery
// unless a test passes another plate. The change time is what the tab sorts by.
std::shared_ptr<Triplog> triplog(const QString &name, TriplogType type, const QString &changed,
                                 const QString &reason = {}, const QString &plate = u"S-VM 2204"_s)
{
    auto entry = std::make_shared<Triplog>();
    entry->modelState = ModelState::filled;
    entry->name = name;
    entry->tripLogType = type;
    entry->changeDateTime = at(changed);
    entry->reasonForTrip = reason;
    entry->carPlateNumber = plate;
    entry->carName = u"Zoe"_s;
    entry->driverName = u"Anna Demo"_s;
    return entry;
}

// Keeps the order of the list, so comparing the result with expected names checks both which trips
// were found and how they are arranged.
QStringList namesOf(const QList<std::shared_ptr<Triplog>> &triplogs)
{
    QStringList names;
    for (const auto &t : triplogs)
        names.append(t->name);
    return names;
}

} // namespace

/** The trip-log tab's texts and figures, its search and order, and the tab on real widgets offscreen. */
class TriplogTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest runs this once, before the first init().
    void initTestCase() { Test::initTestEnvironment(); }

    // QTest calls this before each test function, and again before each row of a data-driven one.
    void init()
    {
        // The reset has to come first: the texts and the car set below live in the global state
        // and would otherwise be wiped again.
        resetGlobalData();
        setUiScaleFactors({});
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
        // The one known car. Trips with any other plate get no battery size, which the
        // unknown-plate row further down relies on.
        globalLists().carList = {car(u"S-VM 2204"_s, 52.0)};
    }

    // ---- typed dates ----

    void dateMaskPlacesTheSeparators_data()
    {
        // The mask drops separators from the input, keeps at most twelve other characters and sets
        // its own separators after the 2nd, 4th, 8th and 10th of them. For "010120241230" that
        // gives 01, 01, 2024, 12 and 30.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("digits-only") << u"010120241230"_s << u"01.01.2024 12:30"_s;
        // No dot follows the month yet: a separator appears together with the character after it,
        // so the text does not end in one. The next row adds a fifth digit and gets its dot.
        QTest::newRow("day-and-month") << u"0101"_s << u"01.01"_s;
        QTest::newRow("separator-waits-for-the-next-character") << u"01011"_s << u"01.01.1"_s;
        // Twelve characters already fill the places once the separators are taken out, so the x
        // has no place left.
        QTest::newRow("thirteenth-character-dropped") << u"01.01.2024 12:30x"_s << u"01.01.2024 12:30"_s;
        // Dots, blanks and colons count as separators wherever they stand. What remains is
        // 010120241230, the same as in the first row.
        QTest::newRow("typed-separators-dropped-and-placed-again") << u"01..01 2024::1230"_s << u"01.01.2024 12:30"_s;
        // The mask places characters and does not judge them; refusing letters is left to
        // parseTripDateTime, as its "letters" row shows.
        QTest::newRow("any-character-fills-a-place") << u"ab"_s << u"ab"_s;
        QTest::newRow("hour-digit-alone") << u"01.01.2024 1"_s << u"01.01.2024 1"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void dateMaskPlacesTheSeparators()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QCOMPARE(applyDateMask(typed), shown);
    }

    void typedDatesAreReadStrictly_data()
    {
        QTest::addColumn<QString>("typed");
        // An invalid QDateTime stands for "must be refused", so one column holds both outcomes.
        QTest::addColumn<QDateTime>("read"); // invalid: refused
        QTest::newRow("whole") << u"01.05.2024 12:30"_s << QDateTime(QDate(2024, 5, 1), QTime(12, 30));
        QTest::newRow("leap-day") << u"29.02.2024 00:00"_s << QDateTime(QDate(2024, 2, 29), QTime(0, 0));
        // Dates missing from the calendar are refused, not rolled over into March. The next row
        // does the same for 29 February in a year that is not a leap year.
        QTest::newRow("february-31") << u"31.02.2024 10:00"_s << QDateTime();
        QTest::newRow("no-leap-day") << u"29.02.2023 10:00"_s << QDateTime();
        QTest::newRow("month-13") << u"01.13.2024 10:00"_s << QDateTime();
        // Midnight is 00:00 of the following day; 24:00 is not accepted as another way to write
        // it.
        QTest::newRow("hour-24") << u"01.01.2024 24:00"_s << QDateTime();
        // This is what the mask leaves while the user is still typing the hour, so unfinished
        // input gives no date.
        QTest::newRow("unfinished-time") << u"01.01.2024 1"_s << QDateTime();
        QTest::newRow("single-digit-day") << u"1.01.2024 10:00"_s << QDateTime();
        QTest::newRow("letters") << u"ab.01.2024 10:00"_s << QDateTime();
        // The text has the full sixteen characters, so a check of the length alone would let it
        // through; the last minute digit is a blank.
        QTest::newRow("trailing-blank") << u"01.01.2024 10:0 "_s << QDateTime();
        QTest::newRow("seconds") << u"01.01.2024 10:00:00"_s << QDateTime();
    }
    void typedDatesAreReadStrictly()
    {
        QFETCH(QString, typed);
        QFETCH(QDateTime, read);
        const std::optional<QDateTime> parsed = parseTripDateTime(typed);
        // Compares refusal with refusal first. The value is looked at only when there is one,
        // since an empty optional may not be dereferenced.
        QCOMPARE(parsed.has_value(), read.isValid());
        if (parsed)
            QCOMPARE(*parsed, read);
    }

    // ---- the card's figures ----

    void durationIsHoursAndMinutes_data()
    {
        // The column holds seconds between start and end. Whole minutes are counted towards zero
        // and then split: 125 minutes become 2 hours and 5 minutes.
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << qint64(0) << u"00:00"_s;
        QTest::newRow("59-seconds-are-no-minute") << qint64(59) << u"00:00"_s;
        QTest::newRow("59-minutes") << qint64(59 * 60) << u"00:59"_s;
        QTest::newRow("125-minutes") << qint64(125 * 60) << u"02:05"_s;
        // Hours run on past 24 and past two digits; they are neither turned into days nor cut.
        QTest::newRow("100-hours-not-cut") << qint64(100 * 3600) << u"100:00"_s;
        // An end before the start gives one minus sign for the whole text. Splitting -150 minutes
        // without care would yield -2 and -30, and so a second sign in the middle.
        QTest::newRow("backwards-one-sign") << qint64(-150 * 60) << u"-02:30"_s;
        QTest::newRow("backwards-one-minute") << qint64(-60) << u"-00:01"_s;
        // Cutting towards zero makes this 0 minutes, and zero carries no sign. Rounding down would
        // give -00:01 instead.
        QTest::newRow("backwards-under-a-minute") << qint64(-59) << u"00:00"_s;
    }
    void durationIsHoursAndMinutes()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, shown);
        const QDateTime start(QDate(2024, 5, 1), QTime(12, 0));
        QCOMPARE(tripDurationText(start, start.addSecs(seconds)), shown);
    }

    void typeTextFollowsTheLanguage_data()
    {
        QTest::addColumn<AppLanguages>("language");
        QTest::addColumn<QStringList>("texts"); // privat, office, empty
        QTest::newRow("en") << AppLanguages::en << QStringList{u"Private"_s, u"Professional"_s, u"unkown"_s};
        QTest::newRow("de") << AppLanguages::de << QStringList{u"Privat"_s, u"Beruflich"_s, u"Unbekannt"_s};
    }
    void typeTextFollowsTheLanguage()
    {
        QFETCH(AppLanguages, language);
        QFETCH(QStringList, texts);
        // Replaces the English texts from init() in the global state, where triplogTypeText gets
        // its words, so the switch must come before the calls.
        setLanguageTexts(globalData().languageTexts, language, nullptr);
        QCOMPARE((QStringList{triplogTypeText(TriplogType::privat), triplogTypeText(TriplogType::office),
                              triplogTypeText(TriplogType::empty)}),
                 texts);
    }

    void tripWithStationsShowsItsFigures()
    {
        // 52 kWh battery, 20 % used: 10.4 kWh over 250 km = 4.16 kWh/100km.
        auto entry = triplog(u"Ulm"_s, TriplogType::office, u"01.05.2024 18:00"_s);
        // The percentage is rounded for display only. Energy comes from the unrounded value: 52 ×
        // 0.204 = 10.608, shown as 10.61, and 10.608 / 250 × 100 = 4.2432, shown as 4.24. Using
        // the rounded 20 % would give 10.40 and 4.16.
        entry->consumptionSOC = 20.4;
        entry->carMilage = 38210.4;
        // 38000.5 must show as 38001; rounding halves to the even neighbour would give 38000. The
        // trip's length does not come from the mileages: 249.5 km would make the consumption 4.25
        // and not 4.24.
        entry->startKmMileage = 38000.5; // halves away from zero
        entry->endKmMileage = 38250.0;
        // 08:00 to 11:05 is the 03:05 h expected below. The charging pause from 09:30 to 10:00 is
        // not taken off.
        entry->startTripDateTime = at(u"01.05.2024 08:00"_s);
        entry->endTripDateTime = at(u"01.05.2024 11:05"_s);
        entry->triplogStations = {
            station(RoutePointType::start, u"Stuttgart"_s, 0, 80, 80, u"01.05.2024 08:00"_s, u"01.05.2024 08:00"_s),
            station(RoutePointType::chargingStation, u"Aichelberg"_s, 120.4, 35.2, 70.8, u"01.05.2024 09:30"_s,
                    u"01.05.2024 10:00"_s),
            station(RoutePointType::destination, u"Ulm"_s, 250, 45, 45, u"01.05.2024 11:05"_s,
                    u"01.05.2024 11:05"_s)};
        const TriplogFigures figures = triplogFigures(*entry);
        // The car's own mileage is separate from the start and end values and is rounded too, from
        // 38210.4 to 38210.
        QCOMPARE(figures.carMileage, u"38210 km"_s);
        QCOMPARE(figures.consumption, u"20 % -> 10.61 kWh -> 4.24 kWh/100km"_s);
        QCOMPARE(figures.distance, u"250 km"_s);
        QCOMPARE(figures.mileages, u"38001 km -> 38250 km"_s);
        QCOMPARE(figures.duration, u"03:05 h"_s);
        QCOMPARE(figures.startDate, u"01.05.2024 08:00"_s);
        QCOMPARE(figures.endDate, u"01.05.2024 11:05"_s);
        // Start and destination show no charge; the charging stop its charge (70.8 - 35.2) and times.
        const QList<TriplogStationFigures> rows{
            {u"Stuttgart"_s, u"0 km distance"_s, QString(), QString()},
            {u"Aichelberg"_s, u"120 km distance"_s, u"36 % charged"_s,
             u"01.05.2024 09:30 -> 01.05.2024 10:00 duration"_s},
            {u"Ulm"_s, u"250 km distance"_s, QString(), QString()}};
        // The charge is rounded after subtracting: 70.8 - 35.2 = 35.6, shown as 36 %.
        QCOMPARE(figures.stations, rows);

        // The figures are built anew on each call with the texts set at that moment, so the same
        // entry gives German words without being changed.
        setLanguageTexts(globalData().languageTexts, AppLanguages::de, nullptr);
        QCOMPARE(triplogFigures(*entry).stations[1].charged, u"36 % geladen"_s);
        QCOMPARE(triplogFigures(*entry).stations[1].distance, u"120 km Entfernung"_s);
    }

    void consumptionPer100KmDependsOnTheLastStation_data()
    {
        QTest::addColumn<QString>("plate");
        // One destination is added per distance. The last one in the list sets the trip's length,
        // and an empty list is a case of its own.
        QTest::addColumn<QList<double>>("stationKm"); // empty: no stations
        QTest::addColumn<QString>("distance");
        QTest::addColumn<QString>("consumption");
        // 52 kWh × 19.230769… % ≈ 10 kWh.
        QTest::newRow("no-stations-taken-over-1-km")
            << u"S-VM 2204"_s << QList<double>{} << u"0 km"_s << u"19 % -> 10.00 kWh -> 1000.00 kWh/100km"_s;
        // Only 250 km counts: 10 / 250 × 100 = 4.00. Dividing by the first station's 40 km would
        // show 25.00.
        QTest::newRow("last-station-at-250-km") << u"S-VM 2204"_s << QList<double>{40.0, 250.0} << u"250 km"_s
                                                << u"19 % -> 10.00 kWh -> 4.00 kWh/100km"_s;
        // A last station at 0 km leaves nothing to divide by, so a dash takes the figure's place.
        // Without any station the row above divides by 1 km instead, although it also shows 0 km.
        QTest::newRow("zero-km-has-no-figure")
            << u"S-VM 2204"_s << QList<double>{0.0} << u"0 km"_s << u"19 % -> 10.00 kWh -> – kWh/100km"_s;
        // Plates match exactly: another case is another car, so no battery.
        QTest::newRow("unknown-plate-no-energy")
            << u"s-vm 2204"_s << QList<double>{100.0} << u"100 km"_s << u"19 % -> 0.00 kWh -> 0.00 kWh/100km"_s;
    }
    void consumptionPer100KmDependsOnTheLastStation()
    {
        QFETCH(QString, plate);
        QFETCH(QList<double>, stationKm);
        QFETCH(QString, distance);
        QFETCH(QString, consumption);
        auto entry = triplog(u"Trip"_s, TriplogType::privat, u"01.05.2024 18:00"_s, {}, plate);
        // Chosen so that a 52 kWh battery gives 10 kWh, which keeps the expected values easy to
        // check by hand. It shows as 19 %.
        entry->consumptionSOC = 1000.0 / 52.0;
        for (double km : stationKm)
            entry->triplogStations.append(station(RoutePointType::destination, u"x"_s, km, 0, 0,
                                                  u"01.05.2024 08:00"_s, u"01.05.2024 08:00"_s));
        const TriplogFigures figures = triplogFigures(*entry);
        QCOMPARE(figures.distance, distance);
        QCOMPARE(figures.consumption, consumption);
    }

    void newEntryShowsTheDefaults()
    {
        // A fresh entry must give readable figures without any setup. Its consumption ends in 0.00
        // and not in the dash, so it follows the path for a trip without stations.
        const TriplogFigures figures = triplogFigures(Triplog::init());
        QCOMPARE(figures.duration, u"00:00 h"_s);
        QCOMPARE(figures.startDate, u"01.01.1900 00:00"_s);
        QCOMPARE(figures.endDate, u"01.01.1900 00:00"_s);
        QCOMPARE(figures.mileages, u"0 km -> 0 km"_s);
        QCOMPARE(figures.consumption, u"0 % -> 0.00 kWh -> 0.00 kWh/100km"_s);
    }

    // ---- search and order ----

    void searchAndSortFollowTheRules_data()
    {
        // Each row runs one action on the same four trips. The last column is the search field's
        // text afterwards; it starts as "typed".
        QTest::addColumn<AppLanguages>("language");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("fieldAfter");
        // List order: Berlin (office, May), Alpen (private, January), Kunde (office, 1900), Privatweg (empty, May).
        const QStringList sorted{u"Kunde"_s, u"Alpen"_s, u"Berlin"_s, u"Privatweg"_s};
        // Sorted by change time, oldest first: 1900, January, then May twice. Berlin and Privatweg
        // share the same time and keep their list order, so the sort has to be stable.
        QTest::newRow("refresh-oldest-change-first-field-kept")
            << AppLanguages::en << u"refresh"_s << QString() << sorted << u"typed"_s;
        QTest::newRow("clear-empties-and-sorts") << AppLanguages::en << u"clear"_s << QString() << sorted << QString();
        // Blanks are trimmed to an empty search, which finds each trip but does not sort, unlike
        // refresh and clear.
        QTest::newRow("blank-submit-list-order") << AppLanguages::en << u"submit"_s << u"   "_s
                                                 << QStringList{u"Berlin"_s, u"Alpen"_s, u"Kunde"_s, u"Privatweg"_s}
                                                 << u"typed"_s;
        // "PRIV" matches the English type text "Private" and the name "Privatweg", in list order.
        QTest::newRow("trimmed-any-case-with-type-text")
            << AppLanguages::en << u"submit"_s << u"  PRIV  "_s << QStringList{u"Alpen"_s, u"Privatweg"_s}
            << u"typed"_s;
        QTest::newRow("german-type-text-in-german")
            << AppLanguages::de << u"submit"_s << u"beruflich"_s << QStringList{u"Berlin"_s, u"Kunde"_s} << u"typed"_s;
        // The same word that finds two trips in German finds none here, because the type is
        // searched by its text in the current language.
        QTest::newRow("german-type-text-not-in-english")
            << AppLanguages::en << u"submit"_s << u"beruflich"_s << QStringList{} << u"typed"_s;
        QTest::newRow("reason") << AppLanguages::en << u"submit"_s << u"customer"_s << QStringList{u"Kunde"_s}
                                << u"typed"_s;
        QTest::newRow("plate") << AppLanguages::en << u"submit"_s << u"m-bd"_s << QStringList{u"Alpen"_s}
                               << u"typed"_s;
        // The builder gives the four trips one driver, so a match on the driver's name returns the
        // whole list in list order.
        QTest::newRow("driver-name") << AppLanguages::en << u"submit"_s << u"anna"_s
                                     << QStringList{u"Berlin"_s, u"Alpen"_s, u"Kunde"_s, u"Privatweg"_s} << u"typed"_s;
    }
    void searchAndSortFollowTheRules()
    {
        QFETCH(AppLanguages, language);
        QFETCH(QString, action);
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        QFETCH(QString, fieldAfter);
        setLanguageTexts(globalData().languageTexts, language, nullptr);
        // The list order differs from the sorted order on purpose, so that a row can tell a
        // filtered result from a sorted one.
        globalLists().triplogList = {
            triplog(u"Berlin"_s, TriplogType::office, u"02.05.2024 10:00"_s),
            triplog(u"Alpen"_s, TriplogType::privat, u"15.01.2024 10:00"_s, {}, u"M-BD 358"_s),
            triplog(u"Kunde"_s, TriplogType::office, u"01.01.1900 00:00"_s, u"Customer visit"_s),
            triplog(u"Privatweg"_s, TriplogType::empty, u"02.05.2024 10:00"_s)};
        const QStringList listOrder = namesOf(globalLists().triplogList);

        TriplogListController controller;
        // The filter works on the text passed to filterTriplogs and not on this field, so "typed"
        // stays put unless the action is clear.
        controller.search().setText(u"typed"_s);
        // The spy starts after the setup, so it counts just the signals of the action itself: one
        // per action, even when nothing is found.
        QSignalSpy changed(&controller, &TriplogListController::shownChanged);
        if (action == u"refresh")
            controller.refreshTriplogList();
        else if (action == u"clear")
            controller.clearTriplogSearch();
        else
            controller.filterTriplogs(text);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(namesOf(controller.shown()), shown);
        QCOMPARE(controller.search().text(), fieldAfter);
        QCOMPARE(namesOf(globalLists().triplogList), listOrder); // the tab never reorders the list
    }

    void emptyListShowsNothingAndFindsNothing()
    {
        TriplogListController controller;
        QVERIFY(controller.shown().isEmpty());
        controller.filterTriplogs(u"x"_s);
        QVERIFY(controller.shown().isEmpty());
        // An empty query on an empty list, asked of the search function directly, without a
        // controller.
        QVERIFY(searchTriplogs({}, QString()).isEmpty());
    }

    // ---- the tab on widgets ----

    void tabBuildsTheTilesItShowsAndFiltersOnEnter()
    {
        for (int i = 0; i < 300; ++i) {
            // Names are padded to three digits. Without that, "Trip 29" would also match the
            // search for "trip 29" below and make eleven hits instead of ten.
            auto entry = triplog(u"Trip %1"_s.arg(i, 3, 10, QChar(u'0')), i % 2 ? TriplogType::office
                                                                                 : TriplogType::privat,
                                 u"01.05.2024 10:00"_s);
            // Each trip is a minute older than the one before, so list order and sorted order are
            // exact opposites: Trip 000 is first in the list and Trip 299 first on the screen.
            entry->changeDateTime = entry->changeDateTime.addSecs(-60 * i); // the last is the oldest
            globalLists().triplogList.append(entry);
        }
        TriplogListScreen screen;
        screen.resize(410, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QCOMPARE(screen.appBar()->titleLabel()->text(), u"Trip log"_s);
        QCOMPARE(screen.row()->count(), 300);
        // The row knows 300 cards but builds tiles only for the part in view. A card without a
        // tile yields null, so the loop counts what was built; a screen that built them all would
        // fail the limit of three.
        int built = 0;
        for (int i = 0; i < screen.row()->count(); ++i)
            built += screen.row()->builtCard(i) != nullptr ? 1 : 0;
        QVERIFY2(built > 0 && built <= 3, qPrintable(u"%1 tiles built"_s.arg(built)));
        QCOMPARE(screen.tile(0)->triplog()->name, u"Trip 299"_s);

        // Typing alone changes nothing; Enter filters.
        QLineEdit *line = screen.searchField()->lineEdit();
        line->setFocus();
        QTest::keyClicks(line, u"trip 29"_s);
        QCOMPARE(screen.row()->count(), 300);
        QTest::keyClick(line, Qt::Key_Return);
        // A search keeps list order, so Trip 290 comes first here, while the sorted view before it
        // began with Trip 299.
        QCOMPARE(screen.row()->count(), 10); // "Trip 290" … "Trip 299", in list order
        QCOMPARE(screen.tile(0)->triplog()->name, u"Trip 290"_s);
        // Clearing brings back the 300 trips and empties the field, both with one click.
        QTest::mouseClick(screen.clearButton(), Qt::LeftButton);
        QCOMPARE(screen.row()->count(), 300);
        QVERIFY(screen.searchField()->text().isEmpty());
    }

    void tileShowsItsSectionsAndAsksForTheEditorOnAClick()
    {
        // The name carries markup on purpose: it must appear letter for letter, which the check
        // for plain-text labels below also covers.
        auto entry = triplog(u"<b>Ulm</b>"_s, TriplogType::office, u"01.05.2024 18:00"_s, u"Customer visit"_s);
        entry->carDescription = u"Zoe R135"_s;
        entry->triplogStations = {station(RoutePointType::start, u"Stuttgart"_s, 0, 80, 80, u"01.05.2024 08:00"_s,
                                          u"01.05.2024 08:00"_s),
                                  station(RoutePointType::chargingStation, u"Aichelberg"_s, 120, 30, 70,
                                          u"01.05.2024 09:30"_s, u"01.05.2024 10:00"_s)};
        TriplogTile tile(entry);
        tile.resize(410, 700);
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        QCOMPARE(tile.headings(), (QStringList{u"Type of the trip"_s, u"Reason for the trip"_s, u"Car data"_s,
                                              u"Consumption"_s, u"Trip data"_s}));
        const QStringList texts = tile.texts();
        // Looks for whole label texts, not parts of them. The 40 % is the charging stop's 70 - 30.
        for (const QString &expected : {u"<b>Ulm</b>"_s, u"Professional"_s, u"Customer visit"_s, u"Zoe R135"_s,
                                        u"S-VM 2204"_s, u"120 km distance"_s, u"40 % charged"_s})
            QVERIFY2(texts.contains(expected), qPrintable(expected));
        // Only the charging stop has a charge and times.
        QCOMPARE(texts.filter(u"charged"_s).size(), 1);
        // The blank at the start matches the word as the ending of a station's time line, as in
        // "10:00 duration".
        QCOMPARE(texts.filter(u" duration"_s).size(), 1);
        const auto labels = tile.findChildren<QLabel *>();
        for (const QLabel *label : labels)
            QCOMPARE(label->textFormat(), Qt::PlainText);

        QSignalSpy asked(&tile, &TriplogTile::editRequested);
        // The click lands on a child label and not on the tile's own surface, so it shows that
        // labels do not swallow it. The position is relative to that label.
        QTest::mouseClick(labels.last(), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().first().toString(), entry->id);
    }
};

} // namespace velumo

// Widgets need a full application object, which this macro creates before the tests run. The moc
// include after it is needed because a class with Q_OBJECT is defined in a source file and not in
// a header.
QTEST_MAIN(velumo::TriplogTabTest)
#include "triplog_tab_test.moc"
