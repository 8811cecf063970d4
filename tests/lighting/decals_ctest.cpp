// Decals without a window: what callers hand in is held to a finite centre,
// a direction and a radius within bounds; a decal lies on the faces that
// look its way, cut to its square; its alphas follow its fade-in, life and
// fade-out times and it goes when they are over; its ring wraps.
#include "decal.h"
#include "localplayer.h"
#include "vafixture.h"
#include "restore.h"
#include "stdoutcapture.h"

#include <cmath>
#include <limits>

namespace
{
    using namespace vaworlds;

    const float NaN = std::numeric_limits<float>::quiet_NaN(), INF = std::numeric_limits<float>::infinity();

    struct decals : vatest
    {
        dynent eye;
        testsupport::restore<dynent *> camera { camera1, &eye };
        testsupport::restore<int> clock { lastmillis, 5000 };

        void SetUp() override
        {
            vatest::SetUp();
            eye.o = vec(512, 512, 200);
            // A floor of 64-cells with its top at z 64 over 256..768.
            for(int x = 256; x < 768; x += 64) for(int y = 256; y < 768; y += 64) solid(x, y, 0, 64);
            allchanged(false);
            initdecals();
        }

        void TearDown() override
        {
            var::get("maxdecaltris")->set(1024, true, true);
            cleardecals();
            vatest::TearDown();
        }

        static decalrenderer &type(int t) { return decalrendererof(t); }

        // The vertices of the newest decal of a type.
        static std::vector<decalvert> newest(int t)
        {
            decalrenderer &d = type(t);
            std::vector<decalvert> all;
            if(!d.hasdecals()) return all;
            const decalinfo &info = d.decals[(d.enddecal + d.maxdecals - 1) % d.maxdecals];
            for(int i = info.startvert; i != info.endvert; i = (i + 1) % d.maxverts) all.push_back(d.verts[i]);
            return all;
        }

        static void age(int t)
        {
            decalrenderer &d = type(t);
            d.clearfadeddecals();
            d.fadeindecals();
            d.fadeoutdecals();
        }
    };

    // A centre or direction that is not finite, a direction of no length and
    // a radius that is not finite are refused with a message; the radius is
    // held to 0.5 .. 256.
    TEST_F(decals, badcentresdirectionsandradiiarerefused)
    {
        struct { vec centre, dir; float radius; } refused[] = {
            { vec(NaN, 512, 65), vec(0, 0, 1), 4 }, { vec(512, 512, INF), vec(0, 0, 1), 4 },
            { vec(512, 512, 65), vec(0, NaN, 1), 4 }, { vec(512, 512, 65), vec(0, 0, 0), 4 },
            { vec(512, 512, 65), vec(0, 0, 1), NaN }, { vec(512, 512, 65), vec(0, 0, 1), INF },
        };
        for(const auto &r : refused)
        {
            std::string out = capturestdout([&] { adddecal(DECAL_DECAL, r.centre, r.dir, r.radius); });
            EXPECT_NE(out.find("adddecal: refusing"), std::string::npos) << out;
        }
        EXPECT_EQ(type(DECAL_DECAL).hasdecals(), 0);

        struct { float radius, reach; } held[] = { { -5, 0.5f }, { 0, 0.5f }, { 1e9f, 256 }, { 10, 10 } };
        for(const auto &h : held)
        {
            adddecal(DECAL_DECAL, vec(512, 512, 64.25f), vec(0, 0, 3), h.radius);
            std::vector<decalvert> v = newest(DECAL_DECAL);
            ASSERT_FALSE(v.empty()) << h.radius;
            float far = 0;
            for(const decalvert &p : v)
            {
                EXPECT_EQ(p.pos.z, 64);
                far = max(far, max(fabsf(p.pos.x - 512), fabsf(p.pos.y - 512)));
            }
            // The square's half side, where the floor reaches that far.
            EXPECT_NEAR(far, h.reach, 1e-3f) << h.radius;
        }
    }

    // Types outside 0..3, decals switched off, a centre beyond the distance
    // from the camera, mid-air, and faces that look away add nothing.
    TEST_F(decals, whatcannotbeseenaddsnothing)
    {
        adddecal(-1, vec(512, 512, 65), vec(0, 0, 1), 4);
        adddecal(4, vec(512, 512, 65), vec(0, 0, 1), 4);
        {
            testsupport::restore<int> off(showdecals, 0);
            adddecal(DECAL_DECAL, vec(512, 512, 65), vec(0, 0, 1), 4);
        }
        eye.o = vec(512, 512, 65 + 512 + 4 + 1);
        adddecal(DECAL_DECAL, vec(512, 512, 65), vec(0, 0, 1), 4);
        eye.o = vec(512, 512, 200);
        adddecal(DECAL_DECAL, vec(512, 512, 150), vec(0, 0, 1), 4);
        adddecal(DECAL_DECAL, vec(512, 512, 65), vec(0, 0, -1), 4);
        // The floor's plane lies 5 below, farther than the radius.
        adddecal(DECAL_DECAL, vec(512, 512, 69), vec(0, 0, 1), 4);
        loopi(NUMDECALTYPES) EXPECT_EQ(type(i).hasdecals(), 0) << i;
        adddecal(DECAL_DECAL, vec(512, 512, 65), vec(0, 0, 1), 4);
        EXPECT_EQ(type(DECAL_DECAL).hasdecals(), 1);
    }

