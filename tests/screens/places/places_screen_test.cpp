#include "screens/places/place_tile.h"
#include "screens/places/places_screen.h"

#include "backend/api_keys.h"
#include "backend/notification_operations.h"
#include "backend/places.h"
#include "backend/table_test_support.h"
#include "l10n/language_texts.h"
#include "platform/preferences.h"
#include "routing/routing_calculations_backend_google.h"
#include "screens/shared/choice_dialog.h"
#include "standin/google_standin.h"
#include "support/log_capture.h"
#include "support/test_data.h"
#include "ui/app_dialog.h"
#include "ui/app_text_field.h"
#include "ui/application_root.h"
#include "ui/card_row.h"
#include "ui/icon_button.h"
#include "ui/link_text.h"
#include "ui/loading_overlay.h"
#include "ui/screen_builders.h"
#include "ui/screen_stack.h"
#include "ui/ui_scale.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace velumo {

namespace {

// Each place gets the same position, which is also the current position set in init(). A test that
// calculates a route has to move its destination first.
std::shared_ptr<PlaceData> place(const QString &name, PlaceType type, const QString &description = {},
                                 const QString &remarks = {})
{
    auto record = std::make_shared<PlaceData>();
    record->modelState = ModelState::filled;
    record->name = name;
    record->placeType = type;
    record->description = description;
    record->remarks = remarks;
    record->shortAddress = name + u" Straße 1, Stuttgart"_s;
    record->location = {48.7758, 9.1829};
    record->placeColor = Color{0xFF2B5462};
    return record;
}

// Reads through each pointer, so the list must not contain null; placesSortedByName has already
// dropped such entries.
QStringList namesOf(const QList<std::shared_ptr<PlaceData>> &places)
{
    QStringList names;
    for (const auto &p : places)
        names.append(p->name);
    return names;
}

// The constants stand under "0", the text form of the configuration number that the car has
// selected. Without them a calculation ends in the error that
// carWithoutConstantsShowsTheErrorAndKeepsTheTab expects.
CarData carWithConstants()
{
    CarData car;
    car.modelState = ModelState::filled;
    car.actualCarConfiguration = 0;
    car.consumptionConstants.insert(u"0"_s, QList<double>{0.0004, 0.02, 11.0, 1.0});
    return car;
}

// Gives an empty string for a missing dialog as well as for a dialog without a label named
// "dialogText", so it can be called without a check.
QString dialogText(AppDialog *dialog)
{
    const auto *label = dialog ? dialog->findChild<QLabel *>(u"dialogText"_s) : nullptr;
    return label ? label->text() : QString();
}

} // namespace

