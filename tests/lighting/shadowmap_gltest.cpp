// The overhead shadow map on both render paths: a square caster over a
// floor darkens the floor where the shadow direction carries it down, and
// nowhere else; the map's texture matrix takes the caster and that floor
// point to the same texel. With no caster nothing receives a shadow. Models
// drawn through the model front end as the game's pass draws its
// characters cast theirs away from the light, at once or batched; those
// that ask for no shadow, hidden ones and those out of the map's reach
// leave the picture as it was.
#include "game.h"
#include "geomfixture.h"
#include "screenpoint.h"
#include "lighting.h"
#include "model.h"
#include "models.h"
#include "renderdata.h"
#include "restore.h"
#include "vtxarray.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{
    using namespace geomtest;

    const int FLOORTOP = 320, HALF = 24;
    const vec CASTER(512, 532, 400);

    int castersdrawn = 0;

    // The caster as a model would draw itself while the map is drawn: told
    // to the map first, then drawn in the caster shader on the shader path.
    void drawsquare()
    {
        if(!addshadowmapcaster(CASTER, HALF * M_SQRT2, 1)) return;
        castersdrawn++;
        if(shaderenv::glslpath())
        {
            // Opaque: it covers the texels it is drawn on wholly.
            setenvparamf("shadowintensity", SHPARAM_VERTEX, 1, 1);
            if(Shader *s = lookupshaderbyname("shadowmapcaster")) s->set();
        }
        GLboolean culled = glIsEnabled(GL_CULL_FACE);
        glDisable(GL_CULL_FACE);
        glBegin(GL_TRIANGLE_STRIP);
        glVertex3f(CASTER.x - HALF, CASTER.y - HALF, CASTER.z);
        glVertex3f(CASTER.x + HALF, CASTER.y - HALF, CASTER.z);
        glVertex3f(CASTER.x - HALF, CASTER.y + HALF, CASTER.z);
        glVertex3f(CASTER.x + HALF, CASTER.y + HALF, CASTER.z);
        glEnd();
        if(culled) glEnable(GL_CULL_FACE);
    }

    void drawnothing() {}

    // Casters told to the map at heights against the map's focus: only
    // those between the focus and the depth range below it count.
    std::vector<std::pair<float, bool>> heights;
    std::vector<bool> taken;

    void tellheights()
    {
        for(const auto &h : heights) taken.push_back(addshadowmapcaster(vec(CASTER.x, CASTER.y, h.first), HALF, 1));
    }

    // A model drawn while the map is drawn, as the game's pass draws a
    // character: through the model front end, with a body of the game's
    // kind, at once or inside a batch.
    struct modelcaster
    {
        const char *name;
        int anim;
        vec o;
        int flags;
        bool batched;
        int occluded;
        float trans;
    };
    modelcaster drawn;
    fpsent *body = nullptr;

    void drawmodel()
    {
        body->occluded = drawn.occluded;
        if(drawn.batched) startmodelbatches();
        rendermodel(nullptr, drawn.name, drawn.anim, drawn.o, nullptr, 0, 0, drawn.flags, body, nullptr, 0, 0, drawn.trans);
        if(drawn.batched) endmodelbatches();
    }

    // What the script library's characters ask for, and what the world's
    // map models ask for (no shadow).
    const int CHARACTER = MDL_CULL_VFC | MDL_CULL_OCCLUDED | MDL_CULL_QUERY | MDL_DYNSHADOW;
    const int MAPMODEL = MDL_CULL_VFC | MDL_CULL_DIST | MDL_DYNLIGHT;

    struct shadowmaps : geomfixture
    {
        testsupport::restore<void (*)()> pass { shadowmapcasterpass, drawsquare };
        testsupport::restore<int> on { shadowmap, 1 };

        void SetUp() override
        {
            geomfixture::SetUp();
            castersdrawn = 0;
            // Looking along +y with the light behind: the shadow falls
            // ahead, into the view.
            var::get("shadowmapangle")->set(180, true, true);
            flatslot(1, { 200, 200, 200 });
            for(int x = 256; x < 768; x += 64) for(int y = 256; y < 768; y += 64) solid(x, y, FLOORTOP - 64, 64, 1);
            allchanged(false);
            place(vec(512, 400, 520), 0, -60);
        }

        void TearDown() override
        {
            var::get("shadowmapangle")->set(0, true, true);
            cleanshadowmap();
            clear_mdls();
            geomfixture::TearDown();
        }

        static rgb at(const vec &p) { return screenat(p); }
    };

    TEST_F(shadowmaps, acastersshadowfallsalongtheshadowdirection)
    {
        // Angle 180: the light lies toward -y, 0.7071 across per unit up.
        EXPECT_NEAR(shadowdir.x, 0, 1e-5f);
        EXPECT_NEAR(shadowdir.y, -0.7071068f, 1e-5f);
        vec shadow = vec(CASTER).sub(vec(shadowdir).mul(CASTER.z - FLOORTOP));
        // Right under the caster, and beside the shadow across x: the
        // square's half width and the blur's margin away from its edge.
        vec under(CASTER.x, CASTER.y, FLOORTOP), beside(CASTER.x + 2 * HALF, shadow.y, FLOORTOP);

        shadowmap = 0;
        draw();
        rgb plain = at(shadow), plainunder = at(under), plainbeside = at(beside);
        shadowmap = 1;
        draw();
        ASSERT_GT(castersdrawn, 0) << path();
        EXPECT_EQ(shadowmapcasters, 1) << path();
        rgb shaded = at(shadow);
        EXPECT_LT(brightness(shaded), brightness(plain) - 90) << path() << " " << shaded.r << " against " << plain.r;
        EXPECT_TRUE(near(at(under), plainunder, 3)) << path() << " under the caster";
        EXPECT_TRUE(near(at(beside), plainbeside, 3)) << path() << " beside the shadow";

        // The map's texture matrix puts the caster and its shadow on the
        // floor at one texel of the map, inside it.
        vec4 c = shadowmapmatrix.transform(CASTER), f = shadowmapmatrix.transform(shadow);
        EXPECT_NEAR(c.x / c.w, f.x / f.w, 1e-3f);
        EXPECT_NEAR(c.y / c.w, f.y / f.w, 1e-3f);
        EXPECT_GT(c.x / c.w, 0);
        EXPECT_LT(c.x / c.w, 1);
        EXPECT_GT(c.y / c.w, 0);
        EXPECT_LT(c.y / c.w, 1);
    }

    // A fixed angle gives its direction; no caster leaves every array
    // unshadowed and the picture as without the map.
    TEST_F(shadowmaps, withoutcastersnothingreceives)
    {
        struct { int angle; float x, y; } angles[] = { { 90, -0.7071068f, 0 }, { 270, 0.7071068f, 0 }, { 360, 0, 0.7071068f } };
        for(const auto &a : angles)
        {
            var::get("shadowmapangle")->set(a.angle, true, true);
            EXPECT_NEAR(shadowdir.x, a.x, 1e-5f) << a.angle;
            EXPECT_NEAR(shadowdir.y, a.y, 1e-5f) << a.angle;
            EXPECT_EQ(shadowdir.z, 1);
        }
        shadowmapcasterpass = drawnothing;
        shadowmap = 0;
        draw();
        std::vector<unsigned char> plain = frame();
        shadowmap = 1;
        draw();
        EXPECT_EQ(shadowmapcasters, 0);
        for(vtxarray *va = visibleva; va; va = va->next) EXPECT_FALSE(isshadowmapreceiver(va));
        EXPECT_TRUE(frame() == plain) << path();
    }

    // The map's focus is 32 above the camera (at 520) and its depth range
    // 256 below that: a caster wholly above the focus or wholly below the
    // range is refused and not counted.
    TEST_F(shadowmaps, castersoutsidethedepthrangearerefused)
    {
        heights = { { 400, true }, { 560, false }, { 200, false }, { 297.5f, true }, { 553.5f, false } };
        taken.clear();
        shadowmapcasterpass = tellheights;
        draw();
        ASSERT_EQ(taken.size(), heights.size()) << path();
        int counted = 0;
        for(size_t i = 0; i < heights.size(); i++)
        {
            EXPECT_EQ(taken[i], heights[i].second) << heights[i].first;
            if(heights[i].second) counted++;
        }
        EXPECT_EQ(shadowmapcasters, counted);
    }
}

