// The client's particle and HUD family, called from Lua: the blood switch,
// the flare's owner, the colour scales, the damage kick and the HUD queue's
// defaults, seen where the calls land (the particle renderers, the lighting
// decal ring, the own player, the damage screen and the HUD queue).
#include "logictest.h"
#include "decal.h"
#include "renderdata.h"
#include "testworld.h"
#include "particles.h"
#include "client_system.h"
#include "hud_queue.h"
#include "physics.h"
#include "renderpasses.h"
#include "restore.h"
#include "localplayer.h"
#include "kx_lua.h"
#include "lighting.h"
#include "shader.h"
#include "logic_system.h"

#include <cstring>

namespace
{
    int position(const char *name)
    {
        loopv(lua::CAPI) if(lua::CAPI[i].n && !strcmp(lua::CAPI[i].n, name)) return i;
        return -1;
    }

    const char *const FAMILY[] =
    {
        "adddecal", "particle_splash", "regular_particle_splash", "particle_fireball", "particle_explodesplash",
        "particle_flare", "particle_flying_flare", "particle_trail", "particle_flame", "adddynlight",
        "particle_meter", "particle_text", "client_damage_effect", "showhudrect", "showhudimage", "showhudtext",
    };

    struct PartHud : LogicTest
    {
        dynent body;
        testsupport::restore<dynent *> ownplayer { player, &body };

        void SetUp() override
        {
            LogicTest::SetUp();
            particleinit();
            clearparticles();
        }

        static int live()
        {
            int n = 0;
            loopi(MAXPARTYPES) n += parts[i]->count();
            return n;
        }

        // Whether the chunk made any particle.
        bool spawns(const std::string &code)
        {
            clearparticles();
            eval(code);
            return live() > 0;
        }

        void TearDown() override
        {
            clearparticles();
            ClientSystem::cleanupHUD();
            LogicTest::TearDown();
        }
    };

    TEST_F(PartHud, SitsBetweenTheShaderAndGuiFamiliesInItsOrder)
    {
        int first = position("adddecal");
        ASSERT_GE(first, 0);
        EXPECT_EQ(first, position("clearpostfx") + 1);
        for(int i = 0; i < int(sizeof(FAMILY) / sizeof(FAMILY[0])); i++) EXPECT_EQ(position(FAMILY[i]), first + i) << FAMILY[i];
        EXPECT_EQ(position("font"), first + 16);
    }

    TEST_F(PartHud, EveryCallLogsItsName)
    {
        logger::current_level = logger::INFO;
        for(const char *name : FAMILY)
        {
            std::string log = output(std::string("pcall(CAPI.") + name + ", -1)");
            EXPECT_TRUE(contains(log, std::string("Registering Lua function: ") + name + "\r\n")) << log;
        }
    }

    TEST_F(PartHud, BloodOffHidesBloodSplashesOnly)
    {
        // The switch is the player's own setting, saved with the others.
        var::cvar *blood = var::get("blood");
        ASSERT_NE(blood, nullptr);
        EXPECT_EQ(blood->flags, VAR_PERSIST);
        EXPECT_EQ(std::vector<int>({ blood->minv.i, blood->maxv.i }), std::vector<int>({ 0, 1 }));

        // The hovering regular splash emits at once, whatever the gate.
        struct { int blood; const char *call; bool spawned; } cases[] =
        {
            { 0, "CAPI.particle_splash(0, 5, 100, 1, 2, 3, 0xFF0000, 2, 10, 50)", false },
            { 0, "CAPI.particle_splash()", false },
            { 0, "CAPI.regular_particle_splash(0, 5, 100, 1, 2, 3, 0xFF0000, 2, 20, 50, 0, true)", false },
            { 0, "CAPI.regular_particle_splash()", false },
            { 0, "CAPI.particle_splash(1, 5, 100, 1, 2, 3, 0xFF0000, 2, 10, 50)", true },
            { 0, "CAPI.regular_particle_splash(4, 5, 100, 1, 2, 3, 0xFF0000, 2, 20, 50, 0, true)", true },
            { 1, "CAPI.particle_splash(0, 5, 100, 1, 2, 3, 0xFF0000, 2, 10, 50)", true },
            { 1, "CAPI.regular_particle_splash(0, 5, 100, 1, 2, 3, 0xFF0000, 2, 20, 50, 0, true)", true },
        };
        for(const auto &c : cases)
        {
            eval("blood = " + std::to_string(c.blood));
            EXPECT_EQ(spawns(c.call), c.spawned) << "blood " << c.blood << ": " << c.call;
        }
        eval("blood = 1");
    }

