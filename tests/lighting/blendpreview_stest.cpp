// The preview of blend painting: a blended face gets a lightmap of its
// blend alpha at once; painting it again writes the same place without
// counting its texels twice; erasing the blend map makes it a plain bright
// face again.
#include "blend.h"
#include "lightfixture.h"
#include "lightworker.h"
#include "vslot.h"

namespace
{
    using namespace lighttest;

    struct blendpreview : ::testing::Test
    {
        void SetUp() override
        {
            clearworld();
            resetblendmap();
            // Slot 1 blends slot 2 in.
            makevslots(3);
            vslots[1]->layer = 2;
            loopi(slots.length()) slots[i]->loaded = true;
            solidcell(0, 0, 0);
        }
        void TearDown() override
        {
            resetblendmap();
            clearslots();
            clearworld();
        }

        const surfaceinfo &top() { return testworld::cellat(0, 0, 0, CELL).ext->surfaces[O_TOP]; }
        void preview() { previewblends(ivec(0, 0, 0), ivec(CELL, CELL, CELL)); }
    };

    TEST_F(blendpreview, ablendedfacegetsitsalphaatonce)
    {
        // The western half of the face at 200, the rest all the layer.
        fillblendmap(0, 0, CELL / 2, CELL / 2, 0);
        fillblendmap(0, 0, CELL / 4, CELL / 2, 200);
        preview();
        cube &c = testworld::cellat(0, 0, 0, CELL);
        ASSERT_TRUE(ownssurfaces(c));
        const surfaceinfo s = top();
        EXPECT_EQ(s.layer, LAYER_BLEND);
        ASSERT_GE(s.lmid, LMID_RESERVED);
        const LightMap &lm = lightmaps[s.lmid - LMID_RESERVED];
        EXPECT_TRUE(lm.type & LM_ALPHA);
        int lo = 255, hi = 0;
        loop(y, s.h) loop(x, s.w)
        {
            const uchar *t = &lm.data[4 * ((s.y + y) * LM_PACKW + s.x + x)];
            EXPECT_EQ(t[0], fullbrightlevel);
            lo = std::min(lo, int(t[3]));
            hi = std::max(hi, int(t[3]));
        }
        EXPECT_EQ(lo, 0);
        EXPECT_GE(hi, 200);
        // The blend layer's pass: an extra surface after the six.
        EXPECT_EQ(c.ext->surfaces[6].layer, LAYER_BOTTOM);
        EXPECT_EQ(c.ext->surfaces[6].lmid, s.lmid);

        // Painting again in the same shape keeps the place and counts the
        // texels once.
        uint lumels = lm.lumels, count = lm.lightmaps;
        fillblendmap(0, 0, CELL / 4, CELL / 2, 100);
        preview();
        EXPECT_EQ(top().lmid, s.lmid);
        EXPECT_EQ(top().x, s.x);
        EXPECT_EQ(lightmaps[s.lmid - LMID_RESERVED].lumels, lumels);
        EXPECT_EQ(lightmaps[s.lmid - LMID_RESERVED].lightmaps, count);
        EXPECT_EQ(lightmaps[s.lmid - LMID_RESERVED].data[4 * (s.y * LM_PACKW + s.x) + 3] % 100, 0);

        // No blend data left: a plain bright face.
        resetblendmap();
        preview();
        EXPECT_EQ(top().lmid, LMID_BRIGHT);
        EXPECT_EQ(top().layer, LAYER_TOP);
    }

    TEST_F(blendpreview, auniformalphaneedsnolightmap)
    {
        struct { int value, lmid, layer; } cases[] = { { 255, LMID_BRIGHT, LAYER_TOP }, { 0, LMID_BRIGHT, LAYER_BOTTOM } };
        for(const auto &k : cases)
        {
            SCOPED_TRACE(k.value);
            // First a blend that needs a lightmap, so the cell has surfaces.
            resetblendmap();
            fillblendmap(0, 0, CELL / 4, CELL / 2, 100);
            preview();
            ASSERT_TRUE(ownssurfaces(testworld::cellat(0, 0, 0, CELL)));
            // Another value nearby, in the same image of the blend map, so
            // that the cell has blend data.
            fillblendmap(0, 0, CELL / 2 + 4, CELL / 2 + 4, k.value);
            fillblendmap(CELL / 2 + 8, 0, 4, 4, 37);
            preview();
            EXPECT_EQ(top().lmid, k.lmid);
            EXPECT_EQ(top().layer, k.layer);
        }
    }
}
