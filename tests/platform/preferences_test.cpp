/*
 * Checks a small key-value store kept in an INI file, mostly by what reaches the disk. Each test
 * creates its own temporary folder, so no file is shared between tests and they can run in any
 * order. Values go in through one store object and are read back through another on the same path,
 * while captured log lines show how failed and successful writes are reported.
 */
#include "platform/preferences.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

class PreferencesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void survivesReopening()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"preferences.ini"_s);
        {
            // This object is destroyed at the end of the inner scope, before the same path is
            // opened again below.
            SettingsPreferences preferences(path);
            QVERIFY(preferences.isUsable());
            QVERIFY(!preferences.getString(u"lastLanguage"_s));
            preferences.setString(u"lastLanguage"_s, u"de"_s);
            // The semicolon, comma, quotes and backslashes have a meaning of their own in INI
            // files, and Ü is not ASCII; the text must still come back unchanged.
            preferences.setString(u"routeData"_s, u"{\"id\":\"a;b\",\"name\":\"Über, \\\"quoted\\\"\"}"_s);
            preferences.setString(u"userLastLoggedIn"_s, u"x@y.de"_s);
            preferences.remove(u"userLastLoggedIn"_s);
        }
        SettingsPreferences reopened(path);
        QCOMPARE(reopened.getString(u"lastLanguage"_s), std::optional<QString>(u"de"_s));
        QCOMPARE(reopened.getString(u"routeData"_s), std::optional<QString>(u"{\"id\":\"a;b\",\"name\":\"Über, \\\"quoted\\\"\"}"_s));
        QVERIFY(!reopened.getString(u"userLastLoggedIn"_s));
        // An empty text is a value, not a missing key.
        reopened.setString(u"routeData"_s, QString());
        QCOMPARE(reopened.getString(u"routeData"_s), std::optional<QString>(QString()));
    }

    void unwritableFileIsReported()
    {
        QTemporaryDir dir;
        // A folder at this path keeps the file from being opened whatever the permission bits say,
        // so the test also holds for a root user.
        QDir(dir.path()).mkdir(u"preferences.ini"_s); // a folder where the file should be
        SettingsPreferences preferences(dir.filePath(u"preferences.ini"_s));
        QVERIFY(!preferences.isUsable());
        // A change that cannot be written is logged, not lost without a word.
        Test::LogCapture capture;
        preferences.setString(u"lastLanguage"_s, u"de"_s);
        preferences.remove(u"routeData"_s);
        // One error for each failed change. The capture starts after the constructor, so nothing
        // logged while opening is counted.
        QCOMPARE(capture.errors().size(), 2);
        QVERIFY2(capture.errors().first().contains(u"Preferences - write of lastLanguage"_s),
                 qPrintable(capture.errors().join(u'\n')));
        QVERIFY(capture.errors().last().contains(u"Preferences - removal of routeData"_s));
    }

    void unchangedValueIsNotWrittenAgain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"preferences.ini"_s);
        SettingsPreferences preferences(path);
        preferences.setString(u"lastLanguage"_s, u"de"_s);
        // With the file gone, only a real write can bring it back, which makes a skipped write
        // visible.
        QVERIFY(QFile::remove(path));
        // The same value again leaves the disk alone; a new one (an empty text too) is written.
        preferences.setString(u"lastLanguage"_s, u"de"_s);
        QVERIFY(!QFile::exists(path));
        preferences.setString(u"lastLanguage"_s, QString());
        QVERIFY(QFile::exists(path));
        QCOMPARE(SettingsPreferences(path).getString(u"lastLanguage"_s), std::optional<QString>(QString()));
    }

    void writableFileLogsNothing()
    {
        QTemporaryDir dir;
        SettingsPreferences preferences(dir.filePath(u"preferences.ini"_s));
        Test::LogCapture capture;
        preferences.setString(u"lastLanguage"_s, u"en"_s);
        preferences.remove(u"lastLanguage"_s);
        QVERIFY(capture.lines().isEmpty());
    }
};

QTEST_GUILESS_MAIN(PreferencesTest)
#include "preferences_test.moc"
