#include "platform/feature_module.h"
#include "platform/text_to_speech.h"
#include "platform/text_to_speech_module.h"

#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QTextToSpeech>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

/** Qt's text-to-speech in its feature module: a speaker exists exactly where an engine is installed
 *  (build machines have none), and a missing module means no speaker, never a failure. */
class TextToSpeechModuleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void speakerExistsWhereAnEngineDoes()
    {
        QString error;
        QVERIFY2(featureModuleFunction(u"text_to_speech"_s, text_to_speech::kModuleEntry, &error) != nullptr,
                 qPrintable(error));
        const std::unique_ptr<TextSpeaker> speaker = TextSpeaker::make(u"en_US"_s);
        QCOMPARE(speaker != nullptr, !QTextToSpeech::availableEngines().isEmpty());
        if (speaker && !speaker->failed())
            Test::await(speaker->speak(u"Hello"_s)); // ends, whether said or failed
    }

    void missingModuleGivesNoSpeaker()
    {
        const Test::LogCapture log;
        QVERIFY(TextSpeaker::make(u"en_US"_s, u"absent_text_to_speech"_s) == nullptr);
        QVERIFY(log.contains(u"The module absent_text_to_speech is missing"_s));
        QVERIFY(log.errors().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TextToSpeechModuleTest)
#include "text_to_speech_module_test.moc"
