// What the geometry passes draw, judged by colours worked out from the
// layers: the diffuse texel times the lightmap texel doubled (a lightmap
// value of 128 leaves the texture as it is), a glow layer added on top
// whether it has a texture unit of its own or a pass of its own, the colour
// scale of a variant, and transparent faces blended over what lies behind
// them by their variant's alpha.
#include "geomfixture.h"
#include "glcount.h"
#include "lightmap.h"
#include "lighting.h"
#include "rendercull.h"
#include "glcaps.h"
#include "renderframe.h"
#include "shader.h"
#include "texture.h"
#include "vslot.h"
#include "renderdata.h"
#include "vaneeds.h"
#include "vtxarray.h"

namespace
{
    using namespace geomtest;

    struct passes : geomfixture
    {
        // A wall of slot 1 across the view at y = 512, the camera 212 units
        // in front of it: its centre texel is the wall's.
        rgb wallcentre(int slot = 1)
        {
            for(int x = 256; x < 768; x += 64) for(int z = 256; z < 768; z += 64) solid(x, 512, z, 64, slot);
            allchanged(false);
            place(vec(512, 300, 512), 0);
            draw();
            return pixel(W / 2, H / 2);
        }

        void TearDown() override
        {
            resetlightmaps();
            geomfixture::TearDown();
        }
    };

    TEST_F(passes, alightmappedwallshowsthetexturetimesthelightmap)
    {
        flatslot(1, { 200, 200, 200 });
        uniformpage({ 64, 128, 192 });
        litwall();
        rgb c = wallcentre();
        EXPECT_TRUE(near(c, { lit(200, 64), lit(200, 128), lit(200, 192) }, 3)) << path();
    }

    // Every face's lightmap lies in the page's first 8 x 8 texels: a page of
    // another colour around them must not show, so the coordinates reach
    // the lightmap unit as the vertex layout of the path holds them.
    TEST_F(passes, afacesamplesitsownplaceinthelightmappage)
    {
        flatslot(1, { 200, 200, 200 });
        cornerpage({ 64, 128, 192 }, { 255, 0, 0 });
        litwall();
        rgb c = wallcentre();
        EXPECT_TRUE(near(c, { lit(200, 64), lit(200, 128), lit(200, 192) }, 3)) << path();
    }

    // Faces without a lightmap of their own take the ambient one, which with
    // no lights is the unit value.
    TEST_F(passes, anunlitwallshowsitstextureunchanged)
    {
        flatslot(1, { 60, 120, 180 });
        EXPECT_TRUE(near(wallcentre(), { lit(60, unlitcolour().x), lit(120, unlitcolour().y), lit(180, unlitcolour().z) }, 3))
            << path();
    }

    TEST_F(passes, thecolourscaleofavariantscalesthetexture)
    {
        Slot &s = flatslot(1, { 200, 200, 200 });
        s.variants->colorscale = vec(0.5f, 1, 0.25f);
        EXPECT_TRUE(near(wallcentre(), { lit(100, 128), lit(200, 128), lit(50, 128) }, 3)) << path();
    }

    // Glow is added to the lit diffuse colour: on a unit of its own when the
    // fixed path has three units, in a pass of its own (one more draw of
    // each array of the wall) when it has only the diffuse and lightmap
    // units, in the shader on the GLSL path.
    TEST_F(passes, glowisaddedonitsownunitorinitsownpass)
    {
        int oldunits = maxtmus, draws[2] = { 0, 0 }, arrays = 0;
        const int units[2] = { 8, 2 };
        loopi(2)
        {
            SCOPED_TRACE(units[i]);
            emptyworld(10);
            defineslot(1, { { TEX_DIFFUSE, flattexture("glowbase", { 100, 0, 0 }) },
                            { TEX_GLOW, flattexture("glow", { 0, 0, 200 }) } }, "glowworld");
            if(!shaderpath()) maxtmus = min(oldunits, units[i]);
            rgb c = wallcentre();
            draws[i] = glde;
            maxtmus = oldunits;
            EXPECT_TRUE(near(c, { lit(100, 128), 0, 200 }, 3)) << path();
            arrays = 0;
            for(vtxarray *va = visibleva; va; va = va->next) if(va->texs && va->occluded == OCCLUDE_NOTHING) arrays++;
        }
        if(!shaderpath() && oldunits >= 3) { EXPECT_EQ(draws[1] - draws[0], arrays) << "one more draw per array"; }
    }

