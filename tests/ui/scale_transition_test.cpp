/*
 * Drives screens through opening and closing on a real, shown root window and checks what the
 * opener gets back. Opening returns a task that stays pending while the screen is up and ends with
 * the value given on closing, or with an empty one. The tests read the screen stack for the order
 * of screens and the transition layer for the animation, waiting for the layer before they check
 * what holds only after it has ended. Each test gets a new root, so no screen is left over from
 * the one before.
 */
#include "support/await.h"
#include "support/test_data.h"
#include "ui/application_root.h"
#include "ui/scale_transition.h"
#include "ui/screen_stack.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace velumo;
using namespace Qt::StringLiterals;

class ScaleTransitionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void init()
    {
        m_root = std::make_unique<ApplicationRoot>([] {
            auto *home = new QLabel(u"home"_s);
            home->setObjectName(u"home"_s);
            return home;
        });
        m_root->resize(410, 900);
        m_root->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
        // The label is built inside the root's factory, so it is found again by its object name.
        m_home = m_root->findChild<QLabel *>(u"home"_s);
        QVERIFY(m_home);
    }
    void cleanup() { m_root.reset(); }

    void closedScreenHandsBackItsValueAndKeepsTheOneBeneath()
    {
        auto *editor = new QLabel(u"editor"_s);
        // The guarded pointer turns null when the label is deleted, which the last check of this
        // test relies on.
        QPointer<QLabel> opened(editor);
        QCoro::Task<QVariant> result = navigateWithScaleTransition(m_home, editor);
        ScreenStack *stack = m_root->screens();
        QCOMPARE(stack->depth(), 2);
        QCOMPARE(stack->top(), editor);
        QVERIFY(!result.isReady());
        waitForTransition();
        QCOMPARE(stack->currentWidget(), editor);
        QVERIFY(m_home); // the screen beneath stays alive, with its state

        closeScreen(editor, 42);
        QCOMPARE(Test::await(std::move(result), std::chrono::seconds(5)), QVariant(42));
        QCOMPARE(stack->depth(), 1);
        QCOMPARE(stack->currentWidget(), m_home.data());
        waitForTransition();
        // Deferred deletions are handled by an event loop, so they are sent by hand before
        // checking that the closed screen is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(opened.isNull());
    }

    void screensOpenOnTopOfEachOther()
    {
        auto *first = new QLabel(u"first"_s);
        auto *second = new QLabel(u"second"_s);
        QCoro::Task<QVariant> firstResult = navigateWithScaleTransition(m_root.get(), first);
        QCoro::Task<QVariant> secondResult = navigateWithScaleTransition(first, second);
        // Home, first and second make three.
        QCOMPARE(m_root->screens()->depth(), 3);
        closeScreen(second, u"done"_s);
        QCOMPARE(Test::await(std::move(secondResult), std::chrono::seconds(5)), QVariant(u"done"_s));
        // Closing the upper screen must answer its own opener only; the lower one keeps waiting.
        QVERIFY(!firstResult.isReady());
        QCOMPARE(m_root->screens()->top(), first);
        // Closed without a value, the opener gets an empty one.
        closeScreen(first);
        QVERIFY(!Test::await(std::move(firstResult), std::chrono::seconds(5)).isValid());
    }

    void destroyedScreenStillAnswersItsOpener()
    {
        auto *screen = new QLabel(u"gone"_s);
        QCoro::Task<QVariant> result = navigateWithScaleTransition(m_home, screen);
        // The screen goes away without closeScreen(). Its opener must still be resumed, with an
        // invalid value, or it would wait for good.
        delete screen;
        QVERIFY(!Test::await(std::move(result), std::chrono::seconds(5)).isValid());
    }

    void transitionGrowsPastFullSizeBeforeItSettles()
    {
        ScaleTransitionLayer *layer = ScaleTransitionLayer::of(m_root->screens());
        QList<double> scales;
        // Connected before the screen opens, so that the first scale step is not missed.
        connect(layer, &ScaleTransitionLayer::scaleChanged, this, [&scales](double scale) { scales.append(scale); });
        auto *screen = new QLabel(u"grows"_s);
        QCoro::Task<QVariant> result = navigateWithScaleTransition(m_home, screen);
        QVERIFY(layer->isRunning());
        QVERIFY(layer->isVisible());
        waitForTransition();
        QVERIFY(!layer->isVisible());
        QVERIFY(!scales.isEmpty());
        QVERIFY(scales.first() < 0.9);
        QVERIFY(*std::max_element(scales.begin(), scales.end()) > 1.0);
        // The scale must end at exactly full size, or the settled screen would stay slightly
        // enlarged or shrunk.
        QCOMPARE(scales.last(), 1.0);
        closeScreen(screen);
        Test::await(std::move(result), std::chrono::seconds(5));
    }

    void curveOvershootsAndEndsAtItsTarget()
    {
        const QEasingCurve curve = scaleTransitionCurve();
        QCOMPARE(curve.valueForProgress(0.0), 0.0);
        QCOMPARE(curve.valueForProgress(1.0), 1.0);
        double peak = 0.0;
        // Samples 101 points from 0.00 to 1.00; starting the peak at 0 is enough, as only values
        // above 1.05 matter.
        for (int i = 0; i <= 100; ++i)
            peak = std::max(peak, curve.valueForProgress(i / 100.0));
        QVERIFY(peak > 1.05);
        QVERIFY(curve.valueForProgress(0.2) > 0.5); // quick start
    }

private:
    void waitForTransition()
    {
        ScaleTransitionLayer *layer = ScaleTransitionLayer::of(m_root->screens());
        // A spy sees only signals sent after its creation, so waiting on a finished transition
        // would time out and fail. A failed QVERIFY here leaves just this helper; the calling test
        // is marked failed but runs on.
        if (layer->isRunning()) {
            QSignalSpy finished(layer, &ScaleTransitionLayer::finished);
            QVERIFY(finished.wait(kScaleTransitionMs * 10));
        }
    }

    std::unique_ptr<ApplicationRoot> m_root;
    // Belongs to the root's widgets and turns null when cleanup() destroys them.
    QPointer<QLabel> m_home;
};

QTEST_MAIN(ScaleTransitionTest)
#include "scale_transition_test.moc"
