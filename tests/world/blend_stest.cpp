// The blend map quadtree: edits keep it compact, it follows the world's
// size, and the lightmap lookups read what was painted.
#include "maptest.h"
#include "octaworld.h"

namespace
{
    using namespace maptest;

    // One texel covers 2 world units along each axis, so a world of 1024 has a blend map 512
    // texels wide.
    int bmsize() { return worldsize >> 1; }

    // The value of one blend texel, through a cache set on it.
    int texel(int x, int y)
    {
        // Texel x covers world units 2x to 2x + 2, so sampling at 2x + 1 hits its centre, where
        // neighbours have no weight. An area without blending still reads as 255.
        BlendMapCache *cache = newblendmapcache();
        setblendmaporigin(cache, ivec(x * 2, y * 2, 0), 2);
        int v = lookupblendmap(cache, vec(x * 2 + 1, y * 2 + 1, 0));
        freeblendmapcache(cache);
        return v;
    }

    bool issolidroot(int val) { return blendmap.type == BM_SOLID && blendmap.solid->val == val; }

    struct blend : maptest
    {
    };

    TEST_F(blend, fillingthewholemapleavesonesolid)
    {
        fillblendmap(3, 3, 10, 10, 0);
        invertblendmap(100, 200, 64, 3);
        fillblendmap(0, 0, bmsize(), bmsize(), 17);
        EXPECT_TRUE(issolidroot(17));
    }

    TEST_F(blend, onetexelmakesoneimageandoptimizingundoesit)
    {
        fillblendmap(5, 6, 1, 1, 255);
        EXPECT_TRUE(issolidroot(255));
        // One differing texel splits the solid root down to a 64 by 64 image. The fill before it
        // wrote the value already there and split nothing.
        fillblendmap(5, 6, 1, 1, 0);
        ASSERT_EQ(blendmap.type, BM_BRANCH);
        EXPECT_EQ(texel(5, 6), 0);
        EXPECT_EQ(texel(6, 6), 255);
        optimizeblendmap();
        EXPECT_EQ(blendmap.type, BM_BRANCH);
        fillblendmap(5, 6, 1, 1, 255);
        optimizeblendmap();
        EXPECT_TRUE(issolidroot(255));
    }

    TEST_F(blend, invertingtwicerestoreseveryvalue)
    {
        fillblendmap(0, 0, bmsize(), bmsize(), 55);
        invertblendmap(0, 0, bmsize(), bmsize());
        EXPECT_TRUE(issolidroot(200));
        // The strip spans x 10 to 89 and so crosses the leaf edge at 64, and 300 is no multiple of
        // 64, so some leaves are inverted only in part. Values go 30, 225, 30 and 200, 55, 200.
        fillblendmap(10, 10, 80, 3, 30);
        invertblendmap(0, 0, 300, 300);
        invertblendmap(0, 0, 300, 300);
        EXPECT_EQ(texel(20, 11), 30);
        EXPECT_EQ(texel(20, 20), 200);
    }

    TEST_F(blend, rectanglesoutsidethemapchangenothing)
    {
        // The first rectangle ends at -10, the second starts one past the last texel and the third
        // has no width. The later one at -10 with size 12 is clipped to texels 0 and 1, so texel 2
        // keeps 255.
        fillblendmap(-50, -50, 40, 40, 0);
        fillblendmap(bmsize(), 0, 10, 10, 0);
        fillblendmap(10, 10, 0, 5, 0);
        EXPECT_TRUE(issolidroot(255));
        fillblendmap(-10, -10, 12, 12, 0);
        EXPECT_EQ(texel(1, 1), 0);
        EXPECT_EQ(texel(2, 2), 255);
    }

    TEST_F(blend, blitcombinesbypaintmode)
    {
        uchar src[4] = { 10, 200, 100, 50 };
        // Over a background of 128, mode 1 replaces, 2 takes the minimum, 3 the maximum, 4 and 5
        // do the same with the inverted source, and 0 writes nothing. For source 200, mode 4 gives
        // min(128, 55) = 55 and mode 5 gives max(128, 55) = 128.
        struct { int mode, expected[4]; } modes[] = {
            { 1, { 10, 200, 100, 50 } },
            { 2, { 10, 128, 100, 50 } },
            { 3, { 128, 200, 128, 128 } },
            { 4, { 128, 55, 128, 128 } },
            { 5, { 245, 128, 155, 205 } },
            { 0, { 128, 128, 128, 128 } },
        };
        for(auto &m : modes)
        {
            SCOPED_TRACE(m.mode);
            fillblendmap(0, 0, bmsize(), bmsize(), 128);
            blendpaintmode = m.mode;
            // At 63,63 the 2 by 2 brush straddles four leaves, so each leaf receives one texel of
            // it.
            blitblendmap(src, 63, 63, 2, 2);
            blendpaintmode = 0;
            EXPECT_EQ(texel(63, 63), m.expected[0]);
            EXPECT_EQ(texel(64, 63), m.expected[1]);
            EXPECT_EQ(texel(63, 64), m.expected[2]);
            EXPECT_EQ(texel(64, 64), m.expected[3]);
        }
    }

