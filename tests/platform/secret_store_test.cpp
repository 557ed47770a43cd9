/*
 * Checks two secret stores whose operations are awaited and answer with a result that tells a
 * failure from a missing secret. The file store is tested on real files in temporary folders:
 * content, permissions, rewriting, removal and refused names. The memory store is tested for the
 * switch that makes its operations fail on request.
 */
#include "platform/secret_store.h"
#include "support/await.h"
#include "support/test_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

class SecretStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void fileStoreKeepsTheSecretForTheUserAlone()
    {
        QTemporaryDir dir;
        // The folder does not exist yet, so the store has to create it, and the permissions
        // checked below are the ones it chose.
        const QString folder = dir.path() + u"/support"_s;
        FileSecretStore store(folder);
        // Reading a secret that was never written succeeds and holds no value; value() is the
        // inner optional, not the secret itself.
        QVERIFY(!Test::await(store.read(u"supabaseSession"_s)).value().has_value());

        QVERIFY(Test::await(store.write(u"supabaseSession"_s, u"{\"refresh_token\":\"r1\"}"_s)).ok());
        const QFileInfo file(store.filePath(u"supabaseSession"_s));
        QVERIFY(file.exists());
        // Qt reports the current user's own access as User flags beside the Owner flags. Masking
        // them out leaves the file mode, which must be exactly 0600.
        QCOMPARE(file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        QCOMPARE(*Test::await(store.read(u"supabaseSession"_s)).value(), u"{\"refresh_token\":\"r1\"}"_s);

        // A rewrite replaces the whole secret and leaves no temporary file behind.
        QVERIFY(Test::await(store.write(u"supabaseSession"_s, u"r2"_s)).ok());
        QCOMPARE(*Test::await(store.read(u"supabaseSession"_s)).value(), u"r2"_s);
        // Hidden files are listed too, since a leftover with a leading dot would otherwise go
        // unnoticed.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"supabaseSession.secret"_s});

        QVERIFY(Test::await(store.remove(u"supabaseSession"_s)).ok());
        QVERIFY(!QFile::exists(store.filePath(u"supabaseSession"_s)));
        QVERIFY(!Test::await(store.read(u"supabaseSession"_s)).value().has_value());
        QVERIFY(Test::await(store.remove(u"supabaseSession"_s)).ok()); // nothing there: still fine
    }

    void fileStoreTightensLoosePermissions()
    {
        QTemporaryDir dir;
        FileSecretStore store(dir.path());
        QVERIFY(Test::await(store.write(u"s"_s, u"x"_s)).ok());
        QFile file(store.filePath(u"s"_s));
        // Opens the file to group and others; the read that follows is the only store call before
        // the bits are checked again, so reading must tighten them.
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ReadOther | QFileDevice::ReadGroup));
        QCOMPARE(*Test::await(store.read(u"s"_s)).value(), u"x"_s);
        QCOMPARE(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    }

    void fileStoreRefusesNamesThatLeaveItsFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << u"../x"_s;
        QTest::newRow("absolute") << u"/tmp/x"_s;
        QTest::newRow("hidden") << u".x"_s;
        QTest::newRow("empty") << QString();
    }
    void fileStoreRefusesNamesThatLeaveItsFolder()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        FileSecretStore store(dir.path());
        QVERIFY(!Test::await(store.write(name, u"x"_s)).ok());
        // The read has to fail as well: an ok result without a value would look like a secret that
        // is merely absent.
        QVERIFY(!Test::await(store.read(name)).ok());
    }

    void memoryStoreCanFail()
    {
        MemorySecretStore store;
        QVERIFY(Test::await(store.write(u"a"_s, u"1"_s)).ok());
        QCOMPARE(store.values().value(u"a"_s), u"1"_s);
        store.setFailing(true);
        QVERIFY(!Test::await(store.read(u"a"_s)).ok());
        QVERIFY(!Test::await(store.write(u"a"_s, u"2"_s)).ok());
        // A failed write leaves the earlier value in place.
        QCOMPARE(store.values().value(u"a"_s), u"1"_s);
    }
};

QTEST_GUILESS_MAIN(SecretStoreTest)
#include "secret_store_test.moc"
