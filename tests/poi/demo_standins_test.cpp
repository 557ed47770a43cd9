#include "poi/charging_stations.h"
#include "poi/going_electric.h"
#include "poi/places_backend_google.h"
#include "poi/poi_geometry.h"
#include "poi/speed_camera_poi_backend.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "standin/poi_standins.h"

#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QNetworkAccessManager>
#include <QSet>
#include <QtTest>

using namespace velumo;
using namespace velumo::standin;
using namespace Qt::StringLiterals;

namespace {

const LatLngBounds kStuttgart{48.70, 9.05, 48.85, 9.30};

} // namespace

/** The stand-ins as velumo-standin runs them, with their made-up data, asked through the real clients. */
class DemoStandinsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_standins = std::make_unique<PoiStandins>(
            PoiStandins::Keys{{u"ge-key"_s}, {u"enbw-key"_s}, {u"google-key"_s}});
        m_standins->start({});
        for (const auto &[name, value] : m_standins->settings())
            m_urls.insert(name, QUrl(value));
        ServiceSettings settings;
        settings.goingElectricUrl = m_urls.value(u"VELUMO_GOINGELECTRIC_URL"_s);
        settings.enbwUrl = m_urls.value(u"VELUMO_ENBW_URL"_s);
        settings.speedCameraUrl = m_urls.value(u"VELUMO_SPEEDCAMERA_URL"_s);
        settings.placesUrl = m_urls.value(u"VELUMO_PLACES_URL"_s);
        m_enbw = std::make_unique<ChargingStationBackendEnbw>(&m_network, settings, [] { return u"enbw-key"_s; });
        m_goingElectric = std::make_unique<GoingElectric>(&m_network, settings, [this] { return m_goingElectricKey; },
                                                          m_enbw.get());
        m_cameras = std::make_unique<SpeedCameraPoiBackend>(&m_network, settings);
        m_places = std::make_unique<PlacesBackendGoogle>(&m_network, settings, [] { return u"google-key"_s; });
    }
    void cleanupTestCase() { m_standins->stop(); }
    void init() { resetGlobalData(); }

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
            Test::await(m_goingElectric->getChargingStationsWithLatLngBounds(kStuttgart, RouteConfiguration{}));
        QVERIFY(stations.size() >= 20);
        int merged = 0;
        for (const ChargingStation &station : stations)
            merged += station.enbwStationId.isEmpty() ? 0 : 1;
        QVERIFY2(merged >= stations.size() / 3, qPrintable(QString::number(merged)));
        // The free charge points change from one call to the next.
        const QList<ChargingStation> later =
            Test::await(m_goingElectric->getChargingStationsWithLatLngBounds(kStuttgart, RouteConfiguration{}));
        QCOMPARE(later.size(), stations.size());
        bool changed = false;
        for (qsizetype i = 0; i < stations.size(); ++i)
            changed = changed || stations[i].availableChargePoints != later[i].availableChargePoints;
        QVERIFY(changed);
        QVERIFY(log.errors().isEmpty());

        const ChargingStation &first = *std::find_if(stations.cbegin(), stations.cend(), [](const ChargingStation &s) {
            return !s.enbwStationId.isEmpty();
        });
        const ChargingStation details = Test::await(m_goingElectric->getChargingStationDataWithID(first.stationId));
        QCOMPARE(details.stationId, first.stationId);
        QCOMPARE(details.enbwStationId, first.enbwStationId);
        const int available = Test::await(m_goingElectric->getAvailabilityByEnbwId(first.enbwStationId));
        QVERIFY(available >= 0 && available <= first.numberOfChargePoints);
        QVERIFY(Test::await(m_goingElectric->getNetworkList()).contains(u"IONITY"_s));
    }

    void filtersNetworksAndPower()
    {
        RouteConfiguration configuration;
        configuration.chargingProvider = {u"enbw"_s, u"ionity"_s};
        configuration.showChargingAC = false;
        const QList<ChargingStation> stations = Test::await(
            m_goingElectric->getChargingStationsWithLatLngBounds(LatLngBounds{47.5, 8.0, 49.9, 12.5}, configuration));
        QVERIFY(!stations.isEmpty());
        for (const ChargingStation &station : stations) {
            QVERIFY2(station.operatorName == u"EnBW"_s || station.operatorName == u"IONITY"_s,
                     qPrintable(station.operatorName));
            QVERIFY(station.maxPowerInKw >= 50.0);
        }
    }

    void groupsAWideView()
    {
        const QList<ChargingStation> wide = Test::await(m_enbw->enbwStationsInBounds(LatLngBounds{47.5, 8.0, 49.9, 12.5}));
        QVERIFY(std::any_of(wide.cbegin(), wide.cend(), [](const ChargingStation &s) { return s.grouped; }));
        const QList<ChargingStation> near = Test::await(m_enbw->enbwStationsInBounds(kStuttgart));
        QVERIFY(!near.isEmpty());
        QVERIFY(std::none_of(near.cbegin(), near.cend(), [](const ChargingStation &s) { return s.grouped; }));
    }

    void refusesUnknownKeys()
    {
        m_goingElectricKey = u"guessed"_s;
        QVERIFY(Test::await(m_goingElectric->getChargingStationsWithLatLngBounds(kStuttgart, RouteConfiguration{}))
                    .isEmpty());
        m_goingElectricKey = u"ge-key"_s;
    }

    void servesCamerasAlongTheMotorway()
    {
        // Between Ulm and Augsburg, on the demo accounts' route.
        Test::await(m_cameras->speedCamerasLoadForBounds(boundsAroundPoint({48.43, 10.60}, 10000.0)));
        QVERIFY(!globalLists().speedCameraList.isEmpty());
    }

    void findsTownsAndLandmarks()
    {
        const QList<RoutePoint> hits = Test::await(m_places->placesSearchTextAsRoutePoints(u"Ulmer Münster"_s));
        QCOMPARE(hits.size(), 1);
        QVERIFY(std::abs(hits[0].routePointCoordinates.latitude - 48.3985) < 0.01);
        QVERIFY(hits[0].routePointFormattedAddress.contains(u"89073 Ulm"_s));
        QVERIFY(Test::await(m_places->placesSearchTextAsRoutePoints(u"augsburg"_s)).size() >= 2);
    }

private:
    std::unique_ptr<PoiStandins> m_standins;
    QHash<QString, QUrl> m_urls;
    QNetworkAccessManager m_network;
    QString m_goingElectricKey = u"ge-key"_s;
    std::unique_ptr<ChargingStationBackendEnbw> m_enbw;
    std::unique_ptr<GoingElectric> m_goingElectric;
    std::unique_ptr<SpeedCameraPoiBackend> m_cameras;
    std::unique_ptr<PlacesBackendGoogle> m_places;
};

QTEST_GUILESS_MAIN(DemoStandinsTest)
#include "demo_standins_test.moc"
