/*
 * Builds a read-only list of the spoken commands from the current language texts and shows it in a
 * scaled dialog. speechCommandHelpRows() supplies the pairs, buildRows() turns them into labels,
 * and the constructor puts those into a scroll area, since the requested content size does not
 * depend on the length of the texts. The texts are read once at construction, so an open dialog
 * keeps its language.
 */
#include "screens/navigation/speech_command_help_dialog.h"

#include "core/global_data.h"
#include "screens/controls/transparent_scroll_area.h"
#include "ui/app_colors.h"
#include "ui/app_text_styles.h"
#include "ui/icon_button.h"
#include "ui/separator_line.h"
#include "ui/ui_scale.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr QSize kContentSize(300, 400);
constexpr int kCloseIconSize = 30;

QWidget *buildRows()
{
    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(6);
    // The loop keeps the returned list alive until it ends, and the labels hold the strings from
    // then on.
    for (const auto &[command, explanation] : speechCommandHelpRows(globalData().languageTexts)) {
        auto *name = new QLabel(command);
        name->setObjectName(u"speechCommand"_s);
        name->setTextFormat(Qt::PlainText);
        AppTextStyles::bodyBold().applyTo(name);
        auto *text = new QLabel(explanation);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        AppTextStyles::body().applyTo(text);
        column->addWidget(name);
        column->addWidget(text);
        column->addWidget(separatorLine(AppColors::amber, 1));
    }
    // Takes up spare height, so a list shorter than the viewport stays at the top instead of
    // spreading out.
    column->addStretch(1);
    return rows;
}

// Width and height have separate factors: with 1.5 and 1.25 the 300 by 400 base becomes 450 by
// 500.
QSize scaledContentSize()
{
    return {int(std::lround(kContentSize.width() * scaleSizedBoxWidth())),
            int(std::lround(kContentSize.height() * scaleSizedBoxHeight()))};
}

} // namespace

// The order here is the order on screen. The function only pairs up texts; a row added here does
// not make a command recognised.
QList<std::pair<QString, QString>> speechCommandHelpRows(const LanguageTexts &texts)
{
    return {
        {texts.playLastMessage, texts.playLastMessageDescription},
        {texts.playAllMessages, texts.playAllMessagesDescription},
        {texts.deleteAllMessages, texts.deleteAllMessagesDescription},
        {texts.showChargingStations, texts.showChargingStationsDescription},
        {texts.hideChargingStations, texts.hideChargingStationsDescription},
        {texts.closeNavigation, texts.closeNavigationDescription},
        {texts.startNavigation, texts.startNavigationDescription},
        {texts.stopNavigation, texts.stopNavigationDescription},
        {texts.speechOutputOn, texts.speechOutputOnDescription},
        {texts.speechOutputOff, texts.speechOutputOffDescription},
        {texts.navigationInstructionsOn, texts.navigationInstructionsOnDescription},
        {texts.navigationInstructionsOff, texts.navigationInstructionsOffDescription},
    };
}

SpeechCommandHelpDialog::SpeechCommandHelpDialog(QWidget *parent)
    : AppDialog(globalData().languageTexts.speechCommands, new QWidget, scaledContentSize(), parent)
{
    auto *box = new QVBoxLayout(content());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(transparentScrollArea(buildRows(), u"speechCommandList"_s));
    auto *close = new IconButton(Icon::powerOff, kCloseIconSize, this);
    close->setObjectName(u"closeButton"_s);
    close->setColor(AppColors::amber);
    connect(close, &IconButton::clicked, this, &AppDialog::dismiss);
    addAction(close);
    // Starts again from the unscaled base size at each change, so rounding does not build up over
    // several changes.
    followUiScale(this, [this] { setRequestedContentSize(scaledContentSize()); });
}

QCoro::Task<> showSpeechCommandHelpDialog(QWidget *context)
{
    co_await showAppDialog(context, new SpeechCommandHelpDialog, false);
}

} // namespace velumo
