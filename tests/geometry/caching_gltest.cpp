// The render-state record sends a piece of GL state only when it changes:
// the second of two identical frames makes no more GL state calls than the
// first, and arrays that share a slot share its texture bind and its batch.
#include "geomfixture.h"
#include "glcount.h"
#include "lighting.h"

namespace
{
    using namespace geomtest;

    struct caching : geomfixture
    {
        // Four 64-cubes ahead of a camera at (512, 440, 512) that looks
        // along +y, one in each root octant beyond y = 512, so each in an
        // array of its own and each large enough on screen to pass its
        // occlusion query; slots alternate between the given ones.
        void fourcubes(int slota, int slotb)
        {
            int n = 0;
            for(int x : { 448, 512 }) for(int z : { 448, 512 }) solid(x, 600, z, 64, n++ % 2 ? slotb : slota);
            allchanged(false);
            place(vec(512, 440, 512), 0);
        }

        int visiblearrays()
        {
            int n = 0;
            for(vtxarray *va = visibleva; va; va = va->next) if(va->texs) n++;
            return n;
        }

        struct counts
        {
            int total, binds, glde, gbatches;
        };

        counts countedframe()
        {
            glcount::start();
            draw();
            return { glcount::total(), glcount::calls("glBindTexture"), glde, gbatches };
        }
    };

    // Worlds of plain, lit, glowing, colour-scaled, reflecting (a scale
    // equal in all channels, and one per channel) and transparent slots:
    // whatever the passes set, a repeated frame sets no more of it.
    TEST_F(caching, thesecondoftwoidenticalframesmakesnomorestatecalls)
    {
        const char *wanted = getenv("KORVEX_SHADERPATH");
        if(wanted && atoi(wanted) == 1) { ASSERT_TRUE(shaderenv::glslpath()) << "the GLSL path was asked for"; }
        flatslot(1, { 200, 0, 0 });
        defineslot(2, { { TEX_DIFFUSE, flattexture("glowbase", { 100, 0, 0 }) },
                        { TEX_GLOW, flattexture("glow", { 0, 0, 200 }) } }, "glowworld");
        Slot &scaled = flatslot(3, { 200, 200, 200 });
        scaled.variants->colorscale = vec(0.5f, 1, 1);
        makeslots(6);
        envslot(4, { 0, 200, 0 }, { 0, 0, 200 }, vec(0.5f, 0.5f, 0.5f));
        envslot(5, { 200, 200, 0 }, { 200, 0, 200 }, vec(0.5f, 0.25f, 0));
        for(int x = 256; x < 768; x += 64) solid(x, 700, 480, 64, 1 + (x / 64) % 5);
        solid(480, 600, 480, 32, 3).material = MAT_ALPHA;
        allchanged(false);
        place(vec(512, 300, 496), 0);
        counts first = countedframe();
        std::string firstcalls = glcount::describe();
        counts second = countedframe();
        EXPECT_GT(first.total, 0);
        EXPECT_LE(second.total, first.total) << path() << "\nfirst:\n" << firstcalls << "second:\n" << glcount::describe();
        EXPECT_EQ(second.gbatches, first.gbatches);
    }

    // Four arrays of one slot in one buffer: one distinct batch whose chain
    // draws four times, and no more texture binds than a single array of
    // the same slot needs. Two slots over the same arrays make two batches
    // and one bind more.
    TEST_F(caching, arraysofoneslotshareonebatchandonebind)
    {
        flatslot(1, { 200, 0, 0 });
        flatslot(2, { 0, 200, 0 });
        solid(448, 600, 448, 64, 1);
        allchanged(false);
        place(vec(512, 440, 512), 0);
        draw();
        ASSERT_EQ(visiblearrays(), 1);
        counts one = countedframe();

        emptyworld(10);
        fourcubes(1, 1);
        draw();
        ASSERT_EQ(visiblearrays(), 4);
        bool onebuffer = true;
        for(vtxarray *va = visibleva; va; va = va->next) if(va->vbuf != visibleva->vbuf) onebuffer = false;
        ASSERT_TRUE(onebuffer) << "the four arrays were meant to share one vertex buffer";
        counts four = countedframe();
        EXPECT_EQ(four.gbatches, 1) << path();
        EXPECT_EQ(four.glde, 4 * one.glde);
        EXPECT_EQ(four.binds, one.binds) << path() << "\n" << glcount::describe();

        emptyworld(10);
        fourcubes(1, 2);
        draw();
        counts two = countedframe();
        EXPECT_EQ(two.gbatches, 2) << path();
        EXPECT_EQ(two.glde, four.glde);
        EXPECT_EQ(two.binds, one.binds + 1) << path() << "\n" << glcount::describe();
    }
}
