// The GL-side tools: what the capability detection found and chose on this
// driver, the immediate vertex arrays, DDS files made by the driver,
// screenshots, and the progress bar of the loading screen.
#include "glcontext.h"
#include "frame.h"
#include "rendertext.h"
#include "startup.h"
#include "texture.h"
#include "varray.h"
#include "shadersetup.h"
#include "console.h"

#include <sys/stat.h>

using pixeltest::bytes;

TEST(Capabilities, DetectionReportsTheDriverAndAppliesItsRules)
{
    std::string vendor = (const char *)glGetString(GL_VENDOR), renderer = (const char *)glGetString(GL_RENDERER);
    std::string version = (const char *)glGetString(GL_VERSION);
    const std::string &out = glcontext::detection();
    EXPECT_NE(out.find("Renderer: " + renderer + " (" + vendor + ")\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Driver: " + version + "\r\n"), std::string::npos) << out;
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    EXPECT_EQ(hwtexsize, size);
    EXPECT_EQ(hasMT, hasext("GL_ARB_multitexture"));
    EXPECT_EQ(hasFBO, hasext("GL_EXT_framebuffer_object"));
    EXPECT_EQ(hasTC, hasext("GL_ARB_texture_compression") && hasext("GL_EXT_texture_compression_s3tc"));
    // The expected values are worked out from the vendor string of the running driver, so the test
    // holds on different machines; the path is checked just where avoidshaders should be set.
    bool lowend = vendor.find("Mesa") != std::string::npos || vendor.find("Intel") != std::string::npos;
    EXPECT_EQ(avoidshaders, lowend ? 1 : 0);
    if(lowend)
    {
        // The path follows shaders -1 with avoidshaders set.
        EXPECT_NE(out.find("Rendering using the OpenGL fixed-function path."), std::string::npos) << out;
        EXPECT_EQ(renderpath, R_FIXEDFUNCTION);
    }
}

TEST(Capabilities, ARBDepthTexturesAndShadowsAlsoCountAsTheirSGIXForms)
{
    bool arbdepth = hasext("GL_ARB_depth_texture"), arbshadow = hasext("GL_ARB_shadow");
    // The rule works in one direction: a driver with only GL_SGIX_depth_texture must give hasSGIDT
    // but not hasDT, while one with only the ARB extension gives both. Shadows follow the same
    // pattern.
    struct { const char *name; bool flag, expected; } flags[] =
    {
        { "hasDT", hasDT, arbdepth },
        { "hasSGIDT", hasSGIDT, arbdepth || hasext("GL_SGIX_depth_texture") },
        { "hasSH", hasSH, arbshadow },
        { "hasSGISH", hasSGISH, arbshadow || hasext("GL_SGIX_shadow") },
    };
    for(auto &f : flags) EXPECT_EQ(f.flag, f.expected) << f.name;
}

TEST(Capabilities, DebugOutputNamesEachExtensionInUseInTableOrder)
{
    pixeltest::clearconsole();
    dbgexts = 1;
    gl_checkextensions();
    dbgexts = 0;
    glcontext::plaintexturesettings();
    // The order of the rows is part of the test: it has to match the order in which
    // gl_checkextensions reports, so a new row belongs at its place in that sequence.
    struct { bool flag; const char *line; } rows[] =
    {
        { hasTE, "Using GL_ARB_texture_env_combine extension." },
        { hasMT, "Using GL_ARB_multitexture extension." },
        { hasVBO, "Using GL_ARB_vertex_buffer_object extension." },
        { hasFBO, "Using GL_EXT_framebuffer_object extension." },
        { hasOQ, "Using GL_ARB_occlusion_query extension." },
        { hasTR, "Using GL_ARB_texture_rectangle extension." },
        { hasCM, "Using GL_ARB_texture_cube_map extension." },
        { hasTC, "Using GL_EXT_texture_compression_s3tc extension." },
        { hasDT, "Using GL_ARB_depth_texture extension." },
    };
    std::string text = pixeltest::consoletext();
    size_t last = std::string::npos;
    for(auto &r : rows)
    {
        // A line must be there exactly when its flag is set. Missing ones are skipped without
        // touching last, so the order is compared between lines that were printed.
        size_t at = text.find(r.line);
        EXPECT_EQ(at != std::string::npos, r.flag) << r.line;
        if(at == std::string::npos) continue;
        // The newest console line comes first.
        if(last != std::string::npos) { EXPECT_LT(at, last) << r.line << " out of order"; }
        last = at;
    }
}

