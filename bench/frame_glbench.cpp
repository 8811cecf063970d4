// Frames of the demo map at 1024x768 on this machine's driver (run under an
// X server: sh tests/support/xserver.sh build/bench/frame_glbench), once on
// the fixed-function path and once on the GLSL path, each in a process of
// its own. The floor is the empty frame (clear and swap) in the same run,
// interleaved repetition by repetition with the world frame.
//  - demo_fps_<path>: world frames per second, goal at least 30 (llvmpipe
//    with LP_NUM_THREADS=4, which the benchmark sets unless it is set).
//  - demo_over_empty_<path>: the world frame's time over the empty frame's;
//    its goal is the 30-frame budget (1/30 s) over the empty frame.
//  - glcalls_second_over_first_<path>: the draw calls the HUD statistics
//    count on the second of two identical frames over the first, goal 1.
//  - demo_casting_fps_<path>: the same world frames with the players'
//    figure standing ahead in each view and casting into the shadow map,
//    drawn there as the game's pass draws a character (the map's pass, its
//    receivers and blur), goal at least 30; its time over the plain world
//    frame's is printed beside it.
// Draw calls and batches per frame, as the HUD's "gl:calls(batches)" shows
// them, are printed beside the figures.
#include "kx_lua.h"
#include "video.h"
#include "worldio.h"
#include "rendererseam.h"
#include "renderframe.h"
#include "physics.h"
#include "glpaths.h"
#include "ratio.h"
#include "demomap.h"

#include "SDL.h"
#include "glcaps.h"
#include "shaderseam.h"
#include "texture.h"
#include "localplayer.h"
#include "game.h"
#include "lightingseam.h"
#include "modelseam.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    const int W = 1024, H = 768, FRAMES = 20;

    using glpaths::view;
    // Places inside the demo map's rooms, looking along them.
    const view views[] = {
        { vec(400, 320, 560), 0, 0 }, { vec(400, 600, 600), 90, -20 }, { vec(650, 500, 580), 200, -10 },
    };

    dynent camera;
    fpsent figure;

    void place(const view &v) { glpaths::place(camera, v); }

    void emptyframes()
    {
        for(int i = 0; i < FRAMES; i++)
        {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            SDL_GL_SwapBuffers();
        }
        glFinish();
    }

    void worldframes()
    {
        for(int i = 0; i < FRAMES; i++)
        {
            place(views[i % 3]);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            gl_drawframe(W, H);
            SDL_GL_SwapBuffers();
        }
        glFinish();
    }

    // The figure on the floor 40 units ahead of the camera, facing it.
    void castfigure()
    {
        vec ahead;
        vecfromyawpitch(camera.yaw, 0, 1, 0, ahead);
        vec feet = vec(camera.o).add(ahead.mul(40));
        feet.z -= raycube(feet, vec(0, 0, -1));
        startmodelbatches();
        rendermodel(nullptr, "player", ANIM_IDLE | ANIM_LOOP, feet, nullptr, camera.yaw - 90, 0,
                    MDL_CULL_VFC | MDL_CULL_OCCLUDED | MDL_CULL_QUERY | MDL_DYNSHADOW, &figure, nullptr, 0, 0, 1);
        endmodelbatches();
    }

    void castingframes()
    {
        void (*pass)() = shadowmapcasterpass;
        shadowmapcasterpass = castfigure;
        worldframes();
        shadowmapcasterpass = pass;
    }

    // The HUD's second statistics line holds "gl:calls(batches)".
    void hudcalls(int &calls, int &batches)
    {
        totalmillis += 1000;
        char line1[256], line2[256];
        statlines(line1, line2, sizeof(line1));
        totalmillis += 1000;
        statlines(line1, line2, sizeof(line1));
        const char *gl = strstr(line2, "gl:");
        calls = batches = -1;
        if(gl) sscanf(gl, "gl:%d(%d)", &calls, &batches);
    }

    void benchpath(const char *path)
    {
        benchratio::report report;
        int reps = benchratio::repetitions(7);
        std::vector<double> worlds, empties, castings;
        emptyframes();
        worldframes();
        castingframes();
        for(int r = 0; r < reps; r++)
        {
            empties.push_back(benchratio::seconds(emptyframes));
            worlds.push_back(benchratio::seconds(worldframes));
            castings.push_back(benchratio::seconds(castingframes));
        }
        double world = benchratio::median(worlds) / FRAMES, empty = benchratio::median(empties) / FRAMES,
               casting = benchratio::median(castings) / FRAMES;
        printf("%s: %.2f ms per world frame, %.2f ms per empty frame, %.1f frames per second\n", path, world * 1e3,
               empty * 1e3, 1 / world);
        printf("%s: %.2f ms per world frame with a figure casting (%d casters), %.1f frames per second\n", path,
               casting * 1e3, shadowmapcasters, 1 / casting);
        std::string suffix = std::string("_") + path;
        report.summarise("demo_over_empty" + suffix, worlds, empties, 1.0 / 30 / empty);
        report.summarise("demo_casting_over_demo" + suffix, castings, worlds, 0);
        report.add("demo_fps" + suffix, 1 / world, 30);
        report.add("demo_casting_fps" + suffix, 1 / casting, 30);

        int first[2], second[2];
        place(views[0]);
        gl_drawframe(W, H);
        hudcalls(first[0], first[1]);
        gl_drawframe(W, H);
        hudcalls(second[0], second[1]);
        printf("%s: gl:%d(%d) on the first frame, gl:%d(%d) on the second\n", path, first[0], first[1], second[0], second[1]);
        report.add("glcalls_second_over_first" + suffix, first[0] > 0 ? double(second[0]) / first[0] : 0, 1);
        report.finish();
        fflush(stdout);
    }
}

int main()
{
    return glpaths::main(W, H, [](const char *path) {
        if(!loaddemomap())
        {
            printf("the demo map did not load\n");
            return;
        }
        camera1 = &camera;
        curfov = fov;
        benchpath(path);
        camera1 = nullptr;
    });
}
