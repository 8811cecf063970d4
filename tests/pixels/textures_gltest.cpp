// The texture table with a real GL context: one record per normalised name,
// the sizes GL textures get, compression, placeholders for what cannot be
// loaded, reloading and the GL reset.
#include "glcontext.h"
#include "texture.h"
#include "renderdata.h"

#include <sys/stat.h>

using pixeltest::bytes;


namespace
{
    // Tests name files relative to the home directory, as textureload expects; path() adds that
    // directory where a file is written or removed on disk.
    struct Textures : ::testing::Test
    {
        void SetUp() override
        {
            glcontext::plaintexturesettings();
            pixeltest::clearconsole();
            mkdir(path("textures").c_str(), 0755);
        }

        static std::string path(const std::string &name) { return glcontext::home() + "/" + name; }

        static void grey(const std::string &name, int w, int h, int value = 128)
        {
            pixeltest::makeimage(path(name), w, h, "gray", bytes(w * h, value));
        }

        // Asks GL itself and not the Texture record, so a wrong upload shows even when the record
        // looks right. The texture stays bound, and a level without an image answers a width of 0.
        static GLint levelparam(Texture *t, int level, GLenum param)
        {
            GLint v = 0;
            glBindTexture(GL_TEXTURE_2D, t->id);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, param, &v);
            return v;
        }
    };
}

TEST_F(Textures, OneRecordPerNormalisedName)
{
    grey("textures/one.png", 4, 4);
    Texture *t = textureload("textures/one.png");
    ASSERT_NE(t, notexture);
    // With the file gone a second read would fail, so getting the same pointer back shows that the
    // record came from the table.
    remove(path("textures/one.png").c_str());
    EXPECT_EQ(textureload("textures\\one.png"), t) << "read the file again";
    EXPECT_EQ(textureload("textures/./one.png"), t);
    EXPECT_EQ(textureload("textures/sub/../one.png"), t);
    EXPECT_STREQ(t->name, "textures\\one.png");
}

TEST_F(Textures, SizesRoundToPowersOfTwo)
{
    // Each side goes to the nearer power of two on its own: 300 is 44 from 256 and 212 from 512,
    // so it shrinks, while 100 is nearer to 128 and grows. 3 lies midway and goes up to 4.
    struct { int w, h, tw, th; } cases[] =
    {
        { 300, 200, 256, 256 }, { 100, 100, 128, 128 }, { 90, 90, 64, 64 }, { 1, 3, 1, 4 }, { 64, 32, 64, 32 },
    };
    for(auto &c : cases)
    {
        std::string name = "textures/size" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png";
        grey(name, c.w, c.h);
        Texture *t = textureload(name.c_str());
        ASSERT_NE(t, notexture) << name;
        EXPECT_EQ(t->w, c.tw) << name;
        EXPECT_EQ(t->h, c.th) << name;
        EXPECT_EQ(t->xs, c.w) << name;
        EXPECT_EQ(t->ys, c.h) << name;
        EXPECT_EQ(levelparam(t, 0, GL_TEXTURE_WIDTH), c.tw) << name;
        EXPECT_EQ(levelparam(t, 0, GL_TEXTURE_HEIGHT), c.th) << name;
    }
    // Without driver support the test ends here and passes on the cases above. With usenp2 set,
    // the 300 x 200 that became 256 x 256 keeps its size.
    if(!hasNP2) return;
    usenp2 = 1;
    grey("textures/np2.png", 300, 200);
    Texture *t = textureload("textures/np2.png");
    EXPECT_EQ(t->w, 300);
    EXPECT_EQ(t->h, 200);
}

TEST_F(Textures, SizeLimitsApplyToMipMappedTextures)
{
    // The limit works on each side separately: 256 and 128 both become 64, so the 2:1 shape is
    // lost. Passing false as the third argument turns mipmaps off, and the limit with them.
    maxtexsize = 64;
    grey("textures/big.png", 256, 128);
    Texture *mip = textureload("textures/big.png", 0, true);
    EXPECT_EQ(mip->w, 64);
    EXPECT_EQ(mip->h, 64);
    grey("textures/bignomip.png", 256, 128);
    Texture *flat = textureload("textures/bignomip.png", 0, false);
    EXPECT_EQ(flat->w, 256);
    EXPECT_EQ(flat->h, 128);
}

