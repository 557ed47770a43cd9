/*
 * Runs the place editor through saving, searching, changing the type and deleting, with local
 * servers standing in for Google Places, GoingElectric and EnBW. Except in the screen test at the
 * end, a test builds a PlaceEditController on a place, sets the answers in FakeEditPrompts, awaits
 * the controller's task and then checks the edited copy, the global place list, the database rows
 * and the recorded questions. The servers run for the whole class, and the environment variables
 * lead the clients to them. A new user and new prompts for each test keep rows and answers apart.
 */
#include "screens/places/place_edit_controller.h"
#include "screens/places/place_edit_screen.h"

#include "backend/api_keys.h"
#include "backend/places.h"
#include "backend/table_test_support.h"
#include "l10n/language_texts.h"
#include "poi/poi_clients.h"
#include "standin/enbw_standin.h"
#include "standin/goingelectric_standin.h"
#include "standin/places_standin.h"
#include "support/log_capture.h"
#include "support/test_data.h"
#include "ui/app_text_field.h"
#include "ui/icon_button.h"
#include "ui/screen_frame.h"
#include "ui/ui_scale.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

// QTest::addColumn and QFETCH need a metatype for a column's type; the table of
// switchingTypeSearchesOrClearsTheStation has columns of both these types. The macro has to stand
// outside the namespace, hence the qualified names.
Q_DECLARE_METATYPE(velumo::PlaceType)
Q_DECLARE_METATYPE(velumo::LatLng)

namespace velumo {

namespace {

// One station stands alone at the lonely spot; two stand close together at the busy one.
const LatLng kLonelySpot{48.1000, 9.1000};
// Station 201 and the place "Bakery Markt" lie exactly here, station 202 lies 0.001 degrees of
// latitude (about 111 m) to the north. The lonely spot is a tenth of a degree away in both
// directions, more than 11 km, so that a search at one spot does not find the stations of the
// other.
const LatLng kBusySpot{48.2000, 9.2000};

// Builds a station whose texts follow from its id: 101 gives "Station 101" in "Ladeweg 101".
standin::StandinStation station(qint64 id, const QString &enbwId, LatLng at)
{
    standin::StandinStation s;
    s.goingElectricId = id;
    s.enbwId = enbwId;
    s.latitude = at.latitude;
    s.longitude = at.longitude;
    // Both services get the same position, so that the entries of GoingElectric and EnBW can be
    // matched as one station.
    s.enbwLatitude = at.latitude;
    s.enbwLongitude = at.longitude;
    s.name = u"Station %1"_s.arg(id);
    s.street = u"Ladeweg %1"_s.arg(id);
    s.city = u"Ulm"_s;
    s.network = u"EnBW"_s;
    s.operatorName = u"EnBW"_s;
    s.chargePoints = {standin::StandinChargePoint{2, 50.0, u"CCS"_s}};
    return s;
}

// Station 202 has no EnBW id. Choosing it must therefore empty the place's EnBW id, which the row
// "several-chosen" checks.
QList<standin::StandinStation> stations()
{
    return {station(101, u"E101"_s, kLonelySpot), station(201, u"E201"_s, kBusySpot),
            station(202, QString(), {kBusySpot.latitude + 0.001, kBusySpot.longitude})};
}

// The names decide how many hits a query has: "Königsbau" one, "Bakery" two, "Nowhere" none. The
// order matters too, because the tests choose by index: 1 is "Bakery Markt". Its address says
// Stuttgart, but its position is the busy spot, so that a hit on it leads to two stations.
QList<standin::StandinPlace> gazetteer()
{
    return {{u"p1"_s, u"Königsbau"_s, u"Königstraße 28, 70173 Stuttgart, Deutschland"_s, 48.7783, 9.1794,
             u"shopping_mall"_s, u"Einkaufszentrum"_s},
            {u"p2"_s, u"Bakery Lange"_s, u"Lange Straße 3, 70174 Stuttgart, Deutschland"_s, 48.7790, 9.1740,
             u"bakery"_s, u"Bäckerei"_s},
            {u"p3"_s, u"Bakery Markt"_s, u"Marktplatz 1, 70173 Stuttgart, Deutschland"_s, kBusySpot.latitude,
             kBusySpot.longitude, u"bakery"_s, u"Bäckerei"_s}};
}

/** Answers the editor's questions at once with what the test set, and records what it was asked. */
class FakeEditPrompts final : public PlaceEditPrompts {
public:
    int placeChoice = -1;   ///< index of the found place to choose; -1: none
    int stationChoice = -1; ///< index of the station to choose; -1: none
    bool confirmAnswer = false;
    std::optional<PickedImage> picture;
    // Gets one entry for each call, also for an empty list. The outer size thus tells whether the
    // dialog was opened, the inner size how many hits it offered.
    QList<QList<PlaceData>> placeOffers;
    QList<QList<ChargingStation>> stationOffers;
    // Title, text, yes label and no label of the latest confirm(); still empty if nothing was
    // asked.
    QStringList questions;

