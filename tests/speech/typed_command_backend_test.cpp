#include "platform/async.h"
#include "speech/scripted_speech.h"
#include "speech/speech_command_controller.h"
#include "speech/speech_facility.h"
#include "speech/typed_command_backend.h"

#include "support/test_data.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace velumo {

namespace {

/** Stands in for the popup: keeps each request and answers it when the test says so. */
class LineDesk {
public:
    struct Pending {
        TypedLineRequest request;
        OneShot answered;
        std::optional<QString> line;
        bool handedOver = false; ///< the answer went back to the asking backend
    };

    TypedLineAsker asker()
    {
        return [this](TypedLineRequest request) { return answerLater(this, std::move(request)); };
    }

    void answer(std::optional<QString> line)
    {
        QVERIFY(!pending.empty());
        Pending &last = *pending.back();
        last.line = std::move(line);
        last.answered.fire();
    }

    /** Every request was answered and its answer handed back: nothing of them is under way. */
    [[nodiscard]] bool allHandedOver() const
    {
        return std::all_of(pending.cbegin(), pending.cend(), [](const auto &slot) { return slot->handedOver; });
    }

    std::vector<std::unique_ptr<Pending>> pending;

private:
    static QCoro::Task<std::optional<QString>> answerLater(LineDesk *desk, TypedLineRequest request)
    {
        desk->pending.push_back(std::make_unique<Pending>());
        Pending *slot = desk->pending.back().get();
        slot->request = std::move(request);
        co_await slot->answered.wait();
        slot->handedOver = true;
        co_return std::optional<QString>(slot->line);
    }
};

} // namespace

class TypedCommandBackendTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    // Enter ends the utterance with the line, Escape without text, in either language.
    void lineEndsTheUtterance_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<std::optional<QString>>("line");
        QTest::addColumn<QString>("text");
        QTest::newRow("enter") << u"en-US"_s << std::optional<QString>(u"show charging stations"_s)
                               << u"show charging stations"_s;
        QTest::newRow("german") << u"de-DE"_s << std::optional<QString>(u"  Navigation beenden "_s)
                                << u"Navigation beenden"_s;
        QTest::newRow("escape") << u"en-US"_s << std::optional<QString>() << QString();
        QTest::newRow("empty line") << u"de-DE"_s << std::optional<QString>(QString()) << QString();
    }

    void lineEndsTheUtterance()
    {
        QFETCH(QString, locale);
        QFETCH(std::optional<QString>, line);
        LineDesk desk;
        auto ownTimer = std::make_unique<ManualSpeechTimer>();
        ManualSpeechTimer *timer = ownTimer.get();
        SpeechCommandController controller(locale, 3s, std::make_unique<TypedCommandBackend>(locale, desk.asker()),
                                           std::move(ownTimer));
        QSignalSpy statuses(&controller, &SpeechCommandController::statusChanged);

        controller.listen();
        QCOMPARE(desk.pending.size(), 1u);
        QCOMPARE(desk.pending[0]->request.locale, locale);
        // However long the driver types, no pause of silence ends the command half-typed.
        timer->advance(30s);
        QCOMPARE(controller.status(), SpeechStatus::listening);
        desk.answer(line);
        QTRY_COMPARE(controller.status(), SpeechStatus::paused);
        QTEST(controller.recognisedText(), "text");
        QCOMPARE(statuses.count(), 2);
    }

    // A stop while the line is asked for closes the input; an answer that still comes is dropped,
    // also when a new utterance asks again meanwhile.
    void stopClosesTheInput()
    {
        LineDesk desk;
        TypedCommandBackend backend(u"en-US"_s, desk.asker());
        QSignalSpy finals(&backend, &SpeechBackend::finalText);

        backend.start();
        QPointer<OneShot> cancelled = desk.pending[0]->request.cancelled;
        QVERIFY(cancelled && !cancelled->hasFired());
        backend.stop();
        QVERIFY(cancelled && cancelled->hasFired());

        backend.start();
        QCOMPARE(desk.pending.size(), 2u);
        QVERIFY(!desk.pending[1]->request.cancelled->hasFired());
        desk.pending[0]->line = u"navigation start"_s;
        desk.pending[0]->answered.fire();
        QCoreApplication::processEvents();
        QCOMPARE(finals.count(), 0);

        desk.answer(u"navigation stop"_s);
        QTRY_COMPARE(finals.count(), 1);
        QCOMPARE(finals.at(0).at(0).toString(), u"navigation stop"_s);
    }

    // Without a screen to ask on, the typed line ends each utterance without text at once instead
    // of leaving the controller listening.
    void withoutAskerTheUtteranceEndsEmpty()
    {
        setTypedCommandAsker(nullptr);
        setSpeechFacility(makeSystemSpeechFacility());
        SpeechCommandController controller(u"de-DE"_s, 3s);
        QVERIFY(dynamic_cast<TypedCommandBackend *>(&controller.backend()));
        controller.listen();
        QTRY_COMPARE(controller.status(), SpeechStatus::paused);
        QCOMPARE(controller.recognisedText(), QString());
        setSpeechFacility(nullptr);
    }

    // The German locale never gets the recogniser: there is no German model.
    void germanIsTyped()
    {
        LineDesk desk;
        setTypedCommandAsker(desk.asker());
        auto backend = makeSpeechBackend(u"de-DE"_s);
        QVERIFY(dynamic_cast<TypedCommandBackend *>(backend.get()));
        backend->start();
        QCOMPARE(desk.pending.size(), 1u);
        QCOMPARE(desk.pending[0]->request.locale, u"de-DE"_s);
        backend->stop();
        // The closed input answers nothing, as the popup does: the question ends within the test.
        desk.answer(std::nullopt);
        QTRY_VERIFY(desk.allHandedOver());
        setTypedCommandAsker(nullptr);
    }
};

} // namespace velumo

QTEST_GUILESS_MAIN(velumo::TypedCommandBackendTest)
#include "typed_command_backend_test.moc"
