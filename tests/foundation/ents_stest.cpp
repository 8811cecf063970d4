// World entity and body records: stored layout, defaults and resets.
#include "cube.h"
#include "ragdoll.h"
#include <gtest/gtest.h>

#include <cstddef>

// An entity is filled by a raw memcpy from stored bytes, so its memory layout is the file format.
// Three floats take 12 bytes, five shorts 10 and two single bytes 2, which makes 24 with no
// padding. Reordering or widening a field would shift whatever follows it in records already
// saved.
TEST(Entity, StoredRecordIs24BytesInFieldOrder)
{
    EXPECT_EQ(sizeof(entity), 24u);
    struct fieldcase { const char *name; size_t offset, expect; };
    const fieldcase cases[] =
    {
        { "o", offsetof(entity, o), 0 },
        { "attr1", offsetof(entity, attr1), 12 },
        { "attr2", offsetof(entity, attr2), 14 },
        { "attr3", offsetof(entity, attr3), 16 },
        { "attr4", offsetof(entity, attr4), 18 },
        { "attr5", offsetof(entity, attr5), 20 },
        { "type", offsetof(entity, type), 22 },
        { "reserved", offsetof(entity, reserved), 23 },
    };
    for(const fieldcase &c : cases) EXPECT_EQ(c.offset, c.expect) << c.name;

    // a little-endian record as a map file holds it
    const uchar record[24] =
    {
        0, 0, 0x80, 0x3f,  0, 0, 0, 0x40,  0, 0, 0x40, 0x40,   // 1, 2, 3
        0xff, 0xff,  2, 0,  0, 0x80,  0xff, 0x7f,  5, 0,      // -1, 2, -32768, 32767, 5
        ET_SPOTLIGHT, 9,
    };
    // No bytes are swapped, so the expected values hold on a little-endian host: 0, 0, 0x80, 0x3f
    // reads as 0x3f800000, the float 1, and 0, 0x80 as the signed short -32768.
    entity e;
    memcpy(&e, record, sizeof(e));
    EXPECT_EQ(e.o, vec(1, 2, 3));
    EXPECT_EQ(e.attr1, -1);
    EXPECT_EQ(e.attr3, -32768);
    EXPECT_EQ(e.attr4, 32767);
    EXPECT_EQ(e.attr5, 5);
    // Written as a number rather than as ET_SPOTLIGHT, because the stored byte has to stay 7 even
    // if the enumeration is edited.
    EXPECT_EQ(e.type, 7);
    EXPECT_EQ(e.reserved, 9);
}

// Literal numbers pin the enumerators: inserting a new one in the middle of a list shifts those
// after it and fails here.
TEST(Entity, Enumerations)
{
    EXPECT_EQ(ET_EMPTY, 0);
    EXPECT_EQ(ET_SPOTLIGHT, 7);
    EXPECT_EQ(ENT_BOUNCE, 4);
    EXPECT_EQ(CS_SPECTATOR, 5);
    EXPECT_EQ(PHYS_BOUNCE, 7);
    EXPECT_EQ(PHYS_STEP_DOWN, 6);
    EXPECT_EQ(COLLIDE_ELLIPSE, 2);
    // An OR of 15 means the four flags together cover the lowest four bits and no higher ones.
    EXPECT_EQ(F_NOVIS | F_NOSHADOW | F_NOCOLLIDE | F_ANIM, 15);
}

TEST(Extentity, Defaults)
{
    extentity e;
    // Here and in light.millis the unset value is -1 and not 0, so zero-filled memory is no
    // substitute for the constructor.
    EXPECT_EQ(e.uniqueId, -1);
    EXPECT_EQ(e.light.color, vec(1, 1, 1));
    EXPECT_EQ(e.light.dir, vec(0, 0, 1));
    EXPECT_EQ(e.light.millis, -1);
    EXPECT_FALSE(e.visible);
    EXPECT_EQ(e.flags, 0);
    EXPECT_EQ(e.attached, nullptr);
    EXPECT_FALSE(e.spawned);
    EXPECT_FALSE(e.inoctanode);
}

