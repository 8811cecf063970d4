// Image files of the kinds SDL_image reads wrong or refuses without a word,
// as other tools write them: each one read as the picture it holds (texel
// by texel as PIL or ImageMagick decode it), or refused with a message that
// names the file and the reason. The files are made here byte by byte, or
// by PIL and ImageMagick where they write the kind.
#include "pixeltest.h"
#include "texture.h"

using pixeltest::bytes;
using pixeltest::put16;
using pixeltest::put32;

namespace
{
    enum { BI_RGB = 0, BI_BITFIELDS = 3, BI_JPEG = 4 };

    // A BMP file: a header of headersize bytes (40, or 108 and 124 with the
    // masks inside), the masks after a 40-byte one, the palette and the
    // pixel rows as given (bottom row first, each padded to 4 bytes).
    std::string bmpfile(unsigned headersize, int w, int h, int bits, unsigned compression, const std::vector<unsigned> &masks,
                        const std::string &palette, const std::string &rows)
    {
        std::string info;
        put32(info, headersize);
        put32(info, unsigned(w));
        put32(info, unsigned(h));
        put16(info, 1);
        put16(info, unsigned(bits));
        put32(info, compression);
        put32(info, unsigned(rows.size()));
        put32(info, 2835);
        put32(info, 2835);
        put32(info, unsigned(palette.size() / 4));
        put32(info, 0);
        for(unsigned m : masks) put32(info, m);
        if(info.size() < headersize) info.resize(headersize, '\0');
        std::string file = "BM";
        unsigned offset = unsigned(14 + info.size() + palette.size());
        put32(file, unsigned(offset + rows.size()));
        put32(file, 0);
        put32(file, offset);
        return file + info + palette + rows;
    }

    std::string row16(std::initializer_list<unsigned> pixels)
    {
        std::string r;
        for(unsigned p : pixels) put16(r, p);
        r.resize((r.size() + 3) / 4 * 4, '\0');
        return r;
    }

    std::string row32(std::initializer_list<unsigned> pixels)
    {
        std::string r;
        for(unsigned p : pixels) put32(r, p);
        return r;
    }

    // A TGA file's 18-byte header, then the colour map and the pixels.
    std::string tgafile(int maptype, int type, int mapstart, int maplen, int mapbits, int w, int h, int bits, int descriptor,
                        const std::string &map, const std::string &pixels)
    {
        std::string t;
        t += char(0);
        t += char(maptype);
        t += char(type);
        put16(t, unsigned(mapstart));
        put16(t, unsigned(maplen));
        t += char(mapbits);
        put32(t, 0);
        put16(t, unsigned(w));
        put16(t, unsigned(h));
        t += char(bits);
        t += char(descriptor);
        return t + map + pixels;
    }

    // Red, green, blue and white, as blue-green-red triples.
    const std::string BGR4("\x00\x00\xff" "\x00\xff\x00" "\xff\x00\x00" "\xff\xff\xff", 12);
    const bytes RGB4 = { 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255 };

    std::string reversedtexels(const std::string &bgr, int bpp)
    {
        std::string r;
        for(size_t i = bgr.size(); i >= size_t(bpp); i -= bpp) r += bgr.substr(i - bpp, bpp);
        return r;
    }

    struct ImageDecode : ::testing::Test
    {
        pixeltest::scratchhome home;

        void SetUp() override { pixeltest::clearconsole(); }

        // The texels the engine reads from the file, or nothing.
        bytes read(const std::string &name, const std::string &contents, int &bpp)
        {
            testsupport::writefile(home.file(name), contents);
            ImageData d;
            bpp = 0;
            if(!texturedata(d, name.c_str(), nullptr, true)) return bytes();
            bpp = d.bpp;
            bytes b;
            loop(y, d.h) loop(x, d.w) loopk(d.bpp) b.push_back(d.data[y * d.pitch + x * d.bpp + k]);
            return b;
        }
    };

    struct readcase
    {
        const char *what, *name;
        std::string file;
        int bpp;
        bytes texels;
    };

