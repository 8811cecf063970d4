// Material surfaces of small worlds whose faces can be counted by hand: a
// world of 1024, cubes of 16 placed away from the sides of their root cube.
#include "vafixture.h"
#include "material.h"
#include "environment.h"
#include "physics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
    using namespace vaworlds;

    struct mattest : vatest
    {
        int oldvertwater = 1, oldoptmats = 1;

        void SetUp() override
        {
            vatest::SetUp();
            oldvertwater = vertwater;
            oldoptmats = optmats;
        }

        void TearDown() override
        {
            vertwater = oldvertwater;
            optmats = oldoptmats;
            vatest::TearDown();
        }

        static void fill(int x, int y, int z, int size, int mat) { cellat(x, y, z, size).material = uchar(mat); }

        // Every surface of the built world.
        static std::vector<materialsurface> surfaces()
        {
            allchanged(false);
            std::vector<materialsurface> all;
            loopv(valist) loopj(valist[i]->matsurfs) all.push_back(valist[i]->matbuf[j]);
            return all;
        }

        static int countof(const std::vector<materialsurface> &s, int orient)
        {
            int n = 0;
            for(const auto &m : s) n += m.orient == orient;
            return n;
        }
    };

    // Water cubes of 16 on one layer at z 128, each (x, y) a cube's corner.
    struct layout
    {
        const char *name;
        std::vector<std::pair<int, int>> cubes;
        int vertwater, tops, bottoms, sides;
    };

    TEST_F(mattest, mergedsurfacecountsoffixturegrids)
    {
        // Sides merge as rectangles whatever vertwater says; tops with waves
        // merge only as whole aligned squares (and not at all below four).
        // x 512 and y 256 are multiples of 32, so the 2x2 block at (512, 256)
        // fills one square of 32; at (528, 256) it straddles two.
        const layout layouts[] =
        {
            { "one cube", { { 512, 256 } }, 1, 1, 1, 4 },
            { "row of two, waves", { { 512, 256 }, { 528, 256 } }, 1, 2, 1, 4 },
            { "row of two, flat", { { 512, 256 }, { 528, 256 } }, 0, 1, 1, 4 },
            { "L of three, waves", { { 512, 256 }, { 528, 256 }, { 512, 272 } }, 1, 3, 2, 6 },
            { "L of three, flat", { { 512, 256 }, { 528, 256 }, { 512, 272 } }, 0, 2, 2, 6 },
            { "aligned block", { { 512, 256 }, { 528, 256 }, { 512, 272 }, { 528, 272 } }, 1, 1, 1, 4 },
            { "straddling block", { { 528, 256 }, { 544, 256 }, { 528, 272 }, { 544, 272 } }, 1, 4, 1, 4 },
        };
        for(const layout &l : layouts)
        {
            emptyworld(10);
            vertwater = l.vertwater;
            for(auto &c : l.cubes) fill(c.first, c.second, 128, 16, MAT_WATER);
            std::vector<materialsurface> s = surfaces();
            EXPECT_EQ(countof(s, O_TOP), l.tops) << l.name;
            EXPECT_EQ(countof(s, O_BOTTOM), l.bottoms) << l.name;
            EXPECT_EQ(int(s.size()) - l.tops - l.bottoms, l.sides) << l.name;
            for(const auto &m : s)
            {
                EXPECT_EQ(m.material, MAT_WATER) << l.name;
                EXPECT_EQ(m.flags, m.orient == O_BOTTOM ? MATSURF_EDIT : 0) << l.name << " orient " << int(m.orient);
            }
        }
    }

    TEST_F(mattest, mergingoffkeepseveryfacesorted)
    {
        optmats = 0;
        fill(512, 256, 128, 16, MAT_WATER);
        fill(528, 256, 128, 16, MAT_WATER);
        fill(512, 512, 128, 16, MAT_GLASS);
        std::vector<materialsurface> s = surfaces();
        // Water: 2 tops, 2 bottoms, 6 sides; glass: 6 faces.
        ASSERT_EQ(s.size(), 16u);
        for(size_t i = 1; i < s.size(); i++)
        {
            const materialsurface &a = s[i - 1], &b = s[i];
            EXPECT_TRUE(a.material < b.material || (a.material == b.material && a.orient >= b.orient)) << i;
        }
    }

    TEST_F(mattest, eachfaceshowsonegroupofitsmaterial)
    {
        // Material, faces that make surfaces, of them edit-only, material
        // of the surfaces.
        struct { int mat, surfaces, editonly, surfacemat; } cases[] =
        {
            { MAT_WATER, 6, 1, MAT_WATER },
            { MAT_LAVA, 6, 1, MAT_LAVA },
            { MAT_GLASS, 6, 0, MAT_GLASS },
            { MAT_CLIP, 6, 6, MAT_CLIP },
            { MAT_NOCLIP, 6, 6, MAT_NOCLIP },
            { MAT_WATER | MAT_DEATH, 6, 1, MAT_WATER },
            { MAT_DEATH, 6, 6, MAT_DEATH },
            { MAT_ALPHA, 6, 6, MAT_ALPHA },
            { MAT_CLIP | MAT_ALPHA, 6, 6, MAT_CLIP },
        };
        for(auto &c : cases)
        {
            emptyworld(10);
            fill(512, 256, 128, 16, c.mat);
            std::vector<materialsurface> s = surfaces();
            EXPECT_EQ(int(s.size()), c.surfaces) << c.mat;
            int editonly = 0;
            for(const auto &m : s)
            {
                editonly += (m.flags & MATSURF_EDIT) != 0;
                EXPECT_EQ(m.material, c.surfacemat) << c.mat;
            }
            EXPECT_EQ(editonly, c.editonly) << c.mat;
        }
    }

    TEST_F(mattest, visiblevolumesboundthematerialboxofthearray)
    {
        // A lone cube of each material: six surfaces; water, lava and glass
        // make the array's material box the cube, the editing aids leave it
        // empty (inverted). Glass gets no environment map without cube maps.
        struct { int mat; bool boxed; } cases[] =
        {
            { MAT_WATER, true }, { MAT_LAVA, true }, { MAT_GLASS, true }, { MAT_CLIP, false }, { MAT_DEATH, false },
        };
        for(auto &c : cases)
        {
            emptyworld(10);
            fill(512, 256, 128, 16, c.mat);
            std::vector<materialsurface> s = surfaces();
            EXPECT_EQ(s.size(), 6u) << c.mat;
            vtxarray *va = arrayat(ivec(512, 0, 0), 512);
            ASSERT_TRUE(va) << c.mat;
            if(c.boxed)
            {
                EXPECT_EQ(va->matmin, ivec(512, 256, 128)) << c.mat;
                EXPECT_EQ(va->matmax, ivec(528, 272, 144)) << c.mat;
            }
            else
            {
                EXPECT_GT(va->matmin.x, va->matmax.x) << c.mat;
            }
            if(c.mat == MAT_GLASS)
            {
                for(const auto &m : s) EXPECT_EQ(m.envmap, 0) << "no cube maps headless";
            }
        }
    }

    TEST_F(mattest, awaterbodysharesitsmeandepth)
    {
        // Two columns side by side, their tops at 144: one over a floor at
        // 128, one two cubes deep over a floor at 112. Seen from 1.1 below
        // the top, 14.9 and 30.9 deep; of equal area, mean 22.9. A third
        // pool at the same height stands apart (corner contact only) over a
        // floor at 128. Waves keep the tops apart as surfaces.
        solid(512, 256, 112, 16);
        fill(512, 256, 128, 16, MAT_WATER);
        solid(528, 256, 96, 16);
        fill(528, 256, 112, 16, MAT_WATER);
        fill(528, 256, 128, 16, MAT_WATER);
        solid(544, 272, 112, 16);
        fill(544, 272, 128, 16, MAT_WATER);
        std::vector<materialsurface> s = surfaces();
        std::vector<materialsurface> tops;
        for(const auto &m : s) if(m.orient == O_TOP && m.material == MAT_WATER) tops.push_back(m);
        ASSERT_EQ(tops.size(), 3u);
        for(const auto &m : tops)
        {
            EXPECT_EQ(m.o.z, 144);
            int expected = m.o.x == 544 ? 14 : 22;
            EXPECT_EQ(m.depth, expected) << m.o.x << "," << m.o.y;
        }
    }

    TEST_F(mattest, sidesknowtheliquidattheirends)
    {
        // A column of water standing in a pool: the pool is three cubes at
        // z 128 (x 496..544), the column one cube at (512, 256, 144) with
        // air around and above it. Each side of the column has the pool
        // just below its lower edge, and the column's own open top just
        // inside its upper edge. The pool's sides have no liquid below and,
        // being open on top, bit 2 too.
        solid(496, 256, 112, 16);
        solid(512, 256, 112, 16);
        solid(528, 256, 112, 16);
        fill(496, 256, 128, 16, MAT_WATER);
        fill(512, 256, 128, 16, MAT_WATER);
        fill(528, 256, 128, 16, MAT_WATER);
        fill(512, 256, 144, 16, MAT_WATER);
        std::vector<materialsurface> s = surfaces();
        int columnsides = 0;
        for(const auto &m : s)
        {
            if(m.material != MAT_WATER || m.orient == O_TOP || m.orient == O_BOTTOM) continue;
            bool column = m.o.z == 144;
            if(column && (m.orient == O_LEFT || m.orient == O_RIGHT)) columnsides++;
            if(m.orient == O_LEFT || m.orient == O_RIGHT)
            {
                EXPECT_EQ(m.ends, column ? 3 : 2) << "orient " << int(m.orient) << " at " << m.o.x << "," << m.o.z;
            }
        }
        EXPECT_EQ(columnsides, 2);
    }
}

