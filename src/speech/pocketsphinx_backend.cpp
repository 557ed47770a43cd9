/*
 * Recognises English commands with pocketsphinx, whose libraries are opened at run time through a
 * table of function pointers. The first start() builds the decoder with the command grammar,
 * unless load() already did, and later starts reuse it. Samples from the microphone or the caller
 * enter through feed(), which reassembles 16-bit values, decodes them and reports partial texts
 * during speech. Silence after speech ends the utterance; m_running is cleared before the final
 * text goes out, so that a start() made by a handler is not undone afterwards.
 */
#include "speech/pocketsphinx_backend.h"

#include "platform/log.h"
#include "platform/multimedia_module.h"
#include "speech/command_grammar.h"

#include <QFileInfo>
#include <QLibrary>

#include <pocketsphinx.h>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

// The rate asked of the microphone. load() gives the decoder the same rate as the text "16000", so
// the two must change together.
constexpr int kSampleRate = 16000;
constexpr char kSearchName[] = "commands";

/** The decoder's functions, loaded at first use: linking the libraries would load them and theirs
 *  (BLAS, LAPACK, Fortran's run time) into every start of the application. */
struct SphinxApi {
    // Written out by hand, so a changed declaration in pocketsphinx.h would not reach it, and the
    // cast in resolveInto() would hide the mismatch.
    cmd_ln_t *(*cmd_ln_init)(cmd_ln_t *, const arg_t *, int32, ...) = nullptr;
    decltype(&::cmd_ln_free_r) cmd_ln_free_r = nullptr;
    decltype(&::ps_args) ps_args = nullptr;
    decltype(&::ps_init) ps_init = nullptr;
    decltype(&::ps_free) ps_free = nullptr;
    decltype(&::ps_set_jsgf_string) ps_set_jsgf_string = nullptr;
    decltype(&::ps_set_search) ps_set_search = nullptr;
    decltype(&::ps_start_utt) ps_start_utt = nullptr;
    decltype(&::ps_process_raw) ps_process_raw = nullptr;
    decltype(&::ps_get_in_speech) ps_get_in_speech = nullptr;
    decltype(&::ps_end_utt) ps_end_utt = nullptr;
    decltype(&::ps_get_hyp) ps_get_hyp = nullptr;
};

// Casts the symbol to whatever type the target pointer has, so the compiler cannot notice a name
// paired with the wrong member. The result lets the caller's && chain stop at the first missing
// function.
template <typename F>
bool resolveInto(QLibrary &library, F &function, const char *name)
{
    function = reinterpret_cast<F>(library.resolve(name));
    return function != nullptr;
}

/** The loaded functions, null when the libraries are not installed. */
const SphinxApi *sphinx()
{
    // The lambda runs once per process and a failure is remembered too: libraries installed later
    // are found only after a restart.
    static const std::optional<SphinxApi> api = []() -> std::optional<SphinxApi> {
        // Never unloaded: QLibrary's destructor leaves a loaded library in place.
        QLibrary base(u"sphinxbase"_s, 3);
        QLibrary decoder(u"pocketsphinx"_s, 3);
        if (!base.load() || !decoder.load()) {
            appLogger()->info("PocketSphinxBackend - the pocketsphinx libraries are not installed");
            return std::nullopt;
        }
        SphinxApi a;
        const bool complete = resolveInto(base, a.cmd_ln_init, "cmd_ln_init")
            && resolveInto(base, a.cmd_ln_free_r, "cmd_ln_free_r") && resolveInto(decoder, a.ps_args, "ps_args")
            && resolveInto(decoder, a.ps_init, "ps_init") && resolveInto(decoder, a.ps_free, "ps_free")
            && resolveInto(decoder, a.ps_set_jsgf_string, "ps_set_jsgf_string")
            && resolveInto(decoder, a.ps_set_search, "ps_set_search")
            && resolveInto(decoder, a.ps_start_utt, "ps_start_utt")
            && resolveInto(decoder, a.ps_process_raw, "ps_process_raw")
            && resolveInto(decoder, a.ps_get_in_speech, "ps_get_in_speech")
            && resolveInto(decoder, a.ps_end_utt, "ps_end_utt") && resolveInto(decoder, a.ps_get_hyp, "ps_get_hyp");
        if (!complete) {
            appLogger()->warn("PocketSphinxBackend - the pocketsphinx libraries lack a function");
            return std::nullopt;
        }
        return a;
    }();
    return api ? &*api : nullptr;
}

} // namespace

