// A blob's geometry cut from the world faces under a point, without a
// window: a floor and a wall crossing the box give the polygons, clips and
// splits worked out here, with the height fade in the vertex alphas; faces
// on the box's edge, below it or looking down give what they should; and
// the rings keep their accounts through many blobs and a wrap of the
// vertex ring, where a fan goes on in a continuation record.
#include "blob.h"
#include "vafixture.h"
#include "restore.h"

#include <algorithm>
#include <cmath>

namespace
{
    using namespace vaworlds;

    struct blobs : vatest
    {
        testsupport::restore<int> clock { totalmillis, 1000 };
        blobrenderer renderer { "<grey>data/textures/particles/blob.png" };

        // A floor of 64-cells with its top at z 64 over 384..640.
        static void floor()
        {
            for(int x = 384; x < 640; x += 64) for(int y = 384; y < 640; y += 64) solid(x, y, 0, 64);
        }

        // The vertices of a blob and its continuation records.
        std::vector<blobvert> vertsof(blobinfo *b)
        {
            std::vector<blobvert> all;
            renderer.eachrecord(b, [&](blobinfo &r) {
                for(int i = r.startvert; i < r.endvert; i++) all.push_back(renderer.verts[i]);
            });
            return all;
        }

        int indicesof(blobinfo *b)
        {
            int n = 0;
            renderer.eachrecord(b, [&](blobinfo &r) { n += r.endindex - r.startindex; });
            return n;
        }

        // Every live record's entries and the free ones add up to the ring.
        void expectaccounts()
        {
            int verts = 0, indices = 0;
            for(int i = renderer.startblob; i != renderer.endblob; i = (i + 1) % renderer.maxblobs)
            {
                const blobinfo &r = renderer.blobs[i];
                ASSERT_LE(r.startvert, r.endvert);
                ASSERT_LE(r.endvert, renderer.maxverts);
                ASSERT_LE(r.startindex, r.endindex);
                ASSERT_LE(int(r.endindex), renderer.maxindexes);
                verts += r.endvert - r.startvert;
                indices += r.endindex - r.startindex;
            }
            EXPECT_EQ(verts + renderer.availverts, renderer.maxverts - 1);
            EXPECT_EQ(indices + renderer.availindexes, renderer.maxindexes - 3);
        }
    };

    // The box of a blob at (500, 480, 80) of radius 16 runs over x 484..516,
    // y 464..496 and z 40..88 (32 + 8 below, 8 above). The floor's top in
    // it is one quad; the wall's side at x 512, z 64..128, is cut at z 88 and
    // across y, then split at 80 where the upper fade begins: 6 corners.
    TEST_F(blobs, afloorandawallgivetheircutpolygons)
    {
        floor();
        solid(512, 448, 64, 64);
        allchanged(false);
        renderer.init(4096);
        blobinfo *b = renderer.addblob(vec(500, 480, 80), 16, 1);
        ASSERT_TRUE(b);
        std::vector<blobvert> verts = vertsof(b);
        ASSERT_EQ(verts.size(), 4u + 6u);
        EXPECT_EQ(indicesof(b), 3 * (2 + 4));
        const uchar full = uchar(0.6f * 255);
        // The floor's quad from the box's low x to the wall, the wall's side
        // at its three heights.
        std::vector<vec> want = { vec(484, 464, 64), vec(512, 464, 64), vec(512, 496, 64), vec(484, 496, 64),
                                  vec(512, 464, 64), vec(512, 496, 64), vec(512, 464, 80), vec(512, 496, 80),
                                  vec(512, 464, 88), vec(512, 496, 88) };
        for(const blobvert &v : verts)
        {
            auto found = std::find_if(want.begin(), want.end(), [&](const vec &w) { return w.dist(v.pos) < 1e-4f; });
            ASSERT_NE(found, want.end()) << v.pos.x << " " << v.pos.y << " " << v.pos.z;
            want.erase(found);
            EXPECT_NEAR(v.u, (v.pos.x - 484) / 32, 1e-5f);
            EXPECT_NEAR(v.v, (v.pos.y - 464) / 32, 1e-5f);
            // Full up to the split at 80, nothing at the box's top.
            EXPECT_EQ(v.alpha, v.pos.z == 88 ? 0 : full) << v.pos.z;
        }
        expectaccounts();
    }

