#!/usr/bin/env python3
"""Writes the images of the stage fixtures under tests/games/ (the games
whose frames the golden-image tests compare).

Every picture is computed here from simple formulas and written as PNG with
zlib alone, so the fixtures can be made again anywhere with a plain Python.

  bg_a.png, bg_b.png   opaque backgrounds (RGB) of two scenes
  sprite.png           48 x 32 RGBA: quadrants in four colours, a dark "F"
                       (so turns and mirrorings show), an alpha ramp below
  disc.png             40 x 40 RGBA: a cyan disc with a soft edge
  rule_h.png           8-bit grey, stage size: a left-to-right ramp
  rule_tile.png        8-bit grey, 48 x 36: a diamond, tiled by the stage
  rule_rgb.png         24-bit RGB: a rule image the engine must refuse
  side.png             12 x 12 RGB: the side picture of the fitting games

Usage: make_stage_fixtures.py [REPO_ROOT]   (default: two folders up)
"""
import os
import struct
import sys
import zlib

GRAY, RGB, RGBA = 0, 2, 6


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, color_type, pixel):
    """pixel(x, y) returns a tuple of 1 (grey), 3 (RGB) or 4 (RGBA) bytes."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # filter: none
        for x in range(width):
            raw.extend(pixel(x, y))
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def clamp(v):
    return max(0, min(255, int(v)))


def bg_a(w, h):
    def pixel(x, y):
        band = (x * 6) // w
        base = [(200, 40, 40), (40, 160, 60), (40, 60, 200), (220, 200, 40), (160, 40, 180), (40, 180, 180)][band]
        shade = (y * 96) // h
        return tuple(clamp(c - shade + ((x + y) % 16 == 0) * 60) for c in base)
    return pixel


def bg_b(w, h):
    def pixel(x, y):
        if x % 24 == 0 or y % 24 == 0:
            return (250, 250, 250)
        # Steps of 8 pixels keep the picture (and the frames made from it)
        # small as PNG.
        qx, qy = x - x % 8, y - y % 8
        return (clamp(30 + qx * 200 // w), clamp(40 + qy * 180 // h), clamp(220 - qx * 160 // w))
    return pixel


def sprite(x, y):
    w, h = 48, 32
    # The letter F in dark grey: stem, top bar, middle bar.
    if 6 <= x < 12 and 4 <= y < 28 or 6 <= x < 30 and 4 <= y < 10 or 6 <= x < 24 and 14 <= y < 19:
        return (30, 30, 30, 255)
    if x == 0 or y == 0 or x == w - 1 or y == h - 1:
        return (255, 255, 255, 255)
    colour = [(230, 60, 60), (60, 200, 80), (70, 90, 230), (240, 210, 50)][(x >= w // 2) + 2 * (y >= h // 2)]
    alpha = 255 if y < h // 2 else clamp(40 + (x * 215) // (w - 1))
    return colour + (alpha,)


def disc(x, y):
    r = ((x - 19.5) ** 2 + (y - 19.5) ** 2) ** 0.5
    alpha = clamp((19.5 - r) * 64)
    return (40, 220, 230, alpha) if alpha > 0 else (0, 0, 0, 0)


def rule_h(w, h):
    return lambda x, y: (clamp(x * 255 // (w - 1)),)


def rule_tile(x, y):
    return (clamp((abs(x - 23.5) / 24.0 + abs(y - 17.5) / 18.0) * 127.5),)


def side(x, y):
    if y in (5, 6):
        return (180, 40, 40)
    return (90, 90, 90) if (x // 3 + y // 3) % 2 else (50, 50, 60)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    games = os.path.join(root, "tests", "games")

    def game(name, *files):
        folder = os.path.join(games, name)
        os.makedirs(folder, exist_ok=True)
        for file_name, w, h, kind, pixel in files:
            write_png(os.path.join(folder, file_name), w, h, kind, pixel)

    game("stage_blend",
         ("bg_a.png", 256, 192, RGB, bg_a(256, 192)),
         ("sprite.png", 48, 32, RGBA, sprite),
         ("disc.png", 40, 40, RGBA, disc))
    game("stage_trans",
         ("bg_a.png", 192, 144, RGB, bg_a(192, 144)),
         ("bg_b.png", 192, 144, RGB, bg_b(192, 144)),
         ("sprite.png", 48, 32, RGBA, sprite),
         ("rule_h.png", 192, 144, GRAY, rule_h(192, 144)),
         ("rule_tile.png", 48, 36, GRAY, rule_tile),
         ("rule_rgb.png", 24, 24, RGB, lambda x, y: (x * 10, y * 10, 128)))
    for name in ("stage_fit", "stage_sidecut"):
        game(name,
             ("bg_a.png", 160, 120, RGB, bg_a(160, 120)),
             ("sprite.png", 48, 32, RGBA, sprite),
             ("side.png", 12, 12, RGB, side))


if __name__ == "__main__":
    main()
