#!/usr/bin/python3
"""Makes the art and sound of the bundled demo game (examples/demo).

Everything is drawn from shapes, gradients and the IPA fonts, with a fixed
random seed, so rerunning the script gives the same files. The results are
committed; the script is only needed to change them.

Needs Debian's python3-pil, python3-numpy, sox, espeak-ng (the two voiced
lines), vorbis-tools (oggenc), the IPA and DejaVu fonts, and the engine's own
velkora-mja (the opening movie) from a build folder:
    apt-get install python3-pil python3-numpy sox espeak-ng vorbis-tools \
        fonts-ipafont-gothic fonts-ipafont-mincho fonts-dejavu-core
    tools/demo/make_demo_assets.py [BUILD]    # writes into examples/demo/
BUILD is the build folder holding velkora-mja (default: build).

Shapes are drawn at twice their size and scaled down, so their edges are
smooth; glows are blurred over their own colour with room around them, so
they fade out instead of darkening or being cut at the image edge.
"""

import math
import os
import random
import subprocess
import sys
import tempfile

import numpy
from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
GAME = os.path.join(ROOT, "examples", "demo")
W, H = 1280, 720

GOTHIC = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"
MINCHO = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf"
SERIF = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"
SS = 2  # supersampling factor of drawn shapes


def out(*parts):
    path = os.path.join(GAME, *parts)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    return path


def save(image, *parts):
    # Optimised, no metadata: stable bytes from run to run.
    image.save(out(*parts), optimize=True)


def vertical_gradient(size, stops):
    """stops: [(position 0..1, (r, g, b, a)), ...]"""
    w, h = size
    column = Image.new("RGBA", (1, h))
    px = column.load()
    for y in range(h):
        t = y / max(1, h - 1)
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= t <= p1:
                f = (t - p0) / (p1 - p0) if p1 > p0 else 0
                px[0, y] = tuple(round(a + (b - a) * f) for a, b in zip(c0, c1))
                break
    return column.resize((w, h))


def soft_circle(radius, colour, blur):
    size = radius * 2 + blur * 4
    layer = Image.new("RGBA", (size, size), colour[:3] + (0,))
    mask = Image.new("L", (size, size), 0)
    ImageDraw.Draw(mask).ellipse((blur * 2, blur * 2, size - blur * 2, size - blur * 2), fill=colour[3])
    if blur:
        mask = mask.filter(ImageFilter.GaussianBlur(blur))
    layer.putalpha(mask)
    return layer