TEST(Physent, Defaults)
{
    physent p;
    EXPECT_EQ(p.o, vec(0.0f));
    EXPECT_EQ(p.vel, vec(0.0f));
    EXPECT_EQ(p.falling, vec(0.0f));
    EXPECT_EQ(p.deltapos, vec(0.0f));
    EXPECT_EQ(p.newpos, vec(0.0f));
    EXPECT_EQ(p.yaw, 0);
    EXPECT_EQ(p.maxspeed, 100);
    EXPECT_FLOAT_EQ(p.radius, 4.1f);
    EXPECT_FLOAT_EQ(p.xradius, 4.1f);
    EXPECT_FLOAT_EQ(p.yradius, 4.1f);
    EXPECT_EQ(p.eyeheight, 14);
    EXPECT_EQ(p.aboveeye, 1);
    EXPECT_EQ(p.zmargin, 0);
    EXPECT_EQ(p.floor, vec(0, 0, 1));
    EXPECT_EQ(p.physstate, PHYS_FALL);
    EXPECT_EQ(p.state, CS_ALIVE);
    EXPECT_EQ(p.editstate, CS_ALIVE);
    EXPECT_EQ(p.type, ENT_PLAYER);
    EXPECT_EQ(p.collidetype, COLLIDE_ELLIPSE);
    EXPECT_FALSE(p.jumping);
    EXPECT_FALSE(p.blocked);
    EXPECT_TRUE(p.moving);
    EXPECT_EQ(p.onplayer, nullptr);
    EXPECT_EQ(p.lastmove, 0);
    EXPECT_EQ(p.lastmoveattempt, 0);
}

// Each field starts with a value unlike its default, so a field that reset misses, or one it
// wrongly touches, shows up below.
TEST(Physent, ResetClearsMovementOnly)
{
    physent p;
    p.o = vec(10, 20, 30);
    p.yaw = 45;
    p.vel = vec(1, 2, 3);
    p.falling = vec(0, 0, -50);
    p.physstate = PHYS_FLOOR;
    p.floor = vec(0, 0.6f, 0.8f);
    p.timeinair = 700;
    p.inwater = 3;
    p.move = 1;
    p.strafe = -1;
    p.jumping = true;
    p.state = CS_EDITING;
    p.reset();
    EXPECT_EQ(p.vel, vec(0.0f));
    EXPECT_EQ(p.falling, vec(0.0f));
    EXPECT_EQ(p.physstate, PHYS_FALL);
    EXPECT_EQ(p.floor, vec(0, 0, 1));
    EXPECT_EQ(p.timeinair, 0);
    EXPECT_EQ(p.inwater, 0);
    EXPECT_EQ(p.move, 0);
    EXPECT_EQ(p.strafe, 0);
    EXPECT_EQ(p.o, vec(10, 20, 30));
    EXPECT_EQ(p.yaw, 45);
    // The plain physent reset leaves jumping set. A dynent differs: its stopmoving clears the
    // flag, as the trackedbody test expects.
    EXPECT_TRUE(p.jumping);
    EXPECT_EQ(p.state, CS_EDITING);
}

TEST(Physent, PositionsAndInterpolation)
{
    physent p;
    p.o = vec(1, 2, 20);
    // With the default eyeheight of 14, the feet are at 20 - 14 = 6, and the argument is added on
    // top, giving 7. headpos adds its argument straight to o.z, 20 + 2 = 22, without aboveeye.
    EXPECT_EQ(p.feetpos(), vec(1, 2, 6));
    EXPECT_EQ(p.feetpos(1), vec(1, 2, 7));
    EXPECT_EQ(p.headpos(2), vec(1, 2, 22));
    p.deltapos = vec(3, 3, 3);
    p.resetinterp();
    EXPECT_EQ(p.newpos, p.o);
    EXPECT_EQ(p.deltapos, vec(0.0f));
}

