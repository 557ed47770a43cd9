/*
 * Decides which recogniser and timer new controllers receive. A process-wide slot holds the
 * current facility and is filled with the system one on first use, unless another was installed
 * before. The system facility picks a backend by locale and by what is installed, and falls back
 * to typed commands.
 */
#include "speech/speech_facility.h"

#include "platform/log.h"
#include "speech/typed_command_backend.h"
#ifdef VELUMO_HAVE_POCKETSPHINX
#include "speech/pocketsphinx_backend.h"
#endif

using namespace Qt::StringLiterals;

namespace velumo {

SpeechFacility::~SpeechFacility() = default;

std::unique_ptr<SpeechTimer> SpeechFacility::makeTimer()
{
    return makeSystemSpeechTimer();
}

namespace {

class SystemSpeechFacility final : public SpeechFacility {
public:
    std::unique_ptr<SpeechBackend> makeBackend(const QString &locale) override { return makeSpeechBackend(locale); }
};

std::unique_ptr<SpeechFacility> &facilitySlot()
{
    static std::unique_ptr<SpeechFacility> slot;
    return slot;
}

} // namespace

SpeechFacility &speechFacility()
{
    auto &slot = facilitySlot();
    if (!slot)
        slot = makeSystemSpeechFacility();
    return *slot;
}

// Destroys the facility held so far, so references from speechFacility() end here. Passing null
// makes the next speechFacility() call create the system one again.
void setSpeechFacility(std::unique_ptr<SpeechFacility> facility)
{
    facilitySlot() = std::move(facility);
}

std::unique_ptr<SpeechFacility> makeSystemSpeechFacility()
{
    return std::make_unique<SystemSpeechFacility>();
}

std::unique_ptr<SpeechBackend> makeSpeechBackend(const QString &locale)
{
#ifdef VELUMO_HAVE_POCKETSPHINX
    // The test is case-sensitive: "en-US" passes, "de-DE" goes straight to typed commands. The
    // first failed check names the reason in the log, and the multimedia module is loaded only
    // once library and model are there.
    if (locale.startsWith(u"en"_s)) {
        if (!PocketSphinxBackend::libraryInstalled())
            appLogger()->info("Speech input: pocketsphinx is not installed, commands are typed");
        else if (!PocketSphinxBackend::modelInstalled())
            appLogger()->info("Speech input: no English pocketsphinx model installed, commands are typed");
        else if (!PocketSphinxBackend::microphoneAvailable())
            appLogger()->info("Speech input: no microphone, commands are typed");
        else
            return std::make_unique<PocketSphinxBackend>(PocketSphinxBackend::AudioFrom::microphone);
    }
#endif
    return std::make_unique<TypedCommandBackend>(locale, typedCommandAsker());
}

} // namespace velumo