namespace
{
    using namespace vaworlds;

    struct bodytest : vatest
    {
        vtxarray *va = nullptr;

        // Two floors under the tops: at 64 west of x 512, at 32 east of it.
        static void floors()
        {
            for(int x = 0; x < 512; x += 64) for(int y = 0; y < 1024; y += 64) solid(x, y, 0, 64);
            for(int x = 512; x < 1024; x += 32) for(int y = 0; y < 1024; y += 32) solid(x, y, 0, 32);
        }

        // How deep the water is under a unit top at (x, y, z), as the
        // world's ray gives it from 1.1 below the top.
        static float depthat(int x, int y, int z) { return raycube(vec(x, y, z - 1.1f), vec(0, 0, -1), 10000, RAY_CLIPMAT); }

        void release()
        {
            if(!va) return;
            valist.removeobj(va);
            delete[] va->matbuf;
            va->matbuf = nullptr;
            delete va;
            va = nullptr;
        }

        void TearDown() override
        {
            release();
            vatest::TearDown();
        }

        // An array of its own holding the given water tops.
        materialsurface *array(const std::vector<materialsurface> &tops)
        {
            va = new vtxarray;
            va->matbuf = new materialsurface[tops.size()];
            va->matsurfs = int(tops.size());
            std::copy(tops.begin(), tops.end(), va->matbuf);
            valist.add(va);
            return va->matbuf;
        }

