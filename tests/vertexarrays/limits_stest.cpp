// The buffer pool and the 16-bit limits, and worlds from a map that is not
// to be trusted: every index names a vertex that exists, no count wraps,
// degenerate and odd cubes are skipped without dividing by zero, and slot
// indices that do not exist fall back to the default slot.
#include "vafixture.h"
#include "vslot.h"

#include <cmath>
#include <map>
#include <random>

namespace
{
    using namespace vaworlds;

    // Every index of every array lies within the array's own vertices and
    // within its batch's bounds; every shared index buffer holds at most
    // 65535 indices and every vertex buffer shared by several arrays at most
    // vbosize vertices (an array larger than that still gets one of its own).
    void checkindices()
    {
        std::map<uint, int> ebufindices, vbufverts, vbufusers;
        loopv(valist)
        {
            const vtxarray *va = valist[i];
            ASSERT_LE(va->verts, int(MAXVAVERTS));
            const ushort *e = va->edata;
            loopj(va->texs + va->blends + va->alphaback + va->alphafront)
            {
                const elementset &es = va->eslist[j];
                for(int k = 0; k < es.length[1]; k++, e++)
                {
                    ASSERT_GE(*e, va->voffset);
                    ASSERT_LT(*e, va->voffset + va->verts);
                    int l = k < es.length[0] ? 0 : 1;
                    ASSERT_GE(*e, es.minvert[l]);
                    ASSERT_LE(*e, es.maxvert[l]);
                }
            }
            loopj(va->sky + va->explicitsky)
            {
                ASSERT_GE(va->skydata[j], va->voffset);
                ASSERT_LT(va->skydata[j], va->voffset + va->verts);
            }
            if(va->ebuf) ebufindices[va->ebuf] += numindices(va);
            if(va->vbuf)
            {
                vbufverts[va->vbuf] += va->verts;
                vbufusers[va->vbuf]++;
            }
            const vertex *v = vertices(va);
            loopj(va->verts)
            {
                loopk(3) ASSERT_TRUE(std::isfinite(v[j].pos[k]));
                ASSERT_TRUE(std::isfinite(v[j].u) && std::isfinite(v[j].v));
            }
        }
        for(auto &b : ebufindices) EXPECT_LE(b.second, int(MAXVAINDICES)) << "index buffer " << b.first;
        for(auto &b : vbufverts)
        {
            if(vbufusers[b.first] > 1)
            {
                EXPECT_LE(b.second, maxvbosize) << "vertex buffer " << b.first;
            }
        }
    }

    TEST_F(vatest, afreshrecordhasnodataandnobox)
    {
        vtxarray va;
        EXPECT_EQ(va.bbmin, ivec(-1, -1, -1));
        EXPECT_EQ(va.bbmax, ivec(-1, -1, -1));
        EXPECT_EQ(va.curvfc, VFC_NOT_VISIBLE);
        EXPECT_EQ(va.occluded, 0);
        EXPECT_EQ(va.query, nullptr);
        EXPECT_EQ(va.vbuf | va.ebuf | va.skybuf, 0u);
    }

    TEST_F(vatest, asharedbufferisdeletedwithitslastuse)
    {
        vtxarray a, b, c;
        vtxarray *vas[3] = { &a, &b, &c };
        uchar bytes[96] = { 0 };
        int before = numvbos();
        genvbo(VBO_VBUF, bytes, sizeof(bytes), vas, 3);
        uint id = a.vbuf;
        EXPECT_NE(id, 0u);
        EXPECT_EQ(b.vbuf, id);
        EXPECT_EQ(c.vdata, a.vdata) << "one memory copy for all three";
        EXPECT_EQ(numvbos(), before + 1);
        destroyvbo(id);
        destroyvbo(id);
        EXPECT_EQ(numvbos(), before + 1);
        destroyvbo(id);
        EXPECT_EQ(numvbos(), before);
        destroyvbo(id);
        destroyvbo(0xFFFFFFu);
        EXPECT_EQ(numvbos(), before) << "unknown ids are ignored";
    }

    TEST_F(vatest, poolidscountupfromone)
    {
        vtxarray a;
        vtxarray *vas[1] = { &a };
        uchar bytes[32] = { 0 };
        uint ids[3];
        loopi(3)
        {
            genvbo(VBO_EBUF, bytes, sizeof(bytes), vas, 1);
            ids[i] = a.ebuf;
        }
        EXPECT_NE(ids[0], 0u);
        EXPECT_EQ(ids[1], ids[0] + 1);
        EXPECT_EQ(ids[2], ids[1] + 1);
        loopi(3) destroyvbo(ids[i]);
    }

