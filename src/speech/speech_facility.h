#pragma once

#include "speech/speech_backend.h"

#include <QString>

#include <memory>

namespace velumo {

/** Where speech controllers get their recogniser and timer. */
class SpeechFacility {
public:
    virtual ~SpeechFacility();
    [[nodiscard]] virtual std::unique_ptr<SpeechBackend> makeBackend(const QString &locale) = 0;
    [[nodiscard]] virtual std::unique_ptr<SpeechTimer> makeTimer();
};

/** The run's facility: the system one (`makeSpeechBackend` with the installed typed-command asker)
 *  unless `setSpeechFacility` replaced it. */
[[nodiscard]] SpeechFacility &speechFacility();
void setSpeechFacility(std::unique_ptr<SpeechFacility> facility);
[[nodiscard]] std::unique_ptr<SpeechFacility> makeSystemSpeechFacility();

/** The recogniser for a locale: pocketsphinx for English when it was built in, its model is
 *  installed and a microphone exists; else the typed command line with the installed asker
 *  (German always: there is no German model). */
[[nodiscard]] std::unique_ptr<SpeechBackend> makeSpeechBackend(const QString &locale);

} // namespace velumo
