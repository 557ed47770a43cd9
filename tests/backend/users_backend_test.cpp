/*
 * Checks log-in, trust lists, the e-mail check, saving and the public directory by looking at the
 * value a call returns, the requests it sent and the rows it left. All tests share one
 * TableSession; init() signs in a new account as m_me but writes no `userData` row for it, so a
 * test that needs one inserts it. Trust lists are user ids joined by ";", and the test data writes
 * the signed-in user as "me" until withMe() puts in the real id. Requests are compared from the
 * last clearRequests() on. Refused backend calls show up as captured error lines, so the tests
 * also count those.
 */
#include "backend/user_operations.h"
#include "model/dates.h"
#include "support/log_capture.h"
#include "support/test_data.h"
#include "table_test_support.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace velumo {

namespace {

/** A JSON value of a test table: "<null>" stands for SQL null. */
Json textOrNull(const QString &text)
{
    // Json() is null, while an empty text stays an empty string. The trust list tests need both:
    // adding to "" gives "me", adding to null leaves null.
    return text == u"<null>" ? Json() : Json(text.toStdString());
}

// The reverse of textOrNull(), for comparing a column as text. A value that is neither null nor a
// string makes get() throw.
QString textOf(const Json &value)
{
    return value.is_null() ? u"<null>"_s : QString::fromStdString(value.get<std::string>());
}

} // namespace

