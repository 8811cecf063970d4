// Worlds small enough to count by hand. In a world of 1024 the eight root
// cubes (512) are the forced level of the partition: each gets an array as
// soon as it holds anything, and every empty root cube holds sky, since it
// touches three sides of the world. Texture coordinates follow the default
// slot (scale 1, 1x1 image): u and v are 8 times two of the coordinates,
// so corners of faces of different dimensions never merge as long as a
// fixture's x, y and z ranges do not overlap.
#include "vafixture.h"

namespace
{
    using namespace vaworlds;

    // An empty root cube of 512 at a corner of the world shows the sky on its
    // three outer sides: three quads over the three faces that meet at the
    // world's corner, 7 distinct corners, 18 sky indices, 3 * 512^2 units.
    const int rootskyverts = 7, rootskyindices = 18;
    const double rootskyarea = 3.0 * 512 * 512;

    TEST_F(vatest, emptyworldisallsky)
    {
        totals t = build();
        EXPECT_EQ(t.arrays, 8);
        EXPECT_EQ(t.verts, 8 * rootskyverts);
        EXPECT_EQ(t.tris, 0);
        EXPECT_EQ(t.sky, 8 * rootskyindices);
        EXPECT_EQ(t.skyarea, 8 * rootskyarea);
        EXPECT_EQ(t.tjoints, 0);
        loopv(valist)
        {
            const vtxarray *va = valist[i];
            EXPECT_EQ(va->size, 512);
            EXPECT_EQ(va->ebuf, 0u) << "sky only: no index buffer";
            ushort *e;
            uchar *v;
            EXPECT_FALSE(readva(valist[i], e, v));
            // Each sky orientation o opens every side of the sky box but o's
            // opposite; three orientations open all six.
            EXPECT_EQ(va->skyfaces & 0x3F, 0x3F);
        }
    }

    TEST_F(vatest, singlesolidcube)
    {
        // Root cube 1 (x 512..1024) holds a 16-cube away from every side of
        // the world. Its six faces are all visible: 12 triangles, and 6 * 4
        // corners, none shared (each face has its own dimension's texture
        // coordinates; opposite faces lie in different planes). Its edges are
        // each shared by two faces (one kept, marked duplicate), so there are
        // no t-joints. Around it all 8 roots show their sky as in the empty
        // world.
        solid(512, 256, 128, 16);
        totals t = build();
        EXPECT_EQ(t.arrays, 8);
        EXPECT_EQ(t.geomverts, 24);
        EXPECT_EQ(t.tris, 12);
        EXPECT_EQ(t.tjoints, 0);
        EXPECT_EQ(t.sky, 8 * rootskyindices);
        EXPECT_EQ(t.verts - t.geomverts, 8 * rootskyverts);
        vtxarray *va = arrayat(ivec(512, 0, 0), 512);
        ASSERT_TRUE(va);
        EXPECT_EQ(va->texs, 1) << "one slot, no lightmap, no scrolling: one batch";
        EXPECT_EQ(va->eslist[0].length[1], 36);
        EXPECT_EQ(va->geommin, ivec(512, 256, 128));
        EXPECT_EQ(va->geommax, ivec(528, 272, 144));
    }

    TEST_F(vatest, coplanarneighboursmerge)
    {
        // Two 16-cubes side by side along x within one 64-block. Unmerged
        // they show 10 faces (the shared face is hidden): 20 triangles; each
        // of the 4 coplanar pairs (front, back, top, bottom) shares 2 corners,
        // so 40 - 8 = 32 vertices.
        solid(512, 256, 128, 16);
        solid(528, 256, 128, 16);
        totals plain = build();
        EXPECT_EQ(plain.geomverts, 32);
        EXPECT_EQ(plain.tris, 20);
        EXPECT_EQ(plain.tjoints, 0);

        // Merged, each pair becomes one 32x16 rectangle: 4 merged faces and
        // the 2 end faces, 6 quads of 4 corners each and 12 triangles. The
        // faces covered by a merged face are drawn by it, not themselves;
        // their edges lie inside edges kept as duplicates, so they split
        // nothing.
        calcmerges();
        totals merged = build();
        EXPECT_EQ(merged.geomverts, 24);
        EXPECT_EQ(merged.tris, 12);
        EXPECT_EQ(merged.tjoints, 0);
        EXPECT_EQ(merged.sky, plain.sky);
        vtxarray *va = arrayat(ivec(512, 0, 0), 512);
        ASSERT_TRUE(va);
        EXPECT_TRUE(va->hasmerges & MERGE_ORIGIN);
        EXPECT_TRUE(va->hasmerges & MERGE_USE);
        EXPECT_TRUE(va->hasmerges & MERGE_PART) << "the covered cube's faces have empty rectangles";
    }

