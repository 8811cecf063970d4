// Image files: PNG, TGA and BMP files written by the engine as outside
// tools read them, the DDS reader on real and lying files, and writes that
// must not land outside the home directory or stay half-written.
#include "pixeltest.h"
#include "texture.h"

#include <sys/stat.h>

using pixeltest::bytes;

namespace
{
    // Each test gets its own scratch home and an emptied console, so file listings and message
    // checks see only what that test did. The engine's functions take names relative to that home,
    // while the outside tools get full paths from home.file().
    struct ImageFiles : ::testing::Test
    {
        pixeltest::scratchhome home;
        // Read while the fixture is built, before a test body changes the global. TearDown then
        // restores it even when a failed ASSERT has left the body early.
        int oldtga = compresstga;

        void SetUp() override { pixeltest::clearconsole(); }
        void TearDown() override { compresstga = oldtga; }

        // A w x h image of bpp bytes whose texel bytes are 37 x + 11 y + 50 k.
        static void pattern(ImageData &img, int w, int h, int bpp)
        {
            // With no pixels passed, setdata provides a buffer of the image's own, which the next
            // line fills.
            img.setdata(nullptr, w, h, bpp);
            // Sums above 255 wrap in the cast: texel (5, 3), byte 3 gives 185 + 33 + 150 = 368,
            // stored as 112. Neighbours differ by 37, 11 or 50, so swapped rows, columns or
            // channels show up.
            loop(y, h) loop(x, w) loopk(bpp) img.data[y * img.pitch + x * bpp + k] = uchar(37 * x + 11 * y + 50 * k);
        }

        // Builds the bytes a reader should return: rows packed without the padding that pitch may
        // include, channels in memory order. With flip the last row comes first, so for h = 3
        // output row 0 is source row 2.
        static bytes expected(const ImageData &img, bool flip)
        {
            bytes b;
            loop(y, img.h) loop(x, img.w) loopk(img.bpp)
                b.push_back(img.data[(flip ? img.h - 1 - y : y) * img.pitch + x * img.bpp + k]);
            return b;
        }

        // Lists the home directory including dot files, so a hidden temporary file is seen too.
        // The path goes to the shell in single quotes and must hold none itself.
        std::vector<std::string> files()
        {
            std::vector<std::string> names;
            testsupport::runresult r = testsupport::shell("ls -A '" + home.dir.path + "'");
            std::string name;
            for(char c : r.output)
            {
                // A name is stored only when its newline arrives; ls ends each entry with one, so
                // nothing is left in name after the loop.
                if(c != '\n') { name += c; continue; }
                names.push_back(name);
                name.clear();
            }
            return names;
        }
    };
}

TEST_F(ImageFiles, PNGFilesOfEveryTexelSizeReadBackExactly)
{
    // Both tables are indexed by bpp, so entry 0 is a filler. The empty map for two bytes means
    // that grayscale with alpha is checked by pngcheck and by size, but its texels are not
    // compared.
    const char *kinds[] = { "", "8-bit grayscale", "16-bit grayscale+alpha", "24-bit RGB", "32-bit RGB+alpha" };
    const char *maps[] = { "", "gray", "", "rgb", "rgba" };
    for(int bpp = 1; bpp <= 4; bpp++) for(bool flip : { false, true })
    {
        // Size and flip both go into the name, as in p3.png and p3f.png, so none of the eight
        // files overwrites another.
        std::string name = "p" + std::to_string(bpp) + (flip ? "f" : "") + ".png";
        ImageData img;
        pattern(img, 5, 3, bpp);
        ASSERT_TRUE(savepng(name.c_str(), img, flip)) << name;
        // pngcheck serves as an independent judge: its exit status covers the file structure, and
        // its text must name the colour type that belongs to the texel size.
        testsupport::runresult check = testsupport::shell("pngcheck '" + home.file(name) + "'");
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_NE(check.output.find(kinds[bpp]), std::string::npos) << check.output;
        EXPECT_EQ(pixeltest::identify(home.file(name)), "5 3 8") << name;
        if(maps[bpp][0]) { EXPECT_EQ(pixeltest::readimage(home.file(name), maps[bpp]), expected(img, flip)) << name; }
    }
}

