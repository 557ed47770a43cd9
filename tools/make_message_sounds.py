#!/usr/bin/env python3
"""Synthesises the message-received sounds (assets/audio/message_received_en.wav and _de.wav).

Each is a short chime of sine tones with a soft attack and an exponential decay, 16-bit mono PCM at
22,050 Hz: the English one rises (E5, B5), the German one rises in three steps (C5, G5, C6). Nothing
is copied from anywhere; run it again after changing it:

    python3 tools/make_message_sounds.py assets/audio
"""

import math
import struct
import sys
import wave
from pathlib import Path

RATE = 22050


def chime(notes, note_seconds=0.16, ring_seconds=0.45):
    """Samples of the notes one after the other, each ringing on under the next."""
    total = int(RATE * (note_seconds * (len(notes) - 1) + ring_seconds))
    samples = [0.0] * total
    for index, frequency in enumerate(notes):
        start = int(RATE * note_seconds * index)
        for n in range(total - start):
            t = n / RATE
            attack = min(1.0, t / 0.008)
            decay = math.exp(-t * 7.0)
            # A little of the octave makes it sound like a bell rather than a beep.
            tone = math.sin(2 * math.pi * frequency * t) + 0.3 * math.sin(4 * math.pi * frequency * t)
            samples[start + n] += 0.35 * attack * decay * tone
    peak = max(abs(s) for s in samples) or 1.0
    return [s / peak * 0.8 for s in samples]


def write(path, samples):
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else "assets/audio")
    folder.mkdir(parents=True, exist_ok=True)
    write(folder / "message_received_en.wav", chime([659.25, 987.77]))
    write(folder / "message_received_de.wav", chime([523.25, 783.99, 1046.50]))


if __name__ == "__main__":
    main()
