// Texture names resolved into images: what each modifier produces from
// small image files, the DDS choice, and the names and files refused.
#include "pixeltest.h"
#include "texture.h"

using pixeltest::bytes;

namespace
{
    // A 4x2 RGB image: texel (x, y) is (60 x + 10, 100 y + 20, 200 - 40 x).
    bytes rgbtexels()
    {
        // Row by row from the top, as makeimage expects. Texel (1, 0) is 70, 20, 160, and the
        // largest value is 200, so every channel fits a byte.
        bytes b;
        for(int y = 0; y < 2; y++) for(int x = 0; x < 4; x++)
        {
            b.push_back(60 * x + 10);
            b.push_back(100 * y + 20);
            b.push_back(200 - 40 * x);
        }
        return b;
    }

    // The member initialisers save the engine's globals when the fixture is built, before SetUp or
    // a test changes them. GoogleTest builds a new fixture for each test, so each one also gets
    // its own home directory and files.
    struct TextureNames : ::testing::Test
    {
        pixeltest::scratchhome home;
        int oldpath = renderpath;
        bool oldtc = hasTC;
        int olddbgdds = dbgdds;

        void SetUp() override
        {
            pixeltest::makeimage(home.file("img.png"), 4, 2, "rgb", rgbtexels());
            pixeltest::makeimage(home.file("imga.png"), 2, 1, "rgba", { 200, 100, 50, 128, 10, 20, 30, 255 });
            // Drops lines left by earlier tests, which could satisfy a consolehas check in this
            // one.
            pixeltest::clearconsole();
            renderpath = R_GLSLANG;
        }

        void TearDown() override
        {
            // TearDown also runs after a failed ASSERT, so a test that stops early does not leave
            // its settings to the next one.
            renderpath = oldpath;
            hasTC = oldtc;
            dbgdds = olddbgdds;
        }

        std::vector<int> texelat(const ImageData &d, int x, int y)
        {
            std::vector<int> t;
            // Rows are pitch bytes apart, which need not equal w * bpp. Nothing checks the bounds:
            // x and y must lie inside the image and data must not be null.
            for(int k = 0; k < d.bpp; k++) t.push_back(d.data[y * d.pitch + x * d.bpp + k]);
            return t;
        }
    };

    // Cases without data leave out everything after hasdata. Those members are then zero or empty,
    // and the loop skips them.
    struct namecase
    {
        const char *name;
        int path;              // render path while resolving
        bool ok, hasdata;
        int w, h, bpp, x, y;   // size and the texel sampled
        std::vector<int> texel;
    };
}