TEST_F(ImageFiles, PaddedRowsAreWrittenWithoutTheirPadding)
{
    ImageData padded;
    padded.setdata(nullptr, 4, 2, 3);
    // The marker 0xEE lies outside the wanted values 0 to 17, so a padding byte that reached a
    // file could not pass for a texel.
    memset(padded.data, 0xEE, padded.calcsize());
    padded.w = 3;   // rows of 12 bytes holding 9 bytes of texels
    // Row 1 starts at byte 12, not 9, and holds 9 to 17; bytes 9 to 11 of each row keep the
    // marker.
    loop(y, 2) loop(x, 9) padded.data[y * 12 + x] = uchar(y * 9 + x);
    bytes want;
    loop(i, 18) want.push_back(uchar(i));
    ASSERT_TRUE(savepng("padded.png", padded));
    EXPECT_EQ(pixeltest::readimage(home.file("padded.png"), "rgb"), want);
    ASSERT_TRUE(saveimage("padded.bmp", IMG_BMP, padded));
    // BMP pads its own rows to multiples of four bytes, here 9 to 12, so the writer has to skip
    // the padding in memory and still produce the padding of the format.
    EXPECT_EQ(pixeltest::readimage(home.file("padded.bmp"), "rgb"), want);
}

TEST_F(ImageFiles, TGAFilesWithAndWithoutRunLengthPackets)
{
    for(int compress : { 0, 1 }) for(int bpp : { 3, 4 })
    {
        // savetga takes no compression argument; this global selects run-length packets, which the
        // image type byte checked below confirms.
        compresstga = compress;
        std::string name = "t" + std::to_string(bpp) + (compress ? "c" : "") + ".tga";
        ImageData img;
        pattern(img, 6, 4, bpp);
        ASSERT_TRUE(savetga(name.c_str(), img)) << name;
        EXPECT_EQ(pixeltest::identify(home.file(name)), "6 4 8") << name;
        EXPECT_EQ(pixeltest::readimage(home.file(name), bpp == 4 ? "rgba" : "rgb"), expected(img, false)) << name;
        std::string data = testsupport::readfile(home.file(name));
        // An ASSERT, because the lines below index up to byte 17, the last of the 18 byte TGA
        // header.
        ASSERT_GE(data.size(), 18u);
        // Type 2 is plain true colour and type 10 the same with run-length packets. Byte 16 holds
        // the bits per pixel, 24 or 32.
        EXPECT_EQ(data[2], compress ? 10 : 2);
        EXPECT_EQ(data[16], bpp * 8);
        EXPECT_EQ(data[17] & 0x0F, bpp == 4 ? 8 : 0) << "alpha bits in the descriptor";
    }
}

TEST_F(ImageFiles, TGAPacketsNeverCrossARow)
{
    compresstga = 1;
    // AAAABBBB: a run of 4 A, a raw packet of 1 B, a run of 3 B.
    ImageData runs(8, 1, 3);
    loopi(8) loopk(3) runs.data[i * 3 + k] = uchar(i < 4 ? 10 : 20);
    ASSERT_TRUE(savetga("runs.tga", runs));
    // Cutting off the 18 byte header leaves the packets alone, and comparing the whole rest also
    // shows that nothing follows them.
    std::string data = testsupport::readfile(home.file("runs.tga")).substr(18);
    // A packet's first byte has the top bit set for a run and holds the count minus one below it:
    // 0x83 is a run of 4, 0x00 one raw pixel, 0x82 a run of 3. The explicit length 12 is needed
    // because the literal contains a zero byte, at which the string would otherwise end.
    EXPECT_EQ(data, std::string("\x83\x0a\x0a\x0a\x00\x14\x14\x14\x82\x14\x14\x14", 12));

    // 300 different pixels: raw packets of 128, 128 and 44.
    ImageData raw(300, 1, 3);
    // The low byte repeats after 256 pixels, so the high byte goes into the second channel: pixel
    // 256 is (0, 1, 0), not a copy of pixel 0. No two pixels match, so no run can form.
    loopi(300) { raw.data[i * 3] = uchar(i); raw.data[i * 3 + 1] = uchar(i >> 8); raw.data[i * 3 + 2] = 0; }
    ASSERT_TRUE(savetga("raw.tga", raw));
    std::string body = testsupport::readfile(home.file("raw.tga")).substr(18);
    // Three packet headers and 900 bytes of pixels, 903 in all. Later headers lie behind the
    // earlier ones and their pixels: the second at 1 + 384 = 385, the third at 2 + 768 = 770.
    ASSERT_EQ(body.size(), 3u + 300 * 3);
    EXPECT_EQ(uchar(body[0]), 127);
    EXPECT_EQ(uchar(body[1 + 128 * 3]), 127);
    EXPECT_EQ(uchar(body[2 + 256 * 3]), 43);
}