namespace
{
    const int STILL = ANIM_IDLE | ANIM_LOOP, FALLEN = ANIM_DYING | ANIM_END;

    // The crate is 16 units on a side about its origin (data/models/crate);
    // here it stands on the floor under the camera, which looks straight
    // down from close by, so that a unit is about a pixel.
    const float CRATEHALF = 8;
    const vec CRATE(512, 500, FLOORTOP + CRATEHALF);

    struct modelshadows : shadowmaps
    {
        testsupport::restore<void (*)()> models { shadowmapcasterpass, drawmodel };
        testsupport::restore<int> clock { lastmillis, 100000 };
        // A body of its own for each test, so that no animation carries
        // over from one to the next.
        fpsent figure;
        testsupport::restore<fpsent *> drawing { body, &figure };
        // With the light toward -y, the crate's far upper edge (at y +8,
        // height 16) falls 16 * 0.7071 beyond its far side: the floor half
        // way there lies in its shadow. On the light's side and across x,
        // a blur's margin away, the floor stays lit.
        const float reach = 2 * CRATEHALF * 0.7071068f;
        const vec shadowed { CRATE.x, CRATE.y + CRATEHALF + reach / 2, FLOORTOP };
        const vec lightside { CRATE.x, CRATE.y - CRATEHALF - 6, FLOORTOP };
        const vec across { CRATE.x + CRATEHALF + 6, CRATE.y + CRATEHALF + reach / 2, FLOORTOP };