TEST_F(TextureNames, ModifiersProduceTheirImages)
{
    const int SH = R_GLSLANG, FF = R_FIXEDFUNCTION;
    // Worked from texel (1, 0) = 70, 20, 160: mad:2,0.1 doubles and adds 25.5, giving 165 and 65,
    // while 345 is clamped to 255. The turned image is 2x4, and its texel (1, 3) is the source's
    // (3, 0). thumbnail:2,1 averages blocks of 2x2: red (10 + 70) / 2 = 40, green (20 + 120) / 2 =
    // 70, blue (200 + 160) / 2 = 180. premul scales by alpha: 200 * 128 / 255 is 100.
    const namecase cases[] =
    {
        { "img.png", SH, true, true, 4, 2, 3, 1, 0, { 70, 20, 160 } },
        { "<mad:2,0.1>img.png", SH, true, true, 4, 2, 3, 1, 0, { 165, 65, 255 } },
        { "<rotate:1>img.png", SH, true, true, 2, 4, 3, 1, 3, { 190, 20, 80 } },
        { "<r:1>img.png", SH, true, true, 2, 4, 3, 1, 3, { 190, 20, 80 } },
        { "<rot:1>img.png", SH, true, true, 2, 4, 3, 1, 3, { 190, 20, 80 } },
        { "<rotation:1>img.png", SH, true, true, 4, 2, 3, 1, 0, { 70, 20, 160 } },
        { "<mix:2,1,0>img.png", SH, true, true, 4, 2, 3, 1, 0, { 160, 20, 70 } },
        { "<mix:0>img.png", SH, true, true, 4, 2, 1, 1, 0, { 70 } },
        { "<grey>img.png", SH, true, true, 4, 2, 1, 1, 0, { 70 } },
        { "<dup:0,2>img.png", SH, true, true, 4, 2, 3, 1, 0, { 70, 20, 70 } },
        { "<offset:1,0>img.png", SH, true, true, 4, 2, 3, 1, 0, { 10, 20, 200 } },
        { "<thumbnail:2,1>img.png", SH, true, true, 2, 1, 3, 0, 0, { 40, 70, 180 } },
        { "<thumbnail:0,0>img.png", SH, true, true, 4, 2, 3, 1, 0, { 70, 20, 160 } },
        { "<>img.png", SH, true, true, 4, 2, 3, 1, 0, { 0, 0, 0 } },
        { "<>img.png", FF, true, false },
        { "<noff>img.png", FF, true, false },
        { "<noff>img.png", SH, true, true, 4, 2, 3, 1, 0, { 70, 20, 160 } },
        { "<ffskip><mad:0>img.png", FF, true, true, 4, 2, 3, 1, 0, { 70, 20, 160 } },
        { "<ffskip><mad:0>img.png", SH, true, true, 4, 2, 3, 1, 0, { 0, 0, 0 } },
        { "<stub>img.png", SH, true, false },
        { "<stub>missing.png", SH, false, false },
        { "<premul>imga.png", SH, true, true, 2, 1, 4, 0, 0, { 100, 50, 25, 128 } },
        // Channels the image does not have: refused, the image stays.
        { "<mix:5>img.png", SH, true, true, 4, 2, 3, 1, 0, { 70, 20, 160 } },
        { "<mix:0,1,2,3>img.png", SH, true, true, 4, 2, 3, 1, 0, { 70, 20, 160 } },
        { "<dup:0,7>img.png", SH, true, true, 4, 2, 3, 1, 0, { 70, 20, 160 } },
    };
    for(const namecase &c : cases)
    {
        renderpath = c.path;
        // A new ImageData for each case, so a failed load cannot show the texels of the case
        // before.
        ImageData d;
        EXPECT_EQ(texturedata(d, c.name, nullptr, false), c.ok) << c.name;
        // Checked apart from the result, because a name may succeed without loading pixels, as
        // <stub> does for a file that exists.
        EXPECT_EQ(d.data != nullptr, c.hasdata) << c.name;
        // Without data texelat would read through a null pointer. A wrong outcome has already been
        // reported by the checks above.
        if(!d.data || !c.hasdata) continue;
        EXPECT_EQ(d.w, c.w) << c.name;
        EXPECT_EQ(d.h, c.h) << c.name;
        ASSERT_EQ(d.bpp, c.bpp) << c.name;
        EXPECT_EQ(texelat(d, c.x, c.y), c.texel) << c.name;
    }
    // The console is not cleared inside the loop, so the messages of the last three cases are all
    // still there. The image has channels 0 to 2, so 3 is the first one refused.
    EXPECT_TRUE(pixeltest::consolehas("texture channel 5 does not exist in img.png")) << pixeltest::consoletext();
    EXPECT_TRUE(pixeltest::consolehas("texture channel 3 does not exist in img.png"));
    EXPECT_TRUE(pixeltest::consolehas("texture channel 7 does not exist in img.png"));
}

TEST_F(TextureNames, CompressionModifiersSetTheRequest)
{
    struct { const char *name; int request; } cases[] =
    {
        { "img.png", 0 }, { "<compress>img.png", 2 }, { "<compress:4>img.png", 4 }, { "<nocompress>img.png", -1 },
    };
    for(auto &c : cases)
    {
        ImageData d;
        // Reset for each case: the plain name expects 0, which a value left over from <compress>
        // would spoil.
        int request = 0;
        ASSERT_TRUE(texturedata(d, c.name, nullptr, false, &request)) << c.name;
        EXPECT_EQ(request, c.request) << c.name;
    }
}

TEST_F(TextureNames, UnloadableNamesFailWithTheirMessage)
{
    // Each message is matched as a part of the console text. The first name has no closing '>', so
    // it is reported whole, modifier included.
    struct { const char *name, *message; } cases[] =
    {
        { "<mad:1img.png", "could not load texture <mad:1img.png" },
        { "missing.png", "could not load texture missing.png" },
        { "../img.png", "could not load texture ../img.png: the name leaves the data tree" },
        { "<mad:1>../../etc/passwd", "leaves the data tree" },
        { "/etc/passwd", "leaves the data tree" },
    };
    for(auto &c : cases)
    {
        // Two cases share the same message, so text left by the first would let the second pass
        // unnoticed.
        pixeltest::clearconsole();
        ImageData d;
        EXPECT_FALSE(texturedata(d, c.name, nullptr, true)) << c.name;
        EXPECT_EQ(d.data, nullptr);
        EXPECT_TRUE(pixeltest::consolehas(c.message)) << c.name << "\n" << pixeltest::consoletext();
    }
}

TEST_F(TextureNames, SlotLayersNameFilesBelowData)
{
    Slot::Tex layer;
    layer.type = TEX_NORMAL;
    // The layer's name is taken below data/, which gives one level to climb. Two ".." therefore
    // still leave the tree.
    copystring(layer.name, "<rotate:2>../../etc/passwd");
    ImageData d;
    EXPECT_FALSE(texturedata(d, nullptr, &layer, true));
    copystring(layer.name, "<mad:1");
    EXPECT_FALSE(texturedata(d, nullptr, &layer, true));
    // The prefix in the message shows that the name was looked up below data/.
    EXPECT_TRUE(pixeltest::consolehas("could not load texture data/<mad:1"));
}

