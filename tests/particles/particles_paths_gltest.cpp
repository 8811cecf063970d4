// Effects that scripts spawn, drawn in a 64 x 64 window by the client's own
// frame: a camera looks along +y at an empty world in black fog, and each
// effect is put 100 units ahead where the projection puts it in its own part
// of the screen (with a 90 degree view, an offset k at depth 100 lands k / 100
// of the half screen from the centre; +x is to the left, as the view looks
// along +y with z up). Each part shows its effect's colour, and only once the
// effect is there.
#include "cameraworld.h"
#include "shaderenv.h"
#include "particles.h"
#include "editscene.h"
#include "entities.h"
#include "kx_lua.h"
#include "message_system.h"
#include "stdoutcapture.h"
#include "rendertext.h"
#include "editor.h"
#include "shader.h"
#include "editentry.h"
#include "renderpasses.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <string>

namespace
{
    using cameraworld::cameratest;
    const int W = shaderenv::WIDTH, H = shaderenv::HEIGHT;
    const vec EYE(512, 300, 512);

    struct effect
    {
        const char *what;
        std::string call;
        int x, z;                    // offsets from the line of sight, 100 ahead
        bool (*colour)(const std::vector<unsigned char> &);
        int type, count;
    };

    bool white(const std::vector<unsigned char> &p) { return p[0] > 120 && p[1] > 120 && p[2] > 120; }
    bool green(const std::vector<unsigned char> &p) { return p[1] > 100 && p[0] < p[1] / 2 && p[2] < p[1] / 2; }
    bool red(const std::vector<unsigned char> &p) { return p[0] > 100 && p[1] < p[0] / 2 && p[2] < p[0] / 2; }
    bool blue(const std::vector<unsigned char> &p) { return p[2] > 100 && p[0] < p[2] / 2 && p[1] < p[2] / 2; }
    bool orange(const std::vector<unsigned char> &p) { return p[0] > 100 && p[1] > 20 && p[2] < p[0] / 2; }
    // Red light only: the faint sprites of a lens flare added to black.
    bool onlyred(const std::vector<unsigned char> &p) { return p[0] > 40 && p[1] < 10 && p[2] < 10; }

    std::string at(int x, int z, int ahead = 100)
    {
        return std::to_string(EYE.x + x) + ", " + std::to_string(EYE.y + ahead) + ", " + std::to_string(EYE.z + z);
    }

    struct drawtest : cameratest
    {
        void SetUp() override
        {
            cameratest::SetUp();
            particleinit();
            clearparticles();
            // The client's own font, for the floating text.
            ASSERT_TRUE(lua::engine.execf_discard("data/cfg/font.lua"));
            ASSERT_TRUE(setfont("default"));
            run("fogcolour = 0");
            shaderenv::clearconsole();
            fov = 90;
            place(EYE, 0);
        }

        void TearDown() override
        {
            run("fogcolour = 0x8099B3");
            clearparticles();
            cameratest::TearDown();
        }

        static void run(const std::string &code) { ASSERT_TRUE(lua::engine.exec_discard(code.c_str())) << code; }

        // Whether some pixel in the 13 x 13 square around the effect's
        // place matches.
        static bool shows(const effect &e)
        {
            int cx = W / 2 - e.x * (W / 2) / 100, cy = H / 2 - e.z * (H / 2) / 100;
            for(int y = max(cy - 6, 0); y <= min(cy + 6, H - 1); y++)
                for(int x = max(cx - 6, 0); x <= min(cx + 6, W - 1); x++)
                    if(e.colour(shaderenv::pixel(x, y))) return true;
            return false;
        }
    };