TEST(Capabilities, TheSettingChoosesTheRenderPath)
{
    int oldshaders = useshaders, oldpath = renderpath;
    // 1 asks for shaders even where avoidshaders is set, 0 refuses them, and -1 leaves it to the
    // detection. Without multitexture and GLSL all three end at the fixed-function path.
    struct { int shaders; int path; } cases[] =
    {
        { 1, hasMT && hasGLSL ? R_GLSLANG : R_FIXEDFUNCTION }, { 0, R_FIXEDFUNCTION },
        { -1, hasMT && hasGLSL && !avoidshaders ? R_GLSLANG : R_FIXEDFUNCTION },
    };
    for(auto &c : cases)
    {
        useshaders = c.shaders;
        gl_init(glcontext::WIDTH, glcontext::HEIGHT, 0, 0, 0);
        EXPECT_EQ(renderpath, c.path) << "shaders " << c.shaders;
    }
    useshaders = oldshaders;
    renderpath = oldpath;
}

TEST(VertexArrays, LayoutsSwitchTheirClientArrays)
{
    varray::enable();
    EXPECT_EQ(varray::end(), 0) << "nothing appended draws nothing";

    // Declares a layout and then appends four vertices with their values in the order of
    // declaration. The result of end() is the number of vertices drawn, not of quads.
    auto quad = [](bool texcoords, int components)
    {
        varray::defattrib(varray::ATTRIB_VERTEX, components, GL_FLOAT);
        if(texcoords) varray::defattrib(varray::ATTRIB_TEXCOORD0, 2, GL_FLOAT);
        varray::begin(GL_QUADS);
        for(int i = 0; i < 4; i++)
        {
            for(int k = 0; k < components; k++) varray::attrib<float>(float(i));
            if(texcoords) varray::attrib<float>(0.0f, 1.0f);
        }
        return varray::end();
    };
    // The layouts go with, without and with texture coordinates again, because an array left
    // enabled from the previous layout would make GL read coordinates that the vertices do not
    // have.
    EXPECT_EQ(quad(true, 2), 4);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_EQ(quad(false, 2), 4);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_EQ(quad(true, 2), 4);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));

    // The same attribute in a wider vertex starts further in.
    EXPECT_EQ(quad(true, 3), 4);
    // Three floats of position put the texture coordinates at byte 12, and two more floats make
    // the stride 20. With two components it was 8 and 16, so a pointer kept from the previous
    // layout would fail here.
    void *pointer = nullptr;
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
    EXPECT_EQ((uchar *)pointer - varray::data.getbuf(), 12);
    GLint stride = 0;
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY_STRIDE, &stride);
    EXPECT_EQ(stride, 20);

    EXPECT_EQ(varray::defattrib(varray::ATTRIB_VERTEX, 3, GL_3_BYTES), 0) << "an unknown type has no size";
    varray::disable();
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
}

TEST(VertexArrays, ALayoutHoldsAtMostFiveAttributes)
{
    varray::defattrib(varray::ATTRIB_VERTEX, 2, GL_FLOAT);
    // One position and four colours fill the layout. The refused attribute returns 0 and must not
    // change the count or the vertex size, which stays at 8 + 4 * 4 = 24 bytes.
    for(int i = 1; i < varray::MAXATTRIBS; i++) EXPECT_EQ(varray::defattrib(varray::ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE), 4);
    EXPECT_EQ(varray::defattrib(varray::ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE), 0) << "a sixth attribute was declared";
    EXPECT_EQ(varray::numattribs, int(varray::MAXATTRIBS));
    EXPECT_EQ(varray::vertexsize, 8 + 4 * 4);
    varray::defattrib(varray::ATTRIB_VERTEX, 2, GL_FLOAT);
    EXPECT_EQ(varray::numattribs, 1) << "a vertex starts a new layout";
}