TEST_F(TextureNames, LyingAndDamagedFilesAreRefused)
{
    // The header claims 100000 x 100000 RGB texels, some 30 GB, in a file without pixel data.
    testsupport::writefile(home.file("huge.png"), pixeltest::pngheader(100000, 100000));
    std::string tga(18, '\0');
    // Type 2 is uncompressed true colour. Bytes 12 to 15 hold width and height, here 65535 each,
    // and byte 16 the bits per pixel.
    tga[2] = 2;
    tga[12] = tga[13] = tga[14] = tga[15] = char(0xFF);
    tga[16] = 24;
    testsupport::writefile(home.file("huge.tga"), tga + "abc");
    std::string bmp = "BM";
    // The pixel offset 54 is the 14-byte file header plus the 40-byte info header. Of the latter
    // 16 bytes are written field by field, and the 24 zeros appended below complete it.
    pixeltest::put32(bmp, 0); pixeltest::put32(bmp, 0); pixeltest::put32(bmp, 54);
    pixeltest::put32(bmp, 40); pixeltest::put32(bmp, 70000); pixeltest::put32(bmp, 70000);
    pixeltest::put16(bmp, 1); pixeltest::put16(bmp, 24);
    testsupport::writefile(home.file("huge.bmp"), bmp + std::string(24, '\0'));
    bytes noise;
    for(int i = 0; i < 64 * 64 * 3; i++) noise.push_back((i * 131) % 251);
    pixeltest::makeimage(home.file("full.png"), 64, 64, "rgb", noise);
    std::string full = testsupport::readfile(home.file("full.png"));
    // Half the file still holds the PNG signature and size header, so the 64x64 size looks fine
    // and the failure has to come from the missing pixel data.
    testsupport::writefile(home.file("trunc.png"), full.substr(0, full.size() / 2));

    for(const char *name : { "huge.png", "huge.tga", "huge.bmp" })
    {
        pixeltest::clearconsole();
        ImageData d;
        EXPECT_FALSE(texturedata(d, name, nullptr, false)) << name;
        // The message matters as much as the failure: a file that was merely not found would also
        // return false.
        EXPECT_TRUE(pixeltest::consolehas("refusing to decode it")) << name << "\n" << pixeltest::consoletext();
    }
    ImageData d;
    EXPECT_FALSE(texturedata(d, "trunc.png", nullptr, false));
}

TEST_F(TextureNames, TooLargeImagesAreReportedEvenWithoutMessages)
{
    // One side is enough: 5000 is over the limit of 4096, 100 is far below it.
    pixeltest::makeimage(home.file("wide.png"), 5000, 100, "gray", bytes(5000 * 100, 90));
    ImageData d;
    EXPECT_FALSE(texturedata(d, "wide.png", nullptr, false));
    EXPECT_TRUE(pixeltest::consolehas("texture size exceeded 4096x4096 pixels: wide.png")) << pixeltest::consoletext();
}

TEST_F(TextureNames, PackedSixteenBitPixelsBecomeColour)
{
    // A 2x1 BMP of 5-6-5 pixels (red, blue) with explicit colour masks.
    std::string bmp = "BM";
    // 14 + 40 + 12 + 4 = 70 bytes: file header, info header, three masks and one row. The pixels
    // therefore start at byte 66.
    pixeltest::put32(bmp, 14 + 40 + 12 + 4); pixeltest::put32(bmp, 0); pixeltest::put32(bmp, 14 + 40 + 12);
    pixeltest::put32(bmp, 40); pixeltest::put32(bmp, 2); pixeltest::put32(bmp, 1);
    // One plane, 16 bits per pixel, compression 3 for explicit masks, and 4 bytes of pixels.
    pixeltest::put16(bmp, 1); pixeltest::put16(bmp, 16); pixeltest::put32(bmp, 3); pixeltest::put32(bmp, 4);
    pixeltest::put32(bmp, 2835); pixeltest::put32(bmp, 2835); pixeltest::put32(bmp, 0); pixeltest::put32(bmp, 0);
    pixeltest::put32(bmp, 0xF800); pixeltest::put32(bmp, 0x07E0); pixeltest::put32(bmp, 0x001F);
    // Two pixels of two bytes fill the multiple of four that a BMP row needs, so no padding
    // follows.
    pixeltest::put16(bmp, 0xF800); pixeltest::put16(bmp, 0x001F);
    testsupport::writefile(home.file("packed.bmp"), bmp);
    // A 2x1 TGA of 1-5-5-5 pixels: opaque red, transparent blue.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 1;
    tga[16] = 16;
    // The low four bits give the number of alpha bits, here 1, and 0x20 puts the first row at the
    // top.
    tga[17] = 0x21;
    // 31 << 10 is full red and 0x8000 the alpha bit, together 0xFC00. The blue pixel below leaves
    // that bit clear.
    pixeltest::put16(tga, 0x8000 | (31 << 10));
    pixeltest::put16(tga, 0x001F);
    testsupport::writefile(home.file("packed.tga"), tga);

    for(const char *name : { "packed.bmp", "packed.tga" })
    {
        ImageData d;
        ASSERT_TRUE(texturedata(d, name, nullptr, true)) << name << "\n" << pixeltest::consoletext();
        // Two bytes per pixel could also be read as grey with alpha. The assertion stops there,
        // since red[2] would then lie past the end of the vector.
        ASSERT_GE(d.bpp, 3) << name << " taken as luminance with alpha";
        std::vector<int> red = texelat(d, 0, 0), blue = texelat(d, 1, 0);
        // Five bits widen to eight in more than one way: 31 becomes 248 by shifting or 255 by
        // scaling. The bound accepts both.
        EXPECT_GE(red[0], 240) << name;
        EXPECT_EQ(red[2], 0) << name;
        EXPECT_EQ(blue[0], 0) << name;
        EXPECT_GE(blue[2], 240) << name;
    }
}