        std::vector<unsigned char> empty;

        void SetUp() override
        {
            shadowmaps::SetUp();
            ASSERT_NEAR(shadowdir.x, 0, 1e-5f);
            ASSERT_NEAR(shadowdir.y, -0.7071068f, 1e-5f);
            place(vec(CRATE.x, CRATE.y + 10, FLOORTOP + 40), 0, -90);
            // The picture with the map on and nothing in it: a model that
            // asks for no shadow is not drawn into the map at all.
            drawn = { "crate", STILL, CRATE, 0, false, 0, 1 };
            draw();
            empty = frame();
            drawn.flags = CHARACTER;
        }

        // How much darker the floor at p is than with nothing cast.
        int darkening(const vec &p)
        {
            std::vector<unsigned char> now = frame();
            vec s = mvpmatrix.perspectivetransform(p);
            int x = int((s.x + 1) / 2 * W), y = int((s.y + 1) / 2 * H), at = 3 * (y * W + x);
            return empty[at] + empty[at + 1] + empty[at + 2] - now[at] - now[at + 1] - now[at + 2];
        }
    };

    TEST_F(modelshadows, amodelcastsitsshadowawayfromthelight)
    {
        struct { const char *what; modelcaster m; } cases[] = {
            { "a character at once", { "crate", STILL, CRATE, CHARACTER, false, 0, 1 } },
            { "a character in a batch", { "crate", STILL, CRATE, CHARACTER, true, 0, 1 } },
            { "a model with a static shadow", { "crate", STILL, CRATE, MDL_SHADOW, true, 0, 1 } },
        };
        for(const auto &c : cases)
        {
            SCOPED_TRACE(c.what);
            drawn = c.m;
            draw();
            EXPECT_EQ(shadowmapcasters, 1) << path();
            EXPECT_GT(darkening(shadowed), 90) << path();
            EXPECT_LE(abs(darkening(lightside)), 9) << path() << " on the light's side";
            EXPECT_LE(abs(darkening(across)), 9) << path() << " beside the shadow";
        }
    }

