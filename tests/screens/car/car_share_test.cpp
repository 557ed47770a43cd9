#include "car_test_support.h"

#include "backend/notification_operations.h"
#include "backend/table_test_support.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "screens/car/car_list_controller.h"
#include "social/sharing_prompts.h"
#include "support/test_data.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace velumo {

namespace {

/** Picks the set user at once, or nobody, and counts the requests. */
class PickingPrompts final : public SharingPrompts {
public:
    std::optional<UserData> picked;
    int picks = 0;

    QCoro::Task<bool> askYesNo(QString, QString, QString, QString) override { co_return false; }
    QCoro::Task<std::optional<UserData>> pickTrustedUser(QList<UserData>) override
    {
        // Counted even when nobody is picked, so that a closed picker can be told from one that
        // was not opened.
        ++picks;
        std::optional<UserData> answer = picked;
        co_return answer;
    }
};

} // namespace

/** A card's share button against the backend stand-in: the car reaches the picked trusted user as a
 *  notification of its own class. */
class CarShareTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Test::TableSession> m_session;

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_session = std::make_unique<Test::TableSession>();
    }

    void cleanupTestCase() { m_session.reset(); }

    void sharedCarArrivesAsItsNotification()
    {
        // The language texts live in the global data, so they are set after the reset.
        resetGlobalData();
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
        const Test::UserSession ben = m_session->newAccount(u"ben"_s, u"Ben Demo"_s);
        // Ben's account has to exist first, because his id goes into the creation of Anna's.
        const Test::UserSession anna = m_session->newAccount(u"anna"_s, u"Anna Demo"_s, {ben.userId});
        m_session->signInAs(anna, u"Anna Demo"_s);
        auto zoe = std::make_shared<CarData>(CarData::init());
        zoe->modelState = ModelState::filled;
        zoe->userId = anna.userId;
        zoe->name = u"Zoe"_s;
        zoe->description = u"Zoe R135 Z.E. 50"_s;
        globalLists().carList = {zoe};

        auto prompts = std::make_shared<PickingPrompts>();
        Test::FakeCarListView view;
        CarListController list(view, prompts);

        // The picker closed without a choice: nothing is sent.
        m_session->clearRequests();
        Test::await(list.shareCar(zoe));
        QCOMPARE(prompts->picks, 1);
        QVERIFY(!m_session->requestLines().contains(u"POST notifications"_s));

        UserData receiver = UserData::init();
        receiver.id = ben.userId;
        receiver.name = u"Ben Demo"_s;
        prompts->picked = receiver;
        Test::await(list.shareCar(zoe));
        // Sending is started, not awaited; once it is written Ben finds the offer among his notifications.
        const auto written = [this, &ben] {
            // Looks up the rows addressed to Ben in the database itself, so it works while Anna is
            // still signed in.
            return m_session->fixture.sqlRows(u"SELECT id FROM notifications WHERE \"userId\" = $1"_s, {ben.userId})
                .size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(written(), std::size_t(1), 10000);
        // The reload has to run as the receiver; under Anna's session it would not ask for Ben's
        // notifications.
        m_session->signInAs(ben, u"Ben Demo"_s);
        Test::await(reloadNotifications());
        QCOMPARE(globalLists().notificationList.size(), 1);
        const NotificationData &offer = *globalLists().notificationList[0];
        QCOMPARE(offer.notificationClass, NotificationClass::carShare);
        // The notification names the sharer, not the receiver.
        QCOMPARE(offer.sharedUserId, anna.userId);
        QCOMPARE(offer.sharedUserName, u"Anna Demo"_s);
        QCOMPARE(offer.messageTitle, u"Car"_s);
        QCOMPARE(offer.messageText, u"Car shared"_s);
        QCOMPARE(offer.sharedDataId, zoe->id);
        QCOMPARE(offer.carDescriptionShared, u"Zoe R135 Z.E. 50"_s);
    }
};

} // namespace velumo

QTEST_MAIN(velumo::CarShareTest)
#include "car_share_test.moc"
