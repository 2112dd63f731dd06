#!/usr/bin/env python3
"""Makes the MJA movies the video tests play (committed under
tests/data/video/). JPEG frames come from ImageMagick's convert; the
container is written here (the format is four bytes of signature and flags,
the frame rate, then size-prefixed JPEGs).

  count.mja  16x16, 30 fps, 90 frames with alpha: frames 0-29 red, 30-59
             green, 60-89 blue; the left half opaque, the right half alpha 128
  op.mja     16x16, 30 fps, 3 grey frames without alpha
"""
import os
import struct
import subprocess
import sys
import tempfile


def jpeg(draw, size="16x16", grey=False):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "f.jpg")
        cmd = ["convert", "-size", size] + draw + ["-quality", "95"]
        # Colour frames stay three-component even when the colour is grey.
        cmd += ["-colorspace", "Gray", "-type", "Grayscale"] if grey else ["-type", "TrueColor"]
        subprocess.run(cmd + [out], check=True)
        with open(out, "rb") as f:
            return f.read()


def movie(path, fps, frames):
    alpha = frames[0][1] is not None
    data = b"MJA" + bytes([1 if alpha else 0]) + struct.pack("<I", fps)
    for colour, mask in frames:
        data += struct.pack("<I", len(colour)) + colour
        if alpha:
            data += struct.pack("<I", len(mask)) + mask
    with open(path, "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "data", "video")
    mask = jpeg(["xc:gray(128)", "-fill", "white", "-draw", "rectangle 0,0 7,15"], grey=True)
    colours = {c: jpeg(["xc:" + c]) for c in ("red", "lime", "blue")}
    frames = [(colours[("red", "lime", "blue")[i // 30]], mask) for i in range(90)]
    movie(os.path.join(out, "count.mja"), 30, frames)
    grey = jpeg(["xc:gray(100)"])
    movie(os.path.join(out, "op.mja"), 30, [(grey, None)] * 3)


if __name__ == "__main__":
    main()
