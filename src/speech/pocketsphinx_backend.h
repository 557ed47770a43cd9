#pragma once

#include "speech/speech_backend.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace velumo {

/** English spoken commands recognised by pocketsphinx with the US English model, decoding only
 *  the command grammar (`englishCommandPhrases`). Audio is 16 kHz mono signed 16-bit little
 *  endian, from the default microphone or fed by the caller. A partial text is reported while
 *  speech goes on; the utterance's final text when speech was heard and silence followed. */
class PocketSphinxBackend final : public SpeechBackend {
    Q_OBJECT
public:
    enum class AudioFrom { microphone, feed };

    explicit PocketSphinxBackend(AudioFrom from, QObject *parent = nullptr);
    ~PocketSphinxBackend() override;

    /** Folder of the model: the acoustic model "en-us" and the dictionary "cmudict-en-us.dict". */
    [[nodiscard]] static QString modelFolder();
    [[nodiscard]] static bool modelInstalled();
    /** The pocketsphinx libraries could be loaded (they are loaded at first use, not linked). */
    [[nodiscard]] static bool libraryInstalled();
    /** A microphone exists (the multimedia module loads and knows an audio input). */
    [[nodiscard]] static bool microphoneAvailable();

    /** Loads the model and the grammar now instead of at the first start (it takes a moment).
     *  False, with the reason logged, when that fails. */
    bool load();

    void start() override;
    void stop() override;

    /** Decodes samples while running; dropped otherwise. Any chunk size, odd byte counts included. */
    void feed(QByteArrayView samples);

private:
    struct Decoder;
    void openMicrophone();
    void closeMicrophone();

    AudioFrom m_from;
    std::unique_ptr<Decoder> m_decoder;
    bool m_running = false;
    bool m_heardSpeech = false;
    QString m_partial;
    QByteArray m_oddByte;
    struct Microphone;
    std::unique_ptr<Microphone> m_microphone;
};

} // namespace velumo
