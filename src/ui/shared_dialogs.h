#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace velumo {

class AppDialog;

/** The content size of the message and question dialogs; it does not follow the scale factors. */
inline constexpr QSize kMessageBoxSize{600, 500};

/** Shows `text` under `title` with the close button; completes when the dialog is closed in any way. */
QCoro::Task<> showMessageDialog(QWidget *context, QString text, QString title);

/** Shows `text` under `title` with one flat button labelled `buttonLabel` in place of the close icon;
 *  completes when the dialog is closed in any way. */
QCoro::Task<> showMessageWithButton(QWidget *context, QString title, QString text, QString buttonLabel);

/** Asks a question with a flat no button and a raised yes button. Completes with true for yes, false
 *  for no and for a dialog closed in any other way. */
QCoro::Task<bool> showYesNoDialog(QWidget *context, QString title, QString text, QString yesLabel, QString noLabel);

/** The three-way question: the yes/no question with the close button after the two buttons, which
 *  ends it without a value. */
[[nodiscard]] AppDialog *buildConfirmDialog(const QString &title, const QString &text, const QString &yesLabel,
                                            const QString &noLabel);
/** Shows buildConfirmDialog: true, false, or nothing when closed by the close button, Escape or a
 *  click beside it. */
QCoro::Task<std::optional<bool>> showYesNoCloseDialog(QWidget *context, QString title, QString text, QString yesLabel,
                                                      QString noLabel);

/** The text-input dialog: a multi-line field labelled "Text message" (in the current language) in a
 *  box that follows the box factors, holding `text` at first (a text that could not be sent, offered
 *  again), a flat cancel button that ends it with the empty text and a raised confirm button that ends
 *  it with the typed text. */
[[nodiscard]] AppDialog *buildTextInputDialog(const QString &title, const QString &cancelLabel,
                                              const QString &confirmLabel, const QString &text = {});
/** Shows buildTextInputDialog; completes with the typed text, or the empty text when the dialog was
 *  cancelled or closed without the confirm button. */
QCoro::Task<QString> showTextInputDialog(QWidget *context, QString title, QString cancelLabel, QString confirmLabel,
                                         QString text = {});

} // namespace velumo