    // Without rotation the decal's square maps the whole texture; a
    // four-variant type with info 3 maps its quarter at (0.5, 0.5).
    TEST_F(decals, thesquaremapsthetextureoritsquarter)
    {
        struct { int type, info; float low, high; } cases[] = { { DECAL_DECAL, 0, 0, 1 }, { DECAL_BLOOD, 3, 0.5f, 1 },
                                                                { DECAL_BLOOD, 0, 0, 0.5f } };
        for(const auto &c : cases)
        {
            adddecal(c.type, vec(480, 480, 65), vec(0, 0, 1), 8, bvec(255, 255, 255), c.info);
            std::vector<decalvert> v = newest(c.type);
            ASSERT_EQ(v.size(), 6u) << c.type;
            for(const decalvert &p : v)
            {
                EXPECT_TRUE(fabsf(p.u - c.low) < 1e-4f || fabsf(p.u - c.high) < 1e-4f) << p.u;
                EXPECT_TRUE(fabsf(p.v - c.low) < 1e-4f || fabsf(p.v - c.high) < 1e-4f) << p.v;
                EXPECT_NEAR(p.pos.dist(vec(480, 480, 64)), 8 * M_SQRT2, 1e-3f);
            }
        }
    }

    // The general mark fades in over 25 ms, lives 20 and fades out over
    // 500: alpha age * 256 / 25 while it fades in, (520 - age) * 256 / 500
    // once the fade-out has begun (which wins from 21 ms), gone at 520.
    TEST_F(decals, thegeneralmarkfadesatitstimes)
    {
        int added = lastmillis;
        adddecal(DECAL_DECAL, vec(512, 512, 65), vec(0, 0, 1), 4, bvec(10, 20, 30));
        struct { int age, alpha; } ages[] = { { 0, 0 }, { 10, 102 }, { 20, 204 }, { 21, 255 }, { 24, 253 },
                                              { 270, 128 }, { 519, 0 } };
        for(const auto &a : ages)
        {
            lastmillis = added + a.age;
            age(DECAL_DECAL);
            ASSERT_EQ(type(DECAL_DECAL).hasdecals(), 1) << a.age;
            for(const decalvert &p : newest(DECAL_DECAL))
            {
                EXPECT_EQ(p.alpha, a.alpha) << a.age;
                EXPECT_EQ(p.color, bvec(10, 20, 30)) << a.age;
            }
        }
        lastmillis = added + 520;
        age(DECAL_DECAL);
        EXPECT_EQ(type(DECAL_DECAL).hasdecals(), 0);
        EXPECT_EQ(type(DECAL_DECAL).availverts, type(DECAL_DECAL).maxverts - 3);
    }

    // A budget of 5 triangles: 18 vertices, 15 free. Floor decals of 6
    // vertices: the third releases the first, the fourth the second and
    // goes on at vertex 0, so the live vertices run across the ring's end;
    // fading walks through the wrap.
    TEST_F(decals, theringwrapsandreleasestheoldest)
    {
        var::get("maxdecaltris")->set(5, true, true);
        decalrenderer &d = type(DECAL_DECAL);
        ASSERT_EQ(d.maxverts, 18);
        int starts[] = { 0, 6, 12, 0 };
        loopi(4)
        {
            adddecal(DECAL_DECAL, vec(300 + 64 * i, 300, 65), vec(0, 0, 1), 4);
            const decalinfo &info = d.decals[(d.enddecal + d.maxdecals - 1) % d.maxdecals];
            EXPECT_EQ(info.startvert, starts[i]) << i;
            EXPECT_EQ(int(info.endvert), (starts[i] + 6) % 18) << i;
        }
        EXPECT_EQ(d.hasdecals(), 2);
        EXPECT_EQ(d.startvert, 12);
        EXPECT_EQ(d.endvert, 6);
        lastmillis += 270;
        age(DECAL_DECAL);
        EXPECT_EQ(d.availverts, 3);
        for(int i = 12; i != 6; i = (i + 1) % 18) EXPECT_EQ(d.verts[i].alpha, 128) << i;

        // With a budget of one triangle a floor decal (two) needs more
        // than the ring holds: nothing is laid and nothing recorded.
        var::get("maxdecaltris")->set(1, true, true);
        ASSERT_EQ(d.maxverts, 6);
        adddecal(DECAL_DECAL, vec(480, 480, 65), vec(0, 0, 1), 4);
        EXPECT_EQ(d.hasdecals(), 0);
    }
}