TEST_F(ImageFiles, FormatsByNameAndBMPOutput)
{
    struct { const char *name; int format; } names[] =
    {
        { "shot.PNG", IMG_PNG }, { "a.tga", IMG_TGA }, { "b.Bmp", IMG_BMP }, { "png", -1 }, { "a.jpg", -1 }, { "", -1 },
    };
    // The second argument is the answer for a name that settles nothing. An unknown extension, a
    // bare "png" without a dot and an empty name all return it, while letter case does not matter.
    for(auto &n : names) EXPECT_EQ(guessimageformat(n.name, -1), n.format) << n.name;

    for(int bpp : { 3, 4 })
    {
        ImageData img;
        // Seven texels of three bytes make 21, which BMP pads to 24, so the width exercises row
        // padding. Read as rgb, both texel sizes must give 105 bytes.
        pattern(img, 7, 5, bpp);
        std::string name = "b" + std::to_string(bpp) + ".bmp";
        ASSERT_TRUE(saveimage(name.c_str(), IMG_BMP, img, true)) << name;
        EXPECT_EQ(pixeltest::identify(home.file(name)), "7 5 8") << name;
        EXPECT_EQ(pixeltest::readimage(home.file(name), "rgb").size(), 7u * 5 * 3);
    }
    ImageData grey;
    pattern(grey, 2, 2, 1);
    // One byte per texel is refused for BMP, and the refusal must not leave an empty or partial
    // file under the name.
    EXPECT_FALSE(saveimage("grey.bmp", IMG_BMP, grey));
    EXPECT_FALSE(testsupport::fileexists(home.file("grey.bmp")));
}

TEST_F(ImageFiles, UnwritableImagesLeaveNoFile)
{
    ImageData five;
    // The texels are left unset, as the size of five bytes alone must cause the refusal.
    five.setdata(nullptr, 2, 2, 5);
    EXPECT_FALSE(savepng("five.png", five));
    EXPECT_TRUE(pixeltest::consolehas("failed saving png to five.png"));
    ImageData two;
    pattern(two, 2, 2, 2);
    EXPECT_FALSE(savetga("two.tga", two));
    EXPECT_TRUE(pixeltest::consolehas("failed saving tga to two.tga"));

    // The target is a folder: the finished file cannot replace it.
    mkdir(home.file("taken.png").c_str(), 0755);
    ImageData img;
    pattern(img, 4, 4, 3);
    EXPECT_FALSE(savepng("taken.png", img));
    EXPECT_TRUE(pixeltest::consolehas("failed saving png to taken.png"));
    // The exact list also covers the earlier failures: neither five.png nor two.tga may exist,
    // under its own name or a temporary one.
    std::vector<std::string> left = files();
    EXPECT_EQ(left, std::vector<std::string>{ "taken.png" }) << "a temporary file stayed behind";
}

TEST_F(ImageFiles, NamesOutsideTheHomeDirectoryAreRefused)
{
    testsupport::tempdir outside;
    ImageData img;
    pattern(img, 2, 2, 3);
    // For an outside path of /tmp/abc this gives "../abc/escaped.png", which reaches that folder
    // if both temporary directories share a parent.
    std::string escape = "../" + outside.path.substr(outside.path.rfind('/') + 1) + "/escaped.png";
    EXPECT_FALSE(savepng(escape.c_str(), img));
    EXPECT_FALSE(saveimage((outside.path + "/abs.bmp").c_str(), IMG_BMP, img));
    // The name starts inside the home but climbs two levels after entering one, so it ends above
    // it. Looking only at the start of a name would let it through.
    EXPECT_FALSE(savetga("sub/../../up.tga", img));
    EXPECT_FALSE(testsupport::fileexists(outside.file("escaped.png")));
    EXPECT_FALSE(testsupport::fileexists(outside.file("abs.bmp")));
    EXPECT_TRUE(pixeltest::consolehas("the name leaves the home directory"));
}