/** The places tab on real widgets offscreen, against the backend and Google stand-ins. */
class PlacesScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Test::TableSession> m_session;
    std::unique_ptr<standin::GoogleStandin> m_google;
    std::unique_ptr<ApplicationRoot> m_root;
    // The window owns the tab. The QPointer turns null when the tab is destroyed, for instance
    // when a new home screen takes its place.
    QPointer<PlacesScreen> m_screen;
    Test::UserSession m_anna;
    Test::UserSession m_ben;

    /** The tab inside its overlay host, as the home screen holds it, on the window's screen stack. */
    void showScreen()
    {
        // A test that needs other places or another car puts them into the global lists before it
        // calls showScreen().
        m_root = std::make_unique<ApplicationRoot>([this] {
            auto *screen = new PlacesScreen();
            m_screen = screen;
            QWidget *home = wrapWithLoadingOverlay(screen);
            // The name tells this home screen from the "newHome" that a finished calculation
            // opens.
            home->setObjectName(u"home"_s);
            return home;
        });
        m_root->resize(410, 900);
        m_root->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
        QVERIFY(m_screen);
    }

    LoadingOverlayHost *host() const { return LoadingOverlayHost::of(m_screen); }

    // Gives null while no dialog is open. Dialogs can appear some turns of the event loop after a
    // click, so the tests poll this with QTRY_VERIFY.
    AppDialog *openDialog() const
    {
        const auto dialogs = openDialogs(m_root.get());
        return dialogs.isEmpty() ? nullptr : dialogs.first();
    }

    // Counts only requests to the routes path; other calls to Google do not matter to the tests.
    // init() empties the log, so the count belongs to the current test.
    int googleRoutesRequests() const
    {
        int count = 0;
        for (const auto &request : m_google->server().requestLog())
            count += request.path == QString::fromLatin1(standin::GoogleStandin::kRoutesPath) ? 1 : 0;
        return count;
    }

    // Reads the database directly, whoever is signed in. Anna's test can thus wait for a row that
    // belongs to Ben.
    Json rows(const QString &query, const QStringList &parameters)
    {
        return m_session->fixture.sqlRows(query, parameters);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_session = std::make_unique<Test::TableSession>();
        m_google = m_session->fixture.startGoogleStandin();
        resetRoutingCalculationsBackendGoogleForTests();
        // Stands in for the real home screen, which the calculation opens when it is done. The
        // tests recognise the label by its object name.
        screenBuilders().homeScreen = [] {
            auto *next = new QLabel(u"new home"_s);
            next->setObjectName(u"newHome"_s);
            return next;
        };
    }

    void init()
    {
        // Comes first, because everything below fills the global data anew.
        resetGlobalData();
        setUiScaleFactors({});
        globalData().setPreferences(std::make_unique<MemoryPreferences>());
        // A marker for a route kept for resuming: navigating must leave it as it is, calculating
        // must empty it.
        globalData().preferences()->setString(u"routeData"_s, u"{\"stored\":true}"_s);
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
        // Ben's account has to exist first, because Anna's gets his id as her one trusted user.
        m_ben = m_session->newAccount(u"ben"_s, u"Ben Demo"_s);
        m_anna = m_session->newAccount(u"anna"_s, u"Anna Demo"_s, {m_ben.userId});
        m_session->signInAs(m_anna, u"Anna Demo"_s);
        (void)Test::await(reloadApiKeys());
        // Becomes the first point of a calculated route, shown as "Current position".
        globalData().currentPosition = {48.7758, 9.1829};
        *globalLists().currentCar = carWithConstants();
        // In list order, which is neither sorted nor reversed.
        globalLists().placeList = {place(u"Zoo"_s, PlaceType::home), place(u"apple"_s, PlaceType::work),
                                   place(u"Bakery"_s, PlaceType::restaurant, u"Home made bread"_s),
                                   place(u"Station"_s, PlaceType::preferredChargingStation)};
        // Emptied after signing in and loading the keys, so that only requests of the test itself
        // are counted.
        m_google->server().clearRequestLog();
    }

    // Runs after a failed test too, so the window is gone before the next init() resets the data
    // its widgets work on.
    void cleanup() { m_root.reset(); }

    void cleanupTestCase()
    {
        // The builder is global and would otherwise outlive this class.
        screenBuilders().homeScreen = nullptr;
        resetRoutingCalculationsBackendGoogleForTests();
        apiKeyList().clear();
        m_google.reset();
        m_session.reset();
    }

    // ---- the row: sorting and filtering ----

    void rowFollowsTheSearchAndTheButtons_data()
    {
        // "action" picks the branch in the test below and "argument" is the search text or the
        // button. "fieldAfter" is the text expected in the search field at the end; for "submit"
        // the test replaces it with the argument.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("fieldAfter");
        // Code-unit order: every upper-case letter before any lower-case one.
        QTest::newRow("refresh-sorts-by-code-units")
            << u"refresh"_s << QString() << QStringList{u"Bakery"_s, u"Station"_s, u"Zoo"_s, u"apple"_s} << u"typed"_s;
        // An empty search shows all places unsorted, unlike refreshing or the clear button, which
        // sort them.
        QTest::newRow("empty-submit-keeps-list-order")
            << u"submit"_s << QString() << QStringList{u"Zoo"_s, u"apple"_s, u"Bakery"_s, u"Station"_s} << u"typed"_s;
        // Blanks around the word and its case do not count: " APP " finds "apple".
        QTest::newRow("submit-matches-any-case") << u"submit"_s << u" APP "_s << QStringList{u"apple"_s} << u"typed"_s;
        // The type's name is searched as well: "chargingstation" is part of
        // preferredChargingStation, whatever the case. None of the place's texts contains it.
        QTest::newRow("submit-matches-the-type-name")
            << u"submit"_s << u"chargingstation"_s << QStringList{u"Station"_s} << u"typed"_s;
        // The home button also finds a place whose texts say "home".
        QTest::newRow("home-button") << u"type"_s << u"home"_s << QStringList{u"Zoo"_s, u"Bakery"_s} << QString();
        QTest::newRow("work-button") << u"type"_s << u"work"_s << QStringList{u"apple"_s} << QString();
        QTest::newRow("clear-button-empties-and-sorts")
            << u"clear"_s << QString() << QStringList{u"Bakery"_s, u"Station"_s, u"Zoo"_s, u"apple"_s} << QString();
    }
    void rowFollowsTheSearchAndTheButtons()
    {
        QFETCH(QString, action);
        QFETCH(QString, argument);
        QFETCH(QStringList, shown);
        QFETCH(QString, fieldAfter);
        showScreen();
        PlacesScreenController &controller = m_screen->controller();
        controller.filterPlaces(u"zz"_s); // nothing matches: every action below starts from an empty row
        QCOMPARE(controller.state().places.size(), 0);
        // Gives the field a text, so that the end shows whether the action kept it (refresh) or
        // emptied it (type and clear buttons).
        controller.search().setText(u"typed"_s);

        if (action == u"refresh"_s) {
            m_screen->placesListRefresh();
        } else if (action == u"submit"_s) {
            m_screen->searchField()->setText(argument);
            QTest::keyClick(m_screen->searchField()->lineEdit(), Qt::Key_Return);
            // Submitting leaves the typed text in the field, with its blanks and capitals.
            fieldAfter = argument;
        } else if (action == u"type"_s) {
            // The first button of the bar filters for home, the second for work.
            const int index = argument == u"home"_s ? 0 : 1;
            m_screen->barButtons().at(index)->click();
        } else {
            m_screen->clearButton()->click();
        }
        QCOMPARE(namesOf(controller.state().places), shown);
        QCOMPARE(controller.search().text(), fieldAfter);
        QCOMPARE(m_screen->row()->count(), shown.size());
        // Needs at least one expected place, so a table row with an empty "shown" would not work
        // here.
        QCOMPARE(m_screen->tile(0)->place()->name, shown.first());
    }

    void typingWithoutEnterFiltersNothing()
    {
        showScreen();
        QTest::keyClicks(m_screen->searchField()->lineEdit(), u"apple"_s);
        // All four places are still there: the text alone does not filter. Key_Enter is the key of
        // the number pad and has to work like Return in the test above.
        QCOMPARE(m_screen->controller().state().places.size(), 4);
        QTest::keyClick(m_screen->searchField()->lineEdit(), Qt::Key_Enter);
        QCOMPARE(namesOf(m_screen->controller().state().places), QStringList{u"apple"_s});
    }

    void sortingKeepsEqualNamesInListOrderAndSkipsNull()
    {
        // "second" stands before "first" in the list passed in. With equal names only a stable
        // sort keeps that order, so the result is Alpha, second, first, and the null entry is
        // gone.
        const auto first = place(u"Same"_s, PlaceType::home);
        const auto second = place(u"Same"_s, PlaceType::work);
        const auto sorted = placesSortedByName({second, nullptr, place(u"Alpha"_s, PlaceType::home), first});
        QCOMPARE(namesOf(sorted), (QStringList{u"Alpha"_s, u"Same"_s, u"Same"_s}));
        QCOMPARE(sorted[1], second);
        QCOMPARE(sorted[2], first);
    }

    void rowBuildsOnlyTheTilesInView()
    {
        QList<std::shared_ptr<PlaceData>> many;
        // The numbers are padded to four digits, "Place 0000" to "Place 0999", so sorting by name
        // gives the order of the numbers.
        for (int i = 0; i < 1000; ++i)
            many.append(place(u"Place %1"_s.arg(i, 4, 10, QChar(u'0')), PlaceType::preferredLocation));
        globalLists().placeList = many;
        showScreen();
        QCOMPARE(m_screen->row()->count(), 1000);
        int built = 0;
        for (int i = 0; i < 1000; ++i)
            built += m_screen->row()->builtCard(i) ? 1 : 0;
        // The row reports 1000 entries, but in a window 410 pixels wide at most four tiles may
        // exist as widgets. Building all of them would make long lists slow.
        QVERIFY2(built <= 4, qPrintable(QString::number(built)));
    }

    // ---- the tile ----

    void tileShowsOnlyTheSectionsItHas_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("remarks");
        QTest::addColumn<QStringList>("headings");
        QTest::newRow("neither") << QString() << QString() << QStringList{u"Type of the place"_s, u"Address"_s};
        // The headings also fix the order: the description stands before the address, the remarks
        // after it.
        QTest::newRow("both") << u"Fresh <b>bread</b>"_s << u"See https://maps.example.org/?cid=1"_s
                              << QStringList{u"Type of the place"_s, u"Description"_s, u"Address"_s, u"Remarks"_s};
    }
    void tileShowsOnlyTheSectionsItHas()
    {
        QFETCH(QString, description);
        QFETCH(QString, remarks);
        QFETCH(QStringList, headings);
        globalLists().placeList = {place(u"Bakery"_s, PlaceType::restaurant, description, remarks)};
        showScreen();
        PlaceTile *tile = m_screen->tile(0);
        QVERIFY(tile);
        QCOMPARE(tile->headings(), headings);
        QCOMPARE(tile->color(), QColor::fromRgba(0xFF2B5462));
        // A place without remarks has no remarks widget at all, so the checks of its links below
        // must be skipped.
        if (remarks.isEmpty()) {
            QVERIFY(!tile->remarksText());
            return;
        }
        // Another user's text stays plain; its web address becomes a link.
        const auto labels = tile->findChildren<QLabel *>();
        // The label must hold the text with its <b> tags unchanged and be set to plain text;
        // otherwise Qt would read the tags as formatting.
        const bool descriptionShown = std::any_of(labels.begin(), labels.end(), [&](QLabel *label) {
            return label->text() == description && label->textFormat() == Qt::PlainText;
        });
        QVERIFY(descriptionShown);
        const auto &spans = tile->remarksText()->spans();
        QVERIFY(std::any_of(spans.begin(), spans.end(), [](const LinkSpan &span) { return span.isLink(); }));
    }

    // ---- the route buttons ----

    void navigateOnlyAnswersWrongPlatform()
    {
        showScreen();
        m_screen->tile(0)->navigateButton()->click();
        // The dialog may open after click() has returned, hence the waiting check.
        QTRY_VERIFY(openDialog());
        QCOMPARE(openDialog()->titleLabel()->text(), u"Wrong Platform"_s);
        QCOMPARE(dialogText(openDialog()), u"Navigation can only be started under Android!"_s);
        // The route kept for resuming stays; nothing is calculated.
        QCOMPARE(globalData().preferences()->getString(u"routeData"_s), std::optional<QString>(u"{\"stored\":true}"_s));
        QCOMPARE(googleRoutesRequests(), 0);
    }

    void calculatingOpensANewHomeScreenWithTheRoute()
    {
        showScreen();
        // "Station" is the second tile of the sorted row.
        const std::shared_ptr<PlaceData> station = m_screen->tile(1)->place();
        // The tile holds the same record as the global list. The change made here therefore
        // reaches the calculation, which gets only the id.
        station->chargingStationID = u"ge-4711"_s;
        // Moves the station away from the current position, where place() has put it. Otherwise
        // the route would have no length and the consumption checked below could not be above
        // zero.
        station->location = {48.4011, 9.9876};
        // Called on the controller instead of through the button, so that the test holds the task.
        // It can then see the overlay while the calculation waits for its answers, and await the
        // end.
        QCoro::Task<> task = m_screen->controller().calculatePlaceRoute(station->id, false);
        QVERIFY(host()->isOverlayShown());
        Test::await(std::move(task));

        QVERIFY(!host()->isOverlayShown());
        QCOMPARE(googleRoutesRequests(), 1);
        // The stored route is now an empty string, not a missing entry; a missing one would be
        // std::nullopt.
        QCOMPARE(globalData().preferences()->getString(u"routeData"_s), std::optional<QString>(QString()));
        const RouteData &current = *globalLists().currentRoute;
        QCOMPARE(current.routeName, u"Station"_s);
        QCOMPARE(current.routePoints.size(), 2);
        QCOMPARE(current.routePoints.first().routePointType, RoutePointType::currentLocation);
        QCOMPARE(current.routePoints.first().routePointName, u"Current position"_s);
        const RoutePoint &destination = current.routePoints.last();
        QCOMPARE(destination.routePointType, RoutePointType::destinationWithChargingStation);
        QCOMPARE(destination.chargingStationId, u"ge-4711"_s);
        QCOMPARE(destination.routePointCoordinates, station->location);
        QVERIFY(destination.consumptionToReachInKwH > 0.0);
        QVERIFY(!globalLists().calculatedRouteList.isEmpty());
        QVERIFY(globalLists().calculatedRouteList.first()->routePoints.last().consumptionToReachInKwH > 0.0);
        // The home screen that held the tab is replaced.
        QTRY_VERIFY(m_root->screens()->top() && m_root->screens()->top()->objectName() == u"newHome"_s);
        // Depth 1 shows that the new home screen replaced the old one and was not laid on top of
        // it.
        QCOMPARE(m_root->screens()->depth(), 1);
    }

    void carWithoutConstantsShowsTheErrorAndKeepsTheTab()
    {
        globalLists().currentCar = std::make_shared<CarData>(); // a new account: no car, no constants
        showScreen();
        // Must exist before the click, so that the error line written during the calculation is
        // caught.
        Test::LogCapture log;
        m_screen->tile(0)->calculateButton()->click();
        QTRY_VERIFY(openDialog());
        QVERIFY(!host()->isOverlayShown());
        QCOMPARE(openDialog()->titleLabel()->text(), u"Unfortunately an error has occurred:"_s);
        QVERIFY(!dialogText(openDialog()).isEmpty());
        QVERIFY(log.contains(u"PlacesScreen - calculatePlaceRoute: "_s));
        QCOMPARE(m_root->screens()->top()->objectName(), u"home"_s);
        // After the error the user must be able to try again, so the button may not stay disabled.
        QVERIFY(m_screen->tile(0)->calculateButton()->isEnabled());
    }

    // ---- sharing and publishing, as the other account sees it ----

    void shareButtonOffersThePlaceToThePickedTrustedUser()
    {
        showScreen();
        const std::shared_ptr<PlaceData> shared = m_screen->tile(0)->place();
        m_screen->tile(0)->shareButton()->click();
        ChoiceDialog *picker = nullptr;
        // The assignment inside the check is repeated until the open dialog is a ChoiceDialog;
        // afterwards "picker" points to it.
        QTRY_VERIFY((picker = qobject_cast<ChoiceDialog *>(openDialog())));
        QApplication::processEvents(); // the list lays its cards out on the next turn of the loop
        // The one entry is Ben, the only user Anna trusts.
        QCOMPARE(picker->list()->model()->rowCount(), 1);
        // The click goes to the viewport, because that is the widget of an item view that receives
        // the mouse, and cardRect() is used as a position in it.
        QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, picker->list()->cardRect(0).center());

        // The offer is written after the click has returned. The test waits up to ten seconds for
        // Ben's row, and must do so before it signs in as Ben.
        QTRY_COMPARE_WITH_TIMEOUT(
            rows(u"SELECT * FROM notifications WHERE \"userId\" = $1"_s, {m_ben.userId}).size(), std::size_t(1), 10000);

        // Ben finds the offer among his notifications, from Anna, for her place.
        m_session->signInAs(m_ben);
        Test::await(reloadNotifications());
        QCOMPARE(globalLists().notificationList.size(), 1);
        const NotificationData &offer = *globalLists().notificationList.first();
        QCOMPARE(offer.notificationClass, NotificationClass::placeShare);
        QCOMPARE(offer.sharedUserId, m_anna.userId);
        QCOMPARE(offer.sharedDataId, shared->id);
    }

    void publishButtonPublishesForEveryoneAfterYes()
    {
        showScreen();
        const std::shared_ptr<PlaceData> published = m_screen->tile(0)->place();
        m_screen->tile(0)->publishButton()->click();
        QTRY_VERIFY(openDialog());
        QPushButton *yes = nullptr;
        // Looks for the button by its text, and "yes" stays null if there is none.
        for (QPushButton *button : openDialog()->findChildren<QPushButton *>())
            yes = button->text() == u"yes"_s ? button : yes;
        QVERIFY(yes);
        yes->click();
        // As with sharing, the row must be there before the account changes; otherwise Ben could
        // read the list too early.
        QTRY_COMPARE_WITH_TIMEOUT(
            rows(u"SELECT * FROM \"placeDataShared\" WHERE id = $1"_s, {published->id}).size(), std::size_t(1), 10000);

        // Ben reads it through the backend as a published place of Anna.
        m_session->signInAs(m_ben);
        const auto everyone = Test::await(reloadSharedPlaces());
        const auto found = std::find_if(everyone.begin(), everyone.end(),
                                        [&](const auto &p) { return p->id == published->id; });
        // Stops the test if the place is missing, before the iterator is used below.
        QVERIFY(found != everyone.end());
        QCOMPARE((*found)->name, published->name);
        QCOMPARE((*found)->userId, m_anna.userId);
    }
};

} // namespace velumo

// As in the place editor's test, the macro needs the global namespace, and the moc output follows
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(velumo::PlacesScreenTest)
#include "places_screen_test.moc"
