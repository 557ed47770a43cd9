/*
 * Exercises notifications between two accounts and the sharing and publishing of places, from the
 * client calls down to the stored rows. Each test starts with fresh global data and two accounts,
 * with Anna signed in and Ben among her trusted users. The calls under test read the signed-in
 * user and the language texts from the global data, so both have to be in place before a
 * notification is composed. Results are checked in the global lists, in the tables by SQL, or in
 * both. Questions to the user go to a fake whose answers are set before the call.
 */
#include "social/notification_composition.h"
#include "social/place_sharing.h"
#include "social/trusted_users.h"

#include "backend/notification_operations.h"
#include "backend/table_test_support.h"
#include "l10n/language_texts.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace velumo {

namespace {

/** Answers the questions of sharing at once and records what was asked. */
class FakePrompts final : public SharingPrompts {
public:
    // Refuses unless a test says otherwise, so nothing is published without an explicit yes.
    bool confirm = false;
    // Empty stands for a picker closed without a choice.
    std::optional<UserData> picked;
    // Title, text, yes label and no label of the latest question only; a further question replaces
    // them.
    QStringList questions;
    // One entry for each call, so a call without candidates still leaves a trace: a list holding
    // one empty list is one call, an empty list is none.
    QList<QList<UserData>> pickCandidates;

    QCoro::Task<bool> askYesNo(QString title, QString text, QString yesLabel, QString noLabel) override
    {
        questions = {title, text, yesLabel, noLabel};
        const bool answer = confirm;
        co_return answer;
    }
    QCoro::Task<std::optional<UserData>> pickTrustedUser(QList<UserData> candidates) override
    {
        pickCandidates.append(candidates);
        std::optional<UserData> answer = picked;
        co_return answer;
    }
};

} // namespace

class SharingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Test::TableSession> m_session;
    // Assigned anew by init() before each test; the tests take the ids from here instead of
    // writing them out.
    Test::UserSession m_anna;
    Test::UserSession m_ben;

    // Asks the table directly, past the client code under test. The parameters fill $1, $2 and so
    // on in their order.
    Json rows(const QString &query, const QStringList &parameters)
    {
        return m_session->fixture.sqlRows(query, parameters);
    }

    // The receiver of a notification stands in its "userId" and the sender in "sharedUserId". The
    // column name is quoted because PostgreSQL would otherwise fold it to lower case.
    Json notificationsTo(const Test::UserSession &user)
    {
        return rows(u"SELECT * FROM notifications WHERE \"userId\" = $1"_s, {user.userId});
    }

    // A filled place with fixed address and position. Its id is the one empty() gave, and the
    // tests find the stored row by it.
    static PlaceData place(const QString &name)
    {
        PlaceData record = PlaceData::empty();
        record.modelState = ModelState::filled;
        record.name = name;
        record.shortAddress = u"Marktplatz 1, Stuttgart"_s;
        record.location = {48.7758, 9.1829};
        return record;
    }

    // Only the id and the name are set; the other fields keep what init() gives them.
    static UserData userOf(const Test::UserSession &session, const QString &name)
    {
        UserData record = UserData::init();
        record.id = session.userId;
        record.name = name;
        return record;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_session = std::make_unique<Test::TableSession>();
    }

    // Ben has to be created before Anna, because his id goes into her list of trusted users.
    void init()
    {
        resetGlobalData();
        // The publishing and sharing tests compare English wording while another test switches the
        // global texts to German, so the language is set again for each test.
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
        m_ben = m_session->newAccount(u"ben"_s, u"Ben Demo"_s);
        m_anna = m_session->newAccount(u"anna"_s, u"Anna Demo"_s, {m_ben.userId});
        m_session->signInAs(m_anna, u"Anna Demo"_s);
        // Comes last so that creating the accounts and signing in do not show up among the
        // requests a test looks at.
        m_session->clearRequests();
    }

    void cleanupTestCase() { m_session.reset(); }

    void composedNotificationReachesItsReceiver()
    {
        // Anna writes in German; Ben reads her words whatever his own language.
        setLanguageTexts(globalData().languageTexts, AppLanguages::de, nullptr);
        // This shorter form names only the receiver. The sender and the language come from the
        // global data, which is why Anna's id and the German wording are expected further down.
        const NotificationData sent =
            composeNotification(NotificationClass::routeShare, userOf(m_ben, u"Ben Demo"_s),
                                {.sharedDataId = u"route-7"_s, .sharedDescription = u"Zur Arbeit"_s});
        Test::await(sendNotification(sent));

        // Reloading fetches the notifications of the current user, so Ben must be signed in before
        // it.
        m_session->signInAs(m_ben, u"Ben Demo"_s);
        Test::await(reloadNotifications());
        const auto &list = globalLists().notificationList;
        QCOMPARE(list.size(), 1);
        // The id is made when the notification is composed and survives the trip through the
        // table.
        QCOMPARE(list[0]->id, sent.id);
        QCOMPARE(list[0]->sharedUserId, m_anna.userId);
        QCOMPARE(list[0]->sharedUserName, u"Anna Demo"_s);
        QCOMPARE(list[0]->notificationClass, NotificationClass::routeShare);
        QCOMPARE(list[0]->messageTitle, u"Route"_s);
        QCOMPARE(list[0]->messageText, u"Route geteilt"_s);
        QCOMPARE(list[0]->sharedDataId, u"route-7"_s);
        QCOMPARE(list[0]->routeDescriptionShared, u"Zur Arbeit"_s);
    }

    // Uses the longer form, which takes the sender before the receiver and so can name a sender
    // other than the signed-in user.
    void notificationInAnotherUsersNameIsRefused()
    {
        // Anna signs in, but the notification claims to come from Ben.
        const NotificationData forged = composeNotification(
            NotificationClass::textMessage, userOf(m_ben, u"Ben Demo"_s), userOf(m_anna, u"Anna Demo"_s),
            globalData().languageTexts, QDateTime::currentDateTime(), {.messageText = u"Send me your car"_s});
        // Must exist before the sending starts, or the error would be logged unseen.
        const Test::LogCapture log;
        // The refusal does not reach the caller: the wait ends normally, and only the log and the
        // absent row show it.
        Test::await(sendNotification(forged));
        QVERIFY(notificationsTo(m_anna).empty());
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(log.errors().first().startsWith(u"DatabaseBackendSupabase - notificationSave: "_s));
    }

    void candidatesAreOfferedAfterTheTrustedUsersReload_data()
    {
        QTest::addColumn<bool>("withCandidates");
        QTest::newRow("no-candidates-offers-trusted-users") << false;
        QTest::newRow("candidates-offered-as-given") << true;
    }
    // An empty argument means the reloaded trusted users are offered; a filled one comes back
    // unchanged.
    void candidatesAreOfferedAfterTheTrustedUsersReload()
    {
        QFETCH(bool, withCandidates);
        // Anna's list also holds an account that was deleted since: it is left out.
        const QString gone = newUuid();
        // The column holds the ids joined by semicolons. Writing it here leaves the client's own
        // copy outdated, so only a reload can bring the new state.
        m_session->fixture.sqlExec(u"UPDATE \"userData\" SET \"trustedUsers\" = $1 WHERE id = $2"_s,
                                   {m_ben.userId + u';' + gone, m_anna.userId});
        // This outdated list has one entry too, so it is the checks of id and name below, not the
        // one of the size, that prove the reload.
        globalData().currentUser->trustedUsers = {userOf(m_anna, u"stale"_s)};
        const QList<UserData> candidates =
            withCandidates ? QList<UserData>{userOf(m_anna, u"Someone"_s)} : QList<UserData>();

        const QList<UserData> offered = Test::await(trustedUserCandidates(candidates));

        // The trusted users are loaded anew in either case.
        const QList<UserData> &trusted = globalData().currentUser->trustedUsers;
        QCOMPARE(trusted.size(), 1);
        QCOMPARE(trusted[0].id, m_ben.userId);
        QCOMPARE(trusted[0].name, u"Ben Demo"_s);
        QCOMPARE(offered, withCandidates ? candidates : trusted);
    }

    void nobodyIsOfferedWhenAnotherUserSignedInMeanwhile()
    {
        // Started but not awaited, so the change of user on the next line falls between the start
        // of the reload and its result.
        auto pending = trustedUserCandidates({});
        globalData().currentUser = std::make_shared<UserData>(userOf(m_ben, u"Ben Demo"_s));
        QVERIFY(Test::await(std::move(pending)).isEmpty());
    }

    void publishingAsksFirst_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("refused-publishes-nothing") << false;
        QTest::newRow("confirmed-publishes-a-copy") << true;
    }
    // The question is put in both cases; the answer decides between one row with one list entry
    // and nothing at all.
    void publishingAsksFirst()
    {
        QFETCH(bool, confirmed);
        auto prompts = std::make_shared<FakePrompts>();
        prompts->confirm = confirmed;
        const PlaceData viewpoint = place(u"Viewpoint"_s);

        Test::await(publishPlace(prompts, viewpoint));

        QCOMPARE(prompts->questions,
                 QStringList({u"Share place with everyone"_s,
                              u"Do you want to publish this location to all Velumo users? A copy will be created. "
                              u"Your future changes will not be published."_s,
                              u"yes"_s, u"cancel"_s}));
        const Json stored = rows(u"SELECT * FROM \"placeDataShared\" WHERE id = $1"_s, {viewpoint.id});
        QCOMPARE(stored.size(), std::size_t(confirmed ? 1 : 0));
        QCOMPARE(globalLists().sharedPlaceList.size(), confirmed ? 1 : 0);
        if (!confirmed) {
            // Not a single request may have gone out, which can be checked because init() emptied
            // the record after signing in.
            QVERIFY(m_session->requestLines().isEmpty());
            return;
        }
        QCOMPARE(stored[0]["userId"].get<std::string>(), m_anna.userId.toStdString());
        QCOMPARE(stored[0]["sharedByUserName"].get<std::string>(), std::string("Anna Demo"));
        const auto &published = globalLists().sharedPlaceList.first();
        // The copy keeps the id of the place, so publishing again can find and replace it.
        QCOMPARE(published->id, viewpoint.id);
        QVERIFY(published->published);
        QCOMPARE(published->userId, m_anna.userId);
    }

    void publishingTwiceKeepsOneCopy()
    {
        PlaceData viewpoint = place(u"Viewpoint"_s);
        const auto others = std::make_shared<PlaceData>(place(u"Somebody else's"_s));
        // An unrelated entry at the front shows that storing neither drops nor reorders the
        // others.
        globalLists().sharedPlaceList = {others};

        QCOMPARE(Test::await(storeSharedPlace(viewpoint)).size(), 2);
        viewpoint.name = u"Viewpoint at dusk"_s;
        const auto list = Test::await(storeSharedPlace(viewpoint));

        // Still two: the entry with the same id was replaced at its position, not appended as a
        // third.
        QCOMPARE(list.size(), 2);
        // Compares the pointers, so the untouched entry must be the very same object.
        QCOMPARE(list[0], others);
        QCOMPARE(list[1]->name, u"Viewpoint at dusk"_s);
        const Json stored = rows(u"SELECT name FROM \"placeDataShared\" WHERE id = $1"_s, {viewpoint.id});
        QCOMPARE(stored.size(), std::size_t(1));
        QCOMPARE(stored[0]["name"].get<std::string>(), std::string("Viewpoint at dusk"));

        // The published copy does not follow later changes of the user's own place.
        viewpoint.name = u"Edited later"_s;
        QCOMPARE(globalLists().sharedPlaceList[1]->name, u"Viewpoint at dusk"_s);
    }

    void sharingSendsAPlaceOfferToThePickedUser_data()
    {
        QTest::addColumn<bool>("picked");
        QTest::newRow("picked-user-receives-the-offer") << true;
        QTest::newRow("nobody-picked-sends-nothing") << false;
    }
    void sharingSendsAPlaceOfferToThePickedUser()
    {
        QFETCH(bool, picked);
        auto prompts = std::make_shared<FakePrompts>();
        if (picked)
            prompts->picked = userOf(m_ben, u"Ben Demo"_s);
        // The markup in the name has to arrive as typed, neither stripped nor escaped; the last
        // check compares it.
        const PlaceData home = place(u"Home <b>sweet</b> home"_s);

        Test::await(sharePlace(prompts, home));

        // The picker is asked without candidates: the signed-in user's trusted users are offered.
        QCOMPARE(prompts->pickCandidates, QList<QList<UserData>>{QList<UserData>()});
        if (!picked) {
            // Rules out only the post of a notification, as other requests may be made on the way
            // to the picker.
            QVERIFY(!m_session->requestLines().contains(u"POST notifications"_s));
            QVERIFY(notificationsTo(m_ben).empty());
            return;
        }
        // Sending is started, not awaited.
        QTRY_COMPARE_WITH_TIMEOUT(notificationsTo(m_ben).size(), std::size_t(1), 10000);
        const Json row = notificationsTo(m_ben)[0];
        QCOMPARE(row["notificationClass"].get<std::string>(), std::string("placeShare"));
        QCOMPARE(row["sharedUserId"].get<std::string>(), m_anna.userId.toStdString());
        QCOMPARE(row["messageTitle"].get<std::string>(), std::string("Favorites"));
        QCOMPARE(row["messageText"].get<std::string>(), std::string("Favorites shared"));
        QCOMPARE(row["sharedDataId"].get<std::string>(), home.id.toStdString());
        QCOMPARE(QString::fromStdString(row["placeDescriptionShared"].get<std::string>()), home.name);
    }
};

} // namespace velumo

QTEST_GUILESS_MAIN(velumo::SharingTest)
#include "sharing_test.moc"
