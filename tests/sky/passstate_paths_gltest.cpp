// Each environment pass leaves the GL state as it found it: the frame's
// state is read before and after the water queries, the water pass and the
// sky (limited and not, with clouds and the fog dome) over a pool under a
// fixture sky, the water and glass reflecting that sky's cube map, and each
// tracked value compared.
#include "cameraworld.h"
#include "shaderenv.h"
#include "scriptrun.h"
#include "environmentseam.h"
#include "glcaps.h"
#include "material.h"
#include "rendererseam.h"
#include "texture.h"
#include "renderpassseam.h"
#include "kx_vars.h"
#include "vslot.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
    using namespace vaworlds;

    struct glstate
    {
        std::vector<std::pair<std::string, std::vector<float>>> values;

        void flag(const char *name, GLenum cap) { values.push_back({ name, { float(glIsEnabled(cap)) } }); }
        void floats(const char *name, GLenum what, int n)
        {
            std::vector<float> v(16);
            glGetFloatv(what, v.data());
            v.resize(n);
            values.push_back({ name, v });
        }

        static glstate read()
        {
            glstate s;
            s.flag("blend", GL_BLEND);
            s.flag("cull face", GL_CULL_FACE);
            s.flag("depth test", GL_DEPTH_TEST);
            s.flag("fog", GL_FOG);
            s.flag("texture 2d", GL_TEXTURE_2D);
            s.flag("cube map", GL_TEXTURE_CUBE_MAP);
            s.flag("polygon offset line", GL_POLYGON_OFFSET_LINE);
            s.flag("vertex array", GL_VERTEX_ARRAY);
            s.flag("colour array", GL_COLOR_ARRAY);
            s.flag("texcoord array", GL_TEXTURE_COORD_ARRAY);
            s.floats("depth writes", GL_DEPTH_WRITEMASK, 1);
            s.floats("colour writes", GL_COLOR_WRITEMASK, 4);
            s.floats("depth func", GL_DEPTH_FUNC, 1);
            s.floats("depth range", GL_DEPTH_RANGE, 2);
            s.floats("blend src", GL_BLEND_SRC, 1);
            s.floats("blend dst", GL_BLEND_DST, 1);
            s.floats("polygon mode", GL_POLYGON_MODE, 2);
            s.floats("matrix mode", GL_MATRIX_MODE, 1);
            s.floats("modelview", GL_MODELVIEW_MATRIX, 16);
            s.floats("active texture", GL_ACTIVE_TEXTURE_ARB, 1);
            s.floats("array buffer", GL_ARRAY_BUFFER_BINDING_ARB, 1);
            s.floats("element buffer", GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB, 1);
            return s;
        }
    };

    struct passtest : cameraworld::cameratest {};

    TEST_F(passtest, eachpassrestoresthestateitchanged)
    {
        for(const char *side : { "lf", "rt", "ft", "bk", "dn", "up" })
            shaderenv::solidimage(std::string("statesky_") + side + ".png", 4, 4, 90, 120, 200);
        shaderenv::solidimage("stateclouds.png", 4, 4, 255, 255, 255);
        scriptrun::eval("CAPI.setvar('skybox', 'test/statesky') CAPI.setvar('cloudbox', 'test/statesky') "
                        "CAPI.setvar('cloudboxalpha', 0.5) CAPI.setvar('sunbox', 'test/statesky') "
                        "CAPI.setvar('cloudlayer', 'test/stateclouds') CAPI.setvar('altcloudlayer', 'test/stateclouds') "
                        "CAPI.setvar('altcloudheight', -0.3) CAPI.setvar('fogdomemax', 0.5) CAPI.setvar('fogdomeclouds', 0)");
        // Grass on the floor, a glass cube and lava beside the pool.
        shaderenv::solidimage("stategrass.png", 4, 4, 0, 200, 0);
        makeslots(2);
        DELETEA(slots[1]->autograss);
        slots[1]->autograss = newstring("data/test/stategrass.png");
        var::get("grass")->set(1, true, true);
        for(int x = 384; x < 640; x += 64) for(int y = 384; y < 640; y += 64) solid(x, y, 64, 64, 1);
        cellat(448, 448, 128, 64).material = MAT_WATER;
        cellat(512, 448, 128, 32).material = MAT_GLASS;
        cellat(384, 448, 128, 32).material = MAT_LAVA;
        allchanged(false);
        fov = 90;
        place(vec(500, 400, 300), 0, -30);
        shaderenv::drawframe();

        // The frame's state where its passes run.
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_FOG);
        glDepthFunc(GL_LESS);
        // The sky box's cube map for the water and glass that reflect it.
        initenvmaps(skyenvmapname());
        const struct { const char *name; std::function<void()> pass; } passes[] =
        {
            { "queryreflections", [] { queryreflections(); } },
            { "renderwater", [] { renderwater(); } },
            { "renderwater with the environment map", [] {
                int reflect = waterreflect;
                waterreflect = 0;
                renderwater();
                waterreflect = reflect;
            } },
            { "forcecubemapload", [] {
                ati_cubemap_bug = 1;
                forcecubemapload(lookupenvmap(ushort(EMID_SKY)));
                ati_cubemap_bug = 0;
            } },
            { "drawskybox", [] { drawskybox(2048, false); } },
            { "drawskybox limited", [] { drawskybox(2048, true); } },
            { "rendermaterials", [] { rendermaterials(); } },
            { "generategrass", [] { generategrass(); } },
            { "rendergrass", [] { rendergrass(); } },
        };
        for(auto &p : passes)
        {
            glstate before = glstate::read();
            p.pass();
            glstate after = glstate::read();
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << p.name;
            for(size_t i = 0; i < before.values.size(); i++)
                EXPECT_EQ(before.values[i].second, after.values[i].second) << p.name << " changed " << before.values[i].first;
        }
        EXPECT_GT(rplanes, 0) << "the water pass had a plane to draw";
        EXPECT_NE(lookupenvmap(ushort(EMID_SKY)), 0u) << "the water and glass had the sky's map to reflect";
        clearenvmaps();
        var::get("grass")->set(0, true, true);
        DELETEA(slots[1]->autograss);
        slots[1]->grasstex = nullptr;
        scriptrun::eval("CAPI.setvar('cloudbox', '') CAPI.setvar('sunbox', '') CAPI.setvar('cloudboxalpha', 0.999) CAPI.setvar('fogdomemax', 0) "
                        "CAPI.setvar('cloudlayer', '') CAPI.setvar('altcloudlayer', '') CAPI.setvar('fogdomeclouds', 1)");
    }
}
