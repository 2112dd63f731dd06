#!/usr/bin/python3
"""Makes the art and sound of the bundled demo game (examples/demo).

Everything is drawn from shapes, gradients and the IPA fonts, with a fixed
random seed, so rerunning the script gives the same files. The results are
committed; the script is only needed to change them.

Needs Debian's python3-pil, sox, vorbis-tools (oggenc) and the IPA fonts:
    apt-get install python3-pil sox vorbis-tools fonts-ipafont-gothic fonts-ipafont-mincho
    tools/demo/make_demo_assets.py            # writes into examples/demo/
"""

import math
import os
import random
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
GAME = os.path.join(ROOT, "examples", "demo")
W, H = 1280, 720

GOTHIC = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"
MINCHO = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf"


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
    """A paper-cutout style girl, bust up, 420 x 640."""
    image = Image.new("RGBA", (420, 640), (0, 0, 0, 0))
    d = ImageDraw.Draw(image)
    hair = (62, 40, 72, 255)
    skin = (255, 226, 206, 255)
    uniform = (38, 48, 92, 255)
    collar = (245, 245, 250, 255)
    # Back hair.
    d.ellipse((70, 40, 350, 400), fill=hair)
    d.rectangle((88, 200, 332, 470), fill=hair)
    # Body.
    d.polygon([(60, 640), (90, 470), (160, 420), (260, 420), (330, 470), (360, 640)], fill=uniform)
    d.polygon([(160, 420), (210, 500), (260, 420)], fill=collar)
    d.polygon([(196, 470), (224, 470), (232, 540), (210, 560), (188, 540)], fill=(200, 60, 80, 255))
    # Neck and face.
    d.rectangle((186, 360, 234, 430), fill=skin)
    d.ellipse((110, 110, 310, 380), fill=skin)
    # Fringe: a cap of hair whose lower edge falls in soft locks.
    d.chord((100, 86, 320, 300), 180, 360, fill=hair)
    locks = [(112, 186), (140, 232), (166, 196), (196, 240), (224, 198), (254, 238), (282, 194), (308, 226)]
    d.polygon([(100, 193)] + locks + [(320, 193)], fill=hair)
    # Side locks in front of the shoulders.
    d.polygon([(112, 200), (136, 230), (128, 470), (96, 450)], fill=hair)
    d.polygon([(308, 200), (284, 230), (292, 470), (324, 450)], fill=hair)
    # A highlight on the hair.
    d.arc((130, 100, 290, 220), 200, 250, fill=(120, 96, 140, 255), width=6)
    # Eyes.
    eye = (70, 50, 110, 255)
    if expression == "smile":
        d.arc((150, 240, 196, 280), 200, 340, fill=eye, width=6)
        d.arc((224, 240, 270, 280), 200, 340, fill=eye, width=6)
        d.arc((186, 300, 234, 336), 20, 160, fill=(190, 80, 90, 255), width=5)
    else:
        for x in (152, 226):
            d.ellipse((x, 236, x + 42, 286), fill=eye)
            d.ellipse((x + 8, 244, x + 20, 258), fill=(255, 255, 255, 255))
        d.line((196, 320, 224, 320), fill=(190, 80, 90, 255), width=4)
    # Cheeks.
    for x in (136, 250):
        blush = soft_circle(16, (255, 150, 160, 120), 6)
        image.alpha_composite(blush, (x, 284))
    # A clean dark outline around the whole figure.
    alpha = image.getchannel("A")
    edge = alpha.filter(ImageFilter.MaxFilter(7))
    outline = Image.new("RGBA", image.size, (30, 20, 40, 255))
    outline.putalpha(edge)
    outline.alpha_composite(image)
    return outline


def rounded_panel(size, fill, border, radius, border_width=2):
    image = Image.new("RGBA", size, (0, 0, 0, 0))
    d = ImageDraw.Draw(image)
    d.rounded_rectangle((0, 0, size[0] - 1, size[1] - 1), radius=radius, fill=fill, outline=border, width=border_width)
    return image


def message_window():
    image = rounded_panel((1200, 220), (14, 16, 40, 200), (190, 200, 255, 200), 18)
    d = ImageDraw.Draw(image)
    d.line((24, 12, 1176, 12), fill=(255, 255, 255, 60), width=1)
    return image


