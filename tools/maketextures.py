#!/usr/bin/python3
"""Draws the project's own textures: the placeholder texture, the
loading-screen background and logo, the loading frame and bar, the map
picture frame, the HUD's crosshair, damage screen and mouse cursor, the
demo map's wall, floor and sky, the frames of the caustics under water,
and the skins of the models (the demo's
crate and player figure, and the tests' fixture models).

Run from the repository root with Debian's python3 (it needs python3-pil):
    /usr/bin/python3 tools/maketextures.py
"""
import math
import random

from PIL import Image, ImageDraw, ImageFont

BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def placeholder():
    """A checkerboard nobody mistakes for a real texture."""
    img = Image.new("RGB", (64, 64))
    draw = ImageDraw.Draw(img)
    for y in range(0, 64, 16):
        for x in range(0, 64, 16):
            light = (x // 16 + y // 16) % 2 == 0
            draw.rectangle((x, y, x + 15, y + 15), fill=(200, 40, 200) if light else (40, 40, 40))
    img.save("data/textures/core/notexture.png", optimize=True)


def background():
    """A dark, softly mottled tile that repeats without seams."""
    rnd = random.Random(7)
    size = 256
    img = Image.new("RGB", (size, size))
    px = img.load()
    cells = 16
    noise = [[rnd.randint(-6, 6) for _ in range(cells)] for _ in range(cells)]
    for y in range(size):
        for x in range(size):
            fx, fy = x * cells / size, y * cells / size
            ix, iy = int(fx), int(fy)
            tx, ty = fx - ix, fy - iy
            a = noise[iy % cells][ix % cells]
            b = noise[iy % cells][(ix + 1) % cells]
            c = noise[(iy + 1) % cells][ix % cells]
            d = noise[(iy + 1) % cells][(ix + 1) % cells]
            n = (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty
            v = int(38 + n + rnd.randint(-2, 2))
            px[x, y] = (v, v, v + 2)
    img.save("data/textures/ui/background.png", optimize=True)


def logo():
    """The name in light grey on transparent, centred in a 2:1 picture."""
    img = Image.new("RGBA", (512, 256), (255, 255, 255, 0))
    draw = ImageDraw.Draw(img)
    face = ImageFont.truetype(BOLD, 96)
    text = "KORVEX"
    left, top, right, bottom = draw.textbbox((0, 0), text, font=face)
    x, y = (512 - (right - left)) // 2 - left, (256 - (bottom - top)) // 2 - top
    draw.text((x + 4, y + 4), text, font=face, fill=(0, 0, 0, 140))
    draw.text((x, y), text, font=face, fill=(210, 210, 200, 255))
    img.save("data/textures/ui/logo.png", optimize=True)


def frame(size, box, width, fill, border, name):
    img = Image.new("RGBA", size, (255, 255, 255, 0))
    draw = ImageDraw.Draw(img)
    draw.rounded_rectangle(box, radius=min(box[2] - box[0], box[3] - box[1]) // 4, fill=fill, outline=border, width=width)
    img.save(name, optimize=True)


def loadingbar():
    """Left cap, middle and right cap side by side, as the progress bar
    reads them: caps 7 texels, middle 16, 20 texels high."""
    img = Image.new("RGBA", (32, 32), (255, 255, 255, 0))
    draw = ImageDraw.Draw(img)
    draw.rounded_rectangle((0, 0, 13, 19), radius=6, fill=(230, 150, 40, 255))
    draw.rectangle((7, 0, 22, 19), fill=(230, 150, 40, 255))
    draw.rounded_rectangle((16, 0, 29, 19), radius=6, fill=(230, 150, 40, 255))
    draw.rectangle((7, 0, 22, 6), fill=(245, 185, 90, 255))
    img.save("data/textures/ui/loading_bar.png", optimize=True)


def crosshair():
    """A thin white cross with a gap in the middle, on transparent."""
    img = Image.new("RGBA", (64, 64), (255, 255, 255, 0))
    draw = ImageDraw.Draw(img)
    for box in ((30, 4, 33, 24), (30, 39, 33, 59), (4, 30, 24, 33), (39, 30, 59, 33)):
        draw.rectangle(box, fill=(255, 255, 255, 230))
    img.save("data/textures/hud/crosshair.png", optimize=True)


def damage():
    """Red that thickens towards the edges, premultiplied as the HUD blends
    it (one, one minus source alpha)."""
    size = 128
    img = Image.new("RGBA", (size, size))
    px = img.load()
    for y in range(size):
        for x in range(size):
            dx, dy = (x - size / 2 + 0.5) / (size / 2), (y - size / 2 + 0.5) / (size / 2)
            a = min(1.0, max(0.0, (dx * dx + dy * dy) ** 0.5 - 0.35) / 0.65)
            px[x, y] = (int(200 * a), 0, 0, int(255 * a))
    img.save("data/textures/hud/damage.png", optimize=True)


def cursor():
    """An arrow with its tip at the top-left texel, white with a dark rim."""
    img = Image.new("RGBA", (32, 32), (255, 255, 255, 0))
    draw = ImageDraw.Draw(img)
    draw.polygon(((0, 0), (0, 24), (7, 18), (12, 29), (16, 27), (11, 17), (19, 17)), fill=(255, 255, 255, 255),
                 outline=(30, 30, 30, 255))
    img.save("data/textures/ui/guicursor.png", optimize=True)


def blocks(name, size, rows, cols, stagger, base, spread, grout, seed):
    """Blocks in rows with grout between them, each block its own shade of
    base and a little grain; the picture repeats without seams."""
    rnd = random.Random(seed)
    img = Image.new("RGB", (size, size))
    px = img.load()
    bh, bw = size // rows, size // cols
    shades = [[rnd.randint(-spread, spread) for _ in range(cols)] for _ in range(rows)]
    for y in range(size):
        row = y // bh
        shift = (bw // 2) if stagger and row % 2 else 0
        for x in range(size):
            col = ((x + shift) % size) // bw
            inx, iny = (x + shift) % bw, y % bh
            if inx < 2 or iny < 2:
                px[x, y] = grout
                continue
            k = shades[row][col] + rnd.randint(-4, 4)
            px[x, y] = tuple(max(0, min(255, c + k)) for c in base)
    img.save(name, optimize=True)


def crateskin(name):
    """Boards of wood in a frame, one picture for every face."""
    img = Image.new("RGB", (64, 64), (120, 80, 40))
    draw = ImageDraw.Draw(img)
    for y in range(8, 56, 12):
        draw.rectangle((8, y, 55, y + 9), fill=(160, 110, 60))
    draw.rectangle((0, 0, 63, 63), outline=(70, 45, 20), width=6)
    img.save(name, optimize=True)


def playerskin(name):
    """Four quarters, one a part of the figure: legs blue, body red, head
    skin-coloured, arms and visor grey."""
    img = Image.new("RGB", (64, 64))
    draw = ImageDraw.Draw(img)
    draw.rectangle((0, 0, 31, 31), fill=(40, 60, 160))
    draw.rectangle((32, 0, 63, 31), fill=(170, 40, 40))
    draw.rectangle((0, 32, 31, 63), fill=(220, 180, 140))
    draw.rectangle((32, 32, 63, 63), fill=(120, 120, 130))
    img.save(name, optimize=True)


def quarters(name, colours):
    """Four flat quarters of the given colours: a test can tell which part
    of a skin a face shows."""
    img = Image.new("RGB", (16, 16))
    draw = ImageDraw.Draw(img)
    for i, c in enumerate(colours):
        x, y = (i % 2) * 8, (i // 2) * 8
        draw.rectangle((x, y, x + 7, y + 7), fill=c)
    img.save(name, optimize=True)


def sky(name):
    """Six sides of a clear sky: the sides run from the zenith's blue at
    their top row through the pale horizon at their middle to a dim ground
    at their bottom; the top is the zenith's blue, the bottom the ground."""
    size = 128
    zenith, horizon, ground = (62, 104, 176), (196, 214, 232), (84, 88, 92)

    def mix(a, b, t):
        return tuple(int(a[k] + (b[k] - a[k]) * t) for k in range(3))

    def shade(t):
        # t runs from 0 at the top to 1 at the bottom of a side.
        if t < 0.5:
            return mix(zenith, horizon, (t / 0.5) ** 1.6)
        return mix(horizon, ground, min(1.0, (t - 0.5) / 0.08))

    for side in ("lf", "rt", "ft", "bk"):
        img = Image.new("RGB", (size, size))
        draw = ImageDraw.Draw(img)
        for y in range(size):
            draw.line((0, y, size - 1, y), fill=shade((y + 0.5) / size))
        img.save("data/textures/sky/%s_%s.png" % (name, side), optimize=True)
    Image.new("RGB", (size, size), zenith).save("data/textures/sky/%s_up.png" % name, optimize=True)
    Image.new("RGB", (size, size), ground).save("data/textures/sky/%s_dn.png" % name, optimize=True)


def caustics(frames=32, size=64):
    """The light lines that water throws on what lies under it: the zero
    crossings of a sum of waves, bright and thin, on a dim ground. The waves
    have whole numbers of periods across a frame and whole numbers of turns
    over the animation, so the frames tile and the last runs into the
    first."""
    rng = random.Random(32)
    waves = []
    for _ in range(6):
        kx, ky = rng.choice([(1, 2), (2, 1), (2, -1), (1, -2), (3, 1), (1, 3), (-3, 2), (2, 3)])
        waves.append((kx, ky, rng.uniform(0, 2 * math.pi), rng.choice([1, -1, 2, -2])))
    for f in range(frames):
        img = Image.new("L", (size, size))
        pixels = img.load()
        t = 2 * math.pi * f / frames
        for y in range(size):
            for x in range(size):
                u, v = 2 * math.pi * x / size, 2 * math.pi * y / size
                h = sum(math.cos(kx * u + ky * v + p + n * t) for kx, ky, p, n in waves) / len(waves)
                line = max(0.0, 1.0 - abs(h) * 4.0) ** 3
                pixels[x, y] = int(40 + 215 * line)
        img.save("data/textures/caustics/caust%02d.png" % f, optimize=True)


def main():
    placeholder()
    background()
    logo()
    frame((512, 64), (0, 0, 510, 51), 3, (20, 20, 20, 200), (150, 150, 150, 255), "data/textures/ui/loading_frame.png")
    frame((256, 256), (2, 2, 253, 253), 6, None, (170, 170, 170, 255), "data/textures/ui/mapshot_frame.png")
    loadingbar()
    crosshair()
    damage()
    cursor()
    blocks("data/textures/world/stone.png", 128, 4, 2, True, (150, 146, 140), 12, (70, 68, 64), 11)
    blocks("data/textures/world/floor.png", 128, 2, 2, False, (176, 140, 96), 10, (90, 72, 50), 12)
    crateskin("data/models/crate/skin.png")
    playerskin("data/models/player/skin.png")
    fixtures = "tests/models/fixtures/data/models/test/"
    quarters(fixtures + "bar/skin.png", [(200, 60, 60)] * 4)
    quarters(fixtures + "fork/skin.png", [(60, 200, 60)] * 4)
    quarters(fixtures + "twobox/skin.png", [(60, 60, 200), (60, 60, 200), (200, 200, 60), (200, 200, 60)])
    crateskin(fixtures + "plain/skin.png")
    sky("day")
    caustics()


if __name__ == "__main__":
    main()