    // Records the offer before it answers. An index outside the list, such as the default -1,
    // answers like a dismissed dialog. With no co_await inside, the coroutine has finished when
    // the call returns, so the answer must be set before the controller is started.
    QCoro::Task<std::optional<PlaceData>> chooseFoundPlace(QList<PlaceData> places) override
    {
        placeOffers.append(places);
        std::optional<PlaceData> chosen;
        if (placeChoice >= 0 && placeChoice < places.size())
            chosen = places[placeChoice];
        co_return chosen;
    }
    // Works like chooseFoundPlace, with its own index and record, because one Google search can
    // open both dialogs in turn.
    QCoro::Task<std::optional<ChargingStation>> chooseChargingStation(QList<ChargingStation> offered) override
    {
        stationOffers.append(offered);
        std::optional<ChargingStation> chosen;
        if (stationChoice >= 0 && stationChoice < offered.size())
            chosen = offered[stationChoice];
        co_return chosen;
    }
    QCoro::Task<bool> confirm(QString title, QString text, QString yesLabel, QString noLabel) override
    {
        questions = {title, text, yesLabel, noLabel};
        const bool answer = confirmAnswer;
        co_return answer;
    }
    // Without a picture set by the test the answer is empty, as if the user had picked none.
    QCoro::Task<std::optional<PickedImage>> pickImage() override
    {
        std::optional<PickedImage> answer = picture;
        co_return answer;
    }
};

PlaceData savedPlace(const QString &name, PlaceType type, LatLng at)
{
    PlaceData place = PlaceData::empty();
    place.modelState = ModelState::filled;
    place.name = name;
    place.placeType = type;
    place.location = at;
    place.city = u"Ulm"_s;
    place.placeColor = Color{0xFF8E24AA};
    place.chargingStationID = u"old-ge"_s;
    place.chargingStationEnbwID = u"old-enbw"_s;
    return place;
}

} // namespace

/** The place editor's flows against the backend, Places, GoingElectric and EnBW stand-ins. */
class PlaceEditTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Test::TableSession> m_session;
    standin::PlacesStandin m_places{QStringList{}, gazetteer()};
    // Both services get the same stations, so that a station found at one has its counterpart at
    // the other, except 202.
    standin::GoingElectricStandin m_goingElectric{QStringList{}, stations()};
    standin::EnbwStandin m_enbw{QStringList{}, stations()};
    Test::UserSession m_user;
    // Shared with the editor, so that a test can still read the records after it has destroyed the
    // editor.
    std::shared_ptr<FakeEditPrompts> m_prompts;
    // Counts the calls of the callback given to the editor; init() sets it back to 0.
    int m_callbacks = 0;

    // The editor uses the prompts and the counter of the current test. Answers may still be set on
    // m_prompts after this call, as both hold the same object.
    std::unique_ptr<PlaceEditController> editor(const PlaceData &place)
    {
        return std::make_unique<PlaceEditController>(place, m_prompts, [this] { ++m_callbacks; });
    }

