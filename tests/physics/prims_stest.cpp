// The closed-form collision tests of a body against one box or cylinder:
// touching, the face chosen, the depth allowances and the face mask.
#include "phystest.h"

namespace
{
    using namespace physicstest;

    struct prims : octatest::worldtest
    {
        void SetUp() override
        {
            octatest::worldtest::SetUp();
            wall = vec(0, 0, 0);
            inside = false;
        }
    };

    const vec STILL(0, 0, 0);

    // A box 4 by 4 half-wide, 8 tall, standing on the origin.
    bool box(physent &d, const vec &dir, uchar visible = 0xFF) { return rectcollide(&d, dir, vec(0, 0, 0), 4, 4, 8, 0, visible); }

    TEST_F(prims, rectcollidetouchingisoverlap)
    {
        physent d = body(vec(4.0f + 4.1f, 0, 10), ENT_PLAYER, COLLIDE_AABB);
        EXPECT_FALSE(box(d, STILL));
        EXPECT_EQ(wall, vec(1, 0, 0));
        d.o.x += 0.001f;
        EXPECT_TRUE(box(d, STILL));
    }

    TEST_F(prims, topallowanceisathirdoftheheight)
    {
        // H = 15; the box top is at 8; the feet are 14 below the eyes.
        const float H = 15;
        struct { float sink; int type; bool blocked; } cases[] = {
            { 0.3f * H, ENT_PLAYER, true },
            { 0.4f * H, ENT_PLAYER, false },
            { 0.4f * H, ENT_INANIMATE, true },
        };
        for(auto c : cases)
        {
            physent d = body(vec(0, 0, 8 - c.sink + 14), c.type, COLLIDE_AABB);
            inside = false;
            bool free = box(d, vec(0, 0, -1));
            EXPECT_EQ(!free, c.blocked) << c.sink << " type " << c.type;
            if(c.blocked) EXPECT_EQ(wall, vec(0, 0, 1));
            else EXPECT_TRUE(inside);
        }
    }

    TEST_F(prims, stillbodypicksthefacebypositionandthemask)
    {
        physent d = body(vec(-8, 0, 12), ENT_PLAYER, COLLIDE_AABB);
        EXPECT_FALSE(box(d, STILL));
        EXPECT_EQ(wall, vec(-1, 0, 0));
        // Without the -x face the y faces are tried next.
        EXPECT_FALSE(box(d, STILL, 0xFF & ~(1 << O_LEFT)));
        EXPECT_EQ(wall, vec(0, 1, 0));
        inside = false;
        EXPECT_TRUE(box(d, STILL, 0));
        EXPECT_TRUE(inside);
    }

    TEST_F(prims, turnedboxblocksonitslocalxface)
    {
        // Yaw 90 turns the box's local +x face toward world +y.
        physent d = body(vec(0, 7.6f, 10));
        EXPECT_FALSE(ellipserectcollide(&d, vec(0, -1, 0), vec(0, 0, 0), vec(0, 0, 0), 90, 4, 2, 8, 0));
        EXPECT_NEAR(wall.x, 0, 1e-5f);
        EXPECT_NEAR(wall.y, 1, 1e-5f);
        // Moving away from it is free: the body only overlaps.
        inside = false;
        EXPECT_TRUE(ellipserectcollide(&d, vec(0, 1, 0), vec(0, 0, 0), vec(0, 0, 0), 90, 4, 2, 8, 0));
        EXPECT_TRUE(inside);
    }

    TEST_F(prims, cylindersblockalongthelinebetweentheircentres)
    {
        physent d = body(vec(0, 0, 10));
        // Centres 7 apart, radii 4.1 and 4: overlapping by 1.1.
        EXPECT_FALSE(ellipsecollide(&d, vec(1, 0, 0), vec(7, 0, 10), vec(0, 0, 0), 0, 4, 4, 5, 5));
        EXPECT_NEAR(wall.x, -1, 1e-5f);
        EXPECT_TRUE(ellipsecollide(&d, vec(1, 0, 0), vec(8.2f, 0, 10), vec(0, 0, 0), 0, 4, 4, 5, 5));
        // Vertically apart: a gap above the obstacle's top frees at once.
        EXPECT_TRUE(ellipsecollide(&d, STILL, vec(0, 0, -30), vec(0, 0, 0), 0, 4, 4, 5, 5));
    }
}