def stars(image, rng, count, area_bottom):
    draw = ImageDraw.Draw(image)
    for _ in range(count):
        x, y = rng.randrange(W), rng.randrange(int(area_bottom))
        b = rng.randrange(140, 256)
        r = rng.choice([0, 0, 0, 1, 1, 2])
        draw.ellipse((x - r, y - r, x + r, y + r), fill=(b, b, min(255, b + 20), 255))
        if r == 2:
            glow = soft_circle(6, (200, 210, 255, 90), 4)
            image.alpha_composite(glow, (x - glow.width // 2, y - glow.height // 2))


def ridge(rng, base, amplitude, roughness):
    points = [(0, H)]
    y = base
    for x in range(0, W + 40, 40):
        y += rng.uniform(-roughness, roughness)
        y = max(base - amplitude, min(base + amplitude, y))
        points.append((x, y))
    points.append((W, H))
    return points


def text_image(text, font_path, size, fill, glow=None, stroke=0, stroke_fill=None):
    font = ImageFont.truetype(font_path, size)
    box = font.getbbox(text, stroke_width=stroke)
    pad = 24
    image = Image.new("RGBA", (box[2] - box[0] + pad * 2, box[3] - box[1] + pad * 2), (0, 0, 0, 0))
    origin = (pad - box[0], pad - box[1])
    if glow:
        halo = Image.new("RGBA", image.size, glow[:3] + (0,))
        mask = Image.new("L", image.size, 0)
        ImageDraw.Draw(mask).text(origin, text, font=font, fill=glow[3], stroke_width=stroke + 4)
        halo.putalpha(mask.filter(ImageFilter.GaussianBlur(8)))
        image.alpha_composite(halo)
    ImageDraw.Draw(image).text(origin, text, font=font, fill=fill, stroke_width=stroke, stroke_fill=stroke_fill)
    return image


# ---------------------------------------------------------------------------
# Backgrounds

def title_background():
    rng = random.Random(11)
    image = vertical_gradient((W, H), [(0, (8, 10, 38, 255)), (0.6, (40, 28, 88, 255)), (1, (96, 56, 120, 255))])
    stars(image, rng, 420, H * 0.75)
    moon = soft_circle(46, (255, 244, 214, 255), 0)
    bite = Image.new("L", moon.size, 0)
    ImageDraw.Draw(bite).ellipse((36, 14, 36 + 92, 14 + 92), fill=255)
    moon.putalpha(ImageChops.subtract(moon.getchannel("A"), bite))
    halo = soft_circle(90, (255, 230, 200, 60), 30)
    image.alpha_composite(halo, (980 - halo.width // 2, 130 - halo.height // 2))
    image.alpha_composite(moon, (980 - moon.width // 2, 130 - moon.height // 2))
    draw = ImageDraw.Draw(image)
    draw.polygon(ridge(rng, 560, 60, 24), fill=(34, 24, 70, 255))
    draw.polygon(ridge(rng, 620, 40, 18), fill=(20, 14, 46, 255))
    return image


def rooftop_background():
    rng = random.Random(23)
    image = vertical_gradient(
        (W, H), [(0, (52, 62, 140, 255)), (0.45, (236, 128, 120, 255)), (0.7, (255, 190, 120, 255)), (1, (255, 214, 160, 255))])
    # Clouds: soft streaks lit from below.
    for _ in range(14):
        cx, cy = rng.randrange(-100, W + 100), rng.randrange(60, 330)
        # A canvas with room around the puffs, so the blur never meets its edge.
        cloud = Image.new("RGBA", (640, 240), (255, 220, 210, 0))
        cd = ImageDraw.Draw(cloud)
        for _ in range(6):
            x, y = rng.randrange(100, 420), rng.randrange(90, 130)
            cd.ellipse((x, y, x + rng.randrange(80, 180), y + rng.randrange(24, 50)), fill=(255, 220, 210, 110))
        cloud = cloud.filter(ImageFilter.GaussianBlur(10))
        image.alpha_composite(cloud, (cx - 320, cy - 120))
    sun = soft_circle(70, (255, 236, 190, 255), 6)
    glow = soft_circle(200, (255, 200, 150, 70), 60)
    image.alpha_composite(glow, (880 - glow.width // 2, 470 - glow.height // 2))
    image.alpha_composite(sun, (880 - sun.width // 2, 470 - sun.height // 2))
    draw = ImageDraw.Draw(image)
    # Town skyline in the distance.
    x = 0
    while x < W:
        w, h = rng.randrange(40, 110), rng.randrange(40, 170)
        draw.rectangle((x, 540 - h, x + w, 560), fill=(90, 60, 96, 255))
        x += w + rng.randrange(0, 12)
    # The rooftop floor and fence.
    draw.rectangle((0, 560, W, H), fill=(70, 60, 78, 255))
    draw.rectangle((0, 556, W, 564), fill=(120, 100, 120, 255))
    for x in range(0, W, 32):
        draw.rectangle((x, 470, x + 4, 560), fill=(48, 40, 60, 255))
    draw.rectangle((0, 470, W, 476), fill=(48, 40, 60, 255))
    draw.rectangle((0, 520, W, 524), fill=(48, 40, 60, 255))
    return image


def library_background():
    rng = random.Random(37)
    image = vertical_gradient((W, H), [(0, (66, 44, 36, 255)), (1, (120, 84, 60, 255))])
    draw = ImageDraw.Draw(image)
    palette = [(140, 46, 52), (52, 86, 130), (60, 110, 74), (176, 140, 70), (110, 70, 120), (200, 190, 170)]
    for shelf_top in (60, 230, 400):
        draw.rectangle((0, shelf_top + 150, W, shelf_top + 166), fill=(84, 56, 40, 255))
        x = 10
        while x < W - 20:
            w = rng.randrange(14, 34)
            h = rng.randrange(100, 146)
            colour = rng.choice(palette)
            draw.rectangle((x, shelf_top + 150 - h, x + w, shelf_top + 150), fill=colour + (255,))
            draw.rectangle((x + 3, shelf_top + 150 - h + 12, x + w - 3, shelf_top + 150 - h + 16), fill=(230, 210, 160, 255))
            x += w + rng.randrange(1, 4)
    # Warm lamp light.
    glow = soft_circle(300, (255, 220, 150, 70), 90)
    image.alpha_composite(glow, (300 - glow.width // 2, 260 - glow.height // 2))
    draw.rectangle((0, 580, W, H), fill=(58, 38, 30, 255))
    return image


def starfield_background():
    rng = random.Random(53)
    image = vertical_gradient((W, H), [(0, (4, 6, 24, 255)), (0.7, (18, 30, 72, 255)), (1, (40, 60, 110, 255))])
    stars(image, rng, 900, H * 0.8)
    # A soft band of the Milky Way.
    band = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    bd = ImageDraw.Draw(band)
    for i in range(160):
        t = i / 160
        x = int(t * W)
        y = int(520 - t * 400 + math.sin(t * 7) * 30)
        bd.ellipse((x - 90, y - 40, x + 90, y + 40), fill=(180, 170, 255, 10))
    image.alpha_composite(band.filter(ImageFilter.GaussianBlur(24)))
    stars(image, rng, 300, H * 0.8)
    draw = ImageDraw.Draw(image)
    draw.polygon(ridge(rng, 640, 30, 14), fill=(6, 8, 20, 255))
    return image


# ---------------------------------------------------------------------------
# Character, interface

def character(expression):
    """A paper-cutout style girl, bust up, 420 x 640 (drawn at twice that)."""
    k = SS

    def sc(*values):
        return [v * k for v in values]

    image = Image.new("RGBA", (420 * k, 640 * k), (0, 0, 0, 0))
    d = ImageDraw.Draw(image)
    hair = (62, 40, 72, 255)
    skin = (255, 226, 206, 255)
    uniform = (38, 48, 92, 255)
    collar = (245, 245, 250, 255)
    # Back hair.
    d.ellipse(sc(70, 40, 350, 400), fill=hair)
    d.rectangle(sc(88, 200, 332, 470), fill=hair)
    # Body.
    d.polygon([(x * k, y * k) for x, y in [(60, 640), (90, 470), (160, 420), (260, 420), (330, 470), (360, 640)]],
              fill=uniform)
    d.polygon([(x * k, y * k) for x, y in [(160, 420), (210, 500), (260, 420)]], fill=collar)
    d.polygon([(x * k, y * k) for x, y in [(196, 470), (224, 470), (232, 540), (210, 560), (188, 540)]],
              fill=(200, 60, 80, 255))
    # Neck and face.
    d.rectangle(sc(186, 360, 234, 430), fill=skin)
    d.ellipse(sc(110, 110, 310, 380), fill=skin)
    # Cheeks go on before the hair, and only on the face: the locks in
    # front of the face cover them.
    face = Image.new("L", image.size, 0)
    ImageDraw.Draw(face).ellipse(sc(110, 110, 310, 380), fill=255)
    blush = Image.new("RGBA", image.size, (255, 150, 160, 0))
    mask = Image.new("L", image.size, 0)
    for x in (152, 266):
        ImageDraw.Draw(mask).ellipse(sc(x - 16, 294 - 10, x + 16, 294 + 10), fill=120)
    mask = mask.filter(ImageFilter.GaussianBlur(6 * k))
    blush.putalpha(ImageChops.multiply(mask, face))
    image.alpha_composite(blush)
    d = ImageDraw.Draw(image)
    # Fringe: a cap of hair whose lower edge falls in soft locks.
    d.chord(sc(100, 86, 320, 300), 180, 360, fill=hair)
    locks = [(112, 186), (140, 232), (166, 196), (196, 240), (224, 198), (254, 238), (282, 194), (308, 226)]
    d.polygon([(x * k, y * k) for x, y in [(100, 193)] + locks + [(320, 193)]], fill=hair)
    # Side locks in front of the shoulders.
    d.polygon([(x * k, y * k) for x, y in [(112, 200), (136, 230), (128, 470), (96, 450)]], fill=hair)
    d.polygon([(x * k, y * k) for x, y in [(308, 200), (284, 230), (292, 470), (324, 450)]], fill=hair)
    # A highlight on the hair.
    d.arc(sc(130, 100, 290, 220), 200, 250, fill=(120, 96, 140, 255), width=6 * k)
    # Eyes.
    eye = (70, 50, 110, 255)
    if expression == "smile":
        d.arc(sc(150, 240, 196, 280), 200, 340, fill=eye, width=6 * k)
        d.arc(sc(224, 240, 270, 280), 200, 340, fill=eye, width=6 * k)
        d.arc(sc(186, 300, 234, 336), 20, 160, fill=(190, 80, 90, 255), width=5 * k)
    else:
        for x in (152, 226):
            d.ellipse(sc(x, 236, x + 42, 286), fill=eye)
            d.ellipse(sc(x + 8, 244, x + 20, 258), fill=(255, 255, 255, 255))
        d.line(sc(196, 320, 224, 320), fill=(190, 80, 90, 255), width=4 * k)
    # A clean dark outline around the whole figure.
    alpha = image.getchannel("A")
    edge = alpha.filter(ImageFilter.MaxFilter(7 * k - 1 if (7 * k) % 2 == 0 else 7 * k))
    outline = Image.new("RGBA", image.size, (30, 20, 40, 255))
    outline.putalpha(edge)
    outline.alpha_composite(image)
    return outline.resize((420, 640), Image.LANCZOS)


def rounded_panel(size, fill, border, radius, border_width=2):
    """A rounded rectangle drawn at twice the size and scaled down."""
    big = Image.new("RGBA", (size[0] * SS, size[1] * SS), (0, 0, 0, 0))
    ImageDraw.Draw(big).rounded_rectangle((0, 0, size[0] * SS - 1, size[1] * SS - 1), radius=radius * SS, fill=fill,
                                          outline=border, width=border_width * SS)
    return big.resize(size, Image.LANCZOS)


def glow_of(image, colour, radius):
    """A soft halo of one colour around the opaque parts of image: the
    colour stays the same everywhere, only the alpha is blurred."""
    halo = Image.new("RGBA", image.size, colour[:3] + (0,))
    halo.putalpha(image.getchannel("A").filter(ImageFilter.GaussianBlur(radius)).point(lambda a: a * colour[3] // 255))
    return halo


def message_window():
    image = rounded_panel((1200, 220), (14, 16, 40, 200), (190, 200, 255, 200), 18)
    d = ImageDraw.Draw(image)
    d.line((24, 12, 1176, 12), fill=(255, 255, 255, 60), width=1)
    return image


BUTTON_PAD = 14  # room for the glow of a lit button


def button(label, width, height, hover, size=None):
    """A pill button with its label; plain and lit images have the same
    size (a transparent margin of BUTTON_PAD), so they lie on each other."""
    fill = (60, 60, 130, 220) if hover else (20, 22, 52, 200)
    border = (255, 236, 180, 255) if hover else (170, 180, 240, 210)
    pill = rounded_panel((width, height), fill, border, height // 2, 3 if hover else 2)
    image = Image.new("RGBA", (width + 2 * BUTTON_PAD, height + 2 * BUTTON_PAD), (0, 0, 0, 0))
    image.alpha_composite(pill, (BUTTON_PAD, BUTTON_PAD))
    if hover:
        lit = glow_of(image, (255, 220, 150, 170), 6)
        lit.alpha_composite(image)
        image = lit
    label_image = text_image(label, GOTHIC, size or int(height * 0.42), (255, 250, 240, 255))
    image.alpha_composite(label_image, ((image.width - label_image.width) // 2, (image.height - label_image.height) // 2))
    return image


def title_logo():
    logo = text_image("Velkora", SERIF, 132, (255, 246, 226, 255), glow=(255, 200, 150, 180), stroke=1,
                      stroke_fill=(120, 80, 120, 255))
    sub = text_image("ビジュアルノベルエンジン ・ デモ", GOTHIC, 30, (230, 226, 255, 255), glow=(120, 120, 255, 120))
    image = Image.new("RGBA", (max(logo.width, sub.width), logo.height + sub.height - 20), (0, 0, 0, 0))
    image.alpha_composite(logo, ((image.width - logo.width) // 2, 0))
    image.alpha_composite(sub, ((image.width - sub.width) // 2, logo.height - 20))
    return image


def ending_card():
    image = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    text = text_image("おしまい", MINCHO, 96, (255, 248, 236, 255), glow=(255, 210, 170, 160))
    image.alpha_composite(text, ((W - text.width) // 2, (H - text.height) // 2 - 40))
    small = text_image("クリックでタイトルへ", GOTHIC, 26, (220, 220, 240, 255))
    image.alpha_composite(small, ((W - small.width) // 2, (H + text.height) // 2))
    return image


def rule_diagonal():
    rng = random.Random(71)
    image = Image.new("L", (W, H))
    px = image.load()
    for y in range(H):
        for x in range(W):
            v = (x / W * 0.7 + y / H * 0.3) * 255
            px[x, y] = max(0, min(255, int(v + rng.uniform(-6, 6))))
    return image


def rule_circle():
    image = Image.new("L", (W, H))
    px = image.load()
    cx, cy = W / 2, H / 2
    far = math.hypot(cx, cy)
    for y in range(H):
        for x in range(W):
            px[x, y] = int(255 * math.hypot(x - cx, y - cy) / far)
    return image


def sparkle_frames(count=8, size=96):
    frames = []
    for i in range(count):
        phase = math.sin(i / count * math.pi)
        image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
        halo = soft_circle(int(10 + 22 * phase), (255, 240, 200, int(80 + 120 * phase)), 8)
        image.alpha_composite(halo, ((size - halo.width) // 2, (size - halo.height) // 2))
        d = ImageDraw.Draw(image)
        c = size / 2
        arm = 10 + 34 * phase
        thin = 2 + 3 * phase
        colour = (255, 255, 236, int(140 + 115 * phase))
        d.polygon([(c, c - arm), (c + thin, c), (c, c + arm), (c - thin, c)], fill=colour)
        d.polygon([(c - arm, c), (c, c - thin), (c + arm, c), (c, c + thin)], fill=colour)
        frames.append(image)
    return frames


def click_glyph():
    """A small triangle with a dark rim and shadow, so it stays visible over
    light text boxes and dark clothes alike."""
    k = 4
    big = Image.new("RGBA", (28 * k, 28 * k), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    tri = [(4 * k, 7 * k), (24 * k, 7 * k), (14 * k, 21 * k)]
    d.polygon([(x + 2 * k, y + 2 * k) for x, y in tri], fill=(0, 0, 0, 140))
    big = big.filter(ImageFilter.GaussianBlur(1.5 * k))
    d = ImageDraw.Draw(big)
    d.polygon(tri, fill=(40, 24, 40, 255))
    inner = [(7 * k, 9 * k), (21 * k, 9 * k), (14 * k, 18.5 * k)]
    d.polygon(inner, fill=(255, 236, 180, 255))
    return big.resize((28, 28), Image.LANCZOS)


# ---------------------------------------------------------------------------
# The system screens: menu, save and load, settings, backlog, name entry

MENU_ITEMS = (("save", "セーブ"), ("load", "ロード"), ("backlog", "バックログ"), ("config", "設定"),
              ("skip", "次の選択肢へ"), ("auto", "オートモード"), ("title", "タイトルへ"), ("close", "閉じる"))
CONFIG_LABELS = (("bgm", "音楽"), ("se", "効果音"), ("voice", "声"), ("speed", "文字の速さ"), ("autospeed", "オートの速さ"),
                 ("fullscreen", "フルスクリーン"), ("unread", "未読もスキップ"))


def screen_backdrop():
    """The dimmed backdrop of the system screens, a little lighter at the top."""
    image = vertical_gradient((W, H), [(0, (24, 22, 58, 236)), (1, (8, 8, 24, 236))])
    d = ImageDraw.Draw(image)
    d.line((60, 96, W - 60, 96), fill=(200, 200, 255, 120), width=1)
    return image


def heading(text):
    return text_image(text, MINCHO, 44, (255, 246, 226, 255), glow=(150, 140, 255, 120))


def label(text, size=26):
    return text_image(text, GOTHIC, size, (236, 234, 255, 255))


def slot_frame(hover):
    fill = (50, 52, 110, 210) if hover else (20, 22, 52, 200)
    border = (255, 236, 180, 255) if hover else (150, 160, 230, 200)
    return rounded_panel((540, 132), fill, border, 14, 2)


def empty_thumbnail():
    image = Image.new("RGBA", (192, 108), (10, 10, 30, 255))
    text = label("NO DATA", 20)
    image.alpha_composite(text, ((192 - text.width) // 2, (108 - text.height) // 2))
    return image


def slider_track():
    image = rounded_panel((400, 16), (10, 10, 30, 220), (150, 160, 230, 220), 8)
    return image


def slider_knob():
    return rounded_panel((28, 40), (255, 236, 180, 255), (80, 60, 60, 255), 10, 2)


def toggle(on):
    fill = (90, 110, 200, 230) if on else (30, 30, 60, 220)
    image = rounded_panel((120, 44), fill, (170, 180, 240, 220), 22, 2)
    text = label("オン" if on else "オフ", 22)
    image.alpha_composite(text, ((120 - text.width) // 2, (44 - text.height) // 2))
    return image


def scroll_track():
    return rounded_panel((14, 520), (10, 10, 30, 200), (120, 130, 200, 200), 7)


def scroll_thumb():
    return rounded_panel((14, 80), (200, 200, 255, 230), (255, 255, 255, 255), 7)


def read_mark():
    image = rounded_panel((64, 28), (80, 90, 150, 200), (200, 210, 255, 220), 8, 1)
    text = label("既読", 16)
    image.alpha_composite(text, ((64 - text.width) // 2, (28 - text.height) // 2))
    return image


def name_panel():
    image = rounded_panel((640, 280), (14, 16, 40, 230), (190, 200, 255, 220), 18)
    text = label("あなたの名前を入力してください（Enter で決定）", 24)
    image.alpha_composite(text, ((640 - text.width) // 2, 24))
    field = rounded_panel((400, 56), (250, 250, 255, 255), (120, 130, 200, 255), 8)
    image.alpha_composite(field, (120, 110))
    return image


def opening_frames(count=72, size=(640, 360)):
    """The opening movie: a falling star crosses the night sky and the
    title letters glow up; drawn at 640 x 360 and shown at twice the size."""
    w, h = size
    rng = random.Random(97)
    sky = vertical_gradient(size, [(0, (6, 8, 30, 255)), (1, (52, 36, 96, 255))])
    stars_at = [(rng.randrange(w), rng.randrange(int(h * 0.8)), rng.randrange(120, 256)) for _ in range(160)]
    word = text_image("Velkora", SERIF, 64, (255, 246, 226, 255), glow=(255, 200, 150, 180))
    frames = []
    for i in range(count):
        t = i / (count - 1)
        image = sky.copy()
        d = ImageDraw.Draw(image)
        for x, y, b in stars_at:
            twinkle = 0.6 + 0.4 * math.sin(i * 0.4 + x)
            v = int(b * twinkle)
            d.point((x, y), fill=(v, v, min(255, v + 20), 255))
        # The falling star and its fading trail.
        head = (w * (1.1 - 1.3 * t), h * (0.05 + 0.5 * t))
        for j in range(24):
            f = j / 24
            x = head[0] + f * 90
            y = head[1] - f * 35
            r = 3 * (1 - f) + 0.5
            a = int(255 * (1 - f))
            d.ellipse((x - r, y - r, x + r, y + r), fill=(255, 240, 210, a))
        # The word fades in over the second half.
        fade = max(0.0, min(1.0, (t - 0.4) / 0.5))
        if fade > 0:
            shown = word.copy()
            shown.putalpha(shown.getchannel("A").point(lambda a: int(a * fade)))
            image.alpha_composite(shown, ((w - word.width) // 2, (h - word.height) // 2))
        frames.append(image.convert("RGB"))
    return frames


def make_movie(build):
    mja = os.path.join(build, "velkora-mja")
    with tempfile.TemporaryDirectory() as tmp:
        names = []
        for i, frame in enumerate(opening_frames()):
            name = os.path.join(tmp, "f%03d.png" % i)
            frame.save(name)
            names.append(name)
        os.makedirs(os.path.join(GAME, "video"), exist_ok=True)
        subprocess.run([mja, "--fps", "24", "--quality", "80", out("video", "opening.mja"), *names], check=True)


# ---------------------------------------------------------------------------
# Sound

RATE = 44100


def oggenc(wav, ogg):
    subprocess.run(["oggenc", "-Q", "-q", "4", "-s", "2026", "-o", ogg, wav], check=True)


def write_wav(path, samples):
    """samples: float array (frames, 2) in -1..1, written as 16-bit stereo."""
    import wave
    data = numpy.clip(numpy.round(samples * 32767), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())


NOTE = {"C": -9, "C#": -8, "D": -7, "D#": -6, "E": -5, "F": -4, "F#": -3, "G": -2, "G#": -1, "A": 0, "A#": 1, "B": 2}


def frequency(name):
    return 440.0 * 2 ** ((NOTE[name[:-1]] + 12 * (int(name[-1]) - 4)) / 12)


RELEASE = 0.35  # seconds a chord rings on into the next one


def chord_tone(notes, seconds):
    """A soft pad: sines with a slow tremolo, a short attack, and a release
    that rings RELEASE seconds past the chord's end. Every chord starts at
    phase 0, so the same chord always gives the same samples."""
    n = int(round((seconds + RELEASE) * RATE))
    t = numpy.arange(n) / RATE
    wave_ = sum(numpy.sin(2 * math.pi * frequency(note) * t) for note in notes) / len(notes)
    tremolo = 1 - 0.2 * (0.5 + 0.5 * numpy.sin(2 * math.pi * 3 * t))
    envelope = numpy.ones(n)
    attack = int(0.06 * RATE)
    envelope[:attack] = 0.5 - 0.5 * numpy.cos(numpy.linspace(0, math.pi, attack))
    hold = int(round(seconds * RATE))
    release = n - hold
    envelope[hold:] = 0.5 + 0.5 * numpy.cos(numpy.linspace(0, math.pi, release))
    mono = 0.2 * wave_ * tremolo * envelope
    return numpy.stack([mono, mono], axis=1)


def sequence(chords, seconds, wrap):
    """The chords one after another. With wrap the part that rings past the
    end is added onto the start, so the piece loops without a seam."""
    step = int(round(seconds * RATE))
    length = step * len(chords)
    out = numpy.zeros((length + int(round(RELEASE * RATE)) + 1, 2))
    for i, notes in enumerate(chords):
        tone = chord_tone(notes, seconds)
        out[i * step:i * step + len(tone)] += tone
    body = out[:length].copy()
    if wrap:
        tail = out[length:]
        body[:len(tail)] += tail
    return body


def make_music(tmp):
    sound = os.path.join(GAME, "sound")
    # The title: an intro that fades in and then plays the loop's last chord
    # exactly as the loop does, so the loop follows it as it follows itself.
    loop_chords = [["C3", "E4", "G4"], ["G3", "B3", "D4"], ["A3", "C4", "E4"], ["F3", "A3", "C4"]]
    loop = sequence(loop_chords, 2.0, wrap=True)
    intro = sequence([["A3", "C4", "E4"], loop_chords[-1]], 2.0, wrap=False)
    fade = int(1.5 * RATE)
    intro[:fade] *= numpy.linspace(0, 1, fade)[:, None]
    for name, samples in (("bgm_title_a", intro), ("bgm_title_b", loop)):
        wav = os.path.join(tmp, name + ".wav")
        write_wav(wav, samples)
        oggenc(wav, os.path.join(sound, name + ".ogg"))
    # Scene music: brighter, a single loop file.
    scene = sequence([["D4", "F#4", "A4"], ["B3", "D4", "F#4"], ["G3", "B3", "D4"], ["A3", "C#4", "E4"]], 1.5,
                     wrap=True)
    wav = os.path.join(tmp, "scene.wav")
    write_wav(wav, scene)
    oggenc(wav, os.path.join(sound, "bgm_scene.ogg"))


VOICES = (("mina_01", "ねえ、すこしだけ、よりみち していかない？"),
          ("mina_02", "あっ、ながれた！ みえた？"))


def make_voices(tmp):
    """Two lines of the girl, spoken by espeak-ng's Japanese voice, raised
    in pitch, faded at both ends and put into the middle of stereo."""
    os.makedirs(os.path.join(GAME, "voice"), exist_ok=True)
    for name, text in VOICES:
        raw = os.path.join(tmp, name + "_raw.wav")
        subprocess.run(["espeak-ng", "-v", "ja", "-s", "150", "-p", "75", "-w", raw, text], check=True)
        wav = os.path.join(tmp, name + ".wav")
        sox(raw, "-r", str(RATE), "-c", "2", "-b", "16", wav, "highpass", "120", "treble", "-3", "gain", "-n", "-3",
            "fade", "0.01", "-0", "0.05")
        oggenc(wav, out("voice", name + ".ogg"))


def sox(*args):
    subprocess.run(["sox", *args], check=True)


def make_sounds():
    os.makedirs(os.path.join(GAME, "sound"), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        make_music(tmp)
        make_voices(tmp)
        # Effects: a click and a chime.
        click = os.path.join(tmp, "click.wav")
        sox("-n", "-r", "44100", "-c", "2", "-b", "16", click, "synth", "0.08", "sine", "1200-600", "fade", "0",
            "0.08", "0.06", "gain", "-6")
        oggenc(click, os.path.join(GAME, "sound", "se_click.ogg"))
        chime = os.path.join(tmp, "chime.wav")
        sox("-n", "-r", "44100", "-c", "2", "-b", "16", chime, "synth", "1.6", "sine", "E6", "sine", "B6", "fade",
            "0", "1.6", "1.5", "gain", "-10")
        oggenc(chime, os.path.join(GAME, "sound", "se_chime.ogg"))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    save(title_background(), "image", "bg_title.png")
    save(rooftop_background(), "image", "bg_rooftop.png")
    save(library_background(), "image", "bg_library.png")
    save(starfield_background(), "image", "bg_stars.png")
    save(title_logo(), "image", "title_logo.png")
    save(character("normal"), "image", "chara_normal.png")
    save(character("smile"), "image", "chara_smile.png")
    save(message_window(), "image", "msgwin.png")
    buttons = [("start", "はじめる", 320, 64), ("continue", "つづきから", 320, 64), ("config", "せってい", 320, 64),
               ("quit", "おわる", 320, 64), ("stars", "星を見に行く", 520, 72), ("library", "図書室に寄る", 520, 72),
               ("menu", "メニュー", 132, 40), ("back", "もどる", 200, 52), ("prev", "前へ", 120, 48),
               ("next", "次へ", 120, 48)]
    buttons += [("sys_" + name, text, 300, 52) for name, text in MENU_ITEMS]
    for name, text, width, height in buttons:
        save(button(text, width, height, False), "image", "btn_%s.png" % name)
        save(button(text, width, height, True), "image", "btn_%s_on.png" % name)
    save(ending_card(), "image", "ending.png")
    save(rule_diagonal(), "image", "rule_diagonal.png")
    save(rule_circle(), "image", "rule_circle.png")
    for i, frame in enumerate(sparkle_frames()):
        save(frame, "image", "sparkle_%d.png" % i)
    save(click_glyph(), "image", "glyph.png")
    save(screen_backdrop(), "image", "sys", "backdrop.png")
    for name, text in (("save", "セーブ"), ("load", "ロード"), ("config", "設定"), ("backlog", "バックログ")):
        save(heading(text), "image", "sys", "head_%s.png" % name)
    for name, text in CONFIG_LABELS:
        save(label(text), "image", "sys", "label_%s.png" % name)
    save(slot_frame(False), "image", "sys", "slot.png")
    save(slot_frame(True), "image", "sys", "slot_on.png")
    save(empty_thumbnail(), "image", "sys", "thumb_empty.png")
    save(slider_track(), "image", "sys", "slider_track.png")
    save(slider_knob(), "image", "sys", "slider_knob.png")
    save(toggle(False), "image", "sys", "toggle_off.png")
    save(toggle(True), "image", "sys", "toggle_on.png")
    save(scroll_track(), "image", "sys", "scroll_track.png")
    save(scroll_thumb(), "image", "sys", "scroll_thumb.png")
    save(read_mark(), "image", "sys", "read_mark.png")
    save(name_panel(), "image", "sys", "name_panel.png")
    make_movie(build)
    make_sounds()


if __name__ == "__main__":
    sys.exit(main())
