/*
 * Opens the shared dialogs on a real window, answers them with simulated clicks and keys, and
 * compares what their callers receive. One helper coroutine turns the result of each kind into a
 * text, so a single table can cover the kinds and ways out. The usual course is to start the task,
 * find the open dialog in the window, act on it and then await the task. Further tests cover texts
 * and order of buttons, sizes under the scale factors, small windows, focus after closing and a
 * window that is destroyed while a dialog is open. Escape is sent to the focused widget, so the
 * window has to be active first.
 */
#include "support/await.h"
#include "support/test_data.h"
#include "core/global_data.h"
#include "ui/app_dialog.h"
#include "ui/app_text_field.h"
#include "ui/icon_button.h"
#include "ui/shared_dialogs.h"
#include "ui/ui_scale.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

/** Opens one of the shared dialogs and gives its answer as text: "closed" for the message dialog,
 *  "true"/"false"/"none" for the questions, "text:<answer>" for the text input. */
QCoro::Task<QString> answerOf(QString kind, QWidget *context)
{
    // The kind is passed by value and the texts are locals, so both live in the coroutine's frame
    // and stay valid while it waits for the answer.
    if (kind == u"message"_s) {
        const QString message = u"The route was saved."_s;
        const QString title = u"Route"_s;
        co_await showMessageDialog(context, message, title);
        co_return u"closed"_s;
    }
    if (kind == u"yes-no"_s) {
        const QString title = u"Delete entry"_s;
        const QString question = u"Do you want to delete this Entry?"_s;
        const QString yesLabel = u"yes"_s;
        const QString cancelLabel = u"cancel"_s;
        // Only two results exist here, so leaving the dialog without a choice has to count as no.
        const bool yes = co_await showYesNoDialog(context, title, question, yesLabel, cancelLabel);
        co_return yes ? u"true"_s : u"false"_s;
    }
    if (kind == u"three-way"_s) {
        const QString title = u"Navigation"_s;
        const QString question = u"Save the trip?"_s;
        const QString yesLabel = u"yes"_s;
        const QString noLabel = u"no"_s;
        const std::optional<bool> answer = co_await showYesNoCloseDialog(context, title, question, yesLabel, noLabel);
        // An empty optional means that the question was dismissed. It is tested before the value
        // is read and stays distinct from a plain no.
        co_return !answer ? u"none"_s : (*answer ? u"true"_s : u"false"_s);
    }
    // Reached by every kind not matched above; the tests use "text".
    const QString title = u"Message to Bob"_s;
    const QString cancelLabel = u"cancel"_s;
    const QString sendLabel = u"send"_s;
    const QString text = co_await showTextInputDialog(context, title, cancelLabel, sendLabel);
    // The prefix stays even when the answer is empty, so a cancelled input reads "text:".
    co_return u"text:"_s + text;
}

QWidget *barrierOf(AppDialog *dialog)
{
    // The dialog's parent is the layer around it: a click there counts as beside the dialog, and
    // the focus is expected on it or inside it.
    return dialog->parentWidget();
}

} // namespace

class SharedDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        // The tests compare visible texts such as "Text message", which depend on the language.
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
    }

    void init()
    {
        // Factors are global, so those set by an earlier test are cleared before the window is
        // built.
        setUiScaleFactors({});
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 1024);
        m_window->show();
        m_window->activateWindow();
        // The key tests use QApplication::focusWidget(), which is null while no window of the
        // application is active.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    void dialogGivesTheAnswerOfTheAction_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("typed");
        // The action is "beside", "escape" or else the object name of the button to click.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("answer");
        QTest::newRow("message-close-button") << u"message"_s << QString() << u"closeButton"_s << u"closed"_s;
        QTest::newRow("message-beside") << u"message"_s << QString() << u"beside"_s << u"closed"_s;
        QTest::newRow("message-escape") << u"message"_s << QString() << u"escape"_s << u"closed"_s;
        QTest::newRow("yes-no-yes") << u"yes-no"_s << QString() << u"yesButton"_s << u"true"_s;
        QTest::newRow("yes-no-no") << u"yes-no"_s << QString() << u"noButton"_s << u"false"_s;
        // Dismissing this dialog gives the same answer as its no button, whereas the three-way
        // rows below expect "none".
        QTest::newRow("yes-no-beside") << u"yes-no"_s << QString() << u"beside"_s << u"false"_s;
        QTest::newRow("yes-no-escape") << u"yes-no"_s << QString() << u"escape"_s << u"false"_s;
        QTest::newRow("three-way-yes") << u"three-way"_s << QString() << u"yesButton"_s << u"true"_s;
        QTest::newRow("three-way-no") << u"three-way"_s << QString() << u"noButton"_s << u"false"_s;
        QTest::newRow("three-way-close-button") << u"three-way"_s << QString() << u"closeButton"_s << u"none"_s;
        QTest::newRow("three-way-beside") << u"three-way"_s << QString() << u"beside"_s << u"none"_s;
        QTest::newRow("three-way-escape") << u"three-way"_s << QString() << u"escape"_s << u"none"_s;
        // The line break checks that Return adds a line to the text and does not confirm the
        // dialog.
        QTest::newRow("text-typed-confirmed")
            << u"text"_s << u"On my way\nsoon"_s << u"confirmButton"_s << u"text:On my way\nsoon"_s;
        // Each way out except the confirm button drops what was typed.
        QTest::newRow("text-typed-cancelled") << u"text"_s << u"On my way"_s << u"cancelButton"_s << u"text:"_s;
        QTest::newRow("text-typed-beside") << u"text"_s << u"On my way"_s << u"beside"_s << u"text:"_s;
        QTest::newRow("text-typed-escape") << u"text"_s << u"On my way"_s << u"escape"_s << u"text:"_s;
        QTest::newRow("text-nothing-confirmed") << u"text"_s << QString() << u"confirmButton"_s << u"text:"_s;
    }
    void dialogGivesTheAnswerOfTheAction()
    {
        QFETCH(QString, kind);
        QFETCH(QString, typed);
        QFETCH(QString, action);
        QFETCH(QString, answer);

        // The call runs up to the point where the dialog is open and waiting, so the dialog can be
        // looked up right away without an event loop.
        QCoro::Task<QString> task = answerOf(kind, m_window.get());
        const QList<AppDialog *> dialogs = openDialogs(m_window.get());
        QCOMPARE(dialogs.size(), 1);
        AppDialog *dialog = dialogs.first();
        if (!typed.isEmpty()) {
            auto *editor = dialog->findChild<QPlainTextEdit *>();
            QVERIFY(editor != nullptr);
            // A QPlainTextEdit receives mouse input through its viewport, so the click that
            // focuses the editor goes there.
            QTest::mouseClick(editor->viewport(), Qt::LeftButton);
            const QStringList lines = typed.split(u'\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                // Return comes before each line but the first: "On my way\nsoon" gives two lines
                // and one Return.
                if (i > 0)
                    QTest::keyClick(editor, Qt::Key_Return);
                QTest::keyClicks(editor, lines[i]);
            }
            // Makes sure that the keys arrived, so a wrong answer later is not blamed on lost
            // typing.
            QCOMPARE(editor->toPlainText(), typed);
        }
        if (action == u"beside"_s) {
            // The point is counted from the layer's top left corner, where the dialog box is not
            // expected to reach.
            QTest::mouseClick(barrierOf(dialog), Qt::LeftButton, {}, QPoint(5, 5));
        } else if (action == u"escape"_s) {
            QWidget *focused = QApplication::focusWidget();
            // The focus must lie on the layer or inside it. Otherwise Escape would go to a widget
            // behind the dialog and the test would check the wrong thing.
            QVERIFY(focused != nullptr && (barrierOf(dialog)->isAncestorOf(focused) || focused == barrierOf(dialog)));
            QTest::keyClick(focused, Qt::Key_Escape);
        } else {
            // The base class finds both the push buttons and the icon button that closes the
            // dialog.
            auto *button = dialog->findChild<QAbstractButton *>(action);
            QVERIFY2(button != nullptr, qPrintable(action));
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // A task has a single owner, so it is moved into the wait. The time limit turns a dialog
        // that never answers into a failure, not a hang.
        QCOMPARE(Test::await(std::move(task), std::chrono::seconds(5)), answer);
        QVERIFY(openDialogs(m_window.get()).isEmpty());
    }

    void clickInsideTheDialogKeepsItOpen()
    {
        QCoro::Task<QString> task = answerOf(u"three-way"_s, m_window.get());
        // value(0) gives a null pointer for an empty list, so a missing dialog fails the next
        // check and does not crash the test.
        AppDialog *dialog = openDialogs(m_window.get()).value(0);
        QVERIFY(dialog != nullptr);
        // Qt hands a mouse press that a widget ignores to its parent, here the layer that closes
        // the dialog. Clicks on the box and its title must therefore stop before they get there.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(dialog->titleLabel(), Qt::LeftButton);
        QCOMPARE(openDialogs(m_window.get()).size(), 1);
        QVERIFY(!task.isReady());
        QTest::mouseClick(dialog->findChild<QAbstractButton *>(u"noButton"_s), Qt::LeftButton);
        QCOMPARE(Test::await(std::move(task), std::chrono::seconds(5)), u"false"_s);
    }

    void questionShowsItsTextsInOrder()
    {
        QCoro::Task<QString> task = answerOf(u"three-way"_s, m_window.get());
        AppDialog *dialog = openDialogs(m_window.get()).value(0);
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->titleLabel()->text(), u"Navigation"_s);
        QCOMPARE(dialog->findChild<QLabel *>(u"dialogText"_s)->text(), u"Save the trip?"_s);
        auto *no = dialog->findChild<QPushButton *>(u"noButton"_s);
        auto *yes = dialog->findChild<QPushButton *>(u"yesButton"_s);
        auto *close = dialog->findChild<IconButton *>(u"closeButton"_s);
        QCOMPARE(no->text(), u"no"_s);
        QCOMPARE(yes->text(), u"yes"_s);
        QCOMPARE(close->glyph(), Icon::powerOff);
        // Actions from left to right: no, yes, close.
        QVERIFY(no->x() < yes->x());
        // x() counts from the parent's left edge, so the order is meaningful for buttons within
        // one parent.
        QVERIFY(yes->x() < close->x());
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(Test::await(std::move(task), std::chrono::seconds(5)), u"none"_s);
    }

    void messageBoxKeepsItsSizeWhileTheTextBoxFollowsTheFactors()
    {
        // Both factors differ from 1, so a box that follows them cannot keep its size by chance.
        setUiScaleFactors({{u"sizedboxwidth"_s, 1.5}, {u"sizedboxheight"_s, 0.8}});
        QCoro::Task<QString> message = answerOf(u"message"_s, m_window.get());
        // The message box ignores the factors and stays at 600 by 500.
        QCOMPARE(openDialogs(m_window.get()).value(0)->content()->size(), QSize(600, 500));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(Test::await(std::move(message), std::chrono::seconds(5)), u"closed"_s);

        QCoro::Task<QString> text = answerOf(u"text"_s, m_window.get());
        AppDialog *textDialog = openDialogs(m_window.get()).value(0);
        // The text box follows them: 600 * 1.5 = 900 wide and 500 * 0.8 = 400 high.
        QCOMPARE(textDialog->content()->size(), QSize(900, 400));
        QCOMPARE(textDialog->findChild<AppTextField *>()->labelWidget()->text(), u"Text message"_s);
        // The open dialog follows a later change of the factors.
        setUiScaleFactors({{u"sizedboxwidth"_s, 1.0}, {u"sizedboxheight"_s, 0.5}});
        // The new factors apply to the base size, not to the current one: 500 * 0.5 = 250, where
        // 400 * 0.5 would give 200.
        QCOMPARE(textDialog->content()->size(), QSize(600, 250));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(Test::await(std::move(text), std::chrono::seconds(5)), u"text:"_s);
    }

    void noButtonLooksFocusedAfterTheDialogCloses()
    {
        // This button sits in the window behind the dialog, where it could receive the focus once
        // the dialog is gone.
        auto *button = new IconButton(Icon::reload, 30, m_window.get());
        button->show();
        QCoro::Task<QString> message = answerOf(u"message"_s, m_window.get());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(Test::await(std::move(message), std::chrono::seconds(5)), u"closed"_s);
        // The closing layer did not pass its focus on as a Tab would: the button shows no highlight.
        QVERIFY(!button->hasFocus());
    }

    void dialogStaysInsideASmallWindow()
    {
        // Narrower than the 600 pixels that the box takes at full size.
        m_window->resize(410, 600);
        QCoro::Task<QString> message = answerOf(u"yes-no"_s, m_window.get());
        AppDialog *dialog = openDialogs(m_window.get()).value(0);
        QVERIFY(dialog != nullptr);
        // The dialog's own position counts from the layer, so its corner is mapped to window
        // coordinates before the comparison.
        const QRect inWindow(dialog->mapTo(m_window.get(), QPoint(0, 0)), dialog->size());
        QVERIFY2(
            m_window->rect().contains(inWindow),
            qPrintable(
                u"%1,%2 %3x%4"_s.arg(inWindow.x()).arg(inWindow.y()).arg(inWindow.width()).arg(inWindow.height())));
        auto *yes = dialog->findChild<QPushButton *>(u"yesButton"_s);
        // A box that fits could still cut off its actions, so the button is checked against the
        // window as well.
        QVERIFY(m_window->rect().contains(QRect(yes->mapTo(m_window.get(), QPoint(0, 0)), yes->size())));
        // The window grows again: the box returns to its full size.
        m_window->resize(1280, 1024);
        // The size is read straight after the resize, so the box must have followed by the time
        // that call returns.
        QCOMPARE(dialog->content()->size(), QSize(600, 500));
        QTest::mouseClick(yes, Qt::LeftButton);
        QCOMPARE(Test::await(std::move(message), std::chrono::seconds(5)), u"true"_s);
    }

    void actionsKeepTheirWholeTexts_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("wide window: one row") << 1280 << false;
        QTest::newRow("narrow window: one above the other") << 410 << true;
    }

    void actionsKeepTheirWholeTexts()
    {
        QFETCH(int, windowWidth);
        QFETCH(bool, stacked);
        m_window->resize(windowWidth, 900);
        // Called directly, because the helper's short labels would fit in any case. The label for
        // yes comes before the one for no, though no is the first button on screen.
        QCoro::Task<bool> task = showYesNoDialog(m_window.get(), u"Gesicherte Route vorhanden!"_s, u"Route?"_s,
                                                 u"Ja, Route laden."_s, u"Nein, ohne Route beginnen."_s);
        AppDialog *dialog = openDialogs(m_window.get()).value(0);
        QVERIFY(dialog != nullptr);
        auto *no = dialog->findChild<QPushButton *>(u"noButton"_s);
        auto *yes = dialog->findChild<QPushButton *>(u"yesButton"_s);
        for (QPushButton *button : {no, yes}) {
            // The size hint is the width that the whole label needs; a narrower button would cut
            // its text.
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
            QVERIFY(m_window->rect().contains(QRect(button->mapTo(m_window.get(), QPoint(0, 0)), button->size())));
        }
        if (stacked) {
            // In the narrow window no stands wholly above yes, without overlap.
            QVERIFY(no->geometry().bottom() < yes->y());
        } else {
            // In the wide window both share one row, with no ending before yes begins.
            QCOMPARE(no->y(), yes->y());
            QVERIFY(no->geometry().right() < yes->x());
        }
        QTest::mouseClick(yes, Qt::LeftButton);
        QCOMPARE(Test::await(std::move(task), std::chrono::seconds(5)), true);
    }

    void closingTheWindowEndsTheDialog()
    {
        QCoro::Task<QString> task = answerOf(u"three-way"_s, m_window.get());
        QCOMPARE(openDialogs(m_window.get()).size(), 1);
        // Destroys the window while the question is open. The waiting coroutine must still be
        // resumed, with the answer of a dismissed dialog, or its caller would never continue.
        m_window.reset();
        QCOMPARE(Test::await(std::move(task), std::chrono::seconds(5)), u"none"_s);
    }

private:
    // Owns the window that each test opens its dialogs in; a test may reset it early, as cleanup()
    // then has nothing left to do.
    std::unique_ptr<QWidget> m_window;
};

QTEST_MAIN(SharedDialogsTest)
#include "shared_dialogs_test.moc"