    // Asks the database directly instead of going through the app's own reading code. The filter
    // on the user leaves out the rows of earlier tests, as init() makes a new user for each.
    Json storedRows()
    {
        return m_session->fixture.sqlRows(u"SELECT * FROM \"placeData\" WHERE \"userId\" = $1"_s, {m_user.userId});
    }

    // Reads a file from the Qt resources. If it can't be opened the result is empty, so a caller
    // that compares with it must also check that the bytes are not empty.
    static QByteArray assetBytes(const char *path)
    {
        QFile file(u":/"_s + QString::fromLatin1(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_session = std::make_unique<Test::TableSession>();
        m_places.start();
        m_goingElectric.start();
        m_enbw.start();
        for (const auto &settings : {m_places.settings(), m_goingElectric.settings(), m_enbw.settings()}) {
            for (const auto &[name, value] : settings)
                qputenv(name.toUtf8().constData(), value.toUtf8());
        }
        resetPoiClientsForTests();
    }

    void init()
    {
        // Must come first: the texts that follow are put into the global data and would be lost by
        // a later reset.
        resetGlobalData();
        setUiScaleFactors({});
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
        // One key for each of the three services the editor asks.
        apiKeyList() = {{u"google-key"_s, Interfaces::google},
                        {u"ge-key"_s, Interfaces::goingelectric},
                        {u"enbw-key"_s, Interfaces::enbw}};
        m_user = m_session->fixture.newUser(u"editor"_s);
        m_session->signInAs(m_user);
        m_prompts = std::make_shared<FakeEditPrompts>();
        m_callbacks = 0;
        // switchingTypeSearchesOrClearsTheStation counts the requests in GoingElectric's log, so
        // requests of earlier tests must be gone.
        m_places.server().clearRequestLog();
        m_goingElectric.server().clearRequestLog();
    }

    void cleanupTestCase()
    {
        // The clients and the keys are global and would outlive this class, so they are dropped
        // before the servers they talk to stop.
        resetPoiClientsForTests();
        apiKeyList().clear();
        m_places.stop();
        m_goingElectric.stop();
        m_enbw.stop();
        m_session.reset();
    }

    // ---- saving ----

    void newPlaceSavedWithoutPictureGetsTheOwnLocationPicture()
    {
        auto edit = editor(PlaceData::empty());
        QCOMPARE(edit->shownColor(), QColor::fromRgba(0xFF27385C)); // a new place shows the screen colour
        edit->setName(u"Garage"_s);
        QSignalSpy closed(edit.get(), &PlaceEditController::closeRequested);
        Test::await(edit->placeSave());

        QCOMPARE(closed.size(), 1);
        QCOMPARE(m_callbacks, 1);
        QCOMPARE(globalLists().placeList.size(), 1);
        // The list was empty before, so this is the record that saving added: the empty place has
        // become filled and has got the user's id.
        const PlaceData &stored = *globalLists().placeList.first();
        QCOMPARE(stored.modelState, ModelState::filled);
        QCOMPARE(stored.userId, m_user.userId);
        // It keeps the white of a new place: only the colour dialog or a Google hit sets a colour.
        QCOMPARE(stored.placeColor, RecordColors::white);
        const Json rows = storedRows();
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0]["name"].get<std::string>(), std::string("Garage"));
        // The column holds the picture as base64 text, so it is decoded before the comparison with
        // the asset's bytes.
        const QByteArray picture = QByteArray::fromBase64(
            QByteArray::fromStdString(rows[0]["placeImageUint8ListString"].get<std::string>()));
        // Without this check a missing asset and an empty column would compare as equal.
        QVERIFY(!picture.isEmpty());
        QCOMPARE(picture, assetBytes(kOwnLocationImageAsset));
    }

    void pickedPictureIsStored()
    {
        PickedImage picked;
        picked.bytes = assetBytes("assets/images/placeholder.png");
        // Has to be set before pickPlaceImage(), because the prompt copies the answer during the
        // call.
        m_prompts->picture = picked;
        auto edit = editor(PlaceData::empty());
        Test::await(edit->pickPlaceImage());
        Test::await(edit->placeSave());
        QCOMPARE(QString::fromStdString(storedRows()[0]["placeImageUint8ListString"].get<std::string>()),
                 picked.base64());
    }

