/*
 * Drives the trip-log editor through opening, saving, deleting, typed input, car choice, place
 * search and the real widget screen. Most tests work on the controller alone: they open it on a
 * trip, call its actions, then compare its working copy, the global lists and the rows read back
 * by SQL. Dialogs are answered by a fake that the test sets up beforehand and reads afterwards, so
 * no window blocks a test. Each test starts from a new user with two cars, and request logs are
 * emptied after that setup so request counts cover the test's own actions. Global lists, API keys
 * and environment variables are shared state, so the setup order matters.
 */
#include "screens/triplog/triplog_edit_controller.h"
#include "screens/triplog/triplog_edit_screen.h"
#include "screens/triplog/triplog_figures.h"

#include "backend/api_keys.h"
#include "backend/table_test_support.h"
#include "l10n/language_texts.h"
#include "poi/poi_clients.h"
#include "standin/places_standin.h"
#include "support/log_capture.h"
#include "support/test_data.h"
#include "ui/app_text_field.h"
#include "ui/ui_scale.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace velumo {

namespace {

// The names decide how many hits a search gives: "Königsbau" fits one place and "Bakery" fits two,
// which forces a choice. The third place has the round position 48.2, 9.2, well apart from the
// others, so a test can tell from the coordinates alone that it was the one taken.
QList<standin::StandinPlace> gazetteer()
{
    return {{u"p1"_s, u"Königsbau"_s, u"Königstraße 28, 70173 Stuttgart, Deutschland"_s, 48.7783, 9.1794,
             u"shopping_mall"_s, u"Einkaufszentrum"_s},
            {u"p2"_s, u"Bakery Lange"_s, u"Lange Straße 3, 70174 Stuttgart, Deutschland"_s, 48.7790, 9.1740,
             u"bakery"_s, u"Bäckerei"_s},
            {u"p3"_s, u"Bakery Markt"_s, u"Marktplatz 1, 70173 Stuttgart, Deutschland"_s, 48.2000, 9.2000,
             u"bakery"_s, u"Bäckerei"_s}};
}

/** Answers the editor's questions at once with what the test set, and records what it was asked. */
class FakeTriplogPrompts final : public TriplogEditPrompts {
public:
    int placeChoice = -1; ///< index of the found place to choose; -1: none
    // Null stands for a dismissed chooser; it is also the value a test gets when it sets nothing.
    std::shared_ptr<CarData> car;
    bool confirmAnswer = false;
    // Gets one entry per dialog, even when the offered list is empty, so its size counts the
    // dialogs and each entry's size counts the hits.
    QList<QList<PlaceData>> placeOffers;
    int carQuestions = 0;
    QStringList questions;

    QCoro::Task<std::optional<PlaceData>> chooseFoundPlace(QList<PlaceData> places) override
    {
        placeOffers.append(places);
        std::optional<PlaceData> chosen;
        // An index outside the offered list gives the same answer as -1, an empty optional. The
        // offer has already been recorded by then, so a test can still check what was shown.
        if (placeChoice >= 0 && placeChoice < places.size())
            chosen = places[placeChoice];
        co_return chosen;
    }
    QCoro::Task<std::shared_ptr<CarData>> chooseCar(QList<std::shared_ptr<CarData>>) override
    {
        ++carQuestions;
        std::shared_ptr<CarData> answer = car;
        co_return answer;
    }
    QCoro::Task<bool> confirm(QString title, QString text, QString yesLabel, QString noLabel) override
    {
        // Replaced on each call rather than appended, so it holds the texts of the last question
        // and stays empty when nothing was asked.
        questions = {title, text, yesLabel, noLabel};
        const bool answer = confirmAnswer;
        co_return answer;
    }
};

// Builds a station whose values differ by index, so mixed-up stations show: index 1 gets
// "station-1", charge 51 on arrival and 81 on departure. The trip's id is not set here; a caller
// that saves the station must fill it in.
TriplogStation station(int index, RoutePointType type, const QString &name, double km)
{
    TriplogStation s;
    s.index = index;
    s.triplogStationId = u"station-%1"_s.arg(index);
    s.triplogStationType = type;
    s.name = name;
    s.distanceToTriplogStation = km;
    s.socReached = 50.0 + index;
    s.socLeaved = 80.0 + index;
    return s;
}

} // namespace

