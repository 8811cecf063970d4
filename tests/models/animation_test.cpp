// The choice of frames for a draw: an animation word and its times turned
// into two frames and the blend between them, the variant of an animation
// list, the secondary animation, and the smooth blend from one animation
// to the next kept in the entity's records, against the formulas worked
// out by hand.
#include "animmodel.h"
#include "models.h"

#include <gtest/gtest.h>

namespace
{
    struct framegroup : animmodel::meshgroup
    {
        int frames;
        explicit framegroup(int frames) : frames(frames) {}
        int totalframes() const override { return frames; }
    };

    struct testmodel : animmodel
    {
        testmodel() : animmodel("animtest") {}
        bool load() override { return true; }
        int type() const override { return MDL_OBJ; }
    };

    struct animation : ::testing::Test
    {
        testmodel model;
        framegroup group{ 40 };
        animmodel::part *p = nullptr;
        int savedmillis = lastmillis;

        void SetUp() override
        {
            p = new animmodel::part(&model, 0);
            p->meshes = &group;
            model.parts.add(p);
        }

        void TearDown() override
        {
            p->meshes = nullptr;
            lastmillis = savedmillis;
        }

        void addanim(int num, int frame, int range, float speed, int priority = 0)
        {
            animmodel::animspec &s = p->animlist(0, num, true)->add();
            s.frame = frame;
            s.range = range;
            s.speed = speed;
            s.priority = priority;
        }

        animmodel::animpos frames(int anim, int basetime, dynent *d = nullptr, int basetime2 = 0)
        {
            animinfo info;
            EXPECT_TRUE(p->calcanim(0, anim, basetime, basetime2, d, -1, info));
            animmodel::animpos pos;
            pos.setframes(info);
            return pos;
        }
    };
}

TEST_F(animation, aloopingrangewrapsatitsend)
{
    // Frame 10, range 4, 10 frames a second (100 ms each), started at 1000:
    // at 1350, 3.5 frames in: frame 13 blending half way to 10.
    addanim(ANIM_FORWARD, 10, 4, 10);
    lastmillis = 1350;
    animmodel::animpos pos = frames(ANIM_FORWARD | ANIM_LOOP, 1000);
    EXPECT_EQ(pos.fr1, 13);
    EXPECT_EQ(pos.fr2, 10);
    EXPECT_FLOAT_EQ(pos.t, 0.5f);
    // A full turn later the same frames come round again.
    lastmillis = 1750;
    pos = frames(ANIM_FORWARD | ANIM_LOOP, 1000);
    EXPECT_EQ(pos.fr1, 13);
    EXPECT_EQ(pos.fr2, 10);
    // Without the loop it stays on the last frame.
    pos = frames(ANIM_FORWARD, 1000);
    EXPECT_EQ(pos.fr1, 13);
    EXPECT_EQ(pos.fr2, 13);
}

TEST_F(animation, playdirectionsandsingleframes)
{
    addanim(ANIM_IDLE, 5, 5, 10);
    // Backwards and looping: 9, 8, 7, 6, 5, then 9 again.
    const int expect[] = { 9, 8, 7, 6, 5, 9 };
    for(int k = 0; k < 6; k++)
    {
        lastmillis = 1000 + 100 * k;
        EXPECT_EQ(frames(ANIM_IDLE | ANIM_LOOP | ANIM_REVERSE, 1000).fr1, expect[k]) << k;
    }
    lastmillis = 5000;
    EXPECT_EQ(frames(ANIM_IDLE | ANIM_END, 1000).fr1, 9);
    EXPECT_EQ(frames(ANIM_IDLE | ANIM_START, 1000).fr1, 5);
    // A start in the future shows the first frame, not a negative one.
    lastmillis = 100;
    animmodel::animpos early = frames(ANIM_IDLE, 1000);
    EXPECT_EQ(early.fr1, 5);
    EXPECT_EQ(early.t, 0);
    early = frames(ANIM_IDLE | ANIM_SETTIME, -500);
    EXPECT_EQ(early.fr1, 5);
}

TEST_F(animation, aloopstartedatzerorunsfromtheentitysseed)
{
    addanim(ANIM_IDLE, 0, 10, 10);
    dynent d;
    uint seed = uint(size_t(&d));
    lastmillis = 2000;
    animinfo info;
    ASSERT_TRUE(p->calcanim(0, ANIM_IDLE | ANIM_LOOP, 0, 0, &d, -1, info));
    EXPECT_EQ(info.basetime, -int(seed & 0xFFF));
}