    TEST_F(PartHud, AFlareFollowsOnlyAMovingBody)
    {
        eval("entity_store.add('character', 2, { cn = 5 })");
        eval("entity_store.add('static_entity', 3, { attr2 = -1 })");
        CLogicEntity *character = LogicSystem::getLogicEntity(2);
        ASSERT_TRUE(character && character->dynamicEntity);
        ASSERT_NE(LogicSystem::getLogicEntity(3), nullptr);

        struct { const char *owner; bool spawned; physent *follows; } cases[] =
        {
            { "-1", true, nullptr },
            { "2", true, character->dynamicEntity },
            { "3", false, nullptr },       // a world entity: no moving body
            { "4242", false, nullptr },    // no entity at all
            { "nil", false, nullptr },     // reads as 0, which no entity has
        };
        // A glow that follows its owner ends with the owner's tracked
        // particles, and only with them.
        for(const auto &c : cases)
        {
            clearparticles();
            std::string call = std::string("return pcall(CAPI.particle_flare, 1, 2, 3, 4, 5, 6, 100, ") +
                               std::to_string(PART_GLOW_TRACK) + ", 0xFFFFFF, 2, 0, " + c.owner + ")";
            std::vector<std::string> result;
            std::string log = capturestdout([&] { result = run(call); });
            ASSERT_FALSE(result.empty()) << c.owner;
            EXPECT_EQ(result[0], c.spawned ? "true" : "false") << c.owner;
            EXPECT_EQ(live(), c.spawned ? 1 : 0) << c.owner;
            if(c.spawned)
            {
                removetrackedparticles(c.follows ? c.follows : &body);
                parts[PART_GLOW_TRACK]->update();
                EXPECT_EQ(live(), c.follows ? 0 : 1) << c.owner;
            }
            else
            {
                EXPECT_TRUE(result.size() > 1 && contains(result[1], "moving body")) << c.owner;
                EXPECT_TRUE(contains(log, "ERROR")) << c.owner << ": " << log;
            }
        }
    }

    TEST_F(PartHud, TheDamageKickTiltsThePlayerFurtherFromLevel)
    {
        struct { float roll; int kick; float after; } cases[] =
        {
            { 3, 5, 13 }, { -3, 5, -13 }, { 3, -5, -7 }, { 0.5f, 0, 0.5f },
        };
        for(const auto &c : cases)
        {
            body.roll = c.roll;
            eval("CAPI.client_damage_effect(" + std::to_string(c.kick) + ", 0)");
            EXPECT_FLOAT_EQ(body.roll, c.after) << c.roll << " kicked by " << c.kick;
        }
        // From level the side is drawn at random: both come up.
        bool left = false, right = false;
        for(int i = 0; i < 64 && !(left && right); i++)
        {
            body.roll = 0;
            eval("CAPI.client_damage_effect(5, 0)");
            EXPECT_TRUE(body.roll == 10 || body.roll == -10) << body.roll;
            (body.roll > 0 ? right : left) = true;
        }
        EXPECT_TRUE(left && right);
    }

    TEST_F(PartHud, TheDamageAmountSetsHowLongTheScreenFlashes)
    {
        // Each point of damage lasts damagescreenfactor (7) ms, counted from
        // now, with the amount held to damagescreenmin..max (10..100).
        testsupport::restore<int> blend(damageblendmillis);
        struct { int amount, lasts; } cases[] = { { 0, 70 }, { 30, 210 }, { 5000, 700 } };
        for(const auto &c : cases)
        {
            damageblendmillis = 0;
            eval("CAPI.client_damage_effect(0, " + std::to_string(c.amount) + ")");
            EXPECT_EQ(damageblendmillis - lastmillis, c.lasts) << c.amount;
        }
    }

