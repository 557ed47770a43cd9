#include "map_page_fixture.h"

#include "navigation/route_calculation_properties_dialog.h"

#include "backend/database_backend_supabase.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "model/route_configuration.h"
#include "poi/going_electric.h"
#include "poi/poi_clients.h"
#include "standin/goingelectric_standin.h"
#include "ui/app_text_field.h"
#include "ui/icon_button.h"
#include "ui/ui_scale.h"

#include "backend/signed_in_backend.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

/** GoingElectric's networks: a few named ones, one whose name would split the stored list, and 40 that
 *  all hold "Ladenetz". */
QStringList networks()
{
    QStringList names{u"Stadtwerke München"_s, u"EnBW"_s, u"Stadtwerke Ulm"_s, u"Netz;Süd"_s, u"Stadtwerke X"_s};
    // The numbers are padded to two digits, from "Ladenetz 01" to "Ladenetz 40", so sorting by
    // name gives the same order as counting. Searches that expect the first fifteen depend on
    // this.
    for (int i = 1; i <= 40; ++i)
        names.append(u"Ladenetz %1"_s.arg(i, 2, 10, QLatin1Char('0')));
    return names;
}

} // namespace

/** The route-calculation properties against the real parts: the dialog's widgets offscreen, the
 *  GoingElectric stand-in for the network list and the backend stand-in for the stored configuration. */
class RouteCalculationPropertiesTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Test::SignedInBackend> m_backend;
    Test::UserSession m_user;
    std::unique_ptr<standin::GoingElectricStandin> m_goingElectric;
    std::unique_ptr<QWidget> m_window;
    // Shared with the dialog, so an edit that takes effect at once can be read here while the
    // dialog is still open.
    std::shared_ptr<RouteConfiguration> m_configuration;
    // Written through a pointer by the opened() coroutine. It is a member and not a local of
    // open(), because the coroutine ends long after open() has returned.
    bool m_closed = false;

    /** Opens the properties of m_configuration over the test window and waits for the network list. */
    RouteCalculationPropertiesDialog *open(bool waitForNetworks = true)
    {
        // Lowered before the coroutine starts; otherwise the flag of an earlier dialog would let
        // save() and dismiss() return too soon.
        m_closed = false;
        // The coroutine runs up to its first suspension inside this call, so the dialog can be
        // looked up in the next statement without running the event loop.
        fireAndForget(opened(m_window.get(), m_configuration, &m_closed));
        const auto dialogs = openDialogs(m_window.get());
        auto *dialog = dialogs.isEmpty() ? nullptr : qobject_cast<RouteCalculationPropertiesDialog *>(dialogs.last());
        if (dialog && waitForNetworks) {
            // The wait runs the event loop, in which the dialog may be deleted. The guard then
            // ends the wait instead of reading a deleted object.
            const QPointer<RouteCalculationPropertiesDialog> guard(dialog);
            if (!QTest::qWaitFor([&guard] { return !guard || !guard->properties().networkList().isEmpty(); }, 10000))
                qWarning("the network list did not come");
        }
        return dialog;
    }

    // Static and without captures: all it needs is copied into the coroutine's frame. Its own
    // share of the configuration keeps the object alive until the dialog has finished, and the
    // flag is raised only after that.
    static QCoro::Task<> opened(QWidget *context, std::shared_ptr<RouteConfiguration> configuration, bool *closed)
    {
        co_await openRouteCalculationProperties(context, std::move(configuration));
        *closed = true;
    }

    /** The user's stored row, "" when there is none. */
    QString storedProviders()
    {
        // Reads the table directly with SQL, so the check does not depend on the program's own
        // loading code. A stored empty list reads as "" too, just like a missing row.
        const auto rows = Test::BackendFixture::instance().sqlRows(
            u"select \"chargingProvider\" from \"routeConfiguration\" where \"userId\" = $1"_s, {m_user.userId});
        return rows.empty() ? QString() : QString::fromStdString(rows.front()["chargingProvider"].get<std::string>());
    }

    /** Dismisses the dialog and waits until its opening has ended: nothing of it may be under way
     *  when the next test starts. */
    void dismiss(RouteCalculationPropertiesDialog *dialog)
    {
        dialog->dismiss();
        QTRY_VERIFY_WITH_TIMEOUT(m_closed, 10000);
    }

    // The flag rises only when the whole opening coroutine has ended, so a test may query the
    // stored row directly after this returns.
    void save(RouteCalculationPropertiesDialog *dialog)
    {
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_closed, 10000);
    }

    // Sends real key presses, so whatever reacts to typing, such as the network search, runs after
    // each letter. Enter is separate because the distance field takes its value only when
    // submitted.
    void type(AppTextField *field, const QString &text, bool enter)
    {
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), text);
        if (enter)
            QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_backend = std::make_unique<Test::SignedInBackend>();
        m_user = m_backend->fixture().newUser(u"properties"_s);
        m_goingElectric = std::make_unique<standin::GoingElectricStandin>(QStringList(), QList<standin::StandinStation>(),
                                                                          networks());
        m_goingElectric->start();
        qputenv("VELUMO_GOINGELECTRIC_URL", m_goingElectric->url().toString().toUtf8());
    }

    void cleanupTestCase()
    {
        // The window goes first, with any dialog still over it, because the dialog uses the
        // clients and the backend that are taken down next.
        m_window.reset();
        resetPoiClientsForTests();
        m_backend.reset();
    }

    void init()
    {
        // Globals and clients are reset before the language is set and the user signed in, so both
        // land in the fresh state.
        resetGlobalData();
        resetPoiClientsForTests(); // no network list kept from an earlier test
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
        m_backend->signIn(m_user);
        // A new object with default values. Tests rely on some of them, such as the provider list
        // "all" and the distance of 100.
        m_configuration = std::make_shared<RouteConfiguration>();
        m_window = std::make_unique<QWidget>();
        m_window->resize(410, 900);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The user is shared by all tests, so the row of an earlier one has to go. Only then does
        // an empty result from storedProviders() mean that nothing was saved.
        Test::BackendFixture::instance().sqlExec(u"delete from \"routeConfiguration\" where \"userId\" = $1"_s,
                                                 {m_user.userId});
        m_goingElectric->server().clearFaults();
    }

    void cleanup() { m_window.reset(); }

    // -- what is stored ----------------------------------------------------------------------------------------

    /** Steps: "tick:<provider>", "untick:<provider>", "search:<text>", "result:<network>" (ticks or unticks
     *  that search result), "chip:<network>" (its close icon). */
    void savesTheProviderList_data()
    {
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("all-then-ionity") << QStringList{u"all"_s} << QStringList{u"tick:ionity"_s}
                                         << QStringList{u"ionity"_s} << QString();
        QTest::newRow("unchanged-fixed-providers-first")
            << QStringList{u"Stadtwerke X"_s, u"enbw"_s} << QStringList{} << QStringList{u"enbw"_s, u"Stadtwerke X"_s}
            << QString();
        QTest::newRow("all-clears-providers-and-networks")
            << QStringList{u"enbw"_s, u"ionity"_s, u"tesla"_s, u"Stadtwerke X"_s, u"Stadtwerke Ulm"_s}
            << QStringList{u"tick:all"_s} << QStringList{u"all"_s} << QString();
        // With the last box unticked an empty list is saved. It does not fall back to "all".
        QTest::newRow("nothing-ticked") << QStringList{u"all"_s} << QStringList{u"untick:all"_s} << QStringList{}
                                        << QString();
        // The search text mixes upper and lower case on purpose. No step unticks "all": choosing
        // the network has to do that.
        QTest::newRow("a-chosen-network-unticks-all")
            << QStringList{u"all"_s} << QStringList{u"search:stadtWERKE"_s, u"result:Stadtwerke Ulm"_s}
            << QStringList{u"Stadtwerke Ulm"_s} << QString();
        QTest::newRow("unticking-a-result-and-closing-a-chip")
            << QStringList{u"enbw"_s, u"Stadtwerke X"_s, u"Stadtwerke Ulm"_s}
            << QStringList{u"search:stadt"_s, u"result:Stadtwerke X"_s, u"chip:Stadtwerke Ulm"_s}
            << QStringList{u"enbw"_s} << QString();
        // The stored text joins the entries with ";", so "Netz;Süd" would come back as the two
        // names "Netz" and "Süd". The choice is refused and the list stays as it was opened.
        QTest::newRow("a-name-with-a-separator-is-refused")
            << QStringList{u"all"_s} << QStringList{u"search:netz;"_s, u"result:Netz;Süd"_s} << QStringList{u"all"_s}
            << u"This network cannot be chosen: its name holds \";\" or \",\"."_s;
    }
    // Plays one row of steps on an open dialog. It checks the opening state first, then that the
    // configuration is untouched until the save, and finally both the configuration and the stored
    // row.
    void savesTheProviderList()
    {
        QFETCH(QStringList, opened);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, saved);
        QFETCH(QString, refusal);
        m_configuration->chargingProvider = opened;
        RouteCalculationPropertiesDialog *dialog = open();
        QVERIFY(dialog);

        // Opened as stored: the value names ticked, the other names as chips.
        for (const ChargingProvider provider : chargingProvidersInOrder())
            QCOMPARE(dialog->providerBox(provider)->isChecked(), opened.contains(enumName(provider)));
        QStringList chipNames;
        for (QWidget *chip : dialog->chips())
            chipNames.append(chip->property("network").toString());
        // Keeps only the entries that are no provider value names, which are the ones expected as
        // chips. From "enbw" and "Stadtwerke X" only "Stadtwerke X" remains, in the order of the
        // opened list.
        QStringList free = opened;
        free.removeIf([](const QString &entry) { return enumFromName<ChargingProvider>(entry).has_value(); });
        QCOMPARE(chipNames, free);

        for (const QString &step : std::as_const(steps)) {
            // Splits at the first colon: "tick:ionity" gives "tick" and "ionity". The second part
            // takes everything that follows, so a colon inside a name would survive.
            const QString what = step.section(u':', 0, 0);
            const QString name = step.section(u':', 1);
            if (what == u"tick"_s || what == u"untick"_s) {
                QCheckBox *box = dialog->providerBox(*enumFromName<ChargingProvider>(name));
                // A click toggles, so the box has to be in the opposite state first. Otherwise a
                // "tick" step would silently untick it.
                QCOMPARE(box->isChecked(), what == u"untick"_s);
                box->click();
            } else if (what == u"search"_s) {
                type(dialog->searchField(), name, false);
            } else if (what == u"result"_s) {
                // Result boxes exist only after a search, so a "result" step needs a "search" step
                // before it. The message names the network when no box carries it.
                QCheckBox *found = nullptr;
                for (QCheckBox *box : dialog->resultBoxes())
                    found = box->text() == name ? box : found;
                QVERIFY2(found, qPrintable(name));
                // A result has to show whether its network is chosen already. In the row that
                // unticks "Stadtwerke X" the box therefore starts ticked, and the click removes
                // the network.
                QCOMPARE(found->isChecked(), dialog->properties().isNetworkChosen(name));
                found->click();
            } else if (what == u"chip"_s) {
                QTest::mouseClick(dialog->chipCloseButton(name), Qt::LeftButton);
            }
        }
        QCOMPARE(dialog->refusalLabel()->text(), refusal);
        QCOMPARE(dialog->refusalLabel()->isVisible(), !refusal.isEmpty());
        // The list changes only when saved.
        QCOMPARE(m_configuration->chargingProvider, opened);
        save(dialog);
        QCOMPARE(m_configuration->chargingProvider, saved);
        // The row holds the entries as one text, such as "enbw;Stadtwerke X".
        QCOMPARE(storedProviders(), saved.join(u';'));
    }

    void dismissingStoresNothing()
    {
        RouteCalculationPropertiesDialog *dialog = open();
        dialog->providerBox(ChargingProvider::lidl)->click();
        dialog->powerClassBox(PowerClass::dc)->click();
        dialog->optionBox(RouteOption::avoidTolls)->click();
        // Leaves by the Escape key and not through dismiss(), so the keyboard way out is covered
        // too.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(m_closed);
        // The power classes and options took effect at once; the providers did not.
        QVERIFY(!m_configuration->showChargingDC);
        QVERIFY(m_configuration->avoidTolls);
        QCOMPARE(m_configuration->chargingProvider, QStringList{u"all"_s});
        // Not even the edits that took effect in memory reach the backend without a save.
        QCOMPARE(storedProviders(), QString());
    }

    void theRowsEditTheConfigurationAtOnce()
    {
        // Set before opening to values that differ from each other and from a new configuration,
        // so the boxes have to be read from this object. The bike box is ticked for an electric
        // bike as well.
        m_configuration->routeCalculationForVehicle = RouteCalculationForVehicle::electricBike;
        m_configuration->showChargingHPC = false;
        m_configuration->moreThanOneRoute = true;
        RouteCalculationPropertiesDialog *dialog = open();
        QVERIFY(dialog->bikeBox()->isChecked());
        QVERIFY(!dialog->powerClassBox(PowerClass::hpc)->isChecked());
        QVERIFY(dialog->powerClassBox(PowerClass::ac)->isChecked());
        QVERIFY(dialog->optionBox(RouteOption::moreThanOneRoute)->isChecked());

        // The bike row: off drives an electric car on highways, on a bike off them.
        dialog->bikeBox()->click();
        QCOMPARE(m_configuration->routeCalculationForVehicle, RouteCalculationForVehicle::electricCar);
        QVERIFY(!m_configuration->avoidHighways);
        dialog->bikeBox()->click();
        // Ticking the box again gives the plain bike. The electric bike that the configuration
        // started with does not come back.
        QCOMPARE(m_configuration->routeCalculationForVehicle, RouteCalculationForVehicle::bike);
        QVERIFY(m_configuration->avoidHighways);
        QVERIFY(dialog->optionBox(RouteOption::avoidHighways)->isChecked());

        for (const RouteOption option : kRouteOptions) {
            // routeOptionField() gives a pointer to the member behind an option, so one loop
            // checks each box against its own field. The old value is read first because the
            // options do not all start alike.
            const bool before = (*m_configuration).*routeOptionField(option);
            dialog->optionBox(option)->click();
            QCOMPARE((*m_configuration).*routeOptionField(option), !before);
        }
        dialog->powerClassBox(PowerClass::hpc)->click();
        QVERIFY(m_configuration->showChargingHPC);
        save(dialog);
        const auto rows = Test::BackendFixture::instance().sqlRows(
            u"select \"routeCalculationForVehicle\", \"avoidHighways\", \"showChargingHPC\" from \"routeConfiguration\""
            u" where \"userId\" = $1"_s,
            {m_user.userId});
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows.front()["routeCalculationForVehicle"].get<int>(), enumIndex(RouteCalculationForVehicle::bike));
        QCOMPARE(rows.front()["avoidHighways"].get<bool>(), false); // clicked once more in the loop
        QCOMPARE(rows.front()["showChargingHPC"].get<bool>(), true);
    }

    // -- the search and the distance ---------------------------------------------------------------------------

    void searchesTheNetworkList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("results");
        QStringList fifteen;
        for (int i = 1; i <= 15; ++i)
            fifteen.append(u"Ladenetz %1"_s.arg(i, 2, 10, QLatin1Char('0')));
        // The letter "e" occurs in many of the names, so the empty result comes from the minimum
        // length and not from a lack of matches.
        QTest::newRow("one-letter-finds-nothing") << u"e"_s << QStringList{};
        QTest::newRow("forty-matches-show-the-first-fifteen") << u"ladenetz"_s << fifteen;
        QTest::newRow("any-case") << u"STADTWERKE"_s
                                  << QStringList{u"Stadtwerke München"_s, u"Stadtwerke Ulm"_s, u"Stadtwerke X"_s};
        // Two letters are enough, and they may stand anywhere in the name: "bw" is found at the
        // end of "EnBW".
        QTest::newRow("two-letters") << u"bw"_s << QStringList{u"EnBW"_s};
    }
    void searchesTheNetworkList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, results);
        RouteCalculationPropertiesDialog *dialog = open();
        type(dialog->searchField(), text, false);
        QStringList shown;
        for (QCheckBox *box : dialog->resultBoxes())
            shown.append(box->text());
        QCOMPARE(shown, results);
        QCOMPARE(dialog->resultList()->isVisible(), !results.isEmpty());
        dismiss(dialog);
    }

    void theNetworkListArrivingAfterTheDialogClosedIsDropped()
    {
        const QString path = QString::fromLatin1(standin::GoingElectricStandin::kNetworkListPath);
        // Holds the answer back for 300 ms, which leaves time to open the dialog and close it
        // again before the list is there.
        m_goingElectric->server().addFault(standin::Fault::delayed("GET", path, std::chrono::milliseconds(300)));
        const Test::LogCapture log;
        // Does not wait for the networks, since waiting would end only when the delayed answer had
        // come.
        RouteCalculationPropertiesDialog *dialog = open(false);
        QVERIFY(dialog);
        QVERIFY(dialog->properties().networkList().isEmpty());
        type(dialog->searchField(), u"stadt"_s, false); // the list has not come: no results
        QVERIFY(dialog->resultBoxes().isEmpty());
        dismiss(dialog);
        // The answer comes to a dialog that is gone (the client logs that it has it); the client keeps
        // the list for the next opening, which asks the service no more.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(u"GET "_s + path + u" 200"_s), 10000);
        // Cleared after the first answer is in, so any entry found afterwards would be a second
        // request.
        m_goingElectric->server().clearRequestLog();
        // The list has 5 named networks and 40 numbered ones, 45 in all. Getting them with an
        // empty log shows that they came from the client's memory.
        QCOMPARE(Test::await(goingElectric().getNetworkList()).size(), networks().size());
        QVERIFY(m_goingElectric->server().requestLog().isEmpty());
    }

    void takesTheDistanceOnlyWhenSubmitted_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enter");
        QTest::addColumn<double>("distance");
        QTest::addColumn<bool>("errorLogged");
        QTest::newRow("typed-without-enter") << u"42"_s << false << 100.0 << false;
        QTest::newRow("submitted") << u"42.5"_s << true << 42.5 << false;
        QTest::newRow("not-a-number") << u"abc"_s << true << 100.0 << true;
        // Only a point is taken as the decimal sign. With a comma the text is not read as 12.5:
        // the distance stays at 100 and an error is logged, just as for "abc".
        QTest::newRow("decimal-comma") << u"12,5"_s << true << 100.0 << true;
        QTest::newRow("no-distance") << u"0"_s << true << 100.0 << true;
    }
    void takesTheDistanceOnlyWhenSubmitted()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enter);
        QFETCH(double, distance);
        QFETCH(bool, errorLogged);
        RouteCalculationPropertiesDialog *dialog = open();
        QCOMPARE(dialog->distanceField()->text(), u"100"_s);
        // Capturing begins after the dialog has opened, so an error found in it belongs to the
        // typed text.
        Test::LogCapture log;
        type(dialog->distanceField(), typed, enter);
        QCOMPARE(m_configuration->distanceSearchChargingStationsinKm, distance);
        QCOMPARE(log.contains(u"Exception Zone Error:"_s), errorLogged);
        // Dismissed: a submitted distance stays in memory, nothing is stored.
        dismiss(dialog);
        QCOMPARE(m_configuration->distanceSearchChargingStationsinKm, distance);
        QCOMPARE(storedProviders(), QString());
    }

    void followsTheScaleFactors()
    {
        updateUiScaleFactors(900, 410);
        m_configuration->distanceSearchChargingStationsinKm = 12.5;
        RouteCalculationPropertiesDialog *dialog = open();
        QCOMPARE(dialog->distanceField()->text(), u"13"_s); // whole kilometres, halves away from zero
        const int listHeight = dialog->providerList()->maximumHeight();
        const int contentHeight = dialog->content()->height();
        // Typed without Enter, so it is only in the field. When the dialog is made again this text
        // is lost and the configured distance returns.
        type(dialog->distanceField(), u"77"_s, false);

        // The window is resized first, so the new size is already in place when the factors change
        // and the dialog is laid out anew. The factors take the height before the width.
        m_window->resize(600, 1200);
        updateUiScaleFactors(1200, 600);
        QVERIFY(dialog->providerList()->maximumHeight() > listHeight);
        QTRY_VERIFY(dialog->content()->height() > contentHeight); // as large as the window
        QCOMPARE(dialog->distanceField()->text(), u"13"_s); // made again from the configuration
        dismiss(dialog);
        // The factors are global and init() leaves them alone, so the phone size is restored for
        // the next test.
        updateUiScaleFactors(900, 410);
    }

    /** Long texts in a phone-wide window: option texts wrap instead of pushing the cards past the right
     *  edge, and the distance field's long label floats over as many lines as it needs, above the text. */
    void longTextsStayInsideThePhoneWideWindow()
    {
        updateUiScaleFactors(900, 410);
        RouteCalculationPropertiesDialog *dialog = open();
        auto *scroll = dialog->findChild<QScrollArea *>(u"propertiesScroll"_s);
        QVERIFY(scroll);
        QWidget *viewport = scroll->viewport();
        QTRY_VERIFY(scroll->widget()->width() <= viewport->width());

        QCheckBox *longOption = dialog->optionBox(RouteOption::showSpeedCameras);
        QCheckBox *shortOption = dialog->powerClassBox(PowerClass::ac);
        // Brings the box into the viewport's coordinates, because its own position is relative to
        // its parent and would not show whether it sticks out on the right.
        const QRect longRect(longOption->mapTo(viewport, QPoint(0, 0)), longOption->size());
        QVERIFY2(viewport->rect().contains(longRect), qPrintable(u"%1 x %2 at %3"_s.arg(longRect.width())
                                                                      .arg(longRect.height())
                                                                      .arg(longRect.x())));
        // The short option fits on one line and serves as the measure, so no pixel height has to
        // be fixed here.
        QVERIFY(longOption->height() > shortOption->height()); // wrapped onto a second line
        // The whole row is the button, the wrapped second line too.
        QVERIFY(!longOption->isChecked());
        // Clicks 5 pixels from the right edge and 3 from the bottom, far from the tick mark and
        // level with the wrapped line.
        QTest::mouseClick(longOption, Qt::LeftButton, {}, QPoint(longOption->width() - 5, longOption->height() - 3));
        QVERIFY(longOption->isChecked());
        QVERIFY(dialog->properties().isOptionOn(RouteOption::showSpeedCameras));

        AppTextField *distance = dialog->distanceField();
        QLabel *label = distance->labelWidget();
        QVERIFY(distance->isLabelFloating()); // it shows the configured distance
        QVERIFY(label->geometry().right() < distance->width());
        QVERIFY(label->height() >= 2 * label->fontMetrics().height()); // wrapped
        const QFontMetrics metrics(label->font());
        // Measures the height that the text needs when wrapped at the label's width. If it were
        // greater than the label, the last line would be cut off.
        QVERIFY(metrics.boundingRect(label->rect(), Qt::TextWordWrap, label->text()).height() <= label->height());
        // The editor sits deeper in the field, so its top is mapped into the field's coordinates
        // before it is compared with the label's lower edge.
        QVERIFY(label->geometry().bottom() < distance->editor()->mapTo(distance, QPoint(0, 0)).y());
        dismiss(dialog);
    }
};

QTEST_MAIN(RouteCalculationPropertiesTest)
#include "route_calculation_properties_test.moc"