TEST_F(ImageFiles, DDSHeadersChooseTheFormat)
{
    struct ddscase
    {
        // DXT2 and DXT4 are expected as the formats of DXT3 and DXT5: the block layout is the
        // same, and they differ only in colours being premultiplied by alpha.
        const char *fourcc;
        // Bit 0x4 says that the FourCC is valid. Bit 0x1 announces alpha and, for DXT1, decides
        // between the RGB and the RGBA format.
        unsigned pfflags, headersize;
        bool ok;
        GLenum format;
        // For compressed images this counts bytes per block of 4 x 4 texels, not per texel.
        int bpp;
        // Left null in the rows that load; it is read only when ok is false.
        const char *refusal;
    } cases[] =
    {
        { "DXT1", 0x4, 124, true, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8 },
        { "DXT1", 0x5, 124, true, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8 },
        { "DXT2", 0x4, 124, true, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 16 },
        { "DXT3", 0x4, 124, true, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 16 },
        { "DXT4", 0x4, 124, true, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16 },
        { "DXT5", 0x4, 124, true, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16 },
        { "DXT1", 0x1, 124, false, 0, 0, "holds no DXT1, DXT3 or DXT5 blocks" },   // no FourCC flag
        { "DXT1", 0x4, 123, false, 0, 0, "has a damaged header" },
        { "ABCD", 0x4, 124, false, 0, 0, "holds no DXT1, DXT3 or DXT5 blocks" },
    };
    for(const ddscase &c : cases)
    {
        // An 8 x 8 image has four blocks. The 64 bytes fit the 16 byte formats exactly and leave
        // 32 to spare for DXT1, which must not cause a refusal.
        testsupport::writefile(home.file("f.dds"), pixeltest::ddsfile(8, 8, 1, c.fourcc, c.pfflags, 4 * 16, c.headersize));
        pixeltest::clearconsole();
        ImageData d;
        EXPECT_EQ(loaddds("f.dds", d), c.ok) << c.fourcc << " " << c.pfflags;
        if(!c.ok)
        {
            EXPECT_EQ(d.data, nullptr);
            EXPECT_TRUE(pixeltest::consolehas(std::string("DDS file f.dds ") + c.refusal)) << pixeltest::consoletext();
            continue;
        }
        EXPECT_EQ(d.compressed, c.format) << c.fourcc;
        EXPECT_EQ(d.bpp, c.bpp) << c.fourcc;
        EXPECT_EQ(d.align, 4);
        EXPECT_EQ(d.w, 8);
        EXPECT_EQ(d.h, 8);
    }
}

// Newer tools (texconv and its like) write BC1 to BC3 with the FourCC
// "DX10" and an extended header naming the DXGI format: read as the same
// blocks as the older header gives them, and any other DXGI format refused
// with its number.
TEST_F(ImageFiles, DDSFilesWithADX10HeaderAreRead)
{
    // Joins a header with the FourCC "DX10", the five words of the extended header and the block
    // data. The blocks are cut from a DXT1 file behind its 128 bytes of magic and header, so they
    // match the legacy files only as long as ddsfile fills data alike for each FourCC.
    auto dx10 = [](unsigned dxgi, unsigned dimension, unsigned arraysize, size_t databytes, unsigned flags = 0)
    {
        std::string f = pixeltest::ddsfile(8, 8, 1, "DX10", 0x4, 0), blocks = pixeltest::ddsfile(8, 8, 1, "DXT1", 0x4, databytes);
        for(unsigned v : { dxgi, dimension, flags, arraysize, 0u }) pixeltest::put32(f, v);
        return f + blocks.substr(128);
    };
    // The alpha flag makes this load as RGBA; with 0x4 it would load as RGB and the format
    // comparison below would test against another format.
    testsupport::writefile(home.file("legacy1.dds"), pixeltest::ddsfile(8, 8, 1, "DXT1", 0x5, 4 * 8));
    testsupport::writefile(home.file("legacy5.dds"), pixeltest::ddsfile(8, 8, 1, "DXT5", 0x4, 4 * 16));
    const struct { unsigned dxgi; const char *legacy; } read[] = {
        { 71, "legacy1.dds" }, { 72, "legacy1.dds" }, { 70, "legacy1.dds" }, { 77, "legacy5.dds" }, { 78, "legacy5.dds" },
    };
    for(const auto &c : read)
    {
        SCOPED_TRACE(c.dxgi);
        // Four blocks: 32 bytes for formats 70 to 72, 64 bytes for 77 and 78.
        testsupport::writefile(home.file("new.dds"), dx10(c.dxgi, 3, 1, 4 * (c.dxgi < 73 ? 8 : 16)));
        ImageData d, legacy;
        ASSERT_TRUE(loaddds("new.dds", d)) << pixeltest::consoletext();
        ASSERT_TRUE(loaddds(c.legacy, legacy));
        EXPECT_EQ(d.compressed, legacy.compressed);
        EXPECT_EQ(d.bpp, legacy.bpp);
        EXPECT_EQ(d.w, 8);
        // The sizes must agree before memcmp, which reads that many bytes from both images.
        ASSERT_EQ(d.calcsize(), legacy.calcsize());
        EXPECT_EQ(memcmp(d.data, legacy.data, d.calcsize()), 0);
    }
    // Each row breaks one thing. The row with flag 0x4 carries six times 32 bytes, so lack of data
    // cannot be the reason; 31 bytes is one short of four blocks; 140 bytes end 12 bytes into the
    // 20 byte extended header.
    const struct { std::string file; const char *message; } refused[] = {
        { dx10(98, 3, 1, 64), "DDS file f.dds holds DXGI format 98; only BC1, BC2 and BC3 blocks are read" },
        { dx10(71, 4, 1, 32), "DDS file f.dds holds no 2D texture in its DX10 header" },
        { dx10(71, 3, 1, 6 * 32, 0x4), "DDS file f.dds holds no 2D texture in its DX10 header" },
        { dx10(71, 3, 1, 31), "DDS file f.dds is truncated" },
        { dx10(71, 3, 1, 0).substr(0, 140), "DDS file f.dds is truncated" },
    };
    for(const auto &c : refused)
    {
        pixeltest::clearconsole();
        testsupport::writefile(home.file("f.dds"), c.file);
        ImageData d;
        EXPECT_FALSE(loaddds("f.dds", d)) << c.message;
        EXPECT_TRUE(pixeltest::consolehas(c.message)) << pixeltest::consoletext();
    }
}

