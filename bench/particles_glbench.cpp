// Particles at their limits, in the demo map at 1024x768 (run under an X
// server: sh tests/support/xserver.sh build/bench/particles_glbench), each
// figure against a floor measured in the same run, interleaved repetition
// by repetition:
//  - update_over_plain: the particle code's own work of a frame with every
//    vertex-array renderer full (about 121,000 particles that move and
//    fade): each renderer moving its particles and making their vertices,
//    over a plain loop that moves the same particles by the same ballistic
//    rule and writes the same vertices (a camera-facing quad, or a strip
//    for tapes and trails, with colour and fade) into an array of the same
//    layout, with none of the code's checks of types and flags. Goal at
//    most 1.5: the checks a renderer's type settles cost at most half the
//    work itself. The whole frame with those particles and without them is
//    printed beside it: its difference is the driver filling what the
//    vertices cover, which is no work of the particle code.
//  - seeding_over_emitting: seeding 500 fire emitters at map load over the
//    frames that make the same emissions for real, goal at most 1: sizing
//    the emitters' boxes costs no more than the particles would.
#include "kx_lua.h"
#include "video.h"
#include "renderer.h"
#include "renderframe.h"
#include "ratio.h"
#include "demomap.h"
#include "particles.h"
#include "entities.h"

#include "SDL.h"
#include "glcaps.h"
#include "shadersetup.h"
#include "texture.h"
#include "localplayer.h"

#include <algorithm>
#include <functional>
#include <vector>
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

    // The floor's copy of a renderer's particles and its vertices, laid out
    // as the renderers lay theirs out.
    struct plainvert
    {
        vec pos;
        float u, v;
        bvec color;
        uchar alpha;
    };

    struct plainrenderer
    {
        int kind;
        std::vector<particle> particles;
        std::vector<plainvert> verts;
    };

    std::vector<plainrenderer> copyrenderers()
    {
        std::vector<plainrenderer> all;
        loopi(MAXPARTYPES)
        {
            if(!parts[i]->usesvertexarray() || !parts[i]->count()) continue;
            plainrenderer r { parts[i]->kind() };
            for(int k = 0; const particle *p = parts[i]->particleat(k); k++) r.particles.push_back(*p);
            r.verts.resize(4 * r.particles.size());
            all.push_back(std::move(r));
        }
        return all;
    }

    // A strip of half-width size from o to e that faces the camera.
    void plainstrip(plainvert *vs, const vec &o, const vec &e, float size)
    {
        vec across = vec().cross(vec(e).sub(camera1->o), vec(e).sub(o));
        float len = across.magnitude();
        across.mul(len > 1e-6f ? size / len : 0);
        const vec corners[4] = { vec(e).sub(across), vec(o).sub(across), vec(o).add(across), vec(e).add(across) };
        loopi(4) vs[i].pos = corners[i];
    }

    // Where each particle is at its age under gravity, how strongly it
    // shows, and its four corners.
    void plainupdate(std::vector<plainrenderer> &all)
    {
        for(plainrenderer &r : all)
        {
            for(size_t i = 0; i < r.particles.size(); i++)
            {
                const particle &p = r.particles[i];
                plainvert *vs = &r.verts[4 * i];
                int age = lastmillis - p.millis;
                float t = min(age, p.fade);
                vec o = vec(p.d).mul(t / 5000.0f).add(p.o);
                o.z -= t * t / (10000.0f * p.gravity);
                int blend = min((255 - age * 256 / p.fade) << 2, 255);
                loopk(4)
                {
                    vs[k].color = p.color;
                    vs[k].alpha = uchar(blend);
                }
                if(r.kind == PT_TAPE) plainstrip(vs, o, p.d, p.size);
                else if(r.kind == PT_TRAIL)
                {
                    vec e = p.d;
                    e.z -= t / p.gravity;
                    plainstrip(vs, o, e.div(100).add(o), p.size);
                }
                else
                {
                    const vec right = vec(camright).mul(p.size), up = vec(camup).mul(p.size);
                    const vec a = vec(right).add(up), b = vec(right).sub(up);
                    vs[0].pos = vec(o).sub(b);
                    vs[1].pos = vec(o).add(a);
                    vs[2].pos = vec(o).add(b);
                    vs[3].pos = vec(o).sub(a);
                }
            }
            // The vertices are the work's result: kept, as a renderer keeps them.
            asm volatile("" : : "r"(r.verts.data()) : "memory");
        }
    }

    // Each timed round runs FRAMES frames' worth of updates, the clock a
    // millisecond on each time, so that every update does its work.
    void updates(const std::function<void()> &update)
    {
        for(int f = 0; f < FRAMES; f++)
        {
            lastmillis++;
            update();
        }
    }

    void benchupdates(benchratio::report &report, int reps)
    {
        // A frame first places the camera whose axes the quads face.
        clearparticles();
        frames();
        int n = fillrenderers();
        printf("particles: %d in the vertex-array renderers\n", n);
        std::vector<plainrenderer> plain = copyrenderers();
        report.compare("update_over_plain", reps, [&] { updates([&] { plainupdate(plain); }); },
                       [] { updates([] { loopi(MAXPARTYPES) parts[i]->update(); }); }, 1.5);
    }

    // The whole frame, for the record: what the driver's fill of the
    // particles adds to it.
    void benchframes(int reps)
    {
        std::vector<double> full, empty;
        clearparticles();
        frames();
        fillrenderers();
        frames();
        for(int r = 0; r < reps; r++)
        {
            clearparticles();
            empty.push_back(benchratio::seconds(frames));
            fillrenderers();
            full.push_back(benchratio::seconds(frames));
        }
        printf("frames: median %.1f ms with the renderers full, %.1f ms without particles\n",
               benchratio::median(full) * 1000 / FRAMES, benchratio::median(empty) * 1000 / FRAMES);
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
    benchupdates(report, reps);
    benchframes(reps);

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
