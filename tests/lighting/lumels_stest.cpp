// calclight on the fixture world: the floor's lumels hold what the light
// formulas and the geometry give, worked out here apart from the
// lightmapper: in full view of the point light, in the wall's shadow from
// it, lit only by the sky, inside the spot light's cone.
#include "lightfixture.h"
#include "octa.h"
#include "stdoutcapture.h"

namespace
{
    using namespace lighttest;

    struct lumels : lightworld
    {
        std::string output;

        void light(int quality)
        {
            output = capturestdout([&] { calclight(quality); });
        }

        void expectlumel(const char *what, float x, float y)
        {
            SCOPED_TRACE(what);
            litlumel l = floorlumelat(x, y);
            ASSERT_TRUE(l.found);
            // Half a lumel at 32/16 units a lumel.
            floorlumel want = expectedlumel(l.pos, 1);
            // A uniform face keeps one lumel, within the colour tolerance of
            // each of its lumels.
            int tolerance = l.w == 1 && l.h == 1 ? lighterrortolerance() : 1;
            loopk(3)
                EXPECT_NEAR(l.colour[k], want.value[k], tolerance)
                    << "channel " << k << " at " << l.pos.x << " " << l.pos.y << " direct " << want.direct[k]
                    << " sky " << want.sky[k];
        }

        static int lighterrortolerance() { return (var::get("lighterror")->curv.i + 1) / 2 + 1; }
    };

    TEST_F(lumels, thefloorholdswhatthelightsthesunandtheskygive)
    {
        light(-1);
        EXPECT_NE(output.find("generated "), std::string::npos) << output;
        ASSERT_GT(lightmaps.length(), 0);
        // In full view of the point light and the sun.
        expectlumel("in view", 256, 448);
        // Behind the wall from the point light, in view of the sun.
        expectlumel("wall's shadow", 768, 512);
        // Behind the wall from the point light and from the sun.
        expectlumel("sky only", 576, 512);
        // Under the spot light, inside its cone.
        expectlumel("spot", 808, 256);
        // Under the spot light, just outside its cone.
        expectlumel("outside the cone", 768 + 112, 256);
    }

    // Behind the wall the point light (and near the wall the sun) are gone:
    // each such lumel is darker than it would be without the wall, and as
    // dark as the light that is left gives.
    TEST_F(lumels, thewallcastsitsshadow)
    {
        light(-1);
        for(const vec2 &at : { vec2(768, 512), vec2(576, 512) })
        {
            litlumel l = floorlumelat(at.x, at.y);
            floorlumel shadowed = expectedlumel(l.pos, 1), open = expectedlumel(l.pos, 1, false);
            EXPECT_LT(shadowed.value[0] + 8, open.value[0]) << at.x;
            EXPECT_NEAR(l.colour[0], shadowed.value[0], 1) << at.x;
        }
    }

    TEST_F(lumels, aqualityoutsidetherangeisrefused)
    {
        light(2);
        EXPECT_NE(output.find("valid range for calclight quality is -1..1"), std::string::npos) << output;
        EXPECT_EQ(lightmaps.length(), 0);
    }

    // Nothing lit: no lights, no sky, no sun gives no pages and says so.
    TEST(lumelsunlit, aworldwithoutlightgetsnopages)
    {
        buildworld();
        loopv(entities::storage) entities::storage[i]->type = ET_EMPTY;
        setvar("sunlight", 0);
        setvar("skylight", 0);
        std::string out = capturestdout([] { calclight(-1); });
        EXPECT_EQ(lightmaps.length(), 0);
        EXPECT_NE(out.find("generated 0 lightmaps using 0% of 0 textures"), std::string::npos) << out;
        clearworld();
    }
}
