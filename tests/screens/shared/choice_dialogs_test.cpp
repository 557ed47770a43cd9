/*
 * Drives the choice dialogs with simulated mouse and key input and checks which record they give
 * back, what their cards show and what a choice stores. Most tests start resultOf(), which opens a
 * dialog in a coroutine and turns its answer into text; openDialog() then finds the dialog, the
 * test acts on it, and Test::await() collects the answer. The backend session lasts for the whole
 * run, while init() builds a new user, two cars and a window for each test function and data row.
 * The cars are held in the database, in m_cars and in the global lists at once, so these must
 * agree when a test starts.
 */
#include "screens/shared/car_chooser_dialog.h"
#include "screens/shared/charging_station_choice_dialog.h"
#include "screens/shared/found_places_dialog.h"
#include "screens/shared/trusted_user_picker_dialog.h"

#include "backend/table_test_support.h"
#include "l10n/language_texts.h"
#include "support/test_data.h"
#include "ui/icon_button.h"
#include "ui/ui_scale.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

// Lets a test table hold the language as a column value. The macro has to stand outside the
// namespace, hence the qualified name.
Q_DECLARE_METATYPE(velumo::AppLanguages)

namespace velumo {

namespace {

PlaceData place(const QString &name, const QString &address)
{
    PlaceData record = PlaceData::empty();
    record.name = name;
    record.shortAddress = address;
    return record;
}

RoutePoint routePoint(const QString &name, const QString &address)
{
    RoutePoint point;
    point.routePointName = name;
    point.routePointFormattedAddress = address;
    return point;
}

// The id and the address are derived from the operator's name, so one argument identifies the
// station: "Op" gives the id "op" and the address "Op Straße 1".
ChargingStation station(const QString &operatorName, int available, int all)
{
    ChargingStation record = ChargingStation::init();
    record.stationId = operatorName.toLower();
    record.operatorName = operatorName;
    record.shortAddress = operatorName + u" Straße 1"_s;
    record.availableChargePoints = available;
    record.numberOfChargePoints = all;
    return record;
}

// Id, name and user name are separate arguments, so that two users can share a display name and
// still be told apart by id.
UserData trustedUser(const QString &id, const QString &name, const QString &userName)
{
    UserData user = UserData::init();
    user.id = id;
    user.name = name;
    user.userName = userName;
    return user;
}

/** Two hits of each kind, both named alike, so that only the chosen record tells them apart. */
QList<PlaceData> twoPlaces()
{
    return {place(u"Bakery"_s, u"Lange Straße 3, Stuttgart"_s), place(u"Bakery"_s, u"Königstraße 9, Stuttgart"_s)};
}
QList<RoutePoint> twoRoutePoints()
{
    return {routePoint(u"Lake"_s, u"Seestraße 1, Konstanz"_s), routePoint(u"Lake"_s, u"Seeweg 2, Lindau"_s)};
}
QList<ChargingStation> twoStations()
{
    // Unlike the places and route points, these two differ in name as well. The second has -1 free
    // points, which covers the unknown number: its card reads "? / 4 ".
    return {station(u"EnBW"_s, 2, 6), station(u"Ionity"_s, -1, 4)};
}

} // namespace

class ChoiceDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Test::TableSession> m_session;
    // The window in which the dialogs open and in which openDialogs() looks for them.
    std::unique_ptr<QWidget> m_window;
    Test::UserSession m_me;
    // The same shared records as in globalLists().carList. Index 1 is the active car at the start
    // of each test, and tests compare these pointers with currentCar.
    QList<std::shared_ptr<CarData>> m_cars;