    TEST_F(ImageDecode, KindsTheLibraryMisreadsAreReadRight)
    {
        const readcase cases[] = {
            // Masks of 2, 3 and 1 bits.
            { "16-bit pixels of 2-3-1 bit masks", "rgb231.bmp",
              bmpfile(40, 5, 1, 16, BI_BITFIELDS, { 0x30, 0x0E, 0x01 }, "", row16({ 0x30, 0x0E, 0x01, 0x3F, 0x12 })), 3,
              { 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 85, 36, 0 } },
            // Masks of 11, 11 and 10 bits, wider than a byte.
            { "32-bit pixels of 11-11-10 bit masks", "rgb111110.bmp",
              bmpfile(40, 3, 1, 32, BI_BITFIELDS, { 0xFFE00000, 0x001FFC00, 0x3FF }, "",
                      row32({ 0xFFE00000, 0x001FFC00, 0x40100200 })), 3,
              { 255, 0, 0, 0, 255, 0, 64, 128, 128 } },
            // Alpha in a mask of the long header, the colour masks in an
            // order of their own.
            { "32-bit pixels of a version 5 header with alpha", "rgba32v5.bmp",
              bmpfile(124, 2, 1, 32, BI_BITFIELDS, { 0xFF, 0xFF00, 0xFF0000, 0xFF000000 }, "",
                      row32({ 0x800000FF, 0x40FF0000 })), 4,
              { 255, 0, 0, 128, 0, 0, 255, 64 } },
            // The fourth byte of plain 32-bit pixels is unused, whatever it holds.
            { "32-bit pixels without masks", "rgb32.bmp",
              bmpfile(40, 2, 1, 32, BI_RGB, {}, "", row32({ 0x00FF0000, 0x7F0000FF })), 3, { 255, 0, 0, 0, 0, 255 } },
            // Two rows of 2-bit indices (bottom row first): red green blue
            // white over white blue green red.
            { "2-bit palette indices", "pal2.bmp",
              bmpfile(40, 4, 2, 2, BI_RGB, {}, BGR4.substr(0, 3) + '\0' + BGR4.substr(3, 3) + '\0' + BGR4.substr(6, 3) + '\0' +
                      BGR4.substr(9, 3) + '\0', std::string("\xe4\0\0\0\x1b\0\0\0", 8)), 3,
              { 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0 } },
            // A colour map whose first entry is index 39, plain and run-length.
            { "a colour map from index 39", "map39.tga",
              tgafile(1, 1, 39, 4, 24, 4, 1, 8, 0x20, BGR4, "\x27\x28\x29\x2a"), 3, RGB4 },
            { "a run-length colour map from index 39", "map39rle.tga",
              tgafile(1, 9, 39, 4, 24, 4, 1, 8, 0x20, BGR4, std::string("\x01\x27\x28\x81\x2a", 5)), 3,
              { 255, 0, 0, 0, 255, 0, 255, 255, 255, 255, 255, 255 } },
            // A map running past index 255: its entries up to 255 are named.
            { "a colour map from index 250", "map250.tga",
              tgafile(1, 1, 250, 10, 24, 2, 1, 8, 0x20, std::string(15, '\x40') + std::string(15, '\x80'), "\xfa\xff"), 3,
              { 64, 64, 64, 128, 128, 128 } },
            // Rows stored right to left: plain, run-length, and bottom-up
            // with alpha.
            { "right to left", "rtl.tga", tgafile(0, 2, 0, 0, 0, 4, 1, 24, 0x30, "", reversedtexels(BGR4, 3)), 3, RGB4 },
            { "right to left, run-length", "rtlrle.tga",
              tgafile(0, 10, 0, 0, 0, 4, 1, 24, 0x30, "", "\x03" + reversedtexels(BGR4, 3)), 3, RGB4 },
            { "right to left, bottom up, alpha", "rtl32.tga",
              tgafile(0, 2, 0, 0, 0, 2, 2, 32, 0x18, "",
                      std::string("\x00\xff\x00\x40" "\x00\x00\xff\x80" "\xff\xff\xff\xff" "\xff\x00\x00\x10", 16)), 4,
              { 0, 0, 255, 16, 255, 255, 255, 255, 255, 0, 0, 128, 0, 255, 0, 64 } },
        };
        for(const readcase &c : cases)
        {
            SCOPED_TRACE(c.what);
            int bpp = 0;
            EXPECT_EQ(read(c.name, c.file, bpp), c.texels) << pixeltest::consoletext();
            EXPECT_EQ(bpp, c.bpp);
        }
    }

