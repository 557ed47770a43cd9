/*
 * Builds the shared message, question and text-input dialogs and turns their outcome into a
 * coroutine result. Each button carries a value or a function that yields one; showAppDialog()
 * hands it back as an optional QVariant, which is empty when the dialog ended without a value. The
 * show functions then map that optional to the type their caller awaits. The build functions only
 * assemble a dialog, so it can be had without being shown.
 */
#include "ui/shared_dialogs.h"

#include "core/global_data.h"
#include "ui/app_dialog.h"
#include "ui/app_text_field.h"
#include "ui/app_text_styles.h"
#include "ui/icons.h"
#include "ui/text_controller.h"
#include "ui/ui_scale.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** The text of a message or question: plain text in the body style, scrolling when it is long. */
QWidget *makeTextBox(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(u"dialogText"_s);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AppTextStyles::body().applyTo(label);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"dialogTextBox"_s);
    scroll->setWidget(label);
    // The label takes the width of the viewport, so it wraps there and long text grows downwards
    // into the vertical scroll range. That is why the horizontal bar can stay off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The second selector reaches the label inside the viewport, so that the dialog's own
    // background shows through both.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    return scroll;
}

AppDialog *buildQuestion(const QString &title, const QString &text, const QString &yesLabel, const QString &noLabel)
{
    auto *dialog = new AppDialog(title, makeTextBox(text), kMessageBoxSize);
    // The second argument is the value the dialog ends with, which showYesNoDialog() and
    // showYesNoCloseDialog() read back with toBool().
    dialog->addFlatButton(noLabel, false)->setObjectName(u"noButton"_s);
    dialog->addRaisedButton(yesLabel, true)->setObjectName(u"yesButton"_s);
    return dialog;
}

} // namespace

// The strings are taken by value because a coroutine keeps its own copies of such parameters,
// whereas references could dangle while it is suspended.
QCoro::Task<> showMessageDialog(QWidget *context, QString text, QString title)
{
    auto *dialog = new AppDialog(title, makeTextBox(text), kMessageBoxSize);
    dialog->addCloseButton();
    co_await showAppDialog(context, dialog);
}

QCoro::Task<> showMessageWithButton(QWidget *context, QString title, QString text, QString buttonLabel)
{
    auto *dialog = new AppDialog(title, makeTextBox(text), kMessageBoxSize);
    dialog->addFlatButton(buttonLabel, true)->setObjectName(u"closeButton"_s);
    co_await showAppDialog(context, dialog);
}

QCoro::Task<bool> showYesNoDialog(QWidget *context, QString title, QString text, QString yesLabel, QString noLabel)
{
    const std::optional<QVariant> answer =
        co_await showAppDialog(context, buildQuestion(title, text, yesLabel, noLabel));
    // A dismissed dialog has no value and counts as no, so use showYesNoCloseDialog() where the
    // two must differ.
    co_return answer.has_value() && answer->toBool();
}

AppDialog *buildConfirmDialog(const QString &title, const QString &text, const QString &yesLabel,
                              const QString &noLabel)
{
    AppDialog *dialog = buildQuestion(title, text, yesLabel, noLabel);
    dialog->addCloseButton();
    return dialog;
}

QCoro::Task<std::optional<bool>> showYesNoCloseDialog(QWidget *context, QString title, QString text, QString yesLabel,
                                                      QString noLabel)
{
    const std::optional<QVariant> answer =
        co_await showAppDialog(context, buildConfirmDialog(title, text, yesLabel, noLabel));
    // The missing answer is passed on as nullopt, so test the result for a value before reading
    // the bool: an optional holding false is itself true in a condition.
    if (!answer)
        co_return std::nullopt;
    co_return answer->toBool();
}

AppDialog *buildTextInputDialog(const QString &title, const QString &cancelLabel, const QString &confirmLabel,
                                const QString &text)
{
    auto *box = new QWidget;
    box->setObjectName(u"textInputBox"_s);
    // Parented to the box, the controller lives as long as the field, and the confirm button's
    // lambda can hold it as a plain pointer.
    auto *controller = new TextController(text, box);
    AppTextFieldOptions options;
    options.label = globalData().languageTexts.textMessage;
    options.controller = controller;
    options.keyboardType = KeyboardType::multiline;
    options.minLines = 1;
    options.maxLines = 100;
    options.labelStyle = AppTextStyles::label();
    options.icon = Icon::textMessage;
    options.showIcon = true;
    auto *field = new AppTextField(std::move(options), box);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field);
    layout->addStretch(1);

    // Reads the factors anew on each call. Factors of 1.5 for width and 1.0 for height give 900 by
    // 500.
    const auto boxSize = [] {
        return QSize(static_cast<int>(std::lround(600 * scaleSizedBoxWidth())),
                     static_cast<int>(std::lround(500 * scaleSizedBoxHeight())));
    };
    auto *dialog = new AppDialog(title, box, boxSize());
    // The dialog is the owner of the connection, so the callback ends with it and never uses a
    // deleted pointer.
    followUiScale(dialog, [dialog, boxSize] { dialog->setRequestedContentSize(boxSize()); });
    dialog->addFlatButton(cancelLabel, QString())->setObjectName(u"cancelButton"_s);
    // The confirm button ends the dialog with what the field holds at that moment.
    dialog->addButton(true, confirmLabel, [controller] { return QVariant(controller->text()); })
        ->setObjectName(u"confirmButton"_s);
    return dialog;
}

QCoro::Task<QString> showTextInputDialog(QWidget *context, QString title, QString cancelLabel, QString confirmLabel,
                                         QString text)
{
    AppDialog *dialog = buildTextInputDialog(title, cancelLabel, confirmLabel, text);
    const std::optional<QVariant> answer = co_await showAppDialog(context, dialog);
    // Cancelling, dismissing and confirming an empty field all give an empty string, so the caller
    // cannot tell them apart.
    co_return answer ? answer->toString() : QString();
}

} // namespace velumo