    // Nothing is drawn into the map for a model that asks for no shadow (as
    // map models do), for a character found hidden behind geometry, or for
    // one out of the map's reach (far behind, or above the map's top): no
    // caster is counted and the picture is the one without them.
    TEST_F(modelshadows, modelsthatcastnothingleavethepictureasitwas)
    {
        struct { const char *what; modelcaster m; } cases[] = {
            { "a map model", { "crate", STILL, CRATE, MAPMODEL, true, 0, 1 } },
            { "a hidden character", { "crate", STILL, CRATE, CHARACTER, true, OCCLUDE_PARENT, 1 } },
            { "a character far away", { "crate", STILL, vec(512, 270, CRATE.z), CHARACTER, true, 0, 1 } },
            { "a character above the map", { "crate", STILL, vec(CRATE.x, CRATE.y, 900), CHARACTER, false, 0, 1 } },
        };
        for(const auto &c : cases)
        {
            SCOPED_TRACE(c.what);
            drawn = c.m;
            draw();
            EXPECT_EQ(shadowmapcasters, 0) << path();
            EXPECT_TRUE(frame() == empty) << path();
        }
    }

    // The shader path keeps a model's opacity as its cover in the map: a
    // half-faded character darkens the floor half as much. The
    // fixed-function path's depth map has no such cover: its shadow is
    // whole.
    TEST_F(modelshadows, afadedmodelcastsafainteronlyontheshaderpath)
    {
        draw();
        int whole = darkening(shadowed);
        ASSERT_GT(whole, 90) << path();
        drawn.trans = 0.5f;
        draw();
        EXPECT_EQ(shadowmapcasters, 1) << path();
        if(shaderenv::glslpath()) EXPECT_NEAR(darkening(shadowed), whole / 2, whole / 8) << path();
        else EXPECT_NEAR(darkening(shadowed), whole, 3) << path();
    }

    // The shadow takes the figure's pose (data/models/player: 15 tall, its
    // body 4.5 across and 2.5 deep from 7 to 12.5 up). Standing, the body
    // falls 5 to 9 beyond its feet, away from the light; fallen at the end
    // of its dying (turned over sideways by 75 degrees), it lies along the
    // floor to one side, and the floor where the standing body's shadow
    // fell is lit.
    TEST_F(modelshadows, afigurescastsitsshadowinitspose)
    {
        const vec feet(CRATE.x, CRATE.y, FLOORTOP);
        const vec body(feet.x, feet.y + 7, FLOORTOP), left(feet.x - 9, feet.y + 1, FLOORTOP),
            right(feet.x + 9, feet.y + 1, FLOORTOP);
        drawn = { "player", STILL, feet, CHARACTER, true, 0, 1 };
        draw();
        EXPECT_EQ(shadowmapcasters, 1) << path();
        EXPECT_GT(darkening(body), 90) << path() << " standing";
        EXPECT_LE(abs(darkening(left)), 9) << path() << " standing";
        EXPECT_LE(abs(darkening(right)), 9) << path() << " standing";
        // Once it has fallen (past the blend from the pose before).
        drawn.anim = FALLEN;
        draw();
        lastmillis += 2000;
        draw();
        EXPECT_EQ(shadowmapcasters, 1) << path();
        EXPECT_LE(abs(darkening(body)), 9) << path() << " fallen";
        EXPECT_GT(max(darkening(left), darkening(right)), 90) << path() << " fallen";
        EXPECT_LE(abs(min(darkening(left), darkening(right))), 9) << path() << " fallen";
    }

    // The debug view ("debugsm 1") shows the map from the top left corner
    // of the screen, half the window across, the map's t downwards: where
    // the crate stands in it the map shows its caster (on the fixed-function
    // path as a depth nearer than the cleared one), in a window drawn as
    // the HUD draws it.
    TEST_F(modelshadows, thedebugviewshowsthecasters)
    {
        auto shown = [this](int flags) {
            drawn.flags = flags;
            draw();
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0, W, H, 0, -1, 1);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glDisable(GL_DEPTH_TEST);
            viewshadowmap();
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            return frame();
        };
        std::vector<unsigned char> before = shown(0), after = shown(CHARACTER);
        vec4 c = shadowmapmatrix.transform(vec(CRATE.x, CRATE.y, CRATE.z + CRATEHALF));
        const int side = min(W, H) / 2;
        int x = int(c.x / c.w * side), y = H - 1 - int(c.y / c.w * side), at = 3 * (y * W + x);
        ASSERT_TRUE(x >= 0 && x < side && y >= H - side && y < H) << x << " " << y;
        int change = 0;
        loopk(3) change += abs(after[at + k] - before[at + k]);
        EXPECT_GT(change, 150) << path();
    }
}