    TEST_F(PartHud, DecalsKeepTheLowByteAndLightsScaleTo255)
    {
        // A floor whose top lies a unit under the decal's centre.
        testworld::makeworld(10);
        solidfaces(testworld::cellat(0, 0, 0, 2));
        allchanged(false);
        initdecals();
        decalrenderer &scorch = decalrendererof(DECAL_SCORCH);
        eval("CAPI.adddecal(0, 1, 2, 3, 0, 0, 1, 4, 256, 0, 511, 0)");
        ASSERT_EQ(scorch.hasdecals(), 1);
        EXPECT_EQ(scorch.decals[scorch.startdecal].color, bvec(0, 0, 255));
        cleardecals();
        testworld::makeworld(10);

        // The lights come on with the next update; seen from the camera at
        // their centres, one in its fading phase (its colour), one in its
        // peak phase (its initial colour). The fixed-function path draws
        // them with three texture units.
        testsupport::restore<int> units(maxtmus, 4);
        dynent eye;
        testsupport::restore<dynent *> camera(camera1, &eye);
        eval("CAPI.adddynlight(1, 2, 3, 50, 255, 127.5, 0, 100, 0, 0, 10, 51, 0, 510)");
        eval("CAPI.adddynlight(600, 2, 3, 50, 0, 0, 0, 0, 100, 0, 10, 51, 0, 510)");
        updatedynlights();
        vec fading(0, 0, 0), peaking(0, 0, 0), dir;
        dynlightreaching(vec(1, 2, 3), fading, dir);
        dynlightreaching(vec(600, 2, 3), peaking, dir);
        // A channel within 0.001 above a multiple of 1/256 is raised by 0.001.
        EXPECT_TRUE(fading.dist(vec(1.001f, 0.501f, 0.001f)) < 1e-4f) << fading.x << " " << fading.y << " " << fading.z;
        EXPECT_TRUE(peaking.dist(vec(0.201f, 0.001f, 2.001f)) < 1e-4f) << peaking.x << " " << peaking.y << " " << peaking.z;
        cleardynlights();
    }

    TEST_F(PartHud, HudItemsQueueWithFullAlphaUnlessGiven)
    {
        eval("CAPI.showhudrect(0.1, 0.2, 0.3, 0.4, 0xFF0000)");
        eval("CAPI.showhudrect(0, 0, 1, 1, 0x00FF00, 0.25)");
        eval("CAPI.showhudimage('data/hud/icon.png', 0.5, 0.6, 0.1, 0.2, 0x0000FF)");
        eval("CAPI.showhudtext('score', 0.7, 0.8, 2, 0xFFFFFF)");
        eval("CAPI.showhudtext()");

        using namespace ClientSystem;
        ASSERT_EQ(queuedHUDRects.length(), 2);
        const queuedHUDRect &r = queuedHUDRects[0];
        EXPECT_EQ(vec4(r.x1, r.y1, r.x2, r.y2), vec4(0.1f, 0.2f, 0.3f, 0.4f));
        EXPECT_EQ(r.color, 0xFF0000);
        EXPECT_FLOAT_EQ(r.alpha, 1.0f);
        EXPECT_FLOAT_EQ(queuedHUDRects[1].alpha, 0.25f);

        ASSERT_EQ(queuedHUDImages.length(), 1);
        const queuedHUDImage &i = queuedHUDImages[0];
        EXPECT_STREQ(i.tex, "data/hud/icon.png");
        EXPECT_EQ(vec4(i.centerX, i.centerY, i.width, i.height), vec4(0.5f, 0.6f, 0.1f, 0.2f));
        EXPECT_EQ(i.color, 0x0000FF);
        EXPECT_FLOAT_EQ(i.alpha, 1.0f);

        ASSERT_EQ(queuedHUDTexts.length(), 2);
        EXPECT_STREQ(queuedHUDTexts[0].text, "score");
        EXPECT_EQ(vec(queuedHUDTexts[0].x, queuedHUDTexts[0].y, queuedHUDTexts[0].scale), vec(0.7f, 0.8f, 2));
        EXPECT_EQ(queuedHUDTexts[0].color, 0xFFFFFF);
        EXPECT_STREQ(queuedHUDTexts[1].text, "");
    }
}