struct PocketSphinxBackend::Decoder {
    cmd_ln_t *config = nullptr;
    ps_decoder_t *ps = nullptr;
    // True from a successful ps_start_utt until the matching ps_end_utt, so that the destructor
    // knows whether an utterance must still be closed.
    bool inUtterance = false;

    // Null without the libraries. load() checks libraryInstalled() before it makes a Decoder,
    // which is why the other code dereferences this unchecked.
    const SphinxApi *api = sphinx();

    // Either pointer may be null when load() gave up halfway, so each is checked. An open
    // utterance is ended before its decoder is freed, and the configuration is released last.
    ~Decoder()
    {
        if (ps) {
            if (inUtterance)
                api->ps_end_utt(ps);
            api->ps_free(ps);
        }
        if (config)
            api->cmd_ln_free_r(config);
    }

    // A null hypothesis becomes an empty text. feed() does not report that as a partial text but
    // does report it as a final one.
    QString hypothesis() const
    {
        int32 score = 0;
        const char *text = api->ps_get_hyp(ps, &score);
        return text ? QString::fromUtf8(text).simplified() : QString();
    }
};

struct PocketSphinxBackend::Microphone {
    std::unique_ptr<multimedia::CaptureBackend> capture;
};

PocketSphinxBackend::PocketSphinxBackend(AudioFrom from, QObject *parent) : SpeechBackend(parent), m_from(from) {}

PocketSphinxBackend::~PocketSphinxBackend()
{
    closeMicrophone();
}

QString PocketSphinxBackend::modelFolder()
{
    return u"/usr/share/pocketsphinx/model/en-us"_s;
}

bool PocketSphinxBackend::libraryInstalled()
{
    return sphinx() != nullptr;
}

// Looks for one file of the acoustic model and for the dictionary without opening them, so load()
// can still fail when this returns true.
bool PocketSphinxBackend::modelInstalled()
{
    const QString folder = modelFolder();
    return QFileInfo(folder + u"/en-us/mdef"_s).isFile() && QFileInfo(folder + u"/cmudict-en-us.dict"_s).isFile();
}

bool PocketSphinxBackend::microphoneAvailable()
{
    QString error;
    const multimedia::Module *module = multimedia::loadModule(u"multimedia"_s, &error);
    if (module == nullptr) {
        appLogger()->warn("PocketSphinxBackend - {}", error);
        return false;
    }
    return module->hasAudioInput();
}

bool PocketSphinxBackend::load()
{
    if (m_decoder)
        return true;
    if (!libraryInstalled())
        return false;
    if (!modelInstalled()) {
        appLogger()->warn("PocketSphinxBackend - no model in {}", modelFolder());
        return false;
    }
    // Stays local until the grammar is accepted: each early return frees the half-built decoder,
    // m_decoder remains null, and the next start tries again.
    auto decoder = std::make_unique<Decoder>();
    const SphinxApi &api = *decoder->api;
    const QByteArray acoustic = QFile::encodeName(modelFolder() + u"/en-us"_s);
    const QByteArray dictionary = QFile::encodeName(modelFolder() + u"/cmudict-en-us.dict"_s);
    // The decoder's own log goes nowhere: it writes hundreds of lines per start to standard error.
    decoder->config = api.cmd_ln_init(nullptr, api.ps_args(), TRUE, "-hmm", acoustic.constData(), "-dict",
                                  dictionary.constData(), "-samprate", "16000", "-logfn", "/dev/null", nullptr);
    if (decoder->config)
        decoder->ps = api.ps_init(decoder->config);
    if (!decoder->ps) {
        appLogger()->warn("PocketSphinxBackend - the decoder could not be made from {}", modelFolder());
        return false;
    }
    const QByteArray grammar = commandGrammar(englishCommandPhrases());
    // The first call only registers the grammar under the name; the second makes it the active
    // search.
    if (api.ps_set_jsgf_string(decoder->ps, kSearchName, grammar.constData()) < 0
        || api.ps_set_search(decoder->ps, kSearchName) < 0) {
        appLogger()->warn("PocketSphinxBackend - the command grammar was refused");
        return false;
    }
    m_decoder = std::move(decoder);
    return true;
}

void PocketSphinxBackend::start()
{
    stop();
    if (!load()) {
        Q_EMIT failed(u"The speech recogniser could not be loaded."_s);
        return;
    }
    if (m_decoder->api->ps_start_utt(m_decoder->ps) < 0) {
        Q_EMIT failed(u"The speech recogniser did not start."_s);
        return;
    }
    m_decoder->inUtterance = true;
    // Set before the microphone opens, because feed() drops samples while this is false.
    // openMicrophone() clears it again when opening fails.
    m_running = true;
    m_heardSpeech = false;
    m_partial.clear();
    m_oddByte.clear();
    if (m_from == AudioFrom::microphone)
        openMicrophone();
}