TEST(Dynent, Defaults)
{
    dynent d;
    loopi(MAXANIMPARTS)
    {
        const animinterpinfo &a = d.animinterp[i];
        EXPECT_EQ(a.prev.speed, 100);
        EXPECT_EQ(a.cur.speed, 100);
        EXPECT_EQ(a.cur, animinfo());
        EXPECT_EQ(a.lastswitch, -1);
        EXPECT_EQ(a.lastmodel, nullptr);
    }
    EXPECT_EQ(d.ragdoll, nullptr);
    EXPECT_EQ(d.query, nullptr);
    EXPECT_EQ(d.occluded, 0);
    EXPECT_EQ(d.lastrendered, 0);
    EXPECT_EQ(d.light.millis, -1);
    EXPECT_FALSE(d.k_left || d.k_right || d.k_up || d.k_down || d.jumping);
    EXPECT_EQ(d.physstate, PHYS_FALL);

    animinfo a, b;
    // varseed takes part in the comparison, so two otherwise equal animations with different seeds
    // count as different.
    b.varseed = 1;
    EXPECT_NE(a, b);
}

// A body of the game that keeps its own movement state; reset must reach
// its stopmoving through the virtual slot.
struct trackedbody : dynent
{
    int stops = 0;
    // The base version still has to run, since it clears the keys and movement that the test
    // checks after the reset.
    void stopmoving() override { dynent::stopmoving(); stops++; }
};

TEST(Dynent, ResetStopsThroughTheVirtualSlot)
{
    trackedbody t;
    t.k_left = t.k_up = t.jumping = true;
    t.move = -1;
    t.vel = vec(5, 0, 0);
    // The call goes through a physent pointer, so the override is reached only by virtual
    // dispatch. A count of exactly 1 also rules out a second stop within one reset.
    physent *p = &t;
    p->reset();
    EXPECT_EQ(t.stops, 1);
    EXPECT_FALSE(t.k_left || t.k_up || t.jumping);
    EXPECT_EQ(t.move, 0);
    EXPECT_EQ(t.vel, vec(0.0f));
}

TEST(Dynent, RagdollIsReleasedWithTheBody)
{
    dynent d;
    d.ragdoll = new ragdolldata;
    cleanragdoll(&d);
    // The pointer must be null after the release, or the destructor of d would meet a ragdoll that
    // is already gone.
    EXPECT_EQ(d.ragdoll, nullptr);

    // deleted through its base: the leak checker sees a ragdoll left behind
    physent *p = new dynent;
    ((dynent *)p)->ragdoll = new ragdolldata;
    // Deleting a dynent through a physent pointer is defined only because the base destructor is
    // virtual.
    delete p;
}

// The yaw moves by multiples of 360 until it lies within 180 degrees of the given angle: 725 - 720
// = 5, and -1000 + 1080 = 80 when the target is 90. Exactly 180 away is left alone.
TEST(Dynent, NormalizeYawByWholeTurns)
{
    struct yawcase { float yaw, angle, expect; };
    static const yawcase cases[] =
    {
        { 10, 0, 10 },
        { 190, 0, -170 },
        { -190, 0, 170 },
        { 180, 0, 180 },
        { 725, 0, 5 },
        { 10, 720, 730 },
        { -1000, 90, 80 },
    };
    for(const yawcase &c : cases)
    {
        dynent d;
        d.yaw = c.yaw;
        d.normalize_yaw(c.angle);
        EXPECT_NEAR(d.yaw, c.expect, 1e-3f) << c.yaw << " near " << c.angle;
    }
    // a wild angle from the network ends without looping for ever
    dynent d;
    // Neighbouring floats near 1e30 lie far more than 360 apart, so subtracting one turn changes
    // nothing and a loop that waits for the range would not end. The comparison below also fails
    // for a NaN.
    d.yaw = 1e30f;
    d.normalize_yaw(0);
    EXPECT_TRUE(d.yaw <= 1e30f);

    // With the defaults this is 0 + 1 + 4 = 5.
    EXPECT_EQ(d.abovehead().z, d.o.z + d.aboveeye + 4);
}