    // A transparent cube in front of a green wall: the back faces are
    // blended first with the variant's back alpha, then the front faces
    // with its front alpha. Red at alpha a over c gives a * red + (1 - a) * c.
    TEST_F(passes, transparentfacesblendoverwhatliesbehind)
    {
        struct { float front, back; rgb want; } cases[] = {
            { 0.5f, 0, { 128, 128, 0 } },
            { 0.5f, 0.5f, { 191, 64, 0 } },
            { 0.25f, 0, { 64, 191, 0 } },
        };
        for(const auto &k : cases)
        {
            SCOPED_TRACE(testing::Message() << k.front << " " << k.back);
            emptyworld(10);
            Slot &red = flatslot(1, { 255, 0, 0 });
            red.variants->alphafront = k.front;
            red.variants->alphaback = k.back;
            flatslot(2, { 0, 255, 0 });
            for(int x = 256; x < 768; x += 64) for(int z = 256; z < 768; z += 64) solid(x, 704, z, 64, 2);
            solid(448, 512, 448, 128, 1).material = MAT_ALPHA;
            allchanged(false);
            place(vec(512, 300, 512), 0);
            draw();
            EXPECT_TRUE(near(pixel(W / 2, H / 2), k.want, 4)) << path();
        }
    }

    // A slot of more layers than the record has units: the extra layers end
    // on the last unit of the table (min(units, 8) - 1), none beyond it, and
    // the wall still shows its diffuse colour.
    TEST_F(passes, extralayerscapatthelastunitofthetable)
    {
        std::vector<std::pair<int, Texture *>> layers = { { TEX_DIFFUSE, flattexture("capbase", { 200, 0, 0 }) } };
        for(int i = 0; i < 11; i++)
        {
            defformatstring(name)("cap%d", i);
            layers.push_back({ TEX_UNKNOWN, flattexture(name, { i * 20, i * 20, i * 20 }) });
        }
        defineslot(1, layers);
        rgb c = wallcentre();
        EXPECT_TRUE(near(c, { lit(200, 128), 0, 0 }, 3)) << path();

        GLint units = 0, active = 0;
        glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS_ARB, &units);
        glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
        EXPECT_EQ(active, GL_TEXTURE0_ARB) << "the passes leave unit 0 active";
        units = min(int(units), 32);
        for(int unit = 8; unit < units; unit++)
        {
            glActiveTexture_(GL_TEXTURE0_ARB + unit);
            GLint bound = -1;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            EXPECT_EQ(bound, 0) << "unit " << unit << " was bound";
        }
        if(shaderpath() && units > 7)
        {
            glActiveTexture_(GL_TEXTURE0_ARB + 7);
            GLint bound = -1;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            EXPECT_EQ(GLuint(bound), layers.back().second->id) << "the last layer shares the last unit";
        }
        glActiveTexture_(GL_TEXTURE0_ARB);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

namespace
{
    using namespace geomtest;

    // A wall wholly beyond the fog distance is not batched or textured: it
    // is drawn once, in one flat colour, by the fogged pass; brought inside
    // the fog it is drawn as a batch showing its texture again.
    TEST_F(passes, anarraybeyondthefogisdrawnflatandunbatched)
    {
        flatslot(1, { 255, 0, 0 });
        int oldfog = fog;
        fog = 100;
        rgb beyond = wallcentre();
        int beyondbatches = gbatches, beyonddraws = glde, beyondtris = vtris;
        int arrays = 0, tris = 0;
        for(vtxarray *va = visibleva; va; va = va->next)
            if(va->texs)
            {
                EXPECT_EQ(va->curvfc, VFC_FOGGED);
                arrays++;
                tris += va->tris;
            }
        fog = 4000;
        draw();
        rgb inside = pixel(W / 2, H / 2);
        fog = oldfog;
        ASSERT_GT(arrays, 0);
        EXPECT_EQ(beyondbatches, 0) << path();
        EXPECT_EQ(beyondtris, tris);
        EXPECT_GE(beyonddraws, arrays) << "each fogged array is drawn once, outside any batch";
        EXPECT_FALSE(near(beyond, { 255, 0, 0 }, 60)) << path() << ": the fogged wall shows its texture";
        EXPECT_GT(gbatches, 0);
        EXPECT_TRUE(near(inside, { 255, 0, 0 }, 3)) << path();
    }
}