    // ImageMagick's 16-bit BMP subtypes: a version 5 header whose alpha
    // mask the library drops, and masks of 4 bits it reads as 240 at most.
    TEST_F(ImageDecode, ImageMagicksPackedBmpsKeepColourAndAlpha)
    {
        const struct { const char *subtype; std::string rgba; bytes texels; } cases[] = {
            { "ARGB4444", std::string("\xff\x00\x00\x88" "\x00\x00\xff\xff", 8), { 255, 0, 0, 136, 0, 0, 255, 255 } },
            { "ARGB1555", std::string("\xff\x00\x00\xff" "\x00\x00\xff\x00", 8), { 255, 0, 0, 255, 0, 0, 255, 0 } },
        };
        for(const auto &c : cases)
        {
            SCOPED_TRACE(c.subtype);
            std::string name = std::string(c.subtype) + ".bmp", raw = home.file(std::string(c.subtype) + ".rgba");
            testsupport::writefile(raw, c.rgba);
            testsupport::runresult made = testsupport::shell("convert -size 2x1 -depth 8 rgba:'" + raw + "' -define bmp:subtype=" +
                                                             c.subtype + " '" + home.file(name) + "'");
            ASSERT_EQ(made.status, 0) << made.output;
            int bpp = 0;
            EXPECT_EQ(read(name, testsupport::readfile(home.file(name)), bpp), c.texels) << pixeltest::consoletext();
            EXPECT_EQ(bpp, 4);
        }
    }

    struct refusedcase
    {
        const char *what, *name;
        std::string file;
        const char *message;
    };

    TEST_F(ImageDecode, KindsNoDecoderReadsAreRefusedWithTheReason)
    {
        std::string os2rle24 = bmpfile(64, 4, 1, 24, 4, {}, "", std::string("\x04\x00\x00\xff\x00\x01", 6));
        std::string os2huffman = bmpfile(64, 8, 1, 1, 3, {}, std::string(8, '\0'), std::string(4, '\0'));
        std::string truncated = bmpfile(40, 4, 2, 32, BI_BITFIELDS, { 0xFF0000, 0xFF00, 0xFF }, "", row32({ 1, 2, 3, 4 }));
        const refusedcase cases[] = {
            { "24-bit run-length", "rle24.bmp", os2rle24, "image rle24.bmp: 24-bit run-length BMP files are not read" },
            { "Huffman-coded", "huffman.bmp", os2huffman, "image huffman.bmp: Huffman-coded BMP files are not read" },
            { "JPEG inside", "jpeg.bmp", bmpfile(40, 4, 1, 0, BI_JPEG, {}, "", std::string(16, '\0')),
              "image jpeg.bmp: BMP files holding JPEG or PNG data are not read" },
            { "a mask of bits apart", "gap.bmp", bmpfile(40, 2, 1, 16, BI_BITFIELDS, { 0x0F0F, 0xF0, 0 }, "", row16({ 1, 2 })),
              "image gap.bmp has a colour mask of bits apart (0xF0F)" },
            { "rows cut short", "cut.bmp", truncated, "image cut.bmp ends before its pixels do" },
            { "a Huffman-coded TGA", "huffman.tga", tgafile(1, 32, 0, 1, 24, 1, 1, 8, 0, "\1\2\3", "\0"),
              "image huffman.tga: TGA files of image type 32 are not read, refusing it" },
            { "colour indices without a map", "nomap.tga", tgafile(0, 1, 0, 0, 0, 1, 1, 8, 0, "", "\0"),
              "image nomap.tga: its pixels name colours but it holds no colour map, refusing it" },
            { "true colour of 8 bits", "grey8.tga", tgafile(0, 2, 0, 0, 0, 1, 1, 8, 0, "", "\0"),
              "image grey8.tga: 8-bit pixels of image type 2 are not read, refusing it" },
        };
        for(const refusedcase &c : cases)
        {
            SCOPED_TRACE(c.what);
            pixeltest::clearconsole();
            int bpp = 0;
            EXPECT_EQ(read(c.name, c.file, bpp), bytes());
            EXPECT_TRUE(pixeltest::consolehas(c.message)) << pixeltest::consoletext();
        }
    }

