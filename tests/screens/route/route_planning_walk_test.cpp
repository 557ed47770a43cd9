#include "screens/route/route_planning_screen.h"

#include "backend/api_keys.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "platform/preferences.h"
#include "poi/places_backend_google.h"
#include "poi/poi_clients.h"
#include "routing/routing_calculations_backend_google.h"
#include "screens/route/route_point_list_view.h"
#include "standin/google_standin.h"
#include "standin/places_standin.h"
#include "standin/poi_standins.h"
#include "support/app_log_in.h"
#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"
#include "ui/app_text_field.h"
#include "ui/application_root.h"
#include "ui/icon_button.h"
#include "ui/route_point_input_row.h"
#include "ui/scale_transition.h"
#include "ui/screen_stack.h"
#include "ui/ui_scale.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace velumo {

/** The route planning as a driver goes through it after the log-in: names looked up in the Places
 *  search, then the route calculated with its heights (Routes and Elevation take the same Google key),
 *  on real widgets offscreen against the backend, points-of-interest and Google stand-ins. The keys are
 *  the ones the log-in loaded from the backend, heap strings as in a run: a client that dropped a
 *  reference of one too many freed the key while `apiKeyList()` still held it, and the next search or
 *  calculation read freed memory (the asan preset reports it). */
class RoutePlanningWalkTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Test::AppLogIn> m_logIn;
    std::unique_ptr<standin::PoiStandins> m_poi;
    std::unique_ptr<standin::GoogleStandin> m_google;
    std::unique_ptr<ApplicationRoot> m_root;
    QPointer<QWidget> m_map;
    QPointer<RoutePlanningScreen> m_screen;

    void openPlanning(std::shared_ptr<RouteData> route)
    {
        m_root = std::make_unique<ApplicationRoot>([this] {
            auto *map = new QLabel(u"map"_s);
            m_map = map;
            return map;
        });
        m_root->resize(410, 900);
        m_root->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
        auto *screen = new RoutePlanningScreen(RoutingConfigurationCallbackScreen::routingOverviewScreenCalculation,
                                               std::move(route), [] {});
        m_screen = screen;
        fireAndForget(navigateWithScaleTransition(m_map, screen));
        QTRY_COMPARE(m_root->screens()->top(), static_cast<QWidget *>(screen));
    }

    /** Types `name` into the field of point `index` and submits it, as the driver does; waits until the
     *  point holds the hit. */
    void searchByName(int index, const QString &name)
    {
        const RoutePointInputRow *row = m_screen->pointList()->rows().value(index);
        QVERIFY(row);
        QLineEdit *line = row->field()->lineEdit();
        line->clear();
        QTest::keyClicks(line, name);
        QTest::keyClick(line, Qt::Key_Return);
        QTRY_COMPARE(m_screen->controller().route()->routePoints.value(index).routePointName, name);
    }

    int requestsTo(const QList<standin::LoggedRequest> &log, const char *path) const
    {
        int count = 0;
        for (const auto &request : log)
            count += request.path == QString::fromLatin1(path) ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_logIn = std::make_unique<Test::AppLogIn>(u"walk"_s);
        m_poi = std::make_unique<standin::PoiStandins>(m_logIn->tableKeys());
        m_poi->start({});
        for (const auto &[name, value] : m_poi->settings())
            qputenv(name.toUtf8().constData(), value.toUtf8());
        m_google = m_logIn->fixture().startGoogleStandin();
        resetPoiClientsForTests();
        resetRoutingCalculationsBackendGoogleForTests();
    }

    void init()
    {
        resetGlobalData();
        setUiScaleFactors({});
        globalData().setPreferences(std::make_unique<MemoryPreferences>());
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
        m_logIn->logIn();
        globalData().currentPosition = {48.7758, 9.1829};
        auto car = std::make_shared<CarData>();
        car->modelState = ModelState::filled;
        car->name = u"ID.3 Pro"_s;
        car->actualSOC = 80.0;
        car->actualCarConfiguration = 0;
        car->consumptionConstants.insert(u"0"_s, QList<double>{0.0004, 0.02, 11.0, 1.0});
        globalLists().carList = {car};
        globalLists().currentCar = car;
        globalLists().currentRouteConfiguration->moreThanOneRoute = true;
        globalLists().globalParameters.calculationWithElevation = true;
        m_google->server().clearRequestLog();
    }

    void cleanup() { m_root.reset(); }

    void cleanupTestCase()
    {
        resetRoutingCalculationsBackendGoogleForTests();
        resetPoiClientsForTests();
        for (const auto &[name, value] : m_poi->settings())
            qunsetenv(name.toUtf8().constData());
        m_poi->stop();
        m_google.reset();
        m_logIn.reset();
    }

    void twoNameSearchesThenTheRouteWithHeights()
    {
        Test::LogCapture log;
        openPlanning(globalLists().currentRoute);
        searchByName(0, u"Ulm Hauptbahnhof"_s);
        QVERIFY(m_logIn->keysIntact());
        searchByName(1, u"Fuggerei"_s);
        QVERIFY(m_logIn->keysIntact());

        m_screen->calculateButton()->click();
        QTRY_COMPARE(m_root->screens()->top(), static_cast<QWidget *>(m_map.data()));
        const auto &alternatives = globalLists().calculatedRouteList;
        QCOMPARE(alternatives.size(), 3);
        for (const auto &alternative : alternatives) {
            QVERIFY(!alternative->elevationProfileHeights.isEmpty());
            QVERIFY(alternative->routePoints.last().consumptionToReachInKwH > 0.0);
        }
        QCOMPARE(globalLists().currentRoute->routePoints.last().routePointName, u"Fuggerei"_s);
        QVERIFY(m_logIn->keysIntact());

        // The next planning of the session searches with the same key.
        const QList<RoutePoint> hits =
            Test::await(placesBackendGoogle().placesSearchTextAsRoutePoints(u"Ulmer Münster"_s));
        QCOMPARE(hits.size(), 1);
        QVERIFY(m_logIn->keysIntact());

        // Every request went with the key the log-in loaded, and the services took it.
        const auto google = m_google->server().requestLog();
        QCOMPARE(requestsTo(google, standin::GoogleStandin::kRoutesPath), 1);
        QVERIFY(requestsTo(google, standin::GoogleStandin::kElevationPath) >= 3);
        for (const auto &request : google)
            QCOMPARE(request.status, 200);
        QVERIFY2(log.errors().isEmpty(), qPrintable(log.errors().join(u'\n')));
    }
};

} // namespace velumo

QTEST_MAIN(velumo::RoutePlanningWalkTest)
#include "route_planning_walk_test.moc"
