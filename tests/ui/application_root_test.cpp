/*
 * Exercises the application's root widget with real windows: scale factors, the loading overlay
 * and its spinner, error alerts, and the logging of exceptions and framework errors. Helper
 * classes provoke failures or count paint events, and the tests watch the effect through the
 * widget tree or a LogCapture. Painting, alerts and posted events need the event loop, hence the
 * waiting QTRY checks. The program has its own main() because the exception test depends on the
 * application class.
 */
#include "platform/log.h"
#include "support/log_capture.h"
#include "support/test_data.h"
#include "ui/application_root.h"
#include "ui/guarded_application.h"
#include "ui/loading_overlay.h"
#include "ui/screen_stack.h"
#include "ui/ui_scale.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

#include <stdexcept>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {
/** An object whose event handler fails, as a screen's slot might. */
class ThrowingReceiver : public QObject {
public:
    bool event(QEvent *event) override
    {
        // Other event types go to QObject as usual, so the receiver fails on request and not
        // during its ordinary life.
        if (event->type() == QEvent::User)
            throw std::runtime_error("handler failed");
        return QObject::event(event);
    }
};

// The guard is a local object and nothing here catches the exception, so hiding the overlay is
// left to its destructor during unwinding.
void failingOperation(QWidget *context)
{
    OverlayGuard overlay(context);
    throw std::runtime_error("load failed");
}

/** Counts the paint events of the widgets it watches. */
class PaintCounter : public QObject {
public:
    QHash<QObject *, int> paints;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        // Returning false passes the event on; the widgets still paint while being counted.
        return false;
    }
};

/** A screen of many widgets, filled with one colour, as a form under the spinner would be. */
QWidget *busyPage()
{
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    // The spinner test compares grabbed pixels with this exact colour, so change both together.
    palette.setColor(QPalette::Window, QColor(10, 200, 30));
    page->setPalette(palette);
    auto *column = new QVBoxLayout(page);
    for (int i = 0; i < 30; ++i)
        column->addWidget(new QLabel(u"row %1"_s.arg(i)));
    return page;
}
} // namespace

class ApplicationRootTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void resizingRecomputesTheScaleFactors()
    {
        ApplicationRoot root([] { return makePlaceholderPage(); });
        root.resize(820, 900);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        // 820 is twice the design width of 410, while 900 equals the design height.
        QCOMPARE(scaleSizedBoxWidth(), 2.0);
        QCOMPARE(scaleSizedBoxHeight(), 1.0);
        QCOMPARE(root.screens()->depth(), 1);
        QCOMPARE(root.screens()->top()->objectName(), u"startPlaceholder"_s);
    }

    void ringAndLogoStayConcentric_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("design") << QSize(410, 900);
        QTest::newRow("wide") << QSize(1920, 1080);
        QTest::newRow("odd") << QSize(333, 777);
        // Smaller than the ring itself: the expected centre is (15 - 10, 25 - 200) = (5, -175),
        // above the window, so the geometry must hold for negative coordinates too.
        QTest::newRow("tiny") << QSize(30, 50);
    }
    void ringAndLogoStayConcentric()
    {
        QFETCH(QSize, size);
        const QRect ring = LoadingOverlayContent::ringRect(size);
        const QRect logo = LoadingOverlayContent::logoRect(size);
        QCOMPARE(ring.size(), QSize(100, 100));
        QCOMPARE(logo.size(), QSize(70, 70));
        // Both centres lie 10 px left of the middle and 200 px above it (within integer rounding).
        const QPointF expected(size.width() / 2.0 - 10, size.height() / 2.0 - 200);
        // Odd sizes need the tolerance: a width of 333 puts the expected centre at 156.5, which a
        // 100 px wide rectangle at a whole position cannot meet.
        QVERIFY(qAbs(QRectF(ring).center().x() - expected.x()) <= 1.0);
        QVERIFY(qAbs(QRectF(ring).center().y() - expected.y()) <= 1.0);
        QVERIFY(qAbs(QRectF(logo).center().x() - expected.x()) <= 1.0);
        QVERIFY(qAbs(QRectF(logo).center().y() - expected.y()) <= 1.0);
    }

    void overlayIsHiddenWhenTheOperationFails()
    {
        ApplicationRoot root([] { return makePlaceholderPage(); });
        root.resize(410, 900);
        root.show();
        QWidget *page = root.screens()->top();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, failingOperation(page));
        QVERIFY(!root.overlayHost()->isOverlayShown());
        {
            // Shows that a guard on this page does raise the overlay; otherwise the check above
            // would also pass with an overlay that never appears.
            OverlayGuard overlay(page);
            QVERIFY(root.overlayHost()->isOverlayShown());
        }
        QVERIFY(!root.overlayHost()->isOverlayShown());
    }

    /** A turn of the loading ring repaints its disc alone, not the screen under it, and the disc shows
     *  that screen where it does not cover it. */
    void theSpinnerRepaintsOnlyItself()
    {
        ApplicationRoot root(busyPage);
        root.resize(410, 900);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        root.overlayHost()->showOverlay();
        LoadingSpinner *spinner = root.overlayHost()->spinner();
        // The backdrop must be in place and pending paints handled before counting starts, or the
        // first drawing of the overlay would be counted as repaints of other widgets.
        QTRY_VERIFY(spinner->hasBackdrop());
        QCoreApplication::processEvents();

        PaintCounter counter;
        root.installEventFilter(&counter);
        // findChildren() searches the whole tree but leaves out the root, which gets its filter
        // separately.
        for (QWidget *widget : root.findChildren<QWidget *>())
            widget->installEventFilter(&counter);
        spinner->setAngle(spinner->angle() + 90);
        QTRY_VERIFY(counter.paints.value(spinner) > 0);
        // With the spinner taken out, whatever is left was repainted needlessly; the class names
        // go into the failure message.
        counter.paints.remove(spinner);
        QStringList others;
        for (auto it = counter.paints.cbegin(); it != counter.paints.cend(); ++it)
            others.append(QString::fromLatin1(it.key()->metaObject()->className()));
        QVERIFY2(others.isEmpty(), qPrintable(others.join(u", "_s)));

        // The corner of the disc's square lies outside the disc: there the screen below shows.
        const QImage disc = root.grab(spinner->geometry()).toImage();
        QCOMPARE(disc.pixelColor(1, 1), QColor(10, 200, 30));
        QVERIFY(disc.pixelColor(50, 3) != QColor(10, 200, 30)); // the ring's top
    }

    void errorRecordsShowARedAlertWithoutSecrets()
    {
        ApplicationRoot root([] { return makePlaceholderPage(); });
        root.resize(410, 900);
        root.show();
        // Alerts are off for the rest of the program (see initTestCase), so they are on just for
        // this one record.
        LogAlertHub::instance().setEnabled(true);
        appLogger()->error("placeLoad: <b>bold</b> failed for key=abc123 (Authorization: Basic dXNlcjpzZWNyZXQ=)");
        LogAlertHub::instance().setEnabled(false);
        QLabel *alert = nullptr;
        // Searches again on each try until the label exists, and keeps the pointer for the checks
        // below.
        QTRY_VERIFY((alert = root.findChild<QLabel *>(u"errorAlert"_s)) != nullptr);
        QVERIFY(alert->text().startsWith(u"Error occurred\n"_s));
        QVERIFY(alert->text().contains(u"<b>bold</b>"_s)); // shown literally, never as markup
        QCOMPARE(alert->textFormat(), Qt::PlainText);
        QVERIFY(!alert->text().contains(u"abc123"_s));
        // Searched without the trailing "=", so the value is also noticed if only its padding were
        // cut off.
        QVERIFY(!alert->text().contains(u"dXNlcjpzZWNyZXQ"_s));
    }

    void exceptionsFromEventHandlersReachTheZoneLog()
    {
        Test::LogCapture capture;
        ThrowingReceiver receiver;
        // The event queue takes ownership of the event. The handler throws later, inside the event
        // loop that QTRY_COMPARE runs, not in this call.
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        QTRY_COMPARE(capture.errors().size(), 1);
        // The "#0 " after the line break requires a stack trace to follow the message.
        QVERIFY2(capture.errors().first().startsWith(u"Exception Zone Error: handler failed\n#0 "_s),
                 qPrintable(capture.errors().first()));
        // The loop goes on after the error.
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        QTRY_COMPARE(capture.errors().size(), 2);
    }

    void frameworkErrorsAreLoggedWithTheirType()
    {
        Test::LogCapture capture;
        // Calls the handler directly instead of logging through Qt, so the record is there on
        // return and no waiting is needed.
        onFrameworkError(QtCriticalMsg, u"layout broke"_s);
        QCOMPARE(capture.errors().size(), 1);
        QVERIFY2(capture.errors().first().startsWith(u"QtCriticalMsg: layout broke\n#0 "_s),
                 qPrintable(capture.errors().first()));
    }
};

int main(int argc, char **argv)
{
    // Stands in for QTEST_MAIN, which would create a plain QApplication. It must exist before any
    // widget is made, and the result of qExec() becomes the exit code, which is not zero when
    // tests fail.
    GuardedApplication app(argc, argv);
    ApplicationRootTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "application_root_test.moc"