    TEST_F(drawtest, eachspawnedeffectshowsinitsownplace)
    {
        const effect effects[] =
        {
            { "splash", "CAPI.particle_splash(" + std::to_string(PART_SPARK) + ", 20, 2000, " + at(-50, 45) +
                        ", 0xFFFFFF, 3, 6, 0)", -50, 45, white, PART_SPARK, 20 },
            { "trail", "CAPI.particle_trail(" + std::to_string(PART_EDIT) + ", 2000, " + at(-6, 45) + ", " + at(6, 45) +
                       ", 0x00FF00, 2, 0)", 0, 45, green, PART_EDIT, 24 },
            { "text", "CAPI.particle_text(" + at(50, 40) + ", 'MMM', " + std::to_string(PART_TEXT) + ", 2000, 0xFF0000, 30, 0)",
                      50, 45, red, PART_TEXT, 1 },
            { "meter", "CAPI.particle_meter(" + at(-50, -45) + ", 1, " + std::to_string(PART_METER) + ", 2000)",
                       -50, -45, white, PART_METER, 1 },
            { "fireball", "CAPI.particle_fireball(" + at(0, -45) + ", 8, " + std::to_string(PART_EXPLOSION) +
                          ", 2000, 0xFF8000, 6)", 0, -45, orange, PART_EXPLOSION, 1 },
            { "lightning", "CAPI.particle_flare(" + at(40, -35) + ", " + at(60, -55) + ", 2000, " +
                           std::to_string(PART_LIGHTNING) + ", 0x4040FF, 4, 0, -1)", 50, -45, blue, PART_LIGHTNING, 1 },
        };
        lastmillis = 1000;
        shaderenv::drawframe();
        for(const effect &e : effects) EXPECT_FALSE(shows(e)) << e.what << " before it was spawned";
        for(const effect &e : effects) run(e.call);
        for(const effect &e : effects) EXPECT_EQ(parts[e.type]->count(), e.count) << e.what;
        lastmillis += 20;
        shaderenv::drawframe();
        for(const effect &e : effects) EXPECT_TRUE(shows(e)) << e.what;
        for(const effect &e : effects) EXPECT_EQ(parts[e.type]->count(), e.count) << e.what << " after a frame";
    }

    // A fireball of radius R straight ahead at distance D is a ball whose
    // outline subtends asin(R / D) from the eye; with a 90 degree view that
    // is tan(asin(R / D)) = R / sqrt(D^2 - R^2) of the half screen. Its rim
    // fades out, so it is brightest in the middle, still shows halfway out
    // and shows nothing well beyond the outline (the fixed path's surface
    // wobbles out by a quarter at most). From inside, the ball fills the
    // screen: the fade seen from inside never drops below a quarter.
    TEST_F(drawtest, afireballcoverswhereitsballprojects)
    {
        const float R = 24, D = 100;
        const float radius = (W / 2) * R / sqrtf(D * D - R * R);
        int &twod = var::get("explosion2d")->curv.i;
        // Every program of the family builds on the shader path.
        if(shaderenv::glslpath())
        {
            for(const char *dims : { "2d", "3d" })
                for(const char *kind : { "", "glare", "soft", "soft8", "softrect", "soft8rect" })
                {
                    EXPECT_NE(lookupshaderbyname(("explosion" + std::string(dims) + kind).c_str()), nullptr) << dims << kind;
                }
        }
        auto brightness = [](int x, int y) { std::vector<unsigned char> p = shaderenv::pixel(x, y); return p[0] + p[1] + p[2]; };
        auto fireball = [&](const std::string &where)
        {
            clearparticles();
            run("CAPI.particle_fireball(" + where + ", " + std::to_string(R) + ", " + std::to_string(PART_EXPLOSION) +
                ", 2000, 0xFF8000, " + std::to_string(R) + ")");
            lastmillis += 20;
        };
        lastmillis = 1000;
        for(int mode : { 0, 1 })
        {
            twod = mode;
            fireball(at(0, 0, D));
            shaderenv::drawframe();
            int cx = W / 2, cy = H / 2, far = int(radius * 1.4f) + 1;
            EXPECT_TRUE(orange(shaderenv::pixel(cx, cy))) << "explosion2d " << mode;
            // The fire's own texture varies the middle; from halfway out
            // the ball only dims towards its rim, through several shades.
            for(int dir : { -1, 1 })
            {
                std::set<int> shades;
                for(int k = 1; k < far; k++)
                {
                    int b = brightness(cx + dir * k, cy);
                    if(k > radius / 2)
                    {
                        EXPECT_LE(b, brightness(cx + dir * (k - 1), cy)) << dir * k << ", explosion2d " << mode;
                    }
                    if(b) shades.insert(b);
                }
                EXPECT_GT(brightness(cx + dir * int(radius / 2), cy), 0) << "explosion2d " << mode;
                // The sphere does not wobble: its rim has faded by nine tenths out.
                if(shaderenv::glslpath() && !mode)
                {
                    EXPECT_LT(brightness(cx + dir * int(radius * 0.9f), cy) * 4, brightness(cx, cy)) << "no rim fade";
                }
                EXPECT_GE(shades.size(), 3u) << "a flat disc, explosion2d " << mode;
            }
            for(int d : { -far, far })
            {
                EXPECT_EQ(brightness(cx + d, cy), 0) << d << ", explosion2d " << mode;
                EXPECT_EQ(brightness(cx, cy + d), 0) << d << ", explosion2d " << mode;
            }
            // The camera inside the same ball.
            fireball(at(0, 0, 0));
            shaderenv::drawframe();
            for(int y : { 1, H / 2, H - 2 }) for(int x : { 1, W / 2, W - 2 })
                EXPECT_GT(brightness(x, y), 60) << x << ", " << y << " from inside, explosion2d " << mode;
        }
        twod = 0;
    }

