// A sky box whose six sides are flat colours, set by a script as a map's
// settings are: from the middle of an empty world (all sky), looking along
// each axis shows the colour of the side that lies that way (lf at -x, rt
// at +x, ft at -y, bk at +y, dn below, up above), and the box turned by
// yawsky 180 shows the opposite sides. Names that leave the data tree are
// refused and keep the sky as it was.
#include "cameraworld.h"
#include "shaderenv.h"
#include "scriptrun.h"
#include "physics.h"
#include "sky.h"
#include "renderpasstargets.h"
#include "kx_vars.h"

#include <string>

namespace
{
    using namespace vaworlds;
    const int W = shaderenv::WIDTH, H = shaderenv::HEIGHT;

    struct side { const char *name; uchar r, g, b; };
    const side sides[6] =
    {
        { "lf", 255, 0, 0 }, { "rt", 0, 255, 0 }, { "ft", 0, 0, 255 },
        { "bk", 255, 255, 0 }, { "dn", 0, 255, 255 }, { "up", 255, 0, 255 },
    };

    struct skytest : cameraworld::cameratest
    {
        void SetUp() override
        {
            cameratest::SetUp();
            for(const side &s : sides)
                shaderenv::solidimage(std::string("fixturesky_") + s.name + ".png", 4, 4, s.r, s.g, s.b);
            setsky("test/fixturesky");
            fov = 60;
        }

        void TearDown() override
        {
            scriptrun::eval("CAPI.setvar('yawsky', 0)");
            cameratest::TearDown();
        }

        static std::string setsky(const std::string &name)
        {
            shaderenv::clearconsole();
            scriptrun::eval("CAPI.setvar('skybox', '" + name + "')");
            return shaderenv::console();
        }

        // The side of the box a direction points at: its largest component.
        static int sideof(const vec &d)
        {
            int axis = 0;
            loopk(3) if(fabsf(d[k]) > fabsf(d[axis])) axis = k;
            return 2 * axis + (d[axis] > 0 ? 1 : 0);
        }

        std::vector<unsigned char> centre(float yaw, float pitch)
        {
            place(vec(512, 512, 512), yaw, pitch);
            shaderenv::drawframe();
            return shaderenv::pixel(W / 2, H / 2);
        }
    };

    const struct { float yaw, pitch; } views[] = { { 0, 0 }, { 90, 0 }, { 180, 0 }, { 270, 0 }, { 0, 89 }, { 0, -89 } };

    TEST_F(skytest, eachaxisseesitsside)
    {
        allchanged(false);
        for(auto &v : views)
        {
            vec dir;
            vecfromyawpitch(v.yaw, v.pitch, 1, 0, dir);
            const side &s = sides[sideof(dir)];
            EXPECT_EQ(centre(v.yaw, v.pitch), std::vector<unsigned char>({ s.r, s.g, s.b }))
                << "yaw " << v.yaw << " pitch " << v.pitch << " should see " << s.name;
        }
    }

    TEST_F(skytest, turnedhalfwaytheboxshowstheoppositesides)
    {
        allchanged(false);
        scriptrun::eval("CAPI.setvar('yawsky', 180)");
        for(auto &v : views)
        {
            if(v.pitch) continue;
            vec dir;
            vecfromyawpitch(v.yaw, v.pitch, 1, 0, dir);
            const side &s = sides[sideof(dir) ^ 1];
            EXPECT_EQ(centre(v.yaw, v.pitch), std::vector<unsigned char>({ s.r, s.g, s.b })) << "yaw " << v.yaw;
        }
    }

    TEST_F(skytest, namesoutsidethedatatreearerefused)
    {
        allchanged(false);
        const char *bad[] = { "../fixturesky", "/tmp/fixturesky", "test/../../fixturesky", "<mad:1/0/0>test/fixturesky" };
        for(const char *name : bad)
        {
            std::string log = setsky(name);
            EXPECT_NE(log.find("skybox refused"), std::string::npos) << name << ": " << log;
            const side &s = sides[3];
            EXPECT_EQ(centre(0, 0), std::vector<unsigned char>({ s.r, s.g, s.b })) << name << " kept the sky";
        }
    }

