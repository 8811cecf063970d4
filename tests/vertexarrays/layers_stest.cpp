// What a face's surface and slot add to its batches: the blend layer drawn
// as a second face, and the triangles facing the shadow direction in the
// second index list of their batch.
#include "vafixture.h"
#include "lighting.h"
#include "mapfile.h"
#include "vslot.h"

namespace
{
    using namespace vaworlds;

    TEST_F(vatest, ablendlayerfaceisdrawntwice)
    {
        // Slot 1 blends slot 2 over it. The cube's top face (orientation 5)
        // carries a blend surface, so the cube holds a seventh, extra
        // surface for the layer, marked blend as well. The top face is drawn
        // twice on the same corners: with slot 1 and its own surface, and
        // with slot 2 and the extra surface; both batches take the blend
        // layer from their surfaces. The five other faces stay opaque.
        makeslots(3);
        vslots[1]->layer = 2;
        cube &c = solid(512, 256, 128, 16);
        surfaceinfo surfs[7];
        memset(surfs, 0, sizeof(surfs));
        loopi(7) surfs[i].lmid = LMID_BRIGHT;
        surfs[O_TOP].layer = LAYER_BLEND;
        surfs[6].layer = LAYER_BLEND;
        newsurfaces(c, surfs, 7);
        ASSERT_EQ(numcubesurfaces(c.ext->surfaces), 7);
        allchanged(false);
        vtxarray *va = arrayat(ivec(512, 0, 0), 512);
        ASSERT_TRUE(va);
        EXPECT_EQ(va->tris, 10);
        EXPECT_EQ(va->blends, 2);
        EXPECT_EQ(va->blendtris, 4);
        loopi(va->blends)
        {
            const elementset &blend = va->eslist[va->texs + i];
            EXPECT_EQ(blend.texture, i + 1) << "slot order within the blend layer";
            EXPECT_EQ(blend.layer, LAYER_BLEND);
            EXPECT_EQ(blend.length[1], 6);
        }
        EXPECT_EQ(va->verts - skyverts(va), 24) << "the blend face shares the top face's corners";
        clearslots();
    }

    TEST_F(vatest, trianglesfacingtheshadowdirectiongointhesecondlist)
    {
        // The default shadow direction (0, 0.707, 1) lies strictly on the
        // outer side of two of a cube's faces (top and +y), and strictly on
        // the inner side of two others; x faces are parallel to it. Whichever
        // way the corners wind, four of the twelve triangles face it.
        vtxarray *va = lonecube();
        ASSERT_TRUE(va);
        ASSERT_EQ(va->texs, 1);
        const elementset &es = va->eslist[0];
        EXPECT_EQ(es.length[1], 36);
        EXPECT_EQ(es.length[1] - es.length[0], 12);
        EXPECT_LE(es.minvert[1], es.maxvert[1]);
        // The shadow-caster box lies within the cube and is not empty.
        loopk(3)
        {
            EXPECT_LE(va->shadowmapmin[k], va->shadowmapmax[k]);
            EXPECT_GE(va->shadowmapmin[k], va->geommin[k]);
            EXPECT_LE(va->shadowmapmax[k], va->geommax[k]);
        }
    }
}
