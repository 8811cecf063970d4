// Frames of generated worlds: a camera at a known place sees the flat colour
// of the wall in front of it at the screen centre, a cube of known size at a
// known distance covers the pixels that the perspective formulas give, and
// what lies behind the camera is neither drawn nor counted as in view.
#include "windowframe.h"
#include "glcaps.h"
#include "glcontext.h"
#include "renderer.h"
#include "renderframe.h"
#include "physics.h"
#include "texture.h"
#include "shader.h"

#include <cmath>
#include <cstring>

namespace
{
    using namespace vaworlds;
    const int W = glcontext::WIDTH, H = glcontext::HEIGHT;

    struct frametest : cameraworld::windowtest
    {
        void SetUp() override
        {
            windowtest::SetUp();
            makeslots(3);
            colourslot("<frametest>", 1, 255, 0, 0);
            colourslot("<frametest>", 2, 0, 255, 0);
        }

        static bool isred(const uchar *p) { return p[0] > 250 && p[1] < 5 && p[2] < 5; }
        static bool isgreen(const uchar *p) { return p[1] > 250 && p[0] < 5 && p[2] < 5; }
    };

    TEST_F(frametest, thescreencentreshowsthewallinfront)
    {
        // A wall of slot 1 across the view at y = 512..576.
        for(int x = 256; x < 768; x += 64) for(int z = 256; z < 768; z += 64) solid(x, 512, z, 64, 1);
        allchanged(false);
        place(vec(512, 300, 512), 0);
        std::vector<uchar> f = frame();
        const uchar *c = at(f, W / 2, H / 2);
        EXPECT_TRUE(isred(c)) << int(c[0]) << " " << int(c[1]) << " " << int(c[2]);
        EXPECT_GT(gbatches, 0);
    }

    // A wall whose texture is a 1280x720 PNG of one colour, mip-mapped as
    // slots are: it is resampled to 1024x512, or to 256x256 under the size
    // limit the engine sets on software renderers, and shows as the same
    // wall with a 4x4 texture of that colour does. (Resampled to 1024x512
    // or more, such images came out black.)
    TEST_F(frametest, awallofalargetexturewhosesidesarenopowersoftwoshowsitscolour)
    {
        for(int x = 256; x < 768; x += 64) for(int z = 256; z < 768; z += 64) solid(x, 512, z, 64, 1);
        allchanged(false);
        place(vec(512, 300, 512), 0);
        auto centre = [&](Texture *t)
        {
            Slot &s = *slots[1];
            Texture *old = s.sts[0].t;
            s.sts[0].t = t;
            std::vector<uchar> f = frame();
            s.sts[0].t = old;
            const uchar *c = at(f, W / 2, H / 2);
            return std::vector<int>{ c[0], c[1], c[2] };
        };
        ImageData small(4, 4, 3);
        loopi(16) memcpy(&small.data[i * 3], "\xc8\x78\x28", 3);
        std::vector<int> want = centre(newtexture(nullptr, "<frametest>small", small, 0, false));
        ASSERT_GT(want[0], 100) << "the reference wall is dark";
        pixeltest::bytes texels;
        for(int i = 0; i < 1280 * 720; i++) texels.insert(texels.end(), { 200, 120, 40 });
        for(int limit : { 0, 256 })
        {
            SCOPED_TRACE(limit);
            std::string name = "wide" + std::to_string(limit) + ".png";
            pixeltest::makeimage(glcontext::home() + "/" + name, 1280, 720, "rgb", texels);
            // Uncompressed, so that only the resampling stands between the
            // file and the screen.
            int oldlimit = maxtexsize, oldcompress = texcompress;
            maxtexsize = limit;
            texcompress = 0;
            Texture *t = textureload(name.c_str(), 0, true, false);
            maxtexsize = oldlimit;
            texcompress = oldcompress;
            ASSERT_NE(t, notexture);
            EXPECT_EQ(t->w, limit ? 256 : 1024);
            std::vector<int> got = centre(t);
            loopk(3) EXPECT_NEAR(got[k], want[k], 2) << "channel " << k;
        }
    }

