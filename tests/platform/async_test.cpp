#include "platform/async.h"
#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QtTest>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

using namespace velumo;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
QCoro::Task<> throwAtOnce()
{
    throw std::runtime_error("boom at once");
    co_return;
}

QCoro::Task<int> throwLater()
{
    const std::chrono::milliseconds pause = 5ms;
    co_await QCoro::sleepFor(pause);
    throw std::runtime_error("boom later");
    co_return 0;
}

QCoro::Task<int> valueAfter(std::chrono::milliseconds delay, int value)
{
    co_await QCoro::sleepFor(delay);
    co_return value;
}

/** Waits until `release` fires, long after the caller gave up on it. */
QCoro::Task<int> late(OneShot *release)
{
    co_await release->wait();
    co_return 1;
}
} // namespace

class AsyncTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void unawaitedErrorReachesTheZoneLog()
    {
        Test::LogCapture capture;
        fireAndForget(throwAtOnce());
        fireAndForget(throwLater());
        QTRY_COMPARE(capture.errors().size(), 2);
        // Each with the stack it was thrown from, after the message.
        QVERIFY2(capture.errors().at(0).startsWith(u"Exception Zone Error: boom at once\n#0 "_s),
                 qPrintable(capture.errors().at(0)));
        QVERIFY2(capture.errors().at(1).startsWith(u"Exception Zone Error: boom later\n#0 "_s),
                 qPrintable(capture.errors().at(1)));
    }

    void timeoutGivesValueOrNothing()
    {
        QCOMPARE(Test::await(withTimeout(valueAfter(1ms, 7), 2s)), std::optional<int>(7));
        OneShot release;
        QCOMPARE(Test::await(withTimeout(late(&release), 20ms)), std::optional<int>());
        release.fire(); // the abandoned task still runs to its end, and its result is dropped
    }

    void timeoutPassesErrorsOn()
    {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Test::await(withTimeout(throwLater(), 2s)));
    }

    void timedOutTestAwaitLeavesTheLateTaskHarmless()
    {
        // The tests' own wait gives up; the task ends later and must not write into the gone wait
        // (the sanitizer build reports it when it does).
        OneShot release;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Test::await(late(&release), 10ms));
        release.fire();
        QTest::qWait(20);
    }
};

QTEST_GUILESS_MAIN(AsyncTest)
#include "async_test.moc"
