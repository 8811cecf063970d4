// Packing face lightmaps onto pages: the free-space tree, the partner page
// of bump lightmaps, the sharing of identical small lightmaps, the unlit
// texel, and a lighting run that needs more pages than a surface can name.
#include <gtest/gtest.h>

#include "lightfixture.h"
#include "lightmap.h"
#include "lightworker.h"
#include "stdoutcapture.h"

#include <vector>

namespace
{
    using namespace lighttest;

    // A face lightmap of w x h texels of one colour (and, for a bump
    // lightmap, of one direction).
    struct facelightmap
    {
        std::vector<uchar> colour, rays;
        lightmapinfo info;

        facelightmap(int type, int w, int h, uchar c, uchar dir = 128)
        {
            memset(&info, 0, sizeof(info));
            info.type = type;
            info.bpp = LightMap::bppfor(type);
            colour.assign(size_t(w * h * info.bpp), c);
            rays.assign(size_t(w * h * 3), dir);
            info.colorbuf = colour.data();
            info.raybuf = (bvec *)rays.data();
        }
    };

    surfaceinfo surfaceof(int w, int h)
    {
        surfaceinfo s;
        memset(&s, 0, sizeof(s));
        s.w = uchar(w);
        s.h = uchar(h);
        return s;
    }

    struct packing : ::testing::Test
    {
        void SetUp() override { resetlightmaps(true); }
        void TearDown() override
        {
            resetlightmaps(true);
            setvar("lightcompress", 3);
        }
    };

    TEST_F(packing, thefreespacetreeplacesblocks)
    {
        struct { ushort w, h; int x, y; } blocks[] = { { 300, 10, 0, 0 }, { 300, 10, 0, 10 } };
        PackNode root;
        for(const auto &b : blocks)
        {
            ushort x, y;
            ASSERT_TRUE(root.insert(x, y, b.w, b.h));
            EXPECT_EQ(x, b.x);
            EXPECT_EQ(y, b.y);
        }
        // The root split into 512x10 above 512x502 (212 is not more than 502).
        ASSERT_TRUE(root.child1);
        EXPECT_EQ(root.child1->w, 512);
        EXPECT_EQ(root.child1->h, 10);
        EXPECT_EQ(root.child2->h, 502);
        // A block the size of a free leaf takes it whole.
        PackNode leaf(0, 0, 64, 32);
        ushort x, y;
        ASSERT_TRUE(leaf.insert(x, y, 64, 32));
        EXPECT_EQ(leaf.available, 0);
        EXPECT_FALSE(leaf.child1);
        EXPECT_FALSE(leaf.insert(x, y, 1, 1));
    }

    TEST_F(packing, ablockthatfitsnowheregetsanewpage)
    {
        facelightmap big(LM_DIFFUSE, 128, 128, 200);
        surfaceinfo s[17];
        loopi(17)
        {
            s[i] = surfaceof(128, 128);
            ASSERT_TRUE(insertlightmap(big.info, s[i]));
        }
        // Sixteen fill a page exactly; the seventeenth starts the next.
        EXPECT_EQ(lightmaps.length(), 2);
        EXPECT_EQ(s[15].lmid, LMID_RESERVED);
        EXPECT_EQ(s[16].lmid, LMID_RESERVED + 1);
        EXPECT_EQ(s[16].x, 0);
        EXPECT_EQ(s[16].y, 0);
        EXPECT_EQ(lightmaps[0].lumels, 16u * 128 * 128);
    }

    TEST_F(packing, abumplightmapsdirectionsgoontothepartnerpage)
    {
        facelightmap bump(LM_BUMPMAP0, 4, 4, 90, 77);
        surfaceinfo s = surfaceof(4, 4);
        ASSERT_TRUE(insertlightmap(bump.info, s));
        ASSERT_EQ(lightmaps.length(), 2);
        EXPECT_EQ(lightmaps[1].type & LM_TYPE, LM_BUMPMAP1);
        EXPECT_EQ(lightmaps[1].bpp, 3);
        EXPECT_EQ(lightmaps[0].lightmaps, lightmaps[1].lightmaps);
        EXPECT_EQ(lightmaps[0].lumels, lightmaps[1].lumels);
        EXPECT_EQ(lightmaps[1].data[3 * (s.y * LM_PACKW + s.x)], 77);
        // The partner's own tree is never used.
        EXPECT_EQ(lightmaps[1].packroot->available, 512);
    }