    TEST_F(skytest, amissingsidegivesoneerrorandtheplaceholder)
    {
        std::string log = setsky("test/nosuchsky");
        for(const side &s : sides)
        {
            std::string line = std::string("could not load sky texture data/test/nosuchsky_") + s.name;
            EXPECT_NE(log.find(line), std::string::npos) << log;
        }
    }

    TEST_F(skytest, thefogdomecoversthehorizonbyitsopacity)
    {
        // A green dome of one opacity from ring to top (fogdomemin equal to
        // fogdomemax) over the sky: looking level along +y the centre shows
        // the dome's share of green over the bk side's yellow.
        allchanged(false);
        scriptrun::eval("CAPI.setvar('fogdomecolour', 0x00FF00)");
        const float opacities[] = { 0, 0.5f, 1 };
        for(float a : opacities)
        {
            scriptrun::eval("CAPI.setvar('fogdomemax', " + std::to_string(a) + ") CAPI.setvar('fogdomemin', " +
                            std::to_string(a) + ")");
            std::vector<unsigned char> c = centre(0, 0);
            const side &s = sides[3];
            EXPECT_NEAR(c[0], s.r * (1 - a), 3) << a;
            EXPECT_NEAR(c[1], s.g * (1 - a) + 255 * a, 3) << a;
            EXPECT_NEAR(c[2], s.b * (1 - a), 3) << a;
        }
        scriptrun::eval("CAPI.setvar('fogdomemax', 0) CAPI.setvar('fogdomemin', 0) CAPI.setvar('fogdomecolour', 0)");
    }

    TEST_F(skytest, yawmasksfollowtheturn)
    {
        // lf rt ft bk dn up are bits 0..5.
        struct { int faces, yaw; float spin; int turned; } cases[] =
        {
            { 0x01, 0, 0, 0x01 }, { 0x01, 360, 0, 0x01 },
            { 0x03, 180, 0, 0x03 }, { 0x04, 180, 0, 0x08 }, { 0x01, 180, 0, 0x02 },
            { 0x01, 90, 0, 0x04 }, { 0x01, 270, 0, 0x08 },
            { 0x01, 45, 0, 0x0F }, { 0x10, 45, 0, 0x10 }, { 0x21, 0, 1, 0x2F },
        };
        for(auto &c : cases) EXPECT_EQ(yawskyfaces(c.faces, c.yaw, c.spin), c.turned) << c.faces << " yaw " << c.yaw;
    }

    // On the shader path only the brightest part of the sky glares: a sky of
    // grey 230 gets brighter with glare on, one of grey 150 stays as it is.
    TEST_F(skytest, onlyabrightskyglares)
    {
        allchanged(false);
        var::get("glaresize")->set(6, true, true);
        struct { int grey; bool glares; } cases[] = { { 230, true }, { 150, false } };
        for(auto &c : cases)
        {
            std::string name = "glaresky" + std::to_string(c.grey);
            for(const side &s : sides) shaderenv::solidimage(name + "_" + s.name + ".png", 4, 4, c.grey, c.grey, c.grey);
            setsky("test/" + name);
            var::get("glare")->set(0, true, true);
            std::vector<unsigned char> plain = centre(0, 89);
            var::get("glare")->set(1, true, true);
            std::vector<unsigned char> glared = centre(0, 89);
            var::get("glare")->set(0, true, true);
            EXPECT_EQ(plain, std::vector<unsigned char>(3, uchar(c.grey))) << c.grey;
            if(c.glares && shaderenv::glslpath()) EXPECT_GT(glared[0], plain[0] + 20) << c.grey;
            else EXPECT_EQ(glared, plain) << c.grey;
        }
        EXPECT_EQ(bool(glaretarget().rendertex), shaderenv::glslpath());
        cleanupglare();
        var::get("glaresize")->set(8, true, true);
        setsky("test/fixturesky");
    }
}
