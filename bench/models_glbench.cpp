// Frames of the demo map with animated characters (the players' figure
// walking, each in a pose of its own) on the GLSL path at 1024x768 (run
// under an X server: sh tests/support/xserver.sh build/bench/models_glbench),
// against the same frame without them, interleaved repetition by
// repetition:
//  - characters<N>_gpuskel<G>: the frame with N characters (16 or 64),
//    skinned on the main processor (gpuskel 0) or in the vertex shader
//    (gpuskel 1), over the frame without; goals 1.5 for 16 and 3 for 64.
#include "kx_lua.h"
#include "video.h"
#include "renderer.h"
#include "renderframe.h"
#include "models.h"
#include "skelmodel.h"
#include "physics.h"
#include "ratio.h"
#include "demomap.h"

#include "SDL.h"
#include "glcaps.h"
#include "shadersetup.h"
#include "texture.h"
#include "localplayer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    const int W = 1024, H = 768, FRAMES = 20;

    dynent camera;
    std::vector<dynent *> walkers;

    void frame(int characters)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl_drawframe(W, H);
        if(characters)
        {
            // The view again (the HUD left its own), the world's depth kept.
            project(fovy, aspect, farplane);
            transplayer();
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_CULL_FACE);
            glEnable(GL_TEXTURE_2D);
            startmodelbatches();
            for(int i = 0; i < characters; i++)
            {
                dynent *d = walkers[i];
                rendermodel(nullptr, "player", ANIM_FORWARD | ANIM_LOOP, d->feetpos(), nullptr, d->yaw + 90, 0, MDL_CULL_VFC,
                            d, nullptr, -37 * i, 0, 1);
            }
            endmodelbatches();
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_CULL_FACE);
        }
        SDL_GL_SwapBuffers();
    }

    void frames(int characters)
    {
        for(int i = 0; i < FRAMES; i++)
        {
            lastmillis += 16;
            frame(characters);
        }
        glFinish();
    }

    int run()
    {
        if(SDL_Init(SDL_INIT_VIDEO) < 0) return 1;
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        screen = SDL_SetVideoMode(W, H, 0, SDL_OPENGL);
        if(!screen) return 1;
        char dir[] = "/tmp/korvex-modelglbench-XXXXXX";
        std::string home = mkdtemp(dir);
        sethomedir(home.c_str());
        useshaders = 1;
        gl_checkextensions();
        gl_init(W, H, 0, 0, 0);
        notexture = textureload("data/textures/core/notexture.png");
        lua::engine.create();
        loadshaders();
        if(renderpath != R_GLSLANG) printf("no GLSL path on this driver\n");
        else if(!loaddemomap()) printf("the demo map did not load\n");
        else if(!loadmodel("player")) printf("the player model did not load\n");
        else
        {
            // The first room seen along its length, the characters in a
            // block of eight a row in front of the camera.
            camera.o = vec(400, 300, 560);
            camera.yaw = 0;
            camera.pitch = -10;
            camera1 = &camera;
            curfov = fov;
            for(int i = 0; i < 64; i++)
            {
                dynent *d = new dynent;
                d->o = vec(330 + (i % 8) * 18, 340 + (i / 8) * 22, 528);
                d->yaw = float(i * 45 % 360);
                walkers.push_back(d);
            }
            benchratio::report report;
            int reps = benchratio::repetitions(5);
            lastmillis = 1000;
            for(int characters : { 16, 64 }) for(int gpu : { 0, 1 })
            {
                gpuskel = gpu;
                frames(characters);
                defformatstring(name)("characters%d_gpuskel%d", characters, gpu);
                report.compare(name, reps, [] { frames(0); }, [characters] { frames(characters); }, characters > 16 ? 3 : 1.5);
            }
            report.finish();
            for(dynent *d : walkers) delete d;
            camera1 = nullptr;
        }
        if(system(("rm -rf '" + home + "'").c_str())) {}
        return 0;
    }
}

int main()
{
    setenv("LP_NUM_THREADS", "4", 0);
    return run();
}
