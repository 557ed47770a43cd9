#!/usr/bin/env python3
"""Synthesises the demo accounts' voice messages for supabase/seed.sql and prints them as SQL rows.

Each message is a short sentence spoken by espeak-ng (fixed voice, speed and pitch, so the output is
the same on every run), cut down to 8,000 Hz, 8-bit mono PCM WAV so that the seed stays small, and
written as the base64 text a notification's `messageAudio` holds. Ben (German) sends one to Anna, Anna
(English) one to Ben. Run it again after changing it and paste its output into the seed:

    python3 tools/make_demo_voice_messages.py > /tmp/voice-rows.sql
"""

import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import audioop
import base64
import io
import subprocess
import tempfile
import wave

ANNA = "6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01"
BEN = "6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02"
RATE = 8000

MESSAGES = [
    # id, receiver, sender, espeak voice, title and text as the sender's screen words them, sentence, date
    ("0b5e7c10-0000-4000-8000-000000000007", ANNA, BEN, "de", "Audio Nachricht", "Sie haben eine Audio Nachricht erhalten",
     "Lade in Ulm, bin gleich da.", "16.12.2026 18:10:05"),
    ("0b5e7c10-0000-4000-8000-000000000008", BEN, ANNA, "en-gb", "Audio message shared",
     "You have received an audio message.",
     "Charging in Augsburg, see you soon.", "16.12.2026 17:55:41"),
]


def speak(voice, sentence):
    """The sentence as 8 kHz, 8-bit mono WAV bytes."""
    with tempfile.NamedTemporaryFile(suffix=".wav") as raw:
        subprocess.run(["espeak-ng", "-v", voice, "-s", "150", "-p", "45", "-w", raw.name, sentence], check=True)
        with wave.open(raw.name, "rb") as source:
            frames = source.readframes(source.getnframes())
            width, rate = source.getsampwidth(), source.getframerate()
    resampled, _ = audioop.ratecv(frames, width, 1, rate, RATE, None)
    eight_bit = audioop.bias(audioop.lin2lin(resampled, width, 1), 1, 128)  # WAV's 8-bit samples are unsigned
    out = io.BytesIO()
    with wave.open(out, "wb") as target:
        target.setnchannels(1)
        target.setsampwidth(1)
        target.setframerate(RATE)
        target.writeframes(eight_bit)
    return out.getvalue()


def main():
    rows = []
    for message_id, receiver, sender, voice, title, text, sentence, date in MESSAGES:
        audio = base64.b64encode(speak(voice, sentence)).decode("ascii")
        rows.append(f"       ('{message_id}', '{receiver}', '{sender}', 'audioMessage', '{title}', '{text}',\n"
                    f"        '{audio}',\n        false, false, '{date}')")
    print(",\n".join(rows) + ";")


if __name__ == "__main__":
    main()
