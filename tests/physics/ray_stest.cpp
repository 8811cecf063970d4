// Rays through generated octrees: misses, zero rays, the floor below the
// world, deep worlds with many levels, starting inside geometry, the cell
// shapes after an edit, line of sight and shadow rays on sky faces.
#include "phystest.h"
#include "physics.h"
#include "movement.h"
#include "octa.h"

namespace
{
    using namespace physicstest;

    struct rays : phystestbase {};

    // The whole octant below (512, 512, 512) is solid.
    void lowoctant() { octatest::solidcell(0, 0, 0, 512); }

    TEST_F(rays, downontoasolidoctant)
    {
        lowoctant();
        hitsurface = vec(0, 0, 0);
        // The walk stops 0.1 past the boundary it crossed.
        float d = raycube(vec(100, 100, 600), vec(0, 0, -1), 0, RAY_CLIPMAT);
        EXPECT_NEAR(d, 88, 0.11f);
        EXPECT_EQ(hitsurface, vec(0, 0, 1));
    }

    // A ray lying on the boundary between two cells, with a direction that
    // leans off it by a rounding error only (a sun at yaw 90 has such a
    // y), still stops at the wall both cells hold.
    TEST_F(rays, arayalongacellboundarystopsatthewall)
    {
        for(int y = 256; y < 768; y += 64) for(int z = 64; z < 256; z += 64) octatest::solidcell(448, y, z, 64);
        vec dir(-0.7071068f, -4.371139e-8f, 0.7071068f);
        vec start = vec(dir).add(vec(576.5f, 512, 64));
        EXPECT_LT(raycube(start, dir, 0, RAY_CLIPMAT), 200);
        EXPECT_LT(shadowray(start, dir, 1e16f, RAY_SHADOW), 200);
        vec up(0, 4.371139e-8f, 1);
        EXPECT_NEAR(raycube(vec(480, 512, 10), up, 0, RAY_CLIPMAT), 54, 0.2f);
    }

    TEST_F(rays, missesandzerorays)
    {
        lowoctant();
        EXPECT_EQ(raycube(vec(100, 100, 600), vec(0, 0, 0)), 0);
        // From outside, pointing away: no cell is touched.
        EXPECT_EQ(raycube(vec(-10, 100, 100), vec(-1, 0, 0)), -1);
        EXPECT_EQ(raycube(vec(-10, 100, 100), vec(-1, 0, 0), 50), 50);
        // From outside towards the world: enters and hits the octant.
        EXPECT_NEAR(raycube(vec(-10, 100, 100), vec(1, 0, 0)), 10, 0.11f);
        // Nothing in the way up to the radius: the answer is at least it.
        EXPECT_GE(raycube(vec(100, 100, 600), vec(0, 0, 1), 50), 50);
        vec hit;
        EXPECT_EQ(raycubepos(vec(100, 100, 600), vec(0, 0, 1), hit, 50), 50);
        EXPECT_EQ(hit, vec(100, 100, 650));
    }

    TEST_F(rays, nonfiniterayssmissthewholeworld)
    {
        lowoctant();
        EXPECT_EQ(raycube(vec(NAN, 100, 600), vec(0, 0, -1)), -1);
        EXPECT_EQ(raycube(vec(100, 100, 600), vec(INFINITY, 0, -1), 20), 20);
        vec floor(7, 7, 7);
        EXPECT_EQ(rayfloor(vec(100, 100, NAN), floor), -1);
    }

    TEST_F(rays, rayfloorbelowandonflatground)
    {
        lowoctant();
        vec floor(7, 7, 7);
        EXPECT_EQ(rayfloor(vec(100, 100, 0), floor), -1);
        EXPECT_EQ(rayfloor(vec(100, 100, -5), floor), -1);
        EXPECT_EQ(floor, vec(7, 7, 7));
        EXPECT_NEAR(rayfloor(vec(100, 100, 520), floor), 8, 0.11f);
        EXPECT_EQ(floor, vec(0, 0, 1));
        // Beyond the radius the floor is left alone.
        floor = vec(7, 7, 7);
        EXPECT_GE(rayfloor(vec(100, 100, 900), floor, 0, 10), 10);
        EXPECT_EQ(floor, vec(7, 7, 7));
    }

    TEST_F(rays, startinginsidesolid)
    {
        lowoctant();
        EXPECT_EQ(raycube(vec(100, 100, 100), vec(0, 0, 1)), 0);
        // Skipping the first hit, the ray leaves the world through the top.
        float d = raycube(vec(100, 100, 100), vec(0, 0, 1), 0, RAY_CLIPMAT | RAY_SKIPFIRST);
        EXPECT_NEAR(d, 1024 - 100, 1);
    }

    TEST_F(rays, deepworldwithmanylevels)
    {
        // A 65536 world with one unit cube: sixteen levels down.
        octatest::makeworld(16);
        octatest::solidcell(40000, 40000, 100, 1);
        float d = raycube(vec(40000.5f, 40000.5f, 60000), vec(0, 0, -1));
        EXPECT_NEAR(d, 60000 - 101, 0.2f);
        // Beside it the ray goes down to the bottom of the world.
        EXPECT_NEAR(raycube(vec(40001.5f, 40000.5f, 60000), vec(0, 0, -1)), 60000, 0.5f);
    }

    TEST_F(rays, shapeafteraneditisseenafterareset)
    {
        // A cell of 16 filled to 4/8 of its height: top at z 8.
        octatest::heightcell(64, 64, 0, 16, 4);
        EXPECT_NEAR(raycube(vec(72, 72, 100), vec(0, 0, -1)), 92, 0.2f);
        cube &c = octatest::cellat(64, 64, 0, 16);
        loopi(4) c.edges[8 + i] = edgemake(0, 6);
        resetclipplanes();
        EXPECT_NEAR(raycube(vec(72, 72, 100), vec(0, 0, -1)), 88, 0.2f);
    }

    TEST_F(rays, lineofsight)
    {
        lowoctant();
        vec hit;
        EXPECT_TRUE(raycubelos(vec(600, 600, 600), vec(610, 610, 610), hit));
        EXPECT_EQ(hit, vec(610, 610, 610));
        EXPECT_FALSE(raycubelos(vec(100, 100, 600), vec(100, 100, 400), hit));
        EXPECT_NEAR(hit.z, 512, 0.11f);
    }

    TEST_F(rays, skyfacesletshadowraysthrough)
    {
        cube &c = octatest::solidcell(64, 64, 0, 16);
        octatest::settextures(c, DEFAULT_SKY);
        EXPECT_EQ(shadowray(vec(72, 72, 100), vec(0, 0, -1), 500, RAY_SHADOW | RAY_SKIPSKY), 500);
        EXPECT_NEAR(shadowray(vec(72, 72, 100), vec(0, 0, -1), 500, RAY_SHADOW), 84, 0.11f);
        octatest::settextures(c, DEFAULT_GEOM);
        EXPECT_NEAR(shadowray(vec(72, 72, 100), vec(0, 0, -1), 500, RAY_SHADOW | RAY_SKIPSKY), 84, 0.11f);
        // A worker's own cache answers the same.
        ShadowRayCache *cache = newshadowraycache();
        resetshadowraycache(cache);
        EXPECT_NEAR(shadowray(cache, vec(72, 72, 100), vec(0, 0, -1), 500, RAY_SHADOW), 84, 0.11f);
        freeshadowraycache(cache);
        EXPECT_EQ(cache, nullptr);
    }
}