TEST_F(ImageFiles, DDSLevelsStopAtOneTexel)
{
    // 256 x 256 DXT1 down to 1 x 1: 9 levels of 32768 + 8192 + ... + 8 bytes.
    size_t total = 0;
    // A level never takes less than one block, so sizes 4, 2 and 1 add 8 bytes each and the total
    // is 43704.
    for(int s = 256; s >= 1; s /= 2) total += size_t(max(s / 4, 1)) * max(s / 4, 1) * 8;
    // The header claims 12 levels but there is data for nine, so the file loads only if the count
    // is cut to what the size allows before the length is checked.
    testsupport::writefile(home.file("mips.dds"), pixeltest::ddsfile(256, 256, 12, "DXT1", 0x4, total));
    ImageData d;
    ASSERT_TRUE(loaddds("mips.dds", d)) << pixeltest::consoletext();
    EXPECT_EQ(d.levels, 9);
    EXPECT_EQ(d.calcsize(), int(total));
    // Without a mipmap count the file holds one level.
    testsupport::writefile(home.file("one.dds"), pixeltest::ddsfile(8, 4, 0, "DXT5", 0x4, 2 * 16));
    // 8 x 4 texels are two blocks of 16 bytes, exactly the data given.
    ImageData one;
    ASSERT_TRUE(loaddds("one.dds", one));
    EXPECT_EQ(one.levels, 1);
}

TEST_F(ImageFiles, LyingDDSFilesAreRefusedBeforeAllocating)
{
    // The first row needs 16 x 16 blocks of 8 bytes, 2048, and has 100. The last is 202 bytes
    // long, more than a full header, so its first bytes and not its length must give it away.
    struct { const char *what; std::string file; const char *message; } cases[] =
    {
        { "data shorter than the levels", pixeltest::ddsfile(64, 64, 1, "DXT1", 0x4, 100), "DDS file f.dds is truncated" },
        { "a huge size", pixeltest::ddsfile(100000, 100000, 1, "DXT5", 0x4, 16), "DDS file f.dds claims a size of 100000 x 100000" },
        { "no width", pixeltest::ddsfile(0, 16, 1, "DXT5", 0x4, 16), "claims a size of 0 x 16" },
        { "an endless level count", pixeltest::ddsfile(16, 16, 0xFFFFFFFF, "DXT1", 0x4, 8), "truncated" },
        { "a cut header", pixeltest::ddsfile(16, 16, 1, "DXT1", 0x4, 0).substr(0, 60), "DDS file f.dds is truncated" },
        { "another kind of file", "BM" + std::string(200, '\0'), "DDS file f.dds is no DDS file" },
    };
    for(auto &c : cases)
    {
        // Several rows expect the same message, so text from an earlier row would satisfy a later
        // one.
        pixeltest::clearconsole();
        testsupport::writefile(home.file("f.dds"), c.file);
        ImageData d;
        EXPECT_FALSE(loaddds("f.dds", d)) << c.what;
        // A refused file must leave the record empty, with no buffer for the caller to use.
        EXPECT_EQ(d.data, nullptr) << c.what;
        if(c.message) { EXPECT_TRUE(pixeltest::consolehas(c.message)) << c.what << "\n" << pixeltest::consoletext(); }
    }
}