TEST_F(animation, variantsandsecondaryanimations)
{
    addanim(ANIM_IDLE, 0, 2, 10);
    addanim(ANIM_IDLE, 2, 2, 10);
    addanim(ANIM_PAIN, 20, 3, 10, 5);
    addanim(ANIM_JUMP, 30, 3, 10, 0);
    dynent d;
    uint seed = uint(size_t(&d));
    lastmillis = 1000;
    animinfo a, b;
    ASSERT_TRUE(p->calcanim(0, ANIM_IDLE, 100, 0, &d, -1, a));
    ASSERT_TRUE(p->calcanim(0, ANIM_IDLE, 100, 0, &d, -1, b));
    EXPECT_EQ(a.frame, b.frame) << "the same seed and start, the same variant";
    EXPECT_EQ(a.frame, (seed + 100) % 2 ? 2 : 0);
    ASSERT_TRUE(p->calcanim(0, ANIM_IDLE, 101, 0, &d, -1, b));
    EXPECT_NE(a.frame, b.frame) << "another start can pick the other";
    // A secondary of higher priority wins and runs on the second time.
    ASSERT_TRUE(p->calcanim(0, ANIM_IDLE | (ANIM_PAIN << ANIM_SECONDARY), 100, 777, &d, -1, a));
    EXPECT_EQ(a.frame, 20);
    EXPECT_EQ(a.basetime, 777);
    // One of equal priority does not.
    ASSERT_TRUE(p->calcanim(0, ANIM_IDLE | (ANIM_JUMP << ANIM_SECONDARY), 100, 777, &d, -1, a));
    EXPECT_LT(a.frame, 4);
    EXPECT_EQ(a.basetime, 100);
}

TEST_F(animation, animationsbeyondthenamedonesareselectablebynumber)
{
    addanim(100, 30, 5, 10);
    lastmillis = 1000;
    EXPECT_EQ(frames(100 | ANIM_END, 0).fr1, 34);
    // A number without a list falls back to the default frame.
    EXPECT_EQ(frames(101, 0).fr1, 0);
    // All frames of the group.
    animinfo info;
    ASSERT_TRUE(p->calcanim(0, ANIM_ALL, 0, 0, nullptr, -1, info));
    EXPECT_EQ(info.range, 40);
}

TEST_F(animation, framesoutsidethegroupskipthepart)
{
    addanim(ANIM_IDLE, 38, 6, 10);
    animinfo info;
    ASSERT_TRUE(p->calcanim(0, ANIM_IDLE, 0, 0, nullptr, -1, info));
    EXPECT_EQ(info.range, 2) << "cut to the frames there are";
    group.frames = 30;
    EXPECT_FALSE(p->calcanim(0, ANIM_IDLE, 0, 0, nullptr, -1, info)) << "a first frame past the end is not drawn";
}

TEST_F(animation, theentityblendsfromoneanimationtothenext)
{
    addanim(ANIM_IDLE, 0, 4, 10);
    addanim(ANIM_FORWARD, 10, 4, 10);
    addanim(ANIM_JUMP, 20, 4, 10);
    dynent d;
    animmodel::animstate as[MAXANIMPARTS];
    auto draw = [&](int anim, int at)
    {
        lastmillis = at;
        EXPECT_TRUE(p->calcanimstates(anim, 0, 0, &d, as));
        d.lastrendered = lastmillis;
    };
    draw(ANIM_IDLE | ANIM_LOOP, 1000);
    EXPECT_EQ(as[0].interp, 1) << "the first draw has nothing to blend from";
    draw(ANIM_IDLE | ANIM_LOOP, 1050);
    draw(ANIM_FORWARD | ANIM_LOOP, 1100);
    draw(ANIM_FORWARD | ANIM_LOOP, 1160);
    // 60 ms into the 150 ms blend: 0.4 of the new, 0.6 of idle's frames.
    EXPECT_FLOAT_EQ(as[0].interp, 60 / 150.0f);
    EXPECT_GE(as[0].cur.fr1, 10);
    EXPECT_LT(as[0].prev.fr1, 4);
    // Switching again within half the blend time keeps blending from idle.
    draw(ANIM_JUMP | ANIM_LOOP, 1170);
    EXPECT_LT(as[0].prev.fr1, 4);
    EXPECT_GE(as[0].cur.fr1, 20);
    EXPECT_EQ(as[0].interp, 0);
    // Once the blend time has passed only the current one shows.
    draw(ANIM_JUMP | ANIM_LOOP, 1400);
    EXPECT_EQ(as[0].interp, 1);
    // Not drawn for longer than the blend time: the next change snaps.
    draw(ANIM_IDLE | ANIM_LOOP, 2000);
    EXPECT_EQ(as[0].interp, 1);
}
