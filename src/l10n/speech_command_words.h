#pragma once

#include <QStringList>
#include <QStringView>

namespace velumo {

/** The word sets against which a recognised phrase is matched, one per spoken command, in lower
 *  case. The lists are ordered: callers use the first word of `yes` and the first two of
 *  `lastMessage` as a phrase of their own. The German words are stems ("beend" for "beenden"). */
struct SpeechCommandWords {
    QStringList yes;
    QStringList no;
    QStringList lastMessage;
    QStringList allMessages;
    QStringList showChargingStations;
    QStringList hideChargingStations;
    QStringList closeNavigation;
    QStringList startNavigation;
    QStringList stopNavigation;
    QStringList speechOutputOn;
    QStringList speechOutputOff;
    QStringList instructionsOn;
    QStringList instructionsOff;
};

/** True when every word of the set occurs inside at least one word of the phrase. The phrase is split
 *  at blanks, each piece trimmed and lower-cased, empty pieces dropped. Being a substring test,
 *  "navigation" holds "navi" and also "on": a phrase can match several sets, which callers expect. */
[[nodiscard]] bool speechCommandMatches(const QStringList &words, QStringView phrase);

} // namespace velumo