void PocketSphinxBackend::stop()
{
    // After a final text m_running is already false, so the controller's stop() in reply to that
    // text ends here.
    if (!m_running)
        return;
    m_running = false;
    closeMicrophone();
    if (m_decoder && m_decoder->inUtterance) {
        m_decoder->api->ps_end_utt(m_decoder->ps);
        m_decoder->inUtterance = false;
    }
}

void PocketSphinxBackend::feed(QByteArrayView samples)
{
    if (!m_running || samples.isEmpty())
        return;
    // A chunk may split a sample, so the spare byte waits for the next chunk. With 5 bytes and
    // then 3, the first call decodes 2 samples and keeps 1 byte, and the second joins 1 + 3 bytes
    // into 2 samples.
    QByteArray bytes = m_oddByte + samples.toByteArray();
    m_oddByte.clear();
    if (bytes.size() % 2 != 0) {
        m_oddByte = bytes.right(1);
        bytes.chop(1);
    }
    std::vector<int16> pcm(static_cast<size_t>(bytes.size() / 2));
    // Builds each sample from its low and high byte, whatever the byte order of the machine: 0x34
    // 0x12 gives 0x1234, and 0xFF 0xFF gives -1. The bytes are made unsigned first, since a
    // negative low byte would overwrite the high one with its sign bits.
    for (size_t i = 0; i < pcm.size(); ++i) {
        const auto low = static_cast<quint8>(bytes[static_cast<qsizetype>(2 * i)]);
        const auto high = static_cast<quint8>(bytes[static_cast<qsizetype>(2 * i + 1)]);
        pcm[i] = static_cast<int16>(static_cast<quint16>(low | (high << 8)));
    }
    // A single byte with none kept before it makes no whole sample yet.
    if (pcm.empty())
        return;
    const SphinxApi &api = *m_decoder->api;
    api.ps_process_raw(m_decoder->ps, pcm.data(), pcm.size(), FALSE, FALSE);
    const bool inSpeech = api.ps_get_in_speech(m_decoder->ps) != 0;
    if (inSpeech) {
        m_heardSpeech = true;
        const QString partial = m_decoder->hypothesis();
        // Only a changed text is reported. The controller restarts its pause at each report, so
        // repeating the same words would keep the utterance from timing out.
        if (!partial.isEmpty() && partial != m_partial) {
            m_partial = partial;
            Q_EMIT partialText(partial);
        }
        return;
    }
    // Silence before the first word does not end the utterance; the decoder goes on waiting.
    if (!m_heardSpeech)
        return;
    // Speech, then silence: the utterance is over and the grammar's best phrase is its text.
    api.ps_end_utt(m_decoder->ps);
    m_decoder->inUtterance = false;
    const QString text = m_decoder->hypothesis();
    m_running = false;
    closeMicrophone();
    Q_EMIT finalText(text);
}

void PocketSphinxBackend::openMicrophone()
{
    multimedia::Module *module = multimedia::loadModule(u"multimedia"_s);
    if (module == nullptr) {
        m_running = false;
        Q_EMIT failed(u"The microphone cannot record 16 kHz mono sound."_s);
        return;
    }
    m_microphone = std::make_unique<Microphone>();
    multimedia::CaptureBackend &capture = *(m_microphone->capture = module->makeCapture());
    capture.onFailed = [this] {
        if (!m_running || !m_microphone)
            return;
        stop();
        Q_EMIT failed(u"The microphone stopped recording."_s);
    };
    // Set before the capture starts, so that its first samples already reach feed().
    capture.onSamples = [this](const QByteArray &samples) { feed(samples); };
    switch (capture.start(kSampleRate)) {
    case multimedia::CaptureStart::started:
        break;
    case multimedia::CaptureStart::formatNotSupported:
        m_microphone.reset();
        m_running = false;
        Q_EMIT failed(u"The microphone cannot record 16 kHz mono sound."_s);
        break;
    case multimedia::CaptureStart::notOpened:
        stop();
        Q_EMIT failed(u"The microphone could not be opened."_s);
        break;
    }
}

void PocketSphinxBackend::closeMicrophone()
{
    // The capture lets its source go once the event loop runs again: the source may be reporting
    // right now.
    m_microphone.reset();
}

} // namespace velumo