    // The sphere's rim fade is laid across it facing the camera whichever
    // way the camera looks at it: 100 ahead along the view, the ball is as
    // bright to the left, right, top and bottom of its middle (the middle
    // of a 64 x 64 screen falls between pixels 31 and 32), within what its
    // fire texture varies, and dims outwards. The hemisphere's wobbling
    // surface has no such even rim.
    TEST_F(drawtest, thespheresfadefacesthecamerafromeveryside)
    {
        if(!shaderenv::glslpath()) GTEST_SKIP() << "the sphere is the shader path's";
        auto brightness = [](int x, int y) { std::vector<unsigned char> p = shaderenv::pixel(x, y); return p[0] + p[1] + p[2]; };
        lastmillis = 1000;
        for(float yaw : { 0.0f, 90.0f, 200.0f })
            for(float pitch : { 0.0f, 40.0f, -70.0f })
            {
                place(EYE, yaw, pitch);
                clearparticles();
                particle_fireball(vec(EYE).add(vec(yaw * RAD, pitch * RAD).mul(100)), 24, PART_EXPLOSION, 2000, 0xFF8000, 24);
                lastmillis += 20;
                shaderenv::drawframe();
                int last = INT_MAX;
                for(int d : { 5, 6, 7 })
                {
                    int b[4] = { brightness(32 - d, 32), brightness(31 + d, 32), brightness(32, 32 - d), brightness(32, 31 + d) };
                    int lo = *std::min_element(b, b + 4), hi = *std::max_element(b, b + 4);
                    EXPECT_LE(hi - lo, 64) << "yaw " << yaw << ", pitch " << pitch << ", " << d << " out";
                    EXPECT_LT(hi, last) << "yaw " << yaw << ", pitch " << pitch << ", " << d << " out";
                    last = lo;
                }
            }
        place(EYE, 0);
        clearparticles();
    }

    // A lens-flare entity at the centre of the view throws its chain there,
    // in the colour of the low bytes of its attributes.
    TEST_F(drawtest, alensflareentityshowsitschain)
    {
        extentity *e = &editscene::addentity(ET_PARTICLES, vec(EYE).add(vec(0, 100, 0)), 32, 0x1FF, 0x100, 0x100);
        clearparticleemitters();
        lastmillis = 1000;
        shaderenv::drawframe();
        updateparticles();
        EXPECT_EQ(parts[PART_LENS_FLARE]->count(), 1);
        shaderenv::drawframe();
        EXPECT_TRUE(onlyred(shaderenv::pixel(W / 2, H / 2)));
        entities::storage.removeobj(e);
        delete e;
        clearparticleemitters();
        updateparticles();
        EXPECT_EQ(parts[PART_LENS_FLARE]->count(), 0);
    }