    // Grey PNG files: one byte of luminance, or with a transparency chunk
    // two bytes of luminance and alpha (which the library's masks call red
    // and green); grey with an alpha channel comes as RGBA.
    TEST_F(ImageDecode, GreyPngsKeepTheirLevelsAndAlpha)
    {
        pixeltest::makeimage(home.file("grey.png"), 3, 1, "gray", { 0, 100, 255 });
        testsupport::runresult made = testsupport::shell(
            "/usr/bin/python3 -c 'import sys; from PIL import Image\n"
            "im = Image.new(\"L\", (3, 1)); im.putdata([0, 100, 255]); im.save(sys.argv[1], transparency=100)\n"
            "im = Image.new(\"I\", (3, 1)); im.putdata([0, 25700, 65535]); im.save(sys.argv[2], transparency=25700)\n"
            "im = Image.new(\"LA\", (3, 1)); im.putdata([(0, 255), (100, 128), (255, 0)]); im.save(sys.argv[3])' '" +
            home.file("greytrns.png") + "' '" + home.file("grey16trns.png") + "' '" + home.file("greyalpha.png") + "'");
        ASSERT_EQ(made.status, 0) << made.output;
        const struct { const char *name; int bpp; bytes texels; } cases[] = {
            { "grey.png", 1, { 0, 100, 255 } },
            { "greytrns.png", 2, { 0, 255, 100, 0, 255, 255 } },
            { "grey16trns.png", 2, { 0, 255, 100, 0, 255, 255 } },
            { "greyalpha.png", 4, { 0, 0, 0, 255, 100, 100, 100, 128, 255, 255, 255, 0 } },
        };
        for(const auto &c : cases)
        {
            SCOPED_TRACE(c.name);
            int bpp = 0;
            EXPECT_EQ(read(c.name, testsupport::readfile(home.file(c.name)), bpp), c.texels) << pixeltest::consoletext();
            EXPECT_EQ(bpp, c.bpp);
            // The image tools read the same.
            ImageData d;
            ASSERT_TRUE(loadimage(c.name, d));
            EXPECT_EQ(d.bpp, c.bpp);
            EXPECT_EQ(d.data[d.bpp], c.texels[c.bpp]);
        }
    }

    // The file as the engine reads it, checked against a decoder's texels.
    void expectread(ImageDecode &t, const std::string &name, int bpp, const bytes &theirs)
    {
        SCOPED_TRACE(name);
        ASSERT_FALSE(theirs.empty()) << "the other decoder read nothing";
        int got = 0;
        EXPECT_EQ(t.read(name, testsupport::readfile(t.home.file(name)), got), theirs) << pixeltest::consoletext();
        EXPECT_EQ(got, bpp);
    }

    void made(const testsupport::runresult &r) { ASSERT_EQ(r.status, 0) << r.output; }

