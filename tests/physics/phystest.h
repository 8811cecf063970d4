// Worlds and bodies for the physics tests: generated octrees, a body of a
// chosen kind and shape, a map model with a fixed box bound to a world
// entity, and a script state for the script functions.
#ifndef KORVEX_TEST_PHYSTEST_H
#define KORVEX_TEST_PHYSTEST_H

#include "octaworld.h"
#include "physics.h"
#include "model.h"
#include "logic_system.h"
#include "entities.h"
#include "world.h"

#include <gtest/gtest.h>
#include <string>

namespace physicstest
{
    // A model whose collision box is given: centre offset and half sizes.
    struct boxmodel : model
    {
        vec center, radius;

        boxmodel(const vec &center, const vec &radius) : center(center), radius(radius) {}
        void calcbb(int frame, vec &c, vec &r) override { c = center; r = radius; }
        void render(int anim, int basetime, int basetime2, const vec &o, float yaw, float pitch, dynent *d,
                    modelattach *a, const vec &color, const vec &dir, float trans) override {}
        bool load() override { return true; }
        const char *name() const override { return "box"; }
        int type() const override { return MDL_OBJ; }
    };

    // A body at o of the given kind and collision shape, alive, of the
    // default size (radius 4.1, 14 below the eyes, 1 above).
    physent body(const vec &o, int type = ENT_PLAYER, int collidetype = COLLIDE_ELLIPSE);

    // A map-model world entity at o with yaw attr1, bound to a logic entity
    // of unique id uid whose model is m, linked into the octree.
    extentity *mapmodel(int uid, const vec &o, int yaw, model *m, int flags = 0);

    // A player record of the game module for client number cn, alive at o
    // and bound to a logic entity of unique id uid; and its removal.
    fpsent *addclient(int cn, int uid, const vec &o);
    void dropclient(int cn);

    // The frame clock as a test sets it, put back when the object goes.
    struct millis
    {
        int saved = lastmillis;
        ~millis() { lastmillis = saved; }
    };

    // Every test gets an empty world of 1024 with no entities and no
    // gravity, and a fresh script state whose entity store gives every
    // entity a table; eval runs Lua text through it. The start-up world is
    // given back.
    struct phystestbase : octatest::worldtest
    {
        void SetUp() override;
        void TearDown() override;
        std::string eval(const std::string &code);
    };
    typedef phystestbase scriptphystest;
}

#endif
