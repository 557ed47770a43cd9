#pragma once

#include "navigation_session/navigation_state.h"

#include <QString>

namespace velumo {

struct LanguageTexts;

// What the navigation screen's panels show, from the controller's state.

/** The message panel's text: "Message recording is active!" while recording, replaced by "Waiting
 *  for a speech command" while a command is awaited, replaced by "Audio message shared from <sender>"
 *  while messages play; empty when none of them holds (the panel is then hidden). */
[[nodiscard]] QString navigationMessageText(const NavigationState &state, const LanguageTexts &texts);

/** Whether the message panel is shown. */
[[nodiscard]] bool navigationMessagePanelShown(const NavigationState &state);

/** Whether the instruction panel is shown: while the guidance runs and the instructions are on. */
[[nodiscard]] bool navigationInstructionPanelShown(const NavigationState &state);

/** The instruction panel turns blue while the next manoeuvre is nearer than `showDistanceM` metres
 *  (strictly) and its distance is counted in metres. */
[[nodiscard]] bool navigationInstructionNear(const NavigationState &state, double showDistanceM);

/** The height of the stop overview at the top: 175 times the font factor, cut to whole pixels. */
[[nodiscard]] int navigationStopOverviewHeight(double fontFactor);
/** The height of the message and instruction panels: 50 times the font factor, cut. */
[[nodiscard]] int navigationBarHeight(double fontFactor);

} // namespace velumo