    // Truecolour PNG files with a colour key (tRNS): PIL's of 8 bits, the
    // same interlaced by ImageMagick, and one of 16 bits made here whose
    // key differs from a neighbour in the low bytes only. PIL leaves a
    // 16-bit key out; ImageMagick compares the full samples, as the format
    // says.
    TEST_F(ImageDecode, ColourKeyedPngsHaveTheirKeyedTexelsTransparent)
    {
        made(pixeltest::python("import sys\nfrom PIL import Image\n"
                               "im = Image.new('RGB', (9, 9))\n"
                               "im.putdata([((x * 30) % 256, (y * 25) % 256, 100) for y in range(9) for x in range(9)])\n"
                               "im.putpixel((4, 4), (30, 51, 100))\n"
                               "im.save(sys.argv[1], transparency=(30, 50, 100))\n", { home.file("key8.png") }));
        made(testsupport::shell("convert '" + home.file("key8.png") + "' -interlace PNG -define png:color-type=2 '" +
                                home.file("key8i.png") + "'"));
        bytes pil = pixeltest::pildecode(home.file("key8.png"), "RGBA");
        ASSERT_EQ(pil.size(), 9u * 9 * 4);
        EXPECT_EQ(pil[(2 * 9 + 1) * 4 + 3], 0) << "(30, 50, 100) is keyed";
        expectread(*this, "key8.png", 4, pil);
        expectread(*this, "key8i.png", 4, pil);

        std::string row, key;
        for(unsigned v : { 0x1234u, 0x5678u, 0x9ABCu, 0x12FFu, 0x5678u, 0x9ABCu, 0xFFFFu, 0xFFFFu, 0xFFFFu, 0xFFFFu, 0u, 0u })
            row += std::string(1, char(v >> 8)) + char(v & 0xFF);
        key = row.substr(0, 6);
        testsupport::writefile(home.file("key16.png"), pixeltest::pngfile(4, 1, 16, 2, { { "tRNS", key } }, { row }));
        bytes magick = pixeltest::readimage(home.file("key16.png"), "rgba");
        EXPECT_EQ(magick, bytes({ 0x12, 0x56, 0x9A, 0, 0x12, 0x56, 0x9A, 255, 255, 255, 255, 255, 255, 0, 0, 255 }));
        expectread(*this, "key16.png", 4, magick);
    }

    // CMYK JPEG files: PIL's (inverted, with its Adobe segment), ImageMagick's
    // (YCCK, which libjpeg turns into inverted CMYK) and PIL's without the
    // Adobe segment, whose inks are stored as they are. Blocks of one colour
    // decode to the same texels in every decoder.
    TEST_F(ImageDecode, CmykJpegsBecomeTheirColours)
    {
        made(pixeltest::python(
            "import sys\nfrom PIL import Image\n"
            "inks = [(0, 0, 0, 0), (255, 0, 0, 0), (0, 255, 0, 0), (0, 0, 255, 0), (0, 0, 0, 255), (40, 80, 120, 60)]\n"
            "im = Image.new('CMYK', (16 * len(inks), 16))\n"
            "for i, ink in enumerate(inks): im.paste(ink, (16 * i, 0, 16 * i + 16, 16))\n"
            "im.save(sys.argv[1], quality=100)\n"
            "data = open(sys.argv[1], 'rb').read()\n"
            "at = data.index(b'\\xff\\xee')\n"
            "n = (data[at + 2] << 8) | data[at + 3]\n"
            "open(sys.argv[2], 'wb').write(data[:at] + data[at + 2 + n:])\n"
            "plain = Image.open(sys.argv[2]).point(lambda v: 255 - v).convert('RGB')\n"
            "open(sys.argv[3], 'wb').write(plain.tobytes())\n",
            { home.file("cmyk.jpg"), home.file("plain.jpg"), home.file("plain.rgb") }));
        made(testsupport::shell("convert '" + home.file("cmyk.jpg") + "' -quality 100 '" + home.file("ycck.jpg") + "'"));
        bytes pil = pixeltest::pildecode(home.file("cmyk.jpg"), "RGB");
        ASSERT_EQ(pil.size(), 96u * 16 * 3);
        EXPECT_EQ(bytes(pil.begin() + 16 * 3, pil.begin() + 16 * 3 + 3), bytes({ 0, 255, 255 })) << "cyan ink";
        expectread(*this, "cmyk.jpg", 3, pil);
        expectread(*this, "ycck.jpg", 3, pixeltest::pildecode(home.file("ycck.jpg"), "RGB"));
        std::string plain = testsupport::readfile(home.file("plain.rgb"));
        expectread(*this, "plain.jpg", 3, bytes(plain.begin(), plain.end()));
    }