    // A floor exactly at the box's bottom is kept (with no alpha there),
    // 0.01 below it is not; a ceiling in the box looks down and gives
    // nothing; in mid-air there is nothing. A blob with nothing is still a
    // record, with no vertices.
    TEST_F(blobs, theboxbottomkeepsafloorandceilingsgivenothing)
    {
        floor();
        solid(448, 448, 128, 64);
        allchanged(false);
        renderer.init(4096);
        struct { float z; size_t verts; } cases[] = { { 104, 4 }, { 104.01f, 0 }, { 124, 0 }, { 300, 0 } };
        for(const auto &c : cases)
        {
            blobinfo *b = renderer.addblob(vec(400, 400, c.z), 8, 1);
            ASSERT_TRUE(b) << c.z;
            std::vector<blobvert> verts = vertsof(b);
            EXPECT_EQ(verts.size(), c.verts) << c.z;
            for(const blobvert &v : verts) EXPECT_EQ(v.alpha, 0) << c.z;
        }
        expectaccounts();
    }

    // A fade of a half keeps half the alphas; a floor blob fits one record.
    TEST_F(blobs, afadescalesthealphas)
    {
        floor();
        allchanged(false);
        renderer.init(4096);
        blobinfo *b = renderer.addblob(vec(400, 400, 70), 8, 0.5f);
        ASSERT_TRUE(b);
        for(const blobvert &v : vertsof(b)) EXPECT_EQ(v.alpha, uchar(0.5f * 0.6f * 255));
        renderer.fadeblob(b, 1);
        for(const blobvert &v : vertsof(b)) EXPECT_EQ(v.alpha, uchar(0.6f * 255));
    }

    // The smallest budget: 193 vertices (192 free), 387 indices, 64
    // records. Floor blobs of 4 vertices fill the vertex ring after 48; the
    // 49th finds one slot left at the end, which goes with it, and its fan
    // goes on at vertex 0 in a continuation record. Many more keep the
    // accounts and hold the records in the ring.
    TEST_F(blobs, aringwrapcontinuesthefanatvertexzero)
    {
        floor();
        allchanged(false);
        renderer.init(128);
        ASSERT_EQ(renderer.maxverts, 193);
        ASSERT_EQ(renderer.maxindexes, 387);
        ASSERT_EQ(renderer.maxblobs, 64);
        // Inside one floor cell each: around the cells' centres.
        auto along = [](int k) { return float(416 + 64 * (k / 5) + 10 * (k % 5 - 2)); };
        auto at = [&](int i) { return vec(along(i % 20), along(i / 20 % 20), 70); };
        loopi(48) ASSERT_EQ(vertsof(renderer.addblob(at(i), 4, 1)).size(), 4u) << i;
        EXPECT_EQ(renderer.endvert, 192);
        blobinfo *b = renderer.addblob(at(48), 4, 1);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->endvert, 193);
        EXPECT_EQ(b->endvert - b->startvert, 1);
        blobinfo &next = renderer.blobs[(b - renderer.blobs + 1) % renderer.maxblobs];
        EXPECT_EQ(next.millis, -1);
        EXPECT_EQ(next.startvert, 0);
        EXPECT_EQ(next.endvert, 4);
        EXPECT_EQ(next.endindex - next.startindex, 6u);
        EXPECT_EQ(vertsof(b).size(), 5u);
        EXPECT_EQ(indicesof(b), 6);
        expectaccounts();
        for(int i = 49; i < 400; i++)
        {
            blobinfo *r = renderer.addblob(at(i), 4, 1);
            ASSERT_TRUE(r) << i;
            EXPECT_EQ(indicesof(r), 6) << i;
            expectaccounts();
        }
    }
}