    /** Opens the dialog of `kind` over `count` (0 or 2) entries and gives its result as text:
     *  "none", or the chosen record's distinguishing field. */
    QCoro::Task<QString> resultOf(QString kind, int count)
    {
        // Each list is built before its co_await: g++ 12 destroys a temporary of a conditional
        // expression inside a co_await twice.
        QWidget *context = m_window.get();
        // `kind` is a value and not a reference, since the coroutine stays suspended after the
        // caller's full expression has ended.
        if (kind == u"places"_s) {
            const QList<PlaceData> places = count ? twoPlaces() : QList<PlaceData>();
            // The coroutine runs up to this point during the call of resultOf(), so the dialog is
            // already open when the caller gets the task. It goes on when the dialog is answered.
            const auto chosen = co_await showFoundPlacesDialog(context, places);
            co_return chosen ? chosen->shortAddress : u"none"_s;
        }
        if (kind == u"route-points"_s) {
            const QList<RoutePoint> points = count ? twoRoutePoints() : QList<RoutePoint>();
            const auto chosen = co_await showFoundRoutePointsDialog(context, points);
            co_return chosen ? chosen->routePointFormattedAddress : u"none"_s;
        }
        if (kind == u"stations"_s) {
            const QList<ChargingStation> stations = count ? twoStations() : QList<ChargingStation>();
            const auto chosen = co_await showChargingStationChoiceDialog(context, stations);
            co_return chosen ? chosen->stationId : u"none"_s;
        }
        if (kind == u"cars"_s) {
            const QList<std::shared_ptr<CarData>> cars = count ? m_cars : QList<std::shared_ptr<CarData>>();
            const auto chosen = co_await showCarChooserDialog(context, cars);
            co_return chosen ? chosen->name : u"none"_s;
        }
        // Every kind not matched above ends here. Both users are called "Anna Demo", so only the
        // id in the result shows which one was chosen.
        QList<UserData> users;
        if (count)
            users = {trustedUser(u"u1"_s, u"Anna Demo"_s, u"anna"_s), trustedUser(u"u2"_s, u"Anna Demo"_s, u"anna2"_s)};
        const auto chosen = co_await showTrustedUserPickerDialog(context, users);
        co_return chosen ? chosen->id : u"none"_s;
    }

    // Gives null when no dialog is open, when more than one is, or when the one found is no
    // ChoiceDialog. A null check in a test therefore also catches a dialog that was opened twice.
    ChoiceDialog *openDialog()
    {
        const QList<AppDialog *> dialogs = openDialogs(m_window.get());
        return dialogs.size() == 1 ? qobject_cast<ChoiceDialog *>(dialogs.first()) : nullptr;
    }

    static void clickCard(ChoiceDialog *dialog, int row)
    {
        QApplication::processEvents(); // the list lays its cards out on the next turn of the loop
        ChoiceList *list = dialog->list();
        // The click goes to the viewport and not to the list itself, because an item view takes
        // its mouse input there and the card's rectangle is given in its coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->cardRect(row).center());
    }

    // A car without a row gives a null Json. Its "activeCar" is then null too, which equals
    // neither true nor false, so the waiting checks keep trying until their timeout.
    Json carRow(const QString &id)
    {
        const Json rows = m_session->fixture.sqlRows(u"SELECT * FROM \"carData\" WHERE id = $1"_s, {id});
        return rows.empty() ? Json() : rows[0];
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_session = std::make_unique<Test::TableSession>();
    }

    void init()
    {
        // Globals outlive a single test, so they are put back first. The empty scale factors undo
        // what cardsFollowTheScaleFactors() sets, and English is what most expected texts are
        // written in.
        resetGlobalData();
        setUiScaleFactors({});
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
        // Rows stored by earlier tests stay in the database; with a new user for each test they
        // belong to somebody else.
        m_me = m_session->fixture.newUser(u"chooser"_s);
        m_session->signInAs(m_me);
        // Two stored cars; the second is active.
        m_cars.clear();
        for (const QString &name : {u"Family car"_s, u"Small car"_s}) {
            auto car = std::make_shared<CarData>();
            car->name = name;
            car->description = name == u"Family car"_s ? u"ID. Buzz"_s : u"e-Up!"_s;
            // The row has to exist for the later PATCH to find a car to change. The description is
            // not stored; it lives only in the record in memory, from which the cards take it.
            m_session->insertRow(u"carData"_s, {{"id", car->id.toStdString()},
                                                {"userId", m_me.userId.toStdString()},
                                                {"name", car->name.toStdString()},
                                                {"activeCar", name == u"Small car"_s}});
            m_cars.append(car);
        }
        globalLists().carList = m_cars;
        // Matches the row stored with activeCar true, so memory and database start from the same
        // active car.
        globalLists().currentCar = m_cars[1];

        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 1024);
        m_window->show();
        m_window->activateWindow();
        // Without an active window QApplication::focusWidget() gives null, and the tests that send
        // Escape to it would have no target.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    // Destroys the window together with a dialog that a failed test may have left open in it, so
    // the next test starts with none.
    void cleanup() { m_window.reset(); }
    void cleanupTestCase() { m_session.reset(); }

