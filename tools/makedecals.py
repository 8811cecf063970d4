#!/usr/bin/python3
"""Draws the blob-shadow and decal textures: the dark soft spot laid under
models, a scorch mark, a bullet hole in the neutral grey that overbright
blending leaves unchanged, and the white ring laid under a targeted entity.

Run from the repository root with Debian's python3 (it needs python3-pil):
    /usr/bin/python3 tools/makedecals.py
"""
import math
import random

from PIL import Image

from makeparticles import PARTS, radial, soft


def scorch(size, seed):
    """A black mark with a ragged edge."""
    rnd = random.Random(seed)
    img = Image.new("RGBA", (size, size))
    px = img.load()
    half = (size - 1) / 2
    lobes = [rnd.uniform(0.75, 1.0) for _ in range(8)]
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - half, y - half) / half
            a = math.atan2(y - half, x - half) / (2 * math.pi) * 8 % 8
            i = int(a)
            edge = lobes[i] + (lobes[(i + 1) % 8] - lobes[i]) * (a - i)
            alpha = max(0.0, min(1.0, (edge - d) * 4)) * (0.8 + 0.2 * rnd.random())
            px[x, y] = (0, 0, 0, int(alpha * 255))
    return img


def bullethole(size):
    """Neutral grey (128) around a dark hole with a light rim."""
    img = Image.new("RGBA", (size, size))
    px = img.load()
    half = (size - 1) / 2
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - half, y - half) / half
            if d < 0.3:
                grey = 30
            elif d < 0.5:
                grey = 128 + int(60 * (0.5 - d) / 0.2)
            else:
                grey = 128
            px[x, y] = (grey, grey, grey, int(255 * max(0.0, min(1.0, (1 - d) * 3))))
    return img


def ring(d):
    return max(0.0, 1 - abs(d - 0.8) * 8)


def main():
    radial(64, lambda d: soft(d) ** 0.5, colour=(0, 0, 0)).save(PARTS + "blob.png", optimize=True)
    scorch(64, 7).save(PARTS + "scorch.png", optimize=True)
    bullethole(32).save(PARTS + "bullet.png", optimize=True)
    radial(64, ring).save(PARTS + "decal.png", optimize=True)


if __name__ == "__main__":
    main()
