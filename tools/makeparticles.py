#!/usr/bin/python3
"""Draws the particle textures and the editor's entity icons: soft round
blobs, streaks, a lightning ribbon, a fire texture, the lens-flare sheet
and one small symbol per entity type.

Run from the repository root with Debian's python3 (it needs python3-pil):
    /usr/bin/python3 tools/makeparticles.py
"""
import math
import random

from PIL import Image, ImageDraw, ImageFont

PARTS = "data/textures/particles/"
ICONS = "data/textures/icons/"
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def radial(size, falloff, colour=(255, 255, 255), noise=0.0, seed=1):
    """A round blob whose alpha falls from the centre by falloff(d), d 0..1."""
    rnd = random.Random(seed)
    img = Image.new("RGBA", (size, size))
    px = img.load()
    half = (size - 1) / 2
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - half, y - half) / half
            a = max(0.0, min(1.0, falloff(d) * (1 - noise * rnd.random())))
            px[x, y] = colour + (int(a * 255),)
    return img


def soft(d):
    return max(0.0, 1 - d) ** 2


def hard(d):
    return 1.0 if d < 0.8 else max(0.0, (1 - d) * 5)


def ring(d):
    return max(0.0, 1 - abs(d - 0.75) * 6)


def opaque(img, name):
    """A picture without alpha: black where the blob is transparent."""
    out = Image.new("RGB", img.size)
    out.paste(img, mask=img.split()[3])
    out.save(name, quality=90)


def streak(w, h, name):
    img = Image.new("RGBA", (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            across = 1 - abs(y - (h - 1) / 2) / ((h - 1) / 2)
            along = 1 - abs(x - (w - 1) / 2) / ((w - 1) / 2)
            px[x, y] = (255, 255, 255, int(255 * across ** 2 * min(1.0, along * 4)))
    img.save(name, optimize=True)


def lightning():
    """A bright core along the ribbon with a glow that wavers across it."""
    rnd = random.Random(5)
    w, h = 64, 32
    img = Image.new("RGB", (w, h))
    px = img.load()
    centre = h / 2
    for x in range(w):
        centre = max(h * 0.35, min(h * 0.65, centre + rnd.uniform(-1.5, 1.5)))
        for y in range(h):
            d = abs(y - centre) / (h / 2)
            core = max(0.0, 1 - d * 4)
            glow = max(0.0, 1 - d) ** 3
            v = min(1.0, core + glow * 0.6)
            px[x, y] = (int(200 * v + 55 * core), int(210 * v + 45 * core), 255 if v > 0.02 else int(255 * v * 50))
    img.save(PARTS + "lightning.jpg", quality=90)


def fire(name, seed):
    """Blotchy orange fire that tiles, for the explosion sphere."""
    rnd = random.Random(seed)
    size, cells = 64, 8
    noise = [[rnd.random() for _ in range(cells)] for _ in range(cells)]
    img = Image.new("RGBA", (size, size))
    px = img.load()
    for y in range(size):
        for x in range(size):
            fx, fy = x * cells / size, y * cells / size
            ix, iy, tx, ty = int(fx), int(fy), fx - int(fx), fy - int(fy)
            a = noise[iy % cells][ix % cells] * (1 - tx) + noise[iy % cells][(ix + 1) % cells] * tx
            b = noise[(iy + 1) % cells][ix % cells] * (1 - tx) + noise[(iy + 1) % cells][(ix + 1) % cells] * tx
            n = a * (1 - ty) + b * ty
            px[x, y] = (255, int(120 + 120 * n), int(40 * n), 255)
    img.save(name, optimize=True)


def lensflares():
    """A 4 x 4 sheet: six flare sprites, then ten frames of a shine."""
    cell = 32
    img = Image.new("L", (cell * 4, cell * 4))
    shapes = [soft, hard, ring, lambda d: soft(d) * 0.6, hard, lambda d: ring(d) * 0.8]
    for k in range(16):
        if k < 6:
            blob = radial(cell, shapes[k]).split()[3]
        else:
            blob = Image.new("L", (cell, cell))
            draw = ImageDraw.Draw(blob)
            angle = (k - 6) * math.pi / 10
            for i in range(4):
                a = angle + i * math.pi / 4
                dx, dy = math.cos(a) * cell / 2, math.sin(a) * cell / 2
                draw.line((cell / 2 - dx, cell / 2 - dy, cell / 2 + dx, cell / 2 + dy), fill=255, width=1)
        img.paste(blob, ((k & 3) * cell, (k >> 2) * cell))
    img.save(PARTS + "lensflares.png", optimize=True)


def icon(name, letter, colour):
    img = radial(32, hard, colour)
    draw = ImageDraw.Draw(img)
    face = ImageFont.truetype(BOLD, 20)
    left, top, right, bottom = draw.textbbox((0, 0), letter, font=face)
    draw.text(((32 - (right - left)) / 2 - left, (32 - (bottom - top)) / 2 - top), letter, font=face, fill=(0, 0, 0, 255))
    img.save(ICONS + name, optimize=True)


def main():
    for name, falloff, noise in [("base.png", soft, 0), ("smoke.png", soft, 0.5), ("steam.png", soft, 0.3),
                                 ("blood.png", hard, 0.4), ("spark.png", lambda d: soft(d) ** 2, 0),
                                 ("snow.png", hard, 0), ("glow.png", soft, 0), ("flames.png", soft, 0.6),
                                 ("ball1.png", soft, 0.2), ("ball2.png", hard, 0.2), ("ball3.png", ring, 0.2),
                                 ("flame1.png", soft, 0.3), ("flame2.png", soft, 0.4), ("flame3.png", soft, 0.5),
                                 ("flame4.png", soft, 0.6), ("beam.png", soft, 0)]:
        radial(32, falloff, noise=noise, seed=len(name)).save(PARTS + name, optimize=True)
    for name, falloff in [("muzzleflash1.jpg", soft), ("muzzleflash2.jpg", hard), ("muzzleflash3.jpg", ring),
                          ("muzzleflash4a.jpg", soft), ("muzzleflash4b.jpg", hard), ("bubble.jpg", ring),
                          ("explode.jpg", soft)]:
        opaque(radial(32, falloff, (255, 220, 150)), PARTS + name)
    streak(64, 16, PARTS + "flare.png")
    streak(64, 16, PARTS + "lightflare.png")
    streak(64, 16, PARTS + "smoketrail.png")
    streak(64, 8, PARTS + "rain.png")
    lightning()
    fire(PARTS + "explosion.png", 3)
    lensflares()
    for name, letter, colour in [("edit_light.png", "L", (255, 240, 120)), ("edit_spotlight.png", "S", (255, 200, 80)),
                                 ("edit_envmap.png", "E", (120, 200, 255)), ("edit_sound.png", "A", (120, 255, 160)),
                                 ("edit_marker.png", "M", (255, 140, 140)), ("edit_mapmodel.png", "O", (200, 160, 255)),
                                 ("edit_particles.png", "P", (255, 160, 60)), ("edit_generic.png", "?", (220, 220, 220))]:
        icon(name, letter, colour)


if __name__ == "__main__":
    main()