TEST_F(TextureNames, GreyImagesKeepOneByte)
{
    pixeltest::makeimage(home.file("grey.png"), 2, 1, "gray", { 30, 220 });
    ImageData d;
    ASSERT_TRUE(texturedata(d, "grey.png", nullptr, false));
    ASSERT_EQ(d.bpp, 1);
    EXPECT_EQ(texelat(d, 1, 0), (std::vector<int>{ 220 }));
}

TEST(DDSNames, OneRuleForTheWriterAndTheLoader)
{
    // The table fixes when ".dds" replaces an ending and when it is added: ".png" is replaced,
    // ".jpeg" is kept, and a name already ending in ".dds" stays as it is.
    struct { const char *image, *dds; } cases[] =
    {
        { "textures/rock.png", "textures/rock.dds" },
        { "textures/rock", "textures/rock.dds" },
        { "a.jpeg", "a.jpeg.dds" },
        { "x.dds", "x.dds" },
        { "png", "png.dds" },
        // A dot in a folder name is no extension.
        { "a.b/c", "a.b/c.dds" },
        { "a.b\\c", "a.b\\c.dds" },
        { "d.e/f.png", "d.e/f.dds" },
    };
    for(auto &c : cases)
    {
        // A character buffer, not a std::string: ddsname fills it and EXPECT_STREQ compares it as
        // C text.
        string name;
        ddsname(name, c.image);
        EXPECT_STREQ(name, c.dds) << c.image;
    }
}

TEST_F(TextureNames, DDSFilesReplaceImagesWhenAsked)
{
    hasTC = true;
    // The data sizes follow from 4x4 blocks: DXT1 takes 8 bytes for one block, and the 8x8 DXT5
    // file below takes 4 blocks of 16 bytes, 64 in all. The flag 0x4 says that the FourCC is
    // valid.
    testsupport::writefile(home.file("a.jpeg.dds"), pixeltest::ddsfile(4, 4, 1, "DXT1", 0x4, 8));
    testsupport::writefile(home.file("x.dds"), pixeltest::ddsfile(8, 8, 1, "DXT5", 0x4, 64));
    pixeltest::makeimage(home.file("b.png"), 4, 2, "rgb", rgbtexels());

    int request = 0;
    ImageData fromdds;
    ASSERT_TRUE(texturedata(fromdds, "<dds>a.jpeg", nullptr, false, &request)) << pixeltest::consoletext();
    EXPECT_EQ(fromdds.compressed, (GLenum)GL_COMPRESSED_RGB_S3TC_DXT1_EXT);

    ImageData plain;
    ASSERT_TRUE(texturedata(plain, "x.dds", nullptr, false, &request));
    EXPECT_EQ(plain.compressed, (GLenum)GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    ImageData norequest;
    EXPECT_FALSE(texturedata(norequest, "x.dds", nullptr, false)) << "without a request no DDS file is read";

    ImageData fallback;
    // There is no b.dds, so the PNG is loaded instead: uncompressed, with three bytes per texel.
    ASSERT_TRUE(texturedata(fallback, "<dds>b.png", nullptr, false, &request));
    EXPECT_EQ(fallback.compressed, 0u);
    EXPECT_EQ(fallback.bpp, 3);
    // With dbgdds set the fallback to the PNG is off, and the same name that just loaded now
    // fails.
    dbgdds = 1;
    ImageData strict;
    EXPECT_FALSE(texturedata(strict, "<dds>b.png", nullptr, false, &request));
}