def button(label, width, height, hover):
    fill = (60, 60, 130, 210) if hover else (20, 22, 52, 190)
    border = (255, 236, 180, 255) if hover else (170, 180, 240, 200)
    image = rounded_panel((width, height), fill, border, height // 2, 3 if hover else 2)
    if hover:
        glow = image.filter(ImageFilter.GaussianBlur(6))
        base = Image.new("RGBA", (width, height), (0, 0, 0, 0))
        base.alpha_composite(glow)
        base.alpha_composite(image)
        image = base
    label_image = text_image(label, GOTHIC, int(height * 0.42), (255, 250, 240, 255))
    image.alpha_composite(label_image, ((width - label_image.width) // 2, (height - label_image.height) // 2))
    return image


def title_logo():
    logo = text_image("Velkora", MINCHO, 150, (255, 246, 226, 255), glow=(255, 200, 150, 180), stroke=1,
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
    image = Image.new("RGBA", (28, 28), (0, 0, 0, 0))
    d = ImageDraw.Draw(image)
    d.polygon([(4, 8), (24, 8), (14, 22)], fill=(255, 236, 180, 255), outline=(120, 90, 60, 255))
    return image


# ---------------------------------------------------------------------------
# Sound

def sox(*args):
    subprocess.run(["sox", *args], check=True)


def oggenc(wav, ogg):
    subprocess.run(["oggenc", "-Q", "-q", "4", "-s", "2026", "-o", ogg, wav], check=True)


def make_sounds():
    os.makedirs(os.path.join(GAME, "sound"), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        def chord(name, notes, seconds, extra=()):
            path = os.path.join(tmp, name + ".wav")
            parts = []
            for note in notes:
                parts += ["sine", note]
            sox("-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", str(seconds), *parts, *extra)
            return path

        # The title music: a soft pad. The intro fades in, the loop is two
        # chords whose ends meet at silence-free zero crossings of the same
        # waveform, so it repeats without a seam.
        pad = ["tremolo", "3", "20", "gain", "-14"]
        intro_parts = [chord("i1", ["A3", "C4", "E4"], 2, pad), chord("i2", ["F3", "A3", "C4"], 2, pad)]
        intro = os.path.join(tmp, "intro.wav")
        sox(*intro_parts, intro, "fade", "t", "1.5", "0", "0")
        loop_parts = [chord("l1", ["C3", "E4", "G4"], 2, pad), chord("l2", ["G3", "B3", "D4"], 2, pad),
                      chord("l3", ["A3", "C4", "E4"], 2, pad), chord("l4", ["F3", "A3", "C4"], 2, pad)]
        loop = os.path.join(tmp, "loop.wav")
        sox(*loop_parts, loop)
        oggenc(intro, os.path.join(GAME, "sound", "bgm_title_a.ogg"))
        oggenc(loop, os.path.join(GAME, "sound", "bgm_title_b.ogg"))

        # Scene music: brighter, a single loop file.
        scene_parts = [chord("s1", ["D4", "F#4", "A4"], 1.5, pad), chord("s2", ["B3", "D4", "F#4"], 1.5, pad),
                       chord("s3", ["G3", "B3", "D4"], 1.5, pad), chord("s4", ["A3", "C#4", "E4"], 1.5, pad)]
        scene = os.path.join(tmp, "scene.wav")
        sox(*scene_parts, scene)
        oggenc(scene, os.path.join(GAME, "sound", "bgm_scene.ogg"))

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
    save(title_background(), "image", "bg_title.png")
    save(rooftop_background(), "image", "bg_rooftop.png")
    save(library_background(), "image", "bg_library.png")
    save(starfield_background(), "image", "bg_stars.png")
    save(title_logo(), "image", "title_logo.png")
    save(character("normal"), "image", "chara_normal.png")
    save(character("smile"), "image", "chara_smile.png")
    save(message_window(), "image", "msgwin.png")
    for name, label, width in (("start", "はじめる", 320), ("quit", "おわる", 320),
                               ("stars", "星を見に行く", 560), ("library", "図書室に寄る", 560)):
        save(button(label, width, 72, False), "image", "btn_%s.png" % name)
        save(button(label, width, 72, True), "image", "btn_%s_on.png" % name)
    save(ending_card(), "image", "ending.png")
    save(rule_diagonal(), "image", "rule_diagonal.png")
    save(rule_circle(), "image", "rule_circle.png")
    for i, frame in enumerate(sparkle_frames()):
        save(frame, "image", "sparkle_%d.png" % i)
    save(click_glyph(), "image", "glyph.png")
    make_sounds()


if __name__ == "__main__":
    sys.exit(main())
