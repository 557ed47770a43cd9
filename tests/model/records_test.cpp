/*
 * Checks the starting values of the model records and what their copies share. Records come from
 * two kinds of factory: init() or empty() gives a blank record, and create() takes the caller's
 * fields and fills in defaults for those left out. The tests compare the two, since some defaults
 * differ between them, and check which records make their own UUID and which take their id from
 * elsewhere. For copies they show that changeable containers are separate while encoded picture
 * bytes stay shared.
 */
#include "model/car_consumption_measurement.h"
#include "model/car_data.h"
#include "model/charging_station.h"
#include "model/global_parameter.h"
#include "model/google_api_counter.h"
#include "model/notification_data.h"
#include "model/place_data.h"
#include "model/route_configuration.h"
#include "model/user_data.h"
#include "model/uuid.h"
#include "support/test_data.h"

#include <QtTest>

#include <type_traits>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

// Leaves out colour, picture and type, so the tests can see what create() puts in their place.
PlaceData minimalPlace()
{
    // Designated initialisers have to follow the order in which the fields are declared, and
    // fields not named get their default.
    return PlaceData::create({
        .id = u"7d1f0c3e-2a4b-4c5d-8e6f-708192a3b4c5"_s,
        .userId = u"user-1"_s,
        .name = u"Home"_s,
        .shortAddress = u"Lindenweg 4, München"_s,
        .remarks = QString(),
        .location = {48.1, 11.5},
    });
}

// Passing an empty optional stands for a message without a date. The id is never passed in, so
// create() has to supply it.
NotificationData textMessage(std::optional<QDateTime> date)
{
    return NotificationData::create({
        .userId = u"receiver"_s,
        .notificationClass = NotificationClass::textMessage,
        .messageTitle = u"Hi"_s,
        .messageText = u"On my way"_s,
        .sharedUserId = u"sender"_s,
        .sharedUserName = u"Anna"_s,
        .sharedUserImageUint8ListString = QString(),
        .notificationDateTime = std::move(date),
    });
}

} // namespace

