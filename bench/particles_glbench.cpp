// Particles at their limits, in the demo map at 1024x768 (run under an X
// server: sh tests/support/xserver.sh build/bench/particles_glbench), each
// figure against a floor measured in the same run, interleaved repetition
// by repetition:
//  - full_over_empty: a frame with every vertex-array renderer full (about
//    121,000 particles that move and fade) over the same frame without
//    particles, goal at most 4. The time the particle code itself takes to
//    move the particles and make their vertices is printed beside it.
//  - seeding_over_emitting: seeding 500 fire emitters at map load over the
//    frames that make the same emissions for real, goal at most 1: sizing
//    the emitters' boxes costs no more than the particles would.
#include "kx_lua.h"
#include "video.h"
#include "rendererseam.h"
#include "renderframe.h"
#include "ratio.h"
#include "demomap.h"
#include "particles.h"
#include "entities.h"

#include "SDL.h"
#include "glcaps.h"
#include "shaderseam.h"
#include "texture.h"
#include "localplayer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
    const int W = 1024, H = 768, FRAMES = 10, EMITTERS = 500;

    dynent camera;

    void frames()
    {
        for(int i = 0; i < FRAMES; i++)
        {
            lastmillis++;
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            gl_drawframe(W, H);
            SDL_GL_SwapBuffers();
        }
        glFinish();
    }

    int fillrenderers()
    {
        int n = 0;
        loopi(MAXPARTYPES)
        {
            if(!parts[i]->usesvertexarray()) continue;
            for(int k = 0; k < maxparticles; k++)
            {
                vec o(300 + rnd(200), 400 + rnd(300), 500 + rnd(120)), d(rnd(21) - 10, rnd(21) - 10, rnd(21) - 10);
                newparticle(o, d, 600000, i, 0xFFFFFF, 0.5f, 200);
            }
            n += parts[i]->count();
        }
        return n;
    }

    // The particle code's own share of a full frame: moving every particle
    // and making its vertices, without drawing them. The rest of the frame is
    // the driver's, drawing what the vertices cover.
    void vertexgeneration(int reps)
    {
        std::vector<double> times;
        for(int r = 0; r < reps; r++)
            times.push_back(benchratio::seconds([] {
                for(int f = 0; f < FRAMES; f++)
                {
                    lastmillis++;
                    loopi(MAXPARTYPES) parts[i]->update();
                }
            }) * 1000 / FRAMES);
        std::sort(times.begin(), times.end());
        printf("vertex generation: median %.2f ms per frame\n", times[times.size() / 2]);
    }

    void benchframes(benchratio::report &report, int reps)
    {
        std::vector<double> full, empty;
        clearparticles();
        frames();
        int n = fillrenderers();
        printf("particles: %d in the vertex-array renderers\n", n);
        frames();
        for(int r = 0; r < reps; r++)
        {
            clearparticles();
            empty.push_back(benchratio::seconds(frames));
            fillrenderers();
            full.push_back(benchratio::seconds(frames));
        }
        report.summarise("full_over_empty", full, empty, 4);
        vertexgeneration(reps);
        clearparticles();
    }

    vector<extentity *> fires;

    void addfires()
    {
        for(int i = 0; i < EMITTERS; i++)
        {
            extentity *e = new extentity;
            e->type = ET_PARTICLES;
            e->o = vec(300 + rnd(200), 400 + rnd(200), 520 + rnd(60));
            e->attr1 = 0;
            e->attr2 = e->attr3 = e->attr4 = e->attr5 = 0;
            entities::storage.add(e);
            fires.add(e);
        }
    }

    void seeding() { seedparticles(); }

    // The emissions seeding stands for: as many gate openings as seeding
    // makes calls per emitter, with every emitter in reach.
    void emitting()
    {
        clearparticles();
        int &cull = var::get("cullparticles")->curv.i, oldcull = cull;
        cull = 0;
        int calls = (3000 + emitmillis - 1) / emitmillis;
        for(int i = 0; i < calls; i++)
        {
            lastmillis += emitmillis;
            updateparticles();
        }
        cull = oldcull;
        clearparticles();
    }
}

int main()
{
    setenv("LP_NUM_THREADS", "4", 0);
    if(SDL_Init(SDL_INIT_VIDEO) < 0) return 1;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    screen = SDL_SetVideoMode(W, H, 0, SDL_OPENGL);
    if(!screen) return 1;
    char dir[] = "/tmp/korvex-particlebench-XXXXXX";
    std::string home = mkdtemp(dir);
    sethomedir(home.c_str());
    gl_checkextensions();
    gl_init(W, H, 0, 0, 0);
    notexture = textureload("data/textures/core/notexture.png");
    lua::engine.create();
    loadshaders();
    if(!loaddemomap())
    {
        printf("the demo map did not load\n");
        return 1;
    }
    particleinit();
    camera.o = vec(400, 320, 560);
    camera.yaw = camera.pitch = camera.roll = 0;
    camera1 = &camera;
    curfov = fov;
    seedMT(1);

    benchratio::report report;
    int reps = benchratio::repetitions(5);
    benchframes(report, reps);

    addfires();
    report.compare("seeding_over_emitting", reps, emitting, seeding, 1);
    report.finish();

    loopv(fires) entities::storage.removeobj(fires[i]);
    fires.deletecontents();
    clearparticles();
    camera1 = nullptr;
    std::string cmd = "rm -rf '" + home + "'";
    if(system(cmd.c_str())) {}
    return 0;
}
