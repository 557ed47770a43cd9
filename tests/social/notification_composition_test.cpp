/*
 * Checks how a notification is put together from its class, a sender, a receiver, the language
 * texts and optional content, and how a user is looked up among trusted users. One table runs
 * through the classes that can be sent, in English and German, and offers the same full content
 * each time, so it shows which parts a class takes and which it leaves out. Classes that cannot be
 * sent must throw. The shorter call, which takes the sender and the texts from the global state,
 * has its own test, and that one resets the state before and after itself.
 */
#include "social/notification_composition.h"
#include "social/trusted_users.h"

#include "core/global_data.h"
#include "support/test_data.h"

#include <QTest>
#include <QUuid>

#include <stdexcept>

using namespace velumo;
using namespace Qt::StringLiterals;

// Both enums are column types in the table below. The macros must stand in the global namespace,
// so the enum names are written out in full.
Q_DECLARE_METATYPE(velumo::NotificationClass)
Q_DECLARE_METATYPE(velumo::AppLanguages)

namespace {

// Starts from the default record and sets what the tests look at. The picture is optional, and the
// user name is the name in lower case.
UserData user(const QString &id, const QString &name, const QString &picture = QString())
{
    UserData record = UserData::init();
    record.id = id;
    record.name = name;
    record.userName = name.toLower();
    record.imageUint8ListString = picture;
    return record;
}

} // namespace

class NotificationCompositionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void composesEachClassInTheSendersLanguage_data()
    {
        // The later columns tell which offered parts must turn up in the result; an empty string
        // means the part was offered and has to be left out.
        QTest::addColumn<NotificationClass>("kind");
        QTest::addColumn<AppLanguages>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("audio");
        QTest::addColumn<QString>("dataId");
        QTest::addColumn<QString>("descriptionField"); ///< "car", "route", "place" or empty

        const auto en = AppLanguages::en;
        const auto de = AppLanguages::de;
        // The text is made from the sender's name and begins with a blank, which belongs to the
        // expected result. The typed message text from the content must not replace it.
        QTest::newRow("trust-request-en")
            << NotificationClass::trustedUserAdded << en << u"Trusted users"_s
            << u" Anna Demo would like to add you to its trusted users!"_s << QString() << QString() << QString();
        QTest::newRow("trust-request-de")
            << NotificationClass::trustedUserAdded << de << u"Vertrauen"_s
            << u" Anna Demo möchte Sie zu ihren/seinen vertrauenswürdigen Benutzer hinzufügen!"_s << QString()
            << QString() << QString();
        // The one class that passes on the typed text. It must arrive unchanged, tags included,
        // and just the title follows the language.
        QTest::newRow("text-message-en") << NotificationClass::textMessage << en << u"Text message"_s
                                         << u"Typed <b>text</b>"_s << QString() << QString() << QString();
        QTest::newRow("text-message-de") << NotificationClass::textMessage << de << u"Textnachricht"_s
                                         << u"Typed <b>text</b>"_s << QString() << QString() << QString();
        // The audio goes along, but the text is a fixed sentence in the chosen language, not the
        // typed one.
        QTest::newRow("audio-message-en")
            << NotificationClass::audioMessage << en << u"Audio message shared"_s
            << u"You have received an audio message."_s << u"AAAA"_s << QString() << QString();
        QTest::newRow("audio-message-de")
            << NotificationClass::audioMessage << de << u"Audio Nachricht"_s
            << u"Sie haben eine Audio Nachricht erhalten"_s << u"AAAA"_s << QString() << QString();
        // The three sharing classes for places, cars and routes carry the id of the shared record.
        // The description goes into the one field that belongs to the class.
        QTest::newRow("place-share-en") << NotificationClass::placeShare << en << u"Favorites"_s
                                        << u"Favorites shared"_s << QString() << u"shared-id"_s << u"place"_s;
        QTest::newRow("place-share-de") << NotificationClass::placeShare << de << u"Favoriten"_s
                                        << u"Favoriten geteilt"_s << QString() << u"shared-id"_s << u"place"_s;
        QTest::newRow("car-share-en") << NotificationClass::carShare << en << u"Car"_s << u"Car shared"_s << QString()
                                      << u"shared-id"_s << u"car"_s;
        QTest::newRow("car-share-de") << NotificationClass::carShare << de << u"Fahrzeug"_s << u"Fahrzeug geteilt"_s
                                      << QString() << u"shared-id"_s << u"car"_s;
        QTest::newRow("route-share-en") << NotificationClass::routeShare << en << u"Route"_s << u"Route shared"_s
                                        << QString() << u"shared-id"_s << u"route"_s;
        QTest::newRow("route-share-de") << NotificationClass::routeShare << de << u"Route"_s << u"Route geteilt"_s
                                        << QString() << u"shared-id"_s << u"route"_s;
        // Sharing a position takes neither the id nor the description, although both are offered.
        QTest::newRow("position-share-en") << NotificationClass::actualPositionShare << en << u"Actual position"_s
                                           << u"Actual position shared"_s << QString() << QString() << QString();
        QTest::newRow("position-share-de") << NotificationClass::actualPositionShare << de << u"Standort"_s
                                           << u"Standort geteilt"_s << QString() << QString() << QString();
    }
    void composesEachClassInTheSendersLanguage()
    {
        QFETCH(NotificationClass, kind);
        QFETCH(AppLanguages, language);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, audio);
        QFETCH(QString, dataId);
        QFETCH(QString, descriptionField);

        // A local set of texts is passed in, so this form of the call is tested without setting up
        // the global language.
        LanguageTexts texts;
        setLanguageTexts(texts, language, nullptr);
        const UserData sender = user(u"sender-id"_s, u"Anna Demo"_s, u"cGljdHVyZQ=="_s);
        const UserData receiver = user(u"receiver-id"_s, u"Ben Demo"_s);
        // A fixed time handed in as an argument, so the result can be compared exactly.
        const QDateTime now(QDate(2026, 3, 1), QTime(9, 30, 15));
        // Every row offers every field: only those that fit the class may be taken.
        const NotificationContent content{.messageText = u"Typed <b>text</b>"_s,
                                          .messageAudio = u"AAAA"_s,
                                          .sharedDataId = u"shared-id"_s,
                                          .sharedDescription = u"Shown name"_s};

        const NotificationData made = composeNotification(kind, sender, receiver, texts, now, content);
        // Same arguments a second time: the two results may differ in nothing the caller gave, but
        // their ids must.
        const NotificationData again = composeNotification(kind, sender, receiver, texts, now, content);

        QCOMPARE(made.notificationClass, kind);
        // The notification belongs to the receiver, while the fields named "shared" describe the
        // sender. Swapping the two would send it back to its author.
        QCOMPARE(made.userId, u"receiver-id"_s);
        QCOMPARE(made.sharedUserId, u"sender-id"_s);
        QCOMPARE(made.sharedUserName, u"Anna Demo"_s);
        QCOMPARE(made.sharedUserImageUint8ListString, u"cGljdHVyZQ=="_s);
        QCOMPARE(made.messageTitle, title);
        QCOMPARE(made.messageText, text);
        QCOMPARE(made.messageAudio, audio);
        QCOMPARE(made.sharedDataId, dataId);
        // Each of the three description fields is compared in each row, so a name that lands in
        // the wrong field fails as well as one that is missing.
        QCOMPARE(made.carDescriptionShared, descriptionField == u"car"_s ? u"Shown name"_s : QString());
        QCOMPARE(made.routeDescriptionShared, descriptionField == u"route"_s ? u"Shown name"_s : QString());
        QCOMPARE(made.placeDescriptionShared, descriptionField == u"place"_s ? u"Shown name"_s : QString());
        QCOMPARE(made.notificationDateTime, now);
        QVERIFY(!made.read);
        QVERIFY(!made.notificationPlatformSend);
        // The id must parse as a random (version 4) UUID. Text that is no UUID parses to a null
        // one and fails here.
        QCOMPARE(QUuid::fromString(made.id).version(), QUuid::Random);
        QVERIFY(made.id != again.id);
    }

    void classesThatAreNeverSentAreRefused()
    {
        LanguageTexts texts;
        setLanguageTexts(texts, AppLanguages::en, nullptr);
        // Both classes exist in the enum but have nothing to compose. The refusal is an exception
        // and not an empty notification, so a caller cannot pass one on by mistake. The content is
        // left out here, as it is optional.
        for (const NotificationClass kind : {NotificationClass::stopActualPositionShare, NotificationClass::unknown})
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                     (void)composeNotification(kind, user(u"a"_s, u"A"_s), user(u"b"_s, u"B"_s), texts,
                                                               QDateTime::currentDateTime()));
    }

    void signedInUserSendsInTheCurrentLanguage()
    {
        // There is no init() in this class, so the test brings the global state to a known start
        // itself. The next line writes into the existing user object instead of replacing the
        // pointer.
        resetGlobalData();
        *globalData().currentUser = user(u"me"_s, u"Ben Demo"_s);
        setLanguageTexts(globalData().languageTexts, AppLanguages::de, nullptr);
        // One second of slack, so the check below still holds if the time is kept in whole
        // seconds.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        // Names only the receiver and the content. The sender is the signed-in user, the texts are
        // the global German ones and the time is the moment of the call, hence the check against a
        // span.
        const NotificationData made =
            composeNotification(NotificationClass::carShare, user(u"friend"_s, u"Anna Demo"_s),
                                {.sharedDataId = u"car-1"_s, .sharedDescription = u"ID.3 Pro"_s});
        QCOMPARE(made.sharedUserId, u"me"_s);
        QCOMPARE(made.userId, u"friend"_s);
        QCOMPARE(made.messageTitle, u"Fahrzeug"_s);
        QCOMPARE(made.carDescriptionShared, u"ID.3 Pro"_s);
        QVERIFY(made.notificationDateTime >= before && made.notificationDateTime <= QDateTime::currentDateTime());
        resetGlobalData();
    }

    void userIsTrustedByAnEntryWithTheId_data()
    {
        // Each string in the list becomes a trusted user with that string as both id and name.
        QTest::addColumn<QStringList>("trusted");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("expected");
        QTest::newRow("listed") << QStringList{u"a"_s, u"b"_s} << u"b"_s << true;
        QTest::newRow("not-listed") << QStringList{u"a"_s, u"b"_s} << u"c"_s << false;
        QTest::newRow("empty-list") << QStringList() << u"a"_s << false;
        // A missing id must not count as trusted, even when the list has entries.
        QTest::newRow("no-id-never-matches-a-real-entry") << QStringList{u"a"_s} << QString() << false;
        // Ids are compared exactly, so "ABC" is a different user from "abc".
        QTest::newRow("case-matters") << QStringList{u"abc"_s} << u"ABC"_s << false;
    }
    void userIsTrustedByAnEntryWithTheId()
    {
        QFETCH(QStringList, trusted);
        QFETCH(QString, id);
        QFETCH(bool, expected);
        UserData me = user(u"me"_s, u"Me"_s);
        for (const QString &entry : trusted)
            me.trustedUsers.append(user(entry, entry));
        QCOMPARE(userIsTrusted(me, id), expected);
    }
};

// No widgets are used, so a core application without a graphical interface is enough to run these
// tests.
QTEST_GUILESS_MAIN(NotificationCompositionTest)
#include "notification_composition_test.moc"
