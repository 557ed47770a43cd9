/*
 * Tests what happens when a user accepts something another user shared, with both accounts on one
 * local backend. Anna signs in, stores and sends; then Ben signs in, polls his notifications and
 * carries out the selection through a home screen controller with fake tabs. The results are
 * checked in the database, in the app's global lists and on the controller. Since the app has one
 * signed-in user at a time, the order of sign-ins decides whose data a call touches. Accounts,
 * notifier and counters are renewed for each test, while the backend session serves them all.
 */
#include "app/accepted_shares.h"
#include "app/home_screen_controller.h"
#include "backend/api_keys.h"
#include "backend/car_operations.h"
#include "backend/notification_operations.h"
#include "backend/places.h"
#include "backend/table_test_support.h"
#include "core/user_session.h"
#include "navigation/map_screen.h"
#include "platform/async.h"
#include "platform/unawaited_tasks.h"
#include "routing/personal_routes.h"
#include "routing/routing_calculations_backend_google.h"
#include "social/notification_composition.h"
#include "social/notification_poll.h"
#include "standin/google_standin.h"
#include "support/log_capture.h"
#include "support/test_data.h"
#include "ui/loading_overlay.h"

#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

/** A tab page that counts the refreshes the home screen asks of it. */
class FakeTab : public QObject {
    Q_OBJECT
public:
    int refreshes = 0;
public Q_SLOTS:
    // The three slots raise the same counter, so a test sees that a tab was refreshed, but not
    // through which slot.
    void placesListRefresh() { ++refreshes; }
    void refreshCarList() { ++refreshes; }
    void refreshRouteList() { ++refreshes; }
};

// Title and text are taken by value because a coroutine keeps its own copies of such parameters,
// whereas references could outlive their strings. The list is only pointed to and must outlast the
// task.
QCoro::Task<> record(QStringList *told, QString title, QString text)
{
    told->append(title + u": "_s + text);
    co_return;
}

} // namespace

// Lets the enums be columns of a test data table. The macro has to stand at global scope, outside
// any namespace.
Q_DECLARE_METATYPE(velumo::NotificationClass)
Q_DECLARE_METATYPE(velumo::HomePage)

/** Shares between two accounts on the backend stand-in, carried out as the home screen does after
 *  the notifications dialog: the copy becomes the receiver's own before its notification goes; a
 *  record its owner deleted stores nothing; a trust request is accepted once; a followed position
 *  moves on the map page at each refresh and the refresh ends with the page. */
class AcceptedSharesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Test::TableSession> m_session;
    std::unique_ptr<standin::GoogleStandin> m_google;
    Test::UserSession m_anna;
    Test::UserSession m_ben;
    // Not owned: the notifier belongs to the app from init() on and must not be used after
    // cleanup() has replaced it.
    FakeDesktopNotifier *m_notifier = nullptr;
    // Indexed by the number of the HomePage value. The entry for the map stays unused, as the page
    // lookup answers m_mapPage there.
    std::array<FakeTab, kHomePageCount> m_tabs;
    // Turns null by itself when the page is deleted, which is how the lookup comes to report that
    // the map page is gone.
    QPointer<QObject> m_mapPage;
    QStringList m_told;

    static UserData userOf(const Test::UserSession &session, const QString &name)
    {
        UserData user = UserData::init();
        user.id = session.userId;
        user.name = name;
        return user;
    }

    // The lookup captures the test object and is asked anew each time, so a map page set or
    // deleted later is noticed. In tests that set no page the map lookup gives null.
    std::unique_ptr<HomeScreenController> home()
    {
        auto controller = std::make_unique<HomeScreenController>(HomeScreenServices{});
        controller->setPageLookup([this](HomePage page) -> QObject * {
            if (page == HomePage::map)
                return m_mapPage.data();
            return &m_tabs[std::size_t(page)];
        });
        return controller;
    }

    // Blocks until the whole task is done, so the references to the controller and the selection,
    // and the local callback, stay valid throughout.
    void carryOut(HomeScreenController &controller, const ShareSelection &selection)
    {
        ShareMessage tell = [this](QString title, QString text) { return record(&m_told, title, text); };
        Test::await(carryOutShareSelection(controller, selection, tell));
    }

    /** Anna stores a record of `kind` of her own and gives its id. */
    QString annaStores(NotificationClass kind, const QString &name)
    {
        m_session->signInAs(m_anna, u"Anna"_s);
        if (kind == NotificationClass::carShare) {
            auto car = std::make_shared<CarData>();
            car->modelState = ModelState::filled;
            car->userId = m_anna.userId;
            car->name = name;
            car->description = u"ID.3 Pro"_s;
            Test::await(storeCar(car));
            // The shared object is read again only after the store has finished, so the id
            // returned is the one the record has then. Anna stays signed in; callers end her
            // session themselves.
            return car->id;
        }
        if (kind == NotificationClass::placeShare) {
            auto place = std::make_shared<PlaceData>(PlaceData::empty());
            place->modelState = ModelState::filled;
            place->userId = m_anna.userId;
            place->name = name;
            place->location = {48.7758, 9.1829};
            Test::await(storePlace(place));
            return place->id;
        }
        auto route = std::make_shared<RouteData>();
        route->modelState = ModelState::filled;
        route->userId = m_anna.userId;
        route->routeName = name;
        Test::await(storePersonalRoute(route));
        return route->id;
    }

    // Signs Anna in by itself and leaves nobody signed in, so the caller must sign Ben in before
    // going on.
    void annaShares(NotificationClass kind, const QString &dataId, const QString &description)
    {
        m_session->signInAs(m_anna, u"Anna"_s);
        Test::await(sendNotification(composeNotification(kind, userOf(m_ben, u"Ben"_s),
                                                         {.sharedDataId = dataId, .sharedDescription = description})));
        clearUserSession();
    }

    // Asks the database directly instead of the app's lists, so it can count Anna's rows while Ben
    // is signed in. The table name is quoted because PostgreSQL would fold carData to lower case;
    // the owner's id is a bound parameter.
    Json rows(const QString &table, const Test::UserSession &owner)
    {
        return m_session->fixture.sqlRows(u"SELECT * FROM public.\"%1\" WHERE \"userId\" = $1"_s.arg(table), {owner.userId});
    }

    // Meant for the three kinds that copy a record: any kind other than car or place falls through
    // to the routes, here and in listSize().
    static QString tableOf(NotificationClass kind)
    {
        return kind == NotificationClass::carShare     ? u"carData"_s
               : kind == NotificationClass::placeShare ? u"placeData"_s
                                                       : u"personalRoutesHeader"_s;
    }

    static qsizetype listSize(NotificationClass kind)
    {
        return kind == NotificationClass::carShare     ? globalLists().carList.size()
               : kind == NotificationClass::placeShare ? globalLists().placeList.size()
                                                       : globalLists().personalRouteList.size();
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_session = std::make_unique<Test::TableSession>();
        m_google = m_session->fixture.startGoogleStandin();
        resetRoutingCalculationsBackendGoogleForTests();
    }

    void init()
    {
        // Runs before every data row, not just every test function, so each row begins with empty
        // lists and two new accounts that own no records yet.
        resetGlobalData();
        auto notifier = std::make_unique<FakeDesktopNotifier>();
        // The pointer is taken before the move, which leaves the unique_ptr empty.
        m_notifier = notifier.get();
        setDesktopNotifier(std::move(notifier));
        // Ben comes first because Anna's account is created with his id in her list of trusted
        // users.
        m_ben = m_session->newAccount(u"ben"_s, u"Ben"_s);
        m_anna = m_session->newAccount(u"anna"_s, u"Anna"_s, {m_ben.userId});
        for (FakeTab &tab : m_tabs)
            tab.refreshes = 0;
        m_told.clear();
    }

    void cleanup()
    {
        setDesktopNotifier(nullptr);
        resetGlobalData();
    }

    void cleanupTestCase()
    {
        resetRoutingCalculationsBackendGoogleForTests();
        apiKeyList().clear();
        m_google.reset();
        m_session.reset();
    }

    // Each row pairs a kind of record with the tab that must be open and refreshed afterwards. The
    // kind also picks the table and the global list to check.
    void aSharedRecordBecomesTheReceiversOwn_data()
    {
        QTest::addColumn<NotificationClass>("kind");
        QTest::addColumn<HomePage>("tab");
        QTest::newRow("car") << NotificationClass::carShare << HomePage::cars;
        QTest::newRow("place") << NotificationClass::placeShare << HomePage::places;
        QTest::newRow("route") << NotificationClass::routeShare << HomePage::personalRoutes;
    }
    void aSharedRecordBecomesTheReceiversOwn()
    {
        QFETCH(NotificationClass, kind);
        QFETCH(HomePage, tab);
        const QString id = annaStores(kind, u"Anna's record"_s);
        // Ends the session annaStores() left open; annaShares() then signs Anna in afresh.
        clearUserSession();
        annaShares(kind, id, u"Anna's record"_s);

        m_session->signInAs(m_ben, u"Ben"_s);
        Test::await(pollNotifications());
        QCOMPARE(m_notifier->shown.size(), 1);
        QCOMPARE(globalLists().notificationList.size(), 1);
        const ShareSelection selection{kind, m_anna.userId, id};
        QCOMPARE(globalLists().notificationList[0]->sharedDataId, id);

        auto controller = home();
        carryOut(*controller, selection);
        // One copy of Ben's own, with an id of its own; Anna's record stays hers.
        const Json own = rows(tableOf(kind), m_ben);
        // The JSON size is a std::size_t, and the expected number is given the same type for
        // QCOMPARE.
        QCOMPARE(own.size(), std::size_t(1));
        // An equal id would mean that Anna's row was taken over or referred to instead of copied.
        QVERIFY(QString::fromStdString(own[0]["id"].get<std::string>()) != id);
        QCOMPARE(rows(tableOf(kind), m_anna).size(), std::size_t(1));
        QCOMPARE(listSize(kind), 1);
        // The notification went only after the copy was stored.
        QVERIFY(globalLists().notificationList.isEmpty());
        // Checked in the table as well as in the list above, since an entry removed only locally
        // could come back with a later poll.
        QCOMPARE(rows(u"notifications"_s, m_ben).size(), std::size_t(0));
        QCOMPARE(controller->state().currentIndex, int(tab));
        // Exactly one: zero would leave the new record out of sight, and two would mean a needless
        // reload.
        QCOMPARE(m_tabs[std::size_t(tab)].refreshes, 1);
        QVERIFY(m_told.isEmpty());
    }

    void aRecordItsOwnerDeletedStoresNothing_data() { aSharedRecordBecomesTheReceiversOwn_data(); }
    void aRecordItsOwnerDeletedStoresNothing()
    {
        QFETCH(NotificationClass, kind);
        QFETCH(HomePage, tab);
        const QString id = annaStores(kind, u"Soon gone"_s);
        clearUserSession();
        annaShares(kind, id, u"Soon gone"_s);
        // The record goes after the notification was sent and before Ben polls, so he receives a
        // valid notification whose id leads to no row.
        m_session->fixture.sqlExec(u"DELETE FROM public.\"%1\" WHERE \"id\" = $1"_s.arg(tableOf(kind)), {id});

        m_session->signInAs(m_ben, u"Ben"_s);
        Test::await(pollNotifications());
        auto controller = home();
        Test::LogCapture log;
        carryOut(*controller, {kind, m_anna.userId, id});
        QCOMPARE(rows(tableOf(kind), m_ben).size(), std::size_t(0));
        QCOMPARE(listSize(kind), 0);
        // The notification stays, in the list and in the table, because nothing was stored for it.
        // The tab is not refreshed, and Ben is told once that the record is gone.
        QCOMPARE(globalLists().notificationList.size(), 1);
        QCOMPARE(rows(u"notifications"_s, m_ben).size(), std::size_t(1));
        QCOMPARE(controller->state().currentIndex, int(HomePage::map));
        QCOMPARE(m_tabs[std::size_t(tab)].refreshes, 0);
        QCOMPARE(m_told.size(), 1);
        QVERIFY(m_told[0].contains(globalData().languageTexts.sharedRecordGone));
    }

    void aTrustRequestIsAcceptedOnce()
    {
        m_session->signInAs(m_anna, u"Anna"_s);
        // init() put Ben on Anna's list already. Unless the list is emptied, the check after the
        // acceptance would pass without the acceptance having done anything.
        Test::await(sendNotification(composeNotification(NotificationClass::trustedUserAdded, userOf(m_ben, u"Ben"_s))));
        // Anna's own list must not decide it: she asks Ben to trust her, he adds himself to her list.
        m_session->fixture.sqlExec(u"UPDATE public.\"userData\" SET \"trustedUsers\" = '' WHERE id = $1"_s, {m_anna.userId});
        clearUserSession();
        m_session->signInAs(m_ben, u"Ben"_s);
        Test::await(pollNotifications());
        auto controller = home();
        const ShareSelection selection{NotificationClass::trustedUserAdded, m_anna.userId, QString()};
        carryOut(*controller, selection);
        // Reads Anna's list afresh from the database at each call. It is one text with semicolons
        // between the ids, so splitting without empty parts makes an empty text an empty list and
        // ignores a semicolon at the end.
        auto trusted = [this] {
            return QString::fromStdString(m_session->fixture
                                              .sqlRows(u"SELECT \"trustedUsers\" FROM public.\"userData\" WHERE id = $1"_s,
                                                       {m_anna.userId})[0]["trustedUsers"]
                                              .get<std::string>());
        };
        QCOMPARE(trusted().split(u';', Qt::SkipEmptyParts), QStringList{m_ben.userId});
        QCOMPARE(rows(u"notifications"_s, m_ben).size(), std::size_t(0));
        QCOMPARE(controller->state().currentIndex, int(HomePage::map));

        // The request is used up: a second acceptance adds nothing.
        carryOut(*controller, selection);
        // Compares the whole list, so a second entry of the same id would fail here: "b;b" gives
        // two parts, not one.
        QCOMPARE(trusted().split(u';', Qt::SkipEmptyParts), QStringList{m_ben.userId});
    }

    void aFollowedPositionMovesAtEachRefreshUntilThePageGoes()
    {
        m_session->signInAs(m_ben, u"Ben"_s);
        (void)Test::await(reloadApiKeys());
        globalData().currentPosition = {48.1, 11.5};
        // The host is the wrapper around the map page, and the page is found as its child, so
        // deleting the host later deletes the page too.
        auto host = std::unique_ptr<LoadingOverlayHost>(wrapWithLoadingOverlay(new MapScreen(nullptr)));
        auto *page = host->findChild<MapScreen *>();
        m_mapPage = page;
        host->resize(410, 900);
        host->show();

        // Switches to Anna to send a position and then back to Ben. Without the switch back, the
        // refreshes that follow would run as Anna.
        auto annaIsAt = [this](double latitude) {
            m_session->signInAs(m_anna, u"Anna"_s);
            Test::await(sharePosition({latitude, 11.6}, true, userOf(m_ben, u"Ben"_s)));
            m_session->signInAs(m_ben, u"Ben"_s);
        };
        annaIsAt(48.2);
        auto controller = home();
        // Leaves the map first, so that finding the map open afterwards proves that accepting the
        // share switched the page.
        controller->showCarsTab();
        globalLists().shareSelection = {NotificationClass::actualPositionShare, m_anna.userId, QString()};
        carryOut(*controller, globalLists().shareSelection);
        QCOMPARE(controller->state().currentIndex, int(HomePage::map));
        QVERIFY(positionShareTimer());
        QCOMPARE(positionShareTimer()->interval(), 10'000);
        QVERIFY(!page->sharedPositionMarker); // the first refresh comes one period later

        // The refresh runs by the timer; it is made to come at once here instead of in 10 s.
        positionShareTimer()->setInterval(1);
        // The tick and the backend's answer need the event loop, which QTRY keeps running while it
        // waits; a plain QVERIFY would look too early.
        QTRY_VERIFY(page->sharedPositionMarker.has_value());
        QTRY_COMPARE(page->sharedPositionMarker->position.latitude, 48.2);
        annaIsAt(48.25);
        // A second position, 48.25 after 48.2, shows that later ticks fetch again and move the
        // marker instead of repeating the first result.
        QTRY_COMPARE(page->sharedPositionMarker->position.latitude, 48.25);

        // The page goes: the next tick ends the refresh instead of calling a page that is gone.
        host.reset();
        // With the page deleted m_mapPage is null, so the lookup finds no page at the next tick.
        // The timer accessor giving null shows that the refresh has ended.
        QTRY_COMPARE(positionShareTimer(), nullptr);

        // Stopping a share with no page and no refresh shows the map and cancels nothing.
        controller->showCarsTab();
        // Starts from the cars tab again, so the map index below must come from this call.
        carryOut(*controller, {NotificationClass::stopActualPositionShare, m_anna.userId, QString()});
        QCOMPARE(controller->state().currentIndex, int(HomePage::map));
        QCOMPARE(positionShareTimer(), nullptr);
        // The refreshes the ticks started before end too, with nothing left to show them on.
        QTRY_COMPARE_WITH_TIMEOUT(unawaitedTasksRunning(), 0, 20000);
    }
};

// The classes with Q_OBJECT are defined in this .cpp file, so the generated moc code is included
// at the end, where it can see them.
QTEST_MAIN(AcceptedSharesTest)
#include "accepted_shares_test.moc"
