#include "backend/database_backend_supabase.h"
#include "backend/places.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "model/uuid.h"

#include "signed_in_backend.h"
#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

/** The bytes of a tiny PNG file. */
QByteArray pictureBytes()
{
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
}

PlaceData place(const QString &name, bool withPicture)
{
    PlaceData p = PlaceData::create({
        .id = newUuid(),
        .userId = QString(),
        .name = name,
        .placeType = PlaceType::preferredChargingStation,
        .street = u"Königstraße 1"_s,
        .postcode = u"70173"_s,
        .city = u"Stuttgart"_s,
        .country = u"Germany"_s,
        .shortAddress = u"Königstraße 1, Stuttgart"_s,
        .description = u"fast & free"_s,
        .remarks = u"behind the gate"_s,
        .location = {48.7784, 9.1800},
        .chargingStationID = u"ge-1"_s,
        .chargingStationEnbwID = u"enbw-1"_s,
        .placeColor = Color{0xFF336699},
    });
    if (withPicture) {
        p.placeImage = Picture::fromEncoded(pictureBytes());
        p.placeImageUint8ListString = QString::fromLatin1(pictureBytes().toBase64());
    } else {
        p.placeImage = Picture::placeholder();
    }
    return p;
}

QStringList names(const QList<PlaceData> &places)
{
    QStringList result;
    for (const PlaceData &p : places)
        result.append(p.name);
    return result;
}

} // namespace

/** Places and published places against the backend stand-in: round trips with and without a
 *  picture, updates, rows a load refuses, and what two users may do with each other's places. */
class PlacesTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Test::SignedInBackend> m_backend;
    Test::UserSession m_user;

    Test::BackendFixture &fixture() { return m_backend->fixture(); }
    DatabaseBackendSupabase &backend() { return databaseBackend(); }

    nlohmann::json storedPlace(const QString &table, const QString &id)
    {
        return fixture().sqlRows(u"SELECT * FROM \"%1\" WHERE id = $1"_s.arg(table), {id})[0];
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_backend = std::make_unique<Test::SignedInBackend>();
    }

    void init()
    {
        resetGlobalLists();
        m_user = fixture().newUser(u"places"_s);
        m_backend->signIn(m_user, u"Place Tester"_s);
    }

    void cleanupTestCase() { m_backend.reset(); }

    void roundTrip_data()
    {
        QTest::addColumn<bool>("withPicture");
        QTest::newRow("with-picture") << true;
        QTest::newRow("without-picture") << false;
    }

    void roundTrip()
    {
        QFETCH(bool, withPicture);
        const PlaceData sent = place(u"Charger"_s, withPicture);
        Test::await(backend().placeSaveAndChange(sent));

        const auto loaded = Test::await(reloadPlaces());
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(globalLists().placeList.size(), 1);
        PlaceData expected = sent;
        expected.userId = m_user.userId;
        QCOMPARE(loaded.first()->userId, m_user.userId);
        QCOMPARE(*loaded.first(), expected);
        QCOMPARE(storedPlace(u"placeData"_s, sent.id)["placeImageUint8ListString"].get<std::string>(),
                 sent.placeImageUint8ListString.toStdString());
    }

    void anUpdateKeepsTheStoredEnbwIdentifier()
    {
        PlaceData p = place(u"Charger"_s, false);
        Test::await(backend().placeSaveAndChange(p));
        p.name = u"Other charger"_s;
        p.chargingStationID = u"ge-2"_s;
        p.chargingStationEnbwID = u"enbw-2"_s;
        Test::await(backend().placeSaveAndChange(p));

        const auto row = storedPlace(u"placeData"_s, p.id);
        QCOMPARE(row["name"].get<std::string>(), std::string("Other charger"));
        QCOMPARE(row["chargingStationID"].get<std::string>(), std::string("ge-2"));
        QCOMPARE(row["chargingStationEnbwID"].get<std::string>(), std::string("enbw-1"));
        QCOMPARE(fixture().sqlRows(u"SELECT 1 FROM \"placeData\" WHERE \"userId\" = $1"_s, {m_user.userId}).size(),
                 std::size_t(1));
    }

    void storedValues_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value"); ///< SQL literal for the second of three places
        QTest::addColumn<QStringList>("loaded");
        const QStringList all{u"A"_s, u"B"_s, u"C"_s};
        QTest::newRow("type-missing") << u"placeType"_s << u"NULL"_s << all;
        QTest::newRow("type-six-stops") << u"placeType"_s << u"6"_s << QStringList{u"A"_s};
        QTest::newRow("colour-missing") << u"placeColor"_s << u"NULL"_s << all;
        QTest::newRow("colour-empty-stops") << u"placeColor"_s << u"''"_s << QStringList{u"A"_s};
        QTest::newRow("picture-missing") << u"placeImageUint8ListString"_s << u"NULL"_s << all;
        QTest::newRow("picture-not-base64-stops")
            << u"placeImageUint8ListString"_s << u"'no picture!'"_s << QStringList{u"A"_s};
        QTest::newRow("location-missing") << u"locationLat"_s << u"NULL"_s << all;
    }

    void storedValues()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QStringList, loaded);
        // Places load ordered by id.
        for (const QString &name : {u"A"_s, u"B"_s, u"C"_s}) {
            PlaceData p = place(name, true);
            p.id = m_user.userId + u"-"_s + name;
            Test::await(backend().placeSaveAndChange(p));
        }
        fixture().sqlExec(u"UPDATE \"placeData\" SET \"%1\" = %2 WHERE id = $1"_s.arg(column, value),
                          {m_user.userId + u"-B"_s});

        Test::LogCapture log;
        const QList<PlaceData> places = Test::await(backend().placeLoad());
        QCOMPARE(names(places), loaded);
        QCOMPARE(log.errors().size(), loaded.size() == 3 ? 0 : 1);
        if (loaded.size() < 3) {
            QVERIFY(log.errors().first().startsWith(u"DatabaseBackendSupabase - placeLoad: "_s));
            return;
        }
        const PlaceData &b = places[1];
        if (column == u"placeType")
            QCOMPARE(b.placeType, PlaceType::empty);
        if (column == u"placeColor")
            QCOMPARE(b.placeColor, RecordColors::transparentBlack);
        if (column == u"placeImageUint8ListString") {
            QCOMPARE(b.placeImage, std::optional<Picture>(Picture::placeholder()));
            QCOMPARE(b.placeImageUint8ListString, QString());
        }
        if (column == u"locationLat")
            QCOMPARE(b.location.latitude, 0.0);
    }

    /** A place off the globe is left out with a warning, in the user's places and in the published
     *  ones; a shared copy of it is refused with its one error line. */
    void placesOffTheGlobeAreSkipped_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value"); ///< SQL literal
        QTest::addColumn<QString>("reason");
        QTest::newRow("latitude-1e300") << u"locationLat"_s << u"1e300"_s
                                        << u"locationLat: latitude 1e+300 is off the globe"_s;
        QTest::newRow("latitude-minus-90.5")
            << u"locationLat"_s << u"-90.5"_s << u"locationLat: latitude -90.5 is off the globe"_s;
        QTest::newRow("longitude-1e17") << u"locationLng"_s << u"1e17"_s << u"locationLng: longitude"_s;
        QTest::newRow("longitude-minus-180.01")
            << u"locationLng"_s << u"-180.01"_s << u"locationLng: longitude -180.01 is off the globe"_s;
    }
    void placesOffTheGlobeAreSkipped()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, reason);
        QStringList ids;
        for (const QString &name : {u"A"_s, u"B"_s, u"C"_s}) {
            PlaceData p = place(name, false);
            p.id = m_user.userId + u"-"_s + name;
            ids.append(p.id);
            Test::await(backend().placeSaveAndChange(p));
            Test::await(backend().placeSharedSaveAndChange(p));
        }
        for (const QString &table : {u"placeData"_s, u"placeDataShared"_s})
            fixture().sqlExec(u"UPDATE \"%1\" SET \"%2\" = %3 WHERE id = $1"_s.arg(table, column, value), {ids[1]});

        Test::LogCapture log;
        QCOMPARE(names(Test::await(backend().placeLoad())), (QStringList{u"A"_s, u"C"_s}));
        QStringList published;
        for (const PlaceData &p : Test::await(backend().placeSharedLoad()))
            if (ids.contains(p.id))
                published.append(p.name);
        QCOMPARE(published, (QStringList{u"A"_s, u"C"_s}));
        QVERIFY(log.errors().isEmpty());
        QVERIFY2(log.contains(u"DatabaseBackendSupabase - placeLoad: skipped a row: placeData."_s + reason),
                 qPrintable(log.lines().join(u'\n')));
        QVERIFY2(log.contains(u"DatabaseBackendSupabase - placeSharedLoad: skipped a row: placeDataShared."_s + reason),
                 qPrintable(log.lines().join(u'\n')));

        const Test::UserSession owner = m_user;
        const Test::UserSession receiver = fixture().newUser(u"receiver"_s);
        m_backend->sendShare(owner, receiver, u"placeShare"_s, ids[1]);
        m_backend->signIn(receiver);
        Test::LogCapture sharedLog;
        QCOMPARE(Test::await(backend().placeLoadShared(ids[1], owner.userId)).modelState, ModelState::empty);
        QCOMPARE(sharedLog.errors().size(), 1);
        QVERIFY2(
            sharedLog.errors().first().startsWith(u"SupaBaseDatabaseBackend - placeLoadShared: placeData."_s + reason),
            qPrintable(sharedLog.errors().first()));
    }

    void placesOfOtherUsers()
    {
        const PlaceData mine = place(u"Mine"_s, true);
        Test::await(backend().placeSaveAndChange(mine));
        const Test::UserSession owner = m_user;
        const Test::UserSession receiver = fixture().newUser(u"receiver"_s);
        m_backend->signIn(receiver);

        QVERIFY(Test::await(backend().placeLoad()).isEmpty());
        Test::await(backend().placeDelete(mine));
        PlaceData forged = mine;
        forged.name = u"Taken"_s;
        {
            Test::LogCapture log;
            Test::await(backend().placeSaveAndChange(forged));
            QCOMPARE(log.errors().size(), 1);
        }
        QCOMPARE(storedPlace(u"placeData"_s, mine.id)["name"].get<std::string>(), std::string("Mine"));

        // Without a share the place stays the owner's: a new unsaved place comes back.
        {
            Test::LogCapture log;
            const PlaceData refused = Test::await(backend().placeLoadShared(mine.id, owner.userId));
            QCOMPARE(refused.modelState, ModelState::empty);
            QCOMPARE(log.errors().size(), 1);
            QVERIFY(log.errors().first().startsWith(u"SupaBaseDatabaseBackend - placeLoadShared: "_s));
        }

        m_backend->sendShare(owner, receiver, u"placeShare"_s, mine.id);
        const PlaceData copy = Test::await(backend().placeLoadShared(mine.id, owner.userId));
        QCOMPARE(copy.modelState, ModelState::filled);
        QVERIFY(copy.id != mine.id);
        QCOMPARE(copy.userId, receiver.userId);
        QCOMPARE(copy.name, u"Mine"_s);
        QCOMPARE(copy.placeImage, mine.placeImage);
        Test::await(backend().placeSaveAndChange(copy));
        QCOMPARE(names(Test::await(backend().placeLoad())), QStringList{u"Mine"_s});

        // Gone at its owner, the shared place loads as nothing to store.
        m_backend->signIn(owner);
        Test::await(backend().placeDelete(mine));
        m_backend->signIn(receiver);
        Test::LogCapture log;
        QCOMPARE(Test::await(backend().placeLoadShared(mine.id, owner.userId)).modelState, ModelState::empty);
        QCOMPARE(log.errors().size(), 1);
    }

    void publishedPlaces()
    {
        PlaceData p = place(u"Viewpoint"_s, true);
        p.rating = 3.5;
        Test::await(backend().placeSharedSaveAndChange(p));
        m_backend->signIn(m_user, u"Renamed Tester"_s);
        p.rating = 4.5;
        p.chargingStationEnbwID = u"enbw-2"_s;
        Test::await(backend().placeSharedSaveAndChange(p));

        const auto rows = fixture().sqlRows(u"SELECT * FROM \"placeDataShared\" WHERE id = $1"_s, {p.id});
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0]["userId"].get<std::string>(), m_user.userId.toStdString());
        QCOMPARE(rows[0]["sharedByUserName"].get<std::string>(), std::string("Renamed Tester"));
        QCOMPARE(rows[0]["rating"].get<double>(), 4.5);
        QCOMPARE(rows[0]["chargingStationEnbwID"].get<std::string>(), std::string("enbw-1"));

        // Every user reads it, with its publisher; only the publisher changes it.
        const Test::UserSession publisher = m_user;
        m_backend->signIn(fixture().newUser(u"reader"_s), u"Reader"_s);
        const auto published = Test::await(reloadSharedPlaces());
        const auto found =
            std::find_if(published.begin(), published.end(), [&](const auto &e) { return e->id == p.id; });
        QVERIFY(found != published.end());
        QVERIFY((*found)->published);
        QCOMPARE((*found)->userId, publisher.userId);
        QCOMPARE((*found)->rating, 4.5);
        QCOMPARE((*found)->name, u"Viewpoint"_s);
        QCOMPARE(globalLists().sharedPlaceList, published);

        PlaceData forged = p;
        forged.name = u"Defaced"_s;
        fixture().clearRequestLog();
        Test::await(backend().placeSharedSaveAndChange(forged));
        QCOMPARE(storedPlace(u"placeDataShared"_s, p.id)["name"].get<std::string>(), std::string("Viewpoint"));
        // The client asks for the change of its own published place only.
        const auto requests = fixture().requestLog();
        const auto patch = std::find_if(requests.begin(), requests.end(),
                                        [](const auto &request) { return request.method == "PATCH"; });
        QVERIFY(patch != requests.end());
        QVERIFY2(patch->query.contains("userId=eq." + globalData().currentUser->id.toLatin1()),
                 patch->query.constData());
    }

    // ---- the list operations of the place screens ----

    void storingPutsThePlaceInItsPositionOrAtTheEnd()
    {
        auto first = std::make_shared<PlaceData>(place(u"First"_s, false));
        auto second = std::make_shared<PlaceData>(place(u"Second"_s, false));
        Test::await(storePlace(first));
        const auto afterAppend = Test::await(storePlace(second));
        QCOMPARE(afterAppend, (QList<std::shared_ptr<PlaceData>>{first, second}));

        // Storing a changed copy of the first puts that very object in the first position.
        auto changed = std::make_shared<PlaceData>(first->copy());
        changed->name = u"First, renamed"_s;
        const auto afterReplace = Test::await(storePlace(changed));
        QCOMPARE(afterReplace, (QList<std::shared_ptr<PlaceData>>{changed, second}));
        QCOMPARE(globalLists().placeList, afterReplace);
        QCOMPARE(storedPlace(u"placeData"_s, first->id)["name"].get<std::string>(), std::string("First, renamed"));
        QCOMPARE(fixture().sqlRows(u"SELECT id FROM \"placeData\" WHERE \"userId\" = $1"_s, {m_user.userId}).size(),
                 std::size_t(2));
    }

    void aPlaceWhoseSaveFailsStaysInTheList()
    {
        auto p = std::make_shared<PlaceData>(place(u"Offline"_s, false));
        fixture().backend().server().addFault(standin::Fault::withStatus({}, u"/rest/v1/placeData"_s, 503));
        Test::LogCapture log;
        const auto list = Test::await(storePlace(p));
        QCOMPARE(list, QList<std::shared_ptr<PlaceData>>{p});
        QVERIFY(log.contains(u"DatabaseBackendSupabase - placeSaveAndChange: "_s));
    }

    void deletingRemovesEveryEntryOfTheId_data()
    {
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<int>("backendDeletes");
        QTest::newRow("middle") << u"B"_s << QStringList{u"A"_s, u"C"_s} << 1;
        QTest::newRow("unknown-id") << u"X"_s << QStringList{u"A"_s, u"B"_s, u"C"_s} << 0;
    }

    void deletingRemovesEveryEntryOfTheId()
    {
        QFETCH(QString, deleted);
        QFETCH(QStringList, remaining);
        QFETCH(int, backendDeletes);
        QHash<QString, QString> idOfName;
        for (const QString &name : {u"A"_s, u"B"_s, u"C"_s}) {
            auto p = std::make_shared<PlaceData>(place(name, false));
            Test::await(storePlace(p));
            idOfName.insert(name, p->id);
        }
        fixture().clearRequestLog();
        const auto list = Test::await(placeListDelete(idOfName.value(deleted, newUuid())));

        QStringList shown;
        for (const auto &p : list)
            shown.append(p->name);
        QCOMPARE(shown, remaining);
        const auto requests = fixture().requestLog();
        QCOMPARE(std::count_if(requests.begin(), requests.end(), [](const auto &r) { return r.method == "DELETE"; }),
                 backendDeletes);
        QCOMPARE(int(fixture().sqlRows(u"SELECT id FROM \"placeData\" WHERE \"userId\" = $1"_s, {m_user.userId}).size()),
                 remaining.size());
    }

    void deletingFindsTheEntryAgainAfterTheWait()
    {
        auto kept = std::make_shared<PlaceData>(place(u"Kept"_s, false));
        auto gone = std::make_shared<PlaceData>(place(u"Gone"_s, false));
        Test::await(storePlace(kept));
        Test::await(storePlace(gone));

        // While the backend deletes, another place comes first: the entry moved to index 2.
        auto deletion = placeListDelete(gone->id);
        auto arrived = std::make_shared<PlaceData>(place(u"Arrived"_s, false));
        globalLists().placeList.prepend(arrived);
        const auto list = Test::await(std::move(deletion));
        QCOMPARE(list, (QList<std::shared_ptr<PlaceData>>{arrived, kept}));
    }
};

} // namespace velumo

QTEST_GUILESS_MAIN(velumo::PlacesTest)
#include "places_test.moc"