    void backDropsTheCopy()
    {
        // The place stands in the list but not in the database. Empty rows at the end thus show
        // that back() stored nothing, and the name "Office" in the list shows that the renaming
        // reached only the editor's copy. The callback runs nevertheless.
        auto original = std::make_shared<PlaceData>(savedPlace(u"Office"_s, PlaceType::work, kLonelySpot));
        globalLists().placeList = {original};
        auto edit = editor(*original);
        edit->setName(u"Renamed"_s);
        QSignalSpy closed(edit.get(), &PlaceEditController::closeRequested);
        edit->back();
        QCOMPARE(closed.size(), 1);
        QCOMPARE(m_callbacks, 1);
        QCOMPARE(globalLists().placeList.first()->name, u"Office"_s);
        QVERIFY(storedRows().empty());
    }

    // ---- the Google search ----

    void googleSearchAppliesOneHitOrTheChosenOne_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("offered"); // hits offered in the dialog; -1: no dialog
        QTest::addColumn<QString>("name");
        // A single hit is applied without asking, hence no dialog (-1) although no choice is set.
        QTest::newRow("one-hit-taken-at-once") << u"Königsbau"_s << -1 << -1 << u"Königsbau"_s;
        QTest::newRow("several-chosen") << u"Bakery"_s << 1 << 2 << u"Bakery Markt"_s;
        QTest::newRow("several-dismissed") << u"Bakery"_s << -1 << 2 << u"Office"_s;
        // No hit still opens the dialog, with an empty list: 0 offered is a different case from
        // -1.
        QTest::newRow("none-offers-an-empty-dialog") << u"Nowhere"_s << -1 << 0 << u"Office"_s;
    }
    void googleSearchAppliesOneHitOrTheChosenOne()
    {
        QFETCH(QString, query);
        QFETCH(int, choice);
        QFETCH(int, offered);
        QFETCH(QString, name);
        m_prompts->placeChoice = choice;
        const PlaceData original = savedPlace(u"Office"_s, PlaceType::work, kLonelySpot);
        auto edit = editor(original);
        Test::await(edit->placeSearchGoogle(query));

        QCOMPARE(m_prompts->placeOffers.size(), offered < 0 ? 0 : 1);
        if (offered >= 0)
            QCOMPARE(m_prompts->placeOffers.first().size(), offered);
        const PlaceData &place = *edit->place();
        QCOMPARE(place.name, name);
        // Nothing was chosen, so the whole record must equal the original, not just its name. The
        // checks below hold only for an applied hit.
        if (name == original.name) {
            QCOMPARE(place, original);
            return;
        }
        // The hit's texts and position in the screen colour; the place keeps its own id, type,
        // city and stations.
        QCOMPARE(place.placeColor, Color{0xFF27385C});
        QVERIFY(place.shortAddress.endsWith(u"Stuttgart, Deutschland"_s));
        QVERIFY(place.remarks.startsWith(u"https://maps.google.com/?cid="_s));
        QCOMPARE(place.street, QString());
        QCOMPARE(place.description, QString());
        QVERIFY(place.location != original.location);
        QCOMPARE(place.id, original.id);
        QCOMPARE(place.placeType, PlaceType::work);
        QCOMPARE(place.city, u"Ulm"_s);
        QCOMPARE(place.chargingStationID, u"old-ge"_s);
        QCOMPARE(edit->shownColor(), QColor::fromRgba(0xFF27385C));
        // Only the copy changed.
        QVERIFY(globalLists().placeList.isEmpty());
    }

    void googleHitForAChargingStationSearchesItsStation()
    {
        // "Bakery Markt" lies at the busy spot: its two stations are offered.
        m_prompts->placeChoice = 1;
        // The place itself stands at the lonely spot, where one station would be taken without a
        // dialog. Two offered stations therefore prove that the search used the position of the
        // hit.
        m_prompts->stationChoice = 0;
        auto edit = editor(savedPlace(u"Charger"_s, PlaceType::preferredChargingStation, kLonelySpot));
        Test::await(edit->placeSearchGoogle(u"Bakery"_s));
        QCOMPARE(m_prompts->stationOffers.size(), 1);
        QCOMPARE(m_prompts->stationOffers.first().size(), 2);
        // Compares with the station that was offered first, so the test does not depend on the
        // order in which the stations are found.
        QCOMPARE(edit->place()->chargingStationID, m_prompts->stationOffers.first().first().stationId);
    }

    // ---- the type and its station ----

    void switchingTypeSearchesOrClearsTheStation_data()
    {
        QTest::addColumn<PlaceType>("type");
        QTest::addColumn<LatLng>("position");
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("offered"); // -1: no dialog
        QTest::addColumn<QString>("stationId");
        QTest::addColumn<QString>("enbwId");
        // Only station 101 is near, so it is taken without a dialog and both old ids are replaced.
        QTest::newRow("one-station-taken") << PlaceType::preferredChargingStation << kLonelySpot << -1 << -1
                                           << u"101"_s << u"E101"_s;
        QTest::newRow("several-chosen") << PlaceType::preferredChargingStation << kBusySpot << 1 << 2 << u"202"_s
                                        << QString();
        // A dismissed dialog keeps both station ids, yet the type has changed all the same.
        QTest::newRow("several-dismissed") << PlaceType::preferredChargingStation << kBusySpot << -1 << 2
                                           << u"old-ge"_s << u"old-enbw"_s;
        // Any type but the charging station one needs no search; both ids are emptied even though
        // stations are near.
        QTest::newRow("away-clears-both") << PlaceType::restaurant << kBusySpot << -1 << -1 << QString() << QString();
    }
    void switchingTypeSearchesOrClearsTheStation()
    {
        QFETCH(PlaceType, type);
        QFETCH(LatLng, position);
        QFETCH(int, choice);
        QFETCH(int, offered);
        QFETCH(QString, stationId);
        QFETCH(QString, enbwId);
        m_prompts->stationChoice = choice;
        // Starts as a home, so that each row of the table is a real change of type.
        auto edit = editor(savedPlace(u"Somewhere"_s, PlaceType::home, position));
        Test::await(edit->changePlaceType(type));

        QCOMPARE(edit->place()->placeType, type);
        QCOMPARE(m_prompts->stationOffers.size(), offered < 0 ? 0 : 1);
        if (offered >= 0)
            QCOMPARE(m_prompts->stationOffers.first().size(), offered);
        QCOMPARE(edit->place()->chargingStationID, stationId);
        QCOMPARE(edit->place()->chargingStationEnbwID, enbwId);
        const int searches = type == PlaceType::preferredChargingStation ? 1 : 0;
        // Counts only requests with "sw_lat=" in the query, so other requests to GoingElectric do
        // not disturb the result. One search is expected for the charging station type and none
        // for the restaurant.
        int asked = 0;
        for (const auto &request : m_goingElectric.server().requestLog())
            asked += request.query.contains("sw_lat=") ? 1 : 0;
        QCOMPARE(asked, searches);
    }

    void stationSearchOfAClosedEditorWritesNothing()
    {
        auto edit = editor(savedPlace(u"Somewhere"_s, PlaceType::home, kLonelySpot));
        // Keeps the edited copy alive beyond the editor, so that it can be checked afterwards.
        const std::shared_ptr<PlaceData> copy = edit->place();
        // The task starts running at the call and waits for the station answer while the editor is
        // destroyed on the next line. At the lonely spot a living editor would take station 101
        // without asking, so the unchanged "old-ge" shows that the late answer was dropped.
        QCoro::Task<> search = edit->changePlaceType(PlaceType::preferredChargingStation);
        edit.reset(); // the screen closes while the stations are asked for
        Test::await(std::move(search));
        QCOMPARE(copy->chargingStationID, u"old-ge"_s);
        QVERIFY(m_prompts->stationOffers.isEmpty());
    }

    // ---- deleting ----

    void deletingANeverSavedPlaceOnlyCloses()
    {
        auto edit = editor(PlaceData::empty());
        QSignalSpy closed(edit.get(), &PlaceEditController::closeRequested);
        // Cleared after the editor is built, so that a request seen below could only come from
        // deleting.
        m_session->clearRequests();
        Test::await(edit->placeDeleteWithConfirm());
        QCOMPARE(closed.size(), 1);
        QCOMPARE(m_callbacks, 0);
        QVERIFY(m_prompts->questions.isEmpty());
        QVERIFY(m_session->requestLines().isEmpty());
    }

    void deletingASavedPlaceAsksFirst_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("yes-deletes") << true;
        QTest::newRow("cancel-keeps") << false;
    }
    void deletingASavedPlaceAsksFirst()
    {
        QFETCH(bool, confirmed);
        auto saved = std::make_shared<PlaceData>(savedPlace(u"Office"_s, PlaceType::work, kLonelySpot));
        // Puts the place into the database and the global list; the checks at the end read both.
        Test::await(storePlace(saved));
        QCOMPARE(storedRows().size(), std::size_t(1));
        m_prompts->confirmAnswer = confirmed;
        auto edit = editor(*saved);
        QSignalSpy closed(edit.get(), &PlaceEditController::closeRequested);
        Test::await(edit->placeDeleteWithConfirm());

        QCOMPARE(m_prompts->questions, (QStringList{u"Delete entry"_s, u"Do you want to delete this Entry?"_s,
                                                    u"yes"_s, u"cancel"_s}));
        // After "cancel" the editor stays open and the callback does not run; the row and the list
        // entry remain.
        QCOMPARE(closed.size(), confirmed ? 1 : 0);
        QCOMPARE(m_callbacks, confirmed ? 1 : 0);
        QCOMPARE(storedRows().size(), std::size_t(confirmed ? 0 : 1));
        QCOMPARE(globalLists().placeList.size(), confirmed ? 0 : 1);
    }

    // ---- the screen ----

    void screenWritesEveryEditIntoTheCopyAndShowsItAsLabel()
    {
        const PlaceData original = savedPlace(u"Office"_s, PlaceType::work, kLonelySpot);
        PlaceEditScreen screen(original, [] {}, m_prompts);
        screen.resize(410, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The fields start empty and show the values as labels.
        QCOMPARE(screen.nameField()->text(), QString());
        QCOMPARE(screen.nameField()->label(), u"Office"_s);
        QCOMPARE(screen.descriptionField()->label(), u"Description"_s);
        QCOMPARE(screen.typeBox()->currentText(), u"Work"_s);
        QCOMPARE(screen.typeBox()->count(), 6);
        QCOMPARE(screen.card()->color(), QColor::fromRgba(0xFF8E24AA));

        // The field itself is empty, with "Office" only as its label. Typing therefore makes the
        // name "Desk" and not "OfficeDesk".
        QTest::keyClicks(screen.nameField()->lineEdit(), u"Desk"_s);
        QCOMPARE(screen.controller().place()->name, u"Desk"_s);
        QCOMPARE(screen.nameField()->label(), u"Desk"_s);
        screen.controller().setColor(QColor::fromRgba(0xFF00897B));
        QCOMPARE(screen.card()->color(), QColor::fromRgba(0xFF00897B));

        screen.typeBox()->setCurrentIndex(5);
        // QComboBox sends activated() only when a user picks an entry, not for setCurrentIndex(),
        // so the test sends it itself. Index 5 is the last of the six types, the restaurant.
        Q_EMIT screen.typeBox()->activated(5);
        QCOMPARE(screen.controller().place()->placeType, PlaceType::restaurant);
        // The change of type also empties the station id "old-ge". There is no waiting here:
        // without a station search the change is done when the signal returns.
        QCOMPARE(screen.controller().place()->chargingStationID, QString());
    }
};

} // namespace velumo

// The test class with its Q_OBJECT is declared in a .cpp, so the moc output has to be included
// after it. The macro writes main() and therefore stands outside the namespace.
QTEST_MAIN(velumo::PlaceEditTest)
#include "place_edit_test.moc"