        // An array of its own holding n unit water tops at z, laid out by place.
        template<class F> materialsurface *tops(int n, int z, F place)
        {
            va = new vtxarray;
            va->matbuf = new materialsurface[n];
            va->matsurfs = n;
            loopi(n)
            {
                materialsurface &m = va->matbuf[i];
                memset(&m, 0, sizeof(m));
                m.o = ivec(0, 0, z);
                place(i, m.o.x, m.o.y);
                m.csize = m.rsize = 1;
                m.material = MAT_WATER;
                m.orient = O_TOP;
            }
            valist.add(va);
            return va->matbuf;
        }
    };

    TEST_F(bodytest, fortythousandtopsofonebodysharetheirmeandepth)
    {
        // A 200 x 200 grid of unit tops at 128 over x 412..612, half over
        // each floor: one body of more tops than a 16-bit index holds, so
        // every top reports the mean of the two depths.
        floors();
        const int side = 200;
        materialsurface *m = tops(side * side, 128, [](int i, int &x, int &y) { x = 412 + i % side; y = 412 + i / side; });
        setupmaterials(valist.length() - 1, 0);
        int mean = int((depthat(500, 500, 128) + depthat(520, 500, 128)) / 2);
        EXPECT_GT(mean, 60);
        loopi(side * side) ASSERT_EQ(m[i].depth, mean) << i;
    }

    TEST_F(bodytest, topsthatmeetatacornerstayapart)
    {
        // A checkerboard: no two tops share an edge, so each is a body of
        // its own with the depth over its own floor.
        floors();
        const int side = 40, n = side * side / 2;
        materialsurface *m = tops(n, 128, [](int i, int &x, int &y)
        {
            int row = (2 * i) / side;
            x = 492 + (2 * i) % side + row % 2;
            y = 492 + row;
        });
        setupmaterials(valist.length() - 1, 0);
        loopi(n) ASSERT_EQ(m[i].depth, int(depthat(m[i].o.x, m[i].o.y, 128))) << m[i].o.x << "," << m[i].o.y;
        EXPECT_NE(m[0].depth, m[n - 1].depth) << "the board spans both floors";
    }