    // A 32-cube B at (512, 256, 128) with four 16-cubes against its +x side
    // (x 544..560, two rows in y, two layers in z), hiding that side. B's
    // top, bottom, front and back faces each have one edge on x = 544 that
    // two 16-faces touch; those meet end to start at the edge's middle, the
    // first keeping its end corner: one t-joint in each of the four faces.
    void splitworld()
    {
        solid(512, 256, 128, 32);
        loopi(4) solid(544, 256 + 16 * (i & 1), 128 + 16 * (i >> 1), 16);
    }

    TEST_F(vatest, facesplitbytwosmallerneighbours)
    {
        // Faces: B shows 5 (not +x), the 16-cubes 12 (4 on +x, top and bottom
        // of each layer pair, front and back of each row pair): 17 quads, 34
        // triangles. Corners per plane: z = 160 and z = 128: 2 + 3 + 3 = 8
        // each; y = 256 and y = 288: 8 each; x = 512: 4; x = 560: 3 x 3 = 9.
        // 8 * 4 + 4 + 9 = 45.
        filltjoints = 0;
        splitworld();
        totals off = build();
        EXPECT_EQ(off.geomverts, 45);
        EXPECT_EQ(off.tris, 34);
        EXPECT_EQ(off.tjoints, 0);

        // Each t-joint turns one triangle into a fan of two: 4 more
        // triangles. The t-joint vertices land exactly on the 16-faces'
        // corners, with the same texture coordinates, and merge with them.
        filltjoints = 1;
        splitworld();
        totals on = build();
        EXPECT_EQ(on.tjoints, 4);
        EXPECT_EQ(on.tris, 38);
        EXPECT_EQ(on.geomverts, 45);
    }

    TEST_F(vatest, boundaryopentothesky)
    {
        // Root cube 0 becomes a cell of half height (top at z = 256): its
        // bottom is solid and hides the sky; its x = 0 and y = 0 sides are
        // covered only up to z = 256, so the sky shows above: two quads of
        // 512 x 256 sharing the corners (0, 0, 256) and (0, 0, 512), 6
        // vertices, 12 indices, 2 * 512 * 256 units.
        cube &c = cellat(0, 0, 0, 512);
        solidfaces(c);
        loopi(4) c.edges[8 + i] = edgemake(0, 4);
        loopi(6) c.texture[i] = DEFAULT_GEOM;
        build();
        vtxarray *va = arrayat(ivec(0, 0, 0), 512);
        ASSERT_TRUE(va);
        EXPECT_EQ(va->sky, 12);
        EXPECT_EQ(skyverts(va), 6);
        EXPECT_EQ(va->skyarea, 2.0 * 512 * 256);
        EXPECT_EQ(va->skyclip, 256) << "the lowest sky corner";
        // Orientations 0 and 2 open everything but 1 and 3.
        EXPECT_EQ(va->skyfaces & 0x3F, 0x3F);

        // A fully solid root cube shows no sky at all; its three inner sides
        // are plain geometry against the empty neighbours.
        solidfaces(c);
        totals t = build();
        va = arrayat(ivec(0, 0, 0), 512);
        ASSERT_TRUE(va);
        EXPECT_EQ(va->sky, 0);
        EXPECT_EQ(va->tris, 6);
        EXPECT_EQ(t.sky, 7 * rootskyindices);

        // The same cube as alpha material always lets the sky through: its
        // three outer sides open whole.
        c.material = MAT_ALPHA;
        build();
        va = arrayat(ivec(0, 0, 0), 512);
        ASSERT_TRUE(va);
        EXPECT_EQ(va->sky, rootskyindices);
        EXPECT_EQ(va->skyarea, rootskyarea);
    }

    TEST_F(vatest, explicitskyfaces)
    {
        // A 16-cube textured with the sky slot: its 12 triangles become
        // explicit sky indices, not a batch, and lower the sky clip to its
        // bottom (z = 128).
        solid(512, 256, 128, 16, DEFAULT_SKY);
        totals t = build();
        EXPECT_EQ(t.tris, 0);
        EXPECT_EQ(t.explicitsky, 36);
        vtxarray *va = arrayat(ivec(512, 0, 0), 512);
        ASSERT_TRUE(va);
        EXPECT_EQ(va->explicitsky, 36);
        EXPECT_EQ(va->texs, 0);
        EXPECT_EQ(va->skyclip, 0) << "the root's own sky corners reach z = 0";
        EXPECT_EQ(explicitsky, 36) << "the world's total";
    }
}
