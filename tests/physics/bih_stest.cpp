// The triangle hierarchy of a model, through the ray test of a map-model
// entity: hits, parallel rays, shadow-only triangles, alpha-masked texels,
// yaw snapping, and models the encoding cannot hold.
#include "phystest.h"
#include "bih.h"
#include "texture.h"

namespace
{
    using namespace physicstest;

    BIH::tri triangle(const vec &a, const vec &b, const vec &c, Texture *tex = nullptr)
    {
        BIH::tri t;
        t.a = a;
        t.b = b;
        t.c = c;
        const float tc[6] = { 0, 0, 1, 0, 0, 1 };
        memcpy(t.tc, tc, sizeof(tc));
        t.tex = tex;
        return t;
    }

    // A model whose hierarchy holds the given triangles.
    struct trimodel : boxmodel
    {
        vector<BIH::tri> lists[2];

        trimodel() : boxmodel(vec(0, 0, 0), vec(10, 10, 10)) {}
        ~trimodel() override { delete bih; }
        BIH *setBIH() override
        {
            if(!bih) bih = new BIH(lists);
            return bih;
        }
    };

    // The lower-left half of the square 0..10 in the plane z = 0.
    BIH::tri floortri(Texture *tex = nullptr) { return triangle(vec(0, 0, 0), vec(10, 0, 0), vec(0, 10, 0), tex); }

    struct bih : phystestbase
    {
        trimodel m;
        float dist = -1;

        bool down(const extentity &e, float x, float y, int mode = RAY_POLY)
        {
            return mmintersect(e, vec(e.o).add(vec(x, y, 20)), vec(0, 0, -1), 0, mode, dist);
        }
    };

    TEST_F(bih, twotrianglesmakeonenodewithtwotrianglechildren)
    {
        m.lists[0].add(floortri());
        m.lists[0].add(triangle(vec(20, 0, 5), vec(30, 0, 5), vec(20, 10, 5)));
        BIH *b = m.setBIH();
        ASSERT_EQ(b->numnodes, 1);
        EXPECT_EQ(b->nodes[0].child[1] & 0xC000, 0xC000);
        EXPECT_EQ(b->maxdepth, 1);
        extentity *e = mapmodel(1, vec(100, 100, 100), 0, &m);
        EXPECT_TRUE(down(*e, 2, 2));
        EXPECT_NEAR(dist, 20, 1e-4f);
        EXPECT_TRUE(down(*e, 22, 2));
        EXPECT_NEAR(dist, 15, 1e-4f);
        EXPECT_FALSE(down(*e, 9, 9));
    }

    TEST_F(bih, manytrianglesbuildatree)
    {
        // A 16 by 16 grid of floor triangles, one per unit square.
        loop(y, 16) loop(x, 16) m.lists[0].add(triangle(vec(x, y, 0), vec(x + 1, y, 0), vec(x, y + 1, 0)));
        extentity *e = mapmodel(1, vec(100, 100, 100), 0, &m);
        int hits = 0;
        loop(y, 16) loop(x, 16) if(down(*e, x + 0.25f, y + 0.25f)) hits++;
        EXPECT_EQ(hits, 256);
        EXPECT_FALSE(down(*e, 3.75f, 3.75f));
        EXPECT_GT(m.bih->maxdepth, 5);
    }

    TEST_F(bih, parallelraysandemptymodelsmiss)
    {
        m.lists[0].add(floortri());
        extentity *e = mapmodel(1, vec(100, 100, 100), 0, &m);
        EXPECT_FALSE(mmintersect(*e, vec(95, 102, 100), vec(1, 0, 0), 0, RAY_POLY, dist));
        trimodel empty;
        extentity *f = mapmodel(2, vec(300, 300, 100), 0, &empty);
        EXPECT_FALSE(down(*f, 2, 2));
        EXPECT_EQ(empty.bih->numnodes, 0);
    }

    TEST_F(bih, shadowonlytrianglesstoponlyshadowrays)
    {
        m.lists[1].add(floortri());
        extentity *e = mapmodel(1, vec(100, 100, 100), 0, &m);
        EXPECT_FALSE(down(*e, 2, 2, RAY_POLY));
        EXPECT_TRUE(down(*e, 2, 2, RAY_SHADOW));
        e->flags = F_NOSHADOW;
        EXPECT_FALSE(down(*e, 2, 2, RAY_SHADOW));
    }

    TEST_F(bih, alphamaskedtexelsletalpharaysthrough)
    {
        // Two texels across u: the first opaque, the second clear.
        Texture tex;
        tex.xs = 2;
        tex.ys = 1;
        tex.alphamask = new uchar[1] { 1 };
        m.lists[0].add(floortri(&tex));
        extentity *e = mapmodel(1, vec(100, 100, 100), 0, &m);
        EXPECT_TRUE(down(*e, 2, 1, RAY_ALPHAPOLY));
        EXPECT_FALSE(down(*e, 7, 1, RAY_ALPHAPOLY));
        EXPECT_TRUE(down(*e, 7, 1, RAY_POLY));
        delete[] tex.alphamask;
        tex.alphamask = nullptr;
    }

    TEST_F(bih, yawissnappedto15degrees)
    {
        // (9, 0.5) lies on the triangle; turned back by 15 degrees it does not.
        m.lists[0].add(floortri());
        struct { int yaw; bool hit; } cases[] = { { 0, true }, { 7, true }, { 8, false }, { -360, true }, { 360, true } };
        int uid = 1;
        for(auto c : cases)
        {
            extentity *e = mapmodel(uid, vec(100.0f * uid, 100, 100), c.yaw, &m);
            uid++;
            EXPECT_EQ(down(*e, 9, 0.5f), c.hit) << "yaw " << c.yaw;
        }
    }

    TEST_F(bih, modelsbeyondtheencodingkeeptheirbox)
    {
        // One triangle too many for 14-bit indices.
        loopi(BIH::MAXTRIS + 1) m.lists[0].add(floortri());
        extentity *e = mapmodel(1, vec(100, 100, 100), 0, &m);
        EXPECT_TRUE(down(*e, 5, 5));
        EXPECT_TRUE(m.bih->oversized);
        EXPECT_EQ(m.bih->numnodes, 0);
        // The box is the model's collision box, 10 up from the origin.
        EXPECT_NEAR(dist, 10, 1e-4f);
        trimodel far;
        far.lists[0].add(triangle(vec(40000, 0, 0), vec(40010, 0, 0), vec(40000, 10, 0)));
        extentity *f = mapmodel(2, vec(300, 300, 100), 0, &far);
        EXPECT_TRUE(down(*f, 5, 5));
        EXPECT_TRUE(far.bih->oversized);
    }
}
