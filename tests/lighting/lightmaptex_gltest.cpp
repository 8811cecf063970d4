// The pages batched into GL textures: up to batchlightmaps pages to a
// texture in a 1x1, 2x1, 2x2 ... arrangement, pages with and without alpha
// apart, and on the fixed-function path no textures for direction pages.
#include "lightfixture.h"
#include "glcaps.h"
#include "shaderenv.h"
#include "texture.h"

namespace
{
    using namespace lighttest;

    // Saves the two settings that decide how pages are batched, so that each test starts with no
    // pages and known limits whatever the renderer reported.
    struct lightmaptex : ::testing::Test
    {
        int batch = 0, texsize = 0;

        // The capability check gives software renderers neither batching
        // nor textures larger than 256.
        void SetUp() override
        {
            batch = var::get("batchlightmaps")->curv.i;
            texsize = maxtexsize;
            // With 0 here the batches below reach 1024 x 1024, past the 256 a software renderer
            // would be held to.
            maxtexsize = 0;
            setvar("batchlightmaps", 4);
            resetlightmaps(true);
        }
        void TearDown() override
        {
            resetlightmaps(true);
            maxtexsize = texsize;
            setvar("batchlightmaps", batch);
        }

        // Adds n empty pages straight to the list, without calclight or a packed surface, so the
        // version is raised here by hand.
        static void pages(int type, int n)
        {
            loopi(n) newlightmap(type, true);
            lightmapversion++;
        }
    };

    TEST_F(lightmaptex, fivepagesfillonetextureoffourandoneofone)
    {
        pages(LM_DIFFUSE, 5);
        updatelightmaptexs();
        // The reserved ids take the first 6 entries, so page textures start at index 6: four pages
        // in 6, the fifth in 7.
        ASSERT_EQ(lightmaptexs.length(), LMID_RESERVED + 2);
        EXPECT_EQ(lightmaptexs[6].w, 1024);
        EXPECT_EQ(lightmaptexs[6].h, 1024);
        EXPECT_EQ(lightmaptexs[7].w, 512);
        // Offsets are in texels and run along x first: page 3 sits at 512, 512.
        int offsets[4][2] = { { 0, 0 }, { 512, 0 }, { 0, 512 }, { 512, 512 } };
        loopi(4)
        {
            EXPECT_EQ(lightmaps[i].tex, 6);
            EXPECT_EQ(lightmaps[i].offsetx, offsets[i][0]);
            EXPECT_EQ(lightmaps[i].offsety, offsets[i][1]);
        }
        EXPECT_EQ(lightmaps[4].tex, 7);
    }

    TEST_F(lightmaptex, threepagesshareatexturewithaslotleft)
    {
        pages(LM_DIFFUSE, 3);
        updatelightmaptexs();
        // A 2x1 arrangement holds only two pages, so three take a 2x2 one and leave a 512 x 512
        // quarter empty.
        ASSERT_EQ(lightmaptexs.length(), LMID_RESERVED + 1);
        EXPECT_EQ(lightmaptexs[6].w, 1024);
        EXPECT_EQ(lightmaptexs[6].h, 1024);
    }

    TEST_F(lightmaptex, alphapagesandnobatchingeachgettheirown)
    {
        setvar("batchlightmaps", 0);
        pages(LM_DIFFUSE, 2);
        pages(LM_DIFFUSE | LM_ALPHA, 1);
        updatelightmaptexs();
        ASSERT_EQ(lightmaptexs.length(), LMID_RESERVED + 3);
        // Page 2 gets texture 6 + 2 = 8, one texture to a page.
        EXPECT_EQ(lightmaps[2].tex, LMID_RESERVED + 2);
        EXPECT_EQ(lightmaptexs[LMID_RESERVED + 2].type, LM_DIFFUSE | LM_ALPHA);
    }

    TEST_F(lightmaptex, directionpagesfollowtheircolourpages)
    {
        pages(LM_BUMPMAP0, 1);
        pages(LM_BUMPMAP1, 1);
        updatelightmaptexs();
        if(renderpath == R_FIXEDFUNCTION)
        {
            EXPECT_EQ(lightmaps[0].tex, LMID_RESERVED);
            // -1 marks a page without a texture.
            EXPECT_EQ(lightmaps[1].tex, -1);
        }
        else
        {
            // Batching is still 4 here, yet the two pages do not share a texture.
            EXPECT_EQ(lightmaps[0].tex, LMID_RESERVED);
            EXPECT_EQ(lightmaps[1].tex, LMID_RESERVED + 1);
        }
    }
}