    // TGA files as PIL writes them, of every mode it writes, plain and
    // run-length, bottom-up and top-down: each read as PIL reads it.
    TEST_F(ImageDecode, TgasOfEveryKindReadAsPilReadsThem)
    {
        made(pixeltest::python(
            "import sys\nfrom PIL import Image\n"
            "img = Image.new('RGBA', (13, 5))\n"
            "img.putdata([(40 if x < 6 else x * 37 % 256, y * 50, 200 if y % 2 else 0, x * 20) for y in range(5) for x in range(13)])\n"
            "for mode in ('L', 'LA', 'P', 'RGB', 'RGBA'):\n"
            "    im = img.convert('RGB').quantize(colors=7) if mode == 'P' else img.convert(mode)\n"
            "    for rle in ('', 'tga_rle'):\n"
            "        for orientation in (1, -1):\n"
            "            im.save('%s/%s-%s%d.tga' % (sys.argv[1], mode, rle, orientation), compression=rle or None,\n"
            "                    orientation=orientation)\n", { home.dir.path }));
        const struct { const char *mode, *decoded; int bpp; } modes[] = {
            { "L", "L", 1 }, { "LA", "LA", 2 }, { "P", "RGB", 3 }, { "RGB", "RGB", 3 }, { "RGBA", "RGBA", 4 },
        };
        for(const auto &m : modes)
            for(const char *rle : { "", "tga_rle" })
                for(const char *orientation : { "1", "-1" })
                {
                    std::string name = std::string(m.mode) + "-" + rle + orientation + ".tga";
                    expectread(*this, name, m.bpp, pixeltest::pildecode(home.file(name), m.decoded));
                }
    }

    // 16-bit colours of 5 bits each, widened as ImageMagick widens them:
    // white is 255, not 248. BMP files of ImageMagick's 5-5-5 and 5-6-5
    // subtypes, and TGA files of 5-5-5 with and without their alpha bit.
    TEST_F(ImageDecode, SixteenBitColoursReachWhite)
    {
        std::string raw = home.file("ramp.rgba");
        std::string ramp;
        for(int i = 0; i < 8; i++) ramp += std::string(1, char(i * 36)) + char(255 - i * 33) + char(i * 8 + 100) + char(255);
        ramp += std::string("\xff\xff\xff\xff", 4);
        testsupport::writefile(raw, ramp);
        for(const char *subtype : { "RGB555", "RGB565" })
        {
            std::string name = std::string(subtype) + ".bmp";
            made(testsupport::shell("convert -size 9x1 -depth 8 rgba:'" + raw + "' -alpha off -define bmp:subtype=" + subtype +
                                    " '" + home.file(name) + "'"));
            bytes magick = pixeltest::readimage(home.file(name), "rgb");
            ASSERT_EQ(magick.size(), 27u);
            EXPECT_EQ(bytes(magick.end() - 3, magick.end()), bytes({ 255, 255, 255 }));
            expectread(*this, name, 3, magick);
        }
        std::string pixels;
        for(unsigned v : { 0x7FFFu, 0x7C00u, 0x03E0u, 0x001Fu, 0x0C63u, 0x8421u, 0xFFFFu }) put16(pixels, v);
        testsupport::writefile(home.file("rgb555.tga"), tgafile(0, 2, 0, 0, 0, 7, 1, 16, 0x20, "", pixels));
        testsupport::writefile(home.file("argb1555.tga"), tgafile(0, 2, 0, 0, 0, 7, 1, 16, 0x21, "", pixels));
        expectread(*this, "rgb555.tga", 3, pixeltest::readimage(home.file("rgb555.tga"), "rgb"));
        expectread(*this, "argb1555.tga", 4, pixeltest::readimage(home.file("argb1555.tga"), "rgba"));
    }

