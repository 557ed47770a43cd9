#include "ui/scrolling_text.h"

#include "support/test_data.h"

#include <QFontMetrics>
#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

/** The first column at or right of `from` that holds a light pixel. */
int firstLitColumn(const QImage &image, int from)
{
    for (int x = std::max(0, from); x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) > 128)
                return x;
    return -1;
}

} // namespace

class ScrollingTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void offset_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<int>("periodsPlus"); ///< the expected travel past whole periods, pixels
        QTest::addColumn<double>("expected");
        QTest::newRow("at-rest-at-first") << 40.0 << qint64(0) << 0 << 0.0;
        QTest::newRow("one-second") << 40.0 << qint64(1000) << 0 << -40.0;
        QTest::newRow("quarter-second") << 40.0 << qint64(250) << 0 << -10.0;
        QTest::newRow("stopped") << 0.0 << qint64(5000) << 0 << 0.0;
        // A whole period later it starts over: the next repetition stands where the first stood.
        QTest::newRow("one-period-later") << 40.0 << qint64(-1) << 0 << 0.0;
        QTest::newRow("period-and-ten") << 40.0 << qint64(-1) << 10 << -10.0;
    }
    void offset()
    {
        QFETCH(double, speed);
        QFETCH(qint64, elapsedMs);
        QFETCH(int, periodsPlus);
        QFETCH(double, expected);
        ScrollingText text(u"Ionity Adelzhausen"_s, speed, 150);
        const int period = QFontMetrics(text.font()).horizontalAdvance(u"Ionity Adelzhausen"_s) + 150;
        QCOMPARE(text.period(), period);
        if (elapsedMs < 0) // as long as one period plus the extra pixels takes
            elapsedMs = qint64((period + periodsPlus) * 1000 / speed);
        QVERIFY(qAbs(text.offsetAt(elapsedMs) - expected) < 0.5);
    }

    void paintsWhereTheClockSays()
    {
        qint64 now = 0;
        ScrollingText text(u"Augsburg"_s, 40.0, 150);
        text.setBackground(QColor(Qt::black));
        text.setTextStyle(TextStyle{20.0, 700, Qt::white, false, std::nullopt});
        text.setClock([&now] { return now; });
        text.resize(3 * text.period(), 40);
        QVERIFY(text.testAttribute(Qt::WA_OpaquePaintEvent));

        // The second repetition follows the first after the gap and moves left with the first.
        const int from = text.period() / 2;
        const int atRest = firstLitColumn(text.grab().toImage(), from);
        QVERIFY(atRest > from);
        QVERIFY(qAbs(atRest - text.period()) < 6);
        now = 500;
        QCOMPARE(firstLitColumn(text.grab().toImage(), from), atRest - 20);

        // A new text does not restart the scrolling.
        text.setText(u"Augsburg Hbf"_s);
        QCOMPARE(text.offsetAt(now), -20.0);
    }
};

} // namespace velumo

QTEST_MAIN(velumo::ScrollingTextTest)
#include "scrolling_text_test.moc"
