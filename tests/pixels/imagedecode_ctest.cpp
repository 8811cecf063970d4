// Image files of the kinds SDL_image reads wrong or refuses without a word,
// as other tools write them: each one read as the picture it holds, or
// refused with a message that names the file and the reason. The files are
// made here byte by byte, or by ImageMagick where it writes the kind.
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
            { "a colour map past index 255", "map250.tga",
              tgafile(1, 1, 250, 10, 24, 1, 1, 8, 0x20, std::string(30, '\x40'), "\xfa"),
              "image map250.tga has a colour map of indices 250 to 259, past 255" },
            // What the library refuses, it says why.
            { "grey with alpha in a TGA", "greya.tga", tgafile(0, 3, 0, 0, 0, 1, 1, 16, 0x28, "", "\x80\xff"),
              "image greya.tga could not be decoded: Unsupported TGA format" },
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
}
