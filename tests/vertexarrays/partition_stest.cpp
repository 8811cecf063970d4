// The partition thresholds, each just above and just below, in a world of
// 2048 whose forced level is the root cubes of 1024. Only counted cubes
// matter: non-empty leaves, and empty leaves open to the sky at the world's
// sides. The fixtures lie in x 512.., y 256.., z 128..: ranges that do not
// overlap, so corners of faces of different dimensions never share their
// texture coordinates and stay apart.
#include "vafixture.h"

namespace
{
    using namespace vaworlds;

    struct partition : vatest
    {
        void SetUp() override
        {
            vatest::SetUp();
            emptyworld(11);
        }
    };

    // n solid cells of edge size filling a box from o, x fastest.
    void fill(const ivec &o, int size, int nx, int ny, int nz, int n)
    {
        for(int i = 0; i < n; i++)
        {
            int x = i % nx, y = (i / nx) % ny, z = i / (nx * ny);
            ASSERT_LT(z, nz);
            solid(o.x + x * size, o.y + y * size, o.z + z * size, size);
        }
    }

    TEST_F(partition, morethanvacubemaxcubesgetanarrayatanysize)
    {
        // A 32-node full of 4-cubes counts 8^3 = 512: not above vacubemax, and
        // too small for vacubemin. One more 4-cube in a sibling 32-node makes
        // their 64-node count 513: an array of 64. Its geometry: the full
        // 32-cube shows 6 sides of 8 x 8 squares (9 x 9 corners each), the
        // single cube 6 faces of 4 corners: 6 * 81 + 24 vertices and
        // 6 * 64 * 2 + 12 triangles.
        fill(ivec(512, 256, 128), 4, 8, 8, 8, 512);
        solid(512 + 48, 256 + 48, 128 + 48, 4);
        build();
        vtxarray *va = arrayat(ivec(512, 256, 128), 64);
        ASSERT_TRUE(va);
        EXPECT_EQ(va->verts, 6 * 81 + 24);
        EXPECT_EQ(va->tris, 6 * 64 * 2 + 12);
        EXPECT_EQ(va->sky, 0);
        ASSERT_TRUE(va->parent);
        EXPECT_EQ(va->parent->size, 1024) << "the nodes above count nothing more: only the forced level encloses it";
    }

    TEST_F(partition, vacubemaxcubesexactlywaitforvacubesize)
    {
        // 512 counted cubes in the 64-node is not above vacubemax; the 128
        // node holding them reaches vacubemin at vacubesize: its array.
        fill(ivec(512, 256, 128), 4, 8, 8, 8, 512);
        build();
        EXPECT_FALSE(arrayat(ivec(512, 256, 128), 64));
        vtxarray *va = arrayat(ivec(512, 256, 128), 128);
        ASSERT_TRUE(va);
        EXPECT_EQ(va->verts, 6 * 81);
        EXPECT_EQ(va->tris, 6 * 64 * 2);
    }

    TEST_F(partition, vacubemincubesatvacubesizegetanarray)
    {
        // 128 16-cubes as a block of 8 x 4 x 4 in the 128-node at 256: an
        // array of 128. Its surface: two 4 x 4 sides and four 8 x 4 sides,
        // 160 squares and 320 triangles; corners 2 * (25 + 45 + 45) = 230.
        fill(ivec(512, 256, 128), 16, 8, 4, 4, 128);
        build();
        vtxarray *va = arrayat(ivec(512, 256, 128), 128);
        ASSERT_TRUE(va);
        EXPECT_EQ(va->verts, 230);
        EXPECT_EQ(va->tris, 320);
        EXPECT_EQ(tjoints.length(), 0);
        ASSERT_TRUE(va->parent);
        EXPECT_EQ(va->parent->o, ivec(0, 0, 0));
        EXPECT_EQ(va->parent->size, 1024) << "the forced level encloses it";
        EXPECT_EQ(varoot.find(va), -1) << "an array with a parent is no root";
        EXPECT_NE(varoot.find(va->parent), -1);
    }

    TEST_F(partition, onecubebelowvacubemindoesnot)
    {
        // 127 cubes: the 128-node does not qualify. Its 256-node at
        // (512, 256, 0) adds its 4 empty children of 128 on the world's
        // bottom side (open to the sky): 131 >= 128, an array of 256. Leaving out the block's far corner cube turns its
        // three outer squares into three inner ones: the three far sides
        // lose one corner each, the inner squares add 4 each: 230 - 3 + 12.
        fill(ivec(512, 256, 128), 16, 8, 4, 4, 127);
        build();
        EXPECT_FALSE(arrayat(ivec(512, 256, 128), 128));
        vtxarray *va = arrayat(ivec(512, 256, 0), 256);
        ASSERT_TRUE(va);
        EXPECT_EQ(va->verts - skyverts(va), 239);
        EXPECT_EQ(va->tris, 320);
    }

    TEST_F(partition, vacubeminabovevacubemaxleavesittovacubemax)
    {
        vacubemin = 4096;
        fill(ivec(512, 256, 128), 16, 8, 4, 4, 128);
        build();
        EXPECT_FALSE(arrayat(ivec(512, 256, 128), 128));
        EXPECT_FALSE(arrayat(ivec(512, 256, 0), 256));
        EXPECT_TRUE(arrayat(ivec(0, 0, 0), 1024)) << "only the forced level is left";
    }

    TEST_F(partition, theforcedlevelonlytakesnodeswithrenderdata)
    {
        // In a world of 1024 the roots of 512 are forced; their children of
        // 256 are not, even with render data.
        emptyworld(10);
        solid(256, 256, 256, 256);
        build();
        EXPECT_TRUE(arrayat(ivec(0, 0, 0), 512));
        EXPECT_FALSE(arrayat(ivec(256, 256, 256), 256));
        EXPECT_EQ(valist.length(), 8);
        EXPECT_EQ(varoot.length(), 8);
    }

    TEST_F(partition, boxesareliftedlazilyandrecomputedbyforce)
    {
        emptyworld(10);
        solid(512, 256, 128, 16);
        build();
        vtxarray *va = arrayat(ivec(512, 0, 0), 512);
        ASSERT_TRUE(va);
        // The geometry box: the sky is not part of it.
        EXPECT_EQ(va->bbmin, ivec(512, 256, 128));
        EXPECT_EQ(va->bbmax, ivec(528, 272, 144));
        va->geommin = ivec(100, 100, 100);
        updatevabb(va, false);
        EXPECT_EQ(va->bbmin, ivec(512, 256, 128)) << "already computed: kept";
        updatevabbs(true);
        EXPECT_EQ(va->bbmin, ivec(100, 100, 100));
        // Its sky reaches three sides of the world but its box does not: the
        // sky-coverage bit stays clear.
        EXPECT_FALSE(va->skyfaces & 0x80);
    }
}
