// Blob shadows and decals in a window on both render paths, over a grey
// floor seen from above. A model's and a body's blob shadow,
// drawn at once or through a batch, darken the floor under them by about
// the blob's intensity and leave it beside them as it was; seen from below
// the water, a model wholly above it shows as its blob alone. A scorch mark
// appears where it was added, is half as dark half way through its fade-in
// and its fade-out, and is gone at the end of its time.
#include "blob.h"
#include "decal.h"
#include "environment.h"
#include "game.h"
#include "geomfixture.h"
#include "screenpoint.h"
#include "model.h"
#include "lighting.h"
#include "models.h"
#include "renderdata.h"
#include "restore.h"

#include <cmath>
#include <utility>

namespace
{
    using namespace geomtest;

    const int FLOORTOP = 320;

    struct blobsdecals : geomfixture
    {
        testsupport::restore<int> clock { lastmillis, 10000 }, frames { totalmillis, 10000 };
        // The shadow map stands in for blob shadows while it is on.
        testsupport::restore<int> nomap { shadowmap, 0 };

        void SetUp() override
        {
            geomfixture::SetUp();
            flatslot(1, { 200, 200, 200 });
            for(int x = 256; x < 768; x += 64) for(int y = 256; y < 768; y += 64) solid(x, y, FLOORTOP - 64, 64, 1);
            allchanged(false);
            initdecals();
            place(vec(512, 400, 520), 0, -60);
        }

        void TearDown() override
        {
            cleardecals();
            // The model and the batches it was drawn in.
            clear_mdls();
            geomfixture::TearDown();
        }

        static rgb at(const vec &p) { return screenat(p); }

        // Draws over the last frame in its view and depth, as the frame's
        // model pass would.
        template<class F> static void overframe(F draw)
        {
            glMatrixMode(GL_PROJECTION);
            glLoadMatrixf(projmatrix.v);
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixf(mvmatrix.v);
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_TEXTURE_2D);
            draw();
            glDisable(GL_TEXTURE_2D);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
    };

    TEST_F(blobsdecals, ablobshadowdarkensthefloorunderitonly)
    {
        const vec feet(512, 560, FLOORTOP + 1);
        // Straight down from close by, so that the blob's texture is not
        // minified into its mean.
        place(vec(feet.x, feet.y, FLOORTOP + 64), 0, -90);
        // The game's kind of body, as the model code takes it.
        fpsent body;
        body.radius = 12;
        struct { const char *what; bool batched; dynent *d; int flags; float radius; } cases[] = {
            { "a model", false, nullptr, MDL_SHADOW, 0 }, { "a batched model", true, nullptr, MDL_SHADOW, 0 },
            { "a body", false, &body, MDL_DYNSHADOW, 12 }, { "a batched body", true, &body, MDL_DYNSHADOW, 12 },
        };
        draw();
        rgb plain = at(vec(feet.x, feet.y, FLOORTOP));
        for(const auto &c : cases)
        {
            SCOPED_TRACE(c.what);
            totalmillis++;
            draw();
            overframe([&] {
                if(c.batched) startmodelbatches();
                rendermodel(nullptr, "crate", ANIM_MAPMODEL | ANIM_LOOP, feet, nullptr, 0, 0, c.flags | MDL_NORENDER, c.d,
                            nullptr, 0, 0, 1);
                if(c.batched) endmodelbatches();
            });
            // The blob's radius: the body's, or the half width of the
            // model's box; a unit of margin more.
            model *m = loadmodel("crate");
            ASSERT_TRUE(m);
            float radius = (c.radius ? c.radius : max(m->bbradius.x + m->bbextend.x, m->bbradius.y + m->bbextend.y)) + 1;
            rgb under = at(vec(feet.x, feet.y, FLOORTOP)), beside = at(vec(feet.x + 2 * radius + 4, feet.y, FLOORTOP));
            // At most 60 percent dark (the intensity) at the middle of the
            // blob texture, which the small window shows filtered down.
            EXPECT_LT(brightness(under), brightness(plain) * 0.6f) << path() << " " << under.r << " against " << plain.r;
            EXPECT_GT(brightness(under), brightness(plain) * 0.4f - 3) << path() << " " << under.r << " against " << plain.r;
            EXPECT_TRUE(near(beside, plain, 3)) << path() << " beside";
        }
        // With blob shadows off nothing changes.
        testsupport::restore<int> off(showblobs, 0);
        draw();
        overframe([&] {
            rendermodel(nullptr, "crate", ANIM_MAPMODEL | ANIM_LOOP, feet, nullptr, 0, 0, MDL_SHADOW | MDL_NORENDER, nullptr,
                        nullptr, 0, 0, 1);
        });
        EXPECT_TRUE(near(at(vec(feet.x, feet.y, FLOORTOP)), plain, 3)) << path() << " blobs off";
    }

