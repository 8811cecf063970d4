// The particle system without a window: game time is lastmillis, set by the
// tests, and the random generator is seeded, so every draw the system makes
// can be told from a copy of the same sequence.
#include "logictest.h"
#include "particles.h"
#include "editscene.h"
#include "entedit.h"
#include "entities.h"
#include "localplayer.h"
#include "decal.h"
#include "renderdata.h"
#include "fireballshape.h"
#include "restore.h"
#include "testworld.h"

#include <atomic>
#include <set>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

// Every allocation of the test program is counted, so a frame can be shown
// to allocate nothing. The address sanitizer brings allocators of its own,
// so a sanitized build counts nothing.
#define COUNTSALLOCATIONS 1
#if defined(__SANITIZE_ADDRESS__)
#undef COUNTSALLOCATIONS
#define COUNTSALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#undef COUNTSALLOCATIONS
#define COUNTSALLOCATIONS 0
#endif
#endif

namespace
{
    std::atomic<long> allocations(0);
}

#if COUNTSALLOCATIONS
// Kept out of line, so that the compiler never pairs an inlined free with
// the new of a caller.
__attribute__((noinline)) void *operator new(size_t n)
{
    allocations++;
    if(void *p = malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void *operator new[](size_t n) { return operator new(n); }
__attribute__((noinline)) void operator delete(void *p) noexcept { free(p); }
__attribute__((noinline)) void operator delete[](void *p) noexcept { free(p); }
__attribute__((noinline)) void operator delete(void *p, size_t) noexcept { free(p); }
__attribute__((noinline)) void operator delete[](void *p, size_t) noexcept { free(p); }
#endif

namespace
{
    struct Particles : LogicTest
    {
        testsupport::restore<int> clock { lastmillis };
        testsupport::restore<int> budget { maxparticles };
        testsupport::restore<int> gate { emitmillis };
        testsupport::restore<dynent *> camera { camera1, nullptr };
        vector<extentity *> made;

        void SetUp() override
        {
            LogicTest::SetUp();
            lastmillis = 1000;
            particleinit();
            clearparticles();
        }

        void TearDown() override
        {
            clearparticles();
            seedemitter = nullptr;
            emitoffset = 0;
            loopv(made) entities::storage.removeobj(made[i]);
            made.deletecontents();
            clearparticleemitters();
            LogicTest::TearDown();
        }

        extentity *addentity(int type, const vec &o, int a1, int a2 = 0, int a3 = 0, int a4 = 0)
        {
            return made.add(&editscene::addentity(type, o, a1, a2, a3, a4));
        }

        static int live()
        {
            int n = 0;
            loopi(MAXPARTYPES) n += parts[i]->count();
            return n;
        }

        static void setbudget(int n)
        {
            maxparticles = n;
            particleinit();
        }
    };

    TEST_F(Particles, TheGateOpensAtMostOncePerPeriodOnItsGrid)
    {
        emitmillis = 17;
        lastemitframe = 85;
        struct { int millis; bool open; int frame; } frames[] =
        {
            { 100, false, 85 }, { 110, true, 102 }, { 120, true, 119 }, { 135, false, 119 },
        };
        for(const auto &f : frames)
        {
            lastmillis = f.millis;
            advanceemitgate();
            EXPECT_EQ(canemit, f.open) << f.millis;
            EXPECT_EQ(lastemitframe, f.frame) << f.millis;
            EXPECT_EQ(lastemitframe % emitmillis, 0) << f.millis;
        }
    }

    // A replayed emission is back-dated by its offset, and what would
    // already have died is not made at all.
    TEST_F(Particles, ReplayBackDatesAndDropsWhatWouldHaveDied)
    {
        emitoffset = -40;
        EXPECT_TRUE(emit_particles());
        int before = addedparticles;
        newparticle(vec(1, 2, 3), vec(0, 0, 1), 30, PART_GLOW, 0xFFFFFF, 1);
        EXPECT_EQ(live(), 0);
        EXPECT_EQ(addedparticles, before);
        newparticle(vec(1, 2, 3), vec(0, 0, 1), 50, PART_GLOW, 0xFFFFFF, 1);
        ASSERT_EQ(parts[PART_GLOW]->count(), 1);
        EXPECT_EQ(parts[PART_GLOW]->particleat(0)->millis, lastmillis - 40);
        emitoffset = 0;
    }

    // An emitter culled for two seconds whose particles live up to 600 ms
    // comes back with the emissions of its last 600 ms: one every
    // emitmillis from -600 up to, not including, 0, each back-dated by its
    // offset, and none whose particle would already have died.
    TEST_F(Particles, ACulledEmitterCatchesUpWithinItsLongestLife)
    {
        int &cull = var::get("cullparticles")->curv.i;
        testsupport::restore<int> oldcull(cull);
        cull = 0;
        emitmillis = 17;
        dynent cam;
        cam.o = vec(0, 0, 0);
        camera1 = &cam;
        addentity(ET_PARTICLES, vec(10, 0, 0), 12, 100, 100);  // a smoke plume: one particle of 1..2000 ms each time
        updateparticles();
        ASSERT_EQ(emitters.length(), 1);
        particleemitter pe = emitters[0];
        pe.maxfade = 600;
        lastmillis = 5000;
        pe.lastemit = lastmillis - 2000;
        pe.lastcull = lastmillis - 1;
        clearparticles();
        emitters.add(pe);
        regenemitters = false;
        seedMT(5);
        updateparticles();
        partrenderer &smoke = *parts[PART_SMOKE];
        int backdated = 0, offsets = 0;
        for(int off = -600; off < 0; off += 17) offsets++;
        for(int i = 0; const particle *p = smoke.particleat(i); i++)
        {
            int age = lastmillis - p->millis;
            if(!age) continue;
            backdated++;
            EXPECT_TRUE(age <= 600 && (600 - age) % 17 == 0) << age;
            EXPECT_GE(p->fade, age) << "made although it would have died";
        }
        EXPECT_LE(backdated, offsets);
        EXPECT_GT(backdated, offsets / 2);
        EXPECT_EQ(emitters[0].lastemit, lastmillis);
    }

    // Seeding runs each emitter for seedparticles ms in steps of emitmillis
    // (at most a tenth of the time, at least 1 ms). A flickering glow draws
    // one random number per emission and spawns nothing without a camera,
    // so the draws count the emissions.
    TEST_F(Particles, SeedingRunsEachEmitterForTheSeedingTime)
    {
        var::cvar *seed = var::get("seedparticles");
        ASSERT_NE(seed, nullptr);
        int &seedmillis = seed->curv.i;
        testsupport::restore<int> oldseed(seedmillis);
        emitmillis = 17;
        addentity(ET_PARTICLES, vec(10, 0, 0), 79, 0xFFF, 4, 1);
        addentity(ET_LIGHT, vec(20, 0, 0), 0);
        addentity(ET_PARTICLES, vec(30, 0, 0), 79, 0xFFF, 4, 1);
        struct { int millis, draws; } cases[] = { { 3000, 177 }, { 5, 5 }, { 0, 0 } };
        for(const auto &c : cases)
        {
            seedmillis = c.millis;
            seedMT(77);
            seedparticles();
            uint after = randomMT();
            seedMT(77);
            loopi(2 * c.draws) randomMT();
            EXPECT_EQ(after, randomMT()) << c.millis;
            ASSERT_EQ(emitters.length(), 2);
            EXPECT_EQ(emitters[0].ent, made[0]);
            EXPECT_EQ(emitters[1].ent, made[2]);
            EXPECT_EQ(emitters[0].maxfade, -1) << "a glow without a camera leaves the box alone";
            EXPECT_EQ(emitters[0].lastemit, -c.millis);
        }
    }

    TEST_F(Particles, SeedingSizesTheBoxAndLifeOfAnEmitter)
    {
        var::cvar *seed = var::get("seedparticles");
        int &seedmillis = seed->curv.i;
        testsupport::restore<int> oldseed(seedmillis);
        seedmillis = 1000;
        addentity(ET_PARTICLES, vec(100, 100, 100), 4, 1, 9);   // a streak 10 units along +x
        seedparticles();
        ASSERT_EQ(emitters.length(), 1);
        const particleemitter &pe = emitters[0];
        EXPECT_EQ(pe.maxfade, 1);
        EXPECT_EQ(live(), 0) << "seeding makes no particles";
        float grow = 0.28f * 1.4142135f;
        EXPECT_NEAR(pe.bbmin.x, 100 - grow, 1e-4f);
        EXPECT_NEAR(pe.bbmax.x, 110 + grow, 1e-4f);
        EXPECT_EQ(pe.bborigin, ivec(99, 99, 99));
        EXPECT_EQ(pe.bbsize, ivec(12, 2, 2));
    }

    // A full array takes a new particle in the slot the random generator
    // names, and keeps its size.
    TEST_F(Particles, AFullArrayReplacesARandomParticle)
    {
        setbudget(10);
        loopi(10) newparticle(vec(i, 0, 0), vec(0, 0, 1), 1000, PART_GLOW, 0xFFFFFF, 1);
        partrenderer &r = *parts[PART_GLOW];
        ASSERT_EQ(r.count(), 10);
        for(uint seed : { 3u, 11u, 12345u })
        {
            seedMT(seed);
            int slot = rnd(10);
            seedMT(seed);
            newparticle(vec(-1, float(seed), 0), vec(0, 0, 1), 1000, PART_GLOW, 0xFFFFFF, 1);
            EXPECT_EQ(r.count(), 10);
            EXPECT_EQ(r.particleat(slot)->o, vec(-1, float(seed), 0)) << seed;
        }
    }

    // List nodes come 256 at a time and go back to one pool: a second burst
    // as big as the first takes no new ones.
    TEST_F(Particles, TheListPoolGrowsByBlocksAndIsReused)
    {
        int before = listpoolsize();
        loopi(300) particle_meter(vec(i, 0, 0), 0.5f, PART_METER, 1000, 0xFF0000, 0x00FF00, 2);
        int grown = listpoolsize();
        EXPECT_GE(grown - before, 300 - before % 256);
        EXPECT_EQ((grown - before) % 256, 0);
        clearparticles();
        loopi(300) particle_meter(vec(i, 0, 0), 0.5f, PART_METER, 1000, 0xFF0000, 0x00FF00, 2);
        EXPECT_EQ(listpoolsize(), grown);
        EXPECT_EQ(parts[PART_METER]->count(), 300);
    }

    // Frames of a steam vent, a flame and a sphere of streaks filling and
    // emptying their arrays: once the arrays are made, a frame allocates
    // nothing.
    TEST_F(Particles, ASteadyFrameAllocatesNothing)
    {
        if(!COUNTSALLOCATIONS) GTEST_SKIP() << "allocations are not counted under the address sanitizer";
        setbudget(200);
        dynent cam;
        cam.o = vec(0, 0, 0);
        camera1 = &cam;
        addentity(ET_PARTICLES, vec(10, 0, 0), 1);
        addentity(ET_PARTICLES, vec(0, 10, 0), 11, 150, 100, 0xF80);
        addentity(ET_PARTICLES, vec(0, 0, 10), 4, 256 + 22, 9, 0xFFF);
        auto frame = [&]
        {
            lastmillis += 17;
            updateparticles();
            loopi(MAXPARTYPES) parts[i]->update();
        };
        loopi(200) frame();
        EXPECT_GT(live(), 0);
        long before = allocations;
        loopi(100) frame();
        EXPECT_EQ(allocations - before, 0);
    }

    // What a script or a peer asks for is held to what a frame can carry:
    // each call ends at once, makes no more than the budget, and nothing
    // it makes has a position that is not a number.
    TEST_F(Particles, HostileSpawnsAreClampedOrRefused)
    {
        setbudget(50);
        const float nan = std::nanf(""), inf = INFINITY;
        // makes: 1 some particles, 0 none, -1 either (the draws decide).
        struct { const char *what; std::function<void()> call; int makes; } cases[] =
        {
            { "type below the table", [] { particle_splash(-1, 5, 100, vec(0, 0, 0), 0xFFFFFF, 1, 10, 0, false, 0, false, 0); }, 0 },
            { "type past the table", [] { particle_splash(MAXPARTYPES, 5, 100, vec(0, 0, 0), 0xFFFFFF, 1, 10, 0, false, 0, false, 0); }, 0 },
            { "type far past it", [] { particle_flying_flare(vec(0, 0, 0), vec(1, 1, 1), 100, 100000, 0xFFFFFF, 1, 0); }, 0 },
            { "lens flare type", [] { particle_flare(vec(0, 0, 0), vec(1, 1, 1), 100, PART_LENS_FLARE, 0xFFFFFF, 1, nullptr, 0); }, 0 },
            { "huge count", [] { particle_splash(PART_SPARK, INT_MAX, 100, vec(0, 0, 0), 0xFFFFFF, 1, 10, 0, false, 0, false, 0); }, 1 },
            { "huge radius", [] { particle_splash(PART_SPARK, 20, 100, vec(0, 0, 0), 0xFFFFFF, 1, INT_MAX, 0, false, 0, false, 0); }, 1 },
            { "huge fade", [] { particle_splash(PART_SPARK, 20, INT_MAX, vec(0, 0, 0), 0xFFFFFF, 1, 10, 0, false, 0, false, 0); }, 1 },
            { "fountain too narrow", [] { particle_splash(PART_SPARK, 20, 100, vec(0, 0, 0), 0xFFFFFF, 1, 30, 0, false, 1, false, 0); }, 0 },
            { "NaN position", [=] { particle_splash(PART_SPARK, 5, 100, vec(nan, 0, 0), 0xFFFFFF, 1, 10, 0, false, 0, false, 0); }, 0 },
            { "infinite size", [=] { particle_splash(PART_SPARK, 5, 100, vec(0, 0, 0), 0xFFFFFF, inf, 10, 0, false, 0, false, 0); }, 0 },
            { "NaN trail end", [=] { particle_trail(PART_SMOKE, 100, vec(0, 0, 0), vec(0, nan, 0), 0xFFFFFF, 1, 0, false); }, 0 },
            { "endless trail", [=] { particle_trail(PART_SMOKE, 100, vec(0, 0, 0), vec(1e30f, 0, 0), 0xFFFFFF, 1, 0, false); }, 1 },
            { "NaN flame", [=] { regular_particle_flame(PART_FLAME, vec(0, 0, 0), nan, 1, 0xFFFFFF, 3, 2, 100, 600, 0); }, 0 },
            { "huge flame", [=] { regular_particle_flame(PART_FLAME, vec(0, 0, 0), 1e30f, 1e30f, 0xFFFFFF, INT_MAX, 2, 100, 1e30f, 0); }, 1 },
            { "infinite fireball", [=] { particle_fireball(vec(0, 0, 0), inf, PART_EXPLOSION, -1, 0xFFFFFF, 1); }, 0 },
            { "NaN meter", [=] { particle_meter(vec(0, 0, 0), nan, PART_METER, 100, 0xFFFFFF, 0, 2); }, 0 },
            { "huge shape", [] { regularshape(PART_SPARK, INT_MAX, 0xFFFFFF, 22, INT_MAX, INT_MAX, vec(0, 0, 0), 1, 0); }, 1 },
            { "negative shape direction", [] { regularshape(PART_STREAK, 10, 0xFFFFFF, -1, 5, 100, vec(0, 0, 0), 1, 0); }, 1 },
            { "meter of a type that follows an owner", [] { particle_meter(vec(0, 0, 0), 0.5f, PART_MUZZLE_FLASH1, 100, 0xFFFFFF, 0xFFFFFF, 2); }, 1 },
            { "fireball of a type that follows an owner", [] { particle_fireball(vec(0, 0, 0), 8, PART_GLOW_TRACK, 100, 0xFFFFFF, 2); }, 1 },
            { "splash of a type that follows an owner", [] { particle_splash(PART_MUZZLE_FLASH2, 5, 100, vec(0, 0, 0), 0xFFFFFF, 1, 10, 0, false, 0, false, 0); }, 1 },
            { "narrowest fountain", [] { particle_splash(PART_SPARK, INT_MAX, 100, vec(0, 0, 0), 0xFFFFFF, 1, 31, 0, false, 1, false, 0); }, -1 },
        };
        for(const auto &c : cases)
        {
            clearparticles();
            canemit = true;
            c.call();
            // A frame moves them: what a type that follows an owner takes
            // for its owner must be one.
            lastmillis++;
            loopi(MAXPARTYPES) parts[i]->update();
            int n = live();
            if(c.makes >= 0) { EXPECT_EQ(n > 0, c.makes == 1) << c.what; }
            EXPECT_LE(n, 50) << c.what;
            loopi(MAXPARTYPES) for(int k = 0; const particle *p = parts[i]->particleat(k); k++)
                EXPECT_TRUE(std::isfinite(p->o.x + p->o.y + p->o.z + p->d.x + p->d.y + p->d.z)) << c.what;
        }
    }

    TEST_F(Particles, AMetersProgressIsItsShareHeldToAWholeBar)
    {
        struct { float val; int progress; } cases[] = { { 0.456f, 45 }, { 1.7f, 100 }, { -0.2f, 0 }, { 1e30f, 100 }, { -1e30f, 0 } };
        for(const auto &c : cases)
        {
            clearparticles();
            particle_meter(vec(0, 0, 0), c.val, PART_METER_VS, 100, 0xFF0000, 0x123456, 2);
            ASSERT_EQ(parts[PART_METER_VS]->count(), 1) << c.val;
            const particle *p = parts[PART_METER_VS]->particleat(0);
            EXPECT_EQ(p->progress, c.progress) << c.val;
            EXPECT_EQ(p->color2[0] << 16 | p->color2[1] << 8 | p->color2[2], 0x123456) << c.val;
        }
    }

    // A script's text is copied into the particle, so dropping the string
    // cannot leave the particle pointing into freed memory.
    TEST_F(Particles, AScriptTextIsTheParticlesOwnCopy)
    {
        eval("CAPI.particle_text(1, 2, 3, string.rep('x', 3) .. 'yz', " + std::to_string(PART_TEXT) + ", 1000, 0xFFFFFF, 2, 0)");
        eval("collectgarbage('collect')");
        ASSERT_EQ(parts[PART_TEXT]->count(), 1);
        const particle *p = parts[PART_TEXT]->particleat(0);
        EXPECT_STREQ(p->text, "xxxyz");
        EXPECT_EQ(p->flags & 1, 1);
        // A text asked for on a type that draws no text keeps no pointer.
        clearparticles();
        particle_textcopy(vec(1, 2, 3), "abc", PART_GLOW, 1000, 0xFFFFFF, 2, 0);
        ASSERT_EQ(parts[PART_GLOW]->count(), 1);
        EXPECT_EQ(parts[PART_GLOW]->particleat(0)->owner, nullptr);
    }

    TEST_F(Particles, AnEntitysLineDescribesItsEffect)
    {
        extentity *meter = addentity(ET_PARTICLES, vec(0, 0, 0), 5, 50, 0xF00, 0x0F0);
        char buf[260];
        ASSERT_TRUE(printparticles(*meter, buf, sizeof(buf)));
        EXPECT_STREQ(buf, "particles 5 50 0xF00 0x0F0 0");
        extentity *steam = addentity(ET_PARTICLES, vec(0, 0, 0), 1);
        strcpy(buf, "untouched");
        EXPECT_FALSE(printparticles(*steam, buf, sizeof(buf)));
        EXPECT_STREQ(buf, "untouched");
    }

    // The direction of a directed effect picks one of the six axis
    // directions for every attribute value, negative ones included.
    TEST_F(Particles, EveryDirectionAttributeStaysOnAnAxis)
    {
        for(int dir : { 0, 1, 2, 3, 4, 5, 6, -1, -5, -6, -32768, 255 })
        {
            clearparticles();
            extentity e;
            e.type = ET_PARTICLES;
            e.o = vec(100, 100, 100);
            e.attr1 = 4;
            e.attr2 = dir;
            e.attr3 = 9;
            e.attr4 = 0xFFF;
            e.attr5 = 0;
            makeparticles(e);
            ASSERT_EQ(parts[PART_STREAK]->count(), 1) << dir;
            vec off = vec(parts[PART_STREAK]->particleat(0)->d).sub(e.o);
            int axes = (off.x != 0) + (off.y != 0) + (off.z != 0);
            EXPECT_EQ(axes, 1) << dir;
            EXPECT_FLOAT_EQ(off.magnitude(), 10) << dir;
        }
    }

    // The debug overlay's line of a type: its live count, its kind, its
    // flag letters and its texture's file name.
    TEST_F(Particles, TheOverlayLineCountsWhatWasSpawned)
    {
        loopi(12) newparticle(vec(i, 0, 0), vec(0, 0, 1), 1000, PART_FLAME, 0xFFFFFF, 1);
        particle_textcopy(vec(0, 0, 0), "hello", PART_TEXT, 1000, 0xFFFFFF, 2, 0);
        struct { int type; const char *line; } lines[] =
        {
            { PART_FLAME, "12\tpart(g,r,f) flames.png" },
            { PART_TEXT, "1\ttext(l) " },
            { PART_BLOOD, "0\tpart(m,r,f,c) blood.png" },
            { PART_LIGHTNING, "0\tlightning(g,t) lightning.jpg" },
        };
        for(const auto &l : lines)
        {
            char buf[260];
            particledebugline(l.type, buf, sizeof(buf));
            EXPECT_STREQ(buf, l.line);
        }
    }

    // Blood falling from 36 units above a floor leaves one decal of its
    // colour when it comes within a unit of the floor, and is gone; over
    // no floor it falls on and leaves none.
    TEST_F(Particles, BloodThatReachesTheFloorLeavesADecal)
    {
        for(bool floor : { true, false })
        {
            testworld::makeworld(10);
            if(floor) for(int x = 384; x < 640; x += 64) for(int y = 384; y < 640; y += 64) solidfaces(testworld::cellat(x, y, 0, 64));
            allchanged(false);
            initdecals();
            clearparticles();
            decalrenderer &blood = decalrendererof(DECAL_BLOOD);
            particle_splash(PART_BLOOD, 1, 10000, vec(512, 512, 100), 0x800000, 2, 1, 20, true, 0, false, 0);
            ASSERT_EQ(parts[PART_BLOOD]->count(), 1);
            // It falls t^2 / 200000 units in t ms: 36 units in about 2.7 s.
            for(int t = 0; t < 4000; t += 50)
            {
                lastmillis += 50;
                parts[PART_BLOOD]->update();
            }
            parts[PART_BLOOD]->update();
            EXPECT_EQ(blood.hasdecals(), floor ? 1 : 0) << floor;
            EXPECT_EQ(parts[PART_BLOOD]->count(), floor ? 0 : 1) << floor;
            if(floor && blood.hasdecals())
            {
                const decalinfo &d = blood.decals[blood.startdecal];
                EXPECT_EQ(d.color, bvec(0x80, 0, 0));
                // Laid on the floor's top: a square of radius twice the
                // drop's size (turned any way) where it came down.
                vec lo(1e9f), hi(-1e9f);
                for(int i = d.startvert; i != d.endvert; i = (i + 1) % blood.maxverts)
                {
                    const vec &p = blood.verts[i].pos;
                    EXPECT_EQ(p.z, 64);
                    lo.min(p);
                    hi.max(p);
                }
                EXPECT_LE(hi.x - lo.x, 2 * 4 * M_SQRT2 + 0.01f);
                EXPECT_LE(hi.y - lo.y, 2 * 4 * M_SQRT2 + 0.01f);
                EXPECT_LT(vec(lo).add(hi).mul(0.5f).dist(vec(512, 512, 64)), 32);
            }
        }
        testworld::makeworld(10);
    }

    // The ball's rim fades to nothing from outside and to a quarter from
    // inside, over a 64 x 64 disc of texels (x / 63 across).
    TEST_F(Particles, AnExplosionsRimFadesOutFromOutsideOnly)
    {
        struct { int x, y, outside, inside; } texels[] =
        {
            { 31, 31, 254, 254 }, { 32, 32, 254, 254 }, { 31, 32, 254, 254 },
            { 0, 0, 0, 63 }, { 63, 63, 0, 63 }, { 0, 63, 0, 63 }, { 31, 0, 0, 63 }, { 63, 32, 0, 63 },
        };
        for(const auto &t : texels)
        {
            EXPECT_EQ(explosionfade(t.x / 63.0f, t.y / 63.0f, false), t.outside) << t.x << ", " << t.y;
            EXPECT_EQ(explosionfade(t.x / 63.0f, t.y / 63.0f, true), t.inside) << t.x << ", " << t.y;
        }
        hemisphere h;
        EXPECT_EQ(h.numverts, int(hemisphere::NUMVERTS));
        EXPECT_EQ(h.numindices, int(hemisphere::NUMINDICES));
        loopi(h.numverts)
        {
            EXPECT_NEAR(h.verts[i].magnitude(), 1, 1e-5f) << i;
            EXPECT_GE(h.verts[i].z, 0) << i;
        }
    }

    // The sphere has 7 rings (6 stacks, the poles included) of 13 vertices
    // (12 slices, the seam's column twice): 91 vertices on the unit sphere;
    // each of the 72 cells is two triangles, 432 indices. Every triangle that
    // is not squeezed into a pole winds the same way seen from outside.
    TEST_F(Particles, TheExplosionSphereIsAUnitBallOfRingsAndStacks)
    {
        const int rings = 6 + 1, ringverts = 12 + 1;
        sphere b;
        ASSERT_EQ(b.numverts, rings * ringverts);
        ASSERT_EQ(b.numindices, 12 * 6 * 2 * 3);
        loopi(b.numverts)
        {
            const spherevert &v = b.verts[i];
            EXPECT_NEAR(v.pos.magnitude(), 1, 1e-5f) << i;
            EXPECT_NEAR(v.pos.z, cosf(M_PI * (i / ringverts) / 6), 1e-5f) << i;
            EXPECT_FLOAT_EQ(v.s, float(i % ringverts) / 12) << i;
            EXPECT_FLOAT_EQ(v.t, 1 - float(i / ringverts) / 6) << i;
        }
        int outward = 0, inward = 0;
        for(int i = 0; i < b.numindices; i += 3)
        {
            ASSERT_LT(b.indices[i], b.numverts);
            ASSERT_LT(b.indices[i + 1], b.numverts);
            ASSERT_LT(b.indices[i + 2], b.numverts);
            const vec &p0 = b.verts[b.indices[i]].pos, &p1 = b.verts[b.indices[i + 1]].pos, &p2 = b.verts[b.indices[i + 2]].pos;
            vec n = vec().cross(vec(p1).sub(p0), vec(p2).sub(p0));
            if(n.magnitude() < 1e-4f) continue;
            (n.dot(vec(p0).add(p1).add(p2)) > 0 ? outward : inward)++;
        }
        EXPECT_TRUE(!outward || !inward) << outward << " one way, " << inward << " the other";
        // The two poles' rows squeeze one triangle of each cell to nothing.
        EXPECT_EQ(outward + inward, 12 * 6 * 2 - 2 * 12);
    }

    // In edit mode every entity with a logic entity shows its type's icon
    // and its class name above it, each for one frame: the selected one in
    // the selection's orange, the others in white and green, a light in its
    // own colour (white when it has none).
    TEST_F(Particles, EditingShowsEveryEntitysIconAndName)
    {
        testsupport::restore<bool> editing(editmode, true);
        eval("entity_store.add('light', 10, { attr2 = 255, attr3 = 128, attr4 = 0 })");
        eval("entity_store.add('light', 11, { attr2 = 255, attr3 = 128, attr4 = 0 })");
        eval("entity_store.add('light', 12, { attr2 = 0, attr3 = 0, attr4 = 0 })");
        eval("entity_store.add('particle_effect', 13, { attr1 = 8 })");
        auto index = [](int uid)
        {
            CLogicEntity *le = LogicSystem::getLogicEntity(uid);
            return le && le->staticEntity ? entities::storage.find(le->staticEntity) : -1;
        };
        ASSERT_GE(index(10), 0);
        ASSERT_GE(index(13), 0);
        testsupport::restore<vector<int>> selection(entgroup);
        entgroup.setsize(0);
        entgroup.add(index(10));

        updateparticles();
        auto colours = [](int type)
        {
            std::multiset<int> found;
            for(int i = 0; const particle *p = parts[type]->particleat(i); i++)
                found.insert(p->color.x << 16 | p->color.y << 8 | p->color.z);
            return found;
        };
        EXPECT_EQ(colours(PART_EDIT_LIGHT), std::multiset<int>({ 0xFF4B19, 0xFF8000, 0xFFFFFF }));
        EXPECT_EQ(colours(PART_EDIT_PARTICLES), std::multiset<int>({ 0xFFFFFF }));
        EXPECT_EQ(colours(PART_TEXT), std::multiset<int>({ 0xFF4B19, 0x1EC850, 0x1EC850, 0x1EC850 }))
            << "an unknown effect shows no text of its own while editing";
        std::multiset<std::string> names;
        for(int i = 0; const particle *p = parts[PART_TEXT]->particleat(i); i++) names.insert(p->text);
        EXPECT_EQ(names, std::multiset<std::string>({ "@light", "@light", "@light", "@particle_effect" }));
    }

    // One particle per half unit of a trail, up to maxtrail, and at least
    // one; the first one step from the start.
    TEST_F(Particles, ATrailHasAParticlePerHalfUnit)
    {
        testsupport::restore<int> longest(maxtrail);
        maxtrail = 500;
        setbudget(1000);
        struct { float length; int made; } cases[] = { { 100, 200 }, { 300, 500 }, { 0, 1 }, { 0.2f, 1 } };
        for(const auto &c : cases)
        {
            clearparticles();
            particle_trail(PART_STEAM, 100, vec(10, 10, 10), vec(10 + c.length, 10, 10), 0xFFFFFF, 1, 0, false);
            EXPECT_EQ(parts[PART_STEAM]->count(), c.made) << c.length;
            float first = 1e9f;
            for(int i = 0; const particle *p = parts[PART_STEAM]->particleat(i); i++) first = min(first, p->o.x);
            EXPECT_FLOAT_EQ(first, 10 + c.length / c.made) << c.length;
        }
    }

    // A burst of ten or more has lifetimes falling evenly from three times
    // the fade to 1; a smaller one draws them; regfade gives each the fade.
    TEST_F(Particles, ASplashsLifetimesFallEvenlyAcrossTheBurst)
    {
        particle_splash(PART_SPARK, 20, 100, vec(0, 0, 0), 0xFFFFFF, 1, 10, 0, false, 0, false, 0);
        std::multiset<int> fades;
        for(int i = 0; const particle *p = parts[PART_SPARK]->particleat(i); i++) fades.insert(p->fade);
        std::multiset<int> even;
        loopi(20) even.insert(300 - i * 299 / 19);
        EXPECT_EQ(fades, even);
        EXPECT_EQ(*fades.rbegin(), 300);
        EXPECT_EQ(*fades.begin(), 1);

        struct { int num; bool regfade; int lo, hi; } cases[] = { { 5, false, 1, 300 }, { 20, true, 100, 100 }, { 5, true, 100, 100 } };
        for(const auto &c : cases)
        {
            clearparticles();
            particle_splash(PART_SPARK, c.num, 100, vec(0, 0, 0), 0xFFFFFF, 1, 10, 0, c.regfade, 0, false, 0);
            ASSERT_EQ(parts[PART_SPARK]->count(), c.num);
            for(int i = 0; const particle *p = parts[PART_SPARK]->particleat(i); i++)
            {
                EXPECT_GE(p->fade, c.lo) << c.num;
                EXPECT_LE(p->fade, c.hi) << c.num;
                EXPECT_LE(p->d.squaredlen(), 100) << "inside the radius";
            }
        }
    }

    TEST_F(Particles, FlamesFireballsAndShapesTakeTheirSizes)
    {
        canemit = true;
        regular_particle_flame(PART_FLAME, vec(0, 0, 0), 1.5f, 0.5f, 0xFFFFFF, 3, 2, 200, 600, 0);
        ASSERT_EQ(parts[PART_FLAME]->count(), 3);
        for(int i = 0; const particle *p = parts[PART_FLAME]->particleat(i); i++)
        {
            EXPECT_FLOAT_EQ(p->size, 1);
            EXPECT_EQ(p->d, vec(0, 0, 100));
            EXPECT_TRUE(fabs(p->o.x) <= 1.5f && fabs(p->o.y) <= 1.5f && p->o.z == 0);
            EXPECT_TRUE(p->fade >= 1 && p->fade <= 300);
        }

        particle_fireball(vec(1, 2, 3), 24, PART_EXPLOSION, -1, 0xFF8000, 4);
        ASSERT_EQ(parts[PART_EXPLOSION]->count(), 1);
        EXPECT_EQ(parts[PART_EXPLOSION]->particleat(0)->fade, 500);
        EXPECT_FLOAT_EQ(parts[PART_EXPLOSION]->particleat(0)->val, 20);

        // A cone of points: each flies at 200 from the apex through the
        // circle of radius r at height r, or the other way inverted.
        for(int dir : { 6, 6 | 0x20 })
        {
            clearparticles();
            regularshape(PART_SPARK, 10, 0xFFFFFF, dir, 30, 100, vec(0, 0, 0), 1, 0);
            ASSERT_EQ(parts[PART_SPARK]->count(), 30) << dir;
            for(int i = 0; const particle *p = parts[PART_SPARK]->particleat(i); i++)
            {
                EXPECT_NEAR(p->d.magnitude(), 200, 1e-3f) << dir;
                if(dir & 0x20)
                {
                    EXPECT_NEAR(p->o.z, 10, 1e-4f);
                    EXPECT_NEAR(vec(p->o.x, p->o.y, 0).magnitude(), 10, 1e-3f);
                    EXPECT_LT(p->d.z, 0);
                }
                else
                {
                    EXPECT_EQ(p->o, vec(0, 0, 0));
                    EXPECT_GT(p->d.z, 0);
                }
            }
        }
        // With the gate shut, shapes and flames wait.
        clearparticles();
        canemit = false;
        particle_explodesplash(vec(0, 0, 0), 100, PART_SPARK, 0xFFFFFF, 1, 0, 10);
        regular_particle_flame(PART_FLAME, vec(0, 0, 0), 1.5f, 0.5f, 0xFFFFFF, 3, 2, 200, 600, 0);
        EXPECT_EQ(live(), 0);
    }

    // A delay of n lets about one in n open gates emit; a shut gate none.
    TEST_F(Particles, ADelayedRegularSplashEmitsOnAShareOfTheGates)
    {
        setbudget(40000);
        seedMT(9);
        canemit = true;
        loopi(4000) regular_particle_splash(PART_SPARK, 1, 100, vec(0, 0, 0), 0xFFFFFF, 1, 10, 0, 4, false, 0);
        int made = parts[PART_SPARK]->count();
        EXPECT_GT(made, 800);
        EXPECT_LT(made, 1200);
        canemit = false;
        loopi(100) regular_particle_splash(PART_SPARK, 1, 100, vec(0, 0, 0), 0xFFFFFF, 1, 10, 0, 4, false, 0);
        EXPECT_EQ(parts[PART_SPARK]->count(), made);
        loopi(100) regular_particle_splash(PART_SPARK, 1, 100, vec(0, 0, 0), 0xFFFFFF, 1, 20, 0, 4, true, 0);
        EXPECT_EQ(parts[PART_SPARK]->count(), made + 100) << "hovering emits at once";
    }

    // A glow that follows a character ends when the character goes, so no
    // frame moves it by a body that is no more.
    TEST_F(Particles, ParticlesThatFollowABodyEndWithIt)
    {
        eval("entity_store.add('character', 2, { cn = 5 })");
        CLogicEntity *character = LogicSystem::getLogicEntity(2);
        ASSERT_TRUE(character && character->dynamicEntity);
        eval("CAPI.particle_flare(1, 2, 3, 4, 5, 6, 10000, " + std::to_string(PART_GLOW_TRACK) + ", 0xFFFFFF, 2, 0, 2)");
        eval("CAPI.particle_flare(1, 2, 3, 4, 5, 6, 10000, " + std::to_string(PART_GLOW_TRACK) + ", 0xFFFFFF, 2, 0, -1)");
        ASSERT_EQ(parts[PART_GLOW_TRACK]->count(), 2);
        eval("entity_store.del(2)");
        EXPECT_EQ(LogicSystem::getLogicEntity(2), nullptr);
        lastmillis++;
        parts[PART_GLOW_TRACK]->update();
        ASSERT_EQ(parts[PART_GLOW_TRACK]->count(), 1) << "only the glow without an owner stays";
        EXPECT_EQ(parts[PART_GLOW_TRACK]->particleat(0)->owner, nullptr);
    }
}
