/*
 * Works out the message, visibility, highlight and height of the navigation panels purely from the
 * arguments, keeping nothing between calls.
 */
#include "navigation_session/navigation_panels.h"

#include "l10n/language_texts.h"

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

QString navigationMessageText(const NavigationState &state, const LanguageTexts &texts)
{
    QString text;
    // Later matches overwrite earlier ones, so the order of these checks is the priority.
    if (state.recordingMessage)
        text = texts.messageRecordingActive;
    if (state.waitingForCommand)
        text = texts.waitingForSpeechCommand;
    if (state.playingMessage)
        text = texts.audioMessageTitle + u" "_s + texts.from + u" "_s + state.messageSenderName;
    return text;
}

bool navigationMessagePanelShown(const NavigationState &state)
{
    // Must test the same flags as navigationMessageText, or the panel could appear empty.
    return state.recordingMessage || state.waitingForCommand || state.playingMessage;
}

bool navigationInstructionPanelShown(const NavigationState &state)
{
    return state.guidanceRunning && state.instructionsShown;
}

bool navigationInstructionNear(const NavigationState &state, double showDistanceM)
{
    // The unit check matters because 2 km is held as 2, which would pass a limit of 100.
    return state.maneuverDistance < showDistanceM && state.maneuverUnit == u"m"_s;
}

int navigationStopOverviewHeight(double fontFactor)
{
    return int(std::trunc(fontFactor * 175.0));
}

int navigationBarHeight(double fontFactor)
{
    return int(std::trunc(fontFactor * 50.0));
}

} // namespace velumo