    // A TGA file shorter than its header says is refused with its name and
    // the reason, as PIL refuses it: a header alone that claims a 128x128
    // colour-mapped image, and PIL's run-length 64x64 file cut at 4,881
    // bytes.
    TEST_F(ImageDecode, CutShortTgasAreRefusedWithTheReason)
    {
        testsupport::writefile(home.file("header.tga"), tgafile(1, 1, 0, 256, 24, 128, 128, 8, 0, "", ""));
        made(pixeltest::python("import sys\nfrom PIL import Image\n"
                               "im = Image.new('RGB', (64, 64))\n"
                               "im.putdata([(x * 4, y * 4, (x * y) % 256) for y in range(64) for x in range(64)])\n"
                               "im.save(sys.argv[1], compression='tga_rle')\n"
                               "open(sys.argv[2], 'wb').write(open(sys.argv[1], 'rb').read()[:4881])\n",
                               { home.file("whole.tga"), home.file("cut.tga") }));
        const struct { const char *name, *message; } cases[] = {
            { "header.tga", "image header.tga ends before its colour map does, refusing it" },
            { "cut.tga", "image cut.tga ends before its pixels do, refusing it" },
        };
        for(const auto &c : cases)
        {
            SCOPED_TRACE(c.name);
            pixeltest::clearconsole();
            int bpp = 0;
            EXPECT_EQ(read(c.name, testsupport::readfile(home.file(c.name)), bpp), bytes());
            EXPECT_TRUE(pixeltest::consolehas(c.message)) << pixeltest::consoletext();
            EXPECT_TRUE(pixeltest::pildecode(home.file(c.name), "RGB").empty()) << "PIL reads it";
        }
        expectread(*this, "whole.tga", 3, pixeltest::pildecode(home.file("whole.tga"), "RGB"));
    }

    // A GIF whose first frame is smaller than its screen and placed off its
    // corner, as PIL writes a frame and a screen: the image is the screen,
    // the frame at its place. Around it the screen is transparent when the
    // frame has a transparent colour (as PIL and ImageMagick give it), else
    // of the background colour (as ImageMagick gives it; PIL takes colour 0).
    TEST_F(ImageDecode, AGifIsTheSizeOfItsScreen)
    {
        made(pixeltest::python(
            "import io, struct, sys\nfrom PIL import Image\n"
            "def gif(path, **options):\n"
            "    im = Image.new('P', (3, 2)); im.putpalette([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255])\n"
            "    im.putdata([0, 1, 2, 3, 2, 1]); out = io.BytesIO(); im.save(out, 'GIF', **options)\n"
            "    b = bytearray(out.getvalue()); b[6:10] = struct.pack('<HH', 8, 6); b[11] = 3\n"
            "    i = 13 + 3 * (2 << (b[10] & 7))\n"
            "    while b[i] == 0x21:\n"
            "        i += 2\n"
            "        while b[i]: i += b[i] + 1\n"
            "        i += 1\n"
            "    b[i + 1:i + 5] = struct.pack('<HH', 2, 3); open(path, 'wb').write(b)\n"
            "gif(sys.argv[1]); gif(sys.argv[2], transparency=1)\n",
            { home.file("frame.gif"), home.file("keyed.gif") }));
        std::string coalesced = home.file("frame.rgb");
        made(testsupport::shell("convert '" + home.file("frame.gif") + "' -coalesce -depth 8 rgb:'" + coalesced + "'"));
        std::string magick = testsupport::readfile(coalesced);
        ASSERT_EQ(magick.size(), 8u * 6 * 3);
        expectread(*this, "frame.gif", 3, bytes(magick.begin(), magick.end()));
        bytes pil = pixeltest::pildecode(home.file("keyed.gif"), "RGBA");
        for(size_t i = 0; i + 3 < pil.size(); i += 4) if(!pil[i + 3]) pil[i] = pil[i + 1] = pil[i + 2] = 0;
        expectread(*this, "keyed.gif", 4, pil);
    }
}
