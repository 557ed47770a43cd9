/*
 * Drives the screen for editing a personal route with real widgets: it shows a stored route, adds
 * a stop, reorders points by dragging, removes one by swiping and follows the scale factors. Mouse
 * events go straight to the widgets, and the results are read both from the rows and from the
 * route held by the screen's controller. Rows are waited for after a change, because the list may
 * rebuild them later than the route changes.
 */
#include "screens/route/personal_route_edit_screen.h"
#include "screens/route/route_point_list_view.h"

#include "core/global_data.h"
#include "l10n/language_texts.h"
#include "support/test_data.h"
#include "ui/app_text_field.h"
#include "ui/icon_button.h"
#include "ui/route_point_input_row.h"
#include "ui/screen_frame.h"
#include "ui/ui_scale.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

// Gives Home, Ulm and Augsburg in that order. A new RouteData already holds its start and
// destination, so inserting at index 1 puts the stopover between them and moves the destination to
// index 2.
std::shared_ptr<RouteData> storedRoute()
{
    auto route = std::make_shared<RouteData>();
    route->modelState = ModelState::filled;
    route->routeName = u"Commute"_s;
    route->routeCardColor = Color{0xFF2B5462};
    RoutePoint middle;
    middle.modelState = ModelState::filled;
    middle.routePointName = u"Ulm"_s;
    middle.routePointType = RoutePointType::stopover;
    route->routePoints.insert(1, middle);
    route->routePoints[0].routePointName = u"Home"_s;
    route->routePoints[2].routePointName = u"Augsburg"_s;
    return route;
}

void sendMouse(QWidget *widget, QEvent::Type type, QPoint local)
{
    const QPointF global = widget->mapToGlobal(QPointF(local));
    // Qt's buttons value is the state after the event, so a release reports no button held, while
    // press and move report the left one.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class PersonalRouteEditScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
    }

    void showsTheRouteAndItsRows()
    {
        PersonalRouteEditScreen screen(storedRoute(), {});
        screen.resize(410, 900);
        screen.show();
        QCOMPARE(screen.nameField()->text(), u"Commute"_s);
        QCOMPARE(screen.card()->color(), QColor::fromRgba(0xFF2B5462));
        const QList<RoutePointInputRow *> &rows = screen.pointList()->rows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0]->field()->text(), u"Home"_s);
        // Stopovers are numbered from 1 apart from the start, so the row at index 1 is labelled
        // "1.".
        QCOMPARE(rows[1]->field()->label(), u"1. Stop over - Ulm"_s);
        QCOMPARE(rows[0]->locationButton()->glyph(), Icon::crosshairsGps);
        QCOMPARE(rows[1]->locationButton()->glyph(), Icon::evStation);

        screen.addButton()->click();
        QTRY_COMPARE(screen.pointList()->rows().size(), 4);
        // The new stop goes in before the destination, which moves from index 2 to 3.
        QCOMPARE(screen.pointList()->rows()[3]->field()->text(), u"Augsburg"_s);
    }

    void dragHandleMovesAndSwipeRemoves()
    {
        PersonalRouteEditScreen screen(storedRoute(), {});
        screen.resize(410, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        RoutePointListView *list = screen.pointList();
        // The destination's handle, dropped above the first row: it becomes the start.
        QWidget *handle = list->dragHandle(2);
        sendMouse(handle, QEvent::MouseButtonPress, handle->rect().center());
        // The drop position is 2 pixels below the top of the first row. It is converted to the
        // handle's own coordinates because the handle receives the move and the release.
        const QPoint above = handle->mapFrom(list, QPoint(5, list->rows()[0]->geometry().top() + 2));
        sendMouse(handle, QEvent::MouseMove, above);
        sendMouse(handle, QEvent::MouseButtonRelease, above);
        QTRY_COMPARE(list->rows().size(), 3);
        QTRY_COMPARE(list->rows()[0]->field()->text(), u"Augsburg"_s);
        const RouteData &route = *screen.controller().route();
        // Home, Ulm, Augsburg has become Augsburg, Home, Ulm. Types follow position, not the
        // point, so the former stopover Ulm is now the destination.
        QCOMPARE(route.routePoints[0].routePointType, RoutePointType::start);
        QCOMPARE(route.routePoints[2].routePointName, u"Ulm"_s);
        QCOMPARE(route.routePoints[2].routePointType, RoutePointType::destination);

        // A sideways swipe over the first row is refused, over a middle row it removes the point.
        for (int row : {0, 1}) {
            RoutePointInputRow *widget = list->rows()[row];
            // The swipe covers nearly the whole row: at a width of 390 it runs from x = 4 to x =
            // 386, at the same height.
            const QPoint start(4, widget->height() / 2);
            sendMouse(widget, QEvent::MouseButtonPress, start);
            sendMouse(widget, QEvent::MouseButtonRelease, start + QPoint(widget->width() - 8, 0));
        }
        QTRY_COMPARE(screen.controller().route()->routePoints.size(), 2);
        QTRY_COMPARE(list->rows().size(), 2);
        // Home stood in the middle after the drag, so it is the one removed and Ulm moves up to
        // index 1.
        QCOMPARE(list->rows()[1]->field()->text(), u"Ulm"_s);
    }

    void followsTheScaleFactors()
    {
        PersonalRouteEditScreen screen(storedRoute(), {});
        // Sets a known starting size, since the factors live outside the screen. The same screen
        // must then enlarge its glyphs when both sides double, and the first size is set again at
        // the end.
        updateUiScaleFactors(900, 410);
        const int before = screen.saveButton()->glyphSize();
        updateUiScaleFactors(1800, 820);
        QVERIFY(screen.saveButton()->glyphSize() > before);
        updateUiScaleFactors(900, 410);
    }
};

} // namespace velumo

QTEST_MAIN(velumo::PersonalRouteEditScreenTest)
#include "personal_route_edit_screen_test.moc"
