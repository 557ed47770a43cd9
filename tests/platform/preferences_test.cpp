#include "platform/preferences.h"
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
            SettingsPreferences preferences(path);
            QVERIFY(preferences.isUsable());
            QVERIFY(!preferences.getString(u"lastLanguage"_s));
            preferences.setString(u"lastLanguage"_s, u"de"_s);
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
        QDir(dir.path()).mkdir(u"preferences.ini"_s); // a folder where the file should be
        SettingsPreferences preferences(dir.filePath(u"preferences.ini"_s));
        QVERIFY(!preferences.isUsable());
    }
};

QTEST_GUILESS_MAIN(PreferencesTest)
#include "preferences_test.moc"