    TEST_F(packing, identicalsmalllightmapsshareaplace)
    {
        struct { int compress; int w; bool shared; } cases[] = { { 3, 2, true }, { 1, 2, false }, { 3, 4, false } };
        for(const auto &k : cases)
        {
            SCOPED_TRACE(k.compress);
            resetlightmaps(true);
            setvar("lightcompress", k.compress);
            facelightmap a(LM_DIFFUSE, k.w, k.w, 120), b(LM_DIFFUSE, k.w, k.w, 120);
            surfaceinfo sa = surfaceof(k.w, k.w), sb = surfaceof(k.w, k.w);
            EXPECT_EQ(packlightmap(a.info, sa), 1);
            EXPECT_EQ(packlightmap(b.info, sb), k.shared ? 0 : 1);
            EXPECT_EQ(sa.x == sb.x && sa.y == sb.y && sa.lmid == sb.lmid, k.shared);
            EXPECT_EQ(lightmaps[0].lumels, uint(k.w * k.w * (k.shared ? 1 : 2)));
        }
        // Bump lightmaps of the same colour but other directions are not
        // shared.
        resetlightmaps(true);
        setvar("lightcompress", 3);
        facelightmap c(LM_BUMPMAP0, 2, 2, 60, 10), d(LM_BUMPMAP0, 2, 2, 60, 200);
        surfaceinfo sc = surfaceof(2, 2), sd = surfaceof(2, 2);
        EXPECT_EQ(packlightmap(c.info, sc), 1);
        EXPECT_EQ(packlightmap(d.info, sd), 1);
    }

    TEST_F(packing, theunlittexelholdstheambientcolour)
    {
        facelightmap f(LM_DIFFUSE, 8, 8, 200);
        surfaceinfo s = surfaceof(8, 8);
        ASSERT_TRUE(insertlightmap(f.info, s));
        insertunlit(0);
        const LightMap &lm = lightmaps[0];
        ASSERT_GE(lm.unlitx, 0);
        const uchar *t = &lm.data[3 * (lm.unlity * LM_PACKW + lm.unlitx)];
        EXPECT_EQ(t[0], ambientcolor.x);
        EXPECT_EQ(t[2], ambientcolor.z);
    }

    // The one-byte lmid names 250 pages: the 251st is refused with an error
    // instead of wrapping round to a reserved id, and a bump lightmap that
    // needs two pages is refused with one left.
    TEST_F(packing, thepagesrunoutbeforetheidswrap)
    {
        while(lightmaps.length() < MAXLIGHTMAPS - 1) lightmaps.add();
        facelightmap big(LM_DIFFUSE, 128, 128, 200), bump(LM_BUMPMAP0, 2, 2, 50);
        surfaceinfo s = surfaceof(2, 2);
        lightmapsfull = false;
        std::string out = capturestdout([&] { EXPECT_FALSE(insertlightmap(bump.info, s)); });
        EXPECT_NE(out.find("too many lightmaps"), std::string::npos) << out;
        lightmapsfull = false;
        loopi(16)
        {
            surfaceinfo t = surfaceof(128, 128);
            ASSERT_TRUE(insertlightmap(big.info, t));
            EXPECT_EQ(t.lmid, 255);
        }
        surfaceinfo last = surfaceof(128, 128);
        capturestdout([&] { EXPECT_FALSE(insertlightmap(big.info, last)); });
        EXPECT_EQ(lightmaps.length(), MAXLIGHTMAPS);
        EXPECT_TRUE(lightmapsfull);
        lightmapsfull = false;
    }
}