/** The trip-log editor's flows against the backend and Google Places stand-ins. */
class TriplogEditTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Test::TableSession> m_session;
    standin::PlacesStandin m_places{QStringList{}, gazetteer()};
    Test::UserSession m_user;
    std::shared_ptr<FakeTriplogPrompts> m_prompts;
    std::shared_ptr<CarData> m_zoe;
    std::shared_ptr<CarData> m_tesla;
    int m_callbacks = 0;

    // The editor shares the prompts object with the test, so answers changed after opening still
    // take effect. The callback counts into this test object, and several editors in one test add
    // to the same counter.
    std::unique_ptr<TriplogEditController> editor(const Triplog &triplog)
    {
        return std::make_unique<TriplogEditController>(triplog, m_prompts, [this] { ++m_callbacks; });
    }

    // Filtering by the current user keeps rows that earlier tests left behind out of the counts,
    // since every test signs in as a new user.
    Json triplogRows()
    {
        return m_session->fixture.sqlRows(u"SELECT * FROM \"triplogs\" WHERE \"userId\" = $1"_s, {m_user.userId});
    }
    // Takes the trip's id, which each station row carries in its own "id" column. Sorting by index
    // makes stations[1] the destination in a two-station trip.
    Json stationRows(const QString &id)
    {
        return m_session->fixture.sqlRows(
            u"SELECT * FROM \"triplogsStations\" WHERE \"id\" = $1 ORDER BY \"index\""_s, {id});
    }

    // Creates the car twice: complete in memory, and as a row with just id, owner, plate and
    // active flag. Name, mileage and battery size therefore exist in memory alone, and a test must
    // take them from the returned object. Needs m_user to be set, because both copies carry its
    // id.
    std::shared_ptr<CarData> storedCar(const QString &id, const QString &plate, const QString &name, double mileage,
                                       double batteryKwh, bool active)
    {
        auto car = std::make_shared<CarData>();
        car->modelState = ModelState::filled;
        car->id = id;
        car->userId = m_user.userId;
        car->plateNumber = plate;
        car->name = name;
        car->description = name + u" description"_s;
        car->mileage = mileage;
        car->batteryNettoSizekWh = batteryKwh;
        m_session->insertRow(u"carData"_s, {{"id", id.toStdString()},
                                            {"userId", m_user.userId.toStdString()},
                                            {"plateNumber", plate.toStdString()},
                                            {"activeCar", active ? "TRUE" : "FALSE"}});
        return car;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_session = std::make_unique<Test::TableSession>();
        m_places.start();
        for (const auto &[name, value] : m_places.settings())
            qputenv(name.toUtf8().constData(), value.toUtf8());
        resetPoiClientsForTests();
    }

    // Builds the state from the user outwards: the user must exist before sign-in and before the
    // cars that refer to it. Both request logs are cleared last, because sign-in and the car rows
    // would otherwise count in tests that expect an exact number of requests or none.
    void init()
    {
        resetGlobalData();
        setUiScaleFactors({});
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
        apiKeyList() = {{u"google-key"_s, Interfaces::google}};
        m_user = m_session->fixture.newUser(u"driver"_s);
        m_session->signInAs(m_user);
        // Car rows are not removed between tests, so part of the user id goes into the car ids to
        // keep them from colliding.
        const QString suffix = m_user.userId.left(8);
        m_zoe = storedCar(u"zoe-"_s + suffix, u"S-VM 2204"_s, u"Zoe"_s, 38210.0, 52.0, true);
        m_tesla = storedCar(u"tesla-"_s + suffix, u"S-VM 7500"_s, u"Model 3"_s, 61480.0, 75.0, false);
        globalLists().carList = {m_zoe, m_tesla};
        // Must be the car whose row was stored with the active flag, so that memory and database
        // agree when a test begins.
        globalLists().currentCar = m_zoe;
        m_prompts = std::make_shared<FakeTriplogPrompts>();
        m_callbacks = 0;
        m_places.server().clearRequestLog();
        m_session->clearRequests();
    }

    void cleanupTestCase()
    {
        resetPoiClientsForTests();
        apiKeyList().clear();
        m_places.stop();
        m_session.reset();
    }

    // ---- opening ----

    void newEntryShowsTheDefaultsAndTheActiveCar()
    {
        // Plate and mileage come from the active car set up in init(), while the other values are
        // the defaults. With a consumption of 0 the energy is 0.00 kWh whatever the battery size.
        auto edit = editor(Triplog::init());
        QCOMPARE(edit->nameText().text(), QString());
        QCOMPARE(edit->reasonText().text(), QString());
        QCOMPARE(edit->consumptionText().text(), u"0"_s);
        QCOMPARE(edit->startMileageText().text(), u"0"_s);
        QCOMPARE(edit->endMileageText().text(), u"0"_s);
        QCOMPARE(edit->startDateText().text(), u"01.01.1900 00:00"_s);
        QCOMPARE(edit->endDateText().text(), u"01.01.1900 00:00"_s);
        QCOMPARE(edit->triplog().carPlateNumber, u"S-VM 2204"_s);
        QCOMPARE(edit->triplog().carMilage, 38210.0);
        QCOMPARE(edit->energyText(), u"0.00 kWh"_s);
        QCOMPARE(edit->shownColor(), QColor::fromRgba(0xFF27385C));
    }

    // ---- save, edit again, delete ----

    void entryWithTwoStationsIsSavedEditedAndDeleted()
    {
        Triplog recorded = Triplog::init();
        recorded.triplogStations = {station(0, RoutePointType::start, u"Stuttgart"_s, 0.0),
                                    station(1, RoutePointType::destination, u"Ulm"_s, 92.5)};
        // Without the trip's id on each station, the later station query by that id would find
        // nothing.
        for (TriplogStation &s : recorded.triplogStations)
            s.id = recorded.id;
        // Opened on the other car's trip: the entry takes the active car.
        recorded.carPlateNumber = m_tesla->plateNumber;
        auto edit = editor(recorded);
        edit->setName(u"To Ulm"_s);
        edit->setReason(u"Customer visit"_s);
        edit->setTripType(TriplogType::office);
        edit->changeConsumption(u"20"_s);
        // Consumption is a percentage of the active car's battery: 20 % of 52 kWh is 10.40 kWh.
        // The Tesla's 75 kWh would give 15.00, so this also shows which car is used.
        QCOMPARE(edit->energyText(), u"10.40 kWh"_s);
        // The flag picks the end of the trip: true for the start, false for the destination. The
        // two readings differ by 92.5 km, the distance given to the second station.
        edit->submitMileage(u"38100"_s, true);
        edit->submitMileage(u"38192.5"_s, false);
        edit->submitDate(u"02.05.2024 08:15"_s, true);
        edit->submitDate(u"02.05.2024 09:40"_s, false);
        // The spy records signals from its creation on, so it has to exist before the save that
        // closes the editor.
        QSignalSpy closed(edit.get(), &TriplogEditController::closeRequested);
        Test::await(edit->saveTriplog());
        QCOMPARE(closed.size(), 1);
        QCOMPARE(m_callbacks, 1);

        QCOMPARE(globalLists().triplogList.size(), 1);
        const Triplog &listed = *globalLists().triplogList.first();
        QCOMPARE(listed.id, recorded.id);
        QCOMPARE(listed.modelState, ModelState::filled);
        QCOMPARE(listed.driverUserId, m_user.userId);
        QCOMPARE(listed.changeDateTime, emptyDate()); // saving does not stamp a change
        Json rows = triplogRows();
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0]["name"].get<std::string>(), std::string("To Ulm"));
        QCOMPARE(rows[0]["tripLogType"].get<std::string>(), std::string("office")); // by value name
        QCOMPARE(rows[0]["carPlateNumber"].get<std::string>(), std::string("S-VM 2204"));
        QCOMPARE(rows[0]["carMilage"].get<double>(), 38210.0);
        QCOMPARE(rows[0]["consumptionSOC"].get<double>(), 20.0);
        QCOMPARE(rows[0]["startKmMileage"].get<double>(), 38100.0);
        QCOMPARE(rows[0]["endKmMileage"].get<double>(), 38192.5);
        // The time was typed without seconds; the stored text has them as ":00".
        QCOMPARE(rows[0]["startTripDateTime"].get<std::string>(), std::string("02.05.2024 08:15:00"));
        QCOMPARE(rows[0]["endTripDateTime"].get<std::string>(), std::string("02.05.2024 09:40:00"));
        QCOMPARE(rows[0]["tempTriplog"].get<bool>(), false);
        Json stations = stationRows(recorded.id);
        QCOMPARE(stations.size(), std::size_t(2));
        QCOMPARE(stations[1]["name"].get<std::string>(), std::string("Ulm"));
        QCOMPARE(stations[1]["distanceToTriplogStation"].get<double>(), 92.5);

        // Edited again from the list: the same row and the same list entry, the stations once.
        auto again = editor(listed);
        QCOMPARE(again->shownColor(), QColor::fromRgba(listed.triplogColor.argb));
        again->setName(u"To Ulm and back"_s);
        Test::await(again->saveTriplog());
        QCOMPARE(globalLists().triplogList.size(), 1);
        QCOMPARE(globalLists().triplogList.first()->name, u"To Ulm and back"_s);
        rows = triplogRows();
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0]["name"].get<std::string>(), std::string("To Ulm and back"));
        QCOMPARE(stationRows(recorded.id).size(), std::size_t(2));

        // Deleted: "cancel" keeps everything and the editor open, "yes" removes it.
        auto removal = editor(*globalLists().triplogList.first());
        QSignalSpy removalClosed(removal.get(), &TriplogEditController::closeRequested);
        // The saves above have already run the counter up, so it starts again from zero for the
        // deletion.
        m_callbacks = 0;
        // confirmAnswer is still false here, which stands for "cancel". The same editor is then
        // used again with the answer "yes", so a refused deletion must leave it usable.
        Test::await(removal->deleteTriplog());
        QCOMPARE(m_prompts->questions, (QStringList{u"Delete entry"_s, u"Do you want to delete this Entry?"_s,
                                                    u"yes"_s, u"cancel"_s}));
        QCOMPARE(removalClosed.size(), 0);
        QCOMPARE(globalLists().triplogList.size(), 1);
        QCOMPARE(triplogRows().size(), std::size_t(1));
        m_prompts->confirmAnswer = true;
        Test::await(removal->deleteTriplog());
        QCOMPARE(removalClosed.size(), 1);
        QCOMPARE(m_callbacks, 1);
        QVERIFY(globalLists().triplogList.isEmpty());
        QVERIFY(triplogRows().empty());
        QVERIFY(stationRows(recorded.id).empty());
    }

    // The backend answers the DELETE with status 500. The error is logged once, yet the entry
    // leaves the list and the callback runs, as after a successful deletion. The second list entry
    // shows that just the opened one is removed.
    void failedDeleteStillLeavesTheList()
    {
        auto entry = std::make_shared<Triplog>(Triplog::init());
        entry->modelState = ModelState::filled;
        globalLists().triplogList = {entry, std::make_shared<Triplog>(Triplog::init())};
        m_session->fixture.backend().server().addFault(
            standin::Fault::withStatus("DELETE", u"/rest/v1/triplogs"_s, 500));
        Test::LogCapture log;
        m_prompts->confirmAnswer = true;
        auto edit = editor(*entry);
        Test::await(edit->deleteTriplog());
        // Cleared before the first check, because a failing QCOMPARE returns from the test at once
        // and would leave the fault active for the tests that follow.
        m_session->fixture.backend().server().clearFaults();
        QCOMPARE(log.errorsStartingWith(u"SupaBaseDatabaseBackend - triplogDelete"_s), 1);
        QCOMPARE(globalLists().triplogList.size(), 1);
        QVERIFY(globalLists().triplogList.first() != entry);
        QCOMPARE(m_callbacks, 1);
    }

    // The entry is not marked as filled, unlike those in the other deletion tests. Deleting it
    // skips the question, the backend and the callback, and goes straight to the close signal.
    void deletingANewEntryOnlyCloses()
    {
        auto edit = editor(Triplog::init());
        QSignalSpy closed(edit.get(), &TriplogEditController::closeRequested);
        Test::await(edit->deleteTriplog());
        QCOMPARE(closed.size(), 1);
        QCOMPARE(m_callbacks, 0);
        QVERIFY(m_prompts->questions.isEmpty());
        QVERIFY(m_session->requestLines().isEmpty());
    }

    // setColor() changes the editor's copy, which shownColor() reads, and back() does not write it
    // into the list entry. The callback still runs on the way out, so its count does not mean that
    // something was saved.
    void colourThenBackKeepsTheOldColour()
    {
        auto entry = std::make_shared<Triplog>(Triplog::init());
        entry->modelState = ModelState::filled;
        entry->triplogColor = Color{0xFF102030};
        globalLists().triplogList = {entry};
        auto edit = editor(*entry);
        edit->setColor(QColor(200, 40, 40));
        QCOMPARE(edit->shownColor(), QColor(200, 40, 40));
        edit->back();
        QCOMPARE(m_callbacks, 1);
        QCOMPARE(entry->triplogColor, Color{0xFF102030});
        QVERIFY(m_session->requestLines().isEmpty());
    }

    // ---- typed numbers and dates ----

    void textsThatDoNotReadChangeNothing_data()
    {
        // Each row breaks the reading in its own way: a comma as decimal sign, no text, "nan" and
        // "inf", which some number parsers accept, 1e999, which is beyond the range of a double, a
        // day that February lacks, and a time that stops after one digit.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("consumption-comma") << u"consumption"_s << u"12,5"_s;
        QTest::newRow("consumption-empty") << u"consumption"_s << QString();
        QTest::newRow("start-mileage-nan") << u"startMileage"_s << u"nan"_s;
        QTest::newRow("end-mileage-inf") << u"endMileage"_s << u"inf"_s;
        QTest::newRow("end-mileage-too-large") << u"endMileage"_s << u"1e999"_s;
        QTest::newRow("start-date-february-31") << u"startDate"_s << u"31.02.2024 10:00"_s;
        QTest::newRow("end-date-unfinished") << u"endDate"_s << u"01.01.2024 1"_s;
    }
    void textsThatDoNotReadChangeNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        Triplog entry = Triplog::init();
        // Values other than zero, and different from each other, so that a field reset to 0 or
        // written to the wrong place would show in the comparison.
        entry.consumptionSOC = 12.0;
        entry.startKmMileage = 100.0;
        entry.endKmMileage = 200.0;
        auto edit = editor(entry);
        // Taken from the editor and not from entry, because opening already fills in the active
        // car's plate and mileage.
        const Triplog before = edit->triplog();
        Test::LogCapture log;
        if (field == u"consumption")
            edit->changeConsumption(text);
        else if (field.endsWith(u"Mileage"))
            edit->submitMileage(text, field == u"startMileage");
        else
            edit->submitDate(text, field == u"startDate");
        QCOMPARE(edit->triplog(), before);
        QCOMPARE(log.errorsStartingWith(u"Exception Zone Error: FormatException"_s), 1);
    }

    // Setting the text of a field does not reach the copy; submitting does. Submitting the mileage
    // fills the start date field from the copy again, so the typed 05.05.2024 10:00 gives way to
    // the default date.
    void submittedMileageRewritesAnUnsubmittedDate()
    {
        auto edit = editor(Triplog::init());
        edit->startDateText().setText(u"05.05.2024 10:00"_s); // typed, no Enter
        edit->startMileageText().setText(u"120"_s);
        edit->submitMileage(u"120"_s, true);
        QCOMPARE(edit->triplog().startKmMileage, 120.0);
        QCOMPARE(edit->startDateText().text(), u"01.01.1900 00:00"_s);
        QCOMPARE(edit->triplog().startTripDateTime, emptyDate());
    }

    // ---- the car ----

    void carChooserSetsTheActiveCar_data()
    {
        // The third column holds the expected request count. Choosing the car that is already
        // active sends the same 2 requests as a real change; a dismissed chooser sends none.
        QTest::addColumn<QString>("answer"); // tesla, zoe (the close button), none (dismissed)
        QTest::addColumn<QString>("plate");
        QTest::addColumn<int>("activeSwitches"); // carSetActive requests
        QTest::newRow("picked-other-car") << u"tesla"_s << u"S-VM 7500"_s << 2;
        QTest::newRow("close-button-stores-the-active-car-again") << u"zoe"_s << u"S-VM 2204"_s << 2;
        QTest::newRow("dismissed-changes-nothing") << u"none"_s << u"S-VM 2204"_s << 0;
    }
    void carChooserSetsTheActiveCar()
    {
        QFETCH(QString, answer);
        QFETCH(QString, plate);
        QFETCH(int, activeSwitches);
        m_prompts->car = answer == u"tesla" ? m_tesla : answer == u"zoe" ? m_zoe : nullptr;
        auto edit = editor(Triplog::init());
        Test::await(edit->chooseTriplogCar());
        QCOMPARE(m_prompts->carQuestions, 1);
        QCOMPARE(edit->triplog().carPlateNumber, plate);
        QCOMPARE(edit->shownCar()->plateNumber, plate);
        QCOMPARE(globalLists().currentCar->plateNumber, plate);
        // Waits with the event loop running, since requests may still be open when the chooser's
        // task has finished. The rows are read after this, otherwise the query could see the flags
        // before the switch is complete.
        QTRY_COMPARE(m_session->answeredRequests(), activeSwitches);
        const Json active = m_session->fixture.sqlRows(
            u"SELECT \"plateNumber\" FROM \"carData\" WHERE \"userId\" = $1 AND \"activeCar\" = 'TRUE'"_s,
            {m_user.userId});
        // Exactly one row may be active, so a switch that sets the new car without clearing the
        // old one fails here.
        QCOMPARE(active.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(active[0]["plateNumber"].get<std::string>()), plate);
    }

    // ---- start and destination ----

    void placeSearchTakesOneHitOrTheChosenOne_data()
    {
        // The rows cover the ways a search can end: a hit among the user's own places, which needs
        // no Google request, a single Google hit taken without a dialog, two hits with a choice,
        // and no hit, which still opens a dialog with an empty list.
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("offered"); // hits offered in the dialog; -1: no dialog
        QTest::addColumn<int>("googleRequests");
        QTest::addColumn<QString>("address"); // empty: unchanged
        QTest::newRow("own-place-taken-at-once")
            << u"garage"_s << true << -1 << -1 << 0 << u"My garage - Hauptstraße 1, Stuttgart"_s;
        QTest::newRow("one-google-hit") << u"Königsbau"_s << false << -1 << -1 << 1
                                        << u"Königsbau - Königstraße 28, 70173 Stuttgart, Deutschland"_s;
        QTest::newRow("several-google-hits-chosen") << u"Bakery"_s << false << 1 << 2 << 1
                                                    << u"Bakery Markt - Marktplatz 1, 70173 Stuttgart, Deutschland"_s;
        QTest::newRow("no-hit-empty-dialog") << u"Nowhere"_s << true << -1 << 0 << 1 << QString();
    }
    void placeSearchTakesOneHitOrTheChosenOne()
    {
        QFETCH(QString, query);
        QFETCH(bool, atStart);
        QFETCH(int, choice);
        QFETCH(int, offered);
        QFETCH(int, googleRequests);
        QFETCH(QString, address);
        auto garage = std::make_shared<PlaceData>(PlaceData::empty());
        garage->name = u"My garage"_s;
        garage->shortAddress = u"Hauptstraße 1, Stuttgart"_s;
        garage->location = {48.77, 9.18};
        // The only own place is "My garage", so the query "garage" matches it by part of its name,
        // while the other queries have to go on to Google.
        globalLists().placeList = {garage};
        m_prompts->placeChoice = choice;
        auto edit = editor(Triplog::init());
        Test::await(edit->searchTriplogPlace(query, atStart));

        // -1 expects no dialog at all and 0 expects one dialog without hits, so the number of
        // dialogs and the number of hits are checked apart. The guard below also keeps first()
        // away from an empty list.
        QCOMPARE(m_prompts->placeOffers.size(), offered < 0 ? 0 : 1);
        if (offered >= 0)
            QCOMPARE(m_prompts->placeOffers.first().size(), offered);
        QCOMPARE(int(m_places.server().requestLog().size()), googleRequests);
        const Triplog &copy = edit->triplog();
        QCOMPARE(atStart ? copy.fromPlaceAddress : copy.toPlaceAddress, address);
        // The opposite end must stay empty, which catches a search that writes to the wrong side.
        QVERIFY((atStart ? copy.toPlaceAddress : copy.fromPlaceAddress).isEmpty());
        // Choice 1 is the second bakery offered, Bakery Markt at 48.2, 9.2. Without a hit the
        // start position must still be the default one.
        if (address.isEmpty())
            QCOMPARE(copy.fromPlace, LatLng{});
        else if (choice == 1)
            QCOMPARE(copy.toPlace, (LatLng{48.2, 9.2}));
    }

    // ---- the screen ----

    void screenTypesThroughTheMaskAndShowsTheCopy()
    {
        Triplog entry = Triplog::init();
        entry.tripLogType = TriplogType::office;
        // Uses the same fake prompts and callback counter as the controller tests, but goes
        // through the widgets, so the wiring between fields and controller is covered too.
        TriplogEditScreen screen(entry, [this] { ++m_callbacks; }, m_prompts);
        screen.resize(410, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QCOMPARE(screen.typeBox()->count(), 3);
        // The box shows the translated name, here the English one for the office type.
        QCOMPARE(screen.typeBox()->currentText(), u"Professional"_s);
        QCOMPARE(screen.plateLabel()->text(), u"S-VM 2204"_s);
        QCOMPARE(screen.carMileageLabel()->text(), u"38210 km"_s);

        QLineEdit *date = screen.startDateField()->lineEdit();
        date->setFocus();
        // Selects the default date so that the first typed digit replaces it instead of being
        // inserted into it.
        date->selectAll();
        // Digits alone are typed and the mask adds the separators: 0205202408 becomes "02.05.2024
        // 08". In the next step "15x" adds the colon and the minutes, and the letter is dropped.
        QTest::keyClicks(date, u"0205202408"_s);
        QCOMPARE(date->text(), u"02.05.2024 08"_s);
        QTest::keyClicks(date, u"15x"_s);
        QCOMPARE(date->text(), u"02.05.2024 08:15"_s);
        // Return submits the date; the controller's copy is checked after it.
        QTest::keyClick(date, Qt::Key_Return);
        QCOMPARE(screen.controller().triplog().startTripDateTime, QDateTime(QDate(2024, 5, 2), QTime(8, 15)));

        QLineEdit *consumption = screen.consumptionField()->lineEdit();
        consumption->setFocus();
        consumption->selectAll();
        QTest::keyClicks(consumption, u"25"_s);
        // Consumption takes effect while typing, without Return: 25 % of the active car's 52 kWh
        // is 13.00 kWh.
        QCOMPARE(screen.energyLabel()->text(), u"13.00 kWh"_s);

        QLineEdit *name = screen.nameField()->lineEdit();
        name->setFocus();
        QTest::keyClicks(name, u"Ulm"_s);
        QCOMPARE(screen.controller().triplog().name, u"Ulm"_s);
        screen.typeBox()->setCurrentIndex(0);
        // QComboBox emits activated() for a choice made by the user, not for setCurrentIndex(), so
        // the signal is sent by hand to imitate one. Index 0 is the private trip type.
        Q_EMIT screen.typeBox()->activated(0);
        QCOMPARE(screen.controller().triplog().tripLogType, TriplogType::privat);
    }
};

} // namespace velumo

// Generates main() with the Qt application object and runs the private slots as tests. The moc
// include below is needed because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(velumo::TriplogEditTest)
#include "triplog_edit_test.moc"
