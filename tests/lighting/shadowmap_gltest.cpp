// The overhead shadow map on both render paths: a square caster over a
// floor darkens the floor where the shadow direction carries it down, and
// nowhere else; the map's texture matrix takes the caster and that floor
// point to the same texel. With no caster nothing receives a shadow.
#include "geomfixture.h"
#include "screenpoint.h"
#include "lightingseam.h"
#include "renderdataseam.h"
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
            if(Shader *s = lookupshaderbyname("shadowmapcaster")) s->set();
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
