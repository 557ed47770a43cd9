/*
 * Checks a key-value store that keeps a single code verifier in a JSON file, by comparing what the
 * storage object answers with what is left on disk. A typical test opens a store on a path in its
 * own temporary directory, writes or removes through it, then parses the file independently.
 * Opening, writing and removing are awaited, while reading is a plain call. The last test covers
 * the process-wide instance, which is reset around it.
 */
#include "auth/pkce_file_storage.h"
#include "support/await.h"
#include "support/test_data.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {
// A file that cannot be opened gives the same empty array as an empty one, so comparisons need a
// non-empty expectation such as {}.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY returns from this helper only: a failed open marks the test as failed, but the caller
// goes on. The bytes are flushed when the local QFile closes on return.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

nlohmann::json parsed(const QString &path)
{
    return nlohmann::json::parse(fileBytes(path).toStdString());
}
} // namespace

class PkceFileStorageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void firstRunCreatesAnEmptyObject()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"supabase_pkce_storage.json"_s);
        auto storage = Test::await(PkceFileStorage::openAt(path));
        QCOMPARE(fileBytes(path), QByteArray("{}"));
        QVERIFY(!storage->read(u"anything"_s));
    }

    void isOneSlotWhateverTheKey()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"p.json"_s);
        auto storage = Test::await(PkceFileStorage::openAt(path));
        Test::await(storage->write(u"sb-auth-code-verifier"_s, u"first"_s));
        QCOMPARE(storage->read(u"a different key"_s), std::optional<QString>(u"first"_s));
        Test::await(storage->write(u"another"_s, u"second"_s)); // a reset after a sign-up replaces it
        // The file uses one fixed name whatever key the caller passes, so two writes under
        // different keys leave a single entry.
        QCOMPARE(parsed(path), nlohmann::json::parse(R"({"supabase.auth.token-code-verifier":"second"})"));
    }

    void survivesARestartAndKeepsForeignEntries()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"p.json"_s);
        writeFile(path, R"({"other":"x"})");
        {
            // The inner scope destroys the first store before the second opens, so the verifier
            // can only come back from the file.
            auto storage = Test::await(PkceFileStorage::openAt(path));
            Test::await(storage->write(u"k"_s, u"verifier-1"_s));
        }
        auto reopened = Test::await(PkceFileStorage::openAt(path));
        QCOMPARE(reopened->read(u"k"_s), std::optional<QString>(u"verifier-1"_s));
        Test::await(reopened->remove(u"k"_s));
        QVERIFY(!reopened->read(u"k"_s));
        QCOMPARE(parsed(path), nlohmann::json::parse(R"({"other":"x"})"));
        Test::await(reopened->remove(u"k"_s)); // removing nothing still rewrites the file whole
        QCOMPARE(parsed(path), nlohmann::json::parse(R"({"other":"x"})"));
    }

    void onlyTheUserCanReadTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"p.json"_s);
        writeFile(path, R"({"other":"x"})");
        // Group and others get read access first, so the check below shows that an existing file
        // is narrowed, not merely created narrow.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        auto storage = Test::await(PkceFileStorage::openAt(path));
        Test::await(storage->write(u"k"_s, u"verifier-1"_s));
        constexpr auto kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                 QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFile::permissions(path) & kOthers, QFileDevice::Permissions());
        QVERIFY(QFile::permissions(path).testFlag(QFileDevice::ReadOwner));

        const QString fresh = dir.filePath(u"fresh.json"_s);
        Test::await(PkceFileStorage::openAt(fresh));
        QCOMPARE(QFile::permissions(fresh) & kOthers, QFileDevice::Permissions());
    }

    void answersFromMemoryAfterOpen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"p.json"_s);
        auto storage = Test::await(PkceFileStorage::openAt(path));
        // This entry would answer any key if the file were read again; the expected empty result
        // shows that read uses what was loaded at open.
        writeFile(path, R"({"supabase.auth.token-code-verifier":"changed outside"})");
        QVERIFY(!storage->read(u"k"_s));
    }

    void refusesADamagedFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("not-json") << QByteArray("not json");
        QTest::newRow("truncated") << QByteArray("{\"supabase.auth.token-code-verifier\":\"ab");
        QTest::newRow("number-value") << QByteArray(R"({"a":1})");
        // An existing file of zero bytes is refused, unlike an absent one, which is created.
        QTest::newRow("empty-file") << QByteArray();
    }
    void refusesADamagedFile()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"p.json"_s);
        writeFile(path, content);
        QVERIFY_THROWS_EXCEPTION(PkceStorageError, Test::await(PkceFileStorage::openAt(path)));
        // The start-up recreates it so that the next start is not stuck on the same file.
        auto storage = Test::await(PkceFileStorage::recreateAt(path));
        QVERIFY(storage);
        QCOMPARE(fileBytes(path), QByteArray("{}"));
    }

    void globalIsSetOnce()
    {
        // The instance is shared by the whole process, so it is cleared before and after; a second
        // set must throw instead of replacing the first.
        resetPkceStorageForTests();
        QTemporaryDir dir;
        setPkceStorage(Test::await(PkceFileStorage::openAt(dir.filePath(u"a.json"_s))));
        QVERIFY(pkceStorage());
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
                                 setPkceStorage(Test::await(PkceFileStorage::openAt(dir.filePath(u"b.json"_s)))));
        resetPkceStorageForTests();
    }
};

QTEST_GUILESS_MAIN(PkceFileStorageTest)
#include "pkce_file_storage_test.moc"
