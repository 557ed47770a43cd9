#include "platform/location_service.h"

#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

/** One NMEA sentence with its checksum. */
QByteArray sentence(const QByteArray &body)
{
    char sum = 0;
    for (const char c : body)
        sum ^= c;
    return '$' + body + '*' + QByteArray::number(static_cast<uchar>(sum), 16).rightJustified(2, '0').toUpper()
        + "\r\n";
}

/** Sets an environment variable for one scope. */
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const QByteArray &value) : m_name(name) { qputenv(name, value); }
    ~ScopedEnvironment() { qunsetenv(m_name); }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *m_name;
};

} // namespace

/** The desktop's location service over QtPositioning in the positioning feature module: a recorded
 *  drive replayed from an NMEA log answers every kind of request, and a missing module leaves the
 *  run without a position source, never without a start. */
class PositioningModuleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        // QtPositioning hides the plugins that declare themselves untestable (the NMEA one among them)
        // from a process that QtTest runs.
        qunsetenv("QT_QTESTLIB_RUNNING");
        QVERIFY(m_dir.isValid());
    }

    void replaysAnNmeaLog()
    {
        // 48°07.038' N 11°31.000' E at 22.4 knots heading 84.4°, 545.4 m high, twice.
        QFile log(m_dir.filePath(u"drive.nmea"_s));
        QVERIFY(log.open(QIODevice::WriteOnly));
        for (const QByteArray time : {"123519.00", "123519.20"}) {
            log.write(sentence("GPGGA," + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
            log.write(sentence("GPRMC," + time + ",A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"));
        }
        log.close();
        const ScopedEnvironment nmea("VELUMO_NMEA_FILE", QFile::encodeName(log.fileName()));

        QtLocationService location;
        QVERIFY(Test::await(location.isServiceEnabled()));
        const GeoPosition fresh = Test::await(determinePosition(location, PositionCheckOrder::permissionFirst));
        QCOMPARE(qRound(fresh.latitude * 1e4), 481173);
        QCOMPARE(qRound(fresh.longitude * 1e4), 115167);
        const std::optional<GeoPosition> last = location.lastKnownPosition();
        QVERIFY(last.has_value());
        QCOMPARE(qRound(last->latitude * 1e4), 481173);

        QSignalSpy fixes(&location, &LocationService::positionChanged);
        location.startUpdates();
        QVERIFY(fixes.wait());
        const auto fix = fixes.first().first().value<PositionFix>();
        QCOMPARE(qRound(fix.position.longitude * 1e4), 115167);
        QCOMPARE(qRound(fix.speedMps * 10), 115); // 22.4 knots
        QCOMPARE(qRound(fix.headingDeg * 10), 844);
        location.stopUpdates();
    }

    void missingModuleMeansNoPositionSource()
    {
        const Test::LogCapture capture;
        QtLocationService location(u"absent_positioning"_s);
        QVERIFY(!location.lastKnownPosition().has_value());
        QVERIFY(!Test::await(location.isServiceEnabled()));
        try {
            Test::await(determinePosition(location, PositionCheckOrder::permissionFirst));
            QFAIL("a position without a source");
        } catch (const PositionError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QString::fromUtf8(kServiceOffText));
        }
        location.startUpdates();
        location.stopUpdates();
        // Tried once, and the reason named once.
        QCOMPARE(capture.errors().size(), 1);
        QVERIFY2(capture.errors().first().startsWith(
                     u"QtLocationService - no position source: The module absent_positioning is missing"_s),
                 qPrintable(capture.errors().first()));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(PositioningModuleTest)
#include "positioning_module_test.moc"
