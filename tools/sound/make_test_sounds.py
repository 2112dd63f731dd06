#!/usr/bin/env python3
"""Writes the sound fixtures of tests/sound into tests/data/sound.

WAV files are written with Python's wave module; Ogg Vorbis files are encoded
from generated WAV files with oggenc (Debian package vorbis-tools) using a
fixed serial number, so a rerun gives the same bytes with the same encoder.

WAV contents are exact integer patterns that the tests recompute
(see ramp16/ramp8 below and tests/sound/sound_test_support.h):
  16-bit: channel 0 = (n * 37) % 2000 - 1000, channel 1 = its negation
  8-bit:  channel 0 = 128 + (n * 3) % 100 - 50, channel 1 = 256 - channel 0
Ogg files hold sines (lossy coding keeps the shape, not the samples).

Usage: tools/sound/make_test_sounds.py [OUTPUT_DIR]
"""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave


def ramp16(n, channel):
    value = (n * 37) % 2000 - 1000
    return value if channel == 0 else -value


def ramp8(n, channel):
    value = 128 + (n * 3) % 100 - 50
    return value if channel == 0 else 256 - value


def write_wave(path, rate, bits, channels, frames, sample):
    """sample(n, channel) gives an int in the file's own range."""
    with wave.open(path, "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(bits // 8)
        out.setframerate(rate)
        data = bytearray()
        for n in range(frames):
            for c in range(channels):
                v = sample(n, c)
                data += struct.pack("<h", v) if bits == 16 else struct.pack("B", v)
        out.writeframes(bytes(data))


def sine(freq, rate, amplitude, start=0):
    def f(n, channel):
        phase = 2.0 * math.pi * freq * (n + start) / rate
        # The second channel a quarter period later, so both carry signal.
        if channel == 1:
            phase += math.pi / 2
        return int(round(amplitude * math.sin(phase)))
    return f


def encode_ogg(out_path, rate, channels, frames, sample, quality="2"):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "src.wav")
        write_wave(src, rate, 16, channels, frames, sample)
        subprocess.run(["oggenc", "-Q", "-q", quality, "-s", "4242", "-o", out_path, src], check=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "tests", "data", "sound")
    os.makedirs(out, exist_ok=True)
    if shutil.which("oggenc") is None:
        sys.exit("oggenc not found (apt-get install vorbis-tools)")

    # Every PCM layout the decoders and the mixer handle: 0.1 s each.
    for bits in (8, 16):
        for channels in (1, 2):
            for rate in (22050, 44100):
                name = "ramp_%d%s%d.wav" % (bits, "m" if channels == 1 else "s", rate // 1000)
                write_wave(os.path.join(out, name), rate, bits, channels, rate // 10,
                           ramp16 if bits == 16 else ramp8)

    # Intro and loop as WAV: the loop continues the intro's ramp without a
    # step, and the loop's length is a multiple of the ramp's period (2000),
    # so intro + loop + loop ... is one unbroken ramp and any gap or repeated
    # sample shows in the mixed output. 0.25 s intro, 0.18 s loop (shorter
    # than a half-buffer: the refill has to rewind inside one half).
    write_wave(os.path.join(out, "seam_a.wav"), 44100, 16, 2, 11025, ramp16)
    write_wave(os.path.join(out, "seam_b.wav"), 44100, 16, 2, 8000,
               lambda n, c: ramp16(n + 11025, c))

    # Constant levels, one channel each (10 ms, looped by the engine tests):
    # the mixed output's left and right samples are 8000 times the gain of
    # each sound, so fades and volumes read straight off the captured WAV.
    write_wave(os.path.join(out, "dc_left.wav"), 44100, 16, 2, 441,
               lambda n, c: 8000 if c == 0 else 0)
    write_wave(os.path.join(out, "dc_right.wav"), 44100, 16, 2, 441,
               lambda n, c: 8000 if c == 1 else 0)

    # Ogg Vorbis: a 441 Hz sine has a period of exactly 100 samples at
    # 44.1 kHz, so intro and loop lengths that are multiples of 100 join
    # without a phase step.
    encode_ogg(os.path.join(out, "bgm_a.ogg"), 44100, 2, 26500, sine(441, 44100, 12000))
    encode_ogg(os.path.join(out, "bgm_b.ogg"), 44100, 2, 17600, sine(441, 44100, 12000))
    # An intro without a loop file plays as an ordinary sound.
    encode_ogg(os.path.join(out, "solo_a.ogg"), 44100, 2, 8800, sine(441, 44100, 12000))
    # Mono 22.05 kHz, and a stereo file longer than two half-buffers.
    encode_ogg(os.path.join(out, "tone_m22.ogg"), 22050, 1, 11025, sine(441, 22050, 10000))
    encode_ogg(os.path.join(out, "tone_s44.ogg"), 44100, 2, 110250, sine(441, 44100, 10000))


if __name__ == "__main__":
    main()
