#include "poi/charging_stations.h"
#include "poi/going_electric.h"
#include "poi/places_backend_google.h"
#include "poi/poi_clients.h"
#include "poi/poi_geometry.h"
#include "poi/speed_camera_poi_backend.h"
#include "backend/api_keys.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "standin/poi_standins.h"

#include "support/app_log_in.h"
#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QSet>
#include <QtTest>

using namespace velumo;
using namespace velumo::standin;
using namespace Qt::StringLiterals;

namespace {

// Degrees in the order south, west, north, east, a box of roughly 17 by 18 km. groupsAWideView()
// relies on its being small enough that no station in it comes back grouped.
const LatLngBounds kStuttgart{48.70, 9.05, 48.85, 9.30};

} // namespace

/** The stand-ins as velumo-standin runs them, with their made-up data and the keys of the backend's key
 *  table, asked through the application's own clients with the keys its log-in loaded from the backend. */
class DemoStandinsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_logIn = std::make_unique<Test::AppLogIn>(u"standins"_s);
        m_standins = std::make_unique<PoiStandins>(m_logIn->tableKeys());
        m_standins->start({});
        for (const auto &[name, value] : m_standins->settings())
            qputenv(name.toUtf8().constData(), value.toUtf8());
        resetPoiClientsForTests();
    }
    void cleanupTestCase()
    {
        resetPoiClientsForTests();
        for (const auto &[name, value] : m_standins->settings())
            qunsetenv(name.toUtf8().constData());
        m_standins->stop();
        m_logIn.reset();
    }
    void init()
    {
        resetGlobalData();
        m_logIn->logIn();
    }
    void cleanup() { QVERIFY(m_logIn->keysIntact()); }

    void madeUpDataLooksLikeTheRealThing()
    {
        const QList<StandinStation> stations = demoChargingStations();
        QVERIFY2(stations.size() >= 200 && stations.size() <= 800, qPrintable(QString::number(stations.size())));
        QSet<QString> networks;
        QSet<int> classes;
        int listedByEnbw = 0;
        for (const StandinStation &station : stations) {
            networks.insert(station.network);
            classes.insert(int(powerClassOf(station.maxPowerKw())));
            listedByEnbw += station.enbwId.isEmpty() ? 0 : 1;
            QVERIFY(station.latitude > 47.2 && station.latitude < 50.0);
            QVERIFY(station.longitude > 7.5 && station.longitude < 12.6);
            QVERIFY(station.chargePointCount() > 0);
        }
        QVERIFY(networks.size() >= 8);
        QCOMPARE(classes.size(), 3);
        QVERIFY(listedByEnbw > stations.size() / 2);
        QVERIFY(demoSpeedCameras().size() >= 200);
        QCOMPARE(demoChargingStations(), stations); // the same every run
    }

    void servesStationsWithLiveAvailability()
    {
        Test::LogCapture log;
        const QList<ChargingStation> stations =
            Test::await(goingElectric().getChargingStationsWithLatLngBounds(kStuttgart, RouteConfiguration{}));
        QVERIFY(stations.size() >= 20);
        int merged = 0;
        for (const ChargingStation &station : stations)
            merged += station.enbwStationId.isEmpty() ? 0 : 1;
        QVERIFY2(merged >= stations.size() / 3, qPrintable(QString::number(merged)));
        // The free charge points change from one call to the next.
        const QList<ChargingStation> later =
            Test::await(goingElectric().getChargingStationsWithLatLngBounds(kStuttgart, RouteConfiguration{}));
        // Equal sizes keep the loop below inside both lists; it compares by index and so counts on
        // both answers listing the stations in the same order.
        QCOMPARE(later.size(), stations.size());
        bool changed = false;
        for (qsizetype i = 0; i < stations.size(); ++i)
            changed = changed || stations[i].availableChargePoints != later[i].availableChargePoints;
        QVERIFY(changed);
        QVERIFY(log.errors().isEmpty());

        // The iterator is dereferenced without a test for the end. That holds because the list has
        // at least 20 stations and a third of them have an EnBW id by now, and a failed QVERIFY
        // would have left the function.
        const ChargingStation &first = *std::find_if(stations.cbegin(), stations.cend(), [](const ChargingStation &s) {
            return !s.enbwStationId.isEmpty();
        });
        const ChargingStation details = Test::await(goingElectric().getChargingStationDataWithID(first.stationId));
        QCOMPARE(details.stationId, first.stationId);
        QCOMPARE(details.enbwStationId, first.enbwStationId);
        // The number changes between calls, so it is held to the range from 0 to the station's
        // charge points and not to the value in the list.
        const int available = Test::await(goingElectric().getAvailabilityByEnbwId(first.enbwStationId));
        QVERIFY(available >= 0 && available <= first.numberOfChargePoints);
        QVERIFY(Test::await(goingElectric().getNetworkList()).contains(u"IONITY"_s));
    }

    void filtersNetworksAndPower()
    {
        RouteConfiguration configuration;
        configuration.chargingProvider = {u"enbw"_s, u"ionity"_s};
        configuration.showChargingAC = false;
        const QList<ChargingStation> stations = Test::await(
            goingElectric().getChargingStationsWithLatLngBounds(LatLngBounds{47.5, 8.0, 49.9, 12.5}, configuration));
        // Without this an empty answer would pass, as the loop would check nothing.
        QVERIFY(!stations.isEmpty());
        for (const ChargingStation &station : stations) {
            QVERIFY2(station.operatorName == u"EnBW"_s || station.operatorName == u"IONITY"_s,
                     qPrintable(station.operatorName));
            QVERIFY(station.maxPowerInKw >= 50.0);
        }
    }

    void groupsAWideView()
    {
        const QList<ChargingStation> wide = Test::await(chargingStationBackendEnbw().enbwStationsInBounds(LatLngBounds{47.5, 8.0, 49.9, 12.5}));
        QVERIFY(std::any_of(wide.cbegin(), wide.cend(), [](const ChargingStation &s) { return s.grouped; }));
        const QList<ChargingStation> near = Test::await(chargingStationBackendEnbw().enbwStationsInBounds(kStuttgart));
        // none_of is true for an empty list, so the near view must first prove to have stations.
        QVERIFY(!near.isEmpty());
        QVERIFY(std::none_of(near.cbegin(), near.cend(), [](const ChargingStation &s) { return s.grouped; }));
    }

    // Overwrites the GoingElectric key in the application's own key list, which the next call then
    // uses. The refusal has to arrive as an empty list and not as an exception.
    void refusesUnknownKeys()
    {
        for (ApiKey &key : apiKeyList())
            if (key.type == Interfaces::goingelectric)
                key.key = u"guessed"_s;
        QVERIFY(Test::await(goingElectric().getChargingStationsWithLatLngBounds(kStuttgart, RouteConfiguration{}))
                    .isEmpty());
        // The next log-in loads the keys again, and the stations come.
        m_logIn->logIn();
        QVERIFY(!Test::await(goingElectric().getChargingStationsWithLatLngBounds(kStuttgart, RouteConfiguration{}))
                     .isEmpty());
    }

    // The call's own result is ignored: the cameras are read from the global list it fills. The
    // square reaches 10 km from the point each way, about 0.09 degrees of latitude.
    void servesCamerasAlongTheMotorway()
    {
        // Between Ulm and Augsburg, on the demo accounts' route.
        Test::await(speedCameraPoiBackend().speedCamerasLoadForBounds(boundsAroundPoint({48.43, 10.60}, 10000.0)));
        QVERIFY(!globalLists().speedCameraList.isEmpty());
    }

    // The landmark must give exactly one hit, which also makes hits[0] valid; the tolerance of
    // 0.01 degrees of latitude is about 1.1 km.
    void findsTownsAndLandmarks()
    {
        const QList<RoutePoint> hits = Test::await(placesBackendGoogle().placesSearchTextAsRoutePoints(u"Ulmer Münster"_s));
        QCOMPARE(hits.size(), 1);
        QVERIFY(std::abs(hits[0].routePointCoordinates.latitude - 48.3985) < 0.01);
        QVERIFY(hits[0].routePointFormattedAddress.contains(u"89073 Ulm"_s));
        QVERIFY(Test::await(placesBackendGoogle().placesSearchTextAsRoutePoints(u"augsburg"_s)).size() >= 2);
    }

private:
    std::unique_ptr<Test::AppLogIn> m_logIn;
    std::unique_ptr<PoiStandins> m_standins;
};

QTEST_GUILESS_MAIN(DemoStandinsTest)
#include "demo_standins_test.moc"
