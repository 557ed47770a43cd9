#pragma once

#include "ui/app_dialog.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <utility>

namespace velumo {

struct LanguageTexts;

/** The twelve spoken commands with their explanations, in the help's order. */
[[nodiscard]] QList<std::pair<QString, QString>> speechCommandHelpRows(const LanguageTexts &texts);

/** The help of the spoken commands: "Speech commands" over a scrolling list of the commands, each its
 *  name, its explanation and an amber line; one power icon closes it. */
class SpeechCommandHelpDialog : public AppDialog {
    Q_OBJECT
public:
    explicit SpeechCommandHelpDialog(QWidget *parent = nullptr);
};

/** Shows the help over `context`; a click beside it does not close it. Completes when it is closed. */
QCoro::Task<> showSpeechCommandHelpDialog(QWidget *context);

} // namespace velumo
