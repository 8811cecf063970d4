// Each environment pass leaves the GL state as it found it: the frame's
// state is read before and after the water queries, the water pass and the
// sky (limited and not, with clouds and the fog dome) over a pool under a
// fixture sky, the water and glass reflecting that sky's cube map, and each
// tracked value compared.
#include "cameraworld.h"
#include "glstate.h"
#include "shaderenv.h"
#include "scriptrun.h"
#include "environment.h"
#include "glcaps.h"
#include "material.h"
#include "renderer.h"
#include "texture.h"
#include "effectpasses.h"
#include "kx_vars.h"
#include "vslot.h"

#include <functional>
#include <string>

namespace
{
    using namespace vaworlds;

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

        glstate::worldframe();
        // The sky box's cube map for the water and glass that reflect it.
        initenvmaps(skyenvmapname());
        const glstate::pass passes[] =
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
        glstate::expectunchanged(passes);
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
