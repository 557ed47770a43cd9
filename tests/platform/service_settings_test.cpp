/*
 * Checks which service addresses are accepted and where each setting is taken from. The first test
 * feeds single URLs to the acceptance rule; the second loads settings from an INI file, then with
 * an environment variable on top, then with neither. Environment variables belong to the whole
 * process, so they are cleared after every test.
 */
#include "platform/service_settings.h"
#include "support/test_data.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

class ServiceSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }
    // QtTest calls this after each test function and data row, even when a check ended it early,
    // so a variable set in one test cannot reach the next.
    void cleanup()
    {
        qunsetenv("VELUMO_BACKEND_URL");
        qunsetenv("VELUMO_ROUTES_URL");
    }

    void acceptsHttpsAndLoopbackHttpOnly_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << u"https://project.example.co"_s << true;
        QTest::newRow("loopback-v4") << u"http://127.0.0.1:54321"_s << true;
        QTest::newRow("loopback-v4-other") << u"http://127.1.2.3:80"_s << true;
        QTest::newRow("loopback-v6") << u"http://[::1]:8080"_s << true;
        QTest::newRow("localhost") << u"http://localhost:3000"_s << true;
        QTest::newRow("http-remote") << u"http://project.example.co"_s << false;
        QTest::newRow("http-lan") << u"http://192.168.1.5"_s << false;
        // The host only begins with "localhost", so the rule must compare the whole host name and
        // not a prefix.
        QTest::newRow("localhost-lookalike") << u"http://localhost.evil.example"_s << false;
        QTest::newRow("ftp") << u"ftp://127.0.0.1"_s << false;
        QTest::newRow("garbage") << u"not a url"_s << false;
    }
    void acceptsHttpsAndLoopbackHttpOnly()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QCOMPARE(isAcceptableServiceUrl(QUrl(url)), accepted);
    }

    void environmentBeatsFileBeatsDefault()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(u"velumo.ini"_s);
        {
            // The inner scope matters: the QSettings destructor writes pending values to disk
            // before the file is loaded below.
            QSettings file(ini, QSettings::IniFormat);
            file.setValue(u"VELUMO_BACKEND_URL"_s, u"http://127.0.0.1:9999"_s);
            file.setValue(u"VELUMO_BACKEND_ANON_KEY"_s, u"from-file"_s);
            file.setValue(u"VELUMO_ROUTES_URL"_s, u"http://routes.example.com"_s); // refused: not loopback
        }
        ServiceSettings settings = loadServiceSettings(ini);
        QCOMPARE(settings.backendUrl, QUrl(u"http://127.0.0.1:9999"_s));
        QCOMPARE(settings.backendAnonKey, u"from-file"_s);
        // A refused address falls back to the default instead of leaving the setting empty.
        QCOMPARE(settings.routesUrl, QUrl(u"https://routes.googleapis.com"_s));
        QCOMPARE(settings.tileUrlTemplate, u"https://tile.openstreetmap.org/{z}/{x}/{y}.png"_s);

        qputenv("VELUMO_BACKEND_URL", "https://env.example.co");
        settings = loadServiceSettings(ini);
        QCOMPARE(settings.backendUrl, QUrl(u"https://env.example.co"_s));
        QVERIFY(settings.hasBackend());

        QTemporaryDir empty;
        // The variable has to go first, or it would still supply a backend although the INI file
        // does not exist.
        qunsetenv("VELUMO_BACKEND_URL");
        QVERIFY(!loadServiceSettings(empty.filePath(u"none.ini"_s)).hasBackend());
    }
};

QTEST_GUILESS_MAIN(ServiceSettingsTest)
#include "service_settings_test.moc"