    TEST_F(vatest, vbosizezerogiveseveryarraybuffersofitsown)
    {
        hills(10, 32);
        maxvbosize = 0;
        allchanged(false);
        std::map<uint, int> users;
        loopv(valist) if(valist[i]->verts)
        {
            users[valist[i]->vbuf]++;
            EXPECT_EQ(valist[i]->voffset, 0);
        }
        for(auto &u : users) EXPECT_EQ(u.second, 1) << "buffer " << u.first;
        checkindices();

        maxvbosize = 1 << 14;
        allchanged(false);
        users.clear();
        loopv(valist) if(valist[i]->verts) users[valist[i]->vbuf]++;
        EXPECT_LT(users.size(), size_t(valist.length())) << "by default arrays share buffers";
        checkindices();
    }

    TEST_F(vatest, readvacopiesopaqueindicesandownvertices)
    {
        vtxarray *va = lonecube();
        ASSERT_TRUE(va);
        ushort *e;
        uchar *v;
        ASSERT_TRUE(readva(va, e, v));
        loopi(va->tris * 3) EXPECT_EQ(e[i], va->edata[i]);
        EXPECT_EQ(memcmp(v, vertices(va), va->verts * sizeof(vertex)), 0);
        delete[] e;
        delete[] v;
    }

    TEST_F(vatest, anarraynevernamesmorethan65535vertices)
    {
        // A floor of 1-cubes of varying height over a quarter of a world of
        // 512 gives one array far more faces and distinct corners than 16-bit
        // indices can name: faces past either limit are dropped.
        emptyworld(9);
        vacubemax = 1 << 16;
        vacubemin = 1 << 16;
        for(int x = 0; x < 256; x++) for(int y = 0; y < 256; y++)
        {
            int h = 1 + ((x * 5 + y * 3) ^ (x >> 1)) % 3;
            loopk(h) solid(x, y, k, 1, 1 + (x & 1));
        }
        allchanged(false);
        vtxarray *va = arrayat(ivec(0, 0, 0), 256);
        ASSERT_TRUE(va);
        EXPECT_EQ(va->verts, int(MAXVAVERTS)) << "filled to the limit";
        // The triangles reach their own limit first: no more than 65535
        // indices, the last triangle that fitted included.
        EXPECT_GE(numindices(va), int(MAXVAINDICES) - 3);
        EXPECT_LE(numindices(va), int(MAXVAINDICES));
        checkindices();
    }

    TEST_F(vatest, oddcubesfromamapaskippedwithoutharm)
    {
        // Cells whose well-formed edges collapse faces in every way: zero
        // area, corners on one line, pinched edges.
        std::mt19937 rng(14);
        loopi(3000)
        {
            int x = 512 + 8 * (i % 16), y = 256 + 8 * ((i / 16) % 16), z = 128 + 8 * (i / 256);
            cube &c = cellat(x, y, z, 8);
            loopj(12)
            {
                int lo = rng() % 9, hi = lo + rng() % (9 - lo);
                c.edges[j] = edgemake(lo, hi);
            }
            loopj(6) c.texture[j] = ushort(rng() % 4);
            c.material = rng() % 4 ? MAT_AIR : MAT_ALPHA;
        }
        calcmerges();
        allchanged(false);
        checkindices();
    }

    TEST_F(vatest, slotsthatdonotexistusethedefaultslot)
    {
        // Slot 2 scales its texture by 2; slot 60000 does not exist. Two
        // equal faces side by side: the one on the missing slot gets the
        // default slot's coordinates (u = 8 x), the other half of them.
        makeslots(3);
        vslots[2]->scale = 2;
        vslots[1]->scale = 0;
        vslots[1]->rotation = 99;
        solid(512, 256, 128, 16, 2);
        solid(544, 256, 128, 16, 60000);
        solid(576, 256, 128, 16, 1);
        allchanged(false);
        vtxarray *va = arrayat(ivec(512, 0, 0), 512);
        ASSERT_TRUE(va);
        std::map<int, float> maxu;
        const vertex *v = vertices(va);
        const ushort *e = va->edata;
        loopi(va->texs)
        {
            const elementset &es = va->eslist[i];
            for(int k = 0; k < es.length[1]; k++, e++)
                if(v[*e - va->voffset].pos.z == 144)
                    maxu[es.texture] = std::max(maxu[es.texture], v[*e - va->voffset].u);
        }
        EXPECT_EQ(maxu[2], 528 * 4.0f);
        EXPECT_EQ(maxu[60000], 560 * 8.0f);
        EXPECT_EQ(maxu[1], 592 * 8.0f) << "a scale of 0 and a rotation past 5 from a map fall back to 1 and 0";
        checkindices();
        clearslots();
    }
}
