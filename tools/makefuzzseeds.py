#!/usr/bin/python3
"""Writes the seeds of the fuzz harnesses whose inputs the project has no
writer of its own for: images in the layouts the image libraries read
(fuzz/corpus/{tga,bmp,png,jpg,gif}_fuzz/pil-*) and zip archives as maps and
packages are shipped (fuzz/corpus/zip_fuzz/). The other harnesses write
their own seeds (scripts/fuzzseeds.sh runs them all).

Run from the repository root with Debian's python3 (it needs python3-pil):
    /usr/bin/python3 tools/makefuzzseeds.py
"""
import io
import os
import struct
import zipfile

from PIL import Image

CORPUS = "fuzz/corpus"


def picture(mode, size):
    """A small picture with runs of one colour, gradients and a stripe."""
    w, h = size
    img = Image.new("RGBA", size)
    px = img.load()
    for y in range(h):
        for x in range(w):
            run = x < w // 2
            px[x, y] = (40 if run else x * 37 % 256, y * 11 % 256, 200 if y % 3 else 0, x * 255 // max(w - 1, 1))
    if mode == "P":
        return img.convert("RGB").quantize(colors=13)
    return img.convert(mode)


def save(harness, name, data):
    folder = os.path.join(CORPUS, harness)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def encoded(img, fmt, **options):
    out = io.BytesIO()
    img.save(out, fmt, **options)
    return out.getvalue()


def on_screen(gif, screen_w, screen_h, x, y):
    """A GIF of one frame made smaller than its screen and placed at (x, y)."""
    b = bytearray(gif)
    b[6:10] = struct.pack("<HH", screen_w, screen_h)
    i = 13 + (3 * (2 << (b[10] & 7)) if b[10] & 0x80 else 0)
    while b[i] == 0x21:
        i += 2
        while b[i]:
            i += b[i] + 1
        i += 1
    b[i + 1:i + 5] = struct.pack("<HH", x, y)
    return bytes(b)


def images():
    sizes = [(1, 1), (5, 3), (17, 9)]
    for w, h in sizes:
        tag = "%dx%d" % (w, h)
        for mode in ("L", "LA", "P", "RGB", "RGBA"):
            for rle in (False, True):
                name = "pil-%s-%s%s.tga" % (tag, mode, "-rle" if rle else "")
                options = {"compression": "tga_rle"} if rle else {}
                save("tga_fuzz", name, encoded(picture(mode, (w, h)), "TGA", **options))
        for mode in ("1", "L", "P", "RGB", "RGBA"):
            save("bmp_fuzz", "pil-%s-%s.bmp" % (tag, mode), encoded(picture(mode, (w, h)), "BMP"))
        for mode in ("1", "L", "LA", "P", "RGB", "RGBA", "I;16"):
            img = picture("L", (w, h)).convert(mode) if mode == "I;16" else picture(mode, (w, h))
            save("png_fuzz", "pil-%s-%s.png" % (tag, mode.replace(";", "")), encoded(img, "PNG"))
        save("png_fuzz", "pil-%s-P-transparent.png" % tag, encoded(picture("P", (w, h)), "PNG", transparency=0))
        save("png_fuzz", "pil-%s-RGB-key.png" % tag, encoded(picture("RGB", (w, h)), "PNG", transparency=(40, 0, 0)))
        for transparency in (None, 3):
            options = {} if transparency is None else {"transparency": transparency}
            name = "pil-%s-P%s.gif" % (tag, "-transparent" if options else "")
            save("gif_fuzz", name, encoded(picture("P", (w, h)), "GIF", **options))
            save("gif_fuzz", "offset-" + name, on_screen(encoded(picture("P", (w, h)), "GIF", **options), w + 3, h + 2, 2, 1))
        for mode in ("L", "RGB", "CMYK"):
            save("jpg_fuzz", "pil-%s-%s.jpg" % (tag, mode), encoded(picture(mode, (w, h)), "JPEG", quality=80))
        rgb = picture("RGB", (w, h))
        save("jpg_fuzz", "pil-%s-progressive.jpg" % tag, encoded(rgb, "JPEG", progressive=True, quality=60))
        save("jpg_fuzz", "pil-%s-444-optimized.jpg" % tag, encoded(rgb, "JPEG", subsampling=0, optimize=True))
    # Interlaced PNG: PIL does not write it; a bigger one for longer rows.
    save("png_fuzz", "pil-64x33-RGBA.png", encoded(picture("RGBA", (64, 33)), "PNG", compress_level=1))
    save("jpg_fuzz", "pil-40x24-restarts.jpg", encoded(picture("RGB", (40, 24)), "JPEG", quality=95))


def archive(entries, comment=b""):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data, method in entries:
            z.writestr(zipfile.ZipInfo(name), data, compress_type=method)
        z.comment = comment
    return out.getvalue()


def archives():
    stored, deflated = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
    script = b"-- a map's script\nCAPI.setgravity(200)\n"
    entities = b'[\n[1, "light", {"attr1": 256, "position": [384, 512, 640]}]\n]\n'
    ogz = bytes(range(256)) * 4
    seeds = {
        # A map alone, in a folder named after it, and a data tree.
        "map.zip": [("town/map.ogz", ogz, deflated), ("town/map.lua", script, stored),
                    ("town/entities.json", entities, deflated)],
        "flatmap.zip": [("map.ogz", ogz, stored), ("map.lua", script, deflated)],
        "package.zip": [("pack/data/textures/a.txt", b"texture\n" * 50, deflated), ("pack/data/base/x/map.lua", script, stored),
                        ("pack/readme", b"read me\n", stored)],
        # Names that must not leave the data tree, and empty entries.
        "names.zip": [("../outside.lua", script, stored), ("/absolute.lua", script, stored), ("dir/", b"", stored),
                      ("empty.txt", b"", stored), ("fine.txt", b"fine\n" * 9, deflated)],
        "big.zip": [("data/big.bin", b"\0" * 70000 + bytes(range(256)) * 64, deflated)],
    }
    for name, entries in seeds.items():
        save("zip_fuzz", name, archive(entries))
    save("zip_fuzz", "comment.zip", archive([("a.lua", script, deflated)], comment=b"a comment at the end"))


if __name__ == "__main__":
    images()
    archives()