    // Tops in blocks of 4 over x and y from 464 to 560, across both floors:
    // a third of the blocks are empty, the others one square, squares of 2,
    // unit squares with gaps, or strips of 4 by 2 or 2 by 4; a third stand
    // at 136, the rest at 128. So spans meet in part, bodies end at gaps, corners and
    // steps, and the tops come in shuffled order.
    std::vector<materialsurface> blocktops(uint32_t seed)
    {
        auto next = [&seed](uint32_t range) { seed = seed * 1664525u + 1013904223u; return (seed >> 8) % range; };
        std::vector<materialsurface> tops;
        auto add = [&tops](int x, int y, int z, int rsize, int csize)
        {
            materialsurface m;
            memset(&m, 0, sizeof(m));
            m.o = ivec(x, y, z);
            m.rsize = ushort(rsize);
            m.csize = ushort(csize);
            m.material = MAT_WATER;
            m.orient = O_TOP;
            tops.push_back(m);
        };
        for(int bx = 464; bx < 560; bx += 4) for(int by = 464; by < 560; by += 4)
        {
            int z = next(3) ? 128 : 136;
            switch(next(9))
            {
                case 0: case 6: case 7: break;
                case 1: add(bx, by, z, 4, 4); break;
                case 2: loopi(4) add(bx + 2 * (i & 1), by + 2 * (i >> 1), z, 2, 2); break;
                case 3: loopi(16) if(next(4)) add(bx + (i & 3), by + (i >> 2), z, 1, 1); break;
                case 4: loopi(2) add(bx, by + 2 * i, z, 4, 2); break;
                case 5: loopi(2) add(bx + 2 * i, by, z, 2, 4); break;
            }
        }
        for(size_t i = tops.size(); i > 1; i--) std::swap(tops[i - 1], tops[next(uint32_t(i))]);
        return tops;
    }

    // Whether two tops at one height share a length of edge.
    bool meet(const materialsurface &a, const materialsurface &b)
    {
        if(a.o.z != b.o.z) return false;
        int ax = a.o.x + a.rsize, ay = a.o.y + a.csize, bx = b.o.x + b.rsize, by = b.o.y + b.csize;
        bool xshared = max(a.o.x, b.o.x) < min(ax, bx), yshared = max(a.o.y, b.o.y) < min(ay, by);
        return ((ax == b.o.x || bx == a.o.x) && yshared) || ((ay == b.o.y || by == a.o.y) && xshared);
    }

    // Each top's body mean, every pair of tops compared: the depth under a
    // top's centre from 1.1 below it, weighted by its area.
    std::vector<double> bodymeans(const std::vector<materialsurface> &tops, int &bodies)
    {
        bodies = 0;
        size_t n = tops.size();
        std::vector<int> body(n, -1);
        std::vector<double> means(n);
        for(size_t first = 0; first < n; first++)
        {
            if(body[first] >= 0) continue;
            std::vector<size_t> members = { first };
            body[first] = int(first);
            bodies++;
            for(size_t k = 0; k < members.size(); k++) for(size_t j = 0; j < n; j++)
                if(body[j] < 0 && meet(tops[members[k]], tops[j]))
                {
                    body[j] = int(first);
                    members.push_back(j);
                }
            double depth = 0, area = 0;
            for(size_t i : members)
            {
                const materialsurface &m = tops[i];
                float d = raycube(vec(m.o.x + m.rsize / 2, m.o.y + m.csize / 2, m.o.z - 1.1f), vec(0, 0, -1), 10000, RAY_CLIPMAT);
                depth += double(d) * m.rsize * m.csize;
                area += double(m.rsize) * m.csize;
            }
            for(size_t i : members) means[i] = depth / area;
        }
        return means;
    }

    TEST_F(bodytest, bodiesoftopsofmanysizesinanyorderareeverypairofthemcompared)
    {
        // Two fixtures, the smaller one second, so what one completion kept
        // cannot reach into the next.
        floors();
        for(uint32_t seed : { 11u, 5u })
        {
            std::vector<materialsurface> tops = blocktops(seed);
            if(seed == 5u) tops.resize(tops.size() / 3);
            int bodies = 0;
            std::vector<double> means = bodymeans(tops, bodies);
            materialsurface *m = array(tops);
            setupmaterials(valist.length() - 1, 0);
            std::vector<double> distinct;
            for(size_t i = 0; i < tops.size(); i++)
            {
                // A mean a rounding away from a whole number may land on either side.
                double mean = means[i], whole = std::round(mean);
                bool either = std::fabs(mean - whole) < 1e-9;
                if(either) EXPECT_TRUE(m[i].depth == int(whole) || m[i].depth == int(whole) - 1) << seed << ": " << i;
                else EXPECT_EQ(m[i].depth, int(mean)) << seed << ": " << m[i].o.x << "," << m[i].o.y << "," << m[i].o.z;
                if(std::find(distinct.begin(), distinct.end(), mean) == distinct.end()) distinct.push_back(mean);
            }
            EXPECT_GT(bodies, 20) << seed;
            // Over each floor at each height, and some across both.
            EXPECT_GT(distinct.size(), 4u) << seed;
            release();
        }
    }
}
