#include "app/home_screen_controller.h"
#include "backend/notification_operations.h"
#include "backend/table_test_support.h"
#include "core/notification_queries.h"
#include "core/user_session.h"
#include "platform/async.h"
#include "social/notification_composition.h"
#include "social/notification_poll.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using velumo::standin::Fault;

/** The notification poll between two accounts on the backend stand-in: what one sends reaches the
 *  other's list, is raised once as a desktop notification (a fake notifier) and stored as raised;
 *  ticks of a slow backend do not raise twice; a change of the signed-in user leaves nothing of the
 *  previous user's session behind. */
class NotificationPollTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Test::TableSession> m_session;
    Test::UserSession m_anna;
    Test::UserSession m_ben;
    // Not owned: init() hands the notifier over to setDesktopNotifier() and keeps this pointer
    // only to read what was shown. It is valid from init() until cleanup() replaces the notifier.
    FakeDesktopNotifier *m_notifier = nullptr;

    static UserData userOf(const Test::UserSession &session, const QString &name)
    {
        // Only the id and the name are set; every other field keeps the value from
        // UserData::init().
        UserData user = UserData::init();
        user.id = session.userId;
        user.name = name;
        return user;
    }

    /** Signs in as anna and sends ben a notification of `notificationClass` the way the screens do. */
    void annaSends(NotificationClass notificationClass, const NotificationContent &content = {})
    {
        // Leaves Anna signed in, so a case has to sign in as Ben before it polls for him.
        m_session->signInAs(m_anna, u"Anna"_s);
        Test::await(sendNotification(composeNotification(notificationClass, userOf(m_ben, u"Ben"_s), content)));
    }

    Json rowsOf(const Test::UserSession &receiver)
    {
        // Reads the table by SQL instead of through the global lists, so a check on these rows
        // proves what was stored and not what the client remembers. The result holds all rows of
        // the receiver, oldest first.
        return m_session->fixture.sqlRows(
            u"SELECT \"messageTitle\", \"notificationPlatformSend\" FROM notifications WHERE \"userId\" = $1 ORDER BY \"createTimestamp\""_s,
            {receiver.userId});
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
        auto notifier = std::make_unique<FakeDesktopNotifier>();
        // The raw pointer has to be taken before the move below, which leaves the local unique_ptr
        // empty.
        m_notifier = notifier.get();
        setDesktopNotifier(std::move(notifier));
        // Fresh accounts per case: each starts with an empty mailbox.
        m_ben = m_session->newAccount(u"ben"_s, u"Ben"_s);
        // Ben's account is made first because Anna's takes his user id.
        m_anna = m_session->newAccount(u"anna"_s, u"Anna"_s, {m_ben.userId});
    }

    void cleanup()
    {
        // The backend outlives the case, so a delay added by one case would otherwise still slow
        // down the loads of the next.
        m_session->fixture.backend().server().clearFaults();
        setDesktopNotifier(nullptr);
        m_notifier = nullptr;
        resetGlobalData();
    }

    void cleanupTestCase() { m_session.reset(); }

    void eachSentNotificationIsRaisedOnceAtTheReceiver()
    {
        annaSends(NotificationClass::textMessage, {.messageText = u"Wo bist du?"_s});
        annaSends(NotificationClass::carShare, {.sharedDataId = u"car-1"_s, .sharedDescription = u"ID.3"_s});
        annaSends(NotificationClass::audioMessage, {.messageAudio = u"AAEC"_s});

        m_session->signInAs(m_ben, u"Ben"_s);
        Test::await(pollNotifications());
        // The list is filled by the poll itself: three sent, three loaded, and unread as nobody
        // has opened them.
        QCOMPARE(globalLists().notificationList.size(), 3);
        QVERIFY(globalData().hasUnreadNotifications);
        const LanguageTexts &texts = globalData().languageTexts;
        // In list order, all under one id, titled with the sender's name.
        QCOMPARE(m_notifier->shown.size(), 3);
        QCOMPARE(m_notifier->shown[0].title, texts.textMessage + u" - Anna"_s);
        QCOMPARE(m_notifier->shown[0].body, u"Wo bist du?"_s);
        QCOMPARE(m_notifier->shown[1].title, texts.carShareTitle + u" - Anna"_s);
        // The same id for each of the three, while the record of the fake still keeps them as
        // separate entries.
        for (const DesktopNotification &shown : m_notifier->shown)
            QCOMPARE(shown.id, 0);
        for (const auto &row : rowsOf(m_ben))
            QVERIFY(row["notificationPlatformSend"].get<bool>());

        // Stored as raised: the next tick, on this or another device, raises nothing again.
        globalLists().notificationList.clear();
        // With the list emptied first, the size of 3 below shows that the rows were loaded again,
        // while the count of raised notifications staying at 3 shows that the stored flag held
        // them back.
        Test::await(pollNotifications());
        QCOMPARE(m_notifier->shown.size(), 3);
        QCOMPARE(globalLists().notificationList.size(), 3);

        // Read on another device: the unread flag goes at the next tick.
        m_session->fixture.sqlExec(u"UPDATE notifications SET \"read\" = true WHERE \"userId\" = $1"_s, {m_ben.userId});
        // The update went straight to the table, so the app can learn of it only through this
        // poll.
        Test::await(pollNotifications());
        QVERIFY(!globalData().hasUnreadNotifications);
    }

    void aSlowBackendDoesNotRaiseTwice()
    {
        annaSends(NotificationClass::textMessage, {.messageText = u"Hallo"_s});
        m_session->signInAs(m_ben, u"Ben"_s);

        HomeScreenServices services;
        // Only the poll is supplied; the case calls pollOnce() by hand and never initialize(), so
        // the number of ticks is exactly the number of calls below.
        services.pollNotifications = [](HomeScreenController &) { return pollNotifications(); };
        HomeScreenController controller(services);
        m_session->fixture.backend().server().addFault(
            Fault::delayed("GET", u"/rest/v1/notifications"_s, std::chrono::milliseconds(400)));
        // Three ticks while the first one still waits for its load.
        fireAndForget(controller.pollOnce());
        // fireAndForget() does not wait, so this tick and the next start within the 400 ms in
        // which the first load is held back.
        fireAndForget(controller.pollOnce());
        Test::await(controller.pollOnce());
        // The end of the third call does not prove that the first one has its answer, hence the
        // retrying checks: first for the raised notification, then for the flag in the row.
        QTRY_COMPARE(m_notifier->shown.size(), 1);
        QTRY_VERIFY(rowsOf(m_ben)[0]["notificationPlatformSend"].get<bool>());
        // One more tick after the flag is stored: the count has to stay at 1, which the retrying
        // check above could not show, as it passes the moment 1 is reached.
        Test::await(controller.pollOnce());
        QCOMPARE(m_notifier->shown.size(), 1);
    }

    void theNextUserSeesNothingOfThePreviousSession()
    {
        annaSends(NotificationClass::placeShare, {.sharedDataId = u"place-1"_s, .sharedDescription = u"Home"_s});
        m_session->signInAs(m_ben, u"Ben"_s);
        Test::await(pollNotifications());
        QCOMPARE(globalLists().notificationList.size(), 1);
        // From here each kind of session state gets a value that differs from its empty state;
        // otherwise the checks after the change of user would pass without anything having been
        // cleared.
        auto car = std::make_shared<CarData>();
        car->name = u"Ben's car"_s;
        globalLists().carList = {car};
        globalLists().currentCar = car;
        globalLists().calculatedRouteList = {std::make_shared<RouteData>()};
        globalLists().shareSelection = {NotificationClass::actualPositionShare, m_anna.userId, QString()};
        globalData().notificationTimer = std::make_unique<QTimer>();
        globalData().notificationTimer->start(10s);
        startPositionShareTimer([] {});

        // Changes only the user held by the client, without a sign-in at the backend. Anna's id
        // differs from Ben's, and that is what has to trigger the clearing.
        setSignedInUser(userOf(m_anna, u"Anna"_s));
        QCOMPARE(globalData().currentUser->id, m_anna.userId);
        QVERIFY(globalLists().notificationList.isEmpty());
        QVERIFY(globalLists().carList.isEmpty());
        // The current car is replaced by an empty one and not by null, so code that dereferences
        // it keeps working.
        QVERIFY(globalLists().currentCar != car);
        QVERIFY(globalLists().currentCar->name.isEmpty());
        QVERIFY(globalLists().calculatedRouteList.isEmpty());
        QCOMPARE(globalLists().shareSelection, ShareSelection());
        QVERIFY(!globalData().hasUnreadNotifications);
        // The two timers end differently: the notification timer object stays and is only stopped,
        // while the position share timer is gone and its accessor returns null.
        QVERIFY(!globalData().notificationTimer->isActive());
        QCOMPARE(positionShareTimer(), nullptr);

        // Signing in as the same user again keeps what was loaded.
        globalLists().carList = {car};
        // Same id as the current user, so the list refilled above has to survive with its one car.
        setSignedInUser(userOf(m_anna, u"Anna"_s));
        QCOMPARE(globalLists().carList.size(), 1);
    }

    void aLoadThatEndsAfterTheLogOutIsDropped()
    {
        annaSends(NotificationClass::textMessage, {.messageText = u"Hallo"_s});
        m_session->signInAs(m_ben, u"Ben"_s);
        m_session->fixture.backend().server().addFault(
            Fault::delayed("GET", u"/rest/v1/notifications"_s, std::chrono::milliseconds(300)));
        bool finished = false;
        // The flag is passed as a parameter because parameters are copied into the coroutine
        // frame, whereas captures stay in the lambda object.
        auto poll = [](bool *done) -> QCoro::Task<> {
            co_await pollNotifications();
            *done = true;
        };
        fireAndForget(poll(&finished));
        // Runs while the load is held back for 300 ms, so the answer arrives when its user is
        // already gone.
        clearUserSession();
        // The wait is essential: before the poll has ended, the list would be empty anyway and the
        // checks below would prove nothing.
        QTRY_VERIFY(finished);
        QVERIFY(globalLists().notificationList.isEmpty());
        QVERIFY(!globalData().hasUnreadNotifications);
        QVERIFY(m_notifier->shown.isEmpty());
    }

    void aNotifierThatCannotStartLeavesThePollUnstarted()
    {
        m_notifier->failInitialize = true;
        Test::LogCapture log;
        HomeScreenServices services;
        services.prepareNotifications = [] { return initializeDesktopNotifications(); };
        services.pollNotifications = [](HomeScreenController &) { return pollNotifications(); };
        HomeScreenController controller(services);
        // initialize() is not awaited, so its outcome is looked for with retrying checks: the
        // logged error here, the poll timer further down.
        controller.initialize();
        QTRY_COMPARE(log.errorsStartingWith(u"Exception Zone Error:"_s), 1);
        QCOMPARE(controller.pollTimer(), nullptr);
        QCOMPARE(m_notifier->initializations.size(), 1);
        QCOMPARE(m_notifier->initializations[0].applicationName, globalData().languageTexts.applicationName);
        // 36 characters is a GUID in text form without braces: 32 hexadecimal digits and 4
        // hyphens.
        QCOMPARE(m_notifier->initializations[0].applicationGuid.size(), 36);

        m_notifier->failInitialize = false;
        // A second controller with the same services and the same notifier, which now starts: the
        // earlier failure must not be remembered anywhere.
        HomeScreenController next(services);
        next.initialize();
        QTRY_VERIFY(next.pollTimer() != nullptr);
        QVERIFY(next.pollTimer()->isActive());
    }

    void listQueries()
    {
        // One flag sets both read and notificationPlatformSend, so in this list the unread entries
        // are also the ones still to be raised.
        auto entry = [](NotificationClass notificationClass, const QString &sender, bool read) {
            auto notification = std::make_shared<NotificationData>();
            notification->notificationClass = notificationClass;
            notification->sharedUserId = sender;
            notification->read = read;
            notification->notificationPlatformSend = read;
            return notification;
        };
        globalLists().notificationList = {
            entry(NotificationClass::actualPositionShare, u"anna"_s, true),
            entry(NotificationClass::textMessage, u"anna"_s, true),
            entry(NotificationClass::audioMessage, u"carla"_s, false),
            entry(NotificationClass::carShare, u"anna"_s, true),
            entry(NotificationClass::actualPositionShare, u"carla"_s, false),
            entry(NotificationClass::audioMessage, u"anna"_s, true),
        };
        const auto &list = globalLists().notificationList;
        // Index 3 is read but a car share, and index 2 is an audio message but unread, so only 1
        // and 5 qualify as read messages.
        QCOMPARE(readMessageNotifications(), QList({list[1], list[5]}));
        QCOMPARE(pendingPlatformNotifications(), QList({list[2], list[4]}));
        QVERIFY(anyUnreadNotification());
        // Without a sender the result is Carla's unread entry at index 4, although Anna's read one
        // stands first at index 0. Naming Anna finds index 0 even though it is read, and a sender
        // without an entry yields a record of class unknown.
        QCOMPARE(findPositionShareNotification().sharedUserId, u"carla"_s);
        QCOMPARE(findPositionShareNotification(u"anna"_s).id, list[0]->id);
        QCOMPARE(findPositionShareNotification(u"ben"_s).notificationClass, NotificationClass::unknown);
        // `list` refers to the very list being assigned. That works because the braces copy both
        // shared pointers into a new list before the old content is replaced.
        globalLists().notificationList = {list[0], list[1]};
        QVERIFY(!anyUnreadNotification());
        QVERIFY(!hasPendingPlatformNotifications());
    }
};

// Runs the private slots as test cases; helpers such as rowsOf() stay outside that section and so
// are not run by themselves.
QTEST_MAIN(NotificationPollTest)
#include "notification_poll_test.moc"
