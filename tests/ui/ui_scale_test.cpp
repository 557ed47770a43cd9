/*
 * Checks how window size turns into four scale factors, how a factor absent from the set reads,
 * and when followers of the scale run. The factors are state shared by the whole process and
 * outlive a test function, so each test sets them itself before it reads any.
 */
#include "ui/ui_scale.h"
#include "support/test_data.h"

#include <QtTest>

#include <memory>

using namespace velumo;
using namespace Qt::StringLiterals;

class UiScaleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void followsTheWindowSize_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("font");
        QTest::addColumn<double>("boxWidth");
        QTest::addColumn<double>("boxHeight");
        QTest::newRow("design-size") << 410.0 << 900.0 << 1.0 << 1.0 << 1.0;
        // Width and height scale apart and stop at their own limits: 2000 / 410 is about 4.88 but
        // gives 3.0, while 1200 / 900 stays as it is. Font and icon stop at 1.3.
        QTest::newRow("large") << 2000.0 << 1200.0 << 1.3 << 3.0 << 1200.0 / 900.0;
        QTest::newRow("tiny") << 30.0 << 50.0 << 0.1 << 0.1 << 0.1;
        QTest::newRow("wide-catches-swapped-arguments") << 820.0 << 900.0 << 1.3 << 2.0 << 1.0;
        QTest::newRow("half") << 205.0 << 450.0 << 0.5 << 0.5 << 0.5;
    }
    void followsTheWindowSize()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, font);
        QFETCH(double, boxWidth);
        QFETCH(double, boxHeight);
        // Height comes first. In the 820 x 900 row a swap would give 900 / 410 for the width
        // instead of 2.0.
        updateUiScaleFactors(height, width);
        QCOMPARE(scaleFont(), font);
        QCOMPARE(scaleIcon(), font);
        QCOMPARE(scaleSizedBoxWidth(), boxWidth);
        QCOMPARE(scaleSizedBoxHeight(), boxHeight);
        QCOMPARE(uiScaleFactors().size(), 4);
    }

    void missingKeyReadsOne()
    {
        // The new set replaces the old one: an icon factor left from an earlier update must not
        // survive here.
        setUiScaleFactors({{u"font"_s, 0.5}});
        QCOMPARE(scaleFont(), 0.5);
        QCOMPARE(scaleIcon(), 1.0);
        QCOMPARE(scaleSizedBoxWidth(), 1.0);
        QCOMPARE(scaleSizedBoxHeight(), 1.0);
    }

    void followersRunOnARealChangeOnlyAndWhileTheyLive()
    {
        updateUiScaleFactors(900, 410);
        auto owner = std::make_unique<QObject>();
        QList<double> seen;
        followUiScale(owner.get(), [&seen] { seen.append(scaleIcon()); });
        QCOMPARE(seen, QList<double>({1.0})); // at once

        updateUiScaleFactors(900, 410); // the same factors: nothing to lay out again
        QCOMPARE(seen.size(), 1);
        updateUiScaleFactors(1200, 2000);
        QCOMPARE(seen, QList<double>({1.0, 1.3}));
        setUiScaleFactors({{u"icon"_s, 0.5}});
        QCOMPARE(seen, QList<double>({1.0, 1.3, 0.5}));

        owner.reset();
        // The icon factor really changes here, from 0.5 to 1.0, so a live follower would add a
        // fourth entry.
        updateUiScaleFactors(900, 410); // a follower that is gone is not called
        QCOMPARE(seen.size(), 3);
    }
};

QTEST_GUILESS_MAIN(UiScaleTest)
#include "ui_scale_test.moc"