    // Without buffer objects the arrays draw from their memory copies.
    TEST_F(frametest, thewallshowsfromthememorycopiestoo)
    {
        bool oldvbo = hasVBO;
        hasVBO = false;
        for(int x = 256; x < 768; x += 64) for(int z = 256; z < 768; z += 64) solid(x, 512, z, 64, 1);
        allchanged(false);
        place(vec(512, 300, 512), 0);
        std::vector<uchar> f = frame();
        emptyworld(10);
        hasVBO = oldvbo;
        const uchar *c = at(f, W / 2, H / 2);
        EXPECT_TRUE(isred(c)) << int(c[0]) << " " << int(c[1]) << " " << int(c[2]);
    }

    // The front face of a cube of edge 64, 256 units ahead, centred on the
    // line of sight. With a horizontal field of view of 90 degrees the
    // screen's half width stands for tan(45) = 1 at unit depth, so the face's
    // half edge 32 / 256 covers 0.125 * 320 = 40 pixels; vertically the
    // field of view follows the window shape, tan(fovy / 2) = 1 / aspect =
    // 0.75, and 0.125 / 0.75 * 240 = 40 pixels: an 80 x 80 square around the
    // centre, columns 280..359 and rows 200..279.
    TEST_F(frametest, acubecoverstheextentoftheprojection)
    {
        solid(448, 512, 448, 64, 1);
        allchanged(false);
        fov = 90;
        place(vec(480, 256, 480), 0);
        std::vector<uchar> f = frame();
        cameraworld::extent e = cameraworld::pixelextent(W, H, [&](int x, int y) { return isred(at(f, x, y)); });
        EXPECT_NEAR(e.minx, 280, 2);
        EXPECT_NEAR(e.maxx, 359, 2);
        EXPECT_NEAR(e.miny, 200, 2);
        EXPECT_NEAR(e.maxy, 279, 2);
    }

    // A red cube ahead in the root octant y >= 512 and a green one behind
    // in the octant y < 512: each has an array of its own (one per 64-cube
    // with anything in it, so that the camera stands in neither's cube), and
    // only the one in front is in view, whichever way the camera looks.
    TEST_F(frametest, whatliesbehindthecameraisnotdrawn)
    {
        vacubesize = 64;
        vacubemin = 1;
        solid(192, 768, 192, 64, 1);
        solid(192, 256, 192, 64, 2);
        allchanged(false);
        int witharrays = 0;
        loopv(valist) if(valist[i]->texs) witharrays++;
        ASSERT_EQ(witharrays, 2);

        place(vec(224, 600, 224), 0);
        std::vector<uchar> f = frame();
        EXPECT_EQ(vavisible, 1);
        EXPECT_TRUE(isred(at(f, W / 2, H / 2)));
        bool green = false;
        loop(y, H) loop(x, W) if(isgreen(at(f, x, y))) green = true;
        EXPECT_FALSE(green) << "the cube behind the camera is drawn";

        place(vec(224, 600, 224), 180);
        f = frame();
        EXPECT_EQ(vavisible, 1);
        EXPECT_TRUE(isgreen(at(f, W / 2, H / 2)));
        bool red = false;
        loop(y, H) loop(x, W) if(isred(at(f, x, y))) red = true;
        EXPECT_FALSE(red) << "the cube behind the camera is drawn";
    }