    // The refraction of what lies below the water (refracting -1) takes a
    // culled model whose lowest point is at or above the surface for its blob
    // alone, or leaves it out when it has none; one reaching below the
    // surface is drawn as in any view. The crate is brown and the floor grey, so a pixel tells
    // which of the two it shows.
    TEST_F(blobsdecals, belowthewaterablobstandsinforamodelabovethesurface)
    {
        const vec feet(512, 560, FLOORTOP + 1);
        place(vec(feet.x, feet.y, FLOORTOP + 64), 0, -90);
        model *m = loadmodel("crate");
        ASSERT_TRUE(m);
        if(m->bbradius.iszero()) m->calcbb(0, m->bbcenter, m->bbradius);
        const vec centre = vec(m->bbcenter).add(feet);
        const float lowest = centre.z - vec(m->bbradius).add(m->bbextend).magnitude();
        // A point on the lid near its corner, outside the blob's circle.
        const vec lid = vec(centre).add(vec(m->bbradius.x - 1, m->bbradius.y - 1, m->bbradius.z));
        // The blob itself is drawn while its box reaches below the surface.
        ASSERT_GT(lowest, feet.z - blobheight - blobfadelow);
        auto brown = [](const rgb &c) { return c.r - c.b > 30; };
        auto grey = [](const rgb &c) { return abs(c.r - c.b) <= 3; };
        draw();
        const rgb plain = at(vec(feet.x, feet.y, FLOORTOP));
        auto shown = [&](bool batched, int refract, float surface, int flags) {
            totalmillis++;
            draw();
            testsupport::restore<int> view(refracting, refract);
            testsupport::restore<float> water(reflectz, surface);
            testsupport::restore<bool> nofog(fogging, false);
            // The pass's projection clipped at the surface, here one that
            // cuts nothing away: the blob's depth offset loads it.
            testsupport::restore<glmatrixf> clip(clipmatrix, projmatrix);
            overframe([&] {
                if(batched) startmodelbatches();
                rendermodel(nullptr, "crate", ANIM_MAPMODEL | ANIM_LOOP, feet, nullptr, 0, 0, flags | MDL_CULL_VFC, nullptr,
                            nullptr, 0, 0, 1);
                if(batched) endmodelbatches();
            });
            return std::make_pair(at(vec(feet.x, feet.y, FLOORTOP)), at(lid));
        };
        for(bool batched : { false, true })
        {
            SCOPED_TRACE(batched ? "batched" : "at once");
            const auto ordinary = shown(batched, 0, 1e16f, MDL_SHADOW);
            ASSERT_TRUE(brown(ordinary.first) && brown(ordinary.second)) << path() << " the crate in an ordinary view";

            const auto above = shown(batched, -1, lowest, MDL_SHADOW);
            EXPECT_TRUE(grey(above.first) && grey(above.second)) << path() << " the crate is drawn above the water";
            EXPECT_LT(brightness(above.first), brightness(plain) * 0.6f) << path() << " " << above.first.r;
            EXPECT_GT(brightness(above.first), brightness(plain) * 0.4f - 3) << path() << " " << above.first.r;

            const auto noblob = shown(batched, -1, lowest, 0);
            EXPECT_TRUE(near(noblob.first, plain, 3)) << path() << " without a blob";
            EXPECT_TRUE(grey(noblob.second)) << path() << " without a blob";

            const auto reaching = shown(batched, -1, lowest + 1, MDL_SHADOW);
            EXPECT_TRUE(near(reaching.first, ordinary.first, 3) && near(reaching.second, ordinary.second, 3))
                << path() << " the crate reaching below the water";
        }
    }

    // A scorch mark lives 1000 ms (the shortest "decalfade") after fading
    // in over 500 and out over 1000.
    TEST_F(blobsdecals, adecalappearswhereaddedandfadesatitstimes)
    {
        testsupport::restore<int> life(decalfade, 1000);
        const vec centre(512, 560, FLOORTOP + 1);
        draw();
        rgb plain = at(vec(centre.x, centre.y, FLOORTOP));
        int added = lastmillis;
        adddecal(DECAL_SCORCH, centre, vec(0, 0, 1), 12, bvec(255, 255, 255));
        auto shown = [&](int age) {
            lastmillis = added + age;
            draw();
            return at(vec(centre.x, centre.y, FLOORTOP));
        };
        rgb full = shown(700);
        int dark = brightness(plain) - brightness(full);
        EXPECT_GT(dark, brightness(plain) / 4) << path();
        EXPECT_TRUE(near(at(vec(centre.x + 30, centre.y, FLOORTOP)), plain, 3)) << path() << " beside";
        struct { int age; float part; } ages[] = { { 0, 0 }, { 250, 0.5f }, { 1500, 0.5f }, { 1999, 0 }, { 2000, 0 } };
        for(const auto &a : ages)
        {
            int got = brightness(plain) - brightness(shown(a.age));
            EXPECT_NEAR(got, dark * a.part, dark * 0.1f + 6) << path() << " at " << a.age;
        }
        EXPECT_EQ(decalrendererof(DECAL_SCORCH).hasdecals(), 0);
    }
}
