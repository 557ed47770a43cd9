/*
 * Checks how the code that uses the session bus behaves when there is no bus, no module or no
 * answer. One table-driven test covers the decision whether a bus may exist, using environments
 * built by hand. The others create the secret store, keep-awake and notifier and expect the file
 * store, a false result and a logged "not shown" line. The setup points the process at a dead bus
 * address, which counts as a possible bus, so the module is still looked for while no service can
 * answer.
 */
#include "platform/dbus_module.h"
#include "platform/desktop_notifier.h"
#include "platform/keep_awake.h"
#include "platform/secret_store.h"

#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {
/** What $XDG_RUNTIME_DIR holds. */
enum class RuntimeBus { noRuntimeDir, nothing, plainFile, socket };
} // namespace
// QTest::addColumn and QFETCH need the enum as a metatype. The macro specializes a Qt template, so
// it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(RuntimeBus)

/** The session bus behind its feature module: the module is loaded only where a bus may exist, and
 *  wherever it is missing or the bus cannot be reached the callers fall back quietly (the file store,
 *  no desktop notification, no keep-awake) instead of failing. */
class DBusModuleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The address must be set before anything in the process connects to the session bus, because
    // QtDBus keeps the connection it made first. Nothing creates the no-bus entry in the folder.
    void initTestCase()
    {
        Test::initTestEnvironment();
        // A bus address that leads nowhere: whatever runs this test, no real bus answers.
        qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName(u"unix:path="_s + m_dir.path() + u"/no-bus"_s));
    }

    // The rows spell out the rule: a non-empty address is enough, even if nothing shows that it
    // leads anywhere. An empty address counts as none, and then a real socket named bus in the
    // runtime folder decides. So "empty address, socket" gives true, while a plain file of that
    // name gives false.
    void sessionBusMayExist_data()
    {
        QTest::addColumn<bool>("addressSet");
        QTest::addColumn<QString>("address");
        QTest::addColumn<RuntimeBus>("runtimeBus");
        QTest::addColumn<bool>("mayExist");
        QTest::newRow("address") << true << u"unix:path=/run/user/1000/bus"_s << RuntimeBus::noRuntimeDir << true;
        QTest::newRow("address, no socket") << true << u"unix:abstract=/tmp/dbus-x"_s << RuntimeBus::nothing << true;
        QTest::newRow("empty address, socket") << true << QString() << RuntimeBus::socket << true;
        QTest::newRow("empty address, nothing else") << true << QString() << RuntimeBus::nothing << false;
        QTest::newRow("no address, socket") << false << QString() << RuntimeBus::socket << true;
        QTest::newRow("no address, no socket") << false << QString() << RuntimeBus::nothing << false;
        QTest::newRow("no address, a plain file") << false << QString() << RuntimeBus::plainFile << false;
        QTest::newRow("no address, no runtime folder") << false << QString() << RuntimeBus::noRuntimeDir << false;
    }
    void sessionBusMayExist()
    {
        QFETCH(bool, addressSet);
        QFETCH(QString, address);
        QFETCH(RuntimeBus, runtimeBus);
        QFETCH(bool, mayExist);

        QTemporaryDir runtimeDir;
        // Starts empty rather than from the system environment, where initTestCase has already set
        // a bus address that would make the rows without one pass as true.
        QProcessEnvironment environment;
        if (addressSet)
            environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, address);
        if (runtimeBus != RuntimeBus::noRuntimeDir)
            environment.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir.path());
        // Declared outside the condition so that it still listens when the check runs; its
        // destructor closes the socket. Being declared after the folder, it also goes away before
        // the folder is removed.
        QLocalServer server;
        const QString busPath = runtimeDir.path() + u"/bus"_s;
        if (runtimeBus == RuntimeBus::socket)
            QVERIFY2(server.listen(busPath), qPrintable(server.errorString()));
        if (runtimeBus == RuntimeBus::plainFile) {
            // The file is closed at the end of this block but stays on disk, so the path exists
            // without being a socket.
            QFile file(busPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(dbus::sessionBusMayExist(environment), mayExist);
    }

    void withoutABusTheModuleIsNotLoaded()
    {
        const Test::LogCapture log;
        // The empty environment offers neither an address nor a runtime folder. The module name is
        // used nowhere else, so a message naming it could come only from this call.
        const std::unique_ptr<SecretStore> store = makeSecretStore(u"absent_dbus_unasked"_s, QProcessEnvironment());
        QVERIFY(dynamic_cast<FileSecretStore *>(store.get()) != nullptr);
        // Not even looked for: a missing module would have been reported.
        QVERIFY(!log.contains(u"absent_dbus_unasked"_s));
    }

    void aMissingModuleMeansNoBus()
    {
        const Test::LogCapture log;
        const QString name = u"absent_dbus"_s;
        // No environment is passed here, unlike in the test above, and the dead address from
        // initTestCase makes a bus seem possible. The fallback then has to come from the missing
        // module.
        const std::unique_ptr<SecretStore> store = makeSecretStore(name);
        QVERIFY(dynamic_cast<FileSecretStore *>(store.get()) != nullptr);
        QVERIFY(!keychainServiceAvailable(name));

        // Built directly, past the choice makeSecretStore makes, to show that reading gives a
        // failed result instead of throwing.
        KeychainSecretStore keychain(u"VelumoTest"_s, name);
        QVERIFY(!Test::await(keychain.read(u"supabaseSession"_s)).ok());

        DesktopKeepAwake keepAwake(name);
        QVERIFY(!Test::await(keepAwake.enable()));

        const std::unique_ptr<DesktopNotifier> notifier = makeSystemDesktopNotifier(name);
        Test::await(notifier->initialize(DesktopNotifierSettings{u"Velumo"_s, {}, {}, {}}));
        const DesktopNotification notification{1, u"Charging finished"_s, u"Your car is full."_s};
        Test::await(notifier->show(notification));
        // The notification's title appears in the log, so a dropped message can still be traced.
        QVERIFY(log.contains(u"not shown: Charging finished"_s));

        // The reason is said once, not at every use.
        QCOMPARE(log.lines().filter(u"The module absent_dbus is missing"_s).size(), 1);
        // The missing module is logged below error level, since falling back is an expected
        // outcome here.
        QVERIFY(log.errors().isEmpty());
    }

    void theModuleLoadsAndAnUnreachableBusMeansNoServices()
    {
        const Test::LogCapture log;
        // Proves that the module itself loads, so the fallbacks below come from the unreachable
        // bus. On failure the captured log is printed as the reason.
        QVERIFY2(dbus::moduleForSessionBus() != nullptr, qPrintable(log.lines().join(u'\n')));
        const std::unique_ptr<SecretStore> store = makeSecretStore();
        QVERIFY(dynamic_cast<FileSecretStore *>(store.get()) != nullptr);

        DesktopKeepAwake keepAwake;
        QVERIFY(!Test::await(keepAwake.enable()));

        const std::unique_ptr<DesktopNotifier> notifier = makeSystemDesktopNotifier();
        Test::await(notifier->initialize(DesktopNotifierSettings{u"Velumo"_s, {}, {}, {}}));
        const DesktopNotification notification{1, u"Route ready"_s, u"<b>not bold</b>"_s};
        Test::await(notifier->show(notification));
        QVERIFY(log.contains(u"not shown: Route ready"_s));
        QVERIFY(log.errors().isEmpty());
    }

private:
    // Created with the test object, so its path is ready when initTestCase builds the bus address
    // from it.
    QTemporaryDir m_dir;
};

QTEST_MAIN(DBusModuleTest)
#include "dbus_module_test.moc"