    // Two cubes ahead in arrays of their own: the nearer comes first in the
    // visible list, whatever order the arrays were built in. The list also
    // holds the empty arrays of the other root octants that the view
    // reaches; only the two with geometry are followed here.
    TEST_F(frametest, thevisiblelistrunsfronttoback)
    {
        solid(192, 768, 192, 64, 1);
        solid(192, 256, 192, 64, 1);
        allchanged(false);
        auto textured = []
        {
            std::vector<const vtxarray *> list;
            for(const vtxarray *va = visibleva; va; va = va->next) if(va->texs) list.push_back(va);
            return list;
        };
        place(vec(224, 100, 224), 0);
        frame();
        ASSERT_EQ(vavisible, 2);
        std::vector<const vtxarray *> list = textured();
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0]->distance, 156) << "from y 100 to the near cube's box at 256";
        EXPECT_EQ(list[1]->distance, 668);
        place(vec(224, 1000, 224), 180);
        frame();
        list = textured();
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0]->distance, 1000 - 832);
    }

    // A sphere of radius 32 straight ahead at 256: its tangent lines leave
    // the eye at asin(32 / 256), so the rectangle reaches tan of that angle
    // over tan(45) = 1 horizontally, and over tan(fovy / 2) = 0.75
    // vertically. Far enough behind the eye it covers nothing.
    TEST_F(frametest, thescreenrectangleofasphere)
    {
        fov = 90;
        place(vec(512, 256, 512), 0);
        frame();
        float sx1, sy1, sx2, sy2;
        calcspherescissor(vec(512, 512, 512), 32, sx1, sy1, sx2, sy2);
        float t = tanf(asinf(32.0f / 256));
        EXPECT_NEAR(sx1, -t, 1e-4f);
        EXPECT_NEAR(sx2, t, 1e-4f);
        EXPECT_NEAR(sy1, -t / 0.75f, 1e-4f);
        EXPECT_NEAR(sy2, t / 0.75f, 1e-4f);
        calcspherescissor(vec(512, 100, 512), 32, sx1, sy1, sx2, sy2);
        EXPECT_EQ(sx1, 1);
        EXPECT_EQ(sy1, 1);
        EXPECT_EQ(sx2, -1);
        EXPECT_EQ(sy2, -1);
    }

    // The scissor box of a rectangle in -1..1 over the 640 x 480 viewport,
    // narrowed within a box already set, and restored by the pop.
    TEST_F(frametest, thescissorstackofdepthone)
    {
        glViewport(0, 0, W, H);
        GLint box[4];
        EXPECT_EQ(pushscissor(-1, -1, 1, 1), 0) << "the whole screen";
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
        EXPECT_EQ(pushscissor(-0.5f, 0, 0.5f, 1), 1);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        glGetIntegerv(GL_SCISSOR_BOX, box);
        EXPECT_EQ(box[0], 160);
        EXPECT_EQ(box[1], 240);
        EXPECT_EQ(box[2], 320);
        EXPECT_EQ(box[3], 240);
        EXPECT_EQ(pushscissor(0, -1, 1, 0.5f), 2);
        glGetIntegerv(GL_SCISSOR_BOX, box);
        EXPECT_EQ(box[0], 320);
        EXPECT_EQ(box[1], 240);
        EXPECT_EQ(box[2], 160);
        EXPECT_EQ(box[3], 120);
        popscissor();
        glGetIntegerv(GL_SCISSOR_BOX, box);
        EXPECT_EQ(box[0], 160);
        EXPECT_EQ(box[2], 320);
        EXPECT_EQ(pushscissor(-1, -1, -0.6f, -0.5f), 0) << "outside the box";
        glGetIntegerv(GL_SCISSOR_BOX, box);
        EXPECT_EQ(box[0], 160);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        glDisable(GL_SCISSOR_TEST);
        glScissor(0, 0, W, H);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // The statistics lines give the share of the world's triangles drawn:
    // with one of the two cubes behind the camera, the triangles of the
    // array in front over those of both.
    TEST_F(frametest, thestatisticsreportthesharedrawn)
    {
        solid(192, 768, 192, 64, 1);
        solid(192, 256, 192, 64, 2);
        allchanged(false);
        int intotal = 0, infront = 0;
        loopv(valist)
        {
            intotal += valist[i]->tris;
            if(valist[i]->geommin.y >= 512) infront += valist[i]->tris;
        }
        ASSERT_GT(intotal, infront);
        ASSERT_GT(infront, 0);
        place(vec(224, 600, 224), 0);
        frame();
        char line1[256], line2[256];
        int oldmillis = totalmillis;
        // Twice, so that the figures of this frame have settled.
        totalmillis += 1000;
        statlines(line1, line2, sizeof(line1));
        totalmillis += 1000;
        statlines(line1, line2, sizeof(line1));
        totalmillis = oldmillis;
        char want[64];
        snprintf(want, sizeof(want), "wtr:0k(%d%%)", infront * 100 / intotal);
        EXPECT_EQ(strncmp(line1, want, strlen(want)), 0) << line1 << " / " << want;
        snprintf(want, sizeof(want), "va:%d gl:%d(%d)", allocva, glde, gbatches);
        EXPECT_TRUE(strstr(line2, want)) << line2 << " / " << want;
    }

    TEST_F(frametest, anemptyworldandatinywindowdrawwithouterrors)
    {
        place(vec(512, 512, 512), 45, 10);
        frame();
        solid(448, 512, 448, 64, 1);
        allchanged(false);
        gl_drawframe(1, 1);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // A camera inside solid geometry.
        place(vec(500, 530, 500), 0);
        frame();
    }
}
