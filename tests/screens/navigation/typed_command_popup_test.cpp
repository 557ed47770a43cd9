/*
 * Drives the typed command popup as a user would, with simulated keys on a real host widget, and
 * checks the optional line each question ends with. A test starts a question, which stays pending
 * while the popup is found among the host's children, then ends it by key, cancellation, loss of
 * the host or a controller stop, and awaits the answer. The later tests go through the installed
 * asker and the speech controller instead of calling the popup function directly. The language
 * texts, the asker and its host are program-wide state, so tests put back what they change.
 */
#include "screens/navigation/typed_command_popup.h"

#include "core/global_data.h"
#include "l10n/language_texts.h"
#include "platform/async.h"
#include "speech/scripted_speech.h"
#include "speech/speech_command_controller.h"

#include "support/await.h"
#include "support/test_data.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace velumo {

namespace {

// Gives null unless exactly one popup exists below the host and it is visible, so a leftover popup
// fails a test just as a missing one does. The search is recursive: a popup on a nested host is
// also found from the outer widget.
TypedCommandPopup *openPopup(QWidget &host)
{
    const auto popups = host.findChildren<TypedCommandPopup *>();
    return popups.size() == 1 && popups[0]->isVisible() ? popups[0] : nullptr;
}

} // namespace

// Qt Test runs init and cleanup around each test function and each data row, so every case gets
// its own host window.
class TypedCommandPopupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void init()
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(410, 900);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    }

    void cleanup()
    {
        // Destroying the host also destroys any popup a failed test left open. In
        // hostGoneEndsTheQuestion the pointer is already null here, and the reset does nothing.
        m_host.reset();
        // The German row changes the shared texts; without this, later tests would inherit them.
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
    }

    // Keys typed into the real field: Enter gives the line, Escape nothing; the prompt is the
    // waiting line of the language in use.
    void keysEndTheLine_data()
    {
        QTest::addColumn<AppLanguages>("language");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        // An empty optional means no line was entered, which differs from an optional holding an
        // empty string.
        QTest::addColumn<std::optional<QString>>("line");
        QTest::newRow("enter") << AppLanguages::en << u"show charging stations"_s << int(Qt::Key_Return)
                               << std::optional<QString>(u"show charging stations"_s);
        // Key_Enter is the keypad key and Key_Return the main one, so the two rows cover both.
        QTest::newRow("german enter") << AppLanguages::de << u"Navigation beenden"_s << int(Qt::Key_Enter)
                                      << std::optional<QString>(u"Navigation beenden"_s);
        QTest::newRow("escape") << AppLanguages::en << u"last message"_s << int(Qt::Key_Escape)
                                << std::optional<QString>();
    }

    void keysEndTheLine()
    {
        QFETCH(AppLanguages, language);
        QFETCH(QString, typed);
        QFETCH(int, key);
        // The texts must be set before asking, as the prompt is compared with them once the popup
        // is open.
        setLanguageTexts(globalData().languageTexts, language, nullptr);

        auto asking = askTypedCommand(m_host.get(), TypedLineRequest{u"en-US"_s, {}});
        TypedCommandPopup *popup = openPopup(*m_host);
        QVERIFY(popup);
        QCOMPARE(popup->prompt()->text(), globalData().languageTexts.waitingForSpeechCommand);
        QVERIFY(popup->geometry().bottom() <= m_host->height());
        QTest::keyClicks(popup->field(), typed);
        QTest::keyClick(popup->field(), static_cast<Qt::Key>(key));
        // Compares the awaited answer with the "line" column of the current row.
        QTEST(Test::await(std::move(asking)), "line");
        // Polls, because the popup may be removed a little after the answer arrives.
        QTRY_VERIFY(m_host->findChildren<TypedCommandPopup *>().isEmpty());
    }

    // A cancelled request closes the popup without a line, also one cancelled before it opened.
    void cancelClosesThePopup()
    {
        OneShot cancelled;
        auto asking = askTypedCommand(m_host.get(), TypedLineRequest{u"de-DE"_s, &cancelled});
        QVERIFY(openPopup(*m_host));
        QTest::keyClicks(openPopup(*m_host)->field(), u"ja"_s);
        cancelled.fire();
        QCOMPARE(Test::await(std::move(asking)), std::optional<QString>());
        QTRY_VERIFY(m_host->findChildren<TypedCommandPopup *>().isEmpty());

        // Reuses the signal fired above, so this request is cancelled from the start. The check
        // after it does not poll: no popup may remain once the answer is there.
        QCOMPARE(Test::await(askTypedCommand(m_host.get(), TypedLineRequest{u"de-DE"_s, &cancelled})),
                 std::optional<QString>());
        QVERIFY(m_host->findChildren<TypedCommandPopup *>().isEmpty());
    }

    // The host going away ends the question instead of leaving it waiting for ever.
    void hostGoneEndsTheQuestion()
    {
        auto asking = askTypedCommand(m_host.get(), TypedLineRequest{u"en-US"_s, {}});
        QVERIFY(openPopup(*m_host));
        m_host.reset();
        QCOMPARE(Test::await(std::move(asking)), std::optional<QString>());
    }

    // The installed asker opens over the host set for it, in the part it leaves free, and over the
    // active window again once that host is gone.
    void installedPopupOpensOverItsHostBesideItsControls()
    {
        installTypedCommandPopup();
        auto host = std::make_unique<QWidget>(m_host.get());
        host->setGeometry(0, 0, 410, 900);
        host->show();
        // The margins keep 120 pixels free on the left. With a host 410 wide, the popup has to lie
        // within x 120 to 409.
        setTypedCommandHost(host.get(), [] { return QMargins(120, 0, 0, 0); });
        auto asking = typedCommandAsker()(TypedLineRequest{u"en-US"_s, {}});
        // Searching below the inner host, not m_host, proves that the popup was opened on the host
        // that was set.
        TypedCommandPopup *popup = openPopup(*host);
        QVERIFY(popup);
        QVERIFY2(popup->x() >= 120, qPrintable(QString::number(popup->x())));
        QVERIFY(popup->geometry().right() < host->width());
        host.reset(); // the screen goes: so does its popup, and the question ends
        QCOMPARE(Test::await(std::move(asking)), std::optional<QString>());
        QCOMPARE(typedCommandHost(), nullptr);

        QApplication::setActiveWindow(m_host.get());
        // Activation goes through the window system and can take a while; asking earlier could
        // miss the active window the asker falls back to.
        QTRY_COMPARE(QApplication::activeWindow(), m_host.get());
        auto again = typedCommandAsker()(TypedLineRequest{u"en-US"_s, {}});
        QVERIFY(openPopup(*m_host));
        QTest::keyClick(openPopup(*m_host)->field(), Qt::Key_Escape);
        QCOMPARE(Test::await(std::move(again)), std::optional<QString>());
        setTypedCommandAsker(nullptr);
    }

    // The whole typed path: the controller asks through the installed popup and ends the
    // utterance with the entered command; a stop closes the popup.
    void controllerAsksThroughThePopup()
    {
        // The lambda keeps a raw pointer to the host, so the asker is cleared at the end of the
        // test, before cleanup destroys that widget.
        setTypedCommandAsker([host = m_host.get()](TypedLineRequest request) {
            return askTypedCommand(host, std::move(request));
        });
        auto timer = std::make_unique<ManualSpeechTimer>();
        // The backend is handed the asker current at this moment, so the asker has to be installed
        // first.
        SpeechCommandController controller(
            u"en-US"_s, 3s, std::make_unique<TypedCommandBackend>(u"en-US"_s, typedCommandAsker()),
            std::move(timer));
        controller.listen();
        QVERIFY(openPopup(*m_host));
        QTest::keyClicks(openPopup(*m_host)->field(), u"navigation start"_s);
        QTest::keyClick(openPopup(*m_host)->field(), Qt::Key_Return);
        QTRY_COMPARE(controller.status(), SpeechStatus::paused);
        QCOMPARE(controller.recognisedText(), u"navigation start"_s);
        // The first popup must be gone before listening again, or openPopup would find two and
        // return null.
        QTRY_VERIFY(m_host->findChildren<TypedCommandPopup *>().isEmpty());

        controller.listen();
        QVERIFY(openPopup(*m_host));
        controller.stop();
        QTRY_VERIFY(m_host->findChildren<TypedCommandPopup *>().isEmpty());
        QCOMPARE(controller.status(), SpeechStatus::stopped);
        setTypedCommandAsker(nullptr);
    }

private:
    std::unique_ptr<QWidget> m_host;
};

} // namespace velumo

// The test class needs a QApplication for its widgets, which this main creates. The moc include
// below is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(velumo::TypedCommandPopupTest)
#include "typed_command_popup_test.moc"