    // The player who takes edit mode logs in before the world is made. The
    // main menu is then down, and the HUD (the crosshair, the edit cursor
    // at the centre of the view) would cover what the tests look at.
    struct editdrawtest : editentry::loggedin<drawtest>
    {
        void SetUp() override
        {
            loggedin::SetUp();
            hidehud = 1;
        }

        void TearDown() override
        {
            hidehud = 0;
            loggedin::TearDown();
        }
    };

    // A map's glow entity shows in play, and in edit mode while
    // showparticles is on.
    TEST_F(editdrawtest, amapsglowshowsinplayandwhileeditingwhenasked)
    {
        extentity *e = &editscene::addentity(ET_PARTICLES, vec(EYE).add(vec(0, 100, 0)), 79, 0x0F0, 10);
        int &show = var::get("showparticles")->curv.i, oldshow = show;
        struct { bool editing; int show; bool shows; } cases[] =
        {
            { false, 0, true }, { true, 1, true }, { true, 0, false },
        };
        for(const auto &c : cases)
        {
            clearparticles();
            ASSERT_TRUE(user.edit(c.editing));
            show = c.show;
            lastmillis += 20;
            shaderenv::drawframe();
            updateparticles();
            shaderenv::drawframe();
            EXPECT_EQ(green(shaderenv::pixel(W / 2, H / 2)), c.shows) << "editing " << c.editing << ", showparticles " << c.show;
        }
        show = oldshow;
        entities::storage.removeobj(e);
        delete e;
        clearparticleemitters();
    }

    // Effects with ends and sizes far beyond the world, and ones with no
    // length at all, are drawn without harm: the frames end without a GL
    // error (and, in the sanitized build, without undefined arithmetic).
    TEST_F(drawtest, farandemptyeffectsdrawwithoutharm)
    {
        const char *calls[] =
        {
            "CAPI.particle_flare(512, 400, 512, 1e30, -1e30, 1e30, 2000, %d, 0xFFFFFF, 4, 0, -1)",
            "CAPI.particle_flare(512, 400, 512, 512, 400, 512, 2000, %d, 0xFFFFFF, 4, 0, -1)",
            "CAPI.particle_fireball(512, 400, 512, 1e30, %d, 2000, 0xFFFFFF, 1e30)",
            "CAPI.particle_text(512, 400, 512, 'far', %d, 2000, 0xFFFFFF, 1e30, 0)",
            "CAPI.particle_trail(%d, 2000, 512, 400, 512, 1e30, 400, 512, 0xFFFFFF, 2, 0)",
        };
        int types[] = { PART_LIGHTNING, PART_STREAK, PART_EXPLOSION, PART_TEXT, PART_SPARK };
        lastmillis = 1000;
        for(const char *call : calls) for(int type : types)
        {
            defformatstring(code)(call, type);
            run(code);
        }
        loopi(3)
        {
            lastmillis += 20;
            shaderenv::drawframe();
        }
    }

    // A splash that the server sends, with a count and a life far beyond
    // what a frame can carry, is held to the budget and drawn where the
    // message puts it (positions come in sixteenths of a unit).
    TEST_F(drawtest, asplashfromtheserverisheldanddrawn)
    {
        capturestdout([] { MessageSystem::MessageManager::registerAll(); });
        vector<uchar> v;
        for(int f : { int(PART_SPARK), INT_MAX, INT_MAX, int(EYE.x * 16), int((EYE.y + 100) * 16), int((EYE.z + 45) * 16) })
            putint(v, f);
        ucharbuf p(v.getbuf(), v.length());
        lastmillis = 1000;
        shaderenv::drawframe();
        const effect splash = { "splash from the server", "", 0, 45, white, PART_SPARK, 0 };
        EXPECT_FALSE(shows(splash));
        EXPECT_TRUE(MessageSystem::MessageManager::receive(1032, 0, 1, p));
        EXPECT_GT(parts[PART_SPARK]->count(), 0);
        EXPECT_LE(parts[PART_SPARK]->count(), maxparticles);
        // Spread a little, so that the sparks cover whole pixels.
        lastmillis += 200;
        shaderenv::drawframe();
        EXPECT_TRUE(shows(splash));
        MessageSystem::MessageManager::clear();
    }
}
