// Frames of the large generated town (about 3.1 million cells) at 1024x768
// on this machine's driver (run under an X server: sh tests/support/xserver.sh
// build/bench/framelarge_glbench), once on the fixed-function path and once
// on the GLSL path, each in a process of its own, at two standing places:
//  - frame_large_fps_hidden_<path>: inside a walled yard, where the walls
//    hide most of the world; goal at least 30 frames a second. Beside it,
//    measured interleaved, the same frames with oqgroups 0 (each hidden
//    array under a query of its own), for what the query groups gain.
//  - frame_large_fps_open_<path>: at the corner of the open field, looking
//    across it and over the town's walls. Beside it the triangles drawn a
//    frame, and the driver's triangle rate measured in the same run on the
//    floor: the same vertex arrays that frame draws, each drawn once in one
//    call without texture or shader changes, into the same depth buffer.
//    The goal is half the frames a second that rate gives for the frame's
//    triangles: the world's passes lay down each drawn triangle twice (a
//    depth pass that takes the occlusion queries, then the colour pass).
// llvmpipe with LP_NUM_THREADS=4, which the benchmark sets unless it is set.
#include "kx_lua.h"
#include "video.h"
#include "renderer.h"
#include "renderframe.h"
#include "physics.h"
#include "glpaths.h"
#include "ratio.h"
#include "bigworld.h"

#include "SDL.h"
#include "glcaps.h"
#include "shadersetup.h"
#include "texture.h"
#include "localplayer.h"
#include "vtxarray.h"
#include "renderstate.h"
#include "renderpasses.h"
#include "renderdata.h"
#include "rendercull.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    const int W = 1024, H = 768, FRAMES = 10;

    using glpaths::view;

    dynent camera;

    void place(const view &v) { glpaths::place(camera, v); }

    // The slots the town's faces name, as a map's script gives them.
    void townslots()
    {
        texturereset(0);
        texture("0", "textures/world/stone.png"); // the sky's slot
        texture("0", "textures/world/stone.png");
        texture("0", "textures/world/floor.png");
        lua::engine.exec("CAPI.setvar('skybox', 'textures/sky/day')");
    }

    void frame(const view &v)
    {
        lastmillis += 16;
        totalmillis += 16;
        place(v);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl_drawframe(W, H);
        SDL_GL_SwapBuffers();
    }

    void frames(const view &v)
    {
        for(int i = 0; i < FRAMES; i++) frame(v);
        glFinish();
    }

    // The floor: the arrays the last frame drew, each one call of its
    // opaque triangles from its buffers, with the frame's matrices.
    struct bareframe
    {
        std::vector<vtxarray *> drawn;

        void take()
        {
            drawn.clear();
            for(vtxarray *va = visibleva; va; va = va->next)
                if(va->texs && va->occluded == OCCLUDE_NOTHING) drawn.push_back(va);
        }

        long triangles() const
        {
            long n = 0;
            for(vtxarray *va : drawn) n += va->tris;
            return n;
        }

        void draw() const
        {
            glMatrixMode(GL_PROJECTION);
            glLoadMatrixf(projmatrix.v);
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixf(mvmatrix.v);
            glDisable(GL_TEXTURE_2D);
            glEnable(GL_DEPTH_TEST);
            glEnableClientState(GL_VERTEX_ARRAY);
            renderstate cur;
            for(vtxarray *va : drawn)
            {
                if(cur.vbuf != va->vbuf) changevbuf(cur, RENDERPASS_Z, va);
                drawtris(va, 3 * va->tris, va->edata, va->minvert, va->maxvert);
            }
            glDisableClientState(GL_VERTEX_ARRAY);
            if(hasVBO)
            {
                glBindBuffer_(GL_ARRAY_BUFFER_ARB, 0);
                glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
            }
            forgetindexbuffer();
            glEnable(GL_TEXTURE_2D);
        }

        void frames() const
        {
            for(int i = 0; i < FRAMES; i++)
            {
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                draw();
                SDL_GL_SwapBuffers();
            }
            glFinish();
        }
    };

    // What the last frame drew, as the HUD's statistics show it.
    void drawnline(const char *path, const char *spot, double fps)
    {
        totalmillis += 1000;
        char line1[256], line2[256];
        statlines(line1, line2, sizeof(line1));
        totalmillis += 1000;
        statlines(line1, line2, sizeof(line1));
        printf("%s %s: %.1f frames per second, %d triangles drawn a frame, %d of %d arrays in view drawn; %s\n", path, spot, fps,
               vtris, vavisible - vaoccluded, vavisible, line2);
    }

    void benchpath(const char *path, const bigworld::town &t)
    {
        benchratio::report report;
        int reps = benchratio::repetitions(5);
        std::string suffix = std::string("_") + path;
        // In the middle of a yard of the town, looking along it.
        view hidden = { t.eyes(t.size / 2 + t.yard + t.yard / 2, t.yard + t.yard / 2), 0, 0 };
        // Near a corner of the open field, looking across it.
        view open = { t.eyes(48, 48), -45, -4 };

        std::vector<double> times, ungrouped;
        frames(hidden);
        for(int r = 0; r < reps; r++)
        {
            oqgroups = 0;
            frames(hidden);
            ungrouped.push_back(benchratio::seconds([&] { frames(hidden); }) / FRAMES);
            oqgroups = 1;
            frames(hidden);
            times.push_back(benchratio::seconds([&] { frames(hidden); }) / FRAMES);
        }
        double fps = 1 / benchratio::median(times);
        drawnline(path, "hidden", fps);
        printf("%s hidden without query groups: %.1f frames per second\n", path, 1 / benchratio::median(ungrouped));
        printf("%s hidden: %.1f to %.1f frames per second\n", path, 1 / *std::max_element(times.begin(), times.end()),
               1 / *std::min_element(times.begin(), times.end()));
        report.add("frame_large_fps_hidden" + suffix, fps, 30);

        bareframe bare;
        frames(open);
        bare.take();
        std::vector<double> worlds, floors;
        for(int r = 0; r < reps; r++)
        {
            floors.push_back(benchratio::seconds([&] { bare.frames(); }) / FRAMES);
            worlds.push_back(benchratio::seconds([&] { frames(open); }) / FRAMES);
        }
        double world = benchratio::median(worlds), floor = benchratio::median(floors), rate = bare.triangles() / floor;
        drawnline(path, "open", 1 / world);
        printf("%s open: the floor draws the frame's %ld triangles in %.2f ms: %.2f million a second\n", path, bare.triangles(),
               floor * 1e3, rate / 1e6);
        report.add("frame_large_fps_open" + suffix, 1 / world, rate / max(vtris, 1) / 2);
        report.finish();
        fflush(stdout);
    }
}

int main()
{
    return glpaths::main(W, H, [](const char *path) {
        bigworld::generate(bigworld::LARGE);
        townslots();
        allchanged(false);
        printf("%s: the town of %d cells, %d vertex arrays\n", path, allocnodes * 8, valist.length());
        camera1 = &camera;
        curfov = fov;
        benchpath(path, bigworld::town(bigworld::LARGE));
        camera1 = nullptr;
    });
}
