#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_rft: small ".rft" files made by velkora-rft.

A full directory is 100 KB (Shift_JIS) to 500 KB (UTF-8), which makes
fuzzing slow, so each file written by the tool is cut down to the directory
entries up to the last glyph it holds; the entries beyond simply lie past
the end of the file, which the reader must treat as missing.

usage: make_fuzz_seeds.py VELKORA_RFT FONT OUT_DIR
"""
import os
import struct
import subprocess
import sys
import tempfile

SEEDS = [
    # name, tool options, characters
    ("rft0_sjis", ["--version", "0"], "Aあ"),
    ("rft1_sjis", ["--version", "1"], "A　"),
    ("rft2_color", ["--version", "2"], "Ag"),
    ("rft3_sjis", ["--version", "3"], "A、あ"),
    ("rft3_utf8_color", ["--version", "3", "--utf8", "--color32"], "Aé"),
]


def compact(data):
    """Keeps the directory up to the last non-empty entry."""
    count = (len(data) - 4) // 8
    entries = []
    first_blob = len(data)
    for i in range(count):
        offset, size = struct.unpack_from("<II", data, 4 + 8 * i)
        if 4 + 8 * i >= first_blob:
            break
        entries.append((offset, size))
        if size:
            first_blob = min(first_blob, offset)
    last = max(i for i, (_, size) in enumerate(entries) if size)
    entries = entries[: last + 1]
    out = bytearray(data[:4]) + bytearray(8 * len(entries))
    for i, (offset, size) in enumerate(entries):
        if size:
            struct.pack_into("<II", out, 4 + 8 * i, len(out), size)
            out += data[offset : offset + size]
    return bytes(out)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    tool, font, out_dir = sys.argv[1:]
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name, options, chars in SEEDS:
            path = os.path.join(tmp, name + ".rft")
            subprocess.run([tool, *options, "--chars", chars, font, "16", path], check=True)
            with open(path, "rb") as f:
                data = f.read()
            # The last byte chooses the charset in the fuzz target: odd for UTF-8.
            seed = compact(data)
            with open(os.path.join(out_dir, name), "wb") as f:
                f.write(seed + (b"\x01" if "utf8" in name else b"\x00"))


if __name__ == "__main__":
    main()