namespace
{
    struct Tools : ::testing::Test
    {
        char *olddir = nullptr;

        void SetUp() override
        {
            glcontext::plaintexturesettings();
            pixeltest::clearconsole();
            // A copy, because the tests replace the setting. The fixture owns it: TearDown, which
            // gtest also runs after a failed assertion, hands it back first and frees it second.
            olddir = newstring(screenshotdir);
            mkdir(path("tex").c_str(), 0755);
        }

        void TearDown() override
        {
            setscreenshotdir(olddir);
            delete[] olddir;
        }

        static void setscreenshotdir(const char *dir)
        {
            var::get("screenshotdir")->set(dir, false);
        }

        static std::string path(const std::string &name) { return glcontext::home() + "/" + name; }

        static bytes noise(int w, int h, int bpp)
        {
            bytes b;
            // Repeatable, so each run compresses the same picture: it starts 0, 97, 194, 35. With
            // four channels the alpha varies too, which the DXT5 case needs.
            for(int i = 0; i < w * h * bpp; i++) b.push_back((i * 97 + i / 7) % 256);
            return b;
        }
    };
}

TEST_F(Tools, GeneratedDDSFilesReadBack)
{
    if(!hasTC) GTEST_SKIP() << "the driver has no texture compression";
    pixeltest::makeimage(path("tex/rock.png"), 64, 32, "rgb", noise(64, 32, 3));
    pixeltest::makeimage(path("tex/glass.png"), 16, 16, "rgba", noise(16, 16, 4));
    // An empty output name means that one is derived from the input, here by replacing .png with
    // .dds.
    gendds("tex/rock.png", "");
    EXPECT_TRUE(pixeltest::consolehas("compressed as DXT1")) << pixeltest::consoletext();
    // The file is named as the user gave it.
    EXPECT_TRUE(pixeltest::consolehas("wrote DDS file tex/rock.dds")) << pixeltest::consoletext();
    ImageData rock;
    ASSERT_TRUE(loaddds("tex/rock.dds", rock));
    EXPECT_EQ(rock.compressed, (GLenum)GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    EXPECT_EQ(rock.w, 64);
    EXPECT_EQ(rock.h, 32);
    // 64, 32, 16, 8, 4, 2 and 1: the chain runs until the longer side reaches 1.
    EXPECT_EQ(rock.levels, 7);
    // gendds loads its source under the compress tag, and a record that it made itself must not
    // stay in the table.
    EXPECT_EQ(textures.access("<compress>tex\\rock.png"), nullptr) << "the conversion's texture stayed loaded";

    gendds("tex/glass.png", "tex/out.dds");
    ImageData glass;
    ASSERT_TRUE(loaddds("tex/out.dds", glass));
    EXPECT_EQ(glass.compressed, (GLenum)GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    std::string header = testsupport::readfile(path("tex/out.dds")).substr(0, 128);
    EXPECT_EQ(header.substr(84, 4), "DXT5");
    // Byte 80 is the low byte of the pixel format flags; the mask tests the alpha bit together
    // with the bit that says a format code follows.
    EXPECT_EQ(header[80] & 0x5, 0x5) << "alpha formats carry the alpha-pixels flag";
}

TEST_F(Tools, GeneratedDDSFilesCountOnlyTheLevelsTheTextureHas)
{
    if(!hasTC) GTEST_SKIP() << "the driver has no texture compression";
    pixeltest::makeimage(path("tex/flat.png"), 32, 16, "rgb", noise(32, 16, 3));
    // Loaded first without mipmaps and under the tagged name that gendds uses, so the conversion
    // meets this texture. A full chain for 32 x 16 would have 6 levels, but the header must not
    // promise more than the one that exists.
    Texture *flat = textureload("<compress>tex/flat.png", 0, false);
    ASSERT_NE(flat, notexture);
    gendds("tex/flat.png", "tex/flat.dds");
    ImageData d;
    ASSERT_TRUE(loaddds("tex/flat.dds", d)) << pixeltest::consoletext();
    EXPECT_EQ(d.levels, 1);
    EXPECT_EQ(d.w, 32);
}

TEST_F(Tools, DDSNamesAreFoundByTheLoader)
{
    if(!hasTC) GTEST_SKIP() << "the driver has no texture compression";
    pixeltest::makeimage(path("tex/photo.jpeg"), 16, 16, "rgb", noise(16, 16, 3));
    pixeltest::makeimage(path("tex/plain.png"), 16, 16, "rgb", noise(16, 16, 3));
    // Renaming gives an image file without any extension.
    rename(path("tex/plain.png").c_str(), path("tex/bare").c_str());
    // A null output name works like an empty one. The extension .jpeg is kept and .dds added after
    // it, unlike .png above, and the dds tag must make the loader derive the same name.
    gendds("tex/photo.jpeg", nullptr);
    gendds("tex/bare", "");
    EXPECT_TRUE(testsupport::fileexists(path("tex/photo.jpeg.dds")));
    EXPECT_TRUE(testsupport::fileexists(path("tex/bare.dds")));
    Texture *t = textureload("<dds>tex/photo.jpeg");
    EXPECT_TRUE(t->type & Texture::COMPRESSED) << "the loader looked for another name";
}

TEST_F(Tools, GenDDSRefusesWhatItCannotWrite)
{
    if(!hasTC) GTEST_SKIP() << "the driver has no texture compression";
    // Unlike a plain textureload, a failed conversion must not block the name: once the file
    // exists, the second call has to succeed.
    gendds("tex/missing.png", "");
    EXPECT_TRUE(pixeltest::consolehas("failed loading tex/missing.png"));
    pixeltest::makeimage(path("tex/missing.png"), 8, 8, "rgb", noise(8, 8, 3));
    gendds("tex/missing.png", "");
    EXPECT_TRUE(pixeltest::consolehas("wrote DDS file")) << "a failed load was remembered";
    pixeltest::makeimage(path("tex/ok.png"), 8, 8, "rgb", noise(8, 8, 3));
    gendds("tex/ok.png", "../escaped.dds");
    EXPECT_TRUE(pixeltest::consolehas("failed writing to ../escaped.dds")) << pixeltest::consoletext();
    EXPECT_FALSE(testsupport::fileexists(glcontext::home() + "/../escaped.dds"));
}

TEST_F(Tools, ScreenshotsAreNamedAndFiledAsAsked)
{
    setscreenshotdir("shots");
    screenshotformat = IMG_PNG;
    // A fixed time makes the name of the unnamed screenshot predictable. A name ending in .tga
    // chooses its own format, while .jpg is not taken as one, so the default's .png is added after
    // it.
    totalmillis = 4321;
    screenshot(nullptr);
    screenshot("a.tga");
    screenshot("a.jpg");
    EXPECT_EQ(pixeltest::identify(path("shots/screenshot_4321.png")), "640 480 8");
    EXPECT_EQ(pixeltest::identify(path("shots/a.tga")), "640 480 8");
    EXPECT_EQ(pixeltest::identify(path("shots/a.jpg.png")), "640 480 8");
}

TEST_F(Tools, ScreenshotsShowTheFrameTheRightWayUp)
{
    glcontext::clearframe();
    glcontext::begin2d();
    glDisable(GL_TEXTURE_2D);
    glColor3ub(250, 20, 30);
    glRecti(0, 0, 10, 5);
    glEnable(GL_TEXTURE_2D);
    setscreenshotdir("");
    screenshot("frame.png");
    bytes shot = pixeltest::readimage(path("frame.png"), "rgb");
    ASSERT_EQ(shot.size(), size_t(640 * 480 * 3));
    // GL delivers the bottom row first, so without a flip the first pixel would be black. The
    // rectangle covers x 0 to 9, which puts the first pixel beyond it at byte 10 * 3 = 30.
    EXPECT_EQ(bytes(shot.begin(), shot.begin() + 3), (bytes{ 250, 20, 30 })) << "top left";
    EXPECT_EQ(bytes(shot.begin() + 30, shot.begin() + 33), (bytes{ 0, 0, 0 }));
    EXPECT_EQ(bytes(shot.end() - 3, shot.end()), (bytes{ 0, 0, 0 }));
}

TEST_F(Tools, ScreenshotsStayInsideTheHomeDirectory)
{
    testsupport::tempdir outside;
    // Turns the last part of the temporary path into a step up from home and down again, as
    // /tmp/abc gives ../abc. It is tried through the directory setting first and then through the
    // file name.
    std::string escape = "../" + outside.path.substr(outside.path.rfind('/') + 1);
    setscreenshotdir((escape + "/made").c_str());
    screenshot("x.png");
    EXPECT_FALSE(testsupport::fileexists(outside.file("made")));
    EXPECT_TRUE(pixeltest::consolehas("is outside the home directory")) << pixeltest::consoletext();
    setscreenshotdir("");
    screenshot((escape + "/y.png").c_str());
    EXPECT_FALSE(testsupport::fileexists(outside.file("y.png")));
}

namespace
{
    // -1 on both sides means that no pixel of the bar's colour was found.
    struct orangespan { int left = -1, right = -1; };

    // The bar's colour along one row of the frame.
    orangespan orange(const bytes &frame, int y)
    {
        orangespan s;
        for(int x = 0; x < glcontext::WIDTH; x++)
        {
            const unsigned char *p = &frame[(y * glcontext::WIDTH + x) * 3];
            // Accepts strong red, middling green and little blue. The span runs from the first
            // match to the last, so gaps inside it go unnoticed.
            if(p[0] < 200 || p[1] < 120 || p[1] > 200 || p[2] > 110) continue;
            if(s.left < 0) s.left = x;
            s.right = x;
        }
        return s;
    }

    struct Progress : ::testing::Test
    {
        bool oldframe = renderedframe, oldbetween = inbetweenframes;
        void SetUp() override { inbetweenframes = true; renderedframe = false; glcontext::plaintexturesettings(); }
        void TearDown() override { renderedframe = oldframe; inbetweenframes = oldbetween; }

        // The row through the middle of the bar, in window pixels.
        static int barrow(bool top)
        {
            // The layout is 768 units high whatever the window is, so the result is scaled by
            // HEIGHT / 768. unit is 57.6; the lower bar's middle is 681.6 + 28.8 = 710.4, about
            // row 444 of 480, and the upper one's about row 27.
            float unit = 0.075f * 768, fy = top ? unit / 4 : 768 - 1.5f * unit;
            return int((fy + unit * 16 / 52 + unit * 10 / 52) * glcontext::HEIGHT / 768);
        }

        static orangespan show(float bar, bool top = false)
        {
            // This flag decides where renderprogress puts the bar, so it must be set before the
            // call and agree with the row that is read.
            renderedframe = top;
            renderprogress(bar, "loading");
            return orange(glcontext::readframe(), barrow(top));
        }
    };
}

TEST_F(Progress, TheBarGrowsWithTheFractionAndTheIndicatorMoves)
{
    orangespan full = show(1), half = show(0.5f), quarter = show(0.25f), none = show(0), moving = show(-0.5f);
    // If no bar were drawn at all, each span would be -1 and several of the comparisons below
    // would hold by accident.
    ASSERT_GE(full.left, 0);
    EXPECT_EQ(none.left, -1) << "no bar for 0";
    EXPECT_EQ(half.left, full.left);
    EXPECT_NEAR(half.right - half.left, (full.right - full.left) / 2, 8);
    EXPECT_NEAR(quarter.right - quarter.left, (full.right - full.left) / 4, 8);
    EXPECT_NEAR(moving.right, full.right, 2) << "at -0.5 the segment ends at the bar's right end";
    // A negative fraction draws a moving segment and not a bar from the left end: it must start
    // near the middle or later.
    EXPECT_GT(moving.left, half.right - 10);

    orangespan top = show(1, true);
    ASSERT_GE(top.left, 0) << "after a frame the bar sits at the top right";
    EXPECT_GT(top.right, full.right);
}