// Tests of the user functions, each run with a fresh signed-in account. Helpers that insert rows
// or read them with SQL work beside the client, so they also reach rows of other users.
class UsersBackendTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Test::TableSession> m_session;
    // The account signed in for the running test. It has a session but no `userData` row until a
    // test inserts one.
    Test::UserSession m_me;

    /** A new account with a `userData` row made of `columns` (its id added). */
    Test::UserSession account(const QString &name, Json columns = Json::object())
    {
        // Creating the account does not sign it in; m_me stays the user whose rights the client
        // calls have. Columns not named are left to the table.
        const Test::UserSession user = m_session->fixture.newUser(name);
        columns["id"] = user.userId.toStdString();
        m_session->insertRow(u"userData"_s, columns);
        return user;
    }

    // Returns a null Json when the user has no row. Reading with SQL makes rows visible that the
    // signed-in user could not load.
    Json userRow(const QString &id)
    {
        const Json rows = m_session->fixture.sqlRows(u"SELECT * FROM \"userData\" WHERE id = $1"_s, {id});
        return rows.empty() ? Json() : rows[0];
    }

    // A missing row gives "<null>" as well: operator[] on the temporary null Json turns it into an
    // object with a null member.
    QString trustedUsersOf(const QString &id) { return textOf(userRow(id)["trustedUsers"]); }

    /** `text` with "me" replaced by the signed-in user's id (whole ";"-separated entries only). */
    QString withMe(const QString &text) const
    {
        // Has to come before the split, as "<null>" stands for a missing list and is not an entry.
        if (text == u"<null>")
            return text;
        // Example: "a;me;b" becomes "a;", the id, then ";b". An empty text splits into one empty
        // entry and joins back to an empty text.
        QStringList entries = text.split(u';');
        for (QString &entry : entries)
            if (entry == u"me")
                entry = m_me.userId;
        return entries.join(u';');
    }

    // The direction matters: `userId` is the receiver, who may accept, and `sharedUserId` is the
    // requester, whose trust list then gains the receiver. Every call adds a row with a new id, so
    // repeated requests between the same two users stand side by side.
    void askToTrust(const QString &requester, const QString &receiver)
    {
        m_session->insertRow(u"notifications"_s, {{"id", newUuid().toStdString()},
                                                  {"userId", receiver.toStdString()},
                                                  {"sharedUserId", requester.toStdString()},
                                                  {"notificationClass", "trustedUserAdded"}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_session = std::make_unique<Test::TableSession>();
    }

    // The recorded requests are cleared last, so nothing sent while signing in counts as part of a
    // test.
    void init()
    {
        resetGlobalData();
        m_me = m_session->fixture.newUser(u"me"_s);
        m_session->signInAs(m_me);
        m_session->clearRequests();
    }

    void cleanupTestCase() { m_session.reset(); }

    // The log-in looks up the row by the id of the session and by nothing else. It returns the
    // record as it was before this log-in, apart from the new session id.
    void logInFindsTheRowOfTheSessionsUser()
    {
        const QString email = m_me.email.toLower();
        m_session->insertRow(u"userData"_s, {{"id", m_me.userId.toStdString()},
                                             {"email", email.toStdString()},
                                             {"name", "Me Myself"},
                                             {"userName", "MeMyself"},
                                             {"created_at", "01.02.2025 10:00:00"},
                                             {"lastLoggedIn", "02.02.2025 11:30:00"},
                                             {"trustedUsers", ""}});
        // Another row that claims the same e-mail and uses it as its user name: never the one found.
        const Test::UserSession imposter = account(
            u"imposter"_s, {{"email", email.toStdString()}, {"userName", email.toStdString()}, {"name", "Imposter"}});
        m_session->clearRequests();

        // The earliest time accepted for the new stamp, with one second of slack.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const UserData user = Test::await(fetchUserForLogIn(m_me.userId));

        QCOMPARE(user.id, m_me.userId);
        QCOMPARE(user.name, u"Me Myself"_s);
        // Stored as "MeMyself": user names are turned to lower case when read.
        QCOMPARE(user.userName, u"memyself"_s);
        QCOMPARE(user.email, email);
        QCOMPARE(user.modelState, ModelState::filled);
        // Still the date of the previous log-in. The row is fetched before the new stamp is
        // written, so the stamp appears only in the table.
        QCOMPARE(user.lastLoggedIn, *parseBackendDateText(u"02.02.2025 11:30:00"));
        QCOMPARE(user.createdAt, *parseBackendDateText(u"01.02.2025 10:00:00"));
        QVERIFY(isUuidText(user.sessionId));
        QVERIFY(user.trustedUsers.isEmpty());

        const QString byId = u"id=eq."_s + m_me.userId;
        // The order is part of the check: fetch the row, write the two stamps, then ask for the
        // trust list.
        QCOMPARE(m_session->requestLines(),
                 QStringList({u"GET userData?select=*&"_s + byId, u"PATCH userData?"_s + byId,
                              u"PATCH userData?"_s + byId, u"GET userData?select=trustedUsers&"_s + byId}));
        const auto requests = m_session->requests();
        // Each PATCH names a single column, so a log-in cannot overwrite other values of the row.
        QCOMPARE(Test::keysOf(requests[1].body), QStringList{u"sessionId"_s});
        QCOMPARE(Test::keysOf(requests[2].body), QStringList{u"lastLoggedIn"_s});

        const Json row = userRow(m_me.userId);
        QCOMPARE(textOf(row["sessionId"]), user.sessionId);
        const auto stamped = parseBackendDateText(textOf(row["lastLoggedIn"]));
        // The stored text has no milliseconds, so they are cut from the limit too. A log-in at
        // 10:00:05.700 gives a limit of 10:00:04.000, and the stored 10:00:05 passes.
        QVERIFY(stamped && *stamped >= before.addMSecs(-before.time().msec()));
        QVERIFY(userRow(imposter.userId)["sessionId"].is_null());
    }

    // Having no row is no failure: nothing is logged, and the log-in stops after its first request
    // without trying to write stamps.
    void logInWithoutRowGivesTheDefaultRecord()
    {
        const Test::LogCapture log;
        const UserData user = Test::await(fetchUserForLogIn(m_me.userId));
        QCOMPARE(user, UserData::init());
        QCOMPARE(m_session->requestLines().size(), 1);
        QVERIFY(log.errors().isEmpty());
    }

    // `columns` is a JSON object with the columns of the stored row, to which the test adds the
    // id. `createdAt` is given as backend text.
    void logInReadsMissingColumnsAndRefusesBadOnes_data()
    {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<bool>("found");
        QTest::addColumn<AppLanguages>("language");
        QTest::addColumn<bool>("denyAllSocialContacts");
        QTest::addColumn<QString>("createdAt");

        // With just an id, the record falls back to English, denied contact and a created date in
        // the year 1900.
        QTest::newRow("all-missing") << u"{}"_s << true << AppLanguages::en << true << u"01.01.1900 00:00:00"_s;
        QTest::newRow("german") << u"{\"language\":\"de\"}"_s << true << AppLanguages::de << true
                                << u"01.01.1900 00:00:00"_s;
        // An unknown language falls back to English, whereas an unreadable date refuses the whole
        // record.
        QTest::newRow("other-language") << u"{\"language\":\"fr\"}"_s << true << AppLanguages::en << true
                                        << u"01.01.1900 00:00:00"_s;
        QTest::newRow("allows-contact") << u"{\"denyAllSocialContacts\":false}"_s << true << AppLanguages::en << false
                                        << u"01.01.1900 00:00:00"_s;
        QTest::newRow("date") << u"{\"created_at\":\"31.12.2024 23:59:58\"}"_s << true << AppLanguages::en << true
                              << u"31.12.2024 23:59:58"_s;
        // The values after `found` only fill the row, as the test returns before it compares them.
        QTest::newRow("iso-date-refused")
            << u"{\"created_at\":\"2024-01-01T00:00:00\"}"_s << false << AppLanguages::en << true << QString();
        // The date format wants two digits for day and month, so "1.1.2024" is refused where
        // "01.01.2024" would be read.
        QTest::newRow("short-date-refused")
            << u"{\"trustedUsers\":\"\",\"name\":\"x\",\"lastLoggedIn\":\"1.1.2024 10:00:00\"}"_s << false
            << AppLanguages::en << true << QString();
    }

    void logInReadsMissingColumnsAndRefusesBadOnes()
    {
        QFETCH(QString, columns);
        QFETCH(bool, found);
        QFETCH(AppLanguages, language);
        QFETCH(bool, denyAllSocialContacts);
        QFETCH(QString, createdAt);

        Json row = Json::parse(columns.toStdString());
        row["id"] = m_me.userId.toStdString();
        m_session->insertRow(u"userData"_s, row);
        // Capturing starts after the insert, so only what the log-in itself logs is counted.
        const Test::LogCapture log;

        const UserData user = Test::await(fetchUserForLogIn(m_me.userId));

        // The stamps are written before the row is read, also when it cannot be read.
        QVERIFY(!userRow(m_me.userId)["sessionId"].is_null());
        if (!found) {
            // One unreadable column discards the whole record; the readable ones are not returned
            // in part.
            QCOMPARE(user, UserData::init());
            QCOMPARE(log.errors().size(), 1);
            QVERIFY(log.errors().first().startsWith(u"DatabaseBackendSupabase - userLogIn: userData."_s));
            return;
        }
        QVERIFY(log.errors().isEmpty());
        QCOMPARE(user.id, m_me.userId);
        QCOMPARE(user.language, language);
        QCOMPARE(user.denyAllSocialContacts, denyAllSocialContacts);
        // Compared as text, so that the data table can hold plain strings.
        QCOMPARE(toBackendDateText(user.createdAt), createdAt);
        QCOMPARE(user.email, QString());
    }

    // Entries are looked up in the public directory, one request per id. The e-mail and address of
    // the friend are stored but not selected there, so they stay empty in the result.
    void trustedUsersAreLoadedOneAfterTheOther()
    {
        // The friend denies contact but is in the list, so its public profile is visible; the other
        // id has no row (a deleted account) and is left out.
        const Test::UserSession friendUser = account(u"friend"_s, {{"name", "Friend"},
                                                                   {"userName", "Friendly"},
                                                                   {"email", "friend@velumo.test"},
                                                                   {"address", "Secret Road 1"},
                                                                   {"photoUrl", "https://pictures.test/f.png"},
                                                                   {"denyAllSocialContacts", true}});
        const QString missing = newUuid();
        m_session->insertRow(u"userData"_s, {{"id", m_me.userId.toStdString()},
                                             {"trustedUsers", (friendUser.userId + u';' + missing).toStdString()}});
        m_session->clearRequests();

        // Only the id is set, as it is all the reload needs; the loaded users are written into the
        // list of this same object.
        auto me = std::make_shared<UserData>(UserData::init());
        me->id = m_me.userId;
        Test::await(reloadTrustedUsers(me));

        QCOMPARE(me->trustedUsers.size(), 1);
        const UserData &first = me->trustedUsers[0];
        QCOMPARE(first.id, friendUser.userId);
        QCOMPARE(first.name, u"Friend"_s);
        QCOMPARE(first.userName, u"friendly"_s);
        QCOMPARE(first.photoUrl, u"https://pictures.test/f.png"_s);
        QCOMPARE(first.email, QString());
        QCOMPARE(first.address, QString());
        QCOMPARE(first.modelState, ModelState::filled);
        // The directory request does not ask for a created date, so the field holds the empty
        // date.
        QCOMPARE(first.createdAt, emptyDate());

        const QString directory = u"GET userDirectory?select=id,name,userName,photoUrl&id=eq."_s;
        // The requests follow the order of the stored list. The id without a row is asked for as
        // well, and only its empty answer leaves it out.
        QCOMPARE(m_session->requestLines(), QStringList({u"GET userData?select=trustedUsers&id=eq."_s + m_me.userId,
                                                         directory + friendUser.userId, directory + missing}));
    }

    // An empty text must not be split into one empty id and looked up, hence the single request.
    void emptyTrustListNeedsNoFurtherRequest()
    {
        m_session->insertRow(u"userData"_s, {{"id", m_me.userId.toStdString()}, {"trustedUsers", ""}});
        auto me = std::make_shared<UserData>(UserData::init());
        me->id = m_me.userId;
        // A leftover entry, which shows that an empty stored list clears the one in memory.
        me->trustedUsers.append(UserData::init());
        Test::await(reloadTrustedUsers(me));
        QVERIFY(me->trustedUsers.isEmpty());
        QCOMPARE(m_session->requestLines().size(), 1);
    }

    // The counterpart to the empty list: without a row there is no answer to trust, so the list in
    // memory is kept and an error is logged.
    void trustListOfUserWithoutRowIsKept()
    {
        const Test::LogCapture log;
        auto me = std::make_shared<UserData>(UserData::init());
        me->id = m_me.userId;
        me->trustedUsers.append(UserData::init());
        Test::await(reloadTrustedUsers(me));
        QCOMPARE(me->trustedUsers.size(), 1);
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(log.errors().first().startsWith(u"DatabaseBackendSupabase - userLoadTrustedUsers: "_s));
    }

    // `before` and `after` are the list of the other user, with "me" for the signed-in user who is
    // added to it or removed from it.
    void trustListChanges_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");

        QTest::newRow("add-to-empty") << u"add"_s << u""_s << u"me"_s;
        QTest::newRow("add-to-one") << u"add"_s << u"a"_s << u"a;me"_s;
        // Adding is idempotent: an id already listed is not appended a second time.
        QTest::newRow("add-already-listed") << u"add"_s << u"a;me"_s << u"a;me"_s;
        // A null list stays null and no error is logged, unlike an empty list, which takes the new
        // entry.
        QTest::newRow("add-to-missing-list") << u"add"_s << u"<null>"_s << u"<null>"_s;
        QTest::newRow("remove-between") << u"remove"_s << u"a;me;b"_s << u"a;b"_s;
        QTest::newRow("remove-alone") << u"remove"_s << u"me"_s << u""_s;
        // Removing takes out every matching entry, not just the first.
        QTest::newRow("remove-every-entry") << u"remove"_s << u"me;a;me"_s << u"a"_s;
        QTest::newRow("remove-not-listed") << u"remove"_s << u"a;b"_s << u"a;b"_s;
        QTest::newRow("remove-from-missing-list") << u"remove"_s << u"<null>"_s << u"<null>"_s;
    }

    void trustListChanges()
    {
        QFETCH(QString, operation);
        QFETCH(QString, before);
        QFETCH(QString, after);

        const Test::UserSession other = account(u"other"_s, {{"trustedUsers", textOrNull(withMe(before))}});
        // Adding needs a request from the owner of the list; removing oneself works without one.
        if (operation == u"add")
            askToTrust(other.userId, m_me.userId);
        m_session->clearRequests();
        const Test::LogCapture log;

        if (operation == u"add")
            Test::await(databaseBackend().userAddToTrustedUser(other.userId));
        else
            Test::await(databaseBackend().userRemoveFromTrustedUser(other.userId));

        QCOMPARE(trustedUsersOf(other.userId), withMe(after));
        QVERIFY(log.errors().isEmpty());
        const auto requests = m_session->requests();
        // A single call does the whole change on the server, so the client never reads the list
        // and writes it back, which could lose a change made in between.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].line,
                 operation == u"add" ? u"POST rpc/userAddToTrustedUser"_s : u"POST rpc/userRemoveFromTrustedUser"_s);
        // The body names only the owner of the list. Who is added or removed follows from the
        // session.
        QVERIFY(requests[0].body == nlohmann::ordered_json({{"userId", other.userId.toStdString()}}));
    }

    // Covers a list with one entry of the user, one with two and one with none; the last must stay
    // as it is.
    void leavingEveryTrustList()
    {
        const Test::UserSession x = account(u"x"_s, {{"trustedUsers", withMe(u"me;y"_s).toStdString()}});
        const Test::UserSession y = account(u"y"_s, {{"trustedUsers", withMe(u"y;me;me"_s).toStdString()}});
        const Test::UserSession z = account(u"z"_s, {{"trustedUsers", "y"}});

        Test::await(databaseBackend().userDataRemoveFromAllTrustedUser(m_me.userId));

        QCOMPARE(trustedUsersOf(x.userId), u"y"_s);
        // Only one of the two entries goes, so "y;me;me" becomes "y;me". This differs from
        // userRemoveFromTrustedUser, which removes them all.
        QCOMPARE(trustedUsersOf(y.userId), withMe(u"y;me"_s));
        QCOMPARE(trustedUsersOf(z.userId), u"y"_s);
        QCOMPARE(m_session->requestLines(), QStringList{u"POST rpc/userDataRemoveFromAllTrustedUser"_s});
    }

    // Runs several refused calls in a row under one log capture. The error count therefore grows
    // by one per step, and last() is the line of the newest call.
    void trustChangesNeedTheCallersRight()
    {
        const Test::UserSession other = account(u"other"_s, {{"trustedUsers", "a"}});
        const Test::UserSession third = account(u"third"_s, {{"trustedUsers", withMe(u"me"_s).toStdString()}});
        // A request of a third user does not let the signed-in user into `other`'s list.
        askToTrust(third.userId, m_me.userId);
        const Test::LogCapture log;

        Test::await(databaseBackend().userAddToTrustedUser(other.userId));
        QCOMPARE(trustedUsersOf(other.userId), u"a"_s);
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(log.errors().last().startsWith(u"DatabaseBackendSupabase - userAddToTrustedUser: HTTP 403"_s));

        // Only oneself can be taken out of every list.
        Test::await(databaseBackend().userDataRemoveFromAllTrustedUser(third.userId));
        QCOMPARE(log.errors().size(), 2);
        // The prefix must match exactly, including the blank before the colon that the other
        // messages do not have.
        QVERIFY(
            log.errors().last().startsWith(u"DatabaseBackendSupabase - userDataRemoveFromAllTrustedUser : HTTP 403"_s));

        // A request of a user without a row.
        const QString ghost = newUuid();
        // The request is there, so permission is not the obstacle; the call fails because there is
        // no list to add to.
        askToTrust(ghost, m_me.userId);
        Test::await(databaseBackend().userAddToTrustedUser(ghost));
        QCOMPARE(log.errors().size(), 3);
        QVERIFY(log.errors().last().startsWith(u"DatabaseBackendSupabase - userAddToTrustedUser: "_s));

        // Without a session nothing changes.
        m_session->signOut();
        // Comes last, because nothing in this test signs in again; init() does so for the next
        // one.
        Test::await(databaseBackend().userRemoveFromTrustedUser(third.userId));
        QCOMPARE(log.errors().size(), 4);
        QVERIFY(log.errors().last().startsWith(u"DatabaseBackendSupabase - userRemoveFromTrustedUser: HTTP 401"_s));
        QCOMPARE(trustedUsersOf(third.userId), m_me.userId);
    }

    // Accepting uses up a request. Repeating the call is harmless while the user is still listed,
    // but once taken off the list, the user needs a new request to get back on it.
    void aTrustRequestIsAcceptedOnce()
    {
        const Test::UserSession asker = account(u"asker"_s, {{"trustedUsers", "a"}});
        askToTrust(asker.userId, m_me.userId);
        const Test::LogCapture log;

        Test::await(databaseBackend().userAddToTrustedUser(asker.userId));
        QCOMPARE(trustedUsersOf(asker.userId), withMe(u"a;me"_s));
        // Accepting again while listed changes nothing and is no failure.
        Test::await(databaseBackend().userAddToTrustedUser(asker.userId));
        QCOMPARE(trustedUsersOf(asker.userId), withMe(u"a;me"_s));
        QVERIFY(log.errors().isEmpty());

        // The asker takes the signed-in user off its list: the old request does not put it back.
        m_session->fixture.sqlExec(u"UPDATE \"userData\" SET \"trustedUsers\" = 'a' WHERE id = $1"_s, {asker.userId});
        // Refused because the user is no longer listed and the only request was already accepted.
        // The same call succeeded above, where the user was still in the list.
        Test::await(databaseBackend().userAddToTrustedUser(asker.userId));
        QCOMPARE(trustedUsersOf(asker.userId), u"a"_s);
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(log.errors().first().startsWith(u"DatabaseBackendSupabase - userAddToTrustedUser: HTTP 403"_s));

        // A new request can be accepted; the receiver can still delete the requests it accepted.
        askToTrust(asker.userId, m_me.userId);
        Test::await(databaseBackend().userAddToTrustedUser(asker.userId));
        QCOMPARE(trustedUsersOf(asker.userId), withMe(u"a;me"_s));
        // Still the one error from the refused call, so accepting the new request logged nothing.
        QCOMPARE(log.errors().size(), 1);
        const Json requests = m_session->fixture.sqlRows(
            u"SELECT id FROM notifications WHERE \"userId\" = $1 AND \"sharedUserId\" = $2"_s, {m_me.userId, asker.userId});
        // Both requests are still stored: accepting marks the end of their use but does not delete
        // the rows.
        QCOMPARE(requests.size(), size_t(2));
        for (const Json &request : requests)
            Test::await(databaseBackend().notificationDelete(QString::fromStdString(request["id"].get<std::string>())));
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(m_session->fixture
                    .sqlRows(u"SELECT id FROM notifications WHERE \"userId\" = $1 AND \"sharedUserId\" = $2"_s,
                             {m_me.userId, asker.userId})
                    .empty());
    }

    // "%1" is replaced by a new id in each run, so addresses stored by other tests cannot match by
    // chance.
    void emailCheck_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("exists");

        QTest::newRow("same") << u"max-%1@velumo.test"_s << u"max-%1@velumo.test"_s << true << true;
        QTest::newRow("capitals") << u"max-%1@velumo.test"_s << u"Max-%1@Velumo.TEST"_s << true << true;
        QTest::newRow("blanks") << u"max-%1@velumo.test"_s << u"  max-%1@velumo.test "_s << true << true;
        // Blanks and capitals are ignored on the stored side too, not only in the address asked
        // for.
        QTest::newRow("stored-untrimmed") << u" Max-%1@Velumo.test  "_s << u"max-%1@velumo.test"_s << true << true;
        // The check also has to work without a session.
        QTest::newRow("before-sign-in") << u"max-%1@velumo.test"_s << u"max-%1@velumo.test"_s << false << true;
        QTest::newRow("other") << u"max-%1@velumo.test"_s << u"min-%1@velumo.test"_s << true << false;
        // As an SQL LIKE pattern, "%" would match any address. The expected false shows that it is
        // compared as plain text.
        QTest::newRow("no-pattern") << u"max-%1@velumo.test"_s << u"%"_s << false << false;
    }

    void emailCheck()
    {
        QFETCH(QString, stored);
        QFETCH(QString, asked);
        QFETCH(bool, signedIn);
        QFETCH(bool, exists);

        const QString unique = newUuid();
        // Inserted directly, so that blanks and capitals reach the table as written; a save
        // through the client would trim and lower them.
        account(u"mail"_s, {{"email", stored.arg(unique).toStdString()}});
        if (!signedIn)
            m_session->signOut();
        m_session->clearRequests();
        const Test::LogCapture log;

        // The text "%" has no place for the id, so arg() is called only where "%1" occurs.
        QCOMPARE(Test::await(userExists(asked.contains(u"%1") ? asked.arg(unique) : asked)), exists);
        QVERIFY(log.errors().isEmpty());
        // One call in each case, signed in or not: the comparison is made by the server, and the
        // client reads no user row.
        QCOMPARE(m_session->requestLines(), QStringList{u"POST rpc/userEmailExists"_s});
    }

    // The same function inserts or updates, depending on whether a first GET finds the row. Both
    // ways must send the same columns.
    void saveInsertsThenUpdatesTheOwnRow()
    {
        UserData user = UserData::init();
        user.id = m_me.userId;
        user.email = u"  Me.Person@Velumo.Test "_s;
        user.userName = u"MePerson"_s;
        user.name = u"Me Person"_s;
        user.language = AppLanguages::de;
        user.denyAllSocialContacts = false;
        // Set to prove that a save leaves it out; the column belongs to the log-in, which writes
        // it in its own request.
        user.sessionId = u"never-written"_s;
        UserData a = UserData::init();
        a.id = u"a"_s;
        UserData b = UserData::init();
        b.id = u"b"_s;
        user.trustedUsers = {a, b};

        Test::await(storeUserData(user));
        user.name = u"Renamed"_s;
        Test::await(storeUserData(user));

        const QString byId = u"id=eq."_s + m_me.userId;
        // The first save finds no row and sends a POST, the second finds one and sends a PATCH
        // limited to the own id.
        QCOMPARE(m_session->requestLines(),
                 QStringList({u"GET userData?select=id&"_s + byId, u"POST userData"_s,
                              u"GET userData?select=id&"_s + byId, u"PATCH userData?"_s + byId}));
        // The full set of columns a save sends. `sessionId` is not among them.
        const QStringList columns = {u"id"_s,
                                     u"language"_s,
                                     u"created_at"_s,
                                     u"lastLoggedIn"_s,
                                     u"email"_s,
                                     u"name"_s,
                                     u"userName"_s,
                                     u"photoUrl"_s,
                                     u"imageUint8ListString"_s,
                                     u"address"_s,
                                     u"postcode"_s,
                                     u"city"_s,
                                     u"denyAllSocialContacts"_s,
                                     u"trustedUsers"_s};
        const auto requests = m_session->requests();
        QCOMPARE(Test::keysOf(requests[1].body), columns);
        QCOMPARE(Test::keysOf(requests[3].body), columns);

        const Json row = userRow(m_me.userId);
        // E-mail and user name are normalized before they are stored, whereas the name keeps its
        // capitals. The e-mail also loses its outer blanks.
        QCOMPARE(textOf(row["email"]), u"me.person@velumo.test"_s);
        QCOMPARE(textOf(row["userName"]), u"meperson"_s);
        QCOMPARE(textOf(row["name"]), u"Renamed"_s);
        QCOMPARE(textOf(row["language"]), u"de"_s);
        // The save sends the whole list; the table keeps only entries that the listed users accepted.
        QVERIFY(requests[1].body["trustedUsers"] == nlohmann::ordered_json("a;b"));
        QVERIFY(requests[3].body["trustedUsers"] == nlohmann::ordered_json("a;b"));
        // Neither "a" nor "b" accepted a request, so the stored list ends up empty although both
        // saves sent "a;b".
        QCOMPARE(textOf(row["trustedUsers"]), QString());
        QCOMPARE(textOf(row["created_at"]), u"01.01.0000 00:00:00"_s);
        // The log-in below writes a session id into the row, so `row` has to be read before it.
        QVERIFY(row["sessionId"].is_null());

        // The year-0 dates of a new record read back unchanged.
        QCOMPARE(Test::await(fetchUserForLogIn(m_me.userId)).createdAt, yearZeroDate());
    }

    // The save is refused by the server. The error is logged and not raised, and the stored name
    // stays unchanged.
    void saveOfAnotherUsersRowIsRefused()
    {
        const Test::UserSession other = account(u"other"_s, {{"name", "Other"}});
        const Test::LogCapture log;
        UserData forged = UserData::init();
        forged.id = other.userId;
        forged.name = u"Taken over"_s;
        Test::await(storeUserData(forged));
        QCOMPARE(textOf(userRow(other.userId)["name"]), u"Other"_s);
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(log.errors().first().startsWith(u"DatabaseBackendSupabase - userDataSaveAndChange: HTTP 403"_s));
    }

    // Sets up one user who should be found and three who should not: one denies contact, one has
    // no name and one is the signed-in user. Each of the three is left out for its own reason
    // alone.
    void directoryShowsOnlyPublicProfilesOfOpenUsers()
    {
        // Makes the name of this run recognizable, as rows of other tests may be in the directory
        // too.
        const QString tag = newUuid().left(8);
        const auto open = account(u"open"_s, {{"name", "Open " + tag.toStdString()},
                                              {"userName", "Open"},
                                              {"email", "open@velumo.test"},
                                              {"address", "Open Road 1"},
                                              {"city", "Ulm"},
                                              {"denyAllSocialContacts", false}});
        const auto closed = account(u"closed"_s, {{"name", "Closed"},
                                                  {"userName", "closed"},
                                                  {"email", "closed@velumo.test"},
                                                  {"denyAllSocialContacts", true}});
        // Without a name the column is null, and a null value never satisfies a LIKE filter, so
        // this user is left out despite allowing contact.
        const auto unnamed =
            account(u"unnamed"_s,
                    {{"userName", "unnamed"}, {"email", "unnamed@velumo.test"}, {"denyAllSocialContacts", false}});
        // This row meets all the other conditions, so only the filter on the own id keeps it out.
        m_session->insertRow(u"userData"_s, {{"id", m_me.userId.toStdString()},
                                             {"name", "Me"},
                                             {"userName", "me"},
                                             {"email", "me@velumo.test"},
                                             {"denyAllSocialContacts", false}});
        m_session->clearRequests();

        const QList<UserData> found = Test::await(databaseBackend().userDataSearchAndLoad());

        // Checks go by id and use contains(), since the number of users found depends on what
        // other tests left behind.
        QStringList ids;
        for (const UserData &user : found)
            ids.append(user.id);
        QVERIFY(ids.contains(open.userId));
        QVERIFY(!ids.contains(closed.userId));
        QVERIFY(!ids.contains(unnamed.userId));
        QVERIFY(!ids.contains(m_me.userId));
        // The index is valid, because the check above has already returned from the test if the id
        // is missing.
        const UserData &openUser = found[ids.indexOf(open.userId)];
        QCOMPARE(openUser.name, u"Open "_s + tag);
        QCOMPARE(openUser.userName, u"open"_s);
        QCOMPARE(openUser.email, QString());
        QCOMPARE(openUser.address, QString());
        QCOMPARE(openUser.city, QString());
        // "like.%%" accepts any text, even an empty one, and thereby drops just the rows where the
        // column is null.
        QCOMPARE(m_session->requestLines(),
                 QStringList{u"GET userDirectory?select=id,name,userName,photoUrl&name=like.%%&userName=like.%%"
                             u"&denyAllSocialContacts=eq.false&id=neq."_s +
                             m_me.userId + u"&order=id.asc.nullslast"_s});

        // A user who denies contact and is not trusted is not found by id either.
        QCOMPARE(Test::await(databaseBackend().userLoadById(closed.userId)), UserData::init());
        // The same lookup as for the closed user, this time with a result, so the empty record
        // above comes from the denied contact.
        QCOMPARE(Test::await(databaseBackend().userLoadById(open.userId)).name, u"Open "_s + tag);
        // Neither the directory nor the table gives another user's e-mail or address.
        QCOMPARE(m_session->fixture.get(u"/rest/v1/userDirectory?select=id,email"_s, m_me.accessToken).status, 400);
        // The directory has no e-mail column and answers 400, while the table has one but hides
        // the row. The second request therefore succeeds with an empty array.
        QVERIFY(
            m_session->fixture.get(u"/rest/v1/userData?select=email&id=eq."_s + open.userId, m_me.accessToken).json() ==
            Json::array());
        // Signed out, the directory is closed.
        QCOMPARE(m_session->fixture.get(u"/rest/v1/userDirectory?select=id"_s).status, 401);
    }
};

} // namespace velumo

// Provides the main function with a QCoreApplication; no GUI is needed. The moc include has to
// follow the class, since the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(velumo::UsersBackendTest)
#include "users_backend_test.moc"
