/*
 * Finds the test data folder, reads files from it, compares output with stored references and puts
 * the process into a repeatable state.
 */
#include "support/test_data.h"

#include "platform/log.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace velumo::Test {

using namespace Qt::StringLiterals;

QString dataDir()
{
    const QString dir = qEnvironmentVariable("VELUMO_TEST_DATA");
    // The fallback works when the program is started from the top of the source tree.
    return dir.isEmpty() ? QDir::currentPath() + u"/tests/data"_s : dir;
}

QByteArray readData(const QString &relativePath)
{
    QFile file(dataDir() + u"/"_s + relativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("missing test data: %s", qPrintable(file.fileName()));
        return {};
    }
    return file.readAll();
}

bool matchesGolden(const QString &relativePath, const QByteArray &actual)
{
    const QString path = dataDir() + u"/"_s + relativePath;
    // Any value other than "1" leaves the references untouched.
    if (qEnvironmentVariable("VELUMO_UPDATE_GOLDEN") == u"1"_s) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        out.write(actual);
        return true;
    }
    QFile file(path);
    // A missing reference counts as empty, so output that is not empty fails and is kept in the
    // .fail file.
    const QByteArray expected = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (expected == actual) {
        QFile::remove(path + u".fail"_s);
        return true;
    }
    QFile fail(path + u".fail"_s);
    if (fail.open(QIODevice::WriteOnly))
        fail.write(actual);
    // Closing flushes the buffered bytes, which diff must find on disk.
    fail.close();
    QProcess diff;
    diff.start(u"diff"_s, {u"-u"_s, path, path + u".fail"_s});
    // If diff cannot run, the message lacks the differences but the comparison still fails.
    diff.waitForFinished(5000);
    qWarning("golden file differs: %s\n%s", qPrintable(path), diff.readAllStandardOutput().left(8000).constData());
    return false;
}

void initTestEnvironment()
{
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale::c());
    // Keeps errors that tests log on purpose from raising alerts; a test that wants one switches
    // them on itself.
    LogAlertHub::instance().setEnabled(false);
}

} // namespace velumo::Test
