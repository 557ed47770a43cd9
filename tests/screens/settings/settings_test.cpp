#include "screens/settings/log_viewer_screen.h"
#include "screens/settings/parameters_controller.h"
#include "screens/settings/parameters_panel.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/user_profile_panel.h"

#include "backend/user_operations.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "platform/image_picker.h"
#include "platform/log.h"
#include "ui/app_dialog.h"
#include "ui/app_text_field.h"
#include "ui/icon_button.h"
#include "ui/language_selector.h"
#include "screens/controls/on_off_switch.h"
#include "ui/parameter_input_field.h"
#include "ui/picture_image.h"
#include "ui/screen_builders.h"
#include "ui/screen_stack.h"
#include "ui/text_controller.h"

#include "app/account_test_support.h"
#include "support/await.h"
#include "support/test_data.h"
#include "support/log_capture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(velumo::AppLanguages)

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

/** The texts of all fields as the defaults give them, then `field` := `text`, and every other shown
 *  number field changed to a good value of its own, so that a refusal that took anything shows. */
QStringList textsWith(int field, const QString &text)
{
    const QList<ParameterField> fields = parameterFields(globalData().languageTexts);
    QStringList texts = parameterTexts(fields, GlobalParameter::init());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (fields[i].kind == ParameterKind::number)
            texts[i] = u"7.0"_s;
    }
    texts[field] = text;
    return texts;
}

QString closeDialogText(QWidget *context)
{
    const QList<AppDialog *> dialogs = openDialogs(context);
    if (dialogs.isEmpty())
        return {};
    const auto *label = dialogs.last()->findChild<QLabel *>(u"dialogText"_s);
    QString text = label ? label->text() : QString();
    dialogs.last()->dismiss();
    return text;
}

} // namespace

/** The settings tab against the real parts: the backend and authentication stand-ins, real widgets
 *  offscreen, the application's logger. */
class SettingsTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Test::AccountEnvironment> m_env;
    std::unique_ptr<ScreenStack> m_stack;
    Test::UserSession m_user;

    Test::BackendFixture &fixture() { return m_env->fixture(); }

    /** A fresh account with its row, signed in at the authentication stand-in and loaded as the
     *  signed-in user. */
    Test::UserSession signIn(const QString &name)
    {
        const Test::UserSession user = fixture().newUser(name);
        m_env->addUserRow(user, u"Name of "_s + name);
        const auto session = Test::await(authClient().signInWithPassword(user.email, user.password));
        if (!session.ok())
            qFatal("sign-in failed");
        globalData().currentUser = std::make_shared<UserData>(Test::await(fetchUserForLogIn(user.userId)));
        return user;
    }

    SettingsScreen *openSettings()
    {
        m_stack = std::make_unique<ScreenStack>();
        m_stack->resize(1200, 900);
        auto *screen = new SettingsScreen;
        m_stack->push(screen);
        m_stack->show();
        if (!QTest::qWaitForWindowExposed(m_stack.get()))
            qWarning("the window was not shown");
        return screen;
    }

    QString storedColumn(const QString &table, const QString &column, const QString &key, const QString &id)
    {
        const auto rows = fixture().sqlRows(u"select \"%1\"::text as v from public.\"%2\" where \"%3\" = $1"_s
                                                .arg(column, table, key),
                                            {id});
        return rows.empty() || rows.front()["v"].is_null() ? QString()
                                                            : QString::fromStdString(rows.front()["v"].get<std::string>());
    }

    int requestsTo(const QString &table)
    {
        int count = 0;
        for (const auto &request : fixture().requestLog())
            count += request.path == u"/rest/v1/"_s + table ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_env = std::make_unique<Test::AccountEnvironment>();
    }

    void init()
    {
        m_env->reset();
        resetGlobalLists();
        screenBuilders() = {};
        m_user = signIn(u"settings"_s);
        fixture().clearRequestLog();
    }

    void cleanup()
    {
        m_stack.reset();
        setImagePicker(nullptr);
    }

    void cleanupTestCase()
    {
        m_stack.reset();
        m_env.reset();
    }

    // -- parameters ------------------------------------------------------------------------------------------

    void parameterFieldsShowTheDefaults()
    {
        const QList<ParameterField> fields = parameterFields(globalData().languageTexts);
        QCOMPARE(fields.size(), 18);
        QCOMPARE(parameterTexts(fields, GlobalParameter::init()),
                 QStringList({u"10.0"_s, u"90.0"_s, u"30.0"_s, u"30.0"_s, u"6.0"_s, u"500.0"_s, u"5000.0"_s,
                              u"2000.0"_s, u"100.0"_s, u"10.0"_s, u"3.0"_s, u"1"_s, u"10"_s,
                              u"/storage/emulated/0/Download/"_s, u"1.0"_s, u"1.0"_s, u"0.05"_s, u"100.0"_s}));
        QVERIFY(!fields.last().shown);
        QCOMPARE(fields[11].label, u"Number of decimal places for the SOC"_s);
    }

    void checksEveryFieldBeforeTakingAny_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("taken"); // the field's text afterwards; empty: refused

        QTest::newRow("decimal comma") << 0 << u"1,5"_s << QString();
        QTest::newRow("empty") << 0 << QString() << QString();
        QTest::newRow("letters") << 1 << u"ninety"_s << QString();
        QTest::newRow("not a number") << 1 << u"nan"_s << QString();
        QTest::newRow("infinite") << 2 << u"inf"_s << QString();
        QTest::newRow("too large to be finite") << 2 << u"1e400"_s << QString();
        QTest::newRow("refresh period of a second") << 3 << u"1"_s << u"1.0"_s;
        QTest::newRow("refresh period under a second") << 3 << u"0.5"_s << QString();
        QTest::newRow("notification period 0") << 9 << u"0"_s << QString();
        QTest::newRow("thin route line") << 4 << u"0.5"_s << u"0.5"_s;
        QTest::newRow("route line of no thickness") << 4 << u"0"_s << QString();
        QTest::newRow("search radius 0") << 5 << u"0"_s << u"0.0"_s;
        QTest::newRow("negative search radius") << 5 << u"-1"_s << QString();
        QTest::newRow("negative warning distance") << 7 << u"-0.1"_s << QString();
        QTest::newRow("20 decimal places") << 11 << u"20"_s << u"20"_s;
        QTest::newRow("21 decimal places") << 11 << u"21"_s << QString();
        QTest::newRow("negative decimal places") << 11 << u"-1"_s << QString();
        QTest::newRow("decimal point in an integer") << 11 << u"3.5"_s << QString();
        QTest::newRow("negative count of routes") << 12 << u"-3"_s << QString();
        QTest::newRow("count with blanks") << 12 << u" 25 "_s << u"25"_s;
        QTest::newRow("any path") << 13 << u"/tmp/velumo backup"_s << u"/tmp/velumo backup"_s;
        QTest::newRow("less consumption") << 16 << u"-0.1"_s << u"-0.1"_s;
        QTest::newRow("hidden distance negative") << 17 << u"-5"_s << QString();
    }

    void checksEveryFieldBeforeTakingAny()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QString, taken);
        const QList<ParameterField> fields = parameterFields(globalData().languageTexts);
        GlobalParameter current = GlobalParameter::init();
        current.maxCountLastRoutes = 4;

        const ParameterCheck check = checkParameterTexts(fields, textsWith(field, text), current);

        if (taken.isEmpty()) {
            QCOMPARE(check.refusedField, std::optional<int>(field));
            QCOMPARE(check.parameters, current); // nothing taken, also not the fields before it
        } else {
            QVERIFY(!check.refusedField);
            const QStringList after = parameterTexts(fields, check.parameters);
            QCOMPARE(after[field], taken);
            QCOMPARE(after[field == 0 ? 1 : 0], u"7.0"_s); // the other fields were taken too
        }
    }

    void savesTheParametersAndTheSwitches()
    {
        SettingsScreen *screen = openSettings();
        ParametersPanel *panel = screen->parametersPanel();
        QCOMPARE(panel->fields().size(), 17);
        QCOMPARE(panel->switches().size(), 4);
        panel->fields()[0]->field()->setText(u"12.5"_s); // duration for the trip log
        panel->fields()[12]->field()->setText(u"25"_s);  // recent routes
        panel->fields()[13]->field()->setText(u"/home/anna/backup/"_s);

        // A switch acts on the whole application at once, and reaches the backend with the save only.
        OnOffSwitch *darkMode = panel->switches()[1];
        QCOMPARE(darkMode->shownText(), u"Automatic mode"_s);
        QTest::mouseClick(darkMode, Qt::LeftButton);
        QVERIFY(globalLists().globalParameters.darkMode);
        QCOMPARE(darkMode->shownText(), u"Dark mode"_s);
        QCOMPARE(requestsTo(u"globalParameter"_s), 0);

        QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(storedColumn(u"globalParameter"_s, u"durationSaveTrip"_s, u"userId"_s, m_user.userId),
                                  u"12.5"_s, 10000);
        QCOMPARE(storedColumn(u"globalParameter"_s, u"maxCountLastRoutes"_s, u"userId"_s, m_user.userId), u"25"_s);
        QCOMPARE(storedColumn(u"globalParameter"_s, u"darkMode"_s, u"userId"_s, m_user.userId), u"true"_s);
        QCOMPARE(globalLists().globalParameters.durationSaveTrip, 12.5);

        // Read back as the next log-in does.
        const GlobalParameter loaded = Test::await(databaseBackend().globalParametersLoad());
        QCOMPARE(loaded.maxCountLastRoutes, 25);
        QCOMPARE(loaded.backupAndExportPath, u"/home/anna/backup/"_s);
        QCOMPARE(loaded.distanceRangeForChargingStations, 100.0); // the hidden one as it was
        QVERIFY(loaded.darkMode);
    }

    void aRefusedFieldIsNamedAndNothingIsSaved()
    {
        SettingsScreen *screen = openSettings();
        ParametersPanel *panel = screen->parametersPanel();
        const GlobalParameter before = globalLists().globalParameters;
        panel->fields()[0]->field()->setText(u"12.5"_s);
        panel->fields()[11]->field()->setText(u"3.5"_s);

        QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!openDialogs(screen).isEmpty());
        QCOMPARE(closeDialogText(screen),
                 u"Unfortunately an error has occurred:\nNumber of decimal places for the SOC"_s);
        QCOMPARE(globalLists().globalParameters, before); // not even the good field before it
        QCOMPARE(requestsTo(u"globalParameter"_s), 0);
        QCOMPARE(panel->fields()[11]->field()->text(), u"3.5"_s); // left for the user to mend
    }

    // -- user profile ----------------------------------------------------------------------------------------

    void savesTheProfileWithItsPicture()
    {
        QTemporaryDir dir;
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const QString file = dir.filePath(u"me.png"_s);
        QVERIFY(picture.save(file));
        auto picker = std::make_unique<FakeImagePicker>();
        FakeImagePicker *fakePicker = picker.get();
        setImagePicker(std::move(picker));

        SettingsScreen *screen = openSettings();
        UserProfilePanel *panel = screen->profilePanel();
        QCOMPARE(panel->fields()[0]->text(), u"Name of settings"_s);
        QVERIFY(qobject_cast<IconButton *>(panel->pictureButton())); // no picture yet: the placeholder

        fakePicker->answer = std::nullopt; // cancelled: nothing changes
        QTest::mouseClick(panel->pictureButton(), Qt::LeftButton);
        QTRY_COMPARE(fakePicker->requests, 1);
        QVERIFY(globalData().currentUser->imageUint8ListString.isEmpty());

        fakePicker->answer = file;
        QTest::mouseClick(panel->pictureButton(), Qt::LeftButton);
        QTRY_VERIFY(!globalData().currentUser->imageUint8ListString.isEmpty());
        QTRY_VERIFY(panel->pictureButton() && !qobject_cast<IconButton *>(panel->pictureButton())); // shown at once
        QCOMPARE(storedColumn(u"userData"_s, u"imageUint8ListString"_s, u"id"_s, m_user.userId), QString());

        const QStringList typed{u"Anna Example"_s, u"anna.e"_s, m_user.email, u"Hauptstraße 5"_s, u"70173"_s,
                                u"Stuttgart"_s};
        for (int i = 0; i < typed.size(); ++i)
            panel->fields()[i]->setText(typed[i]);
        QCOMPARE(globalData().currentUser->city, QString()); // typing alone changes only the field
        QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(storedColumn(u"userData"_s, u"city"_s, u"id"_s, m_user.userId), u"Stuttgart"_s, 10000);
        QCOMPARE(storedColumn(u"userData"_s, u"name"_s, u"id"_s, m_user.userId), u"Anna Example"_s);
        QCOMPARE(storedColumn(u"userData"_s, u"imageUint8ListString"_s, u"id"_s, m_user.userId),
                 globalData().currentUser->imageUint8ListString);
        const UserData reloaded = Test::await(fetchUserForLogIn(m_user.userId));
        QCOMPARE(reloaded.address, u"Hauptstraße 5"_s);
        QVERIFY(!decodePictureText(reloaded.imageUint8ListString).isNull());
    }

    void anotherUsersEmailTakesOverNoRow()
    {
        const Test::UserSession other = fixture().newUser(u"other"_s);
        m_env->addUserRow(other, u"Other User"_s);
        SettingsScreen *screen = openSettings();
        UserProfilePanel *panel = screen->profilePanel();
        panel->fields()[UserProfileController::email]->setText(other.email);
        panel->fields()[UserProfileController::name]->setText(u"Mallory"_s);
        QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(storedColumn(u"userData"_s, u"name"_s, u"id"_s, m_user.userId), u"Mallory"_s, 10000);
        QCOMPARE(storedColumn(u"userData"_s, u"name"_s, u"id"_s, other.userId), u"Other User"_s);
        // Each account's next log-in still finds its own row, by the session's user id.
        QCOMPARE(Test::await(fetchUserForLogIn(m_user.userId)).name, u"Mallory"_s);
    }

    void changingTheLanguageBuildsTheTabAgain()
    {
        SettingsScreen *screen = openSettings();
        screen->profilePanel()->fields()[UserProfileController::city]->setText(u"Ulm"_s); // typed, not saved
        QVERIFY(screen->titleText().startsWith(u"Settings: Version: "_s));

        QComboBox *combo = screen->profilePanel()->languageSelector()->comboBox();
        combo->setCurrentIndex(combo->findData(u"de"_s));
        Q_EMIT combo->activated(combo->currentIndex());

        QCOMPARE(globalData().currentUser->language, AppLanguages::de);
        QTRY_COMPARE(screen->profilePanel()->title(), u"Benutzer"_s);
        QVERIFY(screen->titleText().startsWith(u"Einstellungen: Version: "_s));
        QCOMPARE(screen->profilePanel()->languageSelector()->comboBox()->currentText(), u"Deutsch"_s);
        QCOMPARE(screen->parametersPanel()->fields()[0]->field()->label(), u"Dauer für Fahrtenbuch"_s);
        QCOMPARE(screen->profilePanel()->fields()[UserProfileController::city]->text(), u"Ulm"_s);
        QCOMPARE(screen->parametersPanel()->switches()[1]->shownText(), u"Automatischer Modus"_s);
    }

    void logOutEndsTheSessionAndOpensTheLogIn()
    {
        int logInScreens = 0;
        screenBuilders().loginScreen = [&logInScreens] {
            ++logInScreens;
            auto *screen = new QWidget;
            screen->setObjectName(u"fakeLogIn"_s);
            return screen;
        };
        const QString refreshToken = authClient().currentSession()->refreshToken;
        QVERIFY(!m_env->storedSession().isEmpty());
        globalLists().carList.append(std::make_shared<CarData>());
        SettingsScreen *screen = openSettings();
        const QPointer<SettingsScreen> guard(screen);

        QTest::mouseClick(screen->profilePanel()->logOutButton(), Qt::LeftButton);

        QTRY_COMPARE_WITH_TIMEOUT(logInScreens, 1, 10000);
        QTRY_VERIFY(!guard); // the home screen holding the tab is gone
        QVERIFY(m_env->storedSession().isEmpty());
        QVERIFY(!authClient().currentSession());
        QVERIFY(globalData().currentUser->id.isEmpty());
        QVERIFY(globalLists().carList.isEmpty());
        QVERIFY(globalLists().currentRoute->routePoints.size() <= 2);
        // The service ended the session: its refresh token renews nothing any more.
        Test::RawRequest refresh;
        refresh.method = "POST";
        refresh.path = u"/auth/v1/token?grant_type=refresh_token"_s;
        refresh.body = "{\"refresh_token\":\"" + refreshToken.toUtf8() + "\"}";
        refresh.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
        QCOMPARE(fixture().send(refresh).status, 400);
    }

    // -- the screen ------------------------------------------------------------------------------------------

    void panelsTakeAThirdOfTheWindow_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("panel");
        QTest::newRow("narrow") << 600 << 280;
        QTest::newRow("phone") << 410 << 280;
        QTest::newRow("wide") << 1200 << 400;
    }

    void panelsTakeAThirdOfTheWindow()
    {
        QFETCH(int, window);
        QFETCH(int, panel);
        QCOMPARE(settingsPanelWidth(window), panel);
        SettingsScreen *screen = openSettings();
        m_stack->resize(window, 900);
        QTRY_COMPARE(screen->profilePanel()->width(), panel);
        QCOMPARE(screen->parametersPanel()->width(), panel);
    }

    void theTitleIsShownWhole_data()
    {
        QTest::addColumn<AppLanguages>("language");
        QTest::addColumn<int>("window");
        QTest::addColumn<bool>("twoLines");
        QTest::newRow("English, phone-wide") << AppLanguages::en << 410 << false;
        QTest::newRow("German, phone-wide") << AppLanguages::de << 410 << true;
        QTest::newRow("German, wide") << AppLanguages::de << 1200 << false;
    }

    /** The title with version and build is never cut: it ends before the bar's buttons and its lines
     *  fit in the bar's height; it takes a second line only when one row does not fit. */
    void theTitleIsShownWhole()
    {
        QFETCH(AppLanguages, language);
        QFETCH(int, window);
        QFETCH(bool, twoLines);
        globalData().currentUser->language = language;
        setLanguageTexts(globalData().languageTexts, language, nullptr);
        SettingsScreen *screen = openSettings();
        m_stack->resize(window, 900);
        QTRY_COMPARE(screen->width(), window);
        QTRY_VERIFY(screen->titleText().endsWith(Test::await(readPackageVersion()).build));
        const QLabel *title = screen->appBar()->titleLabel();
        QVERIFY2(title->geometry().right() < screen->logViewerButton()->geometry().left(),
                 qPrintable(u"%1 reaches %2"_s.arg(title->geometry().right()).arg(screen->logViewerButton()->x())));
        QTRY_VERIFY2(title->wordWrap() ? title->heightForWidth(title->width()) <= title->height()
                                       : title->sizeHint().width() <= title->width(),
                     qPrintable(u"%1 × %2 px needed, %3 × %4 px given"_s.arg(title->sizeHint().width())
                                    .arg(title->heightForWidth(title->width()))
                                    .arg(title->width())
                                    .arg(title->height())));
        QVERIFY(title->height() <= screen->appBar()->height());
        QCOMPARE(title->wordWrap(), twoLines); // one row whenever it fits
    }

    void theVersionTextWaitsForTheVersion()
    {
        QCOMPARE(versionText(QString(), QString()), u" Version:  Build: "_s);
        const PackageVersion version = Test::await(readPackageVersion());
        QVERIFY(!version.version.isEmpty());
        QCOMPARE(versionText(version.version, version.build),
                 u" Version: "_s + version.version + u" Build: "_s + version.build);
    }

    void logViewerShowsWhatTheLoggerKeptRedacted()
    {
        appLogger()->info("SettingsTest - an info line");
        appLogger()->error("SettingsTest - request failed: https://api.example/stations?key=SECRETKEY123&lat=48 "
                           "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl");
        SettingsScreen *screen = openSettings();
        QTest::mouseClick(screen->logViewerButton(), Qt::LeftButton);
        LogViewerScreen *viewer = nullptr;
        QTRY_VERIFY((viewer = m_stack->findChild<LogViewerScreen *>()) != nullptr);
        const QString shown = viewer->text()->toPlainText();
        QVERIFY(shown.contains(u"SettingsTest - request failed"_s));
        QVERIFY(shown.contains(u"SettingsTest - an info line"_s));
        QVERIFY(!shown.contains(u"SECRETKEY123"_s));
        QVERIFY(!shown.contains(u"c2lnbmF0dXJl"_s));

        viewer->levelChoice()->setCurrentText(u"error"_s);
        const QString errors = viewer->text()->toPlainText();
        QVERIFY(errors.contains(u"SettingsTest - request failed"_s));
        QVERIFY(!errors.contains(u"SettingsTest - an info line"_s));
    }

    void logLinesKeepTheirContinuations()
    {
        const std::vector<QString> lines{u"2026-01-01 10:00:00.000 info started"_s,
                                         u"2026-01-01 10:00:01.000 error failed"_s, u"#0 somewhere"_s,
                                         u"2026-01-01 10:00:02.000 debug detail"_s, u"more detail"_s};
        QCOMPARE(logLinesAtLeast(lines, u"error"_s), QStringList({lines[1], lines[2]}));
        QCOMPARE(logLinesAtLeast(lines, u"info"_s).size(), 3);
        QCOMPARE(logLinesAtLeast(lines, u"trace"_s).size(), 5);
    }
};

QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