    // Builds seven rows for each of the five kinds, 35 in all. An action is a word, or a word with
    // the row of the card it works on, such as "click-1".
    void dialogGivesTheChosenRecordOrNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("result");

        // The three lists run in parallel: index 1 is "route-points", where the second card gives
        // "Seeweg 2, Lindau" and the first "Seestraße 1, Konstanz".
        const QStringList kinds{u"places"_s, u"route-points"_s, u"stations"_s, u"cars"_s, u"trusted-users"_s};
        const QStringList second{u"Königstraße 9, Stuttgart"_s, u"Seeweg 2, Lindau"_s, u"ionity"_s, u"Small car"_s,
                                 u"u2"_s};
        const QStringList first{u"Lange Straße 3, Stuttgart"_s, u"Seestraße 1, Konstanz"_s, u"enbw"_s, u"Family car"_s,
                                u"u1"_s};
        for (qsizetype i = 0; i < kinds.size(); ++i) {
            const QString &kind = kinds[i];
            // The car chooser's close button gives the active car as it is.
            const QString closed = kind == u"cars"_s ? u"Small car"_s : u"none"_s;
            QTest::addRow("%s-choose-second", qPrintable(kind)) << kind << 2 << u"click-1"_s << second[i];
            QTest::addRow("%s-enter-on-first", qPrintable(kind)) << kind << 2 << u"enter-0"_s << first[i];
            QTest::addRow("%s-close-button", qPrintable(kind)) << kind << 2 << u"close"_s << closed;
            QTest::addRow("%s-escape", qPrintable(kind)) << kind << 2 << u"escape"_s << u"none"_s;
            QTest::addRow("%s-click-beside", qPrintable(kind)) << kind << 2 << u"beside"_s << u"none"_s;
            // With no entries the car chooser still answers "Small car" on close, since that
            // answer is the active car and does not come from the list.
            QTest::addRow("%s-empty-list-close", qPrintable(kind)) << kind << 0 << u"close"_s << closed;
            QTest::addRow("%s-empty-list-escape", qPrintable(kind)) << kind << 0 << u"escape"_s << u"none"_s;
        }
    }
    void dialogGivesTheChosenRecordOrNothing()
    {
        QFETCH(QString, kind);
        QFETCH(int, count);
        QFETCH(QString, action);
        QFETCH(QString, result);

        QCoro::Task<QString> task = resultOf(kind, count);
        ChoiceDialog *dialog = openDialog();
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->list()->model()->rowCount(), count);
        // The box keeps its size whatever the number of entries; the rows cover 0 and 2.
        QCOMPARE(dialog->content()->size(), kChoiceBoxSize);
        if (action.startsWith(u"click-"_s)) {
            // mid(6) drops the six characters of "click-", leaving "1" of "click-1". The prefix
            // "enter-" below has the same length.
            clickCard(dialog, action.mid(6).toInt());
        } else if (action.startsWith(u"enter-"_s)) {
            ChoiceList *list = dialog->list();
            // The keyboard way to choose: the list gets the focus, the card is made current
            // without a click, and Return confirms it.
            list->setFocus(Qt::TabFocusReason);
            list->setCurrentIndex(list->model()->index(action.mid(6).toInt(), 0));
            QTest::keyClick(list, Qt::Key_Return);
        } else if (action == u"close"_s) {
            auto *close = dialog->findChild<IconButton *>(u"closeButton"_s);
            QVERIFY(close != nullptr);
            QCOMPARE(close->glyph(), Icon::powerOff);
            QTest::mouseClick(close, Qt::LeftButton);
        } else if (action == u"escape"_s) {
            // The key goes to whatever widget has the focus, as a real key press would, and not
            // straight to the dialog.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            // The point (5, 5) lies near the corner of the dialog's parent. It has to stay outside
            // the choice box for this to count as a click beside it.
            QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        }
        QCOMPARE(Test::await(std::move(task), std::chrono::seconds(10)), result);
        // The answer alone is not enough: the dialog must also have left the window.
        QVERIFY(openDialogs(m_window.get()).isEmpty());
    }

    void entriesShowTheirRecordsTexts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<QStringList>>("lines");
        QTest::newRow("places") << u"places"_s << QStringList{u"Bakery"_s, u"Bakery"_s}
                                << QList<QStringList>{{u"Lange Straße 3, Stuttgart"_s},
                                                      {u"Königstraße 9, Stuttgart"_s}};
        QTest::newRow("route-points") << u"route-points"_s << QStringList{u"Lake"_s, u"Lake"_s}
                                      << QList<QStringList>{{u"Seestraße 1, Konstanz"_s}, {u"Seeweg 2, Lindau"_s}};
        // The space at the end of "2 / 6 " belongs to the expected text.
        QTest::newRow("stations") << u"stations"_s << QStringList{u"EnBW"_s, u"Ionity"_s}
                                  << QList<QStringList>{{u"EnBW Straße 1"_s, u"2 / 6 "_s},
                                                        {u"Ionity Straße 1"_s, u"? / 4 "_s}};
        QTest::newRow("cars") << u"cars"_s << QStringList{u"Family car"_s, u"Small car"_s}
                              << QList<QStringList>{{u"ID. Buzz"_s}, {u"e-Up!"_s}};
        // A user is shown in the title line alone, so the expected subtitle lists are empty. The
        // user name in the title is what separates the two equal names.
        QTest::newRow("trusted-users") << u"trusted-users"_s
                                       << QStringList{u"Anna Demo - anna"_s, u"Anna Demo - anna2"_s}
                                       << QList<QStringList>{{}, {}};
    }
    void entriesShowTheirRecordsTexts()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, titles);
        QFETCH(QList<QStringList>, lines);
        QCoro::Task<QString> task = resultOf(kind, 2);
        ChoiceDialog *dialog = openDialog();
        QVERIFY(dialog != nullptr);
        const QAbstractItemModel *model = dialog->list()->model();
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(model->index(row, 0).data(Qt::DisplayRole).toString(), titles[row]);
            QCOMPARE(model->index(row, 0).data(ChoiceListModel::SubtitleLinesRole).toStringList(), lines[row]);
            // Only the cars show a picture (the placeholder when a car has none of its own).
            QCOMPARE(model->index(row, 0).data(Qt::DecorationRole).isValid(), kind == u"cars"_s);
        }
        // Ends the dialog so that its coroutine finishes inside this test and is not left
        // suspended when the window is destroyed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(Test::await(std::move(task), std::chrono::seconds(10)), u"none"_s);
    }

    void titlesFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<AppLanguages>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("places-en") << u"places"_s << AppLanguages::en << u"Found places"_s;
        QTest::newRow("places-de") << u"places"_s << AppLanguages::de << u"Gefundene Orte"_s;
        QTest::newRow("route-points-de") << u"route-points"_s << AppLanguages::de << u"Gefundene Orte"_s;
        QTest::newRow("stations-en") << u"stations"_s << AppLanguages::en << u"Found charging stations"_s;
        QTest::newRow("stations-de") << u"stations"_s << AppLanguages::de << u"Gefundene Ladestationen"_s;
        QTest::newRow("cars-en") << u"cars"_s << AppLanguages::en << u"Car favorites"_s;
        QTest::newRow("cars-de") << u"cars"_s << AppLanguages::de << u"Fahrzeug Favoriten"_s;
        QTest::newRow("trusted-users-en") << u"trusted-users"_s << AppLanguages::en << u"Trusted users"_s;
        QTest::newRow("trusted-users-de") << u"trusted-users"_s << AppLanguages::de << u"Vertrauenspersonen"_s;
    }
    void titlesFollowTheLanguage()
    {
        QFETCH(QString, kind);
        QFETCH(AppLanguages, language);
        QFETCH(QString, title);
        // Replaces the English set by init(), and does so before the dialog is built, because the
        // title is read from the dialog as it opens.
        setLanguageTexts(globalData().languageTexts, language, nullptr);
        QCoro::Task<QString> task = resultOf(kind, 2);
        ChoiceDialog *dialog = openDialog();
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->titleLabel()->text(), title);
        // Plain text keeps the label from guessing whether its text is markup.
        QCOMPARE(dialog->titleLabel()->textFormat(), Qt::PlainText);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(Test::await(std::move(task), std::chrono::seconds(10)), u"none"_s);
    }

    void availabilityTextShowsFreeOfAllPoints_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("all");
        QTest::addColumn<QString>("text");
        // Zero and negative numbers are different cases: 0 of 6 means that no point is free and
        // reads "0 / 6 ", while -1 and -7 both mean unknown and read "?".
        QTest::newRow("two-of-six") << 2 << 6 << u"2 / 6 "_s;
        QTest::newRow("none-free-is-zero") << 0 << 6 << u"0 / 6 "_s;
        QTest::newRow("unknown-is-question-mark") << -1 << 6 << u"? / 6 "_s;
        QTest::newRow("any-negative-is-unknown") << -7 << 2 << u"? / 2 "_s;
    }
    void availabilityTextShowsFreeOfAllPoints()
    {
        QFETCH(int, available);
        QFETCH(int, all);
        QFETCH(QString, text);
        QCOMPARE(availabilityText(station(u"Op"_s, available, all)), text);
    }

    void userLineKeepsTheSeparatorAroundEmptyNames()
    {
        // The dialog is only constructed, not shown, since its model can be read without a window.
        // One user lacks the name and the other the user name, and " - " stays in both texts.
        TrustedUserPickerDialog dialog({trustedUser(u"a"_s, QString(), u"anna"_s), trustedUser(u"b"_s, u"Ben"_s, {})});
        const QAbstractItemModel *model = dialog.list()->model();
        QCOMPARE(model->index(0, 0).data().toString(), u" - anna"_s);
        QCOMPARE(model->index(1, 0).data().toString(), u"Ben - "_s);
    }

    // Choosing the car that is already active counts as a choice too and is stored like any other.
    void choosingACarMakesItActiveAndStoresIt_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("another-car") << 0;
        QTest::newRow("the-active-car-again") << 1;
    }
    void choosingACarMakesItActiveAndStoresIt()
    {
        QFETCH(int, row);
        // Drops the requests made by init(), so that the PATCH counted below can come only from
        // the choice.
        m_session->clearRequests();
        QCoro::Task<QString> task = resultOf(u"cars"_s, 2);
        clickCard(openDialog(), row);
        QCOMPARE(Test::await(std::move(task), std::chrono::seconds(10)), m_cars[row]->name);
        // Active at once; stored without being waited for.
        QCOMPARE(globalLists().currentCar, m_cars[row]);
        const auto patchedCars = [this] { return m_session->requestLines().filter(u"PATCH carData"_s).size(); };
        // The check is repeated while the event loop runs, which lets the storing proceed although
        // nothing awaits it.
        QTRY_VERIFY_WITH_TIMEOUT(patchedCars() > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(carRow(m_cars[row]->id)["activeCar"] == Json(true), 10000);
        // With two cars 1 - row is the other one: row 0 checks car 1, which was active before and
        // must now be stored as inactive.
        QTRY_VERIFY_WITH_TIMEOUT(carRow(m_cars[1 - row]->id)["activeCar"] == Json(false), 10000);
    }

    void dismissingTheCarChooserChangesNothing()
    {
        m_session->clearRequests();
        QCoro::Task<QString> task = resultOf(u"cars"_s, 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(Test::await(std::move(task), std::chrono::seconds(10)), u"none"_s);
        QCOMPARE(globalLists().currentCar, m_cars[1]);
        // Neither car may be written, so the list of requests has to be empty altogether and not
        // merely free of PATCH lines.
        QVERIFY(m_session->requestLines().isEmpty());
    }

    void cardsFollowTheScaleFactors()
    {
        QCoro::Task<QString> task = resultOf(u"cars"_s, 2);
        ChoiceDialog *dialog = openDialog();
        QVERIFY(dialog != nullptr);
        ChoiceList *list = dialog->list();
        QCOMPARE(list->cardDelegate()->pictureSide(), 20);
        const int before = list->sizeHintForRow(0);

        // The factors change while the dialog is open, so the existing cards have to take them up.
        // The picture side goes from 20 to 20 × 1.3 = 26.
        setUiScaleFactors({{u"icon"_s, 1.3}, {u"sizedboxwidth"_s, 2.0}, {u"sizedboxheight"_s, 2.0}});
        QCOMPARE(list->cardDelegate()->pictureSide(), 26);
        QVERIFY2(list->sizeHintForRow(0) > before, qPrintable(QString::number(list->sizeHintForRow(0))));
        // The size hint changes at once, but the cards are laid out on the next turn of the loop;
        // without it the rectangle would still have the old height.
        QApplication::processEvents();
        QCOMPARE(list->cardRect(0).height(), list->sizeHintForRow(0));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(Test::await(std::move(task), std::chrono::seconds(10)), u"none"_s);
    }

    void pickerOffersTheFreshTrustedUsers()
    {
        // The signed-in user trusts one other user, whose public profile the directory shows.
        const Test::UserSession ben = m_session->fixture.newUser(u"ben"_s);
        m_session->insertRow(u"userData"_s, {{"id", ben.userId.toStdString()},
                                             {"name", "Ben Demo"},
                                             {"userName", "ben"},
                                             {"denyAllSocialContacts", false}});
        m_session->insertRow(
            u"userData"_s,
            {{"id", m_me.userId.toStdString()}, {"name", "Anna Demo"}, {"trustedUsers", ben.userId.toStdString()}});
        QCoro::Task<std::optional<UserData>> task = pickTrustedUser(m_window.get());
        // Unlike the dialogs started by resultOf(), this one appears only after the trusted users
        // were loaded from the backend, so the test has to wait for it.
        QTRY_VERIFY_WITH_TIMEOUT(openDialog() != nullptr, 10000);
        ChoiceDialog *dialog = openDialog();
        QCOMPARE(dialog->list()->model()->rowCount(), 1);
        QCOMPARE(dialog->list()->model()->index(0, 0).data().toString(), u"Ben Demo - ben"_s);
        clickCard(dialog, 0);
        const std::optional<UserData> picked = Test::await(std::move(task), std::chrono::seconds(10));
        QVERIFY(picked.has_value());
        QCOMPARE(picked->id, ben.userId);
    }

    void pickerOfAUserWithoutTrustedUsersIsEmpty()
    {
        m_session->insertRow(u"userData"_s, {{"id", m_me.userId.toStdString()}, {"trustedUsers", ""}});
        QCoro::Task<std::optional<UserData>> task = pickTrustedUser(m_window.get());
        QTRY_VERIFY_WITH_TIMEOUT(openDialog() != nullptr, 10000);
        // The dialog opens even when there is nobody to choose, and closing it gives no user.
        QCOMPARE(openDialog()->list()->model()->rowCount(), 0);
        QTest::mouseClick(openDialog()->findChild<IconButton *>(u"closeButton"_s), Qt::LeftButton);
        QVERIFY(!Test::await(std::move(task), std::chrono::seconds(10)).has_value());
    }

    void pickerOpensNothingWhenItsScreenClosedDuringTheLoad()
    {
        m_session->insertRow(u"userData"_s, {{"id", m_me.userId.toStdString()}, {"trustedUsers", ""}});
        auto *screen = new QWidget(m_window.get());
        QCoro::Task<std::optional<UserData>> task = pickTrustedUser(screen);
        // The screen goes away right after the call, before the event loop has turned, so the load
        // is still under way. The task must then end by itself without a user and without opening
        // a dialog.
        delete screen;
        QVERIFY(!Test::await(std::move(task), std::chrono::seconds(10)).has_value());
        QVERIFY(openDialogs(m_window.get()).isEmpty());
    }
};

} // namespace velumo

// Generates a main() that creates the QApplication and runs the private slots as tests, with
// init() and cleanup() around each. The moc file is included because the Q_OBJECT class is defined
// in a .cpp file.
QTEST_MAIN(velumo::ChoiceDialogsTest)
#include "choice_dialogs_test.moc"