    TEST_F(blend, followstheworldwhenitgrowsandshrinks)
    {
        fillblendmap(0, 0, bmsize(), bmsize(), 0);
        enlargeblendmap();
        EXPECT_TRUE(issolidroot(0)) << "a solid root covers the new area with its value";

        resetblendmap();
        shrinkblendmap(3);
        EXPECT_TRUE(issolidroot(255));

        fillblendmap(300, 5, 1, 1, 9);
        shrinkblendmap(1);
        // Shrinking changes only the tree, so the test halves the world itself before looking
        // anything up. Quadrant 1 started at x 256, which moves texel 300 to 44.
        worldscale--;
        worldsize /= 2;
        EXPECT_EQ(texel(300 - 256, 5), 9);
        EXPECT_EQ(texel(0, 0), 255);
        worldscale++;
        worldsize *= 2;
    }

    TEST_F(blend, enlargingkeepstheoldmapinthefirstquadrant)
    {
        fillblendmap(7, 8, 1, 1, 3);
        enlargeblendmap();
        worldscale++;
        worldsize *= 2;
        EXPECT_EQ(texel(7, 8), 3);
        EXPECT_EQ(texel(600, 8), 255);
        shrinkblendmap(0);
        worldscale--;
        worldsize /= 2;
        EXPECT_EQ(texel(7, 8), 3);
    }

    TEST_F(blend, cachesfindtheirnodeandreadtexelcentres)
    {
        BlendMapCache *cache = newblendmapcache();
        EXPECT_FALSE(setblendmaporigin(cache, ivec(0, 0, 0), 64));
        EXPECT_FALSE(hasblendmap(cache));
        fillblendmap(0, 0, bmsize(), bmsize(), 0);
        EXPECT_TRUE(setblendmaporigin(cache, ivec(0, 0, 0), 64));

        resetblendmap();
        fillblendmap(64, 0, 64, 64, 90);
        fillblendmap(64, 0, 1, 1, 10);
        fillblendmap(65, 0, 1, 1, 20);
        // World position 140,20 is texel 70,10, inside the leaf that starts at texel 64,0. The
        // cache origin is counted in texels, not world units.
        EXPECT_TRUE(setblendmaporigin(cache, ivec(140, 20, 0), 16));
        EXPECT_EQ(cache->node.type, BM_IMAGE);
        EXPECT_EQ(cache->origin, ivec(64, 0, 0));
        EXPECT_EQ(lookupblendmap(cache, vec(129, 1, 0)), 10);
        // World x 130 is the border between texels 64 and 65, so the lookup averages 10 and 20.
        EXPECT_EQ(lookupblendmap(cache, vec(130, 1, 0)), 15);
        EXPECT_FALSE(setblendmaporigin(cache, ivec(400, 400, 0), 16)) << "an untouched area has no blending";
        freeblendmapcache(cache);
        EXPECT_EQ(cache, nullptr);
    }

    // The section reader tracks the node size: images only at the leaf
    // size, branches only above it.
    TEST_F(blend, sectionnodesmustfittheirsize)
    {
        // Type bytes are 0 for a branch, 1 for a solid and 2 for an image. From 512, three
        // branches reach the leaf size 64; the solids after the image fill the three open siblings
        // at 64, 128 and 256 in turn. Lengths are passed explicitly because the bytes include
        // zeros.
        struct { const char *name; std::string bytes; bool ok; } cases[] = {
            { "solid root", std::string("\x01\x07", 2), true },
            { "image as root", std::string("\x02", 1) + std::string(4096, 'a'), false },
            { "branches down to an image", std::string(3, '\0') + std::string("\x02", 1) + std::string(4096, 'b') +
                                                std::string("\x01\x01\x01\x01\x01\x01", 6) + std::string(3, '\x01') +
                                                std::string(3, '\x01') + std::string("\x01\x02\x01\x02\x01\x02", 6), true },
            { "branch at leaf size", std::string(4, '\0'), false },
            { "unknown node type", std::string("\x07", 1), false },
            { "cut short", std::string("\x00\x01", 2), false },
        };
        for(auto &c : cases)
        {
            SCOPED_TRACE(c.name);
            memstream f(c.bytes);
            EXPECT_EQ(loadblendmap(&f, 1), c.ok);
        }
        resetblendmap();
    }
}