/** The record defaults that differ from record to record, and the copy and constructor rules. */
class RecordsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the environment is ready for all of them.
    void initTestCase() { Test::initTestEnvironment(); }

    void newUserHasNoIdDeniesContactsAndStartsInYearZero()
    {
        const UserData user = UserData::init();
        QCOMPARE(user.modelState, ModelState::empty);
        QCOMPARE(user.id, QString()); // the id comes from the account, never a UUID made here
        QVERIFY(user.denyAllSocialContacts);
        QCOMPARE(user.language, AppLanguages::en);
        QVERIFY(user.trustedUsers.isEmpty());
        // Year 0 has no QDate of its own; the dates must still be valid and have a text.
        QVERIFY(user.createdAt.isValid());
        // The same year-0 date must work in both text forms, ISO here and the backend's form
        // below.
        QCOMPARE(toIsoText(user.createdAt), u"0000-01-01T00:00:00.000"_s);
        QCOMPARE(toBackendDateText(user.lastLoggedIn), u"01.01.0000 00:00:00"_s);
    }

    void createdUserIsFilledAndKeepsTheOptionalDefaults()
    {
        const UserData friendUser = UserData::init();
        // Neither the model state, the session id nor the contact setting is given, so the checks
        // below see what create() chose.
        const UserData user = UserData::create({
            .language = AppLanguages::de,
            .id = u"user-1"_s,
            .createdAt = emptyDate(),
            .lastLoggedIn = emptyDate(),
            .email = u"anna@example.org"_s,
            .name = u"Anna"_s,
            .photoUrl = QString(),
            .imageUint8ListString = QString(),
            .address = QString(),
            .postcode = QString(),
            .city = QString(),
            .userName = u"anna"_s,
            .trustedUsers = QList<UserData>{friendUser},
        });
        // create() marks the record as filled, whereas init() leaves it empty; this is how the two
        // can be told apart later.
        QCOMPARE(user.modelState, ModelState::filled);
        QCOMPARE(user.sessionId, QString());
        // Contacts stay denied unless the caller says otherwise, the same as for a blank user.
        QVERIFY(user.denyAllSocialContacts);
        QCOMPARE(user.trustedUsers.size(), 1);
    }

    void carCopyOwnsItsConstantsAndChargingButSharesThePicture()
    {
        CarData car = CarData::init();
        car.modelState = ModelState::filled;
        // Gives the car a picture with bytes of its own, so the sharing check below does not run
        // on the placeholder.
        car.carImage = Picture::fromEncoded(QByteArray(64, 'x'));
        car.consumptionConstants.insert(u"111"_s, QList<double>{0.00048, 0.05, 11.0, 1.0});
        car.calculatedCharging["48"] = 12.5;

        CarData copy = car.copy();
        // Equality is checked before the copy is changed, because the writes below make the two
        // differ.
        QCOMPARE(copy, car);
        // QByteArray shares its data until one side writes. Copying a car therefore does not
        // duplicate the picture's bytes.
        QVERIFY(copy.carImage.encoded.isSharedWith(car.carImage.encoded));

        (*copy.consumptionConstants[u"111"_s])[2] = 99.0;
        copy.calculatedCharging["48"] = 0.0;
        // The write went through the dereferenced map value into the copy's list, setting index 2
        // to 99.0. The original still reads 11.0, so copy() must duplicate the lists and not just
        // the map around them.
        QCOMPARE(car.consumptionConstants.value(u"111"_s)->at(2), 11.0);
        // The JSON object has to be separate as well: the copy now holds 0.0 and the original
        // still 12.5.
        QCOMPARE(car.calculatedCharging.at("48").get<double>(), 12.5);
        // A copy stands for the same car, so it keeps the id instead of getting a new UUID.
        QCOMPARE(copy.id, car.id);
        QCOMPARE(copy.modelState, ModelState::filled);
    }

    void newCarHasNoConstantsAndTheDocumentedFactors()
    {
        const CarData car = CarData::init();
        QVERIFY(isUuidText(car.id));
        QVERIFY(car.consumptionConstants.isEmpty());
        // Both conditions are needed, since a null JSON value also counts as empty. Starting as an
        // object lets keys be added and the record be written as a map.
        QVERIFY(car.calculatedCharging.is_object() && car.calculatedCharging.empty());
        QCOMPARE(car.recuperationFactor, 30.0);
        QCOMPARE(car.elevationEnergyFactor, 1.0);
        QCOMPARE(car.auxiliaryPowerKw, 0.5);
        QCOMPARE(car.carColor, RecordColors::defaultCard);
        QCOMPARE(car.carImage, Picture::placeholder());
    }

    void configurationKeys_data()
    {
        QTest::addColumn<int>("tyre");
        QTest::addColumn<int>("roof");
        QTest::addColumn<int>("trailer");
        QTest::addColumn<QString>("key");
        QTest::newRow("all-empty") << 0 << 0 << 0 << u"0"_s;
        // Tyre, roof and trailer form the hundreds, tens and ones of a number: 1, 1, 1 gives 100 +
        // 10 + 1 = 111.
        QTest::newRow("winter-none-none") << 1 << 1 << 1 << u"111"_s;
        // The key is the text of a number, so leading zeros vanish: 0, 2, 0 gives "20" and not
        // "020". A lookup has to use the key in the same form.
        QTest::newRow("roof-only-no-leading-zero") << 0 << 2 << 0 << u"20"_s;
        QTest::newRow("summer-trailer") << 2 << 0 << 3 << u"203"_s;
    }
    void configurationKeys()
    {
        QFETCH(int, tyre);
        QFETCH(int, roof);
        QFETCH(int, trailer);
        QFETCH(QString, key);
        // The optionals are dereferenced without a check, so the table may hold just indexes that
        // exist in these enums.
        const int number = carConfigurationNumber(*enumFromIndex<CarConsumptionTyreType>(tyre),
                                                  *enumFromIndex<CarConsumptionRoofType>(roof),
                                                  *enumFromIndex<CarConsumptionTrailerType>(trailer));
        QCOMPARE(carConfigurationKey(number), key);
    }

    void notificationsGetTheirOwnIdAndTheEmptyDateWhenUndated()
    {
        const NotificationData first = textMessage(std::nullopt);
        const NotificationData second = textMessage(std::nullopt);
        QVERIFY(isUuidText(first.id));
        // Two messages with the same content still get different ids, so they remain two
        // notifications.
        QVERIFY(first.id != second.id);
        // A missing date is stored as the empty date, which keeps the field valid for both text
        // forms.
        QVERIFY(isEmptyDate(first.notificationDateTime));
        QVERIFY(!first.read && !first.notificationPlatformSend);

        const QDateTime sent(QDate(2024, 5, 17), QTime(9, 0), Qt::LocalTime);
        QCOMPARE(textMessage(sent).notificationDateTime, sent);
    }

    void newNotificationIsAddressedToTheGivenUser()
    {
        // The receiver is passed in by the caller; the record does not look up who is signed in.
        const NotificationData notification = NotificationData::init(u"signed-in"_s);
        QCOMPARE(notification.userId, u"signed-in"_s);
        QCOMPARE(notification.notificationClass, NotificationClass::unknown);
        QVERIFY(isEmptyDate(notification.notificationDateTime));
    }

    void newPlaceIsWhiteWithThePlaceholderButCreatedOneHasNoPicture()
    {
        const PlaceData fresh = PlaceData::empty();
        QVERIFY(isUuidText(fresh.id));
        QCOMPARE(fresh.modelState, ModelState::empty);
        QCOMPARE(fresh.placeColor, RecordColors::white);
        // The blank place shows the placeholder picture, while the created one below has no
        // picture at all. Code that uses placeImage must therefore allow for an empty optional.
        QCOMPARE(fresh.placeImage, std::optional<Picture>(Picture::placeholder()));

        const PlaceData created = minimalPlace();
        QCOMPARE(created.modelState, ModelState::filled);
        QCOMPARE(created.placeColor, RecordColors::white);
        QVERIFY(!created.placeImage.has_value());
        QCOMPARE(created.placeType, PlaceType::empty);
    }

    void placeCopyIsEqualAndKeepsTheId()
    {
        PlaceData place = minimalPlace();
        place.placeImage = Picture::fromEncoded(QByteArray(32, 'p'));
        // The picture is set first so that the copy has bytes to share; on the bare place the
        // optional would be empty and could not be dereferenced below.
        const PlaceData copy = place.copy();
        QCOMPARE(copy, place);
        QCOMPARE(copy.id, place.id);
        QVERIFY(copy.placeImage->encoded.isSharedWith(place.placeImage->encoded));
    }

    void chargingStationDefaultsToNoFreePointsNotUnknown()
    {
        // The blank station starts with 0 free points, which is a different value from the -1 that
        // a station can be created with.
        QCOMPARE(ChargingStation::init().availableChargePoints, 0);
        const ChargingStation station = ChargingStation::create({
            .stationId = u"s-1"_s,
            .position = {48.1, 11.5},
            .shortAddress = QString(),
            .operatorCode = u"EBW"_s,
            .operatorName = u"EnBW"_s,
            .numberOfChargePoints = 4,
            .availableChargePoints = -1,
            .maxPowerInKw = 150.0,
        });
        // create() keeps the -1 as given and does not raise it to 0, so a negative count can reach
        // the code that displays it.
        QCOMPARE(station.availableChargePoints, -1);
        QCOMPARE(station.enbwStationId, QString());
        QVERIFY(!station.grouped);
    }

    void newRouteConfigurationFiltersNothing()
    {
        const RouteConfiguration configuration = RouteConfiguration::init();
        QVERIFY(isUuidText(configuration.id));
        // The list holds the single word "all" and is not empty, so code that filters by provider
        // has to know that word.
        QCOMPARE(configuration.chargingProvider, QStringList{u"all"_s});
        QVERIFY(configuration.showChargingAC && configuration.showChargingDC && configuration.showChargingHPC);
        QVERIFY(!configuration.moreThanOneRoute);
        QCOMPARE(configuration.routeCalculationForVehicle, RouteCalculationForVehicle::electricCar);
    }

    void globalParametersBeforeLoading()
    {
        // These checks run at compile time, so changing either field to a floating type stops the
        // build. decltype reads the member's type without needing an object.
        static_assert(std::is_same_v<decltype(GlobalParameter::maxCountLastRoutes), int>);
        static_assert(std::is_same_v<decltype(GlobalParameter::countDigitsSoc), int>);
        const GlobalParameter parameters = GlobalParameter::init();
        QCOMPARE(parameters.notificationsAccessTime, 10.0);
        QCOMPARE(parameters.speedCameraAndTrafficReportTimerSeconds, 30.0);
        QCOMPARE(parameters.distanceSpeedCameraWarningInMeter, 2000.0);
        QCOMPARE(parameters.countDigitsSoc, 1);
        QCOMPARE(parameters.routeStepShowInstuctionsDistance, 100.0); // a missing column reads 1500, the record 100
    }

    void newMeasurementsAndCountersGetNewIds()
    {
        // Each call builds a new record from the same values, so a difference between two results
        // can come just from create().
        const auto measure = [] {
            return CarConsumptionMeasurement::create({
                .carId = u"car-1"_s,
                .socStart = 80.0,
                .socEnd = 78.5,
                .distance = 1.0,
                .speed = 97.0,
                .carConfiguration = u"111"_s,
            });
        };
        const CarConsumptionMeasurement first = measure();
        QVERIFY(isUuidText(first.id));
        QVERIFY(first.id != measure().id);
        // No time stamp was given, and the field then holds the empty date and not the current
        // time.
        QVERIFY(isEmptyDate(first.measurementTimeStamp));

        // The counter is built by its constructor and not by a factory. The id is not among the
        // arguments, so the constructor has to make it.
        const GoogleApiCounter counter(emptyDate(), 1, GoogleApiNames::routes, u"user-1"_s);
        QVERIFY(isUuidText(counter.id));
        QCOMPARE(counter.userId, u"user-1"_s);
        QCOMPARE(counter.count, 1);
    }
};

} // namespace velumo

QTEST_GUILESS_MAIN(velumo::RecordsTest)
#include "records_test.moc"