TEST_F(Textures, ReductionHalvesOnlyReducibleTextures)
{
    // The value counts halvings: 1024 x 512 goes through 512 x 256 to 256 x 128. The last argument
    // of newtexture decides whether it applies.
    texreduce = 2;
    for(bool reducible : { true, false })
    {
        ImageData img(1024, 512, 3);
        memset(img.data, 90, img.calcsize());
        std::string name = reducible ? "reducible" : "fixed";
        Texture *t = newtexture(nullptr, name.c_str(), img, 0, true, reducible);
        EXPECT_EQ(t->w, reducible ? 256 : 1024) << name;
        EXPECT_EQ(t->h, reducible ? 128 : 512) << name;
    }
}

TEST_F(Textures, LargeTexturesAreCompressedAutomatically)
{
    if(!hasTC) GTEST_SKIP() << "the driver has no texture compression";
    grey("textures/c1024.png", 1024, 1024);
    grey("textures/c512.png", 512, 512);
    // The tagged name has a record of its own, so the third load is not answered with the
    // uncompressed c512.png that the second one put into the table.
    EXPECT_EQ(levelparam(textureload("textures/c1024.png"), 0, GL_TEXTURE_INTERNAL_FORMAT), GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    EXPECT_EQ(levelparam(textureload("textures/c512.png"), 0, GL_TEXTURE_COMPRESSED_ARB), 0);
    EXPECT_EQ(levelparam(textureload("<compress>textures/c512.png"), 0, GL_TEXTURE_COMPRESSED_ARB), 1);
    // 0 overrules the automatic choice and the compress tag alike. A new file is needed, since
    // c1024.png would come back from the table still compressed.
    texcompress = 0;
    grey("textures/d1024.png", 1024, 1024);
    EXPECT_EQ(levelparam(textureload("textures/d1024.png"), 0, GL_TEXTURE_COMPRESSED_ARB), 0);
    EXPECT_EQ(levelparam(textureload("<compress>textures/d1024.png"), 0, GL_TEXTURE_COMPRESSED_ARB), 0);
}

TEST_F(Textures, StubsHaveNoImageAndSafeSizes)
{
    grey("textures/stub.png", 8, 8);
    // A stub has a record but no GL texture, hence id 0. Its file must exist all the same: the
    // missing one below gives the placeholder.
    Texture *t = textureload("<stub>textures/stub.png");
    ASSERT_NE(t, notexture);
    EXPECT_TRUE(t->type & Texture::STUB);
    EXPECT_EQ(t->id, 0u);
    EXPECT_EQ(t->xs, 1) << "a size of 0 would reach divisions";
    EXPECT_EQ(t->ys, 1);
    EXPECT_EQ(textureload("<stub>textures/nothere.png"), notexture);
}

TEST_F(Textures, NamesThatFailAreRememberedNotReadAgain)
{
    // The failure is remembered under the normalised name, so the file written afterwards goes
    // unnoticed until forgetfailedtexture is called with that name, backslash included.
    EXPECT_EQ(textureload("textures/late.png"), notexture);
    grey("textures/late.png", 4, 4);
    EXPECT_EQ(textureload("textures/late.png"), notexture) << "the disk was read again";
    forgetfailedtexture("textures\\late.png");
    EXPECT_NE(textureload("textures/late.png"), notexture);
}

TEST_F(Textures, DamagedAndForeignFilesGiveThePlaceholder)
{
    // Each file fails in its own way: huge.png announces an enormous size, lie.dds holds 64 bytes
    // where its first level alone needs 128 * 128 blocks of 16, what.dds has enough data but an
    // unknown format code, and cut.png ends early.
    testsupport::writefile(path("textures/huge.png"), pixeltest::pngheader(100000, 100000));
    testsupport::writefile(path("textures/lie.dds"), pixeltest::ddsfile(512, 512, 10, "DXT5", 0x4, 64));
    testsupport::writefile(path("textures/what.dds"), pixeltest::ddsfile(8, 8, 1, "ABCD", 0x4, 64));
    testsupport::writefile(path("textures/cut.png"), testsupport::readfile("data/textures/ui/logo.png").substr(0, 3000));
    for(const char *name : { "textures/huge.png", "textures/lie.dds", "textures/what.dds", "textures/cut.png", "../outside.png" })
    {
        // Clearing for each name keeps the message about one file from counting for the next.
        pixeltest::clearconsole();
        EXPECT_EQ(textureload(name), notexture) << name;
        EXPECT_TRUE(pixeltest::consolehas("texture") || pixeltest::consolehas("DDS")) << name << " gave no message";
    }
}

TEST_F(Textures, CompressedFilesUploadTheLevelsThatFit)
{
    if(!hasTC) GTEST_SKIP() << "the driver has no texture compression";
    // 16 x 16 DXT1 with all five levels: 128 + 32 + 8 + 8 + 8 bytes.
    testsupport::writefile(path("textures/mips.dds"), pixeltest::ddsfile(16, 16, 5, "DXT1", 0x4, 184));
    Texture *t = textureload("textures/mips.dds");
    ASSERT_NE(t, notexture) << pixeltest::consoletext();
    EXPECT_TRUE(t->type & Texture::COMPRESSED);
    EXPECT_EQ(t->bpp, 3);
    EXPECT_EQ(levelparam(t, 0, GL_TEXTURE_WIDTH), 16);
    EXPECT_EQ(levelparam(t, 4, GL_TEXTURE_WIDTH), 1);

    // Levels above the limit are left out, not scaled down: of 16, 8, 4, 2 and 1 the first two go,
    // and the file's 4 x 4 level becomes GL level 0.
    maxtexsize = 4;
    testsupport::writefile(path("textures/limited.dds"), pixeltest::ddsfile(16, 16, 5, "DXT1", 0x4, 184));
    Texture *limited = textureload("textures/limited.dds");
    EXPECT_EQ(limited->w, 4);
    EXPECT_EQ(levelparam(limited, 0, GL_TEXTURE_WIDTH), 4);

    testsupport::writefile(path("textures/toolarge.dds"), pixeltest::ddsfile(16, 16, 1, "DXT1", 0x4, 128));
    // Nothing is left to upload here, yet the caller gets a record of its own and not the
    // placeholder.
    Texture *none = textureload("textures/toolarge.dds");
    ASSERT_NE(none, notexture);
    EXPECT_EQ(levelparam(none, 0, GL_TEXTURE_WIDTH), 0) << "a level beyond the limit was uploaded";
}

TEST_F(Textures, ReloadingByScriptName)
{
    grey("textures/re.png", 8, 8);
    Texture *t = textureload("textures/re.png");
    // reloadtex refills the same record, so t stays valid. GL may hand out the old number again,
    // which is why the check below accepts a live oldid if the record uses it.
    GLuint oldid = t->id;
    grey("textures/re.png", 16, 16);
    reloadtex("textures/re.png");
    EXPECT_EQ(t->xs, 16);
    EXPECT_NE(t->id, 0u);
    EXPECT_FALSE(glIsTexture(oldid) && oldid != t->id) << "the replaced GL texture was kept";

    remove(path("textures/re.png").c_str());
    GLuint id = t->id;
    reloadtex("textures/re.png");
    EXPECT_TRUE(pixeltest::consolehas("failed to reload texture textures/re.png"));
    EXPECT_EQ(t->id, id);
    EXPECT_EQ(t->xs, 16);

    reloadtex("textures/never.png");
    EXPECT_TRUE(pixeltest::consolehas("texture textures/never.png is not loaded"));
    ImageData img(4, 4, 3);
    newtexture(nullptr, "passing", img, 0, true, false, true);
    reloadtex("passing");
    EXPECT_TRUE(pixeltest::consolehas("can't reload transient texture passing"));
}

TEST_F(Textures, GLResetReleasesAndRestoresEverything)
{
    grey("textures/reset.png", 8, 8);
    Texture *t = textureload("textures/reset.png");
    ImageData img(4, 4, 3);
    // The last argument makes this one transient. Cleanup drops its record from the table, so the
    // pointer is not used afterwards, while t keeps its record and gets a new GL texture on
    // reloading.
    Texture *transient = newtexture(nullptr, "once", img, 0, true, false, true);
    ASSERT_NE(transient->id, 0u);
    cleanuptextures();
    EXPECT_EQ(t->id, 0u);
    EXPECT_EQ(textures.access("once"), nullptr) << "a transient texture stayed in the table";
    reloadtextures();
    EXPECT_NE(t->id, 0u);
    EXPECT_NE(notexture->id, 0u);
    EXPECT_EQ(loadprogress, 0.0f);
}

TEST_F(Textures, AlphaMasksMarkOpaqueTexels)
{
    bytes texels;
    for(int i = 0; i < 10 * 2; i++) { texels.insert(texels.end(), { 9, 9, 9 }); texels.push_back(i % 3 ? 0 : 255); }
    pixeltest::makeimage(path("textures/mask.png"), 10, 2, "rgba", texels);
    Texture *t = textureload("textures/mask.png");
    loadalphamask(t);
    ASSERT_NE(t->alphamask, nullptr);
    for(int i = 0; i < 20; i++)
    {
        int x = i % 10, y = i / 10;
        // One bit per image texel, lowest bit first, with each row starting on a new byte, so 10
        // texels take 2 bytes. Texel 18 is x 8, y 1: byte 1 * 2 + 1 = 3, bit 0, set because 18 % 3
        // is 0.
        EXPECT_EQ((t->alphamask[y * 2 + x / 8] >> (x % 8)) & 1, i % 3 ? 0 : 1) << x << "," << y;
    }
}

TEST_F(Textures, AlphaMasksOnlyForTheImageTheTextureWasMadeFrom)
{
    // Half transparent, so that the files keep their alpha channel.
    auto halfclear = [](int texels)
    {
        bytes b;
        for(int i = 0; i < texels; i++) b.insert(b.end(), { 9, 9, 9, uchar(i % 2 ? 0 : 255) });
        return b;
    };
    pixeltest::makeimage(path("textures/shrunk.png"), 16, 4, "rgba", halfclear(16 * 4));
    Texture *t = textureload("textures/shrunk.png");
    ASSERT_EQ(t->bpp, 4);
    // The record still says 16 x 4, which takes a mask of 2 * 4 = 8 bytes, but the file now has
    // texels for a single byte. Reading such a mask by the texture's size would run past its end.
    pixeltest::makeimage(path("textures/shrunk.png"), 2, 1, "rgba", halfclear(2));
    loadalphamask(t);
    EXPECT_EQ(t->alphamask, nullptr) << "a mask smaller than the texture's " << t->xs << "x" << t->ys;
}

// A grey PNG with a transparency chunk is a byte of luminance and a byte of
// alpha: GL gets a luminance texture of the grey levels and their alpha,
// not red and green.
TEST_F(Textures, GreyWithTransparencyUploadsAsLuminanceAndAlpha)
{
    // The transparency argument makes grey level 100 the clear one, so the second of the four
    // pixels gets alpha 0 and the others 255.
    testsupport::runresult made = testsupport::shell(
        "/usr/bin/python3 -c 'import sys; from PIL import Image\n"
        "im = Image.new(\"L\", (4, 1)); im.putdata([0, 100, 200, 255]); im.save(sys.argv[1], transparency=100)' '" +
        path("textures/greytrns.png") + "'");
    ASSERT_EQ(made.status, 0) << made.output;
    Texture *t = textureload("textures/greytrns.png");
    ASSERT_NE(t, notexture) << pixeltest::consoletext();
    EXPECT_EQ(t->bpp, 2);
    EXPECT_EQ(levelparam(t, 0, GL_TEXTURE_RED_SIZE), 0);
    EXPECT_GT(levelparam(t, 0, GL_TEXTURE_LUMINANCE_SIZE), 0);
    EXPECT_GT(levelparam(t, 0, GL_TEXTURE_ALPHA_SIZE), 0);
    bytes texels(4 * 2);
    glBindTexture(GL_TEXTURE_2D, t->id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(texels, (bytes{ 0, 255, 100, 0, 200, 255, 255, 255 }));
}

// A BC1 texture in a DDS file with a DX10 header, as newer tools write it,
// is the same texture as its twin of the older header: the driver decodes
// the same texels from both.
TEST_F(Textures, ADX10FileUploadsAsItsDXT1Twin)
{
    if(!hasTC) GTEST_SKIP() << "the driver has no texture compression";
    std::string older = pixeltest::ddsfile(8, 8, 1, "DXT1", 0x5, 4 * 8), newer = pixeltest::ddsfile(8, 8, 1, "DX10", 0x4, 0);
    // These five values are the extra 20 bytes that stand between the usual 128 byte header and
    // the blocks. The blocks are copied from the older file, so both files hold the same image
    // data.
    for(unsigned v : { 71u, 3u, 0u, 1u, 0u }) pixeltest::put32(newer, v);
    testsupport::writefile(path("textures/older.dds"), older);
    testsupport::writefile(path("textures/newer.dds"), newer + older.substr(128));
    bytes texels[2];
    const char *names[2] = { "textures/older.dds", "textures/newer.dds" };
    for(int i = 0; i < 2; i++)
    {
        Texture *t = textureload(names[i]);
        ASSERT_NE(t, notexture) << names[i] << "\n" << pixeltest::consoletext();
        EXPECT_TRUE(t->type & Texture::COMPRESSED);
        texels[i].resize(8 * 8 * 4);
        glBindTexture(GL_TEXTURE_2D, t->id);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels[i].data());
    }
    EXPECT_EQ(texels[0], texels[1]);
    // Two readbacks that both failed would leave zeros in both buffers and pass the comparison
    // above.
    EXPECT_NE(texels[0], bytes(8 * 8 * 4, 0)) << "the blocks decode to something";
}
