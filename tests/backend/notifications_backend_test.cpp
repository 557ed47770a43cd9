/*
 * Checks notifications and position sharing between users against a test server whose database
 * decides who may read or change a row. A typical test sends something as one user, switches the
 * session with signInAs(), then loads or changes it as another. Results are compared in
 * globalLists().notificationList, in the recorded requests and in rows read by SQL. The send and
 * reload operations log backend failures instead of throwing them, so failure tests capture the
 * log.
 */
#include "backend/notification_operations.h"
#include "model/dates.h"
#include "support/log_capture.h"
#include "support/test_data.h"
#include "table_test_support.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace velumo {

// The session acts for one user at a time, so the meaning of a call depends on the last
// signInAs(). Each test starts with m_a signed in and three new users, which keeps rows left by
// earlier tests out of its results.
class NotificationsBackendTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Test::TableSession> m_session;
    Test::UserSession m_a; ///< the signed-in user unless a test switches
    // Usually the receiver of what m_a sends or shares.
    Test::UserSession m_b;
    // Usually the third party: a forged sender, a stranger to a message, or a second target for
    // shares.
    Test::UserSession m_c;

    // Creates the user first because its id is the key of the userData row. That row supplies the
    // name and picture a receiver sees for this sender.
    Test::UserSession account(const QString &name, const QString &displayName, const QString &picture)
    {
        const Test::UserSession user = m_session->fixture.newUser(name);
        m_session->insertRow(u"userData"_s, {{"id", user.userId.toStdString()},
                                             {"name", displayName.toStdString()},
                                             {"imageUint8ListString", picture.toStdString()}});
        return user;
    }

    /** A notification from `from` to `to`, composed as the senders do. */
    static NotificationData message(const Test::UserSession &from, const Test::UserSession &to, NotificationClass kind,
                                    const QString &text, const QDateTime &date = QDateTime::currentDateTime())
    {
        // The name and picture given here differ from those account() stores, so a test can tell
        // whether a loaded notification shows the sender's own row or the sender's claim.
        return NotificationData::create({.userId = to.userId,
                                         .notificationClass = kind,
                                         .messageTitle = u"Title"_s,
                                         .messageText = text,
                                         .sharedUserId = from.userId,
                                         .sharedUserName = u"Claimed Name"_s,
                                         .sharedUserImageUint8ListString = u"Y2xhaW1lZA=="_s,
                                         .sharedDataId = u"data-1"_s,
                                         .notificationDateTime = date});
    }

    // Queries by SQL and so sees the receiver's rows whoever is signed in. Rows come in the order
    // they were stored, the same order the notification list uses first.
    Json notificationsTo(const Test::UserSession &user)
    {
        return m_session->fixture.sqlRows(
            u"SELECT * FROM notifications WHERE \"userId\" = $1 ORDER BY \"createTimestamp\""_s, {user.userId});
    }

    // Lists the positions this user shares with others, one row per target, independent of who is
    // signed in.
    Json sharesOf(const Test::UserSession &user)
    {
        return m_session->fixture.sqlRows(
            u"SELECT * FROM \"userDataSocial\" WHERE \"userId\" = $1 ORDER BY \"sharedToUser\""_s, {user.userId});
    }

    // Wraps a test user as the target for sharePosition(). Only the id is set; the other fields
    // keep their initial values.
    static UserData userOf(const Test::UserSession &session)
    {
        UserData user = UserData::init();
        user.id = session.userId;
        return user;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_session = std::make_unique<Test::TableSession>();
    }

    // Signs in after the accounts exist and clears the recorded requests last, so that request
    // comparisons begin with the test's own calls.
    void init()
    {
        resetGlobalData();
        m_a = account(u"anna"_s, u"Anna"_s, u"YW5uYQ=="_s);
        m_b = account(u"ben"_s, u"Ben"_s, QString());
        m_c = account(u"cara"_s, u"Cara"_s, QString());
        m_session->signInAs(m_a);
        m_session->clearRequests();
    }

    void cleanupTestCase() { m_session.reset(); }

    // The list follows the time of storing, not the date carried in the message. The two dates are
    // therefore reversed: the first message sent has the later date and must still come first.
    void sentNotificationsLoadInTheOrderTheyWereMade()
    {
        const QDateTime later = *parseBackendDateText(u"02.03.2025 08:00:00");
        const QDateTime earlier = *parseBackendDateText(u"01.03.2025 08:00:00");
        const NotificationData first = message(m_a, m_b, NotificationClass::textMessage, u"first"_s, later);
        Test::await(sendNotification(first));
        Test::await(sendNotification(message(m_a, m_b, NotificationClass::carShare, u"second"_s, earlier)));

        const auto requests = m_session->requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].line, u"POST notifications"_s);
        // Key order is part of the comparison. The claimed sender name and picture are sent along,
        // although the receiver does not get to see them.
        QCOMPARE(Test::keysOf(requests[0].body),
                 QStringList({u"id"_s, u"userId"_s, u"sharedUserId"_s, u"sharedUserName"_s,
                              u"sharedUserImageUint8ListString"_s, u"sharedDataId"_s, u"carDescriptionShared"_s,
                              u"placeDescriptionShared"_s, u"routeDescriptionShared"_s, u"notificationClass"_s,
                              u"messageTitle"_s, u"messageText"_s, u"messageAudio"_s, u"read"_s,
                              u"notificationPlatformSend"_s, u"notificationDateTime"_s}));
        // The class travels as its name and the date as text in the same form that
        // parseBackendDateText() reads, not as a number or an ISO date.
        QVERIFY(requests[0].body["notificationClass"] == "textMessage");
        QVERIFY(requests[0].body["notificationDateTime"] == "02.03.2025 08:00:00");

        m_session->signInAs(m_b);
        m_session->clearRequests();
        Test::await(reloadNotifications());

        // Rows with equal createTimestamp are ordered by id, so their order does not vary between
        // loads.
        QCOMPARE(m_session->requestLines(), QStringList{u"GET notifications?select=*&userId=eq."_s + m_b.userId +
                                                        u"&order=createTimestamp.asc.nullslast,id.asc.nullslast"_s});
        const auto &list = globalLists().notificationList;
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0]->id, first.id);
        QCOMPARE(list[0]->messageText, u"first"_s);
        QCOMPARE(list[0]->notificationDateTime, later);
        QCOMPARE(list[1]->messageText, u"second"_s);
        QCOMPARE(list[1]->notificationClass, NotificationClass::carShare);
        QCOMPARE(list[0]->userId, m_b.userId);
        QCOMPARE(list[0]->sharedUserId, m_a.userId);
        // The sender's name and picture come from the sender's row, not from what the sender claimed.
        QCOMPARE(list[0]->sharedUserName, u"Anna"_s);
        QCOMPARE(list[0]->sharedUserImageUint8ListString, u"YW5uYQ=="_s);
        QCOMPARE(list[0]->sharedDataId, u"data-1"_s);
        QVERIFY(!list[0]->read);
    }

    // The rows are inserted directly because sendNotification() fills in all columns. A missing or
    // unknown value costs only that field its content; the row still loads.
    void rowsWithMissingOrUnknownValuesLoadWithDefaults()
    {
        // The user id is part of the row id, so the fixed prefix does not collide with rows left
        // by another run.
        m_session->insertRow(u"notifications"_s,
                             {{"id", "n-minimal-" + m_b.userId.toStdString()}, {"userId", m_b.userId.toStdString()}});
        // A class name the program does not know becomes unknown, just like a missing one, instead
        // of refusing the row.
        m_session->insertRow(u"notifications"_s, {{"id", "n-foo-" + m_b.userId.toStdString()},
                                                  {"userId", m_b.userId.toStdString()},
                                                  {"notificationClass", "foo"}});
        m_session->signInAs(m_b);
        Test::await(reloadNotifications());
        const auto &list = globalLists().notificationList;
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0]->notificationClass, NotificationClass::unknown);
        // A missing date gives emptyDate(), in contrast to a date that is present but unreadable,
        // which fails the whole load as the next test shows.
        QCOMPARE(list[0]->notificationDateTime, emptyDate());
        QCOMPARE(list[0]->sharedUserName, QString());
        QVERIFY(!list[0]->read && !list[0]->notificationPlatformSend);
        QCOMPARE(list[1]->notificationClass, NotificationClass::unknown);
    }

    // One unreadable row discards the complete result: the readable message is lost from the list
    // too, and so is what the list held before.
    void unreadableDateEmptiesTheList()
    {
        Test::await(sendNotification(message(m_a, m_b, NotificationClass::textMessage, u"fine"_s)));
        // An ISO date is text, so the database stores it, but it is not in the form the load can
        // read.
        m_session->insertRow(u"notifications"_s, {{"id", "n-iso-" + m_b.userId.toStdString()},
                                                  {"userId", m_b.userId.toStdString()},
                                                  {"notificationDateTime", "2025-03-01T08:00:00"}});
        m_session->signInAs(m_b);
        // An entry from before the reload. If a failed load left the list alone, it would still be
        // there and the check for an empty list would fail.
        globalLists().notificationList.append(std::make_shared<NotificationData>());
        const Test::LogCapture log;
        Test::await(reloadNotifications());
        QVERIFY(globalLists().notificationList.isEmpty());
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(log.errors().first().startsWith(
            u"DatabaseBackendSupabase - notificationGetAllForUser: notifications.notificationDateTime"_s));
    }

    // A is signed in but the message names C as its sender. The server refuses the insert with
    // 403; the error ends up in the log, and the caller sees no exception.
    void forgedSenderIsRefused()
    {
        const Test::LogCapture log;
        Test::await(sendNotification(message(m_c, m_b, NotificationClass::carShare, u"forged"_s)));
        QVERIFY(notificationsTo(m_b).empty());
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(log.errors().first().startsWith(u"DatabaseBackendSupabase - notificationSave: HTTP 403"_s));
    }

    // Each change is filtered by the notification id and by the signed-in user as receiver. For
    // anyone else the filter matches no row, so the request changes nothing and raises no error.
    void onlyTheReceiverChangesANotification()
    {
        const NotificationData sent = message(m_a, m_b, NotificationClass::textMessage, u"hello"_s);
        Test::await(sendNotification(sent));
        m_session->clearRequests();

        // The sender can neither mark nor delete it as if received; the stranger reaches nothing.
        for (const Test::UserSession &other : {m_a, m_c}) {
            m_session->signInAs(other);
            Test::await(databaseBackend().notificationSetAsRead(sent.id, true));
            Test::await(databaseBackend().notificationSetAsPlatformSend(sent.id));
            Test::await(databaseBackend().notificationDelete(sent.id));
        }
        // Checked by SQL, since neither A nor C could load B's notifications to see whether they
        // are intact.
        QCOMPARE(notificationsTo(m_b).size(), size_t(1));
        QVERIFY(notificationsTo(m_b)[0]["read"] == Json(false));
        // The first recorded request is A's attempt. It asks for a row received by A, while the
        // stored row has B as its userId.
        QCOMPARE(m_session->requestLines()[0],
                 u"PATCH notifications?id=eq."_s + sent.id + u"&userId=eq."_s + m_a.userId);

        m_session->signInAs(m_b);
        m_session->clearRequests();
        Test::await(databaseBackend().notificationSetAsRead(sent.id, true));
        Test::await(databaseBackend().notificationSetAsPlatformSend(sent.id));
        QVERIFY(notificationsTo(m_b)[0]["read"] == Json(true));
        QVERIFY(notificationsTo(m_b)[0]["notificationPlatformSend"] == Json(true));
        const auto requests = m_session->requests();
        // Each body holds only the one changed field, so marking a notification cannot overwrite
        // the rest of the row.
        QVERIFY(requests[0].body == nlohmann::ordered_json({{"read", true}}));
        QVERIFY(requests[1].body == nlohmann::ordered_json({{"notificationPlatformSend", true}}));
        Test::await(databaseBackend().notificationDelete(sent.id));
        QVERIFY(notificationsTo(m_b).empty());
        QCOMPARE(m_session->requestLines().last(),
                 u"DELETE notifications?id=eq."_s + sent.id + u"&userId=eq."_s + m_b.userId);
    }

    // Before storing a position offer, sendNotification() asks whether the sender already shares
    // with that receiver, and drops the offer if so. The direction matters: a share from B to A
    // does not stop an offer from A to B.
    void positionOfferIsNotRepeatedWhileTheSenderShares()
    {
        // B already shares its own position with A: A's offer to B is still stored.
        m_session->signInAs(m_b);
        Test::await(sharePosition(LatLng{48.1, 9.2}, true, userOf(m_a)));
        m_session->signInAs(m_a);
        m_session->clearRequests();
        Test::await(sendNotification(message(m_a, m_b, NotificationClass::actualPositionShare, u"offer"_s)));
        QCOMPARE(notificationsTo(m_b).size(), size_t(1));
        // The lookup has A as userId and B as sharedToUser, so B's own share is not found and the
        // POST follows.
        QCOMPARE(m_session->requestLines(), QStringList({u"GET userDataSocial?select=userId,sharedToUser&userId=eq."_s +
                                                             m_a.userId + u"&sharedToUser=eq."_s + m_b.userId,
                                                         u"POST notifications"_s}));

        // Once A shares with B, a further offer is not stored; other classes always are.
        Test::await(sharePosition(LatLng{48.2, 9.3}, true, userOf(m_b)));
        // The share from A to B now exists, so the count stays at 1. The stop message after it has
        // another class, is stored, and raises the count to 2.
        Test::await(sendNotification(message(m_a, m_b, NotificationClass::actualPositionShare, u"again"_s)));
        QCOMPARE(notificationsTo(m_b).size(), size_t(1));
        Test::await(sendNotification(message(m_a, m_b, NotificationClass::stopActualPositionShare, u"stop"_s)));
        QCOMPARE(notificationsTo(m_b).size(), size_t(2));
    }

    // A share is identified by its owner and its target. Sharing again with the same target moves
    // the position instead of adding a row.
    void sharedPositionsBelongToTheirTwoUsers()
    {
        Test::await(sharePosition(LatLng{48.1, 9.2}, true, userOf(m_b)));
        Test::await(sharePosition(LatLng{48.5, 9.5}, true, userOf(m_b)));
        Test::await(sharePosition(LatLng{50.0, 8.0}, true, userOf(m_c)));
        const auto requests = m_session->requests();
        // The conflict columns let the POST update an existing row for the same pair. The three
        // calls above thus leave two rows: A to B with the second position, and A to C.
        QCOMPARE(requests[0].line, u"POST userDataSocial?on_conflict=userId,sharedToUser"_s);
        QCOMPARE(Test::keysOf(requests[0].body),
                 QStringList({u"userId"_s, u"actualPositionLatitude"_s, u"actualPositionLongitude"_s,
                              u"actualPositionDateTime"_s, u"sharedToUser"_s}));

        const Json rows = sharesOf(m_a);
        QCOMPARE(rows.size(), size_t(2));
        // Taken after the shares were written and compared with a tolerance of 60 seconds, since
        // the stored time is somewhat earlier.
        const QDateTime written = QDateTime::currentDateTime();

        m_session->signInAs(m_b);
        m_session->clearRequests();
        const SharedPosition seen = Test::await(fetchSharedPosition(m_a.userId));
        QCOMPARE(seen.actualPosition, (LatLng{48.5, 9.5}));
        QVERIFY(qAbs(seen.actualPositionDateTime.secsTo(written)) < 60);
        // The request names the signed-in user as the target, so a user asks only for positions
        // shared with that user.
        QCOMPARE(m_session->requestLines(),
                 QStringList{u"GET userDataSocial?select=actualPositionLatitude,actualPositionLongitude,"
                             u"actualPositionDateTime,userId&sharedToUser=eq."_s +
                             m_b.userId + u"&userId=eq."_s + m_a.userId});
        // Nothing shared with B by C; B cannot withdraw or move A's share.
        QCOMPARE(Test::await(fetchSharedPosition(m_c.userId)), SharedPosition());
        // Sent directly with B's token and without the filters of the backend code, so only the
        // server's own rules keep A's rows in place.
        m_session->fixture.remove(u"/rest/v1/userDataSocial?userId=eq."_s + m_a.userId, m_b.accessToken);
        QCOMPARE(sharesOf(m_a).size(), size_t(2));

        // Withdrawing with any target removes every share of the signed-in user.
        m_session->signInAs(m_a);
        // For a withdrawal neither the position nor the target counts: C is named here, yet the
        // share with B goes as well.
        Test::await(sharePosition(LatLng{}, false, userOf(m_c)));
        QVERIFY(sharesOf(m_a).empty());
        m_session->signInAs(m_b);
        QCOMPARE(Test::await(fetchSharedPosition(m_a.userId)), SharedPosition());
    }

    /** Another user's position off the globe reads as no position, with one error line. */
    void aSharedPositionOffTheGlobeIsRefused_data()
    {
        // Latitude must lie within 90 degrees and longitude within 180. Each row breaks one limit,
        // some narrowly, such as 91, and some with huge but finite numbers, such as 1e300.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value"); ///< SQL literal
        QTest::newRow("latitude-1e300") << u"actualPositionLatitude"_s << u"1e300"_s;
        QTest::newRow("latitude-91") << u"actualPositionLatitude"_s << u"91"_s;
        QTest::newRow("longitude-minus-1e17") << u"actualPositionLongitude"_s << u"-1e17"_s;
        QTest::newRow("longitude-200") << u"actualPositionLongitude"_s << u"200"_s;
    }
    void aSharedPositionOffTheGlobeIsRefused()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        Test::await(sharePosition(LatLng{48.1, 9.2}, true, userOf(m_b)));
        // Changes the stored row by SQL after a valid share, so that only one coordinate is wrong.
        // The column and value become part of the statement text, which is why value is written as
        // an SQL literal.
        m_session->fixture.sqlExec(
            u"UPDATE \"userDataSocial\" SET \"%1\" = %2 WHERE \"userId\" = $1"_s.arg(column, value), {m_a.userId});
        m_session->signInAs(m_b);
        // Begins after the set-up and the switch to B, so the single expected error belongs to the
        // fetch.
        Test::LogCapture log;
        QCOMPARE(Test::await(fetchSharedPosition(m_a.userId)), SharedPosition());
        QCOMPARE(log.errors().size(), 1);
        // The message must name the offending column, which differs between the data rows. The log
        // text is printed if it does not.
        QVERIFY2(log.errors().first().startsWith(
                     u"DatabaseBackendSupabase - userDataGetSharedPositions: userDataSocial."_s + column),
                 qPrintable(log.errors().first()));
        // Only A can withdraw A's share, so the session switches back before the altered row is
        // removed.
        m_session->signInAs(m_a);
        Test::await(sharePosition(LatLng{}, false, userOf(m_b)));
    }

    // Stopping removes what the signed-in user shares and has offered. In the backend only the
    // user's own sent offers go; in the local list, offers received from others go too.
    void stopPositionSharingWithdrawsSharesAndOffers()
    {
        Test::await(sharePosition(LatLng{48.1, 9.2}, true, userOf(m_b)));
        Test::await(sendNotification(message(m_a, m_c, NotificationClass::actualPositionShare, u"offer"_s)));
        Test::await(sendNotification(message(m_a, m_c, NotificationClass::textMessage, u"text"_s)));
        m_session->signInAs(m_c);
        Test::await(sendNotification(message(m_c, m_a, NotificationClass::actualPositionShare, u"offer back"_s)));
        m_session->signInAs(m_a);
        Test::await(reloadNotifications());
        // This entry exists only in memory. It shows that the list is filtered in place and not
        // reloaded, because a reload would lose it.
        globalLists().notificationList.append(
            std::make_shared<NotificationData>(message(m_b, m_a, NotificationClass::textMessage, u"local"_s)));
        // The offer from C, loaded from the backend, plus the local text message.
        QCOMPARE(globalLists().notificationList.size(), 2);
        m_session->clearRequests();

        Test::await(stopPositionSharing());

        // The second request filters by sharedUserId, the sender, and by class. This spares A's
        // text message to C and the offer that C sent to A.
        QCOMPARE(m_session->requestLines(), QStringList({u"DELETE userDataSocial?userId=eq."_s + m_a.userId,
                                                         u"DELETE notifications?sharedUserId=eq."_s + m_a.userId +
                                                             u"&notificationClass=eq.actualPositionShare"_s}));
        QVERIFY(sharesOf(m_a).empty());
        // A's sent offer is gone, its text message stays; the offer A received stays in the backend
        // but leaves the list.
        const Json toC = notificationsTo(m_c);
        QCOMPARE(toC.size(), size_t(1));
        QVERIFY(toC[0]["notificationClass"] == "textMessage");
        QCOMPARE(notificationsTo(m_a).size(), size_t(1));
        QCOMPARE(globalLists().notificationList.size(), 1);
        QCOMPARE(globalLists().notificationList[0]->messageText, u"local"_s);
    }

    // The list can be replaced while markNotificationRead() waits for an answer. It must then
    // neither go on using positions in the old list nor leave the entry in the new list unread.
    void markingReadSurvivesAReloadInBetween()
    {
        m_session->signInAs(m_c);
        const NotificationData sent = message(m_c, m_a, NotificationClass::textMessage, u"read me"_s);
        Test::await(sendNotification(sent));
        m_session->signInAs(m_a);
        Test::await(reloadNotifications());
        // Two entries with the id, so the mark waits twice; the list is replaced by a shorter one
        // while it waits for the first answer.
        auto &list = globalLists().notificationList;
        // With the entry prepended next, the list is x, copy, original. The matches sit at
        // positions 1 and 2, which do not exist in the one-entry list that replaces it.
        list.prepend(std::make_shared<NotificationData>(*list[0]));
        list.prepend(std::make_shared<NotificationData>(message(m_c, m_a, NotificationClass::textMessage, u"x"_s)));
        QCOMPARE(list.size(), 3);
        m_session->clearRequests();

        // Not awaited yet: the call has to be under way when the list is replaced below.
        auto marking = markNotificationRead(sent.id, true);
        auto fresh = std::make_shared<NotificationData>(sent);
        // A different object with the same id, as a reload would produce. Marking only the old
        // entries would leave this one unread.
        globalLists().notificationList = {fresh};
        Test::await(std::move(marking));

        QVERIFY(fresh->read);
        // One request for each of the two matching entries of the old list and none for x, which
        // shows that marking had begun before the list was replaced.
        QCOMPARE(m_session->requestLines().size(), 2);
        QVERIFY(notificationsTo(m_a)[0]["read"] == Json(true));
    }

    // The flag in memory is set even if the backend cannot be told. The failure appears as one log
    // line and does not reach the caller.
    void markingReadSetsTheFlagAlsoWhenTheRequestFails()
    {
        auto entry = std::make_shared<NotificationData>(message(m_c, m_a, NotificationClass::textMessage, u"x"_s));
        globalLists().notificationList = {entry};
        // Without a signed-in user the request to mark the entry cannot succeed.
        m_session->signOut();
        const Test::LogCapture log;
        Test::await(markNotificationRead(entry->id, true));
        QVERIFY(entry->read);
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(log.errors().first().startsWith(u"DatabaseBackendSupabase - notificationSetAsRead: "_s));
    }
};

} // namespace velumo

// Runs the tests with a core application and no GUI; the moc output follows because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(velumo::NotificationsBackendTest)
#include "notifications_backend_test.moc"
