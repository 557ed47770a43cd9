/*
 * Follows a speech command controller through listening, paused and stopped without a microphone
 * or real waiting. A rig joins it to a scripted recogniser and a timer that moves only when told
 * to, so 2999 ms and 3000 ms can be told apart exactly. Most cases are rows of step texts run in
 * order, after which the logged statuses, the text and the recogniser's state are compared.
 * Separate tests call the controller from inside its own handlers, let the recogniser fail at its
 * start, and build the controller from the global speech facility.
 */
#include "speech/scripted_speech.h"
#include "speech/speech_command_controller.h"
#include "speech/speech_facility.h"

#include "support/test_data.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace velumo {

namespace {

/** A controller over a scripted recogniser and a manual timer, with a log of what it reported. */
struct Rig {
    // Both pointers belong to the controller, so they are valid only while it exists.
    ScriptedSpeechBackend *backend = nullptr;
    ManualSpeechTimer *timer = nullptr;
    std::unique_ptr<SpeechCommandController> controller;
    // Names in the order of the reports, repeats included: listening twice in a row gives two
    // entries.
    QStringList statuses;
    QStringList failures;

    explicit Rig(std::chrono::seconds pause = 3s)
    {
        auto ownBackend = std::make_unique<ScriptedSpeechBackend>();
        auto ownTimer = std::make_unique<ManualSpeechTimer>();
        // The raw pointers must be taken before the owners are moved into the controller.
        backend = ownBackend.get();
        timer = ownTimer.get();
        controller = std::make_unique<SpeechCommandController>(u"en-US"_s, pause, std::move(ownBackend),
                                                               std::move(ownTimer));
        // Connected before any step runs, so the first status is logged too. The handlers hold the
        // address of this rig, which must therefore stay where it was made.
        QObject::connect(controller.get(), &SpeechCommandController::statusChanged,
                         [this](SpeechStatus status) { statuses.append(speechStatusName(status)); });
        QObject::connect(controller.get(), &SpeechCommandController::recognitionFailed,
                         [this](const QString &error) { failures.append(error); });
    }

    /** Runs one step: "listen", "stop", "hear:<text>", "final:<text>", "fail:<error>", "wait:<ms>". */
    void run(const QString &step)
    {
        const QString verb = step.section(u':', 0, 0);
        // All that follows the first colon: "final:" yields an empty text, and so does a step
        // without a colon.
        const QString argument = step.section(u':', 1);
        if (verb == u"listen")
            controller->listen();
        else if (verb == u"stop")
            controller->stop();
        else if (verb == u"hear")
            backend->hear(argument);
        else if (verb == u"final")
            backend->finish(argument);
        else if (verb == u"fail")
            backend->fail(argument);
        else if (verb == u"wait")
            timer->advance(std::chrono::milliseconds(argument.toInt()));
        else
            QFAIL(qPrintable(u"unknown step "_s + step));
    }
};

} // namespace

class SpeechCommandControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    // What the controller reports and where it leaves the recogniser, for scripted utterances
    // with a pause of 3 s.
    void followsTheUtterance_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("recogniserRunning");
        // How often the recogniser was started, which tells a new utterance from one that merely
        // went on.
        QTest::addColumn<int>("starts");

        // Together with the next row this fixes the limit: 2999 ms still listen, and one more
        // millisecond makes the 3000 that pause.
        QTest::newRow("silence just short of the pause keeps listening")
            << QStringList{u"listen"_s, u"wait:2999"_s} << QStringList{u"listening"_s} << QString() << true << 1;
        QTest::newRow("silence for the pause pauses")
            << QStringList{u"listen"_s, u"wait:2999"_s, u"wait:1"_s}
            << QStringList{u"listening"_s, u"paused"_s} << QString() << false << 1;
        // In all 4999 ms pass, but only 2999 of them after the last word, and those alone count.
        QTest::newRow("new words start the pause again")
            << QStringList{u"listen"_s, u"wait:2000"_s, u"hear:navigation"_s, u"wait:2999"_s}
            << QStringList{u"listening"_s} << u"navigation"_s << true << 1;
        QTest::newRow("a later partial replaces the earlier one")
            << QStringList{u"listen"_s, u"hear:navigation st"_s, u"hear:navigation start"_s, u"wait:3000"_s}
            << QStringList{u"listening"_s, u"paused"_s} << u"navigation start"_s << false << 1;
        // There is no wait step, so the pause comes from the final text and not from the timer.
        QTest::newRow("a final text ends the utterance at once")
            << QStringList{u"listen"_s, u"hear:navi"_s, u"final:navigation stop"_s}
            << QStringList{u"listening"_s, u"paused"_s} << u"navigation stop"_s << false << 1;
        // The final text wins even when it is empty: the "navi" heard before is dropped. A
        // failure, in the next row, keeps it.
        QTest::newRow("an empty final text ends it without words")
            << QStringList{u"listen"_s, u"hear:navi"_s, u"final:"_s}
            << QStringList{u"listening"_s, u"paused"_s} << QString() << false << 1;
        QTest::newRow("a failure ends it and keeps the words heard")
            << QStringList{u"listen"_s, u"hear:last message"_s, u"fail:device lost"_s}
            << QStringList{u"listening"_s, u"paused"_s} << u"last message"_s << false << 1;
        // The wait goes well past 3000 ms; a timer left running would add "paused" after
        // "stopped".
        QTest::newRow("stop cancels the pause")
            << QStringList{u"listen"_s, u"hear:yes"_s, u"stop"_s, u"wait:10000"_s}
            << QStringList{u"listening"_s, u"stopped"_s} << u"yes"_s << false << 1;
        QTest::newRow("stop after the pause")
            << QStringList{u"listen"_s, u"wait:3000"_s, u"stop"_s}
            << QStringList{u"listening"_s, u"paused"_s, u"stopped"_s} << QString() << false << 1;
        // The first stop comes before any listening, so this also shows that a new controller
        // counts as stopped.
        QTest::newRow("stopping a stopped controller reports nothing")
            << QStringList{u"stop"_s, u"listen"_s, u"stop"_s, u"stop"_s}
            << QStringList{u"listening"_s, u"stopped"_s} << QString() << false << 1;
        // Partial text, final text and failure all come too late here, and none may change the
        // text or add a status.
        QTest::newRow("words after the pause are ignored")
            << QStringList{u"listen"_s, u"hear:no"_s, u"wait:3000"_s, u"hear:yes"_s, u"final:all messages"_s,
                           u"fail:late"_s}
            << QStringList{u"listening"_s, u"paused"_s} << u"no"_s << false << 1;
        QTest::newRow("listen forgets the last utterance")
            << QStringList{u"listen"_s, u"final:yes"_s, u"stop"_s, u"listen"_s}
            << QStringList{u"listening"_s, u"paused"_s, u"stopped"_s, u"listening"_s} << QString() << true << 2;
        // The second listen drops "hide" and the 2000 ms already waited, so the 2999 ms that
        // follow are still short of the pause. It is reported and starts the recogniser again
        // although the status stays the same.
        QTest::newRow("listen while listening starts a new utterance")
            << QStringList{u"listen"_s, u"wait:2000"_s, u"hear:hide"_s, u"listen"_s, u"wait:2999"_s}
            << QStringList{u"listening"_s, u"listening"_s} << QString() << true << 2;
    }

    void followsTheUtterance()
    {
        QFETCH(QStringList, steps);
        Rig rig;
        for (const QString &step : steps)
            rig.run(step);
        QTEST(rig.statuses, "statuses");
        QTEST(rig.controller->recognisedText(), "text");
        QTEST(rig.backend->isRunning(), "recogniserRunning");
        QTEST(rig.backend->startCount, "starts");
        // Listening must agree with the last reported status. Each row contains a listen step, so
        // there is a last one.
        QCOMPARE(rig.controller->isListening(), rig.statuses.last() == u"listening");
    }

    void reportsEachTextAndFailure()
    {
        Rig rig;
        QSignalSpy texts(rig.controller.get(), &SpeechCommandController::textRecognised);
        rig.controller->listen();
        rig.backend->hear(u"show"_s);
        rig.backend->hear(u"show charging"_s);
        rig.backend->fail(u"device lost"_s);
        // Comes after the failure has ended the utterance, so it must not raise the count of two.
        rig.backend->hear(u"late"_s);
        QCOMPARE(texts.count(), 2);
        // Each report carries the whole text so far, not just the added word.
        QCOMPARE(texts.at(1).at(0).toString(), u"show charging"_s);
        QCOMPARE(rig.failures, QStringList{u"device lost"_s});
    }

    // The owner answers "paused" with stop() and acts on the text at "stopped", from inside the
    // handlers: each utterance is acted on once, and listening again from there works.
    void ownerStopsAtThePauseAndActsOnce_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("silence") << u"wait:3000"_s;
        QTest::newRow("final text") << u"final:navigation start"_s;
    }

    void ownerStopsAtThePauseAndActsOnce()
    {
        QFETCH(QString, end);
        Rig rig;
        QStringList acted;
        // Allows one new start from inside the handler; the utterance after it ends for good.
        int restarts = 1;
        QObject::connect(rig.controller.get(), &SpeechCommandController::statusChanged, [&](SpeechStatus status) {
            if (status == SpeechStatus::paused) {
                // Called while "paused" is still being reported, so the controller has to cope
                // with a change of status inside its own signal.
                rig.controller->stop();
            } else if (status == SpeechStatus::stopped) {
                // Has to be read before listening again, which clears the text.
                acted.append(rig.controller->recognisedText());
                if (restarts-- > 0)
                    rig.controller->listen();
            }
        });
        rig.controller->listen();
        rig.run(u"hear:navigation start"_s);
        rig.run(end);
        QCOMPARE(acted, QStringList{u"navigation start"_s});
        QCOMPARE(rig.statuses, (QStringList{u"listening"_s, u"paused"_s, u"stopped"_s, u"listening"_s}));
        QVERIFY(rig.backend->isRunning());
        // The new utterance began inside the handlers of the old one. Whatever the controller
        // still does after they return must leave the new recogniser run and its timer alone.
        QVERIFY(rig.timer->isActive());

        // The second utterance has no words, so an empty text is acted on, and with the restart
        // used up the controller stays stopped.
        rig.run(u"wait:3000"_s);
        QCOMPARE(acted, (QStringList{u"navigation start"_s, QString()}));
        QCOMPARE(rig.controller->status(), SpeechStatus::stopped);
        QVERIFY(!rig.backend->isRunning());
    }

    // A recogniser that fails while it starts: listen() returns having reported listening only,
    // so its caller can mark the wait for a command before the utterance ends without text.
    void failureAtStartComesAfterListen()
    {
        Rig rig;
        rig.backend->failAtStart = u"no microphone"_s;
        rig.controller->listen();
        // Checked before the event loop runs: the failure has happened but is not reported yet.
        QCOMPARE(rig.statuses, QStringList{u"listening"_s});
        // Retrying runs the event loop, which delivers the failure.
        QTRY_COMPARE(rig.statuses, (QStringList{u"listening"_s, u"paused"_s}));
        QCOMPARE(rig.failures, QStringList{u"no microphone"_s});

        // Stopped before the event loop came round: the late failure belongs to nothing.
        rig.controller->listen();
        rig.controller->stop();
        // Gives a waiting failure its chance to arrive; without this the checks below would prove
        // nothing.
        QCoreApplication::processEvents();
        QCOMPARE(rig.statuses, (QStringList{u"listening"_s, u"paused"_s, u"listening"_s, u"stopped"_s}));
        QCOMPARE(rig.failures.size(), 1);
    }

    // The pause is a whole number of seconds from 1 to 86400. Fractions are cut off, so 4.9 gives
    // 4, while 0.5 would give 0 and is raised to 1.
    void pauseFromTheParameter_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("pause");
        QTest::newRow("default") << 3.0 << 3;
        QTest::newRow("truncated") << 4.9 << 4;
        QTest::newRow("below a second") << 0.5 << 1;
        QTest::newRow("negative") << -2.0 << 1;
        // Needs handling of its own, because comparisons with NaN are false and converting it to
        // an integer is undefined.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1;
        // Limited to one day.
        QTest::newRow("huge") << 1e12 << 86400;
    }

    void pauseFromTheParameter()
    {
        QFETCH(double, seconds);
        QTEST(static_cast<int>(speechPauseFromSeconds(seconds).count()), "pause");
    }

    void controllerFromTheFacility()
    {
        setSpeechFacility(std::make_unique<ScriptedSpeechFacility>());
        // The cast holds because this very type was installed on the line above.
        auto &facility = static_cast<ScriptedSpeechFacility &>(speechFacility());
        // Given neither a recogniser nor a timer, the controller gets both from the installed
        // facility.
        SpeechCommandController controller(u"de-DE"_s, 2s);
        QCOMPARE(facility.locales, QList<QString>{u"de-DE"_s});
        // Compares addresses: the controller must use the very object the facility made.
        QCOMPARE(facility.lastBackend(), &controller.backend());
        QCOMPARE(controller.locale(), u"de-DE"_s);

        controller.listen();
        facility.lastBackend()->hear(u"navigation beenden"_s);
        // With a pause of 2 s the limit is 2000 ms, reached by 1999 and then 1.
        facility.lastTimer()->advance(1999ms);
        QVERIFY(controller.isListening());
        facility.lastTimer()->advance(1ms);
        QCOMPARE(controller.status(), SpeechStatus::paused);
        QCOMPARE(controller.recognisedText(), u"navigation beenden"_s);
        // Takes the scripted facility out again for whatever runs later; the reference to it must
        // not be used after this.
        setSpeechFacility(nullptr);
    }
};

} // namespace velumo

QTEST_GUILESS_MAIN(velumo::SpeechCommandControllerTest)
#include "speech_command_controller_test.moc"
